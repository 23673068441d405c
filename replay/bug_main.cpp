// The replay program: replays the recorded engine runs and, when asked, prints their results.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/norq.h"
#include "replay/hooks.h"
#include "replay/runs.h"

namespace {

// Decimal conversion that, like atoi, reads a leading number and gives 0 for none, but saturates
// values beyond the int range instead of leaving them undefined.
int read_int(const char *text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

void dash_line() {
  for (int k = 0; k < 50; ++k)
    std::fputc('-', stderr);
  std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "Usage: %s  [<display> (1 to display the result)] [<step> (if no idea select -1)] [<block> "
                 "(if no idea select 0)]\n",
                 argv[0]);
    return 0;
  }
  const int display = read_int(argv[1]);
  const int step = argc > 2 ? read_int(argv[2]) : -1;
  const int block = argc > 3 ? read_int(argv[3]) : 0;
  process_memory_state();

  if (display != 0) {
    const int modp_version = Norq_internal_version();
    const int int_version = Norq_int_internal_version();
    std::fprintf(stderr, "Version Norq/int %d Norq/modp:%d\n", int_version, modp_version);
  }

  const int nb_passes = 1;
  for (int r = 0; r < nb_passes; ++r) {
    // Only the last pass shows its results.
    const int pass_display = r == nb_passes - 1 ? display : 0;
    dash_line();
    std::fprintf(stderr, "--------------------   STEP %d -------------------\n", r);
    dash_line();
    std::fputs("****************************** Compute gbasis over Q\n", stderr);
    std::fflush(stderr);
    compute_prog1(pass_display, step, block, 0);
    std::fputs("****************************** Compute NF\n", stderr);
    std::fflush(stderr);
    compute_prog1(pass_display, step, block, 1);
    process_memory_state();
    std::fputs("****************************** Compute gbasis mod p\n", stderr);
    compute_prog2(pass_display, step, block);
    process_memory_state();
  }
  return 0;
}
