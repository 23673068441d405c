// Two-block monomials with byte exponents, the order of the single-prime side: block 1 (variables
// 0..b-1) by degree then reverse lexicographically, then block 2 (b..n-1) the same way. A monomial is
// a whole number of 64-bit double words, seen as 32-bit words (little-endian halves) and as bytes:
// each block starts a 32-bit word whose top byte holds the block's degree, then the block's variables
// from the last down, four per word, most significant byte first. Every exponent and block degree
// stays below 128 (anything reaching it is fatal): byte sums never carry and the borrow test of
// divisibility is exact.
#pragma once

#include <cstdint>

#include "pelk/runtime/lanes.h"

// Process-wide layout.
extern unsigned internal_nb_var_DRLDRL;
extern unsigned nb_variables_DRLDRL;
extern unsigned export_nb_var_DRLDRL;
extern unsigned internal_nb_var_block1_DRLDRL;
// 32-bit words of block 1 (b/4 + 1) and of the whole monomial (rounded up to an even count).
extern unsigned internal_nb_block_block1_DRLDRL;
extern unsigned internal_nb_block_DRLDRL;
// 64-bit double words of a monomial.
extern unsigned internal_nb_dbl_block_DRLDRL;
extern unsigned extra_nb_vars_DRLDRL;
extern unsigned extra_nb_end_vars_DRLDRL;
extern char *Liste_variables_DRLDRL[2000];

// 64-bit words of the widest monomial: 2000 variables (the size of the name tables, tied to the
// runtime's variable bound in DRLDRL.cpp) or a first block as long. A monomial held on the stack takes
// this many words, whatever the current ring.
inline constexpr unsigned max_nb_dbl_block_DRLDRL = (2000 / 4 + 2 + 1) / 2;

// Reports an exponent or a block degree reaching 128.
[[noreturn]] void overflow_DRLDRL();

PELK_PACKED_MONOMIAL_OPERATIONS(DRLDRL, 8, internal_nb_dbl_block_DRLDRL)

void set_nb_var_DRLDRL(unsigned n, unsigned b, unsigned c = 0);
void init_DRLDRL();
unsigned Nombre_variables_DRLDRL();
unsigned size_memory_buf_DRLDRL();
unsigned nb_first_block_DRLDRL();
unsigned nb_second_block_DRLDRL();

// Byte of variable i.
inline unsigned phys_index_DRLDRL(unsigned i) {
  const unsigned b = internal_nb_var_block1_DRLDRL;
  const unsigned v = i < b ? b - i : 4 * internal_nb_block_block1_DRLDRL + internal_nb_var_DRLDRL - i;
  return v + 3 - 2 * (v % 4);
}
// Variable held by an exponent byte (the byte map is its own inverse on v).
inline unsigned variable_of_byte_DRLDRL(unsigned byte) {
  const unsigned v = byte + 3 - 2 * (byte % 4);
  const unsigned start2 = 4 * internal_nb_block_block1_DRLDRL;
  return v < start2 ? internal_nb_var_block1_DRLDRL - v : start2 + internal_nb_var_DRLDRL - v;
}
// Degree bytes of block 1 and block 2.
inline unsigned degree1_byte_DRLDRL() { return 3; }
inline unsigned degree2_byte_DRLDRL() { return 4 * internal_nb_block_block1_DRLDRL + 3; }

inline unsigned byte_DRLDRL(const uint64_t *m, unsigned k) { return packed::lane<8>(m, k); }
inline void put_byte_DRLDRL(uint64_t *m, unsigned k, unsigned v) {
  m[k / 8] = Lanes<8>::put(m[k / 8], k % 8, v);
}
inline uint32_t word_DRLDRL(const uint64_t *m, unsigned j) {
  return static_cast<uint32_t>(m[j / 2] >> (32 * (j % 2)));
}

inline unsigned extraire_DRLDRL(const uint64_t *m, unsigned i) {
  return byte_DRLDRL(m, phys_index_DRLDRL(i));
}
inline unsigned degree1_DRLDRL(const uint64_t *m) {
  return internal_nb_dbl_block_DRLDRL == 0 ? 0 : byte_DRLDRL(m, degree1_byte_DRLDRL());
}
inline unsigned degree2_DRLDRL(const uint64_t *m) {
  return internal_nb_dbl_block_DRLDRL == 0 ? 0 : byte_DRLDRL(m, degree2_byte_DRLDRL());
}
inline unsigned totalDegree_DRLDRL(const uint64_t *m) { return degree1_DRLDRL(m) + degree2_DRLDRL(m); }

