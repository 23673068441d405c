// STUBS: stand-ins for the services declared in pending.h.
#include "pelk/server/pending.h"

#if PELK_VGF
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#else
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#endif

namespace PELK_SERVER_NS {
#if PELK_VGF
void set_SUCRE__DMP__BigDexp__VGF(unsigned n, unsigned m, unsigned k) { set_DMP__BigDexp__VGF(n, m, k); }
#else
void set_SUCRE__DMP__DRLDRL__GFC(unsigned n, unsigned m, unsigned k) { set_DMP__DRLDRL__GFC(n, m, k); }
#endif
} // namespace PELK_SERVER_NS
