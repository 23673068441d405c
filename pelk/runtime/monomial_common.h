// Per-variable operations shared by the three monomial types, written once over a monomial policy
// (policies.h). None of them is on a hot path.
#pragma once

#include <cstdint>

#include "pelk/runtime/policies.h"

namespace monomial_common {

// Largest variable count of every type: the size of the name tables.
inline constexpr unsigned max_nb_var = 2000;

template <class P> int slow_is_power(const uint64_t *m, unsigned &e) {
  int found = -1;
  for (unsigned i = 0; i < P::nb_var(); ++i)
    if (const unsigned x = P::get(m, i); x != 0) {
      if (found >= 0)
        return -1;
      found = static_cast<int>(i);
      e = x;
    }
  return found;
}

// Exponents compared from variable 0 upward: 1 when a's is the larger at the first difference.
template <class P> int lex_greater(const uint64_t *a, const uint64_t *b) {
  for (unsigned i = 0; i < P::nb_var(); ++i) {
    const unsigned x = P::get(a, i), y = P::get(b, i);
    if (x != y)
      return x > y ? 1 : -1;
  }
  return 0;
}

// 1 when the exponents do not increase from variable 0 to variable n-1.
template <class P> int is_sym_orbit(const uint64_t *m) {
  for (unsigned i = 1; i < P::nb_var(); ++i)
    if (P::get(m, i) > P::get(m, i - 1))
      return 0;
  return 1;
}

// 1 + the first variable with a nonzero exponent (its exponent in e), or -1.
template <class P> int mainVariable(const uint64_t *m, unsigned &e) {
  for (unsigned i = 0; i < P::nb_var(); ++i)
    if ((e = P::get(m, i)) != 0)
      return static_cast<int>(i + 1);
  return -1;
}

// 1 when variables 0 to k-1 all have exponent 0.
template <class P> int is_eliminated(const uint64_t *m, unsigned k) {
  for (unsigned i = 0; i < k && i < P::nb_var(); ++i)
    if (P::get(m, i) != 0)
      return 0;
  return 1;
}

// The exponent of variable i moves to variable perm[i]; all exponents are read first.
template <class P> void permut(uint64_t *m, const unsigned *perm) {
  unsigned e[max_nb_var];
  const unsigned n = P::nb_var();
  for (unsigned i = 0; i < n; ++i)
    e[i] = P::get(m, i);
  P::one(m);
  for (unsigned i = 0; i < n; ++i)
    P::set(m, e[i], perm[i]);
}

// Exponents to and from a plain array of n values of type E.
template <class P, class E> void out_memory(E *buffer, const uint64_t *m) {
  for (unsigned i = 0; i < P::nb_var(); ++i)
    buffer[i] = static_cast<E>(P::get(m, i));
}
template <class P, class E> void parse_memory(const E *buffer, uint64_t *m) {
  P::one(m);
  for (unsigned i = 0; i < P::nb_var(); ++i)
    P::set(m, buffer[i], i);
}

// true when b, with the exponent of its last variable taken as 0, divides a.
template <class P> bool is_homog_sub(const uint64_t *a, const uint64_t *b) {
  uint64_t copy[max_nb_var / 4 + 2] = {};
  P::copy(copy, b);
  if (P::nb_var() > 0)
    P::set(copy, 0, P::nb_var() - 1);
  return P::divides(copy, a);
}

// Every lane (degree lanes included) multiplied by k; a lane reaching the bound is fatal.
template <unsigned Bits> bool scale_lanes(uint64_t *m, unsigned k, unsigned words) {
  constexpr unsigned per = 64 / Bits;
  constexpr uint64_t bound = uint64_t{1} << (Bits - 1);
  for (unsigned w = 0; w < words; ++w) {
    uint64_t r = 0;
    for (unsigned s = 0; s < per; ++s) {
      const uint64_t v = uint64_t{Lanes<Bits>::get(m[w], s)} * k;
      if (v >= bound)
        return false;
      r |= v << (Bits * s);
    }
    m[w] = r;
  }
  return true;
}

} // namespace monomial_common

