// The memory test of "-test-memory" and the process memory report.
#include "tests/pelk/server/each_build/server_test.h"

#include "pelk/server/flags.h"
#include "pelk/server/memory_report.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::run_in_child;
using pelk_test::run_options;

// The report must match this byte for byte, tabs and final newline included, and the tests use its
// length to find where the figures begin.
const std::string header = "#SIZE\tRES\tSHAR\tTRS\tLRS\tDRS\tDT\n";
// One line of seven decimal figures separated by tabs.
bool is_figures_line(const std::string &line) {
  int fields = 0;
  size_t k = 0;
  while (k < line.size()) {
    size_t start = k;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9')
      ++k;
    // Refuses an empty field, and a line that stops after a digit without its newline. The second
    // check also keeps the next read inside the string.
    if (k == start || k == line.size())
      return false;
    ++fields;
    char end = line[k++];
    // The newline counts only after the seventh field and as the very last character, so two lines
    // passed together are refused.
    if (end == '\n')
      return fields == 7 && k == line.size();
    if (end != '\t')
      return false;
  }
  // Reached by an empty string or by one that ends in a tab.
  return false;
}

struct MemoryCase {
  std::vector<std::string> words;
  int status;
  std::string out;
};

TEST(SERVER_SUITE(MemoryReport), TestMemoryTotalsAndFigures) {
  // The zone is the page count times 4096, and the total is zone times blocks in units of 2^20
  // bytes: 10 blocks of 4096 make 40960 bytes, printed as 0.04.
  const MemoryCase cases[] = {
      {{"-test-memory", "1", "10", "-pipe"},
       0,
       "\n**********************\nZONE=4096 Total memory 10 --> 0.04Meg\n"},
      {{"-test-memory", "3", "0"}, 0, "\n**********************\nZONE=12288 Total memory 0 --> 0.00Meg\n"},
      {{"-test-memory", "256", "4"},
       0,
       "\n**********************\nZONE=1048576 Total memory 4 --> 4.00Meg\n"},
  };
  for (const MemoryCase &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] { run_options(srv::flags, c.words); });
    EXPECT_EQ(r.status, c.status) << c.words[1];
    EXPECT_EQ(r.out, c.out) << c.words[1];
    // Stops the test when the header is not there; with a shorter text the substr below would
    // throw.
    ASSERT_EQ(r.err.substr(0, header.size()), header);
    EXPECT_TRUE(is_figures_line(r.err.substr(header.size()))) << r.err;
  }
}

TEST(SERVER_SUITE(MemoryReport), BlockSizeOutsideTheTestIsRefused) {
  // 524288 pages of 4096 bytes are 2^31 bytes, just past the signed 32-bit range, while 524287
  // pages still fit in it.
  for (const char *pages : {"0", "-1", "524288"}) {
    pelk_test::ChildResult r = run_in_child([&] { run_options(srv::flags, {"-test-memory", pages, "1"}); });
    EXPECT_EQ(r.status, 3) << pages;
    EXPECT_EQ(r.out, std::string("#error (fatal): -test-memory ") + pages +
                         ": the block size must be 1 to 524287 pages of 4096 bytes\n")
        << pages;
  }
}

TEST(SERVER_SUITE(MemoryReport), HeaderOnlyOncePerProcess) {
  pelk_test::TempDir dir;
  std::string path = dir.file("report");
  // A child gives a process in which no header has been written yet, whatever ran before. The
  // third call goes to the error stream and must still come without a header.
  pelk_test::ChildResult r = run_in_child([&] {
    srv::memory_state(path.c_str());
    srv::memory_state(path.c_str());
    srv::memory_state("-");
  });
  EXPECT_EQ(r.status, 0);
  std::string report = pelk_test::read_file(path);
  ASSERT_EQ(report.substr(0, header.size()), header);
  std::string rest = report.substr(header.size());
  // If there is no newline, npos + 1 wraps to 0, and the empty first line then fails the check
  // below.
  size_t first_end = rest.find('\n') + 1;
  EXPECT_TRUE(is_figures_line(rest.substr(0, first_end)));
  EXPECT_TRUE(is_figures_line(rest.substr(first_end)));
  EXPECT_TRUE(is_figures_line(r.err)) << r.err;
  // The resident size is a real figure, not a placeholder.
  EXPECT_NE(rest.substr(0, 2), "0\t");
}

} // namespace
