// Argument checks of the entry points: a null pointer where a call needs memory of the host's ends the
// call with the build's interface error (status 3), like every other misuse of the interface, instead of
// a crash somewhere inside the engine.
#pragma once

#include <initializer_list>

#include "engine/build.h"
#include "engine/messages.h"

namespace NORQ_NS {

inline void check_pointer(const void *p, const char *what) {
  if (p == nullptr)
    NQ(Fatal)("Norq interface error: no %s\n", what);
}

// An export of n terms of p over nvars variables: the exponents (nvars per term) and every buffer the
// call fills for the n terms.
inline void check_export_arguments(const void *p, uint64_t n, uint32_t nvars, const void *exponents,
                                   std::initializer_list<const void *> buffers) {
  check_pointer(p, "polynomial");
  if (n == 0)
    return;
  if (nvars != 0)
    check_pointer(exponents, "exponent array");
  for (const void *b : buffers)
    check_pointer(b, "coefficient buffer");
}

// The groebner entries: count input polynomials and the result array.
template <class Poly>
void check_groebner_arguments(Poly *const *inputs, uint32_t count, Poly *const *results) {
  if (count != 0)
    check_pointer(inputs, "input array");
  for (uint32_t k = 0; k < count; ++k)
    if (inputs[k] == nullptr)
      NQ(Fatal)("Norq interface error: no polynomial at input %u\n", k);
  check_pointer(results, "result array");
}

} // namespace NORQ_NS
