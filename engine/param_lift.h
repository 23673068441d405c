// Integer-build services outside the driver: the lifting of a univariate rational function of one
// parameter known by its values at points (Thiele interpolation modulo each prime, then Chinese
// remaindering of the coefficients), and the conversion of an integer given by digits in some radix into
// its residues modulo the batch.
#pragma once

#include <cstdint>

#include "engine/build.h"

namespace NORQ_NS {

#if NORQ_INT

extern "C" {
// Name under which the parameter is printed ("z" until a host sets it).
extern const char *NQ(param_variable);
// Nonzero: the parametrisation prints its denominator only.
extern int NQ(want_denom_coeff_only);

// values[i] is the function's value at points[i], for the batch's slots; slots of equal consecutive
// primes in Primes_ori form one run of interpolation. 1 when the function was printed, 0 after "NYA".
int NQ(param_lift)(const uint32_t *points, const uint32_t *values);
// The integer sum of digits[i] * radix^i over the |length| digits (low 32 bits of each word), negated
// when length < 0, as one residue per prime of the batch.
void NQ(convert_from_ntl_int)(const uint64_t *digits, int64_t length, uint32_t *residues, uint32_t radix);
}

// The rational function through (x[i], y[i]), i < m, modulo p by Thiele's continued fraction: N / D with
// their coefficients in N[0 .. m-1], D[0 .. m-1] (zero above the degrees). 1 on success; 0 when the
// continued fraction does not end within the points (always so for fewer than four: one point at least
// has to confirm the last coefficient, and the last point is never read).
int internal_param_lift(const uint32_t *x, const uint32_t *y, uint32_t m, uint32_t p, uint32_t *N, uint32_t *D,
                        uint32_t *degree_N, uint32_t *degree_D);
// Fatal when two of the m points are equal.
void verifier_coherence(const uint32_t *x, uint32_t m);
// The remembered radix table points into long-lived memory: dropped with it at the memory reset.
void forget_radix_table();

#endif

} // namespace NORQ_NS
