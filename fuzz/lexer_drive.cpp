// One fuzz run of the text lexer of one server build, compiled once per build: the input (after its
// first byte, which chooses declaring or looking up names) is read to its end as a string source and
// as a stream source. A run that ends the process comes back here through the exit wrapper.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_exit.h"
#include "fuzz/text_input_drive.h"

namespace PELK_SERVER_NS {

namespace {

unsigned long primes[max_primes];

void read_all(String_or_File &source, Boolean declare, size_t size) {
  unsigned index, exponent;
  Token_value value{};
  // Each token takes at least one character, so a longer run is a lexer that stopped moving.
  for (size_t tokens = 0; tokens <= size + 1; ++tokens)
    if (get_token(source, index, exponent, value, declare, tokens & 1, primes) == token_end)
      return;
  std::abort();
}

} // namespace

void fuzz_lexer(const uint8_t *data, size_t size) {
  if (size == 0)
    return;
  const Boolean declare = data[0] & 1;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  for (int pass = 0; pass < 2; ++pass) {
    Fuzz_run run;
    for (const char *name : {"x", "y", "z"})
      assoc_map(name, 0, 1);
    assoc_map("t", 1, 1);
    FILE *volatile stream = nullptr;
    std::jmp_buf escape;
    if (setjmp(escape) == 0) {
      fuzz_escape = &escape;
      if (pass == 0) {
        String_or_File source(text.c_str());
        read_all(source, declare, text.size());
      } else if (!text.empty()) {
        stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        String_or_File source(stream);
        read_all(source, declare, text.size());
      }
    }
    fuzz_escape = nullptr;
    if (stream != nullptr)
      std::fclose(stream);
  }
}

} // namespace PELK_SERVER_NS
