// STUBS. The variable set-up of the text input, declared under the drivers' name inside the build's
// namespace, so that the unqualified calls of the server sources find it first. It sets the
// polynomial package only: the drivers' own set-up also resets the single-prime ring's modulus,
// which the text input must keep. Removed once the drivers' set-up keeps it.
#pragma once

#include "pelk/server/build.h"

namespace PELK_SERVER_NS {
#if PELK_VGF
void set_SUCRE__DMP__BigDexp__VGF(unsigned n, unsigned m, unsigned k);
#else
void set_SUCRE__DMP__DRLDRL__GFC(unsigned n, unsigned m, unsigned k);
#endif
} // namespace PELK_SERVER_NS
