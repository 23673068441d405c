// Matrix rows and their byte codes.
#include "engine/rows.h"

#include <cstring>
#include <initializer_list>

#include "engine/coeffs.h"
#include "engine/messages.h"
#include "engine/zones.h"

namespace NORQ_NS {

namespace {

// Writes the codes of positions[0 .. n-1] into out, or only counts their bytes when out is null. With a
// capacity, stops before a code that would make the byte count reach it.
template <bool Checked>
uint32_t write_codes(uint8_t *out, uint64_t capacity, const uint32_t *pos, uint32_t n, uint32_t *code_count,
                     const char *long_jump) {
  // Positions 0, 1, 2, 3, 10, 400 become 0x83 (three consecutive), 0x07 (gap 7) and 0xFF 0x01 0x86
  // (gap 390 = 256 + 134): three codes in five bytes. The leading position is not coded, which is
  // why i starts at 1.
  uint32_t bytes = 0, codes = 0;
  auto emit = [&](std::initializer_list<uint32_t> code) {
    if constexpr (Checked) {
      // The sum is taken in 64 bits so it cannot wrap, and the test comes before any byte of the
      // code is written. Because equality is already fatal, at least one byte of the buffer stays
      // unused.
      if (bytes + uint64_t{code.size()} >= capacity)
        NQ(Fatal)("bug dans Norq(compact)\n");
    }
    if (out != nullptr)
      for (uint32_t b : code)
        out[bytes++] = static_cast<uint8_t>(b);
    else
      bytes += static_cast<uint32_t>(code.size());
    ++codes;
  };
  uint32_t i = 1;
  while (i < n) {
    const uint32_t d = pos[i] - pos[i - 1];
    if (d == 1) {
      if (i + 1 < n && pos[i + 1] == pos[i] + 1) {
        uint32_t r = 2;
        // A run stops at 126 terms because 0x80 + 126 = 0xFE is the last run code; 0xFF introduces
        // the long gaps. A longer run continues with a further code.
        while (i + r < n && pos[i + r] == pos[i + r - 1] + 1 && r < 126)
          ++r;
        emit({0x80 + r});
        i += r;
      } else {
        emit({0x01});
        ++i;
      }
      continue;
    }
    // The three-byte form ends at 65279 = 0xFEFF because its high byte must stay below 0xFF; a
    // second 0xFF tells the readers that a three-byte gap follows. Gaps of 126 and 127 take the
    // three-byte form here, although the readers also accept them as single bytes.
    if (d >= 2 && d <= 125)
      emit({d});
    else if (d >= 126 && d <= 65279)
      emit({0xFF, d >> 8, d & 0xFF});
    else if (d >= 65280 && d <= max_lzw_gap)
      emit({0xFF, 0xFF, d >> 16, (d >> 8) & 0xFF, d & 0xFF});
    else // a gap of 2^24 or more, or positions that do not increase
      NQ(Fatal)("%s", long_jump);
    ++i;
  }
  *code_count = codes;
  return bytes;
}

// Room for n coefficients in the current zone.
Residue *coefficient_room(uint32_t n) {
  return static_cast<Residue *>(NQ(alloc64)(uint64_t{n} * sizeof(Residue)));
}

} // namespace

void warn_zero_kept() {
  NQ(Stderr)("======================================================================\n");
  NQ(Stderr)("Warning: new experimental implementation of size_compact_row_adaptative\n");
}

void nonzero_outside_given() { NQ(Fatal)("NOT DONE in size_compact_row2_long_Dom\n"); }

LzwRow *new_LzwRow() {
  // The coefficient pointers lie directly behind the record, so their number is fixed by the batch
  // size at this moment. Raising NQ(vectorize) afterwards would let loops over the primes run past
  // the allocation.
  const uint64_t bytes = sizeof(LzwRow) + uint64_t{NQ(vectorize)} * sizeof(Residue *);
  auto *row = static_cast<LzwRow *>(NQ(alloc64)(bytes));
  std::memset(static_cast<void *>(row), 0, bytes);
  return row;
}

uint32_t encode_lzw(uint8_t *out, const uint32_t *positions, uint32_t n, uint32_t *code_count) {
  // Capacity 0 is not looked at in the unchecked variant; the caller must provide the room, or
  // pass null to obtain the counts alone.
  return write_codes<false>(out, 0, positions, n, code_count, "Very long jump not implemented [MSG2] !\n");
}

uint8_t *compress_lzw(const uint32_t *positions, uint32_t n, uint32_t *code_count, uint32_t *byte_count) {
  // Sized exactly first: the zone cannot shrink an allocation safely in place.
  const uint32_t bytes = encode_lzw(nullptr, positions, n, code_count);
  auto *buf = static_cast<uint8_t *>(NQ(alloc64)(bytes));
  // Both passes must see the same positions, since the buffer holds exactly the bytes counted by
  // the first.
  encode_lzw(buf, positions, n, code_count);
  *byte_count = bytes;
  return buf;
}

uint32_t decode_lzw(const uint8_t *codes, uint32_t code_count, uint32_t *positions) {
  uint32_t n = 0;
  // The leading term has no code, so its position 0 is written by hand and n starts counting from
  // it.
  positions[n++] = 0;
  walk_codes(codes, code_count, [&](uint32_t q) { positions[n++] = q; });
  return n;
}

// Follows the same byte layout as walk_codes without computing positions, so a change to the code
// format has to be made in both. The bytes 0x83, 0x07, 0xFF 0x01 0x86 give 1 + 3 + 1 + 1 = 6
// terms.
uint32_t lzw_term_count(const uint8_t *codes, uint32_t code_count) {
  uint32_t n = 1;
  for (uint32_t k = 0; k < code_count; ++k) {
    const uint32_t b = *codes++;
    if (b < 0x80) {
      ++n;
    } else if (b == 0xFF) {
      // Here codes already points past the first 0xFF: a short gap has two bytes left, a long one
      // has four, counting its second 0xFF.
      codes += codes[0] != 0xFF ? 2 : 4;
      ++n;
    } else {
      n += b - 0x80;
    }
  }
  return n;
}

void decompress_lzw(Acc *acc, const LzwRow *row) {
  std::memset(static_cast<void *>(acc), 0, uint64_t{row->length} * sizeof(Acc));
  // The coefficients come from the prime last chosen by context(), which therefore has to be
  // called before a row is expanded.
  const Residue *c = row->coeffs[context_vectorize];
  // A dense row stores one coefficient for each position, zeros included, so its codes are not
  // consulted.
  if (row->dense != 0) {
    for (uint32_t i = 0; i < row->length; ++i)
      acc[i] = c[i];
    return;
  }
  acc[0] = c[0];
  ++c;
  // Coefficients are stored in the order of the codes, so one moving pointer pairs them with their
  // positions.
  walk_codes(row->codes, row->code_count, [&](uint32_t q) { acc[q] = *c++; });
}

extern "C" {

void NQ(compactify)(uint8_t *buffer, uint32_t capacity, const uint32_t *positions, uint32_t n,
                    uint32_t *code_count, uint32_t *byte_count) {
  *byte_count = write_codes<true>(buffer, capacity, positions, n, code_count,
                                  "Very long jump not implemented [MSG4] !\n");
}

// The collectors keep the room for n entries they were given: the zone cannot shrink an allocation
// safely in place.
uint32_t NQ(size_compact_row)(Residue **coeffs_out, uint32_t *positions_out, Acc *acc, uint32_t n) {
  *coeffs_out = coefficient_room(n);
  // An empty row returns early because n - 1 would wrap to the largest 32-bit value and the
  // collector would run far beyond acc.
  return n == 0 ? 0
                : collect_residues<false>(acc, 0, n - 1, Modulus(NQ(Prime)), Keep::nonzero, nullptr, 0,
                                          *coeffs_out, positions_out);
}

uint32_t NQ(size_compact_row_long_Dom)(Residue **coeffs_out, uint32_t *positions_out, Acc *acc, uint32_t n) {
  return NQ(size_compact_row)(coeffs_out, positions_out, acc, n);
}

uint32_t NQ(size_compact_row2_long_Dom)(const uint32_t *given, uint32_t given_count, Residue **coeffs_out,
                                        uint32_t *positions_out, Acc *acc, uint32_t n) {
  *coeffs_out = coefficient_room(n);
  // In this mode the count advances only at given positions, so it also serves as the cursor into
  // that list.
  return n == 0 ? 0
                : collect_residues<false>(acc, 0, n - 1, Modulus(NQ(Prime)), Keep::given, given, given_count,
                                          *coeffs_out, positions_out);
}

#if NORQ_INT
uint32_t NQ(size_compact_row_adaptative)(Residue **coeffs_out, uint32_t *positions_out, Acc *acc, uint32_t n,
                                         const uint32_t *first_positions, uint32_t first_count) {
  *coeffs_out = coefficient_room(n);
  return n == 0 ? 0
                : collect_residues<false>(acc, 0, n - 1, Modulus(NQ(Prime)), Keep::nonzero_or_given,
                                          first_positions, first_count, *coeffs_out, positions_out);
}
#endif

} // extern "C"

} // namespace NORQ_NS
