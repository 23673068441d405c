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

} // namespace PELK_SERVER_NS
