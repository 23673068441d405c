// The chained acceptance of a lifted polynomial: its terms taken in order, each by the fraction of least
// product congruent to it times the lcm of the denominators before it.
#pragma once

#include "engine/lifting_state.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

// The chained acceptance of the n images in the store, modulo m, from the first term.
bool chain_poly(mpz_srcptr m, PolyStore &store, uint32_t n);

} // namespace lift_detail

#endif

} // namespace NORQ_NS
