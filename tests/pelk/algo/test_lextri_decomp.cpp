// The decomposition against Singular (fixtures/lextri, make_fixtures.sing): every component is a
// triangular set whose ideal holds the input, the components are disjoint, their zero sets together
// are the input's (every product of one generator per component lies in the radical computed by
// Singular), the degrees add up, and the component counts match Singular's triangL and triangM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "tests/pelk/algo/test_lextri_support.h"

namespace {

using namespace lextri_test;
using drivers_test::Dense;

struct DecompCase {
  std::string name;
  unsigned nvars = 0;
  std::vector<std::string> I, G, R;
  std::map<std::string, int> counts;
};

std::vector<DecompCase> read_decomp_cases() {
  std::vector<DecompCase> cases;
  DecompCase c;
  for (const auto &[tag, rest] : fixture_records("lextri.txt")) {
    if (tag == "case") {
      c = DecompCase{};
      std::istringstream(rest) >> c.name >> c.nvars;
    } else if (tag == "I" || tag == "G" || tag == "R") {
      (tag == "I" ? c.I : tag == "G" ? c.G : c.R).push_back(singular_text(rest));
    } else if (tag == "end") {
      cases.push_back(c);
    } else if (!tag.empty()) {
      std::istringstream(rest) >> c.counts[tag];
    }
  }
  return cases;
}

class LextriDecomp : public LextriTest {};

TEST_F(LextriDecomp, ComponentsCoverTheInputsZeroSetAgainstSingular) {
  const std::vector<DecompCase> cases = read_decomp_cases();
  ASSERT_GE(cases.size(), 7u);
  for (const DecompCase &c : cases) {
    SCOPED_TRACE(c.name);
    setup(c.nvars);
    LexListList comps = decomp_step1(P::parse_list(c.G));
    const unsigned m = A::size_List_List_(comps);
    ASSERT_GE(m, 1u);
    int degree_sum = 0;
    for (LexListList k = comps; k; k = k->next) {
      SCOPED_TRACE(component_text(k->list));
      EXPECT_TRUE(triangular(k->list, c.nvars));
      degree_sum += degree(k->list);
      for (const std::string &f : c.I)
        EXPECT_TRUE(reduces_to_zero(P::parse(f), k->list)) << f;
    }
    // Disjoint: the union of two components generates the unit ideal.
    for (LexListList a = comps; a; a = a->next)
      for (LexListList b = a->next; b; b = b->next)
        EXPECT_TRUE(unit_ideal(A::concat_List_(A::copy_List_(a->list), A::copy_List_(b->list))));
    // The union of the zero sets is inside the input's: each product of one generator per component
    // vanishes on every solution, i.e. lies in the radical.
    LexList radical = P::parse_list(c.R);
    std::vector<LexList> parts;
    for (LexListList k = comps; k; k = k->next)
      parts.push_back(k->list);
    for_each_product(parts, [&](LexPoly prod) { EXPECT_TRUE(reduces_to_zero(prod, radical)); });
    const int nsol = c.counts.at("nsol"), vdim = c.counts.at("vdim");
    if (nsol == vdim)
      EXPECT_EQ(degree_sum, nsol) << "a radical input: one degree per distinct solution";
    else
      EXPECT_TRUE(nsol <= degree_sum && degree_sum <= vdim) << degree_sum;
    EXPECT_EQ(int(m), c.counts.at("triangL"));
    EXPECT_EQ(int(m), c.counts.at("triangM"));
  }
}

TEST_F(LextriDecomp, EmptyInputGivesNoComponent) {
  setup(2);
  EXPECT_EQ(decomp_step1(nullptr), nullptr);
}

TEST_F(LextriDecomp, InvertibleInitialsGiveOneComponentAndOneMarkPerPolynomial) {
  setup(3);
  want_quiet = 0;
  const std::string log = capture_log([&] {
    LexListList r = decomp_step1(P::parse_list({"x2^2 - 3", "x1 - x2", "x0 - 2*x2 - 1"}));
    ASSERT_EQ(A::size_List_List_(r), 1u);
    EXPECT_EQ(A::size_List_(r->list), 3u);
  });
  want_quiet = 1;
  EXPECT_EQ(std::count(log.begin(), log.end(), '|'), 2);
}

TEST_F(LextriDecomp, TooFewSecondBlockPolynomialsIsFatal) {
  setup(3);
  LexList L = P::parse_list({"x1 - 2", "x0 - x1"});
  EXPECT_EXIT((log_output = stderr, decomp_step1(L)), ::testing::ExitedWithCode(3),
              "The already computed triangular set is not valid size is 0 and should be 1!");
}

// The block parts of a leading monomial are held in full however many variables the ring has.
TEST_F(LextriDecomp, LinearSystemsOfManyVariablesGiveTheirOneComponent) {
  for (unsigned n : {60u, 116u, 255u}) {
    setup(n);
    std::vector<std::string> texts;
    for (unsigned i = 0; i < n; ++i)
      texts.push_back("x" + std::to_string(i) + " - " + std::to_string(i + 1));
    std::vector<std::string> expected;
    for (const std::string &t : texts)
      expected.push_back(P::text(P::dense(P::parse(t), 0)));
    LexListList r = decomp_step1(P::parse_list(texts));
    ASSERT_EQ(A::size_List_List_(r), 1u) << n << " variables";
    std::vector<std::string> got;
    for (LexList c = r->list; c; c = c->next)
      got.push_back(P::text(P::dense(c->poly, 0)));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, got) << n << " variables";
  }
}

