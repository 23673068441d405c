// Operations on triangular sets: one-term polynomials, insertion and re-reduction, the tests of
// shape, the pseudo-reduction multiplier, the inversion with its zero divisors (found at the top
// or below it), and the state pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/monomial_io.h"
#include "tests/pelk/algo/test_lextri_support.h"

namespace {

using namespace lextri_test;

// Reads a stream from its start, whatever the current position, and leaves it open for the caller
// to close. The flush and rewind are needed between writing and reading, and ch is an int so that
// EOF stays distinct from every character.
std::string stream_text(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  for (int ch; (ch = std::fgetc(f)) != EOF;)
    text += char(ch);
  return text;
}

// Both overloads go through P::dense and P::text, so expected strings may be spelled freely, with
// negative coefficients for instance. The strings are parsed in the current ring, hence setup has
// to run first.
class LextriTriang : public LextriTest {
protected:
  // The polynomials of a list as text, monic forms included, to compare with expected texts.
  std::vector<std::string> texts(LexList l) {
    std::vector<std::string> r;
    for (; l; l = l->next)
      r.push_back(P::text(P::dense(l->poly, 0)));
    return r;
  }
  std::vector<std::string> texts(const std::vector<std::string> &polys) {
    std::vector<std::string> r;
    for (const std::string &s : polys)
      r.push_back(P::text(P::dense(P::parse(s), 0)));
    return r;
  }
};

TEST_F(LextriTriang, OneTermPolynomialReducesItsCoefficient) {
  // The coefficients are taken modulo 65521: -1 becomes 65520, -65524 + 2 * 65521 = 65518, and
  // 65521 itself vanishes, which leaves the zero polynomial.
  setup(3);
  struct Case {
    int v, c;
    const char *want;
  } cases[] = {{0, -1, "65520*x0"}, {1, 3, "3*x1"}, {2, -65524, "65518*x2"}, {2, 65521, "0"}};
  for (const Case &c : cases)
    EXPECT_EQ(P::text(P::dense(lextri::X(c.v, c.c), 0)), texts({c.want})[0]) << c.v << " " << c.c;
}

TEST_F(LextriTriang, InsertPutsTheReducedEarlierElementsInFrontInReverseOrder) {
  setup(4);
  const std::vector<std::string> T = {"x0^2 + 1", "x1^2 + x2", "x2^2 + 3", "x3^2 + 4"};
  // At position 1 no element comes earlier: x0 + 5 takes the place of x0^2 + 1 and the tail
  // follows unchanged.
  EXPECT_EQ(texts(insert(1, P::parse("x0 + 5"), P::parse_list(T))),
            texts({"x0 + 5", "x1^2 + x2", "x2^2 + 3", "x3^2 + 4"}));
  // x1^2 + x2 reduced by x2 + 5 (position 3) before it is put in front.
  EXPECT_EQ(texts(insert(3, P::parse("x2 + 5"), P::parse_list(T))),
            texts({"x1^2 - 5", "x0^2 + 1", "x2 + 5", "x3^2 + 4"}));
}

// In the first case x1^2 reduces to 1, leaving 2*x0 + 1. Made monic this is x0 + 1/2, and 1/2 is
// 32761 because 2 * 32761 = 65522 = 1 modulo 65521. In the second the earlier duplicate reduces to
// zero and disappears. A lone 3*x0 keeps its coefficient.
TEST_F(LextriTriang, MinimalTriangReducesByLaterElementsAndDropsZeros) {
  setup(2);
  struct Case {
    std::vector<std::string> in, want;
  } cases[] = {
      {{"2*x0 + x1^2", "x1^2 - 1"}, {"x0 + 32761", "x1^2 - 1"}},
      {{"x1^2 - 1", "x1^2 - 1"}, {"x1^2 - 1"}},
      {{"3*x0"}, {"3*x0"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(texts(minimalTriang(P::parse_list(c.in))), texts(c.want)) << c.in[0];
}

TEST_F(LextriTriang, TriangularAndShapeTests) {
  setup(2);
  EXPECT_TRUE(is_triang(nullptr));
  EXPECT_TRUE(is_triang(P::parse_list({"x0^2 + x1", "x1^3 - 1"})));
  // The leading monomial x0*x1 involves two variables, so it is no pure power.
  EXPECT_FALSE(is_triang(P::parse_list({"x0*x1 + 1", "x1^3 - 1"})));
  // The same list passed as triangular above. It fails here because x0 enters squared, while a
  // shape form needs the first element linear in x0.
  EXPECT_FALSE(is_shape(P::parse_list({"x0^2 + x1", "x1^3 - 1"})));
  EXPECT_TRUE(is_shape(P::parse_list({"x0 + x1", "x1^3 - 1"})));
}

TEST_F(LextriTriang, PseudoReductionByMonicReducersNeedsNoMultiplier) {
  setup(2);
  // Starting from 0 shows that the multiplier 1 is written by the call and not left over.
  uint32_t c = 0;
  LexPoly q = nullptr;
  LexPoly r = creduire1(P::parse("x0^2 + x1"), P::parse_list({"x0 - 1"}), c, q);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(P::text(P::dense(r, 0)), texts({"x1 + 1"})[0]);
  // A reducer with leading coefficient 3: the remainder is 3^2 times the true one.
  r = creduire(P::parse("x0^2 + x1"), P::parse_list({"3*x0 - 1"}), c, q);
  // Substituting x0 = 1/3 gives x1 + 1/9, and 9 times that is the expected 9*x1 + 1.
  EXPECT_EQ(c, 9u);
  EXPECT_EQ(P::text(P::dense(r, 0)), texts({"9*x1 + 1"})[0]);
}

TEST_F(LextriTriang, InverseOfAConstantIsOneWithoutLookingAtTheSet) {
  setup(2);
  LexPoly split = nullptr;
  // The null set shows that a constant is handled before any element is read. The constant split
  // means that no zero divisor turned up.
  LexPoly inv = inverse_decomp_step1_DMP__DRLDRL__GFC(P::parse("7"), nullptr, split);
  EXPECT_TRUE(A::constante_(inv));
  EXPECT_TRUE(A::constante_(split));
}

TEST_F(LextriTriang, InverseTimesThePolynomialIsAConstantModuloTheSet) {
  setup(2);
  const std::vector<std::string> sets[] = {{"x0^2 - x1", "x1^3 - 2"}, {"x0^3 + x1*x0 + 1", "x1^2 - 3"}};
  const char *gs[] = {"x0 + x1", "x1*x0^2 + 5"};
  for (unsigned i = 0; i < 2; ++i) {
    LexList T = P::parse_list(sets[i]);
    LexPoly g = P::parse(gs[i]);
    LexPoly split = nullptr;
    LexPoly inv = inverse_decomp_step1_DMP__DRLDRL__GFC(g, T, split);
    ASSERT_NE(inv, nullptr) << gs[i];
    EXPECT_TRUE(A::constante_(split));
    uint32_t u = 1;
    // The leading monomials of each set are powers of different variables, so the set is a
    // Groebner basis and the remainder is unique. The inverse is only fixed up to a constant
    // factor, so any nonzero constant will do; a null product would be zero.
    LexPoly prod = GC_normalForm__DRLDRL__GFC_d(A::mult_(g, inv), T, u);
    ASSERT_NE(prod, nullptr);
    EXPECT_TRUE(A::constante_(prod)) << P::text(P::dense(prod, 0));
  }
}

TEST_F(LextriTriang, ZeroDivisorGivesAFactorOfTheSetElement) {
  setup(2);
  struct Case {
    const char *g;
    std::vector<std::string> T;
    // The element the factor divides, and its main variable.
    const char *element;
    // Counted from 1, as main_variable does: 1 stands for x0 and 2 for x1.
    int main;
  } cases[] = {
      // A common factor with the element of g's own main variable.
      {"x0 - 1", {"x0^2 - 1", "x1 - 3"}, "x0^2 - 1", 1},
      // The leading coefficient x1 met on the way vanishes at x1 = 0: the split is made on the
      // element below, not passed over with an inverse that is none.
      {"x1*x0 + 1", {"x0^2 - 1", "x1^2 - x1"}, "x1^2 - x1", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.g);
    LexPoly split = nullptr;
    inverse_decomp_step1_DMP__DRLDRL__GFC(P::parse(c.g), P::parse_list(c.T), split);
    ASSERT_NE(split, nullptr);
    // A constant divides everything and would pass the reduction below, so it has to be ruled out
    // first.
    EXPECT_FALSE(A::constante_(split));
    EXPECT_EQ(main_variable(split), c.main);
    // With a single polynomial as basis, a zero remainder means that split divides the element.
    EXPECT_TRUE(reduces_to_zero(P::parse(c.element), A::cons_List_(split, nullptr)));
  }
}

TEST_F(LextriTriang, AddToDoPutsTheCommonPartInFrontOfEachNewComponent) {
  setup(2);
  LexListList node =
      A::cons_List_List_(P::parse_list({"x0"}), A::cons_List_List_(P::parse_list({"x1"}), nullptr));
  LexListList L =
      A::cons_List_List_(P::parse_list({"x0 - 1"}), A::cons_List_List_(P::parse_list({"x0 - 2"}), nullptr));
  // The head x0 gives way to the two components of L, each with x1^2 - 1 in front, and the waiting
  // component x1 stays last: 2 - 1 + 2 = 3 entries.
  add_to_do(node, L, P::parse_list({"x1^2 - 1"}));
  ASSERT_EQ(A::size_List_List_(node), 3u);
  EXPECT_EQ(texts(node->list), texts({"x1^2 - 1", "x0 - 1"}));
  EXPECT_EQ(texts(node->next->list), texts({"x1^2 - 1", "x0 - 2"}));
  EXPECT_EQ(texts(node->next->next->list), texts({"x1"}));
}

TEST_F(LextriTriang, StatePoolReportAndInformation) {
  const std::string pool = capture_log([] { how_much_State(); });
  // rfind with position 0 can only match at the very start, so this tests a prefix.
  EXPECT_EQ(pool.rfind("Nb block State = ", 0), 0u) << pool;
  // The size 32 assumes pointers of 8 bytes: three of them, and the level padded to 8.
  EXPECT_NE(pool.find(", Nb elts par block= 500, taille elt= 32,\n libre = "), std::string::npos) << pool;
  const std::string info = capture_log([] { inter_info_LEXTRI__DMP__DRLDRL__GFC(); });
  EXPECT_EQ(info.rfind("Package Decomposition WQ Ambrel", 0), 0u) << info;
  EXPECT_NE(info.find("package LEXTRI__DMP__DRLDRL__GFC non actif ou pas d'infos !\n"), std::string::npos);
}

TEST_F(LextriTriang, UsefulPartIsWrittenAsAListOfListsWithItsMainVariables) {
  setup(3);
  char *const saved_generic = want_prepare_generic;
  FILE *const saved_fortran = Fortran.stream;
  std::string generic = "g";
  // Runs once without and once with a generic text, which adds a name to the first list and an
  // equation to the second.
  for (char *g : {static_cast<char *>(nullptr), generic.data()}) {
    SCOPED_TRACE(g ? g : "no generic text");
    want_prepare_generic = g;
    // Each round gets its own temporary file, so the text compared below holds the output of one
    // call only.
    FILE *out = std::tmpfile();
    Fortran.stream = out;
    LexList U = nullptr;
    const std::string log = capture_log([&] {
      U = extract_useful_part(P::parse_list({"x1^3 + x2", "x0 - x2", "x2^2 - 1"}));
    });
    // Redirected back before the assertions, so an early exit cannot leave the global stream on
    // the temporary file.
    Fortran.stream = saved_fortran;
    // The elements not linear in their main variable, whatever the order.
    ASSERT_EQ(A::size_List_(U), 2u);
    std::vector<std::string> got = texts(U), want = texts({"x1^3 + x2", "x2^2 - 1"});
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // Names and polynomials in U's order; the generic text names them in the opposite order.
    auto name = [](LexPoly p) {
      char buffer[16];
      // main_variable counts from 1 and the name printer from 0.
      return std::string(affiche_variable_DRLDRL(unsigned(main_variable(p) - 1), buffer));
    };
    auto fortran = [](LexPoly p) {
      FILE *f = std::tmpfile();
      Fortran_Print(f) << p;
      std::string s = stream_text(f);
      std::fclose(f);
      return s;
    };
    const std::string first = name(U->poly), second = name(U->next->poly);
    // If the elements of U have the names a and b, the text with g is [a,b,g], then #listlist,
    // then a list that begins with g-b-a and goes on with the two polynomials. Without g both
    // additions are absent. The expectation is built from U itself because its order is left open.
    std::string expected = "[" + first + "," + second + (g ? ",g" : "") + "]\n#listlist\n[";
    if (g)
      expected += "g-" + second + "-" + first + ",";
    expected += fortran(U->poly) + "," + fortran(U->next->poly) + "]\n";
    EXPECT_EQ(stream_text(out), expected);
    std::fclose(out);
    EXPECT_EQ(log, "#coeffring modulo 65521\n");
  }
  want_prepare_generic = saved_generic;
}

TEST_F(LextriTriang, CopiesOfStatesShareTheirLists) {
  setup(2);
  sState *below = new_State();
  *below = sState{3, P::parse_list({"x0"}), P::parse_list({"x1"}), nullptr};
  sState *top = new_State();
  *top = sState{2, nullptr, P::parse_list({"x1 - 1"}), below};
  // Copying one state cuts the link to the next, while copy_State below duplicates the whole
  // chain. In both cases the list pointers are the same as in the source.
  sState *one = copy_one_State(top);
  EXPECT_NE(one, top);
  EXPECT_EQ(one->next, nullptr);
  EXPECT_EQ(one->triang, top->triang);
  sState *chain = copy_State(top);
  ASSERT_EQ(size_State(chain), 2u);
  EXPECT_NE(chain->next, below);
  EXPECT_EQ(chain->next->level, 3);
  EXPECT_EQ(chain->next->pending, below->pending);
  EXPECT_EQ(chain->next->triang, below->triang);
  // The five states fall into three separate groups, the copied chain, the single copy and the
  // original chain, so each is given back exactly once even though their lists are shared.
  kill_all_State(chain);
  kill_State(one);
  kill_all_State(top);
}

} // namespace
