// Arithmetic modulo one prime below 2^32 on residues in [0, p): products are formed in 64 bits and
// reduced once, sums are reduced by one subtraction.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// A decimal integer modulo p, with modulo6 = 10^6 mod p. A text of at most 5 characters is converted
// whole; a longer one has its leading blanks and minus signs skipped (any minus making it negative)
// and its digits, up to the first other character, taken six at a time from the right.
inline uint32_t residue_of_decimal(const char *text, uint32_t p, uint32_t modulo6) {
  if (std::strlen(text) <= 5) {
    const long v = std::atol(text);
    const uint32_t m =
        static_cast<uint32_t>((v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v)) % p);
    return v < 0 ? neg_mod(m, p) : m;
  }
  bool negative = false;
  while (*text == ' ' || *text == '-')
    negative |= *text++ == '-';
  size_t digits = 0;
  while (text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  uint32_t acc = 0, weight = 1 % p;
  for (size_t end = digits; end > 0;) {
    const size_t start = end >= 6 ? end - 6 : 0;
    uint32_t chunk = 0;
    for (size_t j = start; j < end; ++j)
      chunk = chunk * 10 + static_cast<uint32_t>(text[j] - '0');
    acc = muladd_mod(acc, chunk % p, weight, p);
    weight = mul_mod(weight, modulo6, p);
    end = start;
  }
  return negative ? neg_mod(acc, p) : acc;
}
