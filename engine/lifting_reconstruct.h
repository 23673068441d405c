// Rational reconstruction by the extended Euclidean algorithm, with blocks of Lehmer steps, for the
// lifting.
#pragma once

#include "engine/lifting_state.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

// out = a x + b y for |a|, |b| < 2^62.
void combine(ScratchInt &out, int64_t a, mpz_srcptr x, int64_t b, mpz_srcptr y);
// A block of Euclidean steps on (r0, r1) with the cofactors (t0, t1) when given (see the definition).
bool lehmer_steps(ScratchInt &r0, ScratchInt &r1, ScratchInt *t0, ScratchInt *t1, ScratchInt &x,
                  ScratchInt &y, int64_t cap = INT64_MAX, int64_t *matrix = nullptr);
// The step of the extended Euclidean algorithm whose quotient and remainder are in work().q and work().e.
void next_pair();
// The fraction r / t into work().num / work().den, the denominator positive.
void set_fraction(mpz_srcptr r, mpz_srcptr t);
// The value bound of m, with its margin (computed once per modulus).
mpz_srcptr value_bound(mpz_srcptr m);
// Rational reconstruction of x modulo m into work().num / work().den (see the definition).
bool reconstruct(mpz_srcptr x, mpz_srcptr m, mpz_srcptr bound, uint32_t words, bool report,
                 mpz_srcptr hint = nullptr, mpz_srcptr common = nullptr);

} // namespace lift_detail

#endif

} // namespace NORQ_NS
