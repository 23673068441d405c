// Monomials (Expos): a 64-bit header word holding the hash code, then the exponents packed into 64-bit
// words: eight unsigned byte slots per word in the modular build, four 16-bit slots in the integer build.
// Slot i (variable i, then the homogenising slot n) sits at the i-th byte or half-word in memory order.
// The operations below take the address of the exponents (just past the header) unless said otherwise.
//
// Invariant relied on by the word arithmetic: every slot value stays below the top bit of its slot, so
// word additions never carry from one slot into the next and a word difference that goes negative in a
// slot shows it in that slot's top bit.
#pragma once

#include <cstdint>

#include "engine/build.h"

namespace NORQ_NS {

// One 64-bit word of a monomial. A monomial with header h: hash code in h[0], exponents from h + 1.
// A bare exponent vector is the exponent words alone.
using Expos = uint64_t;

// Variable layout, set by set_variable_layout / set_Expos.
extern uint32_t var_second_block;            // size of the first (eliminated) block
extern uint32_t nb_of_affine_variables;      // n
extern uint32_t real_nb_of_affine_variables; // n
extern uint32_t nb_of_variables;             // n + 1 (homogenising slot included)
extern uint32_t nb_of_blocks_of_variables;   // number of exponent words
extern uint32_t max_nb_of_variables;         // index of the last exponent slot
extern uint32_t sz_Expos;                    // bytes of a monomial with header
// Integer build's lexicographic mode: set_Expos then puts all but the last variable in the first block.
extern int32_t want_Lexico;

constexpr uint32_t slots_per_word = Traits::slots_per_word;
constexpr uint32_t slot_bits = 64 / slots_per_word;
constexpr uint32_t slot_shift = slots_per_word == 8 ? 3 : 2; // log2(slots_per_word)
constexpr uint64_t slot_value_mask = (uint64_t{1} << slot_bits) - 1;
// Top bit of every slot: set in a word difference when some slot of the subtrahend is larger.
constexpr uint64_t slot_top_mask = slots_per_word == 8 ? 0x8080808080808080ull : 0x8000800080008000ull;
constexpr uint64_t slot_low_ones = slots_per_word == 8 ? 0x0101010101010101ull : 0x0001000100010001ull;

// Sets the layout for a first block of b variables and a second block of m variables (no message).
void set_variable_layout(uint32_t b, uint32_t m);
// Layout for n variables keeping var_second_block (n - 1 in lexicographic mode); writes
// "Blocks %u %u\n" unless quiet or in lexicographic mode.
void set_Expos(uint32_t n);

// ---- per-word helpers ----

// Sum of the slots of one word (exact: at most 8 * 255 or 4 * 65535).
inline uint32_t word_degree(uint64_t w) {
  if constexpr (slots_per_word == 8) {
    w = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
    w = (w & 0x0000FFFF0000FFFFull) + ((w >> 16) & 0x0000FFFF0000FFFFull);
  } else {
    w = (w & 0x0000FFFF0000FFFFull) + ((w >> 16) & 0x0000FFFF0000FFFFull);
  }
  return static_cast<uint32_t>(w + (w >> 32));
}

// Slot-wise maximum of two exponent words. Per slot, the top bit of t says x >= y on the low bits; slots
// whose top bits differ are decided by them.
inline uint64_t lcm_word(uint64_t x, uint64_t y) {
  constexpr uint64_t H = slot_top_mask;
  const uint64_t t = (x | H) - (y & ~H);
  const uint64_t ge = ((x & ~y) | (~(x ^ y) & t)) & H;
  const uint64_t take_x = (ge >> (slot_bits - 1)) * slot_value_mask;
  return (x & take_x) | (y & ~take_x);
}

// The top bit of every slot of x that is not zero.
inline uint64_t nonzero_slots(uint64_t x) {
  constexpr uint64_t low = ~slot_top_mask;
  return (((x & low) + low) | x) & slot_top_mask;
}

// Mask of the slots below slot k of its word (0 when k is the word's first slot).
inline uint64_t low_slots_mask(uint32_t k) {
  return (uint64_t{1} << ((k & (slots_per_word - 1)) * slot_bits)) - 1;
}

// ---- reading and writing slots ----

inline uint32_t extraire_Expos(const Expos *a, uint32_t i) {
  return static_cast<uint32_t>((a[i >> slot_shift] >> ((i & (slots_per_word - 1)) * slot_bits)) &
                               slot_value_mask);
}

extern "C" {
// Slot i becomes v, truncated to the slot width.
inline void NQ(ranger_Expos)(Expos *a, uint32_t v, uint32_t i) {
  const uint32_t shift = (i & (slots_per_word - 1)) * slot_bits;
  Expos &w = a[i >> slot_shift];
  w = (w & ~(slot_value_mask << shift)) | ((uint64_t{v} & slot_value_mask) << shift);
}
// Adds v to slot i, modulo the slot width (no carry into the next slot).
inline void NQ(ranger_add_Expos)(Expos *a, uint32_t v, uint32_t i) {
  NQ(ranger_Expos)(a, extraire_Expos(a, i) + v, i);
}
}

inline Expos *set_null_Expos(Expos *a) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    a[i] = 0;
  return a;
}

