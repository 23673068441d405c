// Measures, filters, homogenisation, cyclic symmetry, permutations, logarithms, the scaling analysis
// of binomial systems and random polynomials of the generic distributed polynomial on its three
// instantiations. Expectations are written out by hand as integer terms and compared residue by
// residue; the cyclic orbits are also checked against a plain set-based reference on seeded random
// polynomials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/pelk/runtime/dmp_analysis_fixture.h"

namespace {

using namespace dmp_analysis_test;

// Three variables x, y, z.
template <class P> class DmpAnalysisOps : public DmpAnalysisFixture<P> {
protected:
  // The base set-up runs first, then the variable count is fixed for all tests of this suite,
  // before any of them builds a polynomial.
  void SetUp() override {
    DmpAnalysisFixture<P>::SetUp();
    DmpAnalysisFixture<P>::vars(3);
  }
};
TYPED_TEST_SUITE(DmpAnalysisOps, Instantiations);

// Variables x, y, z are 0, 1, 2.
const Exps one{}, x{1}, y{0, 1}, z{0, 0, 1}, x2{2}, y2{0, 2}, xy{1, 1}, xz{1, 0, 1}, yz{0, 1, 1},
    z2{0, 0, 2}, y3{0, 3}, x2y{2, 1}, xy2{1, 2}, xyz{1, 1, 1};

TYPED_TEST(DmpAnalysisOps, UnivariateEliminatedAndFirstVariableFilters) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    IPoly p;
    // The index of the only variable that occurs, or -1 when there are several or none: 1 for y^3
    // + 2y, -1 for x + y, for the constant 5 and for zero.
    int univariate;
    // 1 when none of the first variables, as many as the argument says, occurs in p. Constants and
    // zero pass for any argument.
    int eliminated_1; // is_eliminated_(p, 1)
    int eliminated_2;
    // The terms in x alone, constants included: x^2 + y + 1 keeps x^2 + 1, and z^2 + yz keeps
    // nothing.
    IPoly first_var; // keep_first_var__d
  };
  const std::vector<Case> cases = {
      {"y3+2y", {{1, y3}, {2, y}}, 1, 1, 0, {}},
      {"3y2+1", {{3, y2}, {1, one}}, 1, 1, 0, {{1, one}}},
      {"x+y", {{1, x}, {1, y}}, -1, 0, 0, {{1, x}}},
      {"5", {{5, one}}, -1, 1, 1, {{5, one}}},
      {"zero", {}, -1, 1, 1, {}},
      {"x2+y+1", {{1, x2}, {1, y}, {1, one}}, -1, 0, 0, {{1, x2}, {1, one}}},
      {"z2+yz", {{1, z2}, {1, yz}}, -1, 1, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *p = F::poly(c.p);
    EXPECT_EQ(A::is_univariate_(p), c.univariate);
    EXPECT_EQ(A::is_eliminated_(p, 1), c.eliminated_1);
    EXPECT_EQ(A::is_eliminated_(p, 2), c.eliminated_2);
    // With no variable to avoid, the condition holds for every polynomial.
    EXPECT_EQ(A::is_eliminated_(p, 0), 1);
    // Called last, because the tests above still read p and p is not used again after this call.
    EXPECT_EQ(F::dense(A::keep_first_var__d(p)), F::want(c.first_var));
  }
}

// The one-argument test is the monomial type's: the first block for the two-block type, every
// monomial for the others.
TYPED_TEST(DmpAnalysisOps, EliminationByTheMonomialType) {
  using F = TestFixture;
  using A = typename F::A;
  const bool blocks = std::is_same_v<TypeParam, DRLDRLGFC>;
  EXPECT_EQ(A::is_eliminated_(F::poly({{1, y}, {1, z}})), 1);
  // x lies in the first block, so x + z fails for the two-block type only.
  EXPECT_EQ(A::is_eliminated_(F::poly({{1, x}, {1, z}})), blocks ? 0 : 1);
}

