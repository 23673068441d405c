// Numbered protocol messages: tags in front of values and commands on a BUS, one 32-bit word each.
#pragma once

#include "pelk/runtime/protocol_codes.h"

enum Messages : int {
#define PELK_MSG_ENUM(code, word, blank) MSG_PELK_##word = code,
  PELK_PROTOCOL_MESSAGES(PELK_MSG_ENUM)
#undef PELK_MSG_ENUM
#define YTH_MSG_ENUM(code, word, blank) MSG_YTH_##word = code,
      PELK_YTH_MESSAGES(YTH_MSG_ENUM)
#undef YTH_MSG_ENUM
};

// Full names in code order (entry k - 1 for MSG_PELK_ code k, entry k - 100000 for MSG_YTH_ code k),
// each table ended by a null entry.
extern const char *const all_messages_pelk[];
extern const char *const all_messages_yth[];

// Name of a code: "??? ext" outside both families, "??? in" between them.
const char *C__debugMessages(Messages m);
// The few codes that have a printable constant name; "MSG ?" for the others.
const char *Messages_to_String(Messages m);
