// Splitting by factors: the univariate factorisation behind Ntl_factor against Singular's factorize
// (fixtures/lextri/factor.txt, make_factor.sing), in either block, and the polynomials it leaves whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "tests/pelk/algo/test_lextri_support.h"

namespace {

using namespace lextri_test;
using drivers_test::Dense;

// Both members stay text until the test runs, so that the variable can be renamed for either block
// before anything is parsed.
struct FactorCase {
  std::string f;
  std::vector<std::string> factors;
};

// A "case" record opens an entry and the "factor" records after it attach to the latest one, so a
// factor must never precede the first case in the fixture. Other tags are skipped.
std::vector<FactorCase> factor_cases() {
  std::vector<FactorCase> cases;
  for (const auto &[tag, rest] : fixture_records("factor.txt")) {
    if (tag == "case")
      cases.push_back({singular_text(rest), {}});
    else if (tag == "factor")
      cases.back().factors.push_back(singular_text(rest));
  }
  return cases;
}

// The fixture's polynomials are in x0 alone; the same in x1 (the second block).
std::string in_variable(std::string s, char v) {
  // The search resumes behind the name just rewritten. With v = '0' the text does not change, so
  // searching again from i would never end.
  for (size_t i = s.find("x0"); i != std::string::npos; i = s.find("x0", i + 2))
    s[i + 1] = v;
  return s;
}

class LextriFactor : public LextriTest {};

TEST_F(LextriFactor, DistinctIrreducibleFactorsAsSingularFindsThem) {
  const std::vector<FactorCase> cases = factor_cases();
  // An unreadable fixture yields no records at all, and the loops below would then pass without
  // checking anything.
  ASSERT_EQ(cases.size(), 11u);
  setup(2);
  const int saved = want_ntl_factor_split;
  for (char v : {'0', '1'}) {
    for (const FactorCase &c : cases) {
      SCOPED_TRACE(in_variable(c.f, v));
      LexPoly f = P::parse(in_variable(c.f, v));
      LexListList parts = Ntl_factor(f);
      std::vector<Dense> got, want;
      for (LexListList k = parts; k; k = k->next) {
        ASSERT_EQ(A::size_List_(k->list), 1u);
        got.push_back(P::dense(k->list->poly, 0));
      }
      for (const std::string &g : c.factors)
        want.push_back(P::dense(P::parse(in_variable(g, v)), 0));
      // The order of the factors is left open, so both sides are sorted. Repeated entries survive
      // the sort, so a factor returned twice makes the comparison fail.
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
      EXPECT_EQ(want_ntl_factor_split, saved);
    }
  }
}

// The first input would split as (x0 - x1)(x0 + x1), yet it must come back as a single part, and
// so must the constant.
TEST_F(LextriFactor, PolynomialsInSeveralVariablesStayWhole) {
  setup(2);
  for (const char *f : {"x0^2 - x1^2", "x0*x1 + 1", "7"}) {
    LexListList parts = Ntl_factor(P::parse(f));
    ASSERT_EQ(A::size_List_List_(parts), 1u) << f;
    EXPECT_EQ(P::dense(parts->list->poly, 0), P::dense(P::parse(f), 0)) << f;
  }
}

TEST_F(LextriFactor, SplitComponentsMakesOneTriangularSetPerFactor) {
  setup(2);
  const int saved = want_factor_decomp_step1;
  want_factor_decomp_step1 = 1;
  // (x1^2 - 1)(x1^2 + 3) below x0 - x1: 65521 is 1 mod 4 and -3 is a square there, so four factors.
  LexListList parts =
      split_components(A::cons_List_List_(P::parse_list({"x0 - x1^3", "x1^4 + 2*x1^2 - 3"}), nullptr));
  // The option is put back before the first assertion, since a failing ASSERT leaves the test at
  // once.
  want_factor_decomp_step1 = saved;
  ASSERT_EQ(A::size_List_List_(parts), 4u);
  for (LexListList k = parts; k; k = k->next) {
    SCOPED_TRACE(component_text(k->list));
    EXPECT_TRUE(triangular(k->list, 2));
    // Four components of degree 1 add up to 4, the degree 1 * 4 of the set that was split.
    EXPECT_EQ(degree(k->list), 1);
    for (const char *f : {"x0 - x1^3", "x1^4 + 2*x1^2 - 3"})
      EXPECT_TRUE(reduces_to_zero(P::parse(f), k->list)) << f;
  }
}

} // namespace
