// Sparse elimination of one F4 matrix: every row to reduce is reduced by the pivot rows and the rows
// reduced before it; the rows that keep a leading term are inter-reduced and returned as polynomials
// built in the other zone.
#pragma once

#include <cstdio>

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/hash_table.h"
#include "engine/rows.h"

namespace NORQ_NS {

extern "C" {
// Progress on the error stream (initially 1).
extern int NQ(want_state_percent);
// Aggressive mode: after want_aggressive2 + 1 consecutive vanishing rows, the rest is not reduced.
extern int NQ(want_aggressive);
extern int NQ(want_aggressive2);
// A one-term new row is not made monic.
extern int NQ(want_no_renorm_cste);
// Optional open pipe to a matrix display program.
extern FILE *NQ(xwindow_bus);

// Reduces rows[0 .. R-1] (kind 3, or kind 6 for pivot rows in the integer build; N columns; to_reduce
// of them to be reduced). Writes the new polynomials, in decreasing order of leading monomial, to results
// (room for to_reduce) and returns their number; 0 when stopped. The rows are re-ordered in place.
uint32_t NQ(LINEAR_solve)(LzwRow **rows, uint32_t R, uint32_t N, uint32_t to_reduce, Dpol **results,
                          MonomialTable *table);
}

struct ZoneMark;

// Columns of the matrix of the current call.
extern uint32_t global_dim_M;

// When set, the elimination rewinds zone 2 to this mark once its rows are reduced, before it makes their
// polynomials: everything zone 2 holds above the mark is dead by then (the caller's last matrix, whose
// results replace every polynomial made since the mark, and whose reduced rows have arrays of their own),
// and the new ones are written over it instead of beside it.
extern const ZoneMark *results_over_zone2;

// A prime of the batch that disagreed with the others about a row's leading term in the last elimination,
// or 0. The elimination that finds one raises the stop flag and returns nothing, so that the step ends;
// the driver clears both and redoes the batch without that prime.
extern uint32_t unlucky_prime;

// Matrices solved a second time because the first prime alone misjudged which rows vanish (statistics).
extern uint32_t probe_retries;

// Widest vector kernel the modular reduction may use where the processor has it: 2 (AVX-512), 1 (AVX2) or
// 0 (plain code). Every kernel gives the same results.
extern int lane_kernel_limit;
// The kernel the modular reduction runs under the limit on this processor (0 in the integer build).
int lane_kernel_in_use();

} // namespace NORQ_NS
