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

#endif

} // namespace NORQ_NS
