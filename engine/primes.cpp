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
std::vector<uint32_t> banned_primes;
uint32_t primes_taken_below = 0;
uint32_t *Primes_ori = nullptr;
uint32_t *modulo6 = nullptr;
uint32_t *modulo32 = nullptr;

namespace {

bool deja_vu = false;

// Every table prime is at least 2^31, so that sums of two residues fit in 32 bits.
constexpr uint32_t min_prime_bits = 31;

// State of the random-number generator, re-seeded with every batch.
char random_state[128];

// The table, its entries [default_primes_low, default_primes_count) made: a batch lies near the top of
// the table, so a process sieves only as far down as its batches reach, not the whole table.
uint32_t default_primes[default_primes_count];
uint32_t default_primes_low = default_primes_count;

// The table with entries index .. default_primes_count - 1 made.
const uint32_t *default_primes_from(uint32_t index) {
  if (index >= default_primes_low)
    return default_primes;
  // At least twice as many as before: a batch that reaches further down does so a few primes at a time.
  const uint32_t made = default_primes_count - default_primes_low;
  const uint32_t want = std::max(default_primes_count - index, std::min(default_primes_count, 2 * made));
  const std::vector<uint32_t> found = prime_sieve::largest_primes_below_2_32(want);
  if (found.size() < want)
    NQ(Fatal)("Not enough primes in default table\n");
  std::copy(found.begin(), found.end(), default_primes + (default_primes_count - want));
  default_primes_low = default_primes_count - want;
  return default_primes;
}

} // namespace

const uint32_t *Norq_Default_Primes32() { return default_primes_from(0); }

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
  const uint32_t *table = default_primes_from(static_cast<uint32_t>(s));
  auto banned = [](uint32_t p) {
    return std::find(banned_primes.begin(), banned_primes.end(), p) != banned_primes.end();
  };
  primes_taken_below = 0;
  int64_t below = s; // next table index under the batch
  for (uint32_t j = 0, t = 0; j < k; ++j) {
    while (t < k && banned(table[s + t]))
      ++t;
    uint32_t p;
    if (t < k) {
      p = table[s + t++];
    } else {
      do {
        if (--below < 0)
          NQ(Fatal)("Offset is not valid [2] ! %u %u %u %d\n", max_offset_primes(), k, o, -1);
        default_primes_from(static_cast<uint32_t>(below));
        ++primes_taken_below;
      } while (banned(table[below]));
      p = table[below];
    }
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

namespace {

// Distinct monomial addresses of a move, by open addressing: a basis holds a few thousand distinct
// monomials in hundreds of thousands of places, so finding the distinct ones by sorting every place costs
// far more than this.
struct AddressTable {
  struct Entry {
    uintptr_t address; // 0: empty
    uint32_t index;    // order of first sight
  };
  std::vector<Entry> entries;
  uint32_t count = 0;

  void reset() {
    if (entries.size() < 4096)
      entries.assign(4096, Entry{0, 0});
    else
      std::fill(entries.begin(), entries.end(), Entry{0, 0});
    count = 0;
  }
  size_t slot(uintptr_t a) const {
    const size_t mask = entries.size() - 1;
    size_t i = static_cast<size_t>(((a >> 3) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (entries[i].address != 0 && entries[i].address != a)
      i = (i + 1) & mask;
    return i;
  }
  // The index of a, and whether it was seen before.
  std::pair<uint32_t, bool> insert(uintptr_t a) {
    size_t i = slot(a);
    if (entries[i].address == a)
      return {entries[i].index, true};
    if (2 * (uint64_t{count} + 1) > entries.size()) {
      grow();
      i = slot(a);
    }
    entries[i] = Entry{a, count};
    return {count++, false};
  }
  uint32_t find(uintptr_t a) const { return entries[slot(a)].index; }
  void grow() {
    std::vector<Entry> old(2 * entries.size(), Entry{0, 0});
    old.swap(entries);
    for (const Entry &e : old)
      if (e.address != 0)
        entries[slot(e.address)] = e;
  }
};

} // namespace

void glisser_expos_Dpols(Dpol **polynomials, uint32_t n) {
  // Every monomial is copied out before any is written, so the copies may land anywhere in the zone,
  // over monomials not yet moved included.
  static AddressTable table;
  static std::vector<uint64_t> stage;                            // distinct monomials, in first sight
  static std::vector<std::pair<uintptr_t, uint32_t>> by_address; // distinct addresses and their index
  static std::vector<Expos *> copies;
  static std::vector<std::pair<Expos **, Expos **>> ranges; // places, each visited once
  // A place is visited once even when a polynomial is listed twice: the second visit would read the
  // address of a copy, which may lie where an old monomial was.
  ranges.clear();
  for (uint32_t i = 0; i < n; ++i)
    if (polynomials[i] != nullptr && polynomials[i]->n != 0)
      ranges.emplace_back(polynomials[i]->monomials, polynomials[i]->monomials + polynomials[i]->n);
  std::sort(ranges.begin(), ranges.end());
  size_t kept = 0;
  for (const auto &r : ranges)
    if (kept != 0 && r.first <= ranges[kept - 1].second)
      ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
    else
      ranges[kept++] = r;
  ranges.resize(kept);
  const size_t words = sz_Expos / sizeof(uint64_t);
  table.reset();
  stage.clear();
  by_address.clear();
  uint32_t total = 0;
  for (const auto &[first, last] : ranges)
    for (Expos **place = first; place != last; ++place) {
      if (*place == nullptr)
        continue;
      ++total;
      const uintptr_t a = reinterpret_cast<uintptr_t>(*place);
      const auto [index, seen] = table.insert(a);
      if (seen)
        continue;
      stage.insert(stage.end(), *place, *place + words);
      by_address.emplace_back(a, index);
    }
  // The copies are made in the order of the old addresses.
  std::sort(by_address.begin(), by_address.end());
  copies.resize(by_address.size());
  for (const auto &[address, index] : by_address) {
    Expos *copy = NQ(new_heap_Expos)();
    std::memcpy(copy, &stage[uint64_t{index} * words], sz_Expos);
    copies[index] = copy;
  }
  for (const auto &[first, last] : ranges)
    for (Expos **place = first; place != last; ++place)
      if (*place != nullptr)
        *place = copies[table.find(reinterpret_cast<uintptr_t>(*place))];
  const uint32_t distinct = static_cast<uint32_t>(by_address.size());
  NQ(Stderr)("Copy %.2f for %u/%u exposants\n", total == 0 ? 0.0 : 100.0 * distinct / total, distinct, total);
}

#endif

} // namespace NORQ_NS
