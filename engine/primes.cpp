// Prime batches of the integer build and their set-up.
#include "engine/primes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/inputs.h"
#include "engine/lifting.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/prime_sieve.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

uint32_t offset_primes = 0;
uint32_t *Primes_ori = nullptr;
uint32_t *modulo6 = nullptr;
uint32_t *modulo32 = nullptr;

namespace {

bool deja_vu = false;

// Every table prime is at least 2^31, so that sums of two residues fit in 32 bits.
constexpr uint32_t min_prime_bits = 31;

// The largest 40000 primes below 2^32.
std::vector<uint32_t> make_default_primes() {
  std::vector<uint32_t> found = prime_sieve::largest_primes_below_2_32(default_primes_count);
  if (found.size() < default_primes_count)
    NQ(Fatal)("Not enough primes in default table\n");
  return found;
}

// State of the random-number generator, re-seeded with every batch.
char random_state[128];

} // namespace

const uint32_t *Norq_Default_Primes32() {
  static const std::vector<uint32_t> table = make_default_primes();
  return table.data();
}

void init_Dom(int force) {
  if (deja_vu && force == 0)
    return;
  deja_vu = true;
  const uint32_t k = NQ(vectorize);
  const uint32_t o = offset_primes;
  if (k > NQ(maxi_vectorize))
    NQ(Fatal)("Not enough primes in default table\n");
  const int64_t s = int64_t{max_offset_primes()} - k - o;
  if (s < 0) {
    const int shown = static_cast<int>(std::max<int64_t>(s, INT_MIN));
    NQ(Fatal)("Offset is not valid [2] ! %u %u %u %d\n", max_offset_primes(), k, o, shown);
  }
  // Four quarters of one long-lived allocation.
  uint32_t *words = static_cast<uint32_t *>(xmalloc_aligned(16 * uint64_t{k}, 5, 8));
  const uint32_t *table = Norq_Default_Primes32();
  for (uint32_t j = 0; j < k; ++j) {
    const uint32_t p = table[s + j];
    if (p < (uint32_t{1} << min_prime_bits))
      NQ(Fatal)
    ("Valid prime p[%d]=%lu should >= 2^%u (in reset_Dom)\n", static_cast<int>(j),
     static_cast<unsigned long>(p), min_prime_bits);
    words[j] = p;
  }
  NQ(Primes) = words;
  Primes_ori = words + k;
  modulo6 = words + 2 * uint64_t{k};
  modulo32 = words + 3 * uint64_t{k};
  std::memcpy(Primes_ori, NQ(Primes), sizeof(uint32_t) * k);
  remap_vector(NQ(Primes));
  for (uint32_t j = 0; j < k; ++j) {
    const uint64_t p = NQ(Primes)[j];
    modulo6[j] = static_cast<uint32_t>(uint64_t{1000000} % p);
    modulo32[j] = static_cast<uint32_t>((uint64_t{1} << 32) % p);
  }
  NQ(init_INT)();
  initstate(1, random_state, sizeof random_state);
  setstate(random_state);
}

void internal_reset_coeffs(uint32_t k) {
  NQ(maxi_vectorize) = NQ(vectorize) = k;
  NQ(swap_zone3)();
  init_Dom(1);
  NQ(re_init_Chineese_INT)();
  NQ(swap_zone3)();
}

uint32_t choose_offset_primes(int32_t off) {
  const uint64_t half = max_offset_primes() / 2;
  if (off < 0)
    return static_cast<uint32_t>((static_cast<uint64_t>(random()) + 1) % (half / 16));
  return static_cast<uint32_t>(8 * static_cast<uint64_t>(off) % half);
}

void glisser_expos_Dpols(Dpol **polynomials, uint32_t n) {
  // Every monomial is copied out before any is written, so the copies may land anywhere in the zone,
  // over monomials not yet moved included.
  using Slot = std::pair<uintptr_t, uint64_t **>; // monomial address, place holding it
  static std::vector<Slot> slots;
  static std::vector<uint64_t> stage;
  slots.clear();
  for (uint32_t i = 0; i < n; ++i) {
    Dpol *p = polynomials[i];
    if (p == nullptr)
      continue;
    for (uint32_t t = 0; t < p->n; ++t)
      if (p->monomials[t] != nullptr)
        slots.emplace_back(reinterpret_cast<uintptr_t>(p->monomials[t]), &p->monomials[t]);
  }
  std::sort(slots.begin(), slots.end());
  // A polynomial listed twice holds its places once.
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  const size_t words = sz_Expos / sizeof(uint64_t);
  stage.clear();
  uint32_t copies = 0;
  for (size_t i = 0; i < slots.size(); ++i)
    if (i == 0 || slots[i].first != slots[i - 1].first) {
      const uint64_t *m = reinterpret_cast<const uint64_t *>(slots[i].first);
      stage.insert(stage.end(), m, m + words);
      ++copies;
    }
  const uint64_t *from = stage.data();
  for (size_t i = 0; i < slots.size();) {
    Expos *copy = NQ(new_heap_Expos)();
    std::memcpy(copy, from, sz_Expos);
    from += words;
    const uintptr_t old = slots[i].first;
    for (; i < slots.size() && slots[i].first == old; ++i)
      *slots[i].second = copy;
  }
  const uint32_t total = static_cast<uint32_t>(slots.size());
  NQ(Stderr)("Copy %.2f for %u/%u exposants\n", total == 0 ? 0.0 : 100.0 * copies / total, copies, total);
}

#endif

} // namespace NORQ_NS