// Sets variable i to e and keeps its block's degree; e or the degree reaching 128 is fatal.
inline void ranger_DRLDRL(uint64_t *m, int e, unsigned i) {
  if (e < 0 || e >= 128)
    overflow_DRLDRL();
  const unsigned k = phys_index_DRLDRL(i);
  const unsigned dk = i < internal_nb_var_block1_DRLDRL ? degree1_byte_DRLDRL() : degree2_byte_DRLDRL();
  const unsigned d = byte_DRLDRL(m, dk) - byte_DRLDRL(m, k) + static_cast<unsigned>(e);
  if (d >= 128)
    overflow_DRLDRL();
  put_byte_DRLDRL(m, k, static_cast<unsigned>(e));
  put_byte_DRLDRL(m, dk, d);
}

// true when the block-1 part of b divides a.
inline bool is_block1_sub_DRLDRL(const uint64_t *a, const uint64_t *b) {
  for (unsigned j = 0; j < internal_nb_block_block1_DRLDRL; ++j)
    if ((word_DRLDRL(a, j) - word_DRLDRL(b, j)) & 0x80808080u)
      return false;
  return true;
}

// Byte-wise maximum (minimum), the degree bytes recomputed as the sums of their block; out may be a or b.
template <bool Lcm> inline void zsup_zinf_DRLDRL(const uint64_t *a, const uint64_t *b, uint64_t *out) {
  const unsigned w = internal_nb_dbl_block_DRLDRL;
  if (w == 0)
    return;
  const unsigned k1 = degree1_byte_DRLDRL(), k2 = degree2_byte_DRLDRL();
  const uint64_t skip1 = Lanes<8>::lane << (8 * (k1 % 8)), skip2 = Lanes<8>::lane << (8 * (k2 % 8));
  uint32_t d1 = 0, d2 = 0;
  for (unsigned i = w; i-- > 0;) {
    uint64_t x = a[i], y = b[i];
    if (i == k1 / 8)
      x &= ~skip1, y &= ~skip1;
    if (i == k2 / 8)
      x &= ~skip2, y &= ~skip2;
    const uint64_t r = out[i] = Lcm ? Lanes<8>::max(x, y) : Lanes<8>::min(x, y);
    // The 32-bit halves belong to blocks by their word index.
    const unsigned j = 2 * i;
    (j < internal_nb_block_block1_DRLDRL ? d1 : d2) += Lanes<8>::sum(r & 0xFFFFFFFFu);
    (j + 1 < internal_nb_block_block1_DRLDRL ? d1 : d2) += Lanes<8>::sum(r >> 32);
  }
  if (d1 >= 128 || d2 >= 128)
    overflow_DRLDRL();
  put_byte_DRLDRL(out, k1, d1);
  put_byte_DRLDRL(out, k2, d2);
}
inline void zsup_DRLDRL(const uint64_t *a, const uint64_t *b, uint64_t *out) {
  zsup_zinf_DRLDRL<true>(a, b, out);
}
inline void zinf_DRLDRL(const uint64_t *a, const uint64_t *b, uint64_t *out) {
  zsup_zinf_DRLDRL<false>(a, b, out);
}
// As zsup_DRLDRL: a block degree that no longer fits is fatal there already.
inline void zsup_verif_DRLDRL(const uint64_t *a, const uint64_t *b, uint64_t *out) { zsup_DRLDRL(a, b, out); }

