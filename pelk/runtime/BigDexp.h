// Degree-ordered monomials with 16-bit exponents: four 16-bit slots per 64-bit word, the total degree
// in the top slot of word 0, variable i (k = n - i) in slot 4*(k/4) + 3 - (k%4). At equal degree the
// graded reverse lexicographic order is then the order of the words taken as signed integers, the
// smaller word making the greater monomial. Every exponent and the degree stay below 32768 (anything
// reaching it is fatal), which keeps sums carry-free and the borrow test of divisibility exact.
#pragma once

#include <cstdint>

#include "pelk/runtime/lanes.h"

// Process-wide layout: n variables in w = n/4 + 1 words (0 when n = 0).
extern unsigned internal_nb_var_BigDexp;
extern unsigned nb_variables_BigDexp;
extern unsigned export_nb_var_BigDexp;
extern unsigned internal_nb_block_BigDexp;
extern unsigned internal_nb_dbl_block_BigDexp;
extern unsigned extra_nb_vars_BigDexp;
extern unsigned extra_nb_end_vars_BigDexp;
extern char *Liste_variables_BigDexp[2000];

// Reports an exponent or a degree reaching 32768.
[[noreturn]] void overflow_BigDexp();

PELK_PACKED_MONOMIAL_OPERATIONS(BigDexp, 16, internal_nb_dbl_block_BigDexp)

void set_nb_var_BigDexp(unsigned n, unsigned a = 0, unsigned b = 0);
void init_BigDexp();
unsigned Nombre_variables_BigDexp();
unsigned nb_first_block_BigDexp();
unsigned nb_second_block_BigDexp();
unsigned size_memory_buf_BigDexp();

// Slot of variable i.
inline unsigned phys_index_BigDexp(unsigned i) {
  const unsigned k = internal_nb_var_BigDexp - i;
  return 4 * (k / 4) + 3 - (k % 4);
}
// Variable held by slot s (not the degree slot): the slot map is its own inverse on k = n - i.
inline unsigned variable_of_slot_BigDexp(unsigned s) {
  return internal_nb_var_BigDexp - (4 * (s / 4) + 3 - (s % 4));
}

inline constexpr uint64_t degree_mask_BigDexp = 0xFFFF000000000000ull;
using Lanes16 = Lanes<16>;

inline unsigned slot_BigDexp(const uint64_t *m, unsigned s) { return Lanes16::get(m[s / 4], s % 4); }
inline unsigned degree_BigDexp(const uint64_t *m) {
  return internal_nb_dbl_block_BigDexp == 0 ? 0 : static_cast<unsigned>(m[0] >> 48);
}
inline unsigned extraire_BigDexp(const uint64_t *m, unsigned i) {
  return slot_BigDexp(m, phys_index_BigDexp(i));
}
// Sets variable i to e and keeps the degree; e or the degree reaching 32768 is fatal.
inline void ranger_BigDexp(uint64_t *m, int e, unsigned i) {
  if (e < 0 || e >= 32768)
    overflow_BigDexp();
  const unsigned s = phys_index_BigDexp(i);
  const unsigned d = degree_BigDexp(m) - slot_BigDexp(m, s) + static_cast<unsigned>(e);
  if (d >= 32768)
    overflow_BigDexp();
  m[s / 4] = Lanes16::put(m[s / 4], s % 4, static_cast<unsigned>(e));
  m[0] = Lanes16::put(m[0], 3, d);
}

inline void extract_block1_BigDexp(uint64_t *dst, const uint64_t *src) { copy_BigDexp(dst, src); }
inline void extract_block2_BigDexp(uint64_t *dst, const uint64_t *) { set_null_BigDexp(dst); }

inline bool is_block1_sub_BigDexp(const uint64_t *a, const uint64_t *b) { return is_sub_BigDexp(a, b); }

