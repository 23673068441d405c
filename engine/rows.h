// Matrix rows: the LzwRow record, the byte codes of a row's positions, their writer and reader, and the
// collectors that turn an accumulator row back into coefficients and positions.
//
// Codes, each relative to the position reached so far (0 at the leading term):
//   0x01..0x7F          one term at +g
//   0x80+r              r terms at the next r positions (0x80 adds none, still counts as a code)
//   0xFF h l (h<0xFF)   one term at +(h*256+l)
//   0xFF 0xFF b2 b1 b0  one term at +(b2*65536+b1*256+b0)
#pragma once

#include "engine/build.h"
#include "engine/row_arith.h"

namespace NORQ_NS {

inline constexpr uint32_t CODE_LZW = 3;
// Unexpanded row: source polynomial times multiplier.
inline constexpr uint32_t CODE_UNEXPANDED = 6;
// Pivot row of a modular matrix narrow enough for 16-bit columns: the reversed columns (N - column) of
// its terms after the leading one, increasing. The batches read a pivot row in this form (at twice the size
// of its codes, which it spares).
inline constexpr uint32_t CODE_COLUMNS = 7;

// Largest gap a code can hold.
inline constexpr uint32_t max_lzw_gap = (1u << 24) - 1;

struct LzwRow {
  union {
    uint8_t *codes;           // kind 3
    uint64_t multiplier_hash; // kind 6
    uint16_t *columns;        // kind 7
  };
  uint32_t input_flag;  // input mark of the row header
  uint32_t header_flag; // new-element flag of the row header
  // The six words from here to code_count are what a reduction changes (saved and restored per prime).
  uint32_t rev_lead; // N - L for leading column L
  uint32_t length;   // L + 1; rev_lead + length == N + 1
  uint32_t serial;
  uint32_t to_reduce;
  uint32_t dense;             // nonzero: coefficient arrays are dense from the leading position on
  uint32_t code_count;        // codes (kind 3), terms (kind 6) or columns (kind 7)
  uint32_t kind;              // CODE_LZW, CODE_UNEXPANDED or CODE_COLUMNS
  const uint64_t *multiplier; // kind 6
  uint64_t **source_terms;    // kind 6
  Residue *coeffs[];          // one array per prime of the batch; leading coefficient first
};

// A row record from the current zone with room for NQ(vectorize) coefficient pointers; fields cleared.
LzwRow *new_LzwRow();

// Bytes that n positions may need at most.
inline uint64_t lzw_max_bytes(uint32_t n) { return n < 2 ? 0 : uint64_t{5} * (n - 1); }

// Calls place(position) for every term the codes describe after the leading one, in order.
template <class Place> inline void walk_codes(const uint8_t *codes, uint32_t code_count, Place &&place) {
  uint32_t q = 0;
  for (uint32_t k = 0; k < code_count; ++k) {
    const uint32_t b = *codes++;
    if (b < 0x80) {
      q += b;
      place(q);
    } else if (b == 0xFF) {
      if (codes[0] != 0xFF) {
        q += (uint32_t{codes[0]} << 8) | codes[1];
        codes += 2;
      } else {
        q += (uint32_t{codes[1]} << 16) | (uint32_t{codes[2]} << 8) | codes[3];
        codes += 4;
      }
      place(q);
    } else {
      for (uint32_t r = b - 0x80; r != 0; --r)
        place(++q);
    }
  }
}

// Writes the codes of positions[0 .. n-1] (increasing, positions[0] the leading one) into out, which has
// room for lzw_max_bytes(n); returns the byte count and sets *code_count. A gap above max_lzw_gap stops
// with "Very long jump not implemented [MSG2] !\n".
uint32_t encode_lzw(uint8_t *out, const uint32_t *positions, uint32_t n, uint32_t *code_count);

// The codes of n positions in a new buffer of the current zone, shrunk to the bytes used (empty and
// both counts 0 when n < 2).
uint8_t *compress_lzw(const uint32_t *positions, uint32_t n, uint32_t *code_count, uint32_t *byte_count);

// Positions of a coded row: writes 0 then one position per code-described term into positions, returns
// their number. positions needs room for the row's term count.
uint32_t decode_lzw(const uint8_t *codes, uint32_t code_count, uint32_t *positions);
// Term count of a coded row (1 + the terms its codes describe).
uint32_t lzw_term_count(const uint8_t *codes, uint32_t code_count);

// Clears acc[0 .. length-1] and spreads the row's coefficients of the active prime into it.
void decompress_lzw(Acc *acc, const LzwRow *row);

// Which positions a collector keeps.
enum class Keep {
  nonzero,          // the nonzero residues
  nonzero_or_given, // also a zero at a given position (with a warning)
  given,            // exactly the given positions, zero or not; a nonzero residue elsewhere is fatal
};

void warn_zero_kept();
[[noreturn]] void nonzero_outside_given();

// Collects the residues of acc[from .. last] into coeffs and their positions, relative to from, into pos;
// returns their count. Given positions are relative to from and increasing. With Clear the accumulators are left zero, otherwise they hold the residues.
template <bool Clear>
inline uint32_t collect_residues(Acc *acc, uint32_t from, uint32_t last, const Modulus &mod, Keep keep,
                                 const uint32_t *given, uint32_t given_count, Residue *coeffs, uint32_t *pos) {
  uint32_t count = 0;
  for (uint32_t c = from; c <= last; ++c) {
    const uint32_t v = mod(acc[c]);
    acc[c] = Clear ? 0 : v;
    const bool at_given = keep != Keep::nonzero && count < given_count && given[count] == c - from;
    if (v != 0 && keep == Keep::given && !at_given)
      nonzero_outside_given();
    if (v != 0 || at_given) {
      if (v == 0 && keep == Keep::nonzero_or_given)
        warn_zero_kept();
      coeffs[count] = static_cast<Residue>(v);
      pos[count++] = c - from;
    }
  }
  return count;
}

extern "C" {
// The same encoding into a caller buffer; reaching the capacity stops with "bug dans Norq(compact)\n".
void NQ(compactify)(uint8_t *buffer, uint32_t capacity, const uint32_t *positions, uint32_t n,
                    uint32_t *code_count, uint32_t *byte_count);

// Collectors (collect_residues over acc[0 .. n-1], the accumulators left holding their residues): each
// allocates *coeffs_out with room for n entries in the current zone, fills positions_out and returns the
// count.
// Nonzero values of acc[0 .. n-1].
uint32_t NQ(size_compact_row)(Residue **coeffs_out, uint32_t *positions_out, Acc *acc, uint32_t n);
// The same (every collector reduces the accumulators it reads).
uint32_t NQ(size_compact_row_long_Dom)(Residue **coeffs_out, uint32_t *positions_out, Acc *acc, uint32_t n);
// Reduces every accumulator; collects the values at the given positions, zero or not; a nonzero value
// elsewhere stops with "NOT DONE in size_compact_row2_long_Dom\n".
uint32_t NQ(size_compact_row2_long_Dom)(const uint32_t *given, uint32_t given_count, Residue **coeffs_out,
                                        uint32_t *positions_out, Acc *acc, uint32_t n);
#if NORQ_INT
// Nonzero values, and a zero where the first prime's row has a term (with a warning).
uint32_t NQ(size_compact_row_adaptative)(Residue **coeffs_out, uint32_t *positions_out, Acc *acc, uint32_t n,
                                         const uint32_t *first_positions, uint32_t first_count);
#endif
}

} // namespace NORQ_NS