namespace monomial_common {

// Lane by lane from lane 0: true when every lane of a is at least b's.
template <unsigned Bits> bool lanes_ge(const uint64_t *a, const uint64_t *b, unsigned words) {
  for (unsigned s = 0; s < words * (64 / Bits); ++s)
    if (packed::lane<Bits>(a, s) < packed::lane<Bits>(b, s))
      return false;
  return true;
}
// Lane by lane from lane 0: subtracts b's lane while a's is at least b's; false at the first lane
// where it is not (the lanes before it stay reduced).
template <unsigned Bits> bool lanes_sub_and_do(uint64_t *a, const uint64_t *b, unsigned words) {
  constexpr unsigned per = 64 / Bits;
  for (unsigned s = 0; s < words * per; ++s) {
    const unsigned x = packed::lane<Bits>(a, s), y = packed::lane<Bits>(b, s);
    if (x < y)
      return false;
    a[s / per] = Lanes<Bits>::put(a[s / per], s % per, x - y);
  }
  return true;
}

// dst cleared, then lane i of src copied to lane perm[i] of dst for the first n lanes (raw lanes, no
// degree upkeep).
template <unsigned Bits>
void permut_lanes(uint64_t *dst, const uint64_t *src, const unsigned *perm, unsigned n, unsigned words) {
  constexpr unsigned per = 64 / Bits;
  packed::clear(dst, words);
  for (unsigned i = 0; i < n; ++i)
    dst[perm[i] / per] = Lanes<Bits>::put(dst[perm[i] / per], perm[i] % per, packed::lane<Bits>(src, i));
}

// Fatal stubs of operations some types do not provide.
[[noreturn]] void mirror_not_handled();
[[noreturn]] void main_variable_not_done(const char *type);
[[noreturn]] void main_degree_not_done(const char *type);
// Reports a variable count beyond the name tables.
[[noreturn]] void too_many_variables(const char *type, unsigned n);
// Reports an exponent or a degree reaching the bound of a type.
[[noreturn]] void exponent_overflow(const char *type, unsigned bound);

} // namespace monomial_common

// The out-of-line operations every type T defines the same way (Bits-bit lanes, exponents of type
// Exponent in raw buffers, lanes bounded by Bound).
#define PELK_MONOMIAL_COMMON_DEFINITIONS(T, Bits, Exponent, Bound)                                           \
  void overflow_##T() { monomial_common::exponent_overflow(#T, Bound); }                                     \
  int slow_is_power_##T(const uint64_t *m, unsigned &e) {                                                    \
    return monomial_common::slow_is_power<T##Policy>(m, e);                                                  \
  }                                                                                                          \
  int is_sub_intel_##T(const uint64_t *a, const uint64_t *b) {                                               \
    return monomial_common::lanes_ge<Bits>(a, b, internal_nb_dbl_block_##T);                                 \
  }                                                                                                          \
  int is_sub_and_do_##T(uint64_t *a, const uint64_t *b) {                                                    \
    return monomial_common::lanes_sub_and_do<Bits>(a, b, internal_nb_dbl_block_##T);                         \
  }                                                                                                          \
  int is_homog_sub_##T(const uint64_t *a, const uint64_t *b) {                                               \
    return monomial_common::is_homog_sub<T##Policy>(a, b);                                                   \
  }                                                                                                          \
  void zscal_##T(unsigned k, uint64_t *m) {                                                                  \
    if (!monomial_common::scale_lanes<Bits>(m, k, internal_nb_dbl_block_##T))                                \
      overflow_##T();                                                                                        \
  }                                                                                                          \
  int is_eliminated_##T(const uint64_t *m, unsigned k) {                                                     \
    return monomial_common::is_eliminated<T##Policy>(m, k);                                                  \
  }                                                                                                          \
  int is_sym_orbit_##T(const uint64_t *m) { return monomial_common::is_sym_orbit<T##Policy>(m); }            \
  int mainVariable_##T(const uint64_t *m) {                                                                  \
    unsigned e;                                                                                              \
    return monomial_common::mainVariable<T##Policy>(m, e);                                                   \
  }                                                                                                          \
  void permut_##T(uint64_t *m, const unsigned *perm) { monomial_common::permut<T##Policy>(m, perm); }        \
  void out_memory_##T(Exponent *buffer, const uint64_t *m) {                                                 \
    monomial_common::out_memory<T##Policy>(buffer, m);                                                       \
  }                                                                                                          \
  void parse_memory_##T(const Exponent *buffer, uint64_t *m) {                                               \
    monomial_common::parse_memory<T##Policy>(buffer, m);                                                     \
  }
