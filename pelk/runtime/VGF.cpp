// Multi-modular coefficients: prime vectors, conversions from text, inversion and the domain's
// information lines.
#include "pelk/runtime/VGF.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/prime_sieve.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

uint32_t size_of_vectors = 1;
uint32_t DEFAULT_MODULE_VGF = 2147483647;
uint32_t *VGF::_prime = nullptr;
uint32_t *VGF::Modulo6 = nullptr;
void (*VGF_handler)(void) = inter_info_VGF;

namespace {

bool initialised = false;
// One block holding the prime vector and Modulo6; replaced whole by every installation.
uint32_t *prime_block = nullptr;

} // namespace

const uint32_t *Default_Primes32() {
  static const std::vector<uint32_t> table = prime_sieve::largest_primes_below_2_32(default_primes_count_VGF);
  return table.data();
}

// The zone tables on the first call; true on that call.
static bool first_init_VGF() {
  if (initialised)
    return false;
  initialised = true;
  init_Implement_VGF();
  return true;
}

void init_VGF() {
  if (first_init_VGF())
    set_vect_module_VGF(nullptr);
}

void set_VGF(uint32_t n) {
  size_of_vectors = n;
  init_VGF();
  set_vect_module_VGF(nullptr);
}

void set_VGF(uint32_t n, const uint32_t *primes) {
  size_of_vectors = n;
  // The caller's primes replace the default ones at once, whatever n is.
  first_init_VGF();
  set_vect_module_VGF(primes);
}

void set_vect_module_VGF(const uint32_t *primes) {
  const uint32_t k = size_of_vectors;
  // Vector sizes are 32-bit byte counts.
  if (k > UINT32_MAX / 4)
    Fatal("Too many primes in a vector: %u !\n", k);
  if (primes == nullptr && uint64_t{k} + want_offset_primes > default_primes_count_VGF)
    Fatal("Default primes out of range: %u primes at offset %u in a table of %u !\n", k, want_offset_primes,
          default_primes_count_VGF);
  uint32_t *block = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (2 * uint64_t{k} + 1)));
  if (block == nullptr)
    Fatal("Pas assez de memoire pour les nombres premiers (%u)!\n", k);
  const uint32_t *from =
      primes != nullptr ? primes : Default_Primes32() + (default_primes_count_VGF - want_offset_primes - k);
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t p = from[i];
    block[i] = p;
    const uint32_t thousand = 1000 % p;
    block[k + i] = mul_mod(thousand, thousand, p);
  }
  // The caller's array may be the old vector itself: it is read before the old block goes.
  std::free(prime_block);
  prime_block = block;
  VGF::_prime = block;
  VGF::Modulo6 = block + k;
}

void set_modules_VGF(unsigned long *, uint32_t count) {
  if (size_of_vectors <= count)
    Fatal("VGF is not compiled for %ubits !\n", 64u);
  Fatal("Size of the list of primes is %u and should be >= %u\n", count, size_of_vectors);
}

VGF String_to_VGF(const char *text) {
  VGF r = new_Implement_VGF();
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r[i] = residue_of_decimal(text, VGF::_prime[i], VGF::Modulo6[i]);
  return r;
}

VGF rdm_VGF(uint32_t) {
  VGF r = new_Implement_VGF();
  const uint32_t x = static_cast<uint32_t>(random());
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = x >= VGF::_prime[i] ? x - VGF::_prime[i] : x;
  return r;
}

void not_invertible_VGF(uint32_t p) { Fatal("not inversible for p=%u\n", p); }

VGF inv(VGF a) {
  VGF r = new_Implement_VGF();
  inv_VGF(r, a);
  return r;
}

double estime_log(VGF) { return 0; }
void Pelk_int_info_count_mult() {}

void inter_info_VGF() { Output("Entier INT (Compatible with Norq %u) codage classique \n", size_of_vectors); }

const char *factorizer_VGF() {
  static char text[64];
  std::snprintf(text, sizeof text, "VGF %d", static_cast<int>(size_of_vectors));
  return text;
}

void afficherHeader_VGF() {
  Output("\n#modulo <");
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    Output("%u ", VGF::_prime[i]);
  Output(">\n");
}

void afficher_NTL_VGF() {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    Output(" %u ", VGF::_prime[i]);
  Output("\n");
}

void defMaple_VGF(const char *name) {
  Output("%s:=[%u", name, size_of_vectors > 0 ? VGF::_prime[0] : 0u);
  for (uint32_t i = 1; i < size_of_vectors; ++i)
    Output(",%u ", VGF::_prime[i]);
  Output("]:\n");
}

