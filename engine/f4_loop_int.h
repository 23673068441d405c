// The F4 loop of the integer build: the main loop run once per batch of primes by the multi-modular
// driver and the compute modes, on internal polynomials carrying one residue array per prime.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

// Set by the groebner entry around a code-1 call with _force_elim: the basis is restricted to the
// polynomials free of the first block before the minimal basis is formed.
extern int want_eliminated;

// The polynomials the loop makes in zone 2, from `from` on. The driver sets `disposable` when its caller
// keeps nothing of them but the inter-reduced results; the inter-reduction then arms the span up to its own
// start (`to`), and the elimination hands back its pages once the matrix is reduced, before the results are
// written: without them the results and the matrix make the batch's peak.
struct StepsSpan {
  bool disposable = false;
  bool armed = false;
  ZoneMark from{}, to{};
};
extern StepsSpan steps_span;

// The loop on count inputs (sorted in place and marked as inputs) into results (room for the basis
// capacity). Returns the basis size, 0 when count is 0 or the computation was stopped; *time receives
// the CPU seconds of the call (not written when count is 0).
uint32_t gbasis(Dpol **inputs, uint32_t count, Dpol **results, double *time);

#endif

} // namespace NORQ_NS