TYPED_TEST(DmpAnalysisOps, RetainPolysPartitionsByTheFirstVariables) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    std::vector<IPoly> l;
    // A polynomial is free when none of the first v variables occurs in it.
    int v;
    std::vector<IPoly> free;
    // The polynomials that do contain one of the first v variables. Both parts keep the relative
    // order of l.
    std::vector<IPoly> head;
  };
  const std::vector<Case> cases = {
      {"y,x,y+1", {{{1, y}}, {{1, x}}, {{1, y}, {1, one}}}, 1, {{{1, y}}, {{1, y}, {1, one}}}, {{{1, x}}}},
      {"x+y,z,xz,y", {{{1, x}, {1, y}}, {{1, z}}, {{1, xz}}, {{1, y}}}, 1, {{{1, z}}, {{1, y}}},
       {{{1, x}, {1, y}}, {{1, xz}}}},
      {"all free", {{{1, y}}, {{1, z}}}, 1, {{{1, y}}, {{1, z}}}, {}},
      {"none free", {{{1, x}}, {{1, xy}}}, 1, {}, {{{1, x}}, {{1, xy}}}},
      {"two variables", {{{1, z}}, {{1, y}}, {{1, x}}, {{1, z2}}}, 2, {{{1, z}}, {{1, z2}}}, {{{1, y}}, {{1, x}}}},
      {"empty", {}, 1, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *l = F::list(c.l);
    // Taken before retain_polys, which rearranges the very list this call searches.
    auto *first_free = A::next_not_retain(l, c.v);
    // A deliberately invalid pointer that is never meant to be followed: head is an output, and
    // retain_polys has to overwrite it, with null when that part is empty. A call that left it
    // alone would not go unnoticed.
    typename F::L *head = reinterpret_cast<typename F::L *>(1);
    // Polynomials can change nodes. For [y, x, y+1] the first node l held y, yet the checks below
    // want head to start at l and to hold x. A pointer to a node kept from before the call may
    // therefore show another polynomial afterwards.
    auto *free = A::retain_polys(l, head, c.v);
    EXPECT_EQ(F::dense(free), F::wants(c.free));
    EXPECT_EQ(F::dense(head), F::wants(c.head));
    // The nodes are l's: the free part starts at the first node when every polynomial is free.
    if (c.head.empty())
      EXPECT_EQ(free, l);
    else
      EXPECT_EQ(head, l);
    // next_not_retain gives null exactly when no polynomial contains one of the first v variables,
    // as for [y, z] and for the empty list.
    EXPECT_EQ(first_free == nullptr, c.head.empty());
  }
}

TYPED_TEST(DmpAnalysisOps, SparseDimensionCountsDistinctNonLeadingMonomials) {
  using F = TestFixture;
  using A = typename F::A;
  // x*y, y and 1 besides the leading monomials; the zero element adds nothing.
  EXPECT_EQ(A::sparse_dim(F::list({{{1, x2}, {1, xy}, {1, y}}, {}, {{1, y2}, {1, y}, {1, one}}})), 3);
  // The monomials are gathered in shared state; sparse_dim has to leave it empty, or the next
  // count would start with leftovers.
  EXPECT_EQ(A::memo_all_monoms(), nullptr);
  // A single term is its own leading monomial, so nothing is counted.
  EXPECT_EQ(A::sparse_dim(F::list({{{1, x}}})), 0);
  // Unlike sparse_dim, sparse_dim_ gathers leading monomials too, and accumulates over calls until
  // compute_sparse_dim_ is asked: 2x + 3y and -y + z together give x, y, z, hence 3. The count
  // also empties the store, so asking again gives 0.
  A::sparse_dim_(F::poly({{2, x}, {3, y}}));
  A::sparse_dim_(F::poly({{-1, y}, {1, z}}));
  EXPECT_EQ(A::compute_sparse_dim_(), 3);
  EXPECT_EQ(A::compute_sparse_dim_(), 0);
}

// A monomial met as many times as the primes' product is still counted: gathering by sums would
// cancel it.
TYPED_TEST(DmpAnalysisOps, SparseDimensionCountsAMonomialSeenAMultipleOfThePrimeTimes) {
  using F = TestFixture;
  using A = typename F::A;
  // The loop below runs as many times as the product of the primes, which is only practical with
  // small ones.
  TypeParam::small_primes();
  uint64_t times = 1;
  for (unsigned i = 0; i < TypeParam::primes(); ++i)
    times *= TypeParam::prime(i);
  auto *p = F::poly({{1, x}, {1, y}});
  // After this many additions of 1 the sum is zero modulo each prime, so x and y would both vanish
  // if coefficients were added up. The same p is passed every time, so the call must not consume
  // it.
  for (uint64_t i = 0; i < times; ++i)
    A::sparse_dim_(p);
  EXPECT_EQ(A::compute_sparse_dim_(), 2);
  // The primes are shared by the instantiation's other tests, so the usual ones are put back.
  TypeParam::usual_primes();
}

