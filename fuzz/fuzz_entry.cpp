// libFuzzer target: one text-input driver (FUZZ_DRIVER, fuzz_lexer or fuzz_parser) of both server
// builds on every input.
#include <cstddef>
#include <cstdint>

#ifndef FUZZ_DRIVER
#error "compile with FUZZ_DRIVER naming the driver of both builds"
#endif

namespace pelk_server_vgf {
void FUZZ_DRIVER(const uint8_t *data, size_t size);
}
namespace pelk_server_gfc {
void FUZZ_DRIVER(const uint8_t *data, size_t size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pelk_server_vgf::FUZZ_DRIVER(data, size);
  pelk_server_gfc::FUZZ_DRIVER(data, size);
  return 0;
}