// The compaction of the vectors in the zones of vgf_zones.h.
namespace {

// Position of an address in a zone set: (zone index, offset), or zone -1 outside every zone.
struct Place {
  int64_t zone;
  uint64_t offset;
  bool operator<(const Place &o) const { return zone != o.zone ? zone < o.zone : offset < o.offset; }
  bool operator<=(const Place &o) const { return !(o < *this); }
};

// Maps addresses to places by the zone starts (sorted as integers, not as pointers into blocks).
class ZoneIndex {
public:
  explicit ZoneIndex(const Garbage_State &s) {
    for (int32_t i = 0; i < s.max; ++i)
      starts_.emplace_back(reinterpret_cast<uintptr_t>(s.table[i]), i);
    std::sort(starts_.begin(), starts_.end());
  }
  Place place(const void *p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    auto it = std::upper_bound(starts_.begin(), starts_.end(), std::make_pair(a, INT32_MAX));
    if (it == starts_.begin())
      return {-1, 0};
    --it;
    if (a - it->first >= zone_size_VGF)
      return {-1, 0};
    return {it->second, a - it->first};
  }

private:
  std::vector<std::pair<uintptr_t, int32_t>> starts_;
};

} // namespace

int comp_adr(VGF **a, VGF **b) {
  return reinterpret_cast<uintptr_t>((*a)->v) >= reinterpret_cast<uintptr_t>((*b)->v) ? 1 : 0;
}

void copy_fast_VGF(VGF *h) {
  VGF c = new_Implement_VGF();
  std::memcpy(c.v, h->v, 4 * uint64_t{size_of_vectors});
  *h = c;
}
void other_copy_fast_VGF(VGF *h) { copy_fast_VGF(h); }
void copy2_fast_VGF(VGF *h) {
  VGF c = new_Implement_VGF_2();
  std::memcpy(c.v, h->v, 4 * uint64_t{size_of_vectors});
  *h = c;
}

// The sliding compaction. Vectors at or after the allocator's position (in zone order, then offset)
// are moved down to the top in that order, each distinct vector once, every handle holding it updated;
// a destination never lies after its source, so no survivor is overwritten before it moves. Vectors
// below the position and outside the zones stay where they are.
static void slide_VGF(uint32_t n, VGF **handles) {
  const Garbage_State &s = zone_set1_VGF.s;
  const ZoneIndex index(s);
  const Place position = s.cur == 0 || s.top == nullptr
                             ? Place{-1, 0}
                             : Place{s.cur - 1, static_cast<uint64_t>(s.top - s.table[s.cur - 1])};
  struct Entry {
    Place from;
    uint32_t *v;
    VGF *handle;
  };
  static std::vector<Entry> entries;
  entries.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const Place p = index.place(handles[i]->v);
    if (p.zone >= 0 && position <= p)
      entries.push_back({p, handles[i]->v, handles[i]});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.from < b.from; });
  const uint64_t bytes = 4 * uint64_t{size_of_vectors};
  for (size_t i = 0; i < entries.size();) {
    uint32_t *from = entries[i].v;
    uint32_t *to = reinterpret_cast<uint32_t *>(alloc_Implement_VGF(static_cast<uint32_t>(bytes)));
    assert(index.place(to) <= entries[i].from);
    std::memmove(to, from, bytes);
    for (; i < entries.size() && entries[i].v == from; ++i)
      entries[i].handle->v = to;
  }
}

void compacteur_glissant(uint32_t n, VGF **handles, int) {
  if (n == 0)
    return;
  slide_VGF(n, handles);
  ++count_glisser_VGF;
}
void other_compacteur_glissant(uint32_t n, VGF **handles) { slide_VGF(n, handles); }
void compacteur_glissant_dbl(uint32_t n, VGF **handles) { slide_VGF(n, handles); }

// Every distinct vector into set 2. The values are staged first, so a copy may land over a vector of
// set 2 not yet copied.
void compacteur_glissant_zone2(uint32_t n, VGF **handles) {
  static std::vector<std::pair<uintptr_t, VGF *>> order;
  static std::vector<uint32_t> stage;
  order.clear();
  for (uint32_t i = 0; i < n; ++i)
    order.emplace_back(reinterpret_cast<uintptr_t>(handles[i]->v), handles[i]);
  std::sort(order.begin(), order.end());
  stage.clear();
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || order[i].first != order[i - 1].first)
      stage.insert(stage.end(), order[i].second->v, order[i].second->v + size_of_vectors);
  const uint32_t *value = stage.data();
  for (size_t i = 0; i < order.size();) {
    VGF c = new_Implement_VGF_2();
    std::memcpy(c.v, value, 4 * uint64_t{size_of_vectors});
    value += size_of_vectors;
    for (const uintptr_t old = order[i].first; i < order.size() && order[i].first == old; ++i)
      order[i].second->v = c.v;
  }
}

void how_much_BigNum_VGF() {
  const uint32_t free_bytes = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bot_bignum_tas) +
                                                    lost_bignum - reinterpret_cast<uintptr_t>(gb_bignum_tas));
  const uint32_t s = 4 * size_of_vectors;
  const uint32_t q = (free_bytes + 3 * s) / zone_size_VGF;
  Output("BIGNUMS(VGF): nb garbages= %d, taille gb= %d, libre = %d gb + %d\n", max_garbages,
         static_cast<int>(zone_size_VGF), static_cast<int>(q + (max_garbages - cur_garbages)),
         static_cast<int>(free_bytes + 3 * s - zone_size_VGF * q));
}