TYPED_TEST(DmpAnalysisOps, SubstituteScalesTheLeadingOrSecondTermAndMakesMonic) {
  using F = TestFixture;
  using A = typename F::A;
  // Substitute y by 3 in [2y + z, x + y, x + z, 5y].
  auto *l = F::list({{{2, y}, {1, z}}, {{1, x}, {1, y}}, {{1, x}, {1, z}}, {{5, y}}});
  // Only the monomial of this term is used; it names the variable to replace.
  auto *m = F::term(1, y);
  // The list is changed in place and the same first node comes back. A term is scaled only if it
  // is y itself, then each polynomial is made monic: x + y becomes x + 3y, x + z stays, and 5y
  // becomes 15y and then y.
  EXPECT_EQ(A::substitute(A::Degree_(m), F::coef(3), l), l);
  const auto got = F::dense(l);
  // Stops here on a wrong length, since the lines below index got up to 3.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1], F::want({{1, x}, {3, y}}));
  EXPECT_EQ(got[2], F::want({{1, x}, {1, z}}));
  EXPECT_EQ(got[3], F::want({{1, y}}));
  // 6y + z made monic: y + z/6.
  auto *first = l->poly;
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(F::exps(first), (Exps{0, 1, 0}));
  EXPECT_EQ(TypeParam::residues(first->coef), F::residues_of(1));
  // The coefficient 1/6 differs for each prime, so it is not written down: multiplying it by 6
  // must give 1 in every residue.
  typename F::Coef six = F::coef(6), r = F::coef(0);
  TypeParam::A::I::C::mul(r, first->next->coef, six);
  EXPECT_EQ(TypeParam::residues(r), F::residues_of(1));
}

