// The exit wrapper of the fuzz targets: exit jumps back to the armed run instead of ending the
// process.
#include "fuzz/fuzz_exit.h"

extern "C" {

std::jmp_buf *fuzz_escape = nullptr;

void __real_exit(int status);

[[noreturn]] void __wrap_exit(int status) {
  if (std::jmp_buf *escape = fuzz_escape) {
    fuzz_escape = nullptr;
    std::longjmp(*escape, 1);
  }
  __real_exit(status);
  __builtin_unreachable();
}
}
