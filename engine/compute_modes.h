// Compute modes of the integer build beyond a plain basis: the lexicographic basis in shape position and
// its rational univariate form, the minimal polynomial of the last variable, normal forms with respect to
// a basis, the basis recomputed with them, and two radical strategies. Each runs modulo the current
// batch inside one step of the driver, through the F4 loop and the bridge to the Pelk library.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

#if NORQ_INT

// The F4 loop and the library requests on polys[0 .. n-1] (a basis first when basis is set, else the
// polys are the basis) and targets[0 .. t-1]; returns the number of results written to results. The
// basis time is added to *time. Results are built in zone 2, which the driver keeps until its lifting;
// working data stays in the current zone.
uint32_t gbasis_universal_cmd(Dpol **polys, uint32_t n, Dpol **results, Dpol **targets, uint32_t t,
                              double *time, int square_free, int minpoly_only, int basis);

// Rewrites in place every polynomial of a lexicographic basis in shape position but the univariate one
// f(v) (v the last variable): the tail h(v) of q becomes h * f'/deg(f) mod f, prime by prime.
void apply_rr(Dpol **list, uint32_t n);

// The degree-order basis of a step that changes the ordering of a basis it computed itself and keeps (codes
// 2 to 5). With `given` set the step takes polys[0 .. n-1] (n at most basis_capacity) as that basis
// instead of computing it. After
// the step, n is the length of the basis it used, in polys (room for `room`) with the primes the library
// dropped taken out, or 0 when the step kept no such basis (another code, or no room). Null polys: no
// exchange.
struct StepBasis {
  Dpol **polys = nullptr;
  uint32_t room = 0;
  uint32_t n = 0;
  bool given = false;
};
extern StepBasis step_basis;

#endif

} // namespace NORQ_NS
