// Runtime hooks of the server builds. This system has no big-number pool, no collector, no open
// channel list and no command reader behind them, so they do nothing.
#include "pelk/runtime/hooks.h"

#include "pelk/runtime/build.h"

extern "C" {

int PK(read_from_string) = 0;

int PK(how_much_BigNum_I)(void) { return 0; }

void PK(how_much_GC)(void) {}

void PK(close_all_bus)(void) {}

void PK(switch_buffer)(FILE *, Boolean, Boolean) {}
}
