// Word-parallel arithmetic on exponents packed in 64-bit words (lanes of 8 or 16 bits). Every lane
// value stays below half the lane range (exponents below 128 or 32768): then lane sums never carry
// into the next lane and a lane's top bit tells overflow or a borrow.
#pragma once

#include <cstdint>

template <unsigned Bits> struct Lanes {
  static_assert(Bits == 8 || Bits == 16);
  static constexpr uint64_t lane = (uint64_t{1} << Bits) - 1;
  static constexpr uint64_t ones = Bits == 16 ? 0x0001000100010001ull : 0x0101010101010101ull;
  // The top bit of every lane: set in a sum when a lane reached the bound, in a difference on a borrow.
  static constexpr uint64_t high = ones << (Bits - 1);

  // All-ones lanes where a's lane is at least b's.
  static uint64_t ge_mask(uint64_t a, uint64_t b) {
    const uint64_t t = ((a | high) - b) & high;
    return (t >> (Bits - 1)) * lane;
  }
  static uint64_t max(uint64_t a, uint64_t b) {
    const uint64_t m = ge_mask(a, b);
    return (a & m) | (b & ~m);
  }
  static uint64_t min(uint64_t a, uint64_t b) {
    const uint64_t m = ge_mask(a, b);
    return (b & m) | (a & ~m);
  }
  // Sum of the lanes of one word.
  static uint32_t sum(uint64_t x) {
    if constexpr (Bits == 8)
      x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
    x = (x & 0x0000FFFF0000FFFFull) + ((x >> 16) & 0x0000FFFF0000FFFFull);
    return static_cast<uint32_t>(x) + static_cast<uint32_t>(x >> 32);
  }
  static unsigned get(uint64_t x, unsigned k) { return static_cast<unsigned>((x >> (Bits * k)) & lane); }
  static uint64_t put(uint64_t x, unsigned k, uint64_t v) {
    return (x & ~(lane << (Bits * k))) | ((v & lane) << (Bits * k));
  }
};

// Whole-monomial operations over w words, shared by the three monomial types. Loops run from the
// last word down so that an output may be one of the inputs.
namespace packed {

inline void clear(uint64_t *m, unsigned w) {
  for (unsigned i = 0; i < w; ++i)
    m[i] = 0;
}
inline bool is_zero(const uint64_t *m, unsigned w) {
  for (unsigned i = 0; i < w; ++i)
    if (m[i] != 0)
      return false;
  return true;
}
inline void copy(uint64_t *dst, const uint64_t *src, unsigned w) {
  for (unsigned i = 0; i < w; ++i)
    dst[i] = src[i];
}
inline bool eq(const uint64_t *x, const uint64_t *y, unsigned w) {
  for (unsigned i = w; i-- > 0;)
    if (x[i] != y[i])
      return false;
  return true;
}
// x = y*z
inline bool eq(const uint64_t *x, const uint64_t *y, const uint64_t *z, unsigned w) {
  for (unsigned i = w; i-- > 0;)
    if (x[i] != y[i] + z[i])
      return false;
  return true;
}
// x*y = z*t
inline bool eq(const uint64_t *x, const uint64_t *y, const uint64_t *z, const uint64_t *t, unsigned w) {
  for (unsigned i = w; i-- > 0;)
    if (x[i] + y[i] != z[i] + t[i])
      return false;
  return true;
}
// r = a*b; returns false when a lane reached the bound (r is then not usable).
template <unsigned Bits> inline bool mul(const uint64_t *a, const uint64_t *b, uint64_t *r, unsigned w) {
  uint64_t seen = 0;
  for (unsigned i = w; i-- > 0;)
    seen |= r[i] = a[i] + b[i];
  return (seen & Lanes<Bits>::high) == 0;
}
// r = a/b (b divides a).
inline void div(const uint64_t *a, const uint64_t *b, uint64_t *r, unsigned w) {
  for (unsigned i = w; i-- > 0;)
    r[i] = a[i] - b[i];
}
// true when b divides a: no lane of a - b borrows.
template <unsigned Bits> inline bool divisible(const uint64_t *a, const uint64_t *b, unsigned w) {
  for (unsigned i = w; i-- > 0;)
    if ((a[i] - b[i]) & Lanes<Bits>::high)
      return false;
  return true;
}
// Lane of index s counted over the whole monomial.
template <unsigned Bits> inline unsigned lane(const uint64_t *m, unsigned s) {
  constexpr unsigned per = 64 / Bits;
  return Lanes<Bits>::get(m[s / per], s % per);
}
// h = top lane, then h = (h * 2^Bits + lane) mod M down to lane 0, in 32-bit arithmetic; with b set,
// the lanes of a*b without forming it.
template <unsigned Bits> inline uint32_t hash(const uint64_t *a, const uint64_t *b, uint32_t M, unsigned w) {
  constexpr unsigned per = 64 / Bits;
  if (w == 0)
    return 0;
  const unsigned last = per * w - 1;
  uint32_t h = lane<Bits>(a, last) + (b ? lane<Bits>(b, last) : 0);
  for (unsigned s = last; s-- > 0;)
    h = ((h << Bits) + lane<Bits>(a, s) + (b ? lane<Bits>(b, s) : 0)) % M;
  return h;
}
// seed plus the signed remainders of the words by 16777213, last word first, then mod 16777213.
inline uint32_t Hash(const uint64_t *m, uint32_t h, unsigned w) {
  for (unsigned i = w; i-- > 0;)
    h += static_cast<uint32_t>(static_cast<int64_t>(m[i]) % 16777213);
  return h % 16777213u;
}

// The lane index of the only nonzero lane (its value in value), or -1 when none or several; the bits of
// skip1 in word at1 and of skip2 in word at2 (degree lanes) are ignored.
template <unsigned Bits>
inline int single_lane(const uint64_t *m, unsigned w, unsigned at1, uint64_t skip1, unsigned at2,
                       uint64_t skip2, unsigned &value) {
  constexpr unsigned per = 64 / Bits;
  int found = -1;
  for (unsigned i = 0; i < w; ++i) {
    uint64_t x = m[i];
    if (i == at1)
      x &= ~skip1;
    if (i == at2)
      x &= ~skip2;
    if (x == 0)
      continue;
    if (found >= 0)
      return -1;
    unsigned k = 0;
    while ((x & Lanes<Bits>::lane) == 0)
      x >>= Bits, ++k;
    if ((x >> Bits) != 0)
      return -1;
    found = static_cast<int>(per * i + k);
    value = static_cast<unsigned>(x);
  }
  return found;
}

} // namespace packed