// Slot-wise maximum (minimum) with the degree slot set to the sum of the exponents; r may be a or b.
template <bool Lcm> inline void zsup_zinf_BigDexp(const uint64_t *a, const uint64_t *b, uint64_t *r) {
  uint32_t degree = 0;
  for (unsigned w = internal_nb_dbl_block_BigDexp; w-- > 0;) {
    const uint64_t x = w == 0 ? a[0] & ~degree_mask_BigDexp : a[w];
    const uint64_t y = w == 0 ? b[0] & ~degree_mask_BigDexp : b[w];
    r[w] = Lcm ? Lanes16::max(x, y) : Lanes16::min(x, y);
    degree += Lanes16::sum(r[w]);
  }
  if (internal_nb_dbl_block_BigDexp == 0)
    return;
  if (degree >= 32768)
    overflow_BigDexp();
  r[0] |= uint64_t{degree} << 48;
}
inline void zsup_BigDexp(const uint64_t *a, const uint64_t *b, uint64_t *r) {
  zsup_zinf_BigDexp<true>(a, b, r);
}
inline void zinf_BigDexp(const uint64_t *a, const uint64_t *b, uint64_t *r) {
  zsup_zinf_BigDexp<false>(a, b, r);
}
// As zsup_BigDexp: a degree that no longer fits is fatal there already.
inline void zsup_verif_BigDexp(const uint64_t *a, const uint64_t *b, uint64_t *r) { zsup_BigDexp(a, b, r); }

inline bool optim_BigDexp(const uint64_t *a, const uint64_t *b) {
  return degree_BigDexp(a) == degree_BigDexp(b);
}

// Term order: 1 when a is the greater monomial, -1 when b is, 0 when equal. Every slot is below
// 32768, so the words are non-negative and compare as unsigned. Word 0 decides alone when it
// differs: with its exponent slots complemented, the larger degree and, at equal degree, the
// smaller exponent word both make the larger key.
inline int compare_BigDexp(const uint64_t *a, const uint64_t *b) {
  const unsigned n = internal_nb_dbl_block_BigDexp;
  if (n == 0)
    return 0;
  if (a[0] != b[0])
    return (a[0] ^ ~degree_mask_BigDexp) > (b[0] ^ ~degree_mask_BigDexp) ? 1 : -1;
  for (unsigned w = 1; w < n; ++w)
    if (a[w] != b[w])
      return a[w] < b[w] ? 1 : -1;
  return 0;
}
// 1 for the higher degree; at equal degree 1 for the larger first differing word.
inline int rev_greater_BigDexp(const uint64_t *a, const uint64_t *b) {
  const int c = compare_BigDexp(a, b);
  return degree_BigDexp(a) == degree_BigDexp(b) ? -c : c;
}
int lex_greater_BigDexp(const uint64_t *a, const uint64_t *b);
inline int greater2_BigDexp(const uint64_t *a, const uint64_t *b) { return -lex_greater_BigDexp(a, b); }

// Index of the single variable of a pure power (its exponent in e), else -1.
inline int is_power_BigDexp(const uint64_t *m, unsigned &e) {
  const int s = packed::single_lane<16>(m, internal_nb_dbl_block_BigDexp, 0, degree_mask_BigDexp, 0, 0, e);
  return s < 0 ? -1 : static_cast<int>(variable_of_slot_BigDexp(static_cast<unsigned>(s)));
}
int slow_is_power_BigDexp(const uint64_t *m, unsigned &e);

// Per-variable operations and tests.
int is_sub_intel_BigDexp(const uint64_t *a, const uint64_t *b);
int is_sub_and_do_BigDexp(uint64_t *a, const uint64_t *b);
int is_homog_sub_BigDexp(const uint64_t *a, const uint64_t *b);
void zscal_BigDexp(unsigned k, uint64_t *m);
int is_eliminated_BigDexp(const uint64_t *m);
int is_eliminated_BigDexp(const uint64_t *m, unsigned k);
int is_sym_orbit_BigDexp(const uint64_t *m);
int mainVariable_BigDexp(const uint64_t *m);
[[noreturn]] int mainVariable_BigDexp(const uint64_t *m, unsigned &v);
[[noreturn]] void mainDegree_BigDexp(uint64_t *x, uint64_t *y, const uint64_t *z);
[[noreturn]] void mirror_BigDexp(uint64_t *m);
void permut_BigDexp(uint64_t *m, const unsigned *perm);
void permut_fast_BigDexp(uint64_t *dst, const uint64_t *src, const unsigned *perm);
void out_memory_BigDexp(uint16_t *buffer, const uint64_t *m);
void parse_memory_BigDexp(const uint16_t *buffer, uint64_t *m);