// The weights line lists every variable's scaling, its first residue (products wrap at 32 bits).
TYPED_TEST(DmpAnalysisOps, AnalyseSystemRescalesBinomialsToUnitCoefficients) {
  using F = TestFixture;
  using A = typename F::A;
  const uint64_t p = TypeParam::prime(0);
  // 3/2 modulo p, then twice it as a 32-bit product.
  const uint64_t three_halves = (3 * ((p + 1) / 2)) % p;
  struct Case {
    const char *name;
    std::vector<IPoly> l;
    std::vector<IPoly> after;
    // One factor per variable, 1 for a variable that was not rescaled.
    std::vector<uint64_t> weights;
  };
  // In x - 2y, x is scaled by -2, giving -2x - 2y and so x + y, with weight p - 2. In 2xy + y only
  // the term that is y itself is doubled, not the y inside xy: 2xy + 2y becomes xy + y.
  // Coefficients 1 and -1 need no scaling, and a list that holds a one-term polynomial is left as
  // it is.
  const std::vector<Case> cases = {
      {"x-2y", {{{1, x}, {-2, y}}}, {{{1, x}, {1, y}}}, {p - 2, 1, 1}},
      {"2xy+y", {{{2, xy}, {1, y}}}, {{{1, xy}, {1, y}}}, {1, 2, 1}},
      {"units", {{{1, x}, {1, y}}, {{1, x}, {-1, y}}}, {{{1, x}, {1, y}}, {{1, x}, {-1, y}}}, {1, 1, 1}},
      {"one term", {{{1, x}, {2, y}}, {{3, z}}}, {{{1, x}, {2, y}}, {{3, z}}}, {1, 1, 1}},
      // x scaled by 2 makes the second polynomial x + 3/2 y, and x is scaled again by 3/2.
      {"twice", {{{1, x}, {2, y}}, {{1, x}, {3, y}}}, {{{1, x}, {1, y}}, {{1, x}, {1, y}}},
       {uint32_t(2 * uint32_t(three_halves)), 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *l = F::list(c.l);
    std::string line = capture_log([&] { A::analyse_system(l); });
    // Each weight is followed by a space, the last one included, so the line ends in " >".
    std::string want = "#weights <";
    for (uint64_t w : c.weights)
      want += std::to_string(w) + " ";
    EXPECT_EQ(line, want + ">\n");
    EXPECT_EQ(F::dense(l), F::wants(c.after));
  }
}

TYPED_TEST(DmpAnalysisOps, AnalyseSystemShowsEachRescaling) {
  using F = TestFixture;
  using A = typename F::A;
  // The trace is printed only when quiet mode is off.
  want_quiet = 0;
  auto *l = F::list({{{2, xy}, {1, y}}});
  // Two outputs are kept apart: the inner capture swallows the weights line, the outer one
  // collects the trace on the Fortran stream.
  std::string text = fortran_text([&] { capture_log([&] { A::analyse_system(l); }); });
  // Coefficients print differently in each instantiation, so the expected text takes its numbers
  // from the type.
  const std::string two = TypeParam::text(2), three = TypeParam::text(3);
  // The trace shows the list, then the variable with its index and factor, then the list again
  // after the change. The second Analyse pass finds nothing left to scale.
  EXPECT_EQ(text, "Analyse\n[" + two + "*a*b+b]\nb (1) -> " + two + "*b\nAnalyse\n[a*b+b]\n");
  l = F::list({{{1, x}, {3, y}}});
  text = fortran_text([&] { capture_log([&] { A::analyse_system(l); }); });
  // x -> 3x makes a + 3b into 3a + 3b, monic a + b.
  EXPECT_EQ(text, "Analyse\n[a+" + three + "*b]\na (0) -> " + three + "*a\nAnalyse\n[a+b]\n");
}

TYPED_TEST(DmpAnalysisOps, AnalyseSystemRefusesATermThatIsNotOneVariable) {
  using F = TestFixture;
  using A = typename F::A;
  // A coefficient other than a unit is evened out by scaling the other term: here 2x asks for a
  // factor on xy, which is not a single variable. In 2xy + y the term to scale was y, so that
  // system was accepted.
  auto *l = F::list({{{1, xy}, {2, x}}});
  EXPECT_FATAL(A::analyse_system(l), "Erreur impossible dans analyse\n");
}

TYPED_TEST(DmpAnalysisOps, HomogenisationAndEvaluationAtOne) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    IPoly p;
    // The index of the variable that fills up the degrees, here z.
    unsigned v;
    IPoly homog;     // homog_d(p, v)
    IPoly de_homog;  // de_homog_d(homog, v)
  };
  // Each term is raised to the degree of the polynomial by powers of z: in x^2 + y + 1, y becomes
  // yz and 1 becomes z^2. Setting z to 1 brings the original back, because z did not occur in it.
  const std::vector<Case> cases = {
      {"x2+y+1", {{1, x2}, {1, y}, {1, one}}, 2, {{1, x2}, {1, yz}, {1, z2}}, {{1, x2}, {1, y}, {1, one}}},
      {"x2+x+1", {{1, x2}, {1, x}, {1, one}}, 2, {{1, x2}, {1, xz}, {1, z2}}, {{1, x2}, {1, x}, {1, one}}},
      {"homogeneous", {{1, x2}, {3, xy}}, 2, {{1, x2}, {3, xy}}, {{1, x2}, {3, xy}}},
      {"zero", {}, 2, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *p = F::poly(c.p);
    // The result replaces p, and only this returned pointer is used from here on.
    p = A::homog_d(p, c.v);
    EXPECT_EQ(F::dense(p), F::want(c.homog));
    EXPECT_EQ(F::dense(A::de_homog_d(p, c.v)), F::want(c.de_homog));
  }
  // Terms that meet merge and cancel.
  EXPECT_EQ(F::dense(A::de_homog_d(F::poly({{1, x}, {-1, y}}), 1)), F::want({{1, x}, {-1, one}}));
  // With y set to 1 both terms become x and cancel; a zero result is the null pointer.
  EXPECT_EQ(A::de_homog_d(F::poly({{1, xy}, {-1, x}}), 1), nullptr);
  // Without an index the last variable is set to 1: xz + 2x + z^2 gives x + 2x + 1, that is 3x +
  // 1.
  EXPECT_EQ(F::dense(A::eval_var_one__d(F::poly({{1, xz}, {2, x}, {1, z2}}))), F::want({{3, x}, {1, one}}));
  EXPECT_EQ(F::dense(A::eval_var_one__d(F::poly({{1, xy}, {1, y}, {1, z}}), 1u)),
            F::want({{1, x}, {1, z}, {1, one}}));
}

// The list forms apply the variable they are given to every element.
TYPED_TEST(DmpAnalysisOps, HomogenisationOfLists) {
  using F = TestFixture;
  using A = typename F::A;
  // Each element is filled up to its own degree, not to a common one: x^2 + x reaches degree 2 and
  // y + 1 only degree 1.
  auto *l = F::list({{{1, x2}, {1, x}}, {{1, y}, {1, one}}});
  // The list nodes stay in place, so the caller's pointer remains the head of the list; the same
  // holds for the other two list forms.
  EXPECT_EQ(A::homog_d(l, 2u), l);
  EXPECT_EQ(F::dense(l), F::wants({{{1, x2}, {1, xz}}, {{1, y}, {1, z}}}));
  l = F::list({{{1, x}, {-1, y}}, {{1, xy}, {1, z}}});
  EXPECT_EQ(A::de_homog_d(l, 1u), l);
  EXPECT_EQ(F::dense(l), F::wants({{{1, x}, {-1, one}}, {{1, x}, {1, z}}}));
  l = F::list({{{1, xz}, {1, z}}});
  EXPECT_EQ(A::eval_var_one__d(l, 2u), l);
  EXPECT_EQ(F::dense(l), F::wants({{{1, x}, {1, one}}}));
}

TYPED_TEST(DmpAnalysisOps, HomogenisingVariableOutOfRangeIsRefused) {
  using F = TestFixture;
  using A = typename F::A;
  auto *p = F::poly({{1, x2}, {1, one}});
  // Indices run from 0 to 2 with three variables, so 3 is the first one out of range.
  EXPECT_FATAL(A::homog_d(p, 3u), "homog_d: no variable of index 3\n");
  EXPECT_FATAL(A::de_homog_d(p, 7u), "de_homog_d: no variable of index 7\n");
}

TYPED_TEST(DmpAnalysisOps, MenageRemovesElementsDividedUpToTheLastVariable) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    std::vector<IPoly> l;
    std::vector<IPoly> kept;
  };
  // Divisibility ignores z in the divisor, and the earlier element wins: [x, xz] keeps x, while
  // [xz, x] keeps xz. The outcome therefore depends on the order of the list.
  const std::vector<Case> cases = {
      {"x,xz,y", {{{1, x}}, {{1, xz}}, {{1, y}}}, {{{1, x}}, {{1, y}}}},
      // x*z divides x*y*z only with z taken as 0 in the divisor: x*z goes, then x*y*z by x.
      {"z,xz,xyz", {{{1, z}}, {{1, xz}}, {{1, xyz}}}, {{{1, z}}}},
      {"xz,x", {{{1, xz}}, {{1, x}}}, {{{1, xz}}}},
      {"x,y2,xy", {{{1, x}}, {{1, y2}}, {{1, xy}}}, {{{1, x}}, {{1, y2}}}},
      {"y,x", {{{1, y}}, {{1, x}}}, {{{1, y}}, {{1, x}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *l = F::list(c.l);
    // The first element is kept in every row, so the returned list starts at the same node.
    EXPECT_EQ(A::menage_homog_d(l), l);
    EXPECT_EQ(F::dense(l), F::wants(c.kept));
  }
  EXPECT_EQ(A::menage_homog_d(nullptr), nullptr);
}

TYPED_TEST(DmpAnalysisOps, OrbitsAndCanonicalForms) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    IPoly p;
    // The sum over the distinct images under the shift x to y to z to x.
    IPoly orbit;
    // One term for each orbit, carried by its largest monomial, with the coefficient it has in the
    // orbit sum.
    IPoly canonic;
  };
  // Images that coincide count once: xyz and the constant -4 are fixed by the shift, so they keep
  // 1 and -4 and are not tripled. x^2*y has three different images.
  const std::vector<Case> cases = {
      {"x2", {{1, x2}}, {{1, x2}, {1, y2}, {1, z2}}, {{1, x2}}},
      {"xyz", {{1, xyz}}, {{1, xyz}}, {{1, xyz}}},
      {"3y", {{3, y}}, {{3, x}, {3, y}, {3, z}}, {{3, x}}},
      {"yz", {{1, yz}}, {{1, xy}, {1, yz}, {1, xz}}, {{1, xy}}},
      // The two terms are in one orbit: their coefficients add up.
      {"2x+5z", {{2, x}, {5, z}}, {{7, x}, {7, y}, {7, z}}, {{7, x}}},
      {"x2y-4", {{1, x2y}, {-4, one}},
       {{1, x2y}, {1, {0, 2, 1}}, {1, {1, 0, 2}}, {-4, one}}, {{1, x2y}, {-4, one}}},
      {"zero", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto *p = F::poly(c.p);
    // A copy taken beforehand, since neither orbit_ nor canonic_ may change its argument.
    const auto before = F::dense(p);
    EXPECT_EQ(F::dense(A::orbit_(p)), F::want(c.orbit));
    EXPECT_EQ(F::dense(A::canonic_(p)), F::want(c.canonic));
    EXPECT_EQ(F::dense(p), before) << "the argument changed";
    // Compacting a full orbit sum must lead to the same form that canonic_ finds from p directly.
    EXPECT_EQ(F::dense(A::compact__d(F::poly(c.orbit))), F::want(c.canonic));
  }
}

// The leading term taken into the result keeps its own coefficient while the orbit is subtracted.
TYPED_TEST(DmpAnalysisOps, CompactKeepsTheCoefficientOfEveryOrbit) {
  using F = TestFixture;
  using A = typename F::A;
  // Two complete orbits, mixed in one polynomial, with different coefficients.
  auto *p = F::poly({{5, x2}, {5, y2}, {5, z2}, {-2, xy}, {-2, yz}, {-2, xz}});
  EXPECT_EQ(F::dense(A::compact__d(p)), F::want({{5, x2}, {-2, xy}}));
}

TYPED_TEST(DmpAnalysisOps, CompactOfAPolynomialNotInvariantUnderTheShiftIsRefused) {
  using F = TestFixture;
  using A = typename F::A;
  // y alone lacks x and z of its orbit, so subtracting the orbit cannot work out. The pattern
  // leaves the type names in the message open, as they vary with the instantiation.
  EXPECT_FATAL(A::compact__d(F::poly({{1, y}})), "compact_DMP__[A-Za-z]+__[A-Z]+: polynomial not invariant under the cyclic shift\n");
}

// Against a plain reference: every term k*m gives k on each distinct monomial of m's orbit.
TYPED_TEST(DmpAnalysisOps, OrbitAgainstAPlainReference) {
  using F = TestFixture;
  using A = typename F::A;
  // The seed is part of every failure message, so a failing draw can be repeated.
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 40; ++round) {
    std::map<Exps, int64_t> terms;
    // One to five draws with exponents 0 to 2 and coefficients -4 to 4. A monomial drawn twice
    // keeps the later coefficient, so a round can have fewer terms than draws.
    for (int i = 0, n = 1 + int(rng() % 5); i < n; ++i)
      terms[{unsigned(rng() % 3), unsigned(rng() % 3), unsigned(rng() % 3)}] = int64_t(rng() % 9) - 4;
    IPoly p;
    std::map<Exps, int64_t> want;
    for (const auto &[e, k] : terms) {
      if (k == 0)
        continue;
      p.push_back({k, e});
      // Three shifts run through the whole orbit, and the set merges equal images: (1,1,1) stays a
      // single element, while (2,1,0) gives (0,2,1) and (1,0,2) as well. This makes k count once
      // per distinct monomial.
      std::set<Exps> orbit;
      Exps s = e;
      for (int j = 0; j < 3; ++j) {
        orbit.insert(s);
        // One cyclic step: the exponent of x moves to y, that of y to z and that of z to x.
        s = {s[2], s[0], s[1]};
      }
      for (const Exps &o : orbit)
        want[o] += k;
    }
    // Terms of the same orbit can cancel, as 3x and -3y do, so zero sums are left out of the
    // expected polynomial.
    IPoly w;
    for (const auto &[e, k] : want)
      if (k != 0)
        w.push_back({k, e});
    auto *q = F::poly(p);
    auto *o = A::orbit_(q);
    ASSERT_EQ(F::dense(o), F::want(w)) << "round " << round;
    // One term per orbit, the largest monomial of its orbit in the term order.
    auto *c = A::canonic_(q);
    // The whole orbit serves as the key, so two terms from the same orbit collide whichever of its
    // monomials each one holds.
    std::set<std::set<Exps>> seen;
    for (auto *t = c; t; t = t->next) {
      const Exps e = F::exps(t);
      std::set<Exps> orbit;
      Exps s = e;
      for (int j = 0; j < 3; ++j) {
        orbit.insert(s);
        auto *a = F::term(1, s), *b = F::term(1, e);
        // Equality is allowed because the first s is e itself.
        EXPECT_GE(TestFixture::M::compare(A::Degree_(b), A::Degree_(a)), 0) << "not the orbit's largest";
        A::kill_all_(a);
        A::kill_all_(b);
        s = {s[2], s[0], s[1]};
      }
      EXPECT_TRUE(seen.insert(orbit).second) << "an orbit listed twice";
      EXPECT_EQ(TypeParam::residues(t->coef), F::residues_of(want[e]));
    }
    // The loop above shows that no orbit comes twice; comparing with all orbits of nonzero sum
    // shows that none is missing and none is extra.
    std::set<std::set<Exps>> all;
    for (const auto &[e, k] : want)
      if (k != 0) {
        std::set<Exps> orbit;
        Exps s = e;
        for (int j = 0; j < 3; ++j) {
          orbit.insert(s);
          s = {s[2], s[0], s[1]};
        }
        all.insert(orbit);
      }
    EXPECT_EQ(seen, all) << "round " << round;
  }
}

