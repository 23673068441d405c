// STUBS. Services of a package that is not built yet (the protocol dispatcher),
// declared here under the names those packages will give them, inside the build's namespace. Each
// definition in pending.cpp stands in until its owner lands; then the declaration and the definition
// are removed here, and the unqualified calls in the server sources find the real ones.
#pragma once

#include <cstdio>

#include "pelk/runtime/bus.h"
#include "pelk/server/build.h"
#if PELK_VGF
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#else
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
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

// The drivers' information hook, which the SIGUSR2 handler calls when set, and their set-up of the
// variables and blocks for every package below them.
#if PELK_VGF
#include "pelk/algo/drivers/SUCRE__DMP__BigDexp__VGF.h"
#define PELK_SUCRE_HANDLER SUCRE__DMP__BigDexp__VGF_handler
#else
#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"
#define PELK_SUCRE_HANDLER SUCRE__DMP__DRLDRL__GFC_handler
#endif
