// Programs run from an argument vector: their status comes back, no shell reads their words, and
// they never get our input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelk/runtime/child_process.h"

namespace {

int run(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  return run_program(argv.data());
}

TEST(ChildProcess, RunProgramGivesTheExitStatus) {
  struct Case {
    const char *name;
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {"success", {"true"}, 0},
      {"failure", {"sh", "-c", "exit 3"}, 3},
      {"missing program", {"/nonexistent/program"}, -1},
      {"ended by a signal", {"sh", "-c", "kill -TERM $$"}, -1},
      {"words reach the program unparsed", {"test", "a; exit 7", "=", "a; exit 7"}, 0},
      {"input is empty, not ours", {"sh", "-c", "read line; test $? -ne 0"}, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(run(c.argv), c.status) << c.name;
}

} // namespace
