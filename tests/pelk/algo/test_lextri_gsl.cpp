// Rational univariate forms: the conversion against Singular's (fixtures/lextri/gsl.txt,
// make_gsl.sing) and the small example worked by hand, the way back, the lists left unconverted,
// the timing line, and the failures of both builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "pelk/algo/lextri/GSL.h"
#include "tests/pelk/algo/test_lextri_support.h"

namespace {

using namespace lextri_test;
using drivers_test::Dense;

struct GslCase {
  std::string name;
  unsigned nvars = 0;
  // The shape form as given, its rational form (f first), and the shape form as it comes back.
  std::vector<std::string> shape, rational, back;
};

std::vector<GslCase> gsl_cases() {
  std::vector<GslCase> cases;
  // t = x1: the monic derivative is t^2 - 1, and -t*(t^2 - 1) reduces to -2t + 1 modulo f.
  cases.push_back({"hand",
                   2,
                   {"x0 - x1", "x1^3 - 3*x1 + 1"},
                   {"x1^3 - 3*x1 + 1", "x0 - 2*x1 + 1"},
                   {"x0 - x1", "x1^3 - 3*x1 + 1"}});
  GslCase c;
  for (const auto &[tag, rest] : fixture_records("gsl.txt")) {
    if (tag == "case") {
      c = GslCase{};
      c.name = rest.substr(0, rest.find(' '));
      c.nvars = unsigned(std::stoul(rest.substr(rest.find(' ') + 1)));
    } else if (tag == "S") {
      c.shape.push_back(singular_text(rest));
    } else if (tag == "R") {
      c.rational.push_back(singular_text(rest));
    } else if (tag == "end") {
      // Singular lists the basis from the smallest leading term up; the sorted copy the other way.
      c.back.assign(c.shape.rbegin(), c.shape.rend());
      cases.push_back(c);
    }
  }
  return cases;
}

std::vector<Dense> dense_list(LexList l) {
  std::vector<Dense> r;
  for (; l; l = l->next)
    r.push_back(P::dense(l->poly, 0));
  return r;
}
std::vector<Dense> dense_list(const std::vector<std::string> &texts) {
  LexList l = P::parse_list(texts);
  std::vector<Dense> r = dense_list(l);
  A::kill_all_List_(l);
  return r;
}

class LextriGsl : public LextriTest {};

TEST_F(LextriGsl, RationalFormAndBackAgainstSingular) {
  const std::vector<GslCase> cases = gsl_cases();
  ASSERT_EQ(cases.size(), 2u) << "the fixture file holds one case";
  for (const GslCase &c : cases) {
    SCOPED_TRACE(c.name);
    setup(c.nvars);
    LexList shape = P::parse_list(c.shape);
    LexList rational = GSL_form(shape);
    EXPECT_EQ(dense_list(rational), dense_list(c.rational));
    EXPECT_EQ(dense_list(shape), dense_list(c.shape)) << "the list form leaves its input alone";

    LexList back = GSL_unform(rational);
    EXPECT_EQ(dense_list(back), dense_list(c.back));
    EXPECT_EQ(dense_list(rational), dense_list(c.rational)) << "the way back leaves its input alone";

    LexList in_place = shape;
    EXPECT_EQ(GSL_form(&in_place), 1);
    EXPECT_NE(in_place, shape);
    EXPECT_EQ(dense_list(in_place), dense_list(c.rational));
    for (LexList l : {shape, rational, back, in_place})
      A::kill_all_List_(l);
  }
}

TEST_F(LextriGsl, ListsWithoutAnEliminatingPolynomialOfThreeTermsStayAsTheyAre) {
  setup(2);
  struct Case {
    std::vector<std::string> in, sorted;
  } cases[] = {
      {{"x1^3 - 3*x1 + 1"}, {"x1^3 - 3*x1 + 1"}},
      {{"x1^2 - 2", "x0 - x1"}, {"x0 - x1", "x1^2 - 2"}},
      {{"x1 + 4", "x0^2 + x0 + 1"}, {"x0^2 + x0 + 1", "x1 + 4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in[0]);
    LexList l = P::parse_list(c.in);
    EXPECT_EQ(dense_list(GSL_form(l)), dense_list(c.sorted));
    EXPECT_EQ(dense_list(GSL_unform(l)), dense_list(c.sorted));
    LexList same = l;
    EXPECT_EQ(GSL_form(&same), 0);
    EXPECT_EQ(same, l);
    EXPECT_EQ(dense_list(l), dense_list(c.in));
  }
}

TEST_F(LextriGsl, TimingLineOnlyWithPipe2) {
  setup(2);
  const int saved = want_pipe2;
  for (int pipe2 : {0, 1}) {
    want_pipe2 = pipe2;
    const size_t before = log_stream.text().size();
    GSL_form(P::parse_list({"x0 - x1", "x1^3 - 3*x1 + 1"}));
    LexList l = P::parse_list({"x0 - x1", "x1^3 - 3*x1 + 1"});
    GSL_form(&l);
    const std::string written = log_stream.text().substr(before);
    size_t lines = 0;
    for (size_t at = 0; (at = written.find("Time RR: ", at)) != std::string::npos; ++at)
      ++lines;
    EXPECT_EQ(lines, pipe2 ? 2u : 0u) << written;
    EXPECT_EQ(written.find_first_not_of("Time RR:0123456789. sec\n"), std::string::npos) << written;
  }
  want_pipe2 = saved;
}

TEST_F(LextriGsl, InPlaceFormRefusesAnEliminatingPolynomialFreeOfTheLastVariable) {
  setup(2);
  // The smallest element is in x0 alone: its derivative in x1 is zero.
  LexList l = P::parse_list({"x0^3 + x1", "x0^2 + x0 + 1"});
  EXPECT_FATAL(GSL_form(&l), "The derivative should not be 0!");
}

TEST_F(LextriGsl, WayBackReportsAnEliminatingPolynomialWithARepeatedRoot) {
  setup(2);
  // f = (t - 1)^2 (t + 1): its derivative shares the factor t - 1, so no inverse exists.
  const std::vector<std::string> sorted = {"x0 - 2*x1 + 1", "x1^3 - x1^2 - x1 + 1"};
  LexList l = P::parse_list({sorted[1], sorted[0]});
  const size_t before = log_stream.text().size();
  EXPECT_EQ(dense_list(GSL_unform(l)), dense_list(sorted));
  EXPECT_NE(log_stream.text().find("not invertible", before), std::string::npos);
}

// The multi-modular build: a degree order, so the smallest leading term decides which element is f.
class LextriGslVgf : public ::testing::Test {
protected:
  using VB = drivers_test::VgfBuild;
  using VA = VB::A;
  using VP = drivers_test::Poly<VB>;
  void SetUp() override {
    saved_malloc = Pelk_int_Pelk_malloc;
    Pelk_int_Pelk_malloc = drivers_test::keeping_malloc;
    VB::D::init();
    VB::setup(2, 2, VB::fixture_primes());
  }
  void TearDown() override { Pelk_int_Pelk_malloc = saved_malloc; }
  std::vector<drivers_test::Dense> dense(sList_DMP__BigDexp__VGF *l, unsigned k) {
    std::vector<drivers_test::Dense> r;
    for (; l; l = l->next)
      r.push_back(VP::dense(l->poly, k));
    return r;
  }
  Pelk_malloc_function saved_malloc;
};

TEST_F(LextriGslVgf, RationalFormOnEveryPrime) {
  // x0^4 is above t^3 in degree, so f = t^3 - 3t + 1 is the smallest element.
  auto *l = VP::parse_list({"x0^4 - x1", "x1^3 - 3*x1 + 1"});
  auto *want = VP::parse_list({"x1^3 - 3*x1 + 1", "x0^4 - 2*x1 + 1"});
  auto *r = GSL_form(l);
  auto *in_place = l;
  EXPECT_EQ(GSL_form(&in_place), 1);
  for (unsigned k = 0; k < VB::primes(); ++k) {
    EXPECT_EQ(dense(r, k), dense(want, k)) << "prime " << VB::prime(k);
    EXPECT_EQ(dense(in_place, k), dense(want, k)) << "prime " << VB::prime(k);
  }
}

TEST_F(LextriGslVgf, WayBackNeedsTheMissingInversionBeyondTwoTerms) {
  // Two terms in f: only the sorted monic copy comes back.
  auto *two = VP::parse_list({"x1^2 - 2", "2*x0^3 - 2*x1"});
  auto *want = VP::parse_list({"x0^3 - x1", "x1^2 - 2"});
  auto *back = GSL_unform(two);
  for (unsigned k = 0; k < VB::primes(); ++k)
    EXPECT_EQ(dense(back, k), dense(want, k)) << "prime " << VB::prime(k);
  auto *three = VP::parse_list({"x0^4 - x1", "x1^3 - 3*x1 + 1"});
  EXPECT_FATAL(GSL_unform(three), "inverse_decomp_step1_DMP__BigDexp__VGF not done");
}

} // namespace
