// Symbolic preprocessing: turns the rows of one F4 step (products multiplier x polynomial) into a sparse
// matrix by adding a reducer row for every column that can still be reduced, numbers the columns, has
// the matrix built and solved, and returns the new polynomials in place of the rows.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// One-shot: the next symbolic_reduction orders its columns by comp5_Expos (read and cleared there).
extern int use_strong_order;
// When set, the matrix is neither built nor solved (no new polynomial comes out).
extern int bypass_linear_algebra;
// Renormalisation: number of new polynomials of the step found with a common power of the extra slots,
// and the mode (set once a power was found) in which that power is divided out.
extern uint32_t nb_of_renormed;
extern int want_automatique;

// nrows rows in rows[0 .. nrows-1] (null entries skipped); for row j the relative arrays "Expos" and
// "CBoolean" hold its multiplier (null meaning 1) and its to-reduce flag at index j. The reducers are
// taken from table[0 .. len-1], first divisor in table order. On entry *count is the room left in the
// caller's table beyond the rows; on return the number of new polynomials written to rows[0 ..], 0 when
// stopped. Everything but the new polynomials is taken from the current zone (the caller marks it).
void symbolic_reduction(uint32_t nrows, Dpol *const *table, uint32_t len, Dpol **rows, uint32_t *count,
                        int unused);

} // namespace NORQ_NS
