// Engine messages through the host hooks, and the small services: CPU time, files and gzip pipes,
// memory figures, zone lookup and the debugging pause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/messages.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

std::string read_stream(FILE *f) {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  return text;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A fresh directory made the working directory for the test, left again on destruction.
class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/norq_msg_XXXXXX";
    path_ = mkdtemp(tmpl);
    char *cwd = getcwd(nullptr, 0);
    old_ = cwd;
    std::free(cwd);
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  ~TempDir() {
    EXPECT_EQ(chdir(old_.c_str()), 0);
    std::string command = "rm -rf '" + path_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  const std::string &path() const { return path_; }

private:
  std::string path_, old_;
};

TEST(NQ_SUITE(Messages), RoutinesHandFormattedTextToTheHost) {
  struct Case {
    void (*emit)();
    const char *expected;
  };
  const Case cases[] = {
      {[] {
         NQ(Output)
         ("f%d = %s", 3, "x1");
       },
       "f3 = x1"},
      {[] {
         NQ(Stderr)
         ("%u%%\n", 42u);
       },
       "42%\n"},
      {[] {
         NQ(Infos)
         ("[%c]", 'a');
       },
       "[a]"},
      {[] {
         NQ(Output_string)
         ("%d stays %s");
       },
       "%d stays %s"},
      {[] {
         NQ(Output)
         ("%s", "");
       },
       ""},
  };
  for (const Case &c : cases) {
    test_host::clear();
    c.emit();
    EXPECT_EQ(test_host::captured(), c.expected);
  }
  int saved = want_pipe2;
  for (int pipe2 : {0, 1}) {
    want_pipe2 = pipe2;
    test_host::clear();
    NQ(Infos)("%d", pipe2);
    EXPECT_EQ(test_host::captured(), std::to_string(pipe2));
  }
  want_pipe2 = saved;
  EXPECT_EQ(NQ(Flush)(), 0);
}

TEST(NQ_SUITE(Messages), LongMessagesAreCutAtTheBufferSize) {
  struct Case {
    size_t length;
    size_t kept;
  };
  const Case cases[] = {
      {message_usable_size - 1, message_usable_size - 1},
      {message_usable_size, message_usable_size - 1},
      {200000, message_usable_size - 1},
  };
  for (const Case &c : cases) {
    std::string text(c.length, 'x');
    text.back() = 'y';
    test_host::clear();
    NQ(Output)("%s", text.c_str());
    EXPECT_EQ(test_host::captured().size(), c.kept) << c.length;
    EXPECT_EQ(test_host::captured(), text.substr(0, c.kept));
  }
}

TEST(NQ_SUITE(Messages), FatalGoesToTheErrorHook) {
  EXPECT_EXIT(NQ(Fatal)("Can't open %s%s", "nowhere", "\n"), testing::ExitedWithCode(3),
              "^Can't open nowhere\n$");
  std::string text(100000, 'z');
  EXPECT_EXIT(NQ(Fatal)("%s!", text.c_str()), testing::ExitedWithCode(3), "^z+$");
}

TEST(NQ_SUITE(Messages), StopFlagIsReadAfterPollingTheHost) {
  long before = test_host::interrupt_calls();
  EXPECT_EQ(NQ(stop_immediately)(), 0);
  EXPECT_EQ(test_host::interrupt_calls(), before + 1);
  test_host::set_interrupt_hook([] { NQ(stop_immediately_semaphore) = 1; });
  EXPECT_EQ(NQ(stop_immediately)(), 1);
  test_host::set_interrupt_hook(nullptr);
  NQ(stop_immediately_semaphore) = 0;
  EXPECT_EQ(NQ(stop_immediately)(), 0);
}

TEST(NQ_SUITE(Services), CpuTimeGrowsWithWork) {
  double start = NQ(cpu)();
  EXPECT_GE(start, 0.0);
  volatile uint64_t sink = 0;
  while (NQ(cpu)() < start + 0.02)
    sink = sink + 1;
  EXPECT_GE(NQ(cpu)(), start + 0.02);
}

TEST(NQ_SUITE(Services), DebugPauseWritesAttendreAndLastsUntilStopped) {
  EXPECT_EQ(NQ(attendre1)(), 1);
  EXPECT_EXIT(
      {
        test_host::set_echo(true);
        alarm(1);
        NQ(attendre)();
      },
      testing::KilledBySignal(SIGALRM), "^Attendre\n$");
}

TEST(NQ_SUITE(Services), OpenPlainFilesAndStandardInput) {
  TempDir dir;
  EXPECT_EQ(NQ(ouvrir)("-", "r"), stdin);
  FILE *dash = NQ(ouvrir)("-", "w");
  ASSERT_NE(dash, nullptr);
  EXPECT_NE(dash, stdout);
  std::fputs("dash", dash);
  EXPECT_EQ(NQ(fermer)(dash), 0);
  EXPECT_EQ(read_file("-"), "dash");
  // Closing standard input through fermer leaves it open.
  EXPECT_EQ(NQ(fermer)(stdin), 0);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
  EXPECT_EXIT(NQ(ouvrir)("no/such/dir/file", "r"), testing::ExitedWithCode(3),
              "^Can't open no/such/dir/file\n$");
}

TEST(NQ_SUITE(Services), GzipPipesRoundTripWithoutAShell) {
  TempDir dir;
  // Names with blanks, shell syntax and a leading dash reach gzip as they are; bare suffixes are pipes.
  const char *names[] = {"plain.gz", "old.Z", ".gz", ".Z", "a b;touch hacked.gz", "-dash.gz", "$(id).gz"};
  for (const char *name : names) {
    FILE *out = NQ(ouvrir)(name, "w");
    ASSERT_NE(out, nullptr) << name;
    std::fprintf(out, "first %s\n", name);
    EXPECT_EQ(NQ(fermer)(out), 0) << name;
    ASSERT_TRUE(exists(name)) << name;
    // Compressed on disk: the gzip magic bytes.
    EXPECT_EQ(read_file(name).substr(0, 2), "\x1f\x8b") << name;

    // Appending adds a member; the earlier content stays.
    FILE *more = NQ(ouvrir)(name, "a");
    std::fprintf(more, "second\n");
    EXPECT_EQ(NQ(fermer)(more), 0) << name;

    FILE *in = NQ(ouvrir)(name, "r");
    ASSERT_NE(in, nullptr) << name;
    EXPECT_EQ(read_stream(in), std::string("first ") + name + "\nsecond\n") << name;
    EXPECT_EQ(NQ(fermer)(in), 0) << name;

    // Writing again truncates.
    out = NQ(ouvrir)(name, "w");
    std::fputs("again\n", out);
    EXPECT_EQ(NQ(fermer)(out), 0);
    in = NQ(ouvrir)(name, "r");
    EXPECT_EQ(read_stream(in), "again\n") << name;
    EXPECT_EQ(NQ(fermer)(in), 0);
  }
  EXPECT_FALSE(exists("hacked.gz"));
  EXPECT_FALSE(exists("hacked"));
}

TEST(NQ_SUITE(Services), GzipFailuresAreReportedWhenClosed) {
  TempDir dir;
  test_host::clear();
  FILE *in = NQ(ouvrir)("missing.gz", "r");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_stream(in), "");
  EXPECT_EQ(NQ(fermer)(in), -1);
  EXPECT_EQ(test_host::captured(), "gzip ended with status 1 on missing.gz\n");

  // Not gzip data.
  {
    std::ofstream bad("bad.gz");
    bad << "not compressed\n";
  }
  test_host::clear();
  in = NQ(ouvrir)("bad.gz", "r");
  read_stream(in);
  EXPECT_EQ(NQ(fermer)(in), -1);
  EXPECT_NE(test_host::captured().find("on bad.gz\n"), std::string::npos);

  // A reader that stops early is no failure.
  FILE *out = NQ(ouvrir)("big.gz", "w");
  for (int i = 0; i < 200000; ++i)
    std::fprintf(out, "line %d of some text\n", i);
  EXPECT_EQ(NQ(fermer)(out), 0);
  test_host::clear();
  in = NQ(ouvrir)("big.gz", "r");
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
  EXPECT_STREQ(line, "line 0 of some text\n");
  EXPECT_EQ(NQ(fermer)(in), 0);
  EXPECT_EQ(test_host::captured(), "");

  // The output file cannot be made: fatal with the command text.
  EXPECT_EXIT(NQ(ouvrir)("no/dir/x.gz", "w"), testing::ExitedWithCode(3),
              "^Can't popen \\(w\\) gzip -c > no/dir/x.gz\n$");
}

