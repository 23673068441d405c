// STUBS. Services of packages that are not built yet (the protocol dispatcher),
// declared here under the names those packages will give them, inside the build's namespace. Each
// definition in pending.cpp stands in until its owner lands; then the declaration and the definition
// are removed here, and the unqualified calls in the server sources find the real ones.
#pragma once

#include <cstdio>

#include "pelk/runtime/bus.h"
#include "pelk/server/build.h"
#if PELK_VGF
#include "pelk/algo/drivers/SUCRE__DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
// Information hook of the Gröbner drivers, called by the SIGUSR2 handler when set.
#define PELK_SUCRE_HANDLER SUCRE__DMP__BigDexp__VGF_handler
#else
#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#define PELK_SUCRE_HANDLER SUCRE__DMP__DRLDRL__GFC_handler
#endif

namespace PELK_SERVER_NS {

// ---- protocol dispatcher ---------------------------------------------------------------------------
// The assistant channel of the protocol dispatcher, and BUS::kill on it.
extern BUS *Assistant;
void kill_bus(BUS *channel);

// Comment text of the PolyData record: each character of a comment; -1 returns the text.
const char *record_comment(int ch);

#if PELK_VGF
// The current basis.
extern List_DMP__BigDexp__VGF memo_last_Groebner;
#else
extern List_DMP__DRLDRL__GFC memo_last_Groebner;
#endif
// Executes the protocol messages read from channel until MSG_PELK_QUIT.
void replay_protocol(BUS &channel);

} // namespace PELK_SERVER_NS
