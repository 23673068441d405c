// The largest primes below 2^32 by a segmented sieve: the one generator of every default prime table
// (the engine's batches and the multi-modular coefficients of the polynomial library); and the one
// primality test of the small moduli.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace prime_sieve {

// The count largest primes below 2^32, ascending. Windows of numbers are sieved downwards from 2^32 with
// the primes below 2^16 (enough for any composite below 2^32) until count primes are found; a window
// holds about 32 numbers per prime asked for (one prime in 22 is prime there), between 2^12 and 2^20, so
// that a few primes cost a small window.
inline std::vector<uint32_t> largest_primes_below_2_32(uint32_t count) {
  constexpr uint32_t root = 1u << 16;
  uint64_t span = uint64_t{1} << 12;
  while (span < (uint64_t{1} << 20) && span < uint64_t{count} * 32)
    span *= 2;
  std::vector<uint32_t> small;
  {
    std::vector<bool> composite(root, false);
    for (uint32_t q = 2; q < root; ++q) {
      if (composite[q])
        continue;
      small.push_back(q);
      for (uint32_t m = q * q; m < root; m += q)
        composite[m] = true;
    }
  }
  std::vector<uint32_t> found; // descending while collected
  std::vector<bool> composite(span);
  for (uint64_t top = uint64_t{1} << 32; found.size() < count && top > 2; top -= std::min(top, span)) {
    const uint64_t low = top > span ? top - span : 2;
    std::fill(composite.begin(), composite.end(), false);
    for (uint32_t q : small) {
      if (uint64_t{q} * q >= top)
        break;
      for (uint64_t m = std::max(uint64_t{q} * q, (low + q - 1) / q * q); m < top; m += q)
        composite[m - low] = true;
    }
    for (uint64_t x = top; x-- > low && found.size() < count;)
      if (!composite[x - low])
        found.push_back(static_cast<uint32_t>(x));
  }
  std::reverse(found.begin(), found.end());
  return found;
}

// Whether p is prime, by trial division: for the small moduli (below 2^16) of the single-prime domains.
inline bool is_small_prime(uint32_t p) {
  if (p < 2)
    return false;
  for (uint32_t d = 2; uint64_t{d} * d <= p; ++d)
    if (p % d == 0)
      return false;
  return true;
}

} // namespace prime_sieve