TEST(NQ_SUITE(Services), MemoryStateWritesTheHeaderOnceThenFigureLines) {
  TempDir dir;
  FILE *capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  FILE *saved = NQ(stderr);
  NQ(stderr) = capture;
  NQ(memory_state)("-");
  NQ(memory_state)("-");
  NQ(memory_state)("mem.txt");
  NQ(memory_state)("mem.gz");
  NQ(memory_state)("mem.gz");
  NQ(stderr) = saved;
  std::rewind(capture);
  std::string text = read_stream(capture);
  std::fclose(capture);

  // The header comes with the first call of the process only (a repeated test run sees none).
  static bool first_run = true;
  const std::string header = "#C\tSIZE\tRES\tSHAR\tTRS\tLRS\tDRS\tDT\n";
  size_t skip = first_run ? header.size() : 0;
  if (first_run) {
    ASSERT_EQ(text.substr(0, header.size()), header);
  }
  first_run = false;
  std::string figures = text.substr(skip);
  std::istringstream lines(figures);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    unsigned v[7];
    ASSERT_EQ(std::sscanf(line.c_str(), "#C\t%u\t%u\t%u\t%u\t%u\t%u\t%u", &v[0], &v[1], &v[2], &v[3], &v[4],
                          &v[5], &v[6]),
              7)
        << line;
    EXPECT_GT(v[0], 0u);
    for (unsigned x : v)
      EXPECT_EQ(x % 4, 0u);
  }
  EXPECT_EQ(count, 2);
  std::string file = read_file("mem.txt");
  EXPECT_EQ(file.rfind("#C\t", 0), 0u);
  EXPECT_EQ(file.find("SIZE"), std::string::npos);
  FILE *gz = NQ(ouvrir)("mem.gz", "r");
  std::string unpacked = read_stream(gz);
  EXPECT_EQ(NQ(fermer)(gz), 0);
  EXPECT_EQ(std::count(unpacked.begin(), unpacked.end(), '\n'), 2);
}