// Orderings under which the loop cannot build triangular sets are refused with the form they need,
// rather than answered with sets that are not triangular (one block gave [x0+x1+x2] for an ideal of
// degree 4; a mixed leading monomial or two polynomials needing each other came out as they were).
TEST_F(LextriDecomp, OrderingsThatGiveNoTriangularSetAreFatal) {
  const struct {
    unsigned n, first_block;
    std::vector<std::string> basis;
    const char *message;
  } cases[] = {
      {3, 3, {"x2^3 - x2^2 + x1 - 1", "x1^2 + x2^2 - 2*x1 - 2*x2 - 1", "x1*x2 + x1 + x2", "x0 + x1 + x2"},
       "the 3 variables are in one block; it needs two, the last variable alone in the second"},
      {3, 1, {"x0 - 1", "x1^2 - x2", "x2^2 - x1"},
       "the polynomials of the second block do not form a triangular set under this ordering"},
      {3, 2, {"x0^2 - x0", "x0*x1", "x1^2 - x1", "x2"},
       "under this two-block ordering a component is not a triangular set"},
      {3, 2, {"x0^2 - x1", "x1^2 - x0", "x2"}, "under this two-block ordering a component is not a triangular set"},
  };
  for (const auto &c : cases) {
    api_SUCRE__DMP__DRLDRL__GFC::set(c.n, c.first_block, 0);
    LexList L = P::parse_list(c.basis);
    EXPECT_EXIT((log_output = stderr, decomp_step1(L)), ::testing::ExitedWithCode(3), c.message) << c.basis[0];
  }
}

TEST_F(LextriDecomp, WithCutTheComponentsGoToFilesAndNoneIsReturned) {
  setup(2);
  runtime_test::TempDir dir;
  std::string pattern = dir.file("comp%d");
  want_cut = pattern.data();
  want_pipe = 1;
  global_index_cut = 1;
  LexListList r = decomp_step1(P::parse_list({"x1^2 - 1", "x0*x1 + x0 - 2*x1 - 2", "x0^2 - 4"}));
  want_cut = nullptr;
  EXPECT_EQ(r, nullptr);
  EXPECT_FALSE(read_file(dir.file("comp1")).empty());
}

// ---- Two steps ----------------------------------------------------------------------------------

