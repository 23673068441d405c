// Matrix rows back to engine polynomials: each position is mapped to its column's monomial through the
// column table.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/hash_table.h"
#include "engine/rows.h"

namespace NORQ_NS {

// Monomial (with header) of column c of the current matrix.
inline uint64_t *column_monomial(const MonomialTable *table, uint32_t c) {
  return cell_of(table, table->slot_of_code[c]).monomial - 1;
}

// A polynomial of n terms for the row (serial and flags from it; terms unset), in the current zone.
Dpol *row_poly(const LzwRow *row, uint32_t n);
// The monomials of p from the positions of a byte-coded row whose leading column is L.
void set_row_monomials(Dpol *p, const LzwRow *row, const MonomialTable *table, uint32_t L);

extern "C" {
// Polynomial of a byte-coded row whose leading column is L, allocated in the current zone.
Dpol *NQ(clone_lzw_ALGO_Dpol)(const LzwRow *row, const MonomialTable *table, uint32_t L);
// The same for a row with dense coefficient arrays (length entries each).
Dpol *NQ(clone_ALGO_Dpol)(const LzwRow *row, const MonomialTable *table, uint32_t L);
}

} // namespace NORQ_NS
