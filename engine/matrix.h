// Matrix construction from the row descriptors of symbolic preprocessing, the hash codes of input
// monomials, and the renormalisation of new polynomials (common power of the homogenising slot).
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/hash_table.h"

namespace NORQ_NS {

struct LzwRow;

extern "C" {
// Every row of kind 6 (unexpanded) instead of byte-coded; no elimination accepts rows to reduce of that kind.
extern int NQ(no_expand);
}

// Fills rows[0 .. nrows-1] from the "MatrixRow" descriptors 0 .. nrows-1, in order; the columns of the
// table give every product its column (ncols columns). The integer build leaves the pivot rows (not to be
// reduced) unexpanded: its elimination finds their columns in the table when it first adds one. Returns
// early when stopped.
void relative_construire_Matrix(LzwRow **rows, uint32_t nrows, uint32_t ncols, uint32_t nred,
                                const MonomialTable *table);
// Writes the hash code of every monomial of p into its header.
void set_hash(Dpol *p);
// Common power of the extra slots of p: counted in nb_of_renormed, or divided out when want_automatique.
void renorm_poly(Dpol *p);

} // namespace NORQ_NS
