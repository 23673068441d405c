// libFuzzer target: the text parsers of both server builds on every input.
#include <cstddef>
#include <cstdint>

namespace pelk_server_vgf {
void fuzz_parser(const uint8_t *data, size_t size);
}
namespace pelk_server_gfc {
void fuzz_parser(const uint8_t *data, size_t size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pelk_server_vgf::fuzz_parser(data, size);
  pelk_server_gfc::fuzz_parser(data, size);
  return 0;
}
