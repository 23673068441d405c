// Whole runs of the two server programs on broken text inputs and arguments: each must end with its
// message and status 3, never with a basis of some other system and status 0. Inputs that are only
// unusual (zero terms, cancelling polynomials) must give the basis of the system they mean.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pelk/server/child_process.h"

#ifndef PELK_SERVER_DIR
#error "PELK_SERVER_DIR names the directory of the server programs"
#endif

namespace {

// Runs the program words[0] with the others as its arguments, in place of this (child) process.
[[noreturn]] void exec_words(std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(126);
}

struct RunCase {
  const char *name;
  const char *program; // "GFC" or "VGF"
  std::vector<std::string> args;
  // Written to in.txt in the run's directory when not null; "-read in.txt" is then passed last.
  const char *input;
  int status;
  // A line the output (standard output then standard error) must hold.
  const char *line;
};

pelk_test::ChildResult run(const RunCase &c, const pelk_test::TempDir &dir) {
  std::vector<std::string> words = {std::string(PELK_SERVER_DIR) + "/serveur_" + c.program};
  words.insert(words.end(), c.args.begin(), c.args.end());
  if (c.input != nullptr) {
    const std::string path = dir.file("in.txt");
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(c.input, f);
    std::fclose(f);
    words.push_back("-read");
    words.push_back(path);
  }
  return pelk_test::run_in_child([&] {
    // A run that never ends (an endless input) is stopped by the CPU limit, not the test's timeout.
    struct rlimit limit = {20, 20};
    setrlimit(RLIMIT_CPU, &limit);
    exec_words(words);
  });
}

bool has_line(const std::string &text, const std::string &line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

const char *const xy = "#vars [x,y]\n#list\n";

TEST(ServerMain, BrokenTextInputsEndTheRun) {
  const std::string cut_sign = std::string(xy) + "[x^2-";
  const std::string cut_item = std::string(xy) + "[x^2-1, x+y";
  const std::string cut_power = std::string(xy) + "[x^";
  const std::string closes = std::string(xy) + "x^2-1, y-1]]]]";
  const std::string twice = "#vars [x,y,x]\n#list\n[x]";
  const std::string unlucky = std::string(xy) + "[x-1,\n4294967291*x+y]";
  const RunCase cases[] = {
      {"cut after a sign", "GFC", {}, cut_sign.c_str(), 3, "#error (fatal): The input ends inside a list, line 3"},
      {"cut after a sign", "VGF", {}, cut_sign.c_str(), 3, "#error (fatal): The input ends inside a list, line 3"},
      {"cut after an item", "GFC", {}, cut_item.c_str(), 3, "#error (fatal): The input ends inside a list, line 3"},
      {"cut after an item", "VGF", {}, cut_item.c_str(), 3, "#error (fatal): The input ends inside a list, line 3"},
      {"cut after a caret", "GFC", {}, cut_power.c_str(), 3, "#error (fatal): An exponent without digits, line 3"},
      {"cut after a caret", "VGF", {}, cut_power.c_str(), 3, "#error (fatal): An exponent without digits, line 3"},
      {"closing brackets only", "VGF", {}, closes.c_str(), 3, "#error (fatal): A ']' without its '[', line 3"},
      {"empty variable list", "GFC", {}, "#vars []\n#list\n[1]", 3, "#error (fatal): no variables"},
      {"no variable list", "VGF", {}, "#begin\n[1]", 3, "#error (fatal): no variables"},
      {"a name twice", "GFC", {}, twice.c_str(), 3, "#error (fatal): The variable x is declared twice, line 1"},
      {"NUL bytes", "VGF", {"-read", "/dev/zero"}, nullptr, 3, "#error (fatal): A NUL byte in the input, line 1"},
      // With three primes the largest 32-bit prime is one of several: its multiple is refused.
      {"a multiple of one prime", "VGF", {"-vect", "3"}, unlucky.c_str(), 3,
       "#error (fatal): A coefficient is divisible by the prime 4294967291 (polynomial ending on line 4): choose "
       "other primes"},
      {"demonstration of no variables", "GFC", {"0"}, nullptr, 3, "#error (fatal): no variables"},
      {"demonstration of a word", "VGF", {"abc"}, nullptr, 3, "#error (fatal): no variables"},
      {"Katsura of no variables", "VGF", {"-kat", "0"}, nullptr, 3, "#error (fatal): no variables"},
      {"demonstration of a number and a word", "GFC", {"3x"}, nullptr, 3,
       "#error (fatal): 3x is not a number of variables"},
  };
  for (const RunCase &c : cases) {
    pelk_test::TempDir dir;
    pelk_test::ChildResult r = run(c, dir);
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.program;
    EXPECT_TRUE(has_line(r.out + r.err, c.line)) << c.name << " " << c.program << "\n" << r.out << r.err;
  }
}

TEST(ServerMain, ZeroTermsAndPolynomialsAreDropped) {
  const std::string cancels = std::string(xy) + "[x*y-x*y, y^2-x]";
  const std::string zeros = std::string(xy) + "[0*x^2+y, 0, x-1]";
  const std::string prime = std::string(xy) + "[65521*x^2+y, x-1]";
  const std::vector<std::string> quiet = {"-quiet", "-no-hilbert"};
  const RunCase cases[] = {
      // The cancelling polynomial used to end the list: the basis of [] was printed.
      {"a polynomial that cancels", "GFC", quiet, cancels.c_str(), 0, "[y^2+65520*x]"},
      {"a polynomial that cancels", "VGF", quiet, cancels.c_str(), 0, "[y^2+4294967290*x]"},
      // Zero terms used to reach the basis code, which stopped on "not inversible".
      {"zero terms", "GFC", quiet, zeros.c_str(), 0, "[x+65520,y]"},
      {"zero terms", "VGF", quiet, zeros.c_str(), 0, "[x+4294967290,y]"},
      {"the zero ideal", "VGF", quiet, "#vars [x]\n#list\n[0]", 0, "[]"},
      {"the prime as a coefficient", "GFC", quiet, prime.c_str(), 0, "[x+65520,y]"},
  };
  for (const RunCase &c : cases) {
    pelk_test::TempDir dir;
    pelk_test::ChildResult r = run(c, dir);
    EXPECT_EQ(r.status, c.status) << c.name << " " << c.program;
    EXPECT_TRUE(has_line(r.out, c.line)) << c.name << " " << c.program << "\n" << r.out << r.err;
  }
}

TEST(ServerMain, UnusedPrimesAreReported) {
  const std::vector<std::string> quiet = {"-quiet", "-no-hilbert"};
  const RunCase cases[] = {
      {"-prime", "VGF", {"-prime", "65521", "-quiet", "-no-hilbert"}, "#vars [x]\n#list\n[x]", 0,
       "#C Warning: -prime 65521 is not used by the multi-modular server: it computes modulo its table of primes "
       "(-vect, -offset)"},
      {"#coeffring modulo", "VGF", quiet, "#vars [x]\n#coeffring modulo 4\n#list\n[x]", 0,
       "#C Warning: The prime 4 of line 2 is not used: the multi-modular server computes modulo its own primes"},
  };
  for (const RunCase &c : cases) {
    pelk_test::TempDir dir;
    pelk_test::ChildResult r = run(c, dir);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(has_line(r.out, c.line)) << c.name << "\n" << r.out << r.err;
  }
}

} // namespace

namespace {

// A program (words[0]) run in the background, its output to files of dir named after tag.
pid_t start_program(const pelk_test::TempDir &dir, const std::string &tag, std::vector<std::string> words) {
  const std::string out = dir.file(tag + ".out");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(out.c_str(), "a", stderr) == nullptr)
      _exit(125);
    exec_words(words);
  }
  return pid;
}

