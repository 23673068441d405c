// The multi-modular driver of the integer build: its groebner entry runs the computation modulo batches
// of 32-bit primes, lifts every result coefficient to the rationals by Chinese remaindering and rational
// reconstruction, and takes further, disjoint batches until every result lifts.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

#if NORQ_INT

// Room of the step's internal result array (the caller's array holds Norq_MAXI_BASE results).
inline constexpr uint32_t internal_results_room = 100002;
// The run ends with a fatal error at this step (counted from 1).
inline constexpr uint32_t driver_max_steps = 9999;
// Further batches stop doubling once the long-lived allocations exceed this many KiB.
inline constexpr uint32_t driver_memory_limit = 512000;
// Largest batch after the first.
inline constexpr uint32_t driver_batch_cap = 128;
// Primes of the batch that checks the lifted results: two, so that an unlucky one shows.
inline constexpr uint32_t driver_check_primes = 2;
// Later batches of at least this many primes hold the checking primes back from their lifting.
inline constexpr uint32_t driver_hold_back_from = 8;
// A call gives up with a fatal error after this many unlucky primes, or this many failed checks.
inline constexpr uint32_t driver_max_unlucky = 64;
inline constexpr uint32_t driver_max_restarts = 8;

// Whether the change-of-ordering codes take their basis, once it has lifted and passed its check, reduced
// modulo the later batches instead of running F4 again (set; a comparison with F4 at every batch clears
// it).
extern bool driver_reuses_basis;

// Switches of the compute modes, set by the driver for each step.
extern int want_mingbasis;
extern int want_add_equations;
extern int want_radical_strateg1;

extern "C" {
// When set, every step waits for the user first.
extern int NQ(debug_norq);
}

// Whether the prime table holds a batch of this size at this offset. A run whose next batch does not fit
// ends with "Pas fait max_step !", as one that reaches the step limit.
bool batch_fits_table(uint32_t offset, uint32_t batch);

// Number of primes of the first batch: pas0 when it is not negative; otherwise from the largest input
// coefficient of w 32-bit words, 2w + 1, at least 8.
uint32_t first_batch_size(Dpol_INT *const *inputs, uint32_t count, int pas0);
// Residue copy of an input for the current batch, in the current zone: same header words and term count,
// fresh monomials from the pool, one residue array per prime. With monic set, each prime's residues are
// divided by the first one, which no prime of the batch may divide. With shared_monomials the copy points
// at the input's monomials instead: only for inputs that outlive the copy and that nothing writes to while
// it lives (the lifted basis a step of a change of ordering reads).
Dpol *internal_copy(const Dpol_INT *input, bool monic = false, bool shared_monomials = false);
// A later batch must find the stored results again, with the same term counts and monomials; a batch that
// disagrees is not merged: the process ends with status 3, as when the result counts differ.
void check_same_results(Dpol_INT *const *results, Dpol *const *found, uint32_t n);

#endif

} // namespace NORQ_NS
