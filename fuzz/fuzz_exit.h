// The fuzz targets turn the process ends of the code under test (fatal errors, exit calls) into a
// return to the target: exit is wrapped at link time and jumps back while a run is armed.
#pragma once

#include <csetjmp>

extern "C" {
// Set by a target around one run of the code under test; exit then jumps here instead.
extern std::jmp_buf *fuzz_escape;
}
