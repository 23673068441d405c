// Reduction trace of the integer build: the first batch of primes records the fate of every row the
// elimination reduces (vanished, or kept a leading term at a given length); later batches replay it and
// skip the rows known to vanish. Also the product of two univariate polynomials modulo a monic one for
// one prime of the batch. The modular build has neither: its entries return at once.
#pragma once

#include <cstdint>

#include "engine/build.h"

namespace NORQ_NS {

extern "C" {
// Rewinds the trace; while it is being written the buffer is also cleared.
void NQ(reset_simulation)(void);
// out = A * B mod F for prime k of the batch (d residues each, least significant first; F stands for the
// monic x^d + F[d-1] x^(d-1) + ... + F[0]). Leaves prime k active.
void NQ(Pprime)(uint32_t k, const uint32_t *F, const uint32_t *A, const uint32_t *B, uint32_t *out,
                uint32_t d);
}

#if NORQ_INT

// 1 while the trace is written (first step of a driver run), 0 while it is replayed.
extern int simul_write;
// Read and write position.
extern uint32_t simul_string_index;
// Capacity of the trace in characters, fixed at its first entry.
extern uint32_t MAXI_SIMUL;
// The trace (null until its first entry).
extern char *simul_string;

// Appends text, followed by n in decimal when n is not 0; only for the first prime of the batch while
// writing.
void simul_out(const char *text, uint32_t n);
// The next entry: 0 for a row that vanished, the recorded length otherwise; for the other primes of the
// batch the value last read; 1 when the trace is ignored or exhausted.
uint32_t next_syz_non_zero();
// Position back to 0 (first elimination of the process).
void rewind_simulation();

// True while the elimination reads the trace.
bool trace_replayed();

// Hooks of the elimination, for the active prime. Before the reduction of a row: true when the trace
// says it vanishes. After a row kept its leading term at length `length`, and after one vanished.
bool trace_row_vanishes();
void trace_row_kept(uint32_t length);
void trace_row_vanished();

// Side table of the trace: for every matrix of the F4 main loop, in the order the loop builds them, the
// rows of its selection (indices into what symbolic_reduction receives) that vanished in the first batch.
// A replay drops them before the symbolic preprocessing. Rewound and, while writing, cleared with the trace
// by NQ(reset_simulation).
//
// Before the symbolic preprocessing of a matrix of `selected` rows. Writing: opens the matrix's record.
// Replaying: when the record matches (same row count, the trace at the matrix's first entry, no aggressive
// elimination), the sorted indices of the rows to drop, their number in *n; the reader then passes over the
// dropped rows' entries. Null, *n = 0, when nothing is to be dropped.
const uint32_t *open_matrix_trace(uint32_t selected, uint32_t *n);
// True while a record is open for writing: the symbolic preprocessing then reports the fates.
bool matrix_fates_wanted();
// After the elimination of the open matrix, writing: order[i] is the selection index of the i-th row the
// elimination reduced, for the n rows reduced.
void note_matrix_fates(const uint32_t *order, uint32_t n);
// After the symbolic preprocessing; a replay that dropped rows moves past the matrix's entries.
void close_matrix_trace();

// Rows dropped by replays since the process started (never reset: readers take differences).
extern uint64_t trace_rows_dropped;
// Replays drop the rows known to vanish (tests turn it off to compare with the full path).
extern bool trace_drops_rows;

#endif

} // namespace NORQ_NS
