// The decomposition against Singular (fixtures/lextri, make_fixtures.sing): every component is a
// triangular set whose ideal holds the input, the components are disjoint, their zero sets together
// are the input's (every product of one generator per component lies in the radical computed by
// Singular), the degrees add up, and the component counts match Singular's triangL and triangM.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "tests/pelk/algo/test_lextri_support.h"

namespace {

using namespace lextri_test;

struct DecompCase {
  std::string name;
  unsigned nvars = 0;
  std::vector<std::string> I, G, R;
  std::map<std::string, int> counts;
};

std::vector<DecompCase> read_decomp_cases() {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of('/')) + "/fixtures/lextri/lextri.txt");
  std::vector<DecompCase> cases;
  DecompCase c;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string tag, rest;
    s >> tag;
    std::getline(s, rest);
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

} // namespace
