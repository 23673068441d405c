// How much memory the process can obtain, and the process's memory figures.
#pragma once

#include "pelk/runtime/build.h"

namespace PELK_SERVER_NS {

// Takes blocks of pages × 4096 bytes from the build's allocator until count blocks are taken or the
// allocator fails, touching the first and last byte of each; then prints the total on the standard
// output and the figures on the standard error. 100000 blocks end the process with status 1.
void memory_test(int pages, unsigned count);

// One line of the kernel's memory figures of this process, in kilobytes, after a header line on the
// first call: on the standard error for "-", else appended to the file path.
void memory_state(const char *path);

} // namespace PELK_SERVER_NS