// Block-1 degree, block-1 words, block-2 degree, block-2 words; a larger degree counts as greater, and
// between equal words the smaller one in the term order (Rev false), the larger one with Rev.
template <bool Rev> inline int order_DRLDRL(const uint64_t *a, const uint64_t *b) {
  const unsigned nb1 = internal_nb_block_block1_DRLDRL, nb = internal_nb_block_DRLDRL;
  for (unsigned block = 0; block < 2; ++block) {
    const unsigned from = block == 0 ? 0 : nb1, to = block == 0 ? nb1 : nb;
    if (from >= to)
      continue;
    // The degree byte tops the block's first word: equal words mean equal degrees.
    const unsigned da = word_DRLDRL(a, from) >> 24, db = word_DRLDRL(b, from) >> 24;
    if (da != db)
      return da > db ? 1 : -1;
    for (unsigned j = from; j < to; ++j) {
      const int32_t x = static_cast<int32_t>(word_DRLDRL(a, j)), y = static_cast<int32_t>(word_DRLDRL(b, j));
      if (x != y)
        return (x < y) != Rev ? 1 : -1;
    }
  }
  return 0;
}
// Term order: 1 when a is the greater monomial, -1 when b is, 0 when equal. order_DRLDRL<false>
// read a double word at a time: blocks follow each other in word order, so the first differing
// 32-bit word decides, by its block's degree byte when it is the block's first word (a later word
// differing means the degrees were equal), else as a signed word.
inline int compare_DRLDRL(const uint64_t *a, const uint64_t *b) {
  for (unsigned i = 0; i < internal_nb_dbl_block_DRLDRL; ++i) {
    if (a[i] == b[i])
      continue;
    const unsigned j = static_cast<uint32_t>(a[i]) != static_cast<uint32_t>(b[i]) ? 2 * i : 2 * i + 1;
    const uint32_t x = word_DRLDRL(a, j), y = word_DRLDRL(b, j);
    if ((j == 0 || j == internal_nb_block_block1_DRLDRL) && (x >> 24) != (y >> 24))
      return (x >> 24) > (y >> 24) ? 1 : -1;
    return static_cast<int32_t>(x) < static_cast<int32_t>(y) ? 1 : -1;
  }
  return 0;
}
inline int rev_greater_DRLDRL(const uint64_t *a, const uint64_t *b) { return order_DRLDRL<true>(a, b); }
int lex_greater_DRLDRL(const uint64_t *a, const uint64_t *b);
inline int greater2_DRLDRL(const uint64_t *a, const uint64_t *b) { return -lex_greater_DRLDRL(a, b); }
inline bool optim_DRLDRL(const uint64_t *a, const uint64_t *b) {
  return totalDegree_DRLDRL(a) == totalDegree_DRLDRL(b);
}

// Index of the single variable of a pure power (its exponent in e), else -1.
inline int is_power_DRLDRL(const uint64_t *m, unsigned &e) {
  const unsigned k1 = degree1_byte_DRLDRL(), k2 = degree2_byte_DRLDRL();
  const int k =
      packed::single_lane<8>(m, internal_nb_dbl_block_DRLDRL, k1 / 8, Lanes<8>::lane << (8 * (k1 % 8)),
                             k2 / 8, Lanes<8>::lane << (8 * (k2 % 8)), e);
  return k < 0 ? -1 : static_cast<int>(variable_of_byte_DRLDRL(static_cast<unsigned>(k)));
}
int slow_is_power_DRLDRL(const uint64_t *m, unsigned &e);

// Per-variable operations and tests.
int is_sub_intel_DRLDRL(const uint64_t *a, const uint64_t *b);
int is_sub_and_do_DRLDRL(uint64_t *a, const uint64_t *b);
int is_homog_sub_DRLDRL(const uint64_t *a, const uint64_t *b);
void zscal_DRLDRL(unsigned k, uint64_t *m);
int is_eliminated_DRLDRL(const uint64_t *m);
int is_eliminated_DRLDRL(const uint64_t *m, unsigned v);
int is_sym_orbit_DRLDRL(const uint64_t *m);
int mainVariable_DRLDRL(const uint64_t *m);
[[noreturn]] int mainVariable_DRLDRL(const uint64_t *m, unsigned &v);
// h gets the block-1 part of m, t the block-2 part.
void mainDegree_DRLDRL(uint64_t *h, uint64_t *t, const uint64_t *m);
void extract_block1_DRLDRL(uint64_t *dst, const uint64_t *m);
void extract_block2_DRLDRL(uint64_t *dst, const uint64_t *m);
[[noreturn]] void mirror_DRLDRL(uint64_t *m);
void permut_DRLDRL(uint64_t *m, const unsigned *perm);
[[noreturn]] void permut_fast_DRLDRL(uint64_t *dst, const uint64_t *src, const unsigned *perm);
void out_memory_DRLDRL(uint8_t *buffer, const uint64_t *m);
void parse_memory_DRLDRL(const uint8_t *buffer, uint64_t *m);
