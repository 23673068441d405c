// Reduced bases of the sugar package against Singular's (fixtures/sugar/, made by make_fixtures.py):
// cyclic-5/6, katsura-4..7, the binary system (inconsistent and homogeneous forms), seeded random
// systems, and the two-block order. The single-prime build runs once per prime below 65535; the
// multi-modular build runs once over all the case's primes as one vector and is compared prime by
// prime. The two-block cases exist in the single-prime build only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelk/runtime/options.h"
#include "tests/pelk/algo/test_sugar_support.h"

namespace {

using namespace sugar_test;

const char *const case_names[] = {"cyclic5",  "cyclic6",  "katsura4",        "katsura5",       "katsura6",
                                  "katsura7", "binary8",  "binary8h",        "random1",        "random2",
                                  "random3",  "katsura5_block3", "cyclic5_block2", "random4_block2"};

std::string fixture_path(const std::string &name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/fixtures/sugar/" + name + ".txt";
}

class SugarBases : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    saved_quiet = want_quiet;
    want_quiet = 1;
    ASSERT_TRUE(read_case(fixture_path(GetParam()), c)) << "fixture " << GetParam();
  }
  void TearDown() override {
    keep_pools<DrlA, DrlS>();
    keep_pools<BigA, BigS>();
    want_quiet = saved_quiet;
  }
  int saved_quiet = 0;
  Case c;
};

TEST_P(SugarBases, SinglePrimeBuildEqualsSingular) {
  for (unsigned k = 0; k < c.primes.size(); ++k) {
    if (c.primes[k] >= 65535)
      continue;
    Case one = c;
    one.primes = {c.primes[k]};
    auto *basis = reduced_basis<DrlA, DrlS>(one);
    EXPECT_EQ(digest<DrlA>(basis, unsigned(c.vars.size()), 0), c.expected[k])
        << c.name << " modulo " << c.primes[k];
  }
}

TEST_P(SugarBases, MultiModularBuildEqualsSingularPerPrime) {
  if (c.block != 0)
    GTEST_SKIP() << "the multi-modular build has one block";
  auto *basis = reduced_basis<BigA, BigS>(c);
  for (unsigned k = 0; k < c.primes.size(); ++k)
    EXPECT_EQ(digest<BigA>(basis, unsigned(c.vars.size()), k), c.expected[k])
        << c.name << " modulo " << c.primes[k];
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SugarBases, testing::ValuesIn(case_names),
                         [](const testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
