// Lexicographic monomials with 16-bit exponents: four lanes per 64-bit word, variable i in lane
// 4*(i/4) + 3 - (i%4), so variable 4w is the most significant lane of word w and the lexicographic
// order x0 > x1 > ... is the order of the words taken as signed integers from word 0. Exponents stay
// below 32768 (anything reaching it is fatal): sums never carry between lanes and the borrow test of
// divisibility is exact.
#pragma once

#include <cstdint>

#include "pelk/runtime/lanes.h"

// Process-wide layout: n variables in B = (n-1)/4 + 1 words (0 when n = 0).
extern unsigned internal_nb_var_BigLexp;
extern unsigned nb_variables_BigLexp;
extern unsigned export_nb_var_BigLexp;
extern unsigned internal_nb_block_BigLexp;
extern unsigned internal_nb_dbl_block_BigLexp;
extern unsigned extra_nb_vars_BigLexp;
extern unsigned extra_nb_end_vars_BigLexp;
extern char *Liste_variables_BigLexp[2000];

// Reports an exponent reaching 32768.
[[noreturn]] void overflow_BigLexp();

PELK_PACKED_MONOMIAL_OPERATIONS(BigLexp, 16, internal_nb_dbl_block_BigLexp)

void set_nb_var_BigLexp(unsigned n, unsigned a = 0, unsigned b = 0);
void init_BigLexp();
unsigned Nombre_variables_BigLexp();
unsigned nb_first_block_BigLexp();
unsigned nb_second_block_BigLexp();
unsigned size_memory_buf_BigLexp();

// Lane of variable i; the map is its own inverse.
inline unsigned phys_index_BigLexp(unsigned i) { return 4 * (i / 4) + 3 - (i % 4); }

inline unsigned lane_BigLexp(const uint64_t *m, unsigned s) { return Lanes<16>::get(m[s / 4], s % 4); }
inline unsigned extraire_BigLexp(const uint64_t *m, unsigned i) {
  return lane_BigLexp(m, phys_index_BigLexp(i));
}
// Sets variable i to e; e reaching 32768 is fatal.
inline void ranger_BigLexp(uint64_t *m, int e, unsigned i) {
  if (e < 0 || e >= 32768)
    overflow_BigLexp();
  const unsigned s = phys_index_BigLexp(i);
  m[s / 4] = Lanes<16>::put(m[s / 4], s % 4, static_cast<unsigned>(e));
}

inline void extract_block1_BigLexp(uint64_t *dst, const uint64_t *src) { copy_BigLexp(dst, src); }
inline void extract_block2_BigLexp(uint64_t *dst, const uint64_t *) { set_null_BigLexp(dst); }

inline unsigned totalDegree_BigLexp(const uint64_t *m) {
  unsigned d = 0;
  for (unsigned w = 0; w < internal_nb_dbl_block_BigLexp; ++w)
    d += Lanes<16>::sum(m[w]);
  return d;
}

inline bool is_block1_sub_BigLexp(const uint64_t *a, const uint64_t *b) { return is_sub_BigLexp(a, b); }

// Lane-wise maximum (lcm) and minimum (gcd); r may be a or b.
inline void zsup_BigLexp(const uint64_t *a, const uint64_t *b, uint64_t *r) {
  for (unsigned w = internal_nb_dbl_block_BigLexp; w-- > 0;)
    r[w] = Lanes<16>::max(a[w], b[w]);
}
inline void zsup_verif_BigLexp(const uint64_t *a, const uint64_t *b, uint64_t *r) { zsup_BigLexp(a, b, r); }
inline void zinf_BigLexp(const uint64_t *a, const uint64_t *b, uint64_t *r) {
  for (unsigned w = internal_nb_dbl_block_BigLexp; w-- > 0;)
    r[w] = Lanes<16>::min(a[w], b[w]);
}

// Lexicographic order: 1 when a is the greater, -1 when b is, 0 when equal.
inline int lex_greater_BigLexp(const uint64_t *a, const uint64_t *b) {
  for (unsigned w = 0; w < internal_nb_dbl_block_BigLexp; ++w)
    if (a[w] != b[w])
      return static_cast<int64_t>(a[w]) > static_cast<int64_t>(b[w]) ? 1 : -1;
  return 0;
}
inline int compare_BigLexp(const uint64_t *a, const uint64_t *b) { return lex_greater_BigLexp(a, b); }
inline int rev_greater_BigLexp(const uint64_t *a, const uint64_t *b) { return -lex_greater_BigLexp(a, b); }
int greater2_BigLexp(const uint64_t *a, const uint64_t *b);
inline bool optim_BigLexp(const uint64_t *a, const uint64_t *b) {
  return internal_nb_var_BigLexp == 0 || extraire_BigLexp(a, 0) == extraire_BigLexp(b, 0);
}

// Index of the single variable of a pure power (its exponent in e), else -1.
inline int is_power_BigLexp(const uint64_t *m, unsigned &e) {
  const int s = packed::single_lane<16>(m, internal_nb_dbl_block_BigLexp, 0, 0, 0, 0, e);
  return s < 0 ? -1 : static_cast<int>(phys_index_BigLexp(static_cast<unsigned>(s)));
}
int slow_is_power_BigLexp(const uint64_t *m, unsigned &e);

// Per-variable operations and tests.
int is_sub_intel_BigLexp(const uint64_t *a, const uint64_t *b);
int is_sub_and_do_BigLexp(uint64_t *a, const uint64_t *b);
int is_homog_sub_BigLexp(const uint64_t *a, const uint64_t *b);
void zscal_BigLexp(unsigned k, uint64_t *m);
int is_eliminated_BigLexp(const uint64_t *m);
int is_eliminated_BigLexp(const uint64_t *m, unsigned k);
int is_sym_orbit_BigLexp(const uint64_t *m);
int mainVariable_BigLexp(const uint64_t *m);
int mainVariable_BigLexp(const uint64_t *m, unsigned &e);
[[noreturn]] void mainDegree_BigLexp(uint64_t *a, uint64_t *b, const uint64_t *c);
// Variable i takes the exponent of variable n-1-i; spare lanes stay 0.
void mirror_BigLexp(uint64_t *m);
void permut_BigLexp(uint64_t *m, const unsigned *perm);
void permut_fast_BigLexp(uint64_t *dst, const uint64_t *src, const unsigned *perm);
void out_memory_BigLexp(uint16_t *buffer, const uint64_t *m);
void parse_memory_BigLexp(const uint16_t *buffer, uint64_t *m);