// The whole-monomial operations of a type T whose monomials are WORDS words of Bits-bit lanes, under
// the type's own names; a product reaching the lane bound calls overflow_T().
#define PELK_PACKED_MONOMIAL_OPERATIONS(T, Bits, WORDS)                                                      \
  inline void set_null_##T(uint64_t *m) { packed::clear(m, WORDS); }                                         \
  inline bool null_##T(const uint64_t *m) { return packed::is_zero(m, WORDS); }                              \
  inline void copy_##T(uint64_t *dst, const uint64_t *src) { packed::copy(dst, src, WORDS); }                \
  inline bool eq_##T(const uint64_t *a, const uint64_t *b) { return packed::eq(a, b, WORDS); }               \
  /* a = b*c */                                                                                              \
  inline bool eq_##T(const uint64_t *a, const uint64_t *b, const uint64_t *c) {                              \
    return packed::eq(a, b, c, WORDS);                                                                       \
  }                                                                                                          \
  /* a*b = c*d */                                                                                            \
  inline bool eq_##T(const uint64_t *a, const uint64_t *b, const uint64_t *c, const uint64_t *d) {           \
    return packed::eq(a, b, c, d, WORDS);                                                                    \
  }                                                                                                          \
  /* r = a*b; r may be a or b */                                                                             \
  inline void add_##T(const uint64_t *a, const uint64_t *b, uint64_t *r) {                                   \
    if (!packed::mul<Bits>(a, b, r, WORDS))                                                                  \
      overflow_##T();                                                                                        \
  }                                                                                                          \
  /* r = a/b, b dividing a */                                                                                \
  inline void sub_##T(const uint64_t *a, const uint64_t *b, uint64_t *r) { packed::div(a, b, r, WORDS); }    \
  /* true when b divides a */                                                                                \
  inline bool is_sub_##T(const uint64_t *a, const uint64_t *b) {                                             \
    return packed::divisible<Bits>(a, b, WORDS);                                                             \
  }                                                                                                          \
  inline uint32_t hash_##T(const uint64_t *m, uint32_t M) {                                                  \
    return packed::hash<Bits>(m, nullptr, M, WORDS);                                                         \
  }                                                                                                          \
  /* the hash of a*b without forming it */                                                                   \
  inline uint32_t hash_##T(const uint64_t *a, const uint64_t *b, uint32_t M) {                               \
    return packed::hash<Bits>(a, b, M, WORDS);                                                               \
  }                                                                                                          \
  inline uint32_t Hash_##T(const uint64_t *m, uint32_t seed) { return packed::Hash(m, seed, WORDS); }