TEST(NQ_SUITE(Services), FindPointerNamesTheZonesAndBlocksHoldingIt) {
  static int outside;
  ZoneSlot saved[3] = {zone_cur, zone_2, zone_3};
  char a[64], b[64], c[64];
  char *blocks1[] = {a, b};
  uint32_t sizes1[] = {64, 64};
  char *blocks3[] = {c, b};
  uint32_t sizes3[] = {64, 64};
  zone_cur = ZoneSlot{a, a + 64, 2, 2, 8, blocks1, sizes1, 2};
  zone_2 = ZoneSlot{nullptr, nullptr, 0, 0, 8, nullptr, nullptr, 1};
  // The second block of slot 3 is a spare (not in use): it is not searched.
  zone_3 = ZoneSlot{c, c + 64, 1, 2, 8, blocks3, sizes3, 3};
  struct Case {
    const void *p;
    const char *expected;
  };
  const Case cases[] = {
      {b + 10, "find pointer in zone Z2 at slot 2  [Z2 Z1 Z3]\n"},
      {a, "find pointer in zone Z2 at slot 1  [Z2 Z1 Z3]\n"},
      {c + 63, "find pointer in zone Z3 at slot 1  [Z2 Z1 Z3]\n"},
      {&outside, " [Z2 Z1 Z3]\n"},
      {nullptr, " [Z2 Z1 Z3]\n"},
  };
  for (const Case &k : cases) {
    test_host::clear();
    NQ(rechercher_pointer)(k.p);
    EXPECT_EQ(test_host::captured(), k.expected);
  }
  zone_cur = saved[0];
  zone_2 = saved[1];
  zone_3 = saved[2];
}

} // namespace
