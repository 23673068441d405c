// Names of the protocol messages.
#include "pelk/runtime/protocol.h"

static_assert(MSG_PELK_UNKNOWN == 1 && MSG_PELK_DUMP_MATRIX_RESULT_RAW == 188);
static_assert(MSG_YTH_UNKNOWN == 100000 && MSG_YTH_RAFINE == 100047);

#define PELK_MSG_NAME(word, blank) (blank ? " MSG_PELK_" #word : "MSG_PELK_" #word),
const char *const all_messages_pelk[] = {PELK_PROTOCOL_MESSAGES(PELK_MSG_NAME) nullptr};
#undef PELK_MSG_NAME
#define YTH_MSG_NAME(word, blank) (blank ? " MSG_YTH_" #word : "MSG_YTH_" #word),
const char *const all_messages_yth[] = {PELK_YTH_MESSAGES(YTH_MSG_NAME) nullptr};
#undef YTH_MSG_NAME

namespace {
int table_length(const char *const *table) {
  int n = 0;
  while (table[n] != nullptr)
    ++n;
  return n;
}
} // namespace

const char *C__debugMessages(Messages m) {
  static const int pelk_count = table_length(all_messages_pelk);
  static const int yth_count = table_length(all_messages_yth);
  int code = m;
  if (code < 1 || code >= MSG_YTH_UNKNOWN + yth_count)
    return "??? ext";
  if (code <= pelk_count)
    return all_messages_pelk[code - 1];
  if (code < MSG_YTH_UNKNOWN)
    return "??? in";
  return all_messages_yth[code - MSG_YTH_UNKNOWN];
}

const char *Messages_to_String(Messages m) {
  switch (m) {
  case MSG_PELK_UNKNOWN:
    return "MSG_PELK_UNKNOWN";
  case MSG_PELK_NIL:
    return "MSG_PELK_NIL";
  case MSG_PELK_NOT_NIL:
    return "MSG_PELK_NOT_NIL";
  case MSG_PELK_Constante:
    return "MSG_PELK_Constante";
  default:
    return "MSG ?";
  }
}
