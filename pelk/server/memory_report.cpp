// Memory test of "-test-memory" and the process memory report.
#include "pelk/server/memory_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/server/dispatcher.h"

namespace PELK_SERVER_NS {

namespace {
int header_written = 0;
constexpr unsigned block_limit = 100000;
// Block sizes are pages × 4096 and must fit a signed 32-bit size.
constexpr int max_pages = 0x7fffffff / 4096;
} // namespace

void memory_test(int pages, unsigned count) {
  // The bound keeps pages * 4096 within an int: the largest accepted value, 524287, gives
  // 2147479552.
  if (pages < 1 || pages > max_pages)
    Fatal("-test-memory %d: the block size must be 1 to %d pages of 4096 bytes\n", pages, max_pages);
  int z = pages * 4096;
  unsigned i = 0;
  for (;;) {
    char *block = static_cast<char *>(PK(Pelk_malloc)(static_cast<unsigned>(z)));
    // The count is tested before block_limit, so a count of exactly 100000 ends normally; only a
    // larger one can reach the exit below.
    if (block == nullptr || i == count)
      break;
    if (i == block_limit) {
      std::fprintf(stderr, "Pas assez de place pour stocker\n");
      std::exit(1);
    }
    // Writing both ends makes the kernel back those pages with real memory; with one page both
    // writes land in it.
    block[0] = 'a';
    block[z - 1] = 'z';
    ++i;
  }
  // Converting i first makes the product a double, so totals past 4 GB do not wrap; 3 blocks of
  // 256 pages print 3.00Meg.
  std::printf("\n**********************\nZONE=%d Total memory %u --> %.2fMeg\n", z, i,
              static_cast<double>(i) * z / 1048576.0);
  std::fflush(stdout);
  memory_state("-");
}

void memory_state(const char *path) {
  bool to_stderr = std::strcmp(path, "-") == 0;
  FILE *out = to_stderr ? stderr : std::fopen(path, "a");
  if (out == nullptr) {
    Perror("fopen(%s,%s)", path, "a");
    return;
  }
  // One flag serves all destinations: a second path gets no header, while a failed open leaves it
  // for the next call.
  if (!header_written) {
    header_written = 1;
    std::fprintf(out, "#SIZE\tRES\tSHAR\tTRS\tLRS\tDRS\tDT\n");
  }
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%d/statm", static_cast<int>(getpid()));
  unsigned v[7] = {};
  // An unreadable figures file leaves the figures at 0.
  if (FILE *statm = std::fopen(name, "r")) {
    // A partial read is discarded whole.
    if (std::fscanf(statm, "%u %u %u %u %u %u %u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7)
      std::memset(v, 0, sizeof v);
    std::fclose(statm);
  }
  // statm counts pages; the factor assumes 4 kB ones, so 250 pages print as 1000.
  std::fprintf(out, "%u\t%u\t%u\t%u\t%u\t%u\t%u\n", v[0] * 4, v[1] * 4, v[2] * 4, v[3] * 4, v[4] * 4,
               v[5] * 4, v[6] * 4);
  if (to_stderr)
    std::fflush(out);
  else
    std::fclose(out);
}

} // namespace PELK_SERVER_NS
