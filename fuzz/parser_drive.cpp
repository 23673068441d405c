// One fuzz run of the text parser of one server build, compiled once per build. The input's first
// byte chooses the settings the parser reads (bit 0 -swap-variables, 1 -intersect, 2 -var and
// -lvar, 3 -eval-one x, 4 progress marks, 5 the command-line import form instead of a whole input);
// the rest is read as a string source and as a stream source: the header, then lists until an
// empty one. Every polynomial must come out with its terms in strictly decreasing order. A run that
// ends the process comes back here through the exit wrapper.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_exit.h"
#include "fuzz/text_input_drive.h"
#include "pelk/server/flags.h"

namespace PELK_SERVER_NS {

namespace {

using Mono_ops = Poly_api::I::M;

void check_and_release(Poly_list *list) {
  for (Poly_list *l = list; l != nullptr; l = l->next)
    for (Poly *t = l->poly; t != nullptr && t->next != nullptr; t = t->next)
      if (Mono_ops::compare(dmp::mono(t), dmp::mono(t->next)) <= 0)
        std::abort();
  Poly_api::kill_all_List_(list);
}

void read_input(String_or_File &source) {
  init_file_parse(source);
  // Each list but the last empty one takes at least a '[' of the text.
  for (;;) {
    Poly_list *list = PELK_DMP(parse_List_)(source);
    if (list == nullptr)
      return;
    check_and_release(list);
  }
}

void set_up(uint8_t settings) {
  want_swap_variables = settings & 1;
  want_intersect = (settings >> 1) & 1;
  if (settings & 4) {
    add_bvariable("@");
    add_lvariable("?");
  }
  tmp_eval_var_one = settings & 8 ? const_cast<char *>("x") : nullptr;
  want_pipe2 = (settings >> 4) & 1;
}

} // namespace

void fuzz_parser(const uint8_t *data, size_t size) {
  if (size == 0)
    return;
  const uint8_t settings = data[0];
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  for (int pass = 0; pass < 2; ++pass) {
    Fuzz_run run;
    FILE *volatile stream = nullptr;
    std::jmp_buf escape;
    if (setjmp(escape) == 0) {
      fuzz_escape = &escape;
      set_up(settings);
      if (settings & 32) {
        // A braced word names a file, which a fuzz run must not open.
        if (pass == 0 && text[0] != '{') {
          String_or_File header("#vars [x,y,z] #list");
          init_file_parse(header);
          check_and_release(PELK_DMP(import_List_)(text.c_str()));
        }
      } else if (pass == 0) {
        String_or_File source(text.c_str());
        read_input(source);
      } else if (!text.empty()) {
        stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        String_or_File source(stream);
        read_input(source);
      }
    }
    fuzz_escape = nullptr;
    if (stream != nullptr)
      std::fclose(stream);
  }
  want_swap_variables = want_intersect = want_pipe2 = 0;
  tmp_eval_var_one = nullptr;
}

} // namespace PELK_SERVER_NS