struct TwoStepCase {
  std::string name;
  unsigned nvars = 0;
  std::vector<std::string> I, G, R;
  // Degrees of the prime components.
  std::vector<int> primes;
};

std::vector<TwoStepCase> read_two_step_cases() {
  std::vector<TwoStepCase> cases;
  for (const auto &[tag, rest] : fixture_records("twosteps.txt")) {
    if (tag == "case") {
      cases.emplace_back();
      std::istringstream(rest) >> cases.back().name >> cases.back().nvars;
    } else if (tag == "I" || tag == "G" || tag == "R") {
      TwoStepCase &c = cases.back();
      (tag == "I" ? c.I : tag == "G" ? c.G : c.R).push_back(singular_text(rest));
    } else if (tag == "prime") {
      cases.back().primes.push_back(std::stoi(rest));
    }
  }
  return cases;
}

TwoStepCase two_step_case(const std::string &name) {
  for (const TwoStepCase &c : read_two_step_cases())
    if (c.name == name)
      return c;
  ADD_FAILURE() << "no case " << name;
  return {};
}

// Each component holds the input and the components are pairwise disjoint.
void expect_disjoint_and_holding(LexListList comps, const std::vector<std::string> &I) {
  for (LexListList k = comps; k; k = k->next) {
    SCOPED_TRACE(component_text(k->list));
    LexList basis = GC_groebner__DRLDRL__GFC_d(A::copy_List_(k->list));
    for (const std::string &f : I)
      EXPECT_TRUE(reduces_to_zero(P::parse(f), basis)) << f;
  }
  for (LexListList a = comps; a; a = a->next)
    for (LexListList b = a->next; b; b = b->next)
      EXPECT_TRUE(unit_ideal(A::concat_List_(A::copy_List_(a->list), A::copy_List_(b->list))));
}

class LextriTwoSteps : public LextriTest {
protected:
  void SetUp() override {
    LextriTest::SetUp();
    saved_two = {want_rr,
                 want_factor_decomp_step1,
                 want_avoid_first_split,
                 want_avoid_first_gbasis,
                 want_decomp_immediate_save,
                 want_hilbert};
    want_hilbert = 1;
    sum_display_component = 0;
  }
  void TearDown() override {
    want_rr = saved_two[0];
    want_factor_decomp_step1 = saved_two[1];
    want_avoid_first_split = saved_two[2];
    want_avoid_first_gbasis = saved_two[3];
    want_decomp_immediate_save = saved_two[4];
    want_hilbert = saved_two[5];
    LextriTest::TearDown();
  }
  std::vector<int> saved_two;
};

void expect_prime_components(LexListList comps, const TwoStepCase &c) {
  ASSERT_EQ(A::size_List_List_(comps), c.primes.size());
  std::vector<int> degrees;
  for (LexListList k = comps; k; k = k->next) {
    EXPECT_TRUE(triangular(k->list, c.nvars)) << component_text(k->list);
    degrees.push_back(degree(k->list));
  }
  std::vector<int> want = c.primes;
  std::sort(degrees.begin(), degrees.end());
  std::sort(want.begin(), want.end());
  // Disjoint components inside the input's zero set whose degrees are those of its primes: together
  // they hold as many points as it has, so their union is its zero set.
  EXPECT_EQ(degrees, want);
  expect_disjoint_and_holding(comps, c.I);
}

// Cyclic-5 in generic coordinates among the cases: 70 points, exponents up to 70.
TEST_F(LextriTwoSteps, PrimeComponentsOfAnInputInGeneralPositionAgainstSingular) {
  for (const char *name : {"shape5", "cyclic5"}) {
    const TwoStepCase c = two_step_case(name);
    setup(c.nvars);
    // What decomp_2steps does before the files: the last three variables first, then the others;
    // the second step alone splits by the factors of the eliminating polynomial too.
    for (bool first_split : {true, false}) {
      SCOPED_TRACE(std::string(name) + (first_split ? " with the first split" : ", second step alone"));
      LexList E = nullptr;
      LexList G = Norq(A::retain_polys(P::parse_list(c.G), E, int(c.nvars) - 3), 0);
      LexListList comps = nullptr;
      if (!first_split)
        comps = decomp_univ_prime(G, E);
      else
        for (LexListList k = simple_decomp(G, 0); k; k = k->next)
          comps = A::concat_List_List_(comps, decomp_univ_prime(k->list, E));
      expect_prime_components(comps, c);
    }
  }
}

