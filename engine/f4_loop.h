// The F4 main loop of the modular build: inputs admitted to the basis with their critical pairs, one
// matrix per degree, then the minimal basis, its final inter-reduction and the block restrictions.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// Capacity of the basis array (the caller's result array).
inline constexpr uint32_t basis_capacity = 100000;
// Entries of the aggressive-elimination table, indexed by degree.
inline constexpr uint32_t aggressive_tab_size = 1001;

// Set by the groebner entry: the minimal basis is finally inter-reduced.
extern int want_mingbasis_strong;
// Per-degree bound of consecutive vanishing rows in aggressive mode (all 0 unless a host sets them).
extern int aggressive_tab[aggressive_tab_size];

extern "C" {
// A constant in the ideal: return the basis of the moment plus the constant (else the constant alone).
extern int NQ(want_ignore_cste);
// Suppresses the degree and collect messages; initially 1, never changed by the engine.
extern int NQ(want_very_quiet);
// Set during the final inter-reduction (the integer elimination then ignores its reduction trace).
extern int NQ(want_ignore_simulin);
}

// The results when a step finds the nonzero constant h, the basis being results[0 .. n-1]: with
// want_ignore_cste the basis and h after it (fatal when the array is full), else h alone. Returns their
// number.
uint32_t constant_result(Dpol **results, uint32_t n, Dpol *h);

// The loop on count > 0 inputs (sorted in place and marked as inputs): fills results[0 ..] with the
// reduced basis and returns its size, 0 when stopped. *time receives the CPU seconds since start.
// *constant is set when a nonzero constant was found (the count then follows want_ignore_cste).
uint32_t f4_loop(Dpol **inputs, uint32_t count, Dpol **results, double *time, double start, bool *constant);

} // namespace NORQ_NS
