// The library entries the engine calls, until the library builds them: each ends the process through
// the fatal path, naming the entry.
#include "engine/pelk_entries.h"
#include "pelk/runtime/messages.h"

namespace {

[[noreturn]] void pending(const char *entry) { Fatal("%s: library entry not built\n", entry); }

} // namespace

extern "C" {

Pelk_List Pelk_fast_changer_order_VGF(Pelk_List, int32_t *, int32_t, int32_t, int32_t) {
  pending("Pelk_fast_changer_order_VGF");
}
}
