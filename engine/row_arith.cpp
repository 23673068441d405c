// Row arithmetic modulo the active prime.
#include "engine/row_arith.h"

#include "engine/coeffs.h"
#include "engine/messages.h"
#include "engine/rows.h"

namespace NORQ_NS {

uint32_t context_vectorize = 0;
#if NORQ_INT
uint32_t Prime_inv = 0;
#endif

extern "C" {
uint32_t NQ(Prime) = 0;
}

// The index, the prime and, in the integer build, its inverse change together here, so code that
// reads one of them can rely on the others matching.
void context(uint32_t i) {
  context_vectorize = i;
  NQ(Prime) = NQ(Primes)[i];
#if NORQ_INT
  // Dividing (2^32 - p) * 2^32 by p gives floor(2^64 / p) - 2^32 without needing 2^64 itself; for
  // p = 2^32 - 5 the result is 5. The quotient fits 32 bits only for p above 2^31.
  Prime_inv = static_cast<uint32_t>((((uint64_t{1} << 32) - NQ(Prime)) << 32) / NQ(Prime));
#endif
}

#if NORQ_INT
uint32_t gmp_normal2(uint32_t h, uint32_t l, uint32_t p, uint32_t inverse) {
  // The inverse is rounded down, so q never exceeds the true quotient and r cannot go negative; it
  // may be a few multiples of p too large.
  const uint32_t q = h + static_cast<uint32_t>((uint64_t{inverse} * h) >> 32);
  uint64_t r = ((uint64_t{h} << 32) | l) - uint64_t{q} * p;
  while ((r >> 32) != 0)
    r -= p;
  if (r >= p)
    r -= p;
  return static_cast<uint32_t>(r);
}
#endif

namespace {

// inv(a) = (p - p / a) * inv(p mod a) mod p, for p below 2^16 so that 32 bits hold every product.
// Only the modular build calls it.
[[maybe_unused]] uint32_t inv_small(uint32_t a, uint32_t p) {
  if (a == 0)
    NQ(Fatal)("non inversible !\n");
  if (a == 1)
    return 1;
  // Needs a < p. For a = 3, p = 7: (7 - 2) * inv(1) mod 7 = 5, and 3 * 5 = 15 = 1 mod 7.
  return (p - p / a) * inv_small(p % a, p) % p;
}

} // namespace

uint32_t inv_Dom(uint32_t a) {
  if constexpr (Traits::is_int)
    return inv_Dom(a, NQ(Prime));
  else
    return inv_small(a, NQ(Prime));
}

uint32_t distrib_basic_step_d_1(Acc *acc, uint32_t length, uint32_t p, uint32_t) {
  acc[0] = 0;
  if (length < 2)
    return 0;
  const uint32_t c = next_nonzero(acc, 1, length - 1, Modulus(p));
  // The search starts at 1, so 0 is free to mean that the row has vanished.
  return c < length ? c : 0;
}

extern "C" {

void NQ(basic_lin)(Acc *acc, uint32_t m, const Residue *coeffs, uint32_t k) {
  add_scaled_dense(acc, coeffs, k + 1, m);
}

void NQ(lzw_basic_step_lin_d_2)(Acc *acc, uint32_t m, const uint8_t *codes, const Residue *coeffs,
                                uint32_t code_count) {
  const uint64_t mm = m;
  const Residue *c = coeffs + 1;
  // The leading coefficient has no code, so c starts one further on and then advances once per
  // described term.
  walk_codes(codes, code_count, [&](uint32_t q) { acc[q] += static_cast<Acc>(*c++ * mm); });
}

void NQ(monic_d)(Residue *coeffs, uint32_t n, uint32_t) {
  if (n == 0 || coeffs[0] == 1)
    return;
  const uint64_t p = NQ(Prime);
  // The inverse is taken before the loop, whose first step overwrites coeffs[0] with 1.
  const uint64_t u = inv_Dom(coeffs[0]);
  for (uint32_t i = 0; i < n; ++i)
    coeffs[i] = static_cast<Residue>(coeffs[i] * u % p);
}

void NQ(info_count_lzw)(void) {}

} // extern "C"

} // namespace NORQ_NS
