// Names of the protocol messages.
#include "pelk/runtime/protocol.h"

#include <cstddef>

namespace {
// The name tables are indexed by code: each family's list must run without a gap.
#define MSG_CODE(code, word, blank) code,
// Turns message codes into names. Each family's macro list expands into a code array, checked at
// compile time, and a null-ended name table, so a name is found by subtracting the family's first
// code.
constexpr int pelk_codes[] = {PELK_PROTOCOL_MESSAGES(MSG_CODE)};
constexpr int yth_codes[] = {PELK_YTH_MESSAGES(MSG_CODE)};
#undef MSG_CODE
template <std::size_t n> constexpr bool consecutive(const int (&codes)[n], int first) {
  for (std::size_t i = 0; i < n; ++i)
    if (codes[i] != first + static_cast<int>(i))
      return false;
  return true;
}
// Adding a message means raising the count here: 188 entries starting at 1 must end at code 188.
static_assert(consecutive(pelk_codes, 1) && sizeof pelk_codes / sizeof(int) == 188);
static_assert(consecutive(yth_codes, 100000) && sizeof yth_codes / sizeof(int) == 48);
} // namespace

// A non-zero blank flag puts a space before the name, so callers comparing names must allow for
// it.
#define PELK_MSG_NAME(code, word, blank) (blank ? " MSG_PELK_" #word : "MSG_PELK_" #word),
const char *const all_messages_pelk[] = {PELK_PROTOCOL_MESSAGES(PELK_MSG_NAME) nullptr};
#undef PELK_MSG_NAME
#define YTH_MSG_NAME(code, word, blank) (blank ? " MSG_YTH_" #word : "MSG_YTH_" #word),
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
  // Counted once, on the first call.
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