// The multi-modular server run in the background.
pid_t start(const pelk_test::TempDir &dir, const std::string &tag, std::vector<std::string> words) {
  words.insert(words.begin(), std::string(PELK_SERVER_DIR) + "/serveur_VGF");
  return start_program(dir, tag, std::move(words));
}

int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Names in dir that begin with prefix.
std::vector<std::string> names_from(const pelk_test::TempDir &dir, const std::string &prefix) {
  std::vector<std::string> found;
  if (DIR *d = opendir(dir.path.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0)
        found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

const std::vector<std::string> cyclic7 = {"-quiet", "-no-hilbert", "-nooutput", "7"};
const std::vector<std::string> katsura7 = {"-quiet", "-no-hilbert", "-nooutput", "-kat", "7"};

std::vector<std::string> saving(std::vector<std::string> words, const std::string &file) {
  words.insert(words.begin(), {"-save", file});
  return words;
}

// Two runs saving to one name at once: each writes a part of its own, so both complete, and the name
// ends holding the whole result of one of them; no part is left behind.
TEST(ServerMain, ConcurrentSavesToOneNameEachCompleteAWholeFile) {
  pelk_test::TempDir dir;
  ASSERT_EQ(finish(start(dir, "ref1", saving(cyclic7, dir.file("cyclic")))), 0);
  ASSERT_EQ(finish(start(dir, "ref2", saving(katsura7, dir.file("katsura")))), 0);
  const std::string cyclic = pelk_test::read_file(dir.file("cyclic"));
  const std::string katsura = pelk_test::read_file(dir.file("katsura"));
  ASSERT_NE(cyclic, katsura);
  const pid_t slow = start(dir, "slow", saving(cyclic7, dir.file("F")));
  const pid_t fast = start(dir, "fast", saving(katsura7, dir.file("F")));
  EXPECT_EQ(finish(fast), 0) << pelk_test::read_file(dir.file("fast.out"));
  EXPECT_EQ(finish(slow), 0) << pelk_test::read_file(dir.file("slow.out"));
  const std::string saved = pelk_test::read_file(dir.file("F"));
  EXPECT_TRUE(saved == cyclic || saved == katsura) << saved.size() << " bytes";
  EXPECT_EQ(names_from(dir, "F."), std::vector<std::string>{});
}

// A run that fails early, saving to the name another run is writing, takes away only what is its own.
TEST(ServerMain, FailedSaveLeavesAnotherRunsPart) {
  pelk_test::TempDir dir;
  ASSERT_EQ(finish(start(dir, "ref", saving(cyclic7, dir.file("cyclic")))), 0);
  const pid_t running = start(dir, "running", saving(cyclic7, dir.file("F")));
  EXPECT_EQ(finish(start(dir, "failing", {"-save", dir.file("F"), "-read", dir.file("absent.txt")})), 3);
  EXPECT_EQ(finish(running), 0) << pelk_test::read_file(dir.file("running.out"));
  EXPECT_EQ(pelk_test::read_file(dir.file("F")), pelk_test::read_file(dir.file("cyclic")));
  EXPECT_EQ(names_from(dir, "F."), std::vector<std::string>{});
}

// The window between a finished result and its file taking the saved name is a few system calls
// wide; strace can hold the server at the entry of one of them for as long as a signal needs to
// arrive. SIGTERM there ends the run with one of two outcomes: the new file whole and status 0, or
// the old file kept and status 3. (The run used to end with status 0 and the old file.)
TEST(ServerMain, SigtermWhileTheSavedFileIsCompletedLeavesOneOfTwoOutcomes) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::vector<std::string> cyclic4 = {"-quiet", "-no-hilbert", "-nooutput", "4"};
  pelk_test::TempDir dir;
  ASSERT_EQ(finish(start(dir, "ref", saving(cyclic4, dir.file("whole")))), 0);
  const std::string whole = pelk_test::read_file(dir.file("whole"));
  const struct {
    const char *call;
    long number; // on x86-64
  } stops[] = {{"fsync", 74}, {"rename", 82}};
  for (const auto &stop : stops) {
    SCOPED_TRACE(stop.call);
    const std::string pid_file = dir.file("pid"), saved = dir.file("F");
    std::remove(pid_file.c_str());
    FILE *f = std::fopen(saved.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    // A leak check cannot run under a tracer: a sanitized server is told not to try.
    std::vector<std::string> words = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-o", "/dev/null", "-e",
                                      std::string("trace=") + stop.call, "-e",
                                      std::string("inject=") + stop.call + ":delay_enter=3000000", "/bin/sh",
                                      "-c", "echo $$ >\"$0\"; exec \"$@\"", pid_file,
                                      std::string(PELK_SERVER_DIR) + "/serveur_VGF"};
    for (const std::string &w : saving(cyclic4, saved))
      words.push_back(w);
    const pid_t tracer = start_program(dir, "traced", words);
    // The server's pid, then the server held at the call.
    std::string pid;
    for (int i = 0; i < 2000 && pid.empty(); ++i, usleep(10000))
      pid = pelk_test::read_file(pid_file);
    ASSERT_FALSE(pid.empty());
    const pid_t server = static_cast<pid_t>(std::stol(pid));
    bool held = false;
    for (int i = 0; i < 2000 && !held; ++i, usleep(10000)) {
      const std::string call = pelk_test::read_file("/proc/" + std::to_string(server) + "/syscall");
      held = call.rfind(std::to_string(stop.number) + " ", 0) == 0;
    }
    ASSERT_TRUE(held);
    ASSERT_EQ(kill(server, SIGTERM), 0);
    const int status = finish(tracer);
    const std::string out = pelk_test::read_file(dir.file("traced.out"));
    const std::string now = pelk_test::read_file(saved);
    if (status == 0)
      EXPECT_TRUE(now == whole) << "status 0, and the saved file is not the new result: " << now.size()
                                << " bytes\n" << out;
    else {
      EXPECT_EQ(status, 3) << out;
      EXPECT_TRUE(now == "old") << "a failed run replaced the saved file\n" << out;
    }
    EXPECT_EQ(names_from(dir, "F."), std::vector<std::string>{});
  }
}

} // namespace
