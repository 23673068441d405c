// libFuzzer target: the text lexers of both server builds on every input.
#include <cstddef>
#include <cstdint>

namespace pelk_server_vgf {
void fuzz_lexer(const uint8_t *data, size_t size);
}
namespace pelk_server_gfc {
void fuzz_lexer(const uint8_t *data, size_t size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pelk_server_vgf::fuzz_lexer(data, size);
  pelk_server_gfc::fuzz_lexer(data, size);
  return 0;
}
