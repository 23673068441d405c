// Help texts through a pager: the texts against golden files through a stub pager, the choice of
// the pager on PATH, and a pager that quits early.
#include "tests/pelk/server/each_build/server_test.h"

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/flags.h"
#include "pelk/server/help.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::read_file;
using pelk_test::run_in_child;
using pelk_test::run_options;

void write_script(const std::string &path, const std::string &body, mode_t mode = 0755) {
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
  std::fclose(f);
  chmod(path.c_str(), mode);
}

#if PELK_VGF
const char *help_golden = PELK_TEST_GOLDEN_DIR "/help_vgf.txt";
#else
const char *help_golden = PELK_TEST_GOLDEN_DIR "/help_gfc.txt";
#endif

struct HelpCase {
  const char *option;
  const char *golden;
  // What "-help" alone writes on the log stream.
  const char *log;
};

TEST(SERVER_SUITE(Help), TextsReachThePagerAndTheRunGoesOn) {
  const HelpCase cases[] = {
      {"-help", help_golden, "#C Warning: Help file not correctly installed\n"},
      {"-help-protocol", PELK_TEST_GOLDEN_DIR "/help_protocol.txt", ""},
      {"-help-output", PELK_TEST_GOLDEN_DIR "/help_output.txt", ""},
  };
  for (const HelpCase &c : cases) {
    pelk_test::TempDir dir;
    std::string capture = dir.file("paged");
    write_script(dir.file("less"), "exec /bin/cat > '" + capture + "'");
    pelk_test::ChildResult r = run_in_child([&] {
      setenv("PATH", dir.path.c_str(), 1);
      std::vector<std::string> left = run_options(srv::flags, {c.option, "-quiet", "next"});
      Output("left %zu, quiet %d\n", left.size(), want_quiet);
    });
    EXPECT_EQ(r.status, 0) << c.option;
    EXPECT_EQ(r.out, std::string(c.log) + "left 1, quiet 1\n") << c.option;
    std::string expected = read_file(c.golden);
    ASSERT_FALSE(expected.empty()) << c.golden;
    EXPECT_EQ(read_file(capture), expected) << c.option;
  }
}

// The usage text is the user's only list of options: every name it gives, with a word for each
// argument it shows, is taken by the option loop (the informative options page or end the run, see
// above).
TEST(SERVER_SUITE(Help), EveryOptionTheHelpNamesIsAccepted) {
  const std::regex entry("^  (-[^ ]+)((?: <[a-z]+>)*)");
  std::istringstream text(read_file(help_golden));
  int named = 0;
  for (std::string line; std::getline(text, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, entry))
      continue;
    const std::string name = m[1];
    if (name.rfind("-help", 0) == 0 || name == "-version")
      continue;
    ++named;
    std::vector<std::string> words{name};
    for (size_t at = 0; (at = m[2].str().find('<', at)) != std::string::npos; ++at)
      words.push_back("2");
    words.push_back("next");
    pelk_test::ChildResult r = run_in_child([&] {
      std::vector<std::string> left = run_options(srv::flags, words);
      std::printf("left %zu\n", left.size());
    });
    EXPECT_EQ(r.status, 0) << name << ": " << r.out;
    EXPECT_NE(r.out.find("left 1\n"), std::string::npos) << name << ": " << r.out;
  }
  EXPECT_GT(named, 0) << help_golden;
}

struct PagerCase {
  // Scripts of the first and second PATH directory: name and whether it may be run.
  std::vector<std::pair<std::string, bool>> first, second;
  std::string chosen;
};

TEST(SERVER_SUITE(Help), PagerIsTheFirstChoiceFoundOnPath) {
  const PagerCase cases[] = {
      {{{"less", true}, {"more", true}}, {}, "1/less"},
      {{{"more", true}}, {{"less", true}}, "2/less"},
      {{{"less", false}, {"more", true}}, {{"less", true}}, "2/less"},
      {{{"less", false}, {"more", true}}, {}, "1/more"},
  };
  for (const PagerCase &c : cases) {
    pelk_test::TempDir dir;
    std::string capture = dir.file("who");
    mkdir(dir.file("1").c_str(), 0755);
    mkdir(dir.file("2").c_str(), 0755);
    for (auto [list, sub] : {std::pair{&c.first, "1"}, std::pair{&c.second, "2"}})
      for (const auto &[name, runnable] : *list)
        write_script(dir.file(std::string(sub) + "/" + name),
                     "/bin/cat > /dev/null; echo " + std::string(sub) + "/" + name + " > '" + capture + "'",
                     runnable ? 0755 : 0644);
    pelk_test::ChildResult r = run_in_child([&] {
      setenv("PATH", (dir.file("1") + ":" + dir.file("2")).c_str(), 1);
      run_options(srv::flags, {"-help-output"});
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(capture), c.chosen + "\n");
  }
}

TEST(SERVER_SUITE(Help), NoPagerIsFatal) {
  pelk_test::ChildResult r = run_in_child([] {
    const char *const none[] = {"no-such-pager", "/no/such/dir/more"};
    srv::start_pager(none, 2);
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "#error (fatal): Help file not correctly installed: cannot find more or less\n");
}

// A pager that quits before reading: writing into it fails instead of ending the process, and the
// SIGPIPE action is the previous one again once the pager is closed.
TEST(SERVER_SUITE(Help), PagerQuittingEarlyDoesNotEndTheRun) {
  pelk_test::TempDir dir;
  write_script(dir.file("less"), "exit 0");
  pelk_test::ChildResult r = run_in_child([&] {
    setenv("PATH", dir.path.c_str(), 1);
    FILE *out = srv::more_pipe();
    char chunk[1024] = {};
    int writes = 0;
    while (writes < 100000 && std::fwrite(chunk, 1, sizeof chunk, out) == sizeof chunk &&
           std::fflush(out) == 0)
      ++writes;
    srv::close_pipe();
    struct sigaction now;
    sigaction(SIGPIPE, nullptr, &now);
    std::printf("write failed %d, default again %d\n", writes < 100000, now.sa_handler == SIG_DFL);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "write failed 1, default again 1\n");
}

} // namespace
