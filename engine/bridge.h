// The bridge to the Pelk library: engine polynomials handed to the library's entries and its results
// taken back as engine polynomials. The integer build asks for normal forms and changes of ordering
// modulo exactly its batch of primes; both builds ask for Hilbert series.
//
// Ownership: what the library builds stays in the library; the engine's result polynomials and their
// monomials (from the pool) are the engine's, made in the current zone. One request at a time: the
// variable count and the prime vector are process-wide state of the library.
#pragma once

#include <initializer_list>

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// Room of the numerator array of a Hilbert request.
inline constexpr uint32_t hilbert_numerator_room = 65525;

// Hilbert series of the leading monomials of basis[0 .. n-1]: results[0] the numerator as a polynomial
// in the first variable (highest power first), results[1] the constant dim + 2. Returns 2.
uint32_t lib_hilbert_compute(HostPoly *const *basis, uint32_t n, HostPoly **results);

#if NORQ_INT

// Starts the library's multi-modular side, once per process.
void lib_init();

// Normal forms of targets[0 .. t-1] with respect to basis[0 .. b-1]: out[2i] the multiplier of target i
// as a one-term constant, out[2i + 1] its normal form. With univariate set, each target is first divided
// exactly by divisors[0 .. d-1] and reduced to its univariate normal form. Returns 2t.
uint32_t lib_normalForm(Dpol *const *targets, uint32_t t, Dpol *const *basis, uint32_t b,
                        Dpol *const *divisors, uint32_t d, int univariate, Dpol **out);
uint32_t normalForm(Dpol *const *targets, uint32_t t, Dpol *const *basis, uint32_t b, Dpol **out);

// The lexicographic basis in shape position of the degree-order basis[0 .. b-1] (the minimal polynomial
// of the last variable alone when minpoly_only), in the library's order; returns its length.
uint32_t lib_fast_chg_order(Dpol *const *basis, uint32_t b, Dpol **out, int square_free, int minpoly_only,
                            int estimate);
// The same; *time receives its CPU seconds.
uint32_t fast_chg_order(Dpol *const *basis, uint32_t b, Dpol **out, double *time, int square_free,
                        int minpoly_only, int estimate);

// ---- primes the library found unlucky ----

// A group of polynomials whose coefficient arrays follow the batch.
struct PolyGroup {
  Dpol *const *polys;
  uint32_t n;
};

// Takes the primes the library reported unlucky in its last request out of the batch and out of the
// coefficient arrays of every polynomial of the groups (each polynomial in one group only), so that
// later requests and the lifting see only the other primes. Returns the number of primes dropped; a
// batch left without a prime is fatal.
uint32_t drop_unlucky_primes(std::initializer_list<PolyGroup> live);
// Removes the primes at positions[0 .. c-1] (ascending, below the batch size) from the batch: the prime
// array and its per-prime constants close up, the batch size shrinks. The polynomials of the groups lose
// the same coefficient arrays, and the terms left zero at every remaining prime.
void drop_primes(const uint32_t *positions, uint32_t c, std::initializer_list<PolyGroup> live);

#endif

} // namespace NORQ_NS
