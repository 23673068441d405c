// The server's entry: one command line, one run. Pelk_int_Pelk_main (multi-modular build) and
// Pelk_Pelk_main (single-prime build) never return: the process ends with status 0 after the run,
// or with the status of a fatal error.
#pragma once

#include "pelk/runtime/build.h"

[[noreturn]] void PK(Pelk_main)(int argc, char **argv);