inline int is_null_Expos(const Expos *a) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    if (a[i] != 0)
      return 0;
  return 1;
}

// ---- products, equality, divisibility ----

inline int eq_Expos(const Expos *a, const Expos *b) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    if (a[i] != b[i])
      return 0;
  return 1;
}

// d = m * e.
inline void add_Expos(Expos *d, const Expos *m, const Expos *e) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    d[i] = m[i] + e[i];
}

// 1 when b divides a. The last words carry the homogenising slot and fail first in practice.
inline int is_sub_Expos1(const Expos *a, const Expos *b) {
  for (uint32_t i = nb_of_blocks_of_variables; i-- > 0;)
    if ((a[i] - b[i]) & slot_top_mask)
      return 0;
  return 1;
}

extern "C" {
// 1 when a = m * e.
inline int NQ(eq_Expos3)(const Expos *a, const Expos *m, const Expos *e) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    if (a[i] != m[i] + e[i])
      return 0;
  return 1;
}
// 1 with q = a / b when b divides a; 0 otherwise, q written up to the word before the failing one.
inline int NQ(is_sub_in_place_Expos)(const Expos *a, const Expos *b, Expos *q) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i) {
    const uint64_t d = a[i] - b[i];
    if (d & slot_top_mask)
      return 0;
    q[i] = d;
  }
  return 1;
}
}

// ---- degrees ----

// Sum of all slots (variables and homogenising slot); 0 for a null address.
inline uint32_t TotalDegree(const Expos *a) {
  if (a == nullptr)
    return 0;
  uint32_t d = 0;
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i)
    d += word_degree(a[i]);
  return d;
}

// Sum of the first-block slots 0 .. var_second_block - 1.
inline uint32_t first_block_degree(const Expos *a) {
  const uint32_t b = var_second_block;
  const uint32_t bw = b >> slot_shift;
  uint32_t d = word_degree(a[bw] & low_slots_mask(b));
  for (uint32_t i = 0; i < bw; ++i)
    d += word_degree(a[i]);
  return d;
}

// ---- the monomial order ----

namespace detail {
// Reverse lexicographic comparison of words hi-1 down to lo, the word `lo` taken under `lo_mask`:
// the highest slot that differs decides, and a larger exponent there is the smaller monomial. With
// unsigned slots in little-endian order that slot decides the comparison of the words as integers.
inline int revlex_words(const Expos *a, const Expos *b, uint32_t hi, uint32_t lo, uint64_t lo_mask) {
  for (uint32_t i = hi; i-- > lo + 1;)
    if (a[i] != b[i])
      return a[i] > b[i] ? -1 : 1;
  const uint64_t x = a[lo] & lo_mask, y = b[lo] & lo_mask;
  if (x != y)
    return x > y ? -1 : 1;
  return 0;
}

// Steps shared by both kinds with a first block: its degree, then reverse lexicographic on it.
inline int compare_first_block(const Expos *a, const Expos *b, uint32_t bw, uint64_t low) {
  const uint32_t da = first_block_degree(a), db = first_block_degree(b);
  if (da != db)
    return da > db ? 1 : -1;
  if (low != 0) {
    const uint64_t x = a[bw] & low, y = b[bw] & low;
    if (x != y)
      return x > y ? -1 : 1;
  }
  for (uint32_t i = bw; i-- > 0;)
    if (a[i] != b[i])
      return a[i] > b[i] ? -1 : 1;
  return 0;
}
} // namespace detail

