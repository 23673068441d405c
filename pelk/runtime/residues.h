// Arithmetic modulo one prime below 2^32 on residues in [0, p): products are formed in 64 bits and
// reduced once, sums are reduced by one subtraction.
#pragma once

#include <cstdint>

inline uint32_t add_mod(uint32_t a, uint32_t b, uint32_t p) {
  const uint64_t s = uint64_t{a} + b;
  return static_cast<uint32_t>(s >= p ? s - p : s);
}
inline uint32_t sub_mod(uint32_t a, uint32_t b, uint32_t p) { return a >= b ? a - b : p - (b - a); }
inline uint32_t neg_mod(uint32_t a, uint32_t p) { return a == 0 ? 0 : p - a; }
inline uint32_t mul_mod(uint32_t a, uint32_t b, uint32_t p) {
  return static_cast<uint32_t>(uint64_t{a} * b % p);
}
// a + b*c: at most (2^32-1) + (2^32-1)^2 < 2^64, so one reduction.
inline uint32_t muladd_mod(uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
  return static_cast<uint32_t>((uint64_t{a} + uint64_t{b} * c) % p);
}
// a - b*c.
inline uint32_t mulsub_mod(uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
  return sub_mod(a, mul_mod(b, c, p), p);
}
// The inverse of a modulo p by the extended Euclidean algorithm; 0 when there is none (a = 0 or a
// shares a factor with p).
inline uint32_t inv_mod(uint32_t a, uint32_t p) {
  int64_t r0 = p, r1 = a % p, u0 = 0, u1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1, r2 = r0 - q * r1, u2 = u0 - q * u1;
    r0 = r1, r1 = r2, u0 = u1, u1 = u2;
  }
  if (r0 != 1)
    return 0;
  return static_cast<uint32_t>(u0 < 0 ? u0 + p : u0);
}