TYPED_TEST(DmpAnalysisOps, SymmetricRepresentatives) {
  using F = TestFixture;
  using A = typename F::A;
  // Kept are the terms whose exponents do not increase from x to z: x^2*y, xy and the constant.
  // xy^2 and z are dropped, and their coefficients are not added to anything.
  const IPoly p = {{1, x2y}, {1, xy2}, {4, z}, {2, xy}, {3, one}};
  const IPoly sym = {{1, x2y}, {2, xy}, {3, one}};
  auto *q = F::poly(p);
  auto *s = A::tosym_(q);
  EXPECT_EQ(F::dense(s), F::want(sym));
  EXPECT_EQ(F::dense(q), F::want(p)) << "the argument changed";
  // The new cells share the argument's coefficients.
  if (TypeParam::storage(q->coef)) {
    // Sharing means a coefficient must not be modified through s while q is still in use.
    EXPECT_EQ(TypeParam::storage(s->coef), TypeParam::storage(q->coef));
  }
  // Runs only after q has been compared and its storage looked at, since q is given up here.
  EXPECT_EQ(F::dense(A::tosym__d(q)), F::want(sym));
  // No term has its exponents in the required order, so nothing remains and the result is null.
  EXPECT_EQ(A::tosym__d(F::poly({{1, y}, {1, z}})), nullptr);
}

