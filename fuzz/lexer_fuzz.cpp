// libFuzzer target: the text lexers of both server builds on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_exit.h"

namespace pelk_server_vgf {
void fuzz_lexer(const uint8_t *data, size_t size);
}
namespace pelk_server_gfc {
void fuzz_lexer(const uint8_t *data, size_t size);
}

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

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pelk_server_vgf::fuzz_lexer(data, size);
  pelk_server_gfc::fuzz_lexer(data, size);
  return 0;
}
}