// Order of the first kind: first-block degree, reverse lexicographic on the first block, then reverse
// lexicographic on the second block and the homogenising slot (no degree of the second block).
inline int comp_Expos(const Expos *a, const Expos *b) {
  const uint32_t n = nb_of_blocks_of_variables;
  const uint32_t bl = var_second_block;
  if (bl == 0)
    return n == 0 ? 0 : detail::revlex_words(a, b, n, 0, ~uint64_t{0});
  const uint32_t bw = bl >> slot_shift;
  const uint64_t low = low_slots_mask(bl);
  if (int c = detail::compare_first_block(a, b, bw, low))
    return c;
  return detail::revlex_words(a, b, n, bw, ~low);
}

// Order of the second kind: as the first kind, with the degree of the second block (homogenising slot
// included) compared before its reverse lexicographic step. With no first block this is the degree
// reverse lexicographic order on the homogenised monomials.
inline int comp5_Expos(const Expos *a, const Expos *b) {
  const uint32_t n = nb_of_blocks_of_variables;
  const uint32_t bl = var_second_block;
  const uint32_t bw = bl >> slot_shift;
  const uint64_t low = low_slots_mask(bl);
  if (bl != 0) {
    if (int c = detail::compare_first_block(a, b, bw, low))
      return c;
    if (bl > nb_of_variables - 1)
      return 0;
  }
  if (n == 0)
    return 0;
  uint32_t da = word_degree(a[bw] & ~low), db = word_degree(b[bw] & ~low);
  for (uint32_t i = bw + 1; i < n; ++i) {
    da += word_degree(a[i]);
    db += word_degree(b[i]);
  }
  if (da != db)
    return da > db ? 1 : -1;
  return detail::revlex_words(a, b, n, bw, ~low);
}

// ---- first block ----

// d = the first-block slots of the monomial with header h, every other slot 0.
inline void copy_block1_Expos(Expos *d, const Expos *h) {
  const Expos *a = h + 1;
  const uint32_t bl = var_second_block, bw = bl >> slot_shift;
  set_null_Expos(d);
  for (uint32_t i = 0; i < bw; ++i)
    d[i] = a[i];
  const uint64_t low = low_slots_mask(bl);
  if (low != 0)
    d[bw] = a[bw] & low;
}

// 1 when the first-block slots of the monomial with header h equal those of a.
inline int equal_block1_Expos(const Expos *h, const Expos *a) {
  const Expos *e = h + 1;
  const uint32_t bl = var_second_block, bw = bl >> slot_shift;
  for (uint32_t i = 0; i < bw; ++i)
    if (e[i] != a[i])
      return 0;
  const uint64_t low = low_slots_mask(bl);
  return ((e[bw] ^ a[bw]) & low) == 0 ? 1 : 0;
}

// ---- monomials from the pool and the zone ----

struct Dpol;

// A new monomial with header from the pool (header and exponents 0); returns its exponents.
Expos *zero_Expos();
// a / b as a new bare vector from the pool, or null when a / b is 1; b must divide a.
Expos *nil_or_sub_Expos(const Expos *a, const Expos *b);
// A monomial with header of the first real_nb_of_affine_variables slots of e (from the pool);
// returns its exponents.
Expos *expos_from_slots(const ExpoSlot *e);
// Replaces the monomial with header at *place by a copy made in the current zone.
void in_place_copy_Expos(Expos **place);
// Sorts k places ascending by the monomial address each one holds (Shell sort).
void sort_Expos_Adresses(Expos ***refs, uint32_t k);

extern "C" {
// Slot-wise maximum of a and b as a new bare vector from the pool.
Expos *NQ(lcm_Expos)(const Expos *a, const Expos *b);
// A monomial with header of sz_Expos bytes from the current zone; returns its header address.
Expos *NQ(new_heap_Expos)(void);
// zero_Expos() plus the low slot bits of values[0 .. k-1] in slots 0 .. k-1.
Expos *NQ(assign_expos)(const int32_t *values, uint32_t k);
// Term i of p becomes expos_from_slots(e) (its exponent address).
void NQ(set_expos)(Dpol *p, uint32_t i, const ExpoSlot *e);
#if !NORQ_INT
// Degree of the first block; exported to the host.
uint32_t RestrictTotalDegree(const Expos *a);
#endif
}

} // namespace NORQ_NS
