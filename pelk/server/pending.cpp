// STUBS: stand-ins for the services declared in pending.h, until their owners land.
#include "pelk/server/pending.h"

#include "pelk/runtime/messages.h"

namespace PELK_SERVER_NS {

BUS *Assistant = nullptr;
void kill_bus(BUS *) {}

const char *record_comment(int) { return ""; }

#if PELK_VGF
List_DMP__BigDexp__VGF memo_last_Groebner = nullptr;
#else
List_DMP__DRLDRL__GFC memo_last_Groebner = nullptr;
#endif

void replay_protocol(BUS &) { Fatal("Protocol files are not read by this server yet\n"); }

#if PELK_VGF
void (*SUCRE__DMP__BigDexp__VGF_handler)(void) = nullptr;
// Until the drivers land, the polynomial package is the whole chain below them.
void set_SUCRE__DMP__BigDexp__VGF(unsigned n, unsigned m, unsigned k) { set_DMP__BigDexp__VGF(n, m, k); }
#else
void (*SUCRE__DMP__DRLDRL__GFC_handler)(void) = nullptr;
void set_SUCRE__DMP__DRLDRL__GFC(unsigned n, unsigned m, unsigned k) { set_DMP__DRLDRL__GFC(n, m, k); }
#endif

} // namespace PELK_SERVER_NS
