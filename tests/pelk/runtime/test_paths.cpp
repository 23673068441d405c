// Home directory from the program's path, and the PATH search.
#include "pelk/runtime/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pelk/runtime/messages.h"
#include "runtime_support.h"

namespace {

// set_PELKHOME acts once per process and the PATH table is built once: every case runs in a fresh
// process of its own.
using PathsDeathTest = runtime_test::FreshProcessDeathTest;

// The home is the text before the last slash, so a trailing slash is simply cut off:
// "/usr/lib/pelk/" gives "/usr/lib/pelk". A relative program path gives a relative home, as
// "bin/prog" gives "bin".
TEST_F(PathsDeathTest, HomeIsTheDirectoryOfTheProgram) {
  const struct {
    const char *program;
    const char *home;
  } cases[] = {
      {"/usr/lib/pelk/serveur", "/usr/lib/pelk"},
      {"/serveur", ""},
      {"/usr/lib/pelk/", "/usr/lib/pelk"},
      {"bin/prog", "bin"},
      {"bin/", "bin"},
      {"./serveur__DMP__Dexp__GF", "."},
  };
  for (const auto &c : cases) {
    // The second set_PELKHOME must change nothing, or the child would print /other/place. The
    // child prints on stderr because that is the text EXPECT_EXIT matches, and the angle brackets
    // between ^ and $ make a stray slash at either end fail.
    EXPECT_EXIT(
        {
          set_PELKHOME(c.program);
          set_PELKHOME("/other/place/x");
          std::fprintf(stderr, "<%s>", get_PELKHOME());
          std::exit(0);
        },
        testing::ExitedWithCode(0), std::string("^<") + c.home + ">$")
        << c.program;
  }
}

TEST_F(PathsDeathTest, BareNameIsSearchedInPath) {
  // A name without a slash goes through PATH. Two homes are accepted because the place of sh
  // depends on the system.
  EXPECT_EXIT(
      {
        setenv("PATH", "/nonexistent:/bin:/usr/bin", 1);
        set_PELKHOME("sh");
        std::string home = get_PELKHOME();
        std::exit(home == "/bin" || home == "/usr/bin" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PathsDeathTest, HomeThatCannotBeDerivedIsFatal) {
  const struct {
    const char *program;
    const char *message;
  } cases[] = {
      {"~serveur", "Fail to find path in ~serveur \\[2\\]\n"},
      {"serveur", "Fail to find path in serveur \\[3\\]\n"},
      {nullptr, "Cannot find the home directory of Pelk\n"},
  };
  for (const auto &c : cases) {
    // The log goes to stderr so that the matcher sees the message. Reaching exit(0) means that no
    // error was fatal, which fails against the expected status 3.
    EXPECT_EXIT(
        {
          log_output = stderr;
          unsetenv("PATH");
          set_PELKHOME(c.program);
          std::exit(0);
        },
        testing::ExitedWithCode(3), c.message)
        << (c.program ? c.program : "(none)");
  }
}

TEST_F(PathsDeathTest, WhichCommandFindsExecutablesInPathOrder) {
  // Both results are freed by the caller, also for the missing name, which comes back unchanged. A
  // table rebuilt from the second PATH could not give /bin/sh.
  EXPECT_EXIT(
      {
        setenv("PATH", "/nonexistent:/bin", 1);
        char *sh = which_command("sh");
        char *missing = which_command("no_such_command_here");
        bool ok = std::string(sh) == "/bin/sh" && std::string(missing) == "no_such_command_here";
        std::free(sh);
        std::free(missing);
        // The table is kept: a later change of PATH is not seen.
        setenv("PATH", "/usr/bin", 1);
        char *again = which_command("sh");
        ok = ok && std::string(again) == "/bin/sh";
        std::free(again);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// No child process here: the home stays set in the test process afterwards. If the later call won,
// the home would be /another.
TEST(Paths, GivenHomePathIsKept) {
  set_path_PELKHOME("/given/home");
  set_PELKHOME("/another/prog");
  EXPECT_STREQ(get_PELKHOME(), "/given/home");
}

} // namespace
