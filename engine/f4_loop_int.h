// The F4 loop of the integer build: the main loop run once per batch of primes by the multi-modular
// driver and the compute modes, on internal polynomials carrying one residue array per prime.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

#if NORQ_INT

// Set by the groebner entry around a code-1 call with _force_elim: the basis is restricted to the
// polynomials free of the first block before the minimal basis is formed.
extern int want_eliminated;

// Set by the driver while its caller keeps nothing of the polynomials the loop makes but the inter-reduced
// results: the inter-reduction may then write its results over them (see results_over_zone2).
extern bool steps_disposable;

// The loop on count inputs (sorted in place and marked as inputs) into results (room for the basis
// capacity). Returns the basis size, 0 when count is 0 or the computation was stopped; *time receives
// the CPU seconds of the call (not written when count is 0).
uint32_t gbasis(Dpol **inputs, uint32_t count, Dpol **results, double *time);

#endif

} // namespace NORQ_NS
