// History files of the sugar package, in both builds: a record replays to the same basis, is only
// found under its name once complete, and a replay recorded for another input, other options or
// other primes is refused with a message and the basis computed instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <glob.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/algo/test_sugar_support.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

using namespace sugar_test;

const std::vector<std::string> vars = {"x", "y", "z"};
const std::vector<std::string> system_a = {"x^2+y*z-1", "y^2+x*z-2", "z^2+x*y-3"};
const std::vector<std::string> system_b = {"x^2+y*z-1", "y^2+x*z-2", "z^2+x*y-5"};

bool exists(const char *path) { return access(path, F_OK) == 0; }
// A record's part beside it ("pelk.Whistory.gz.part." and a suffix), left behind.
bool any_part_left() {
  glob_t g;
  const bool found = glob("pelk.Whistory.gz.part*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
  globfree(&g);
  return found;
}

template <class B> class SugarHistory : public testing::Test {
protected:
  using A = typename B::A;
  using S = typename B::S;

  void SetUp() override {
    char tmpl[] = "/tmp/sugar_history_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    saved_quiet = want_quiet;
    want_quiet = 1;
    use({65521, 32003});
  }
  void TearDown() override {
    keep_pools<A, S>();
    want_save_hist = 0;
    want_use_hist = 0;
    want_quiet = saved_quiet;
    for (const char *f : {"pelk.Whistory.gz", "pelk.Rhistory"})
      std::remove(f);
    EXPECT_EQ(chdir(cwd), 0);
    rmdir(dir.c_str());
  }
  void use(const std::vector<uint32_t> &primes) { setup<A, S>(3, 0, primes); }
  std::vector<std::string> basis(const std::vector<std::string> &sys) {
    auto *b = S::minGbasis_(S::gbasis_(build<A>(vars, sys), 0, 0, nullptr));
    return digest<A>(b, 3, 0);
  }
  // Records a run of sys and installs the record as the replay file.
  std::vector<std::string> record(const std::vector<std::string> &sys) {
    want_save_hist = 1;
    auto b = basis(sys);
    want_save_hist = 0;
    EXPECT_TRUE(exists("pelk.Whistory.gz"));
    EXPECT_FALSE(any_part_left());
    EXPECT_EQ(std::rename("pelk.Whistory.gz", "pelk.Rhistory"), 0);
    return b;
  }
  // A replayed run of sys and what it wrote on the log.
  std::vector<std::string> replay(const std::vector<std::string> &sys, std::string &log) {
    want_use_hist = 1;
    std::vector<std::string> b;
    log = capture_log([&] { b = basis(sys); });
    want_use_hist = 0;
    return b;
  }

  std::string dir;
  char cwd[4096];
  int saved_quiet = 0;
};
TYPED_TEST_SUITE(SugarHistory, Builds);

TYPED_TEST(SugarHistory, ARecordReplaysToTheSameBasis) {
  const auto recorded = this->record(system_a);
  std::string log;
  EXPECT_EQ(this->replay(system_a, log), recorded);
  EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
}

TYPED_TEST(SugarHistory, ReplayedResultsAreTakenInsteadOfComputed) {
  const auto recorded = this->record(system_a);
  // The same header, then "reduces to zero" for every pair: no pair adds to the inputs.
  {
    RCBUS r("pelk.Rhistory");
    Messages m;
    int lo, hi;
    r >> m >> lo >> hi;
    ASSERT_EQ(m, MSG_PELK_Begin);
    r.kill();
    WCBUS w("pelk.Rhistory.tmp");
    w << MSG_PELK_Begin << lo << hi;
    for (int k = 0; k < 100; ++k)
      w << MSG_PELK_NIL;
    w << MSG_PELK_QUIT;
    w.kill();
  }
  ASSERT_EQ(std::rename("pelk.Rhistory.tmp.gz", "pelk.Rhistory"), 0);
  std::string log;
  const auto replayed = this->replay(system_a, log);
  EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
  EXPECT_NE(replayed, recorded);
  EXPECT_EQ(replayed.size(), system_a.size()) << "the inputs alone";
}

TYPED_TEST(SugarHistory, AReplayOfAnotherInputIsRefusedAndTheBasisComputed) {
  this->record(system_a);
  const auto expected = this->basis(system_b);
  std::string log;
  EXPECT_EQ(this->replay(system_b, log), expected);
  EXPECT_NE(log.find("pelk.Rhistory was recorded for another input, options or primes"), std::string::npos)
      << log;
}

TYPED_TEST(SugarHistory, AReplayOfOtherPrimesOrOptionsIsRefused) {
  this->record(system_a);
  std::string log;
  this->use({32003, 65521});
  const auto expected = this->basis(system_a);
  EXPECT_EQ(this->replay(system_a, log), expected);
  EXPECT_NE(log.find("recorded for another input"), std::string::npos) << log;

  this->use({65521, 32003});
  const int saved = want_sugar_strag;
  want_sugar_strag = 0;
  this->replay(system_a, log);
  want_sugar_strag = saved;
  EXPECT_NE(log.find("recorded for another input"), std::string::npos) << log;
}

TYPED_TEST(SugarHistory, AMissingOrForeignReplayFileLeavesTheRunToCompute) {
  const auto expected = this->basis(system_a);
  std::string log;
  EXPECT_EQ(this->replay(system_a, log), expected) << "no replay file";
  // A gzip stream that holds only the end mark, without the record's header.
  {
    WCBUS w("pelk.Rhistory.tmp");
    w << MSG_PELK_QUIT;
    w.kill();
  }
  ASSERT_EQ(std::rename("pelk.Rhistory.tmp.gz", "pelk.Rhistory"), 0);
  EXPECT_EQ(this->replay(system_a, log), expected);
  EXPECT_NE(log.find("recorded for another input"), std::string::npos) << log;
}

} // namespace