TEST_F(LextriTwoSteps, LinearFormSeparatesInTheFreeFirstAndLastVariables) {
  const TwoStepCase c = two_step_case("free_slots");
  setup(c.nvars);
  LexListList comps = decomp_univ_prime(P::parse_list(c.G), nullptr);
  EXPECT_EQ(A::size_List_List_(comps), c.primes.size());
  expect_disjoint_and_holding(comps, c.I);
}

TEST_F(LextriTwoSteps, DriversWriteOneFileAndGraphLinePerComponent) {
  const TwoStepCase c = two_step_case("shape5");
  setup(c.nvars);
  runtime_test::TempDir dir;
  std::string pattern = dir.file("comp%d"), graph = dir.file("graph"), node = "g";
  want_pipe = 1;
  want_graph = graph.data();
  struct Run {
    int (*driver)(LexList, int);
    const char *label;
    std::vector<int> degrees;
  } runs[] = {{decomp_2steps, "PRIME", c.primes}, {decomp_2steps_minimal, "TRIANG", {9}}};
  for (const Run &run : runs) {
    SCOPED_TRACE(run.label);
    std::remove(graph.c_str());
    want_cut = pattern.data();
    graph_cmd = node.data();
    EXPECT_EQ(run.driver(P::parse_list(c.G), int(c.nvars) - 3), 0);
    // One graph line per written component, under the first-level component's name g/k.
    std::istringstream lines(read_file(graph));
    std::vector<int> degrees;
    unsigned files = 0;
    for (std::string line; std::getline(lines, line);) {
      int k, j, d;
      char kind[16];
      if (std::sscanf(line.c_str(), "%15s g/%d/%d 0,%d green", kind, &k, &j, &d) != 4)
        continue;
      EXPECT_STREQ(kind, std::string(run.label) == "PRIME" ? "prime" : "component");
      degrees.push_back(d);
      const std::string file =
          read_file(dir.file(("comp" + std::to_string(k) + "." + std::to_string(j)).c_str()));
      EXPECT_NE(file.find(std::string(", ") + run.label + "]"), std::string::npos) << file;
      ++files;
    }
    std::vector<int> want = run.degrees;
    std::sort(degrees.begin(), degrees.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(degrees, want);
    EXPECT_EQ(files, want.size());
  }
}

TEST_F(LextriTwoSteps, CutPatternWithoutConversionIsFatal) {
  const TwoStepCase c = two_step_case("shape5");
  setup(c.nvars);
  std::string pattern = "comp";
  want_cut = pattern.data();
  want_avoid_first_split = 1;
  EXPECT_FATAL(decomp_2steps(P::parse_list(c.G), int(c.nvars) - 3), "Invalid cut file: comp");
}

TEST_F(LextriTwoSteps, RationalFormOfTheComponentsOnRequest) {
  setup(2);
  want_rr = 1;
  LexListList r = decomp_step1(P::parse_list({"x0 - x1", "x1^3 - 3*x1 + 1"}));
  ASSERT_EQ(A::size_List_List_(r), 1u);
  std::vector<Dense> got;
  for (LexList l = r->list; l; l = l->next)
    got.push_back(P::dense(l->poly, 0));
  EXPECT_EQ(got, (std::vector<Dense>{P::dense(P::parse("x1^3 - 3*x1 + 1"), 0),
                                     P::dense(P::parse("x0 - 2*x1 + 1"), 0)}));
}

} // namespace