TYPED_TEST(DmpAnalysisOps, PermutationOfTheVariables) {
  using F = TestFixture;
  using A = typename F::A;
  // Entry i is the index that variable i turns into: under shift, x^2 + 2y becomes y^2 + 2z.
  const unsigned shift[3] = {1, 2, 0}, swap[3] = {1, 0, 2};
  EXPECT_EQ(F::dense(A::permut__d(F::poly({{1, x2}, {2, y}, {3, one}}), shift)),
            F::want({{1, y2}, {2, z}, {3, one}}));
  EXPECT_EQ(F::dense(A::permut__d(F::poly({{1, x2}, {2, xz}, {5, y}}), swap)),
            F::want({{1, y2}, {2, yz}, {5, x}}));
  EXPECT_EQ(A::permut__d(nullptr, shift), nullptr);
}

TYPED_TEST(DmpAnalysisOps, PermutationThatIsNoPermutationIsRefused) {
  using F = TestFixture;
  using A = typename F::A;
  // One array sends two variables to index 0, the other names an index past the last variable;
  // both have to be refused before any exponent is moved.
  const unsigned twice[3] = {0, 0, 2}, beyond[3] = {0, 1, 9};
  EXPECT_FATAL(A::permut__d(F::poly({{1, x}}), twice), "permut_DMP__[A-Za-z]+__[A-Z]+: not a permutation of the 3 variables\n");
  EXPECT_FATAL(A::permut_fast_(F::poly({{1, x}}), beyond), "permut_fast_DMP__[A-Za-z]+__[A-Z]+: not a permutation");
}

