// The binary protocol dispatcher of the server builds: the numbered messages a controlling program
// sends, the state they keep between calls (current basis, triangular sets, reduction list, text
// source), and the loop the mains and the text parser run over a channel.
#pragma once

#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/bus.h"
#include "pelk/server/build_face.h"

namespace PELK_SERVER_NS {

using Dispatch_list = Poly_list;
using Dispatch_list_list = Poly_list_list;
// The last lexicographic basis of the remote change of ordering (multi-modular build; null in the
// other).
extern sList_DMP__BigLexp__VGF *memo_lex_Groebner;

// State shared with the mains: the current basis and the current triangular sets.
extern Dispatch_list *memo_last_Groebner;
extern Dispatch_list_list *memo_last_triang_sets;

// The assistant channel handed to the Gröbner drivers; null unless set. kill_bus closes one.
extern BUS *Assistant;
void kill_bus(BUS *channel);

// Executes one message on channel, which gives its arguments and takes its reply. With m
// MSG_PELK_UNKNOWN the code is read from the channel first. out receives the code before any argument
// is read; the end of the channel reads as MSG_PELK_QUIT. An unknown code is reported, and fatal in a
// file. Returns 0.
long PK(parse)(BUS &channel, Messages &out, Messages m);

// Writes the messages that set the current ring up again in a server that replays them: the
// coefficients, the number of variables (and the first block of the single-prime order), the names.
// A list written after them reads back in a fresh server.
void out_ring_setup(BUS &channel);

// Executes the messages read from channel until MSG_PELK_QUIT or the end of the channel.
void replay_protocol(BUS &channel);
// Fatal when channel is a file whose end was reached where a message code was expected: a saved file
// ends with its closing MSG_PELK_QUIT, and one cut at a message boundary would otherwise read as a
// shorter input. A pipe or socket peer may simply close.
void require_closing(const BUS &channel);
// Fatal when channel is a file that goes on after its closing MSG_PELK_QUIT: a second file or noise
// behind a saved one is not part of what was saved.
void require_file_end(BUS &channel);

// Drops every basis, list, polynomial and text source the dispatcher holds (nothing is freed): a
// fresh state for a run whose pools are about to be taken back.
void forget_dispatcher_state();

} // namespace PELK_SERVER_NS
