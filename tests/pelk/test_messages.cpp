// Message routines, stream switching and closing, and the fatal-error path.
#include "pelk/runtime/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "pelk/runtime/options.h"
#include "pelk/runtime/timers.h"
#include "tests/pelk/runtime/runtime_support.h"

namespace {

// text() on these log streams would flush them: the tests read flushed_text().
using runtime_test::MemStream;

// Saves and restores every global the tests touch.
class Messages : public testing::Test {
protected:
  // The slot numbers here must match those in TearDown. Most tests point these globals at streams
  // that are local to the test body, and those locals are gone before TearDown runs, so a global
  // left out of the pair would keep a dangling stream for the next test. A new global needs a slot
  // in both methods and room in the arrays.
  void SetUp() override {
    saved_streams_[0] = log_output;
    saved_streams_[1] = remember_log_output;
    saved_streams_[2] = lisp_file;
    saved_streams_[3] = pelk_stderr;
    saved_streams_[4] = axiom_output;
    saved_streams_[5] = caspi_output;
    saved_streams_[6] = file;
    saved_flags_[0] = want_quiet;
    saved_flags_[1] = want_time;
    saved_flags_[2] = want_log;
    saved_flags_[3] = want_storage;
    saved_flags_[4] = interactive;
    saved_total_ = total_serveur;
    saved_last_ = last_serv;
  }
  // GoogleTest also runs this after a failed ASSERT has left the test body early, so the tests
  // need no clean-up of their own for these globals.
  void TearDown() override {
    log_output = saved_streams_[0];
    remember_log_output = saved_streams_[1];
    lisp_file = saved_streams_[2];
    pelk_stderr = saved_streams_[3];
    axiom_output = saved_streams_[4];
    caspi_output = saved_streams_[5];
    file = saved_streams_[6];
    want_quiet = saved_flags_[0];
    want_time = saved_flags_[1];
    want_log = saved_flags_[2];
    want_storage = saved_flags_[3];
    interactive = saved_flags_[4];
    total_serveur = saved_total_;
    last_serv = saved_last_;
  }

private:
  FILE *saved_streams_[7];
  int saved_flags_[5];
  float saved_total_, saved_last_;
};

// The final time line with 3.5 s of server time; the CPU time varies.
bool is_time_line(const std::string &text) {
  const std::string head = "\n     Total Time: Central PELK: ";
  const std::string tail = " sec + Serveurs: 3.50 sec\n";
  // The 4 is the length of the shortest number accepted, such as "0.00". The size test comes first
  // because the later position, text.size() - tail.size(), would wrap around on a text shorter
  // than the tail.
  if (text.size() < head.size() + tail.size() + 4 || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
  // Accepts digits, a dot and exactly two more digits: for "12.34" the dot is at 2 and 5 - 2 = 3.
  // A missing or leading dot fails here; a sign or a space fails in the digit check once the dot
  // is removed.
  size_t dot = number.find('.');
  if (dot == std::string::npos || dot == 0 || number.size() - dot != 3)
    return false;
  number.erase(dot, 1);
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// This test reads the globals without the fixture. It can still run after the fixture's tests
// because they put the streams back, and Fatal is called only in death-test children, whose
// changes do not reach this process.
TEST(MessagesStartUp, StreamsHoldTheirStartValues) {
  EXPECT_EQ(log_output, stdout);
  EXPECT_EQ(remember_log_output, stdout);
  EXPECT_EQ(lisp_file, stdout);
  EXPECT_EQ(pelk_stderr, nullptr);
  EXPECT_EQ(axiom_output, nullptr);
  EXPECT_EQ(caspi_output, nullptr);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(memo_interactive, 1);
  EXPECT_EQ(Fatal_loop, 0);
}

TEST_F(Messages, RoutinesWriteTheirPrefixAndFlush) {
  struct Case {
    const char *name;
    std::function<void()> call;
    const char *expected;
  };
  // Inform is given a "%d" without an argument and must write it unchanged: it takes plain text,
  // while Output, Erreur and Warning take a format.
  const Case cases[] = {
      {"Output", [] { Output("%d-%s", 42, "x"); }, "42-x"},
      {"Outputc", [] { Outputc('q'); }, "q"},
      {"Inform", [] { Inform("100%d sure\n"); }, "100%d sure\n"},
      {"Erreur", [] { Erreur("bad %u\n", 3u); }, "Error: bad 3\n"},
      {"Warning", [] { Warning("odd %.1f\n", 1.5); }, "#C Warning: odd 1.5\n"},
  };
  for (const Case &c : cases) {
    // A new stream for each case, so that the expected text is the whole output and not a suffix
    // of it.
    MemStream log;
    log_output = log.get();
    c.call();
    // flushed_text() sees only flushed output.
    EXPECT_EQ(log.flushed_text(), c.expected) << c.name;
  }
}

TEST_F(Messages, OutputReturnsWhatTheFlushReturns) {
  MemStream log;
  log_output = log.get();
  EXPECT_EQ(Output("fine\n"), 0);

  // A stream whose write hook refuses all data, so the flush inside Output fails and its EOF must
  // come back as Output's result.
  cookie_io_functions_t failing{};
  failing.write = [](void *, const char *, size_t) -> ssize_t { return -1; };
  FILE *broken = fopencookie(nullptr, "w", failing);
  ASSERT_NE(broken, nullptr);
  log_output = broken;
  EXPECT_EQ(Output("lost\n"), EOF);
  // The global leaves the broken stream before that stream is closed, so it does not hold a closed
  // stream.
  log_output = log.get();
  std::fclose(broken);
}

TEST_F(Messages, InformWhenQuietWritesNothingAndDoesNotFlush) {
  MemStream log;
  log_output = log.get();
  // Written directly and left in the buffer as a probe: if the quiet Inform flushed, "pending "
  // would show up in the first check. The later Inform flushes both pieces together.
  std::fputs("pending ", log_output);
  want_quiet = 1;
  Inform("hidden\n");
  EXPECT_EQ(log.flushed_text(), "");
  want_quiet = 0;
  Inform("shown\n");
  EXPECT_EQ(log.flushed_text(), "pending shown\n");
}

TEST_F(Messages, PerrorAppendsTheSystemTextAndClearsErrno) {
  MemStream log;
  log_output = log.get();
  errno = ENOENT;
  Perror("open %s", "f.txt");
  // Checked before anything else is called, since reading the stream or building the expected
  // string could change errno.
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(log.flushed_text(), std::string("open f.txt : ") + std::strerror(ENOENT) + "\n");
}

TEST_F(Messages, StderrWritesThePelkStderrStream) {
  MemStream log, diag;
  log_output = log.get();
  pelk_stderr = diag.get();
  Stderr("<%d>", 128);
  EXPECT_EQ(diag.flushed_text(), "<128>");
  EXPECT_EQ(log.flushed_text(), "");

  // Before the library initialisation sets it, the standard error stream stands in.
  pelk_stderr = nullptr;
  testing::internal::CaptureStderr();
  Stderr("early %s\n", "note");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "early note\n");
}

// Each call exchanges log_output and remember_log_output and returns the stream that was the log
// before it. From (first, second) the first call returns first and leaves (second, first); the
// next returns second and restores the start.
TEST_F(Messages, SwitchOutputTwiceRestoresTheLogStream) {
  MemStream first, second;
  log_output = first.get();
  remember_log_output = second.get();
  EXPECT_EQ(switch_Output(), first.get());
  EXPECT_EQ(log_output, second.get());
  EXPECT_EQ(remember_log_output, first.get());
  Output("to second");
  EXPECT_EQ(switch_Output(), second.get());
  EXPECT_EQ(log_output, first.get());
  EXPECT_EQ(remember_log_output, second.get());
  EXPECT_EQ(second.flushed_text(), "to second");
  EXPECT_EQ(first.flushed_text(), "");
}

TEST_F(Messages, LastInfoWritesTheTimeLineOnlyWhenAsked) {
  MemStream log;
  log_output = log.get();
  // This value gives the "3.50" in the fixed tail that is_time_line looks for.
  total_serveur = 3.5f;
  want_time = 0;
  last_info();
  EXPECT_EQ(log.flushed_text(), "");
  want_time = 1;
  last_info();
  EXPECT_TRUE(is_time_line(log.flushed_text())) << log.flushed_text();
}

// Which of three files each stream holds (-1: none) and which files close_file must close.
struct CloseCase {
  const char *name;
  int want_log, interactive;
  int log, axiom, lisp, caspi, input;
  bool closed[3];
};

// Asks about the descriptor number because a FILE pointer may not be used after fclose. The answer
// holds only while no new file is opened after the close, since the system may hand out the same
// number again.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(Messages, CloseFileClosesEachStreamOnce) {
  // The rows fix when a stream is closed. The log goes only with want_log, or when it is also the
  // axiom stream, as in the first row where want_log is 0. The input goes only when interactive is
  // 0. Rows that share an index put one stream in several globals, which must lead to a single
  // fclose.
  const CloseCase cases[] = {
      {"log and axiom are one stream, also the lisp stream", 0, 1, 0, 0, 0, -1, -1, {true, false, false}},
      {"same stream with want_log", 1, 1, 0, 0, -1, -1, -1, {true, false, false}},
      {"log kept without want_log, axiom closed", 0, 1, 0, 1, -1, -1, -1, {false, true, false}},
      {"log closed with want_log", 1, 1, 0, 1, -1, -1, -1, {true, true, false}},
      {"no axiom stream", 0, 1, 0, -1, -1, -1, -1, {false, false, false}},
      {"lisp and caspi streams", 0, 1, -1, -1, 1, 2, -1, {false, true, true}},
      {"input kept while interactive", 0, 1, -1, -1, -1, -1, 2, {false, false, false}},
      {"input closed when not interactive", 0, 0, -1, -1, -1, -1, 2, {false, false, true}},
      {"every global on one stream", 1, 0, 0, 0, 0, 0, 0, {true, false, false}},
  };
  for (const CloseCase &c : cases) {
    FILE *streams[3];
    int fds[3];
    for (int i = 0; i < 3; ++i) {
      streams[i] = std::tmpfile();
      ASSERT_NE(streams[i], nullptr);
      // Taken while the stream is open, because fileno cannot be asked once close_file has closed
      // it.
      fds[i] = fileno(streams[i]);
    }
    auto pick = [&](int i) { return i < 0 ? nullptr : streams[i]; };
    want_log = c.want_log;
    interactive = c.interactive;
    log_output = pick(c.log);
    remember_log_output = pick(c.log);
    axiom_output = pick(c.axiom);
    lisp_file = pick(c.lisp);
    caspi_output = pick(c.caspi);
    file = pick(c.input);
    pelk_stderr = nullptr;

    close_file();

    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(!is_open(fds[i]), c.closed[i]) << c.name << ", file " << i;
    // No global is left holding a closed stream.
    for (FILE *global : {log_output, remember_log_output, axiom_output, lisp_file, caspi_output, file})
      for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(!c.closed[i] || global != streams[i]) << c.name;
    // Closes what close_file was expected to leave open; the others are skipped because a second
    // fclose is undefined behaviour. The globals are set again by the next case or by TearDown.
    for (int i = 0; i < 3; ++i)
      if (!c.closed[i])
        std::fclose(streams[i]);
  }
}

// A temporary file for a death test's log; the parent reads it after the child ended.
class FatalLog {
public:
  FatalLog() {
    std::string pattern = testing::TempDir() + "pelk_fatal_XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    // Its descriptor is closed at once because the child opens the file again by path.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = buffer.data();
  }
  // Runs in the parent. The child ends through an exit, which does not destroy the test's locals,
  // so the file is still there to be read.
  ~FatalLog() { unlink(path_.c_str()); }
  const char *path() const { return path_.c_str(); }
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

private:
  std::string path_;
};

using MessagesDeathTest = Messages;

TEST_F(MessagesDeathTest, FatalReportsClosesAndExitsWithStatus3) {
  struct Case {
    const char *name;
    int want_time, want_log;
    bool axiom_is_log;
  };
  const std::string message = "#error (fatal): disk 7 full\n";
  const Case cases[] = {
      {"default options", 0, 0, false},
      {"time line", 1, 0, false},
      {"log is the result stream", 0, 1, true},
  };
  // The globals are set inside the EXPECT_EXIT statement, so only the child sees them and the next
  // case starts from the parent's unchanged values.
  for (const Case &c : cases) {
    FatalLog log;
    EXPECT_EXIT(
        {
          log_output = std::fopen(log.path(), "w");
          want_time = c.want_time;
          want_log = c.want_log;
          total_serveur = 3.5f;
          if (c.axiom_is_log)
            axiom_output = log_output;
          Fatal("disk %d full\n", 7);
        },
        testing::ExitedWithCode(3), "")
        << c.name;
    std::string text = log.text();
    // An ASSERT, because the substr below throws when the text is shorter than the message.
    ASSERT_EQ(text.compare(0, message.size(), message), 0) << c.name << ": " << text;
    std::string rest = text.substr(message.size());
    if (c.want_time)
      EXPECT_TRUE(is_time_line(rest)) << c.name << ": " << text;
    else
      EXPECT_EQ(rest, "") << c.name;
  }
}

TEST_F(MessagesDeathTest, FatalMessageReachesTheErrorStreamWhenItIsTheLog) {
  // The pattern is searched for within the child's error output, so the anchors are what rule out
  // extra text before or after the message, or the message written twice.
  EXPECT_EXIT(
      {
        log_output = stderr;
        Fatal("%s n'est pas une variable !\n", "t");
      },
      testing::ExitedWithCode(3), "^#error \\(fatal\\): t n'est pas une variable !\n$");
}

// These two stream hooks have no return statement: they rely on Fatal ending the process.
ssize_t fatal_on_write(void *, const char *, size_t) { Fatal("again on write\n"); }
int fatal_on_close(void *) { Fatal("again on close\n"); }

TEST_F(MessagesDeathTest, FatalDuringTheReportExitsWithStatus5AndAddsNothing) {
  // A stream whose closing raises a second fatal error while close_file runs.
  FatalLog log;
  // The first Fatal writes its message, then close_file closes lisp_file, whose close hook calls
  // Fatal again. Status 5 instead of 3 shows that the nested call was recognised.
  EXPECT_EXIT(
      {
        log_output = std::fopen(log.path(), "w");
        cookie_io_functions_t trap{};
        trap.close = fatal_on_close;
        lisp_file = fopencookie(nullptr, "w", trap);
        Fatal("first %s\n", "error");
      },
      testing::ExitedWithCode(5), "");
  EXPECT_EQ(log.text(), "#error (fatal): first error\n");

  // A log stream whose every write raises a fatal error: the time line of last_info triggers it,
  // and so does the final flush of the second one.
  EXPECT_EXIT(
      {
        cookie_io_functions_t trap{};
        trap.write = fatal_on_write;
        log_output = fopencookie(nullptr, "w", trap);
        want_time = 1;
        Fatal("first\n");
      },
      testing::ExitedWithCode(5), "");
}

} // namespace