// A diagnostic: it shows the polynomial before and after and ends the program.
TYPED_TEST(DmpAnalysisOps, PermutFastEndsTheProgram) {
  using A = typename TestFixture::A;
  const unsigned shift[3] = {1, 2, 0};
  // The printed text and the fatal message are matched together, so the Fortran stream is pointed
  // at stderr inside the statement. Even a null polynomial, shown as 0, ends the program.
  EXPECT_FATAL(
      {
        Fortran.stream = stderr;
        A::permut_fast_(nullptr, shift);
      },
      "Avant 0\nApres 0\n.*ici\n");
  // The two-block monomials have no fast permutation: the program ends after the first line.
  const bool provided = !std::is_same_v<TypeParam, DRLDRLGFC>;
  EXPECT_FATAL(
      {
        Fortran.stream = stderr;
        A::permut_fast_(TestFixture::poly({{1, x2}, {1, y}}), shift);
      },
      provided ? "Avant a\\^2\\+b\nApres a\\^2\\+b\n.*ici\n" : "Avant a\\^2\\+b\n.*permut_fast_DRLDRL not implemented\n");
}

TYPED_TEST(DmpAnalysisOps, ExponentLogarithms) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    IPoly p;
    // The exponents of the leading term minus those of each other term, written as linear forms;
    // coefficients of p play no part. For x^2*y + xy^2 + z this gives x - y and 2x + y - z. Fewer
    // than two terms give no form at all.
    std::vector<IPoly> log;
  };
  const std::vector<Case> cases = {
      {"x2y+3y2", {{1, x2y}, {3, y2}}, {{{2, x}, {-1, y}}}},
      {"x2y+xy2+z", {{1, x2y}, {1, xy2}, {1, z}}, {{{1, x}, {-1, y}}, {{2, x}, {1, y}, {-1, z}}}},
      {"one term", {{5, xy}}, {}},
      {"zero", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(F::dense(A::log_(F::poly(c.p))), F::wants(c.log));
  }
  // The list form joins the results in list order, and the one-term polynomial in the middle
  // contributes nothing.
  auto *l = F::list({cases[0].p, cases[2].p, cases[1].p});
  std::vector<IPoly> all = cases[0].log;
  all.insert(all.end(), cases[1].log.begin(), cases[1].log.end());
  EXPECT_EQ(F::dense(A::log_List_(l)), F::wants(all));
  auto *m = F::term(1, {2, 0, 3});
  // Each exponent is multiplied by the given coefficient: 5*2 = 10 for x and 5*3 = 15 for z. y has
  // exponent 0 and gives no term.
  EXPECT_EQ(F::dense(A::internal_log_(A::Degree_(m), F::coef(5))), F::want({{10, x}, {15, z}}));
}

TYPED_TEST(DmpAnalysisOps, MonomialFactorIsDividedOut) {
  using F = TestFixture;
  using A = typename F::A;
  // The smallest exponents over all terms are x^1*y^1, so xy is divided out of p in place and its
  // total degree 2 is returned.
  auto *p = F::poly({{1, x2y}, {3, xy2}});
  int degree = 0;
  std::string text = fortran_text([&] { degree = A::simpl_factor(p); });
  EXPECT_EQ(degree, 2);
  EXPECT_EQ(text, "Divise par a*b\n");
  EXPECT_EQ(F::dense(p), F::want({{1, x}, {3, y}}));
  // The constant term shares no variable with x, so the degree is 0, p stays as it is and nothing
  // is printed.
  p = F::poly({{1, x}, {1, one}});
  text = fortran_text([&] { degree = A::simpl_factor(p); });
  EXPECT_EQ(degree, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(F::dense(p), F::want({{1, x}, {1, one}}));
  // A single term is its own factor: x^3*z^2 has degree 3 + 2 = 5. The coefficient 4 does not show
  // in the printed factor.
  text = fortran_text([&] { degree = A::simpl_factor(F::poly({{4, {3, 0, 2}}})); });
  EXPECT_EQ(degree, 5);
  EXPECT_EQ(text, "Divise par a^3*c^2\n");
  EXPECT_EQ(A::simpl_factor(nullptr), 0);
}

// The coefficients come from the process's generator: the same seed gives the same polynomial.
TYPED_TEST(DmpAnalysisOps, RandomCoefficientsFollowTheGenerator) {
  using F = TestFixture;
  using A = typename F::A;
  auto *p = F::poly({{1, x2}, {1, xy}, {1, y}, {1, one}});
  const unsigned seed = unsigned(runtime_test_seed());
  SCOPED_TRACE("seed " + std::to_string(seed));
  // Seeding again before the third call restarts the sequence, so c repeats a. b continues the
  // sequence and has to differ, which also shows that p is not altered between calls.
  srandom(seed);
  auto *a = A::random_(7, p);
  auto *b = A::random_(7, p);
  srandom(seed);
  auto *c = A::random_(7, p);
  EXPECT_EQ(F::dense(a), F::dense(c));
  EXPECT_NE(F::dense(a), F::dense(b));
  // A zero coefficient would be a term that does not belong in the polynomial, so no drawn
  // coefficient may be zero.
  for (auto *t = a; t; t = t->next)
    EXPECT_NE(TypeParam::residues(t->coef), F::residues_of(0));
  EXPECT_EQ(A::random_(7, nullptr), nullptr);
}

TYPED_TEST(DmpAnalysisOps, RandomListPrintsAndEndsTheProgram) {
  using A = typename TestFixture::A;
  // In these patterns the coefficient before a variable is optional, since a coefficient of one is
  // not printed, while the constant term always shows its number. The class of digits, angle
  // brackets and spaces accepts the coefficient formats of the different instantiations. A second
  // argument of 0 gives an empty list, printed as [].
  EXPECT_FATAL(
      {
        Fortran.stream = stderr;
        A::random_List_(2, 0);
      },
      "^\\[\\]\n.*fin temporaire\n");
  // Every monomial of degree at most 1 in three variables, in decreasing term order.
  EXPECT_FATAL(
      {
        Fortran.stream = stderr;
        A::random_List_(1, 1);
      },
      "^\\[([0-9<> ]+\\*)?a\\+([0-9<> ]+\\*)?b\\+([0-9<> ]+\\*)?c\\+[0-9<> ]+\\]\n.*fin temporaire\n");
  // Homogeneous output: the monomials of degree exactly 1.
  EXPECT_FATAL(
      {
        Fortran.stream = stderr;
        want_homog = 1;
        A::random_List_(1, 1);
      },
      "^\\[([0-9<> ]+\\*)?a\\+([0-9<> ]+\\*)?b\\+([0-9<> ]+\\*)?c\\]\n.*fin temporaire\n");
}

} // namespace
