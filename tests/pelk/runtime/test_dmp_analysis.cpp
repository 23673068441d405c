// Staircases, zero-dimension tests, solution counts and example systems of the generic distributed
// polynomial on its three instantiations. Solution counts are checked on the leading monomials of
// reduced bases computed independently (degree reverse lexicographic order, prime 32003), against
// the known counts of the systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/pelk/runtime/dmp_analysis_fixture.h"

namespace {

using namespace dmp_analysis_test;

// The base class depends on P, so a derived template does not find its names by unqualified
// lookup; the using declarations make them visible to the helpers below.
template <class P> class DmpAnalysis : public DmpAnalysisFixture<P> {
protected:
  using Base = DmpAnalysisFixture<P>;
  using typename Base::A;
  using typename Base::L;
  using typename Base::M;
  using typename Base::T;
  using Base::exps;

  // A one-term polynomial with coefficient one.
  static T *monomial(const Exps &e) {
    // Starting from one_() gives the coefficient one and the unit monomial. Only the exponents
    // listed in e are then written, so a shorter e leaves the remaining variables at exponent 0.
    // The variable count has to be set before this is called.
    T *t = A::one_();
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(A::Degree_(t), e[i], i);
    return t;
  }
  // Plain, or headed (a header cell in front) when headed is set.
  static L *basis(const std::vector<Exps> &leads, bool headed = false) {
    // cons_List_ puts its polynomial in front, so the leads are walked backwards to make the list
    // come out in the order they were written. No leads give a null list.
    L *l = nullptr;
    for (auto it = leads.rbegin(); it != leads.rend(); ++it) {
      T *p = monomial(*it);
      if (headed) {
        // The header cell carries no term of its own: the real leading monomial is in h->next.
        // Functions that expect a headed list skip this cell, so a plain list must not be handed
        // to them in its place.
        T *h = A::new_();
        h->next = p;
        p = h;
      }
      l = A::cons_List_(p, l);
    }
    return l;
  }
  // The chain's monomials in chain order; the chain goes back to the pool.
  static std::vector<Exps> take(T *s) {
    // The exponents are copied out before the chain is released, so the caller keeps plain vectors
    // and must not touch s again. A null chain gives an empty vector.
    std::vector<Exps> r;
    for (T *t = s; t; t = t->next)
      r.push_back(exps(t));
    A::kill_all_(s);
    return r;
  }
};

TYPED_TEST_SUITE(DmpAnalysis, Instantiations);

// A basis of leading monomials in two variables x, y; staircase empty when not zero-dimensional
// (those bases would make the enumeration run for ever).
struct StairCase {
  const char *name;
  std::vector<Exps> leads;
  // Being a set, it says nothing about order or repeats; the test checks those separately.
  std::set<Exps> staircase;
  // -1 when the basis is not zero-dimensional, 0 when it holds a constant, otherwise the size of
  // the staircase.
  int count;      // calculer_nb_solutions_ and is_dim0_
  int dimension0; // dimension0_
};

TYPED_TEST(DmpAnalysis, StaircaseCountsAndZeroDimensionTests) {
  using F = TestFixture;
  using A = typename F::A;
  using M = typename F::M;
  // For x^2, xy, y^3 the monomials no lead divides are 1, y, y^2 and x, hence 4. With x^2 and xy
  // alone every power of y survives, hence -1. A constant divides everything: the count is 0, yet
  // the basis still passes as zero-dimensional, so dimension0_ gives 1 there.
  const std::vector<StairCase> cases = {
      {"x2,y2", {{2, 0}, {0, 2}}, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}, 4, 1},
      {"x2,xy,y3", {{2, 0}, {1, 1}, {0, 3}}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, 4, 1},
      {"x2,xy", {{2, 0}, {1, 1}}, {}, -1, 0},
      {"x2", {{2, 0}}, {}, -1, 0},
      {"constant", {{0, 0}}, {}, 0, 1},
      {"y,x2,constant", {{0, 1}, {2, 0}, {0, 0}}, {}, 0, 1},
      {"empty", {}, {}, -1, 0},
  };
  // Must precede the first call of basis, whose monomials are built for the current number of
  // variables.
  F::vars(2);
  for (const StairCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto *plain = F::basis(c.leads);
    // escalier_ has to leave its argument intact, since plain serves again for the counts below;
    // only the returned chain is released by take.
    const std::vector<Exps> stairs = F::take(A::escalier_(plain));
    // The sentinel switch is shared state. Whatever the call does with it internally, it has to be
    // back on afterwards, and the same is asked of calculer_nb_solutions_.
    EXPECT_EQ(A::have_sentinelle(), 1);
    EXPECT_EQ(std::set<Exps>(stairs.begin(), stairs.end()), c.staircase);
    EXPECT_EQ(stairs.size(), c.staircase.size()) << "a monomial listed twice";
    // Each neighbouring pair must be strictly decreasing. Starting at 1 makes the loop do nothing
    // for an empty or one-element staircase.
    for (size_t i = 1; i < stairs.size(); ++i) {
      // The chain is already back in the pool, so the two monomials are rebuilt from their
      // exponents for the comparison and released at once.
      auto *a = F::monomial(stairs[i - 1]), *b = F::monomial(stairs[i]);
      EXPECT_GT(M::compare(A::Degree_(a), A::Degree_(b)), 0) << "staircase not in decreasing order";
      A::kill_all_(a);
      A::kill_all_(b);
    }
    EXPECT_EQ(A::calculer_nb_solutions_(plain), c.count);
    EXPECT_EQ(A::have_sentinelle(), 1);
    EXPECT_EQ(A::dimension0_(plain), c.dimension0);
    // nb_sol_dim0_ reads the list according to the switch: a plain list goes with the sentinel
    // off, a headed one with it on. It is therefore turned off for this call only and restored
    // before the headed list is used.
    A::no_sentinelle_();
    EXPECT_EQ(A::nb_sol_dim0_(plain), c.count < 0 ? -1 : int(c.staircase.size()));
    A::sentinelle_();
    auto *headed = F::basis(c.leads, true);
    EXPECT_EQ(A::is_dim0_(headed), c.count);
    EXPECT_EQ(A::nb_sol_dim0_(headed), c.count < 0 ? -1 : int(c.staircase.size()));
  }
}

TYPED_TEST(DmpAnalysis, StaircaseOfTwoSquaresInTermOrder) {
  using F = TestFixture;
  using A = typename F::A;
  F::vars(2);
  // The table test compares sets and neighbours; here the exact sequence is fixed: xy, x, y, 1.
  const std::vector<Exps> want = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  EXPECT_EQ(F::take(A::escalier_(F::basis({{2, 0}, {0, 2}}))), want);
}

TYPED_TEST(DmpAnalysis, IrreductiblesInGenerationOrder) {
  using F = TestFixture;
  using A = typename F::A;
  F::vars(2);
  // The base installed next has no header cells, so the sentinel must be off while irreductibles()
  // reads it.
  A::no_sentinelle_();
  // irreductibles() takes no argument: it works on the base reached through old_base(), which has
  // to be installed first.
  A::old_base() = F::basis({{2, 0}, {1, 1}, {0, 3}});
  // The last variable runs fastest: 1, y, y^2, then y^3 is a lead and y returns to 0 while x steps
  // to 1; xy is a lead and stops that row. This is increasing lexicographic order, not the
  // decreasing order escalier_ gives.
  const std::vector<Exps> want = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
  EXPECT_EQ(F::take(A::irreductibles()), want);
  // Without a base the answer must be a null chain, not an enumeration that nothing bounds.
  A::old_base() = nullptr;
  EXPECT_EQ(A::irreductibles(), nullptr);
}

// The last variable homogenises: it is neither enumerated nor tested.
TYPED_TEST(DmpAnalysis, QuasiHomogeneousModeLeavesTheLastVariableOut) {
  using F = TestFixture;
  using A = typename F::A;
  F::vars(3);
  want_qhomogene = 1;
  // With the last variable h ignored, the leads x^2*h and y*h^3 count as x^2 and y. What remains
  // is x and 1, so there are 2 solutions.
  auto *b = F::basis({{2, 0, 1}, {0, 1, 3}});
  const std::vector<Exps> want = {{1, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(F::take(A::escalier_(b)), want);
  EXPECT_EQ(A::calculer_nb_solutions_(b), 2);
  // y*h^3 alone: x has no pure power.
  EXPECT_EQ(A::calculer_nb_solutions_(F::basis({{0, 1, 3}})), -1);
  // A basis that is not zero-dimensional has to give an empty chain here.
  EXPECT_EQ(F::take(A::escalier_(F::basis({{0, 1, 3}}))), std::vector<Exps>{});
}

// Variables x, y, z; in the two-block instantiation the first block is x, y.
struct BlockCase {
  const char *name;
  std::vector<Exps> leads;
  std::vector<Exps> one_block;  // increasing lexicographic order
  // The two-block result, over x and y with z ignored in the leads. An empty vector in either
  // field means that no staircase is expected.
  std::vector<Exps> two_blocks;
};

TYPED_TEST(DmpAnalysis, BlockStaircase) {
  using F = TestFixture;
  using A = typename F::A;
  // With z ignored, x^2, xyz, y^3*z^2 act as x^2, xy, y^3 and leave 1, y, y^2, x; in one block y
  // has no pure power, so nothing is listed. A lead in z alone, such as z or z^2, becomes the
  // constant 1 in the two-block reading and empties the staircase. In the third row one block
  // allows 2*3*2 = 12 monomials, less xyz and x*y^2*z, which makes 10.
  const std::vector<BlockCase> cases = {
      {"x2,y2,z", {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {}},
      {"x2,xyz,y3z2", {{2, 0, 0}, {1, 1, 1}, {0, 3, 2}}, {}, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}}},
      {"x2,y3,z2,xyz", {{2, 0, 0}, {0, 3, 0}, {0, 0, 2}, {1, 1, 1}},
       {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {0, 2, 0}, {0, 2, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 2, 0}},
       {}},
      {"x2,xz", {{2, 0, 0}, {1, 0, 1}}, {}, {}},
  };
  // Three variables in all, two of them in the first block.
  TypeParam::set_vars(3, 2);
  for (const BlockCase &c : cases) {
    SCOPED_TRACE(c.name);
    typename F::T *s = A::escalier_block1_(F::basis(c.leads));
    EXPECT_EQ(A::have_sentinelle(), 1);
    // Every listed monomial must carry the coefficient one, that is residue 1 for each prime. This
    // walk comes before take, which releases the chain.
    for (typename F::T *t = s; t; t = t->next)
      EXPECT_EQ(TypeParam::residues(t->coef), std::vector<uint64_t>(TypeParam::primes(), 1));
    EXPECT_EQ(F::take(s), TypeParam::two_blocks ? c.two_blocks : c.one_block);
  }
  EXPECT_EQ(A::escalier_block1_(nullptr), nullptr);
}

TYPED_TEST(DmpAnalysis, ExampleSystems) {
  using F = TestFixture;
  using A = typename F::A;
  struct Case {
    const char *name;
    // The generator under test, called with n and h.
    typename F::L *(*make)(int, Boolean);
    // Counts the homogenising variable when h is set, so cyclic(4) homogenised is the system in
    // three variables plus h.
    int n;
    Boolean h;
    std::vector<std::vector<typename F::ITerm>> polys;
  };
  // Short exponent lists stand for trailing zeros. Homogenised rows equal the system with one
  // variable fewer, its terms filled up with the last variable: xyz - 1 becomes xyz - h^3. With no
  // variable left the cyclic product is 1, and 1 - 1 gives a list of one zero polynomial, not an
  // empty list; binaire(0) leaves its constant 2^0 = 1.
  const std::vector<Case> cases = {
      {"cyclic(3)", A::cyclic_List_, 3, false,
       {{{1, {1, 1, 0}}, {1, {0, 1, 1}}, {1, {1, 0, 1}}}, {{1, {1}}, {1, {0, 1}}, {1, {0, 0, 1}}},
        {{1, {1, 1, 1}}, {-1, {}}}}},
      {"cyclic(4) homogenised", A::cyclic_List_, 4, true,
       {{{1, {1, 1, 0}}, {1, {0, 1, 1}}, {1, {1, 0, 1}}}, {{1, {1}}, {1, {0, 1}}, {1, {0, 0, 1}}},
        {{1, {1, 1, 1}}, {-1, {0, 0, 0, 3}}}}},
      {"cyclic(2)", A::cyclic_List_, 2, false, {{{1, {1}}, {1, {0, 1}}}, {{1, {1, 1}}, {-1, {}}}}},
      {"cyclic(1)", A::cyclic_List_, 1, false, {{{1, {1}}, {-1, {}}}}},
      {"cyclic(0)", A::cyclic_List_, 0, false, {{}}},
      {"cyclic(1) homogenised", A::cyclic_List_, 1, true, {{}}},
      {"katsura(2)", A::katsura_List_, 2, false,
       {{{1, {1}}, {2, {0, 1}}, {-1, {}}}, {{1, {2}}, {2, {0, 2}}, {-1, {1}}}}},
      {"katsura(3) homogenised", A::katsura_List_, 3, true,
       {{{1, {1}}, {2, {0, 1}}, {-1, {0, 0, 1}}}, {{1, {2}}, {2, {0, 2}}, {-1, {1, 0, 1}}}}},
      {"katsura(3)", A::katsura_List_, 3, false,
       {{{1, {1}}, {2, {0, 1}}, {2, {0, 0, 1}}, {-1, {}}},
        {{2, {1, 1}}, {2, {0, 1, 1}}, {-1, {0, 1}}},
        {{1, {2}}, {2, {0, 2}}, {2, {0, 0, 2}}, {-1, {1}}}}},
      {"katsura(1)", A::katsura_List_, 1, false, {{{1, {1}}, {-1, {}}}}},
      {"binaire(2)", A::exemple_binaire_List_, 2, false,
       {{{1, {1}}, {2, {0, 1}}, {4, {}}}, {{1, {0, 2}}, {-1, {0, 1}}}, {{1, {2}}, {-1, {1}}}}},
      {"binaire(3) homogenised", A::exemple_binaire_List_, 3, true,
       {{{1, {1}}, {2, {0, 1}}, {4, {0, 0, 1}}}, {{1, {0, 2}}, {-1, {0, 1, 1}}}, {{1, {2}}, {-1, {1, 0, 1}}}}},
      {"binaire(0)", A::exemple_binaire_List_, 0, false, {{{1, {}}}}},
  };
  // Enough for the largest row, cyclic(4) homogenised; the smaller systems use the first n
  // variables only.
  F::vars(4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(F::dense(c.make(c.n, c.h)), F::wants(c.polys));
  }
}

TYPED_TEST(DmpAnalysis, ExampleSystemLargerThanTheVariableCountIsRefused) {
  using A = typename TestFixture::A;
  TestFixture::vars(3);
  // The number in the message is the argument as given, homogenising variable included. The
  // parentheses are escaped because the text is matched as a pattern.
  EXPECT_FATAL(A::cyclic_List_(4, false), "cyclic\\(4\\): only 3 variables\n");
  EXPECT_FATAL(A::katsura_List_(5, true), "katsura\\(5\\): only 3 variables\n");
  EXPECT_FATAL(A::exemple_binaire_List_(4, true), "binaire\\(4\\): only 3 variables\n");
}

// Leading monomials of reduced bases and the systems' solution counts.
struct Fixture {
  const char *name;
  unsigned nvars;
  int solutions;
  std::vector<Exps> leads;
};
const std::vector<Fixture> &fixtures() {
  // Built on the first call and shared by every instantiation. A small row to check by hand is
  // katsura3: the leads x, yz, y^2, z^3 leave 1, y, z, z^2, hence 4 solutions.
  static const std::vector<Fixture> f = {
    {"cyclic5", 5, 70,
     {{1,0,0,0,0}, {0,2,0,0,0}, {0,0,3,0,0}, {0,1,2,0,0}, {0,0,0,4,0}, {0,0,1,3,0}, {0,1,0,3,0}, {0,0,2,2,0}, {0,1,1,2,0}, {0,1,1,1,2}, {0,1,0,0,5}, {0,0,1,2,3}, {0,1,0,2,3}, {0,0,1,1,5}, {0,0,2,0,5}, {0,0,0,3,4}, {0,0,0,0,8}, {0,0,0,1,7}, {0,0,1,0,7}, {0,0,0,2,6}}},
    {"cyclic6", 6, 156,
     {{1,0,0,0,0,0}, {0,2,0,0,0,0}, {0,1,0,2,0,0}, {0,0,2,1,0,0}, {0,1,1,1,0,0}, {0,0,3,0,0,0}, {0,1,2,0,0,0}, {0,0,0,1,3,0}, {0,0,1,0,3,0}, {0,1,0,0,3,0}, {0,0,0,2,2,0}, {0,0,1,1,2,0}, {0,1,0,1,2,0}, {0,0,2,0,2,0}, {0,1,1,0,2,0}, {0,0,0,3,1,0}, {0,0,1,2,1,0}, {0,0,0,4,0,0}, {0,0,1,3,0,0}, {0,0,0,0,5,0}, {0,0,1,2,0,3}, {0,0,2,0,1,4}, {0,1,1,0,1,4}, {0,0,0,3,0,4}, {0,0,0,0,4,3}, {0,1,0,1,0,6}, {0,0,2,0,0,6}, {0,1,1,0,0,6}, {0,0,0,1,2,5}, {0,0,1,0,2,5}, {0,1,0,0,2,5}, {0,0,0,2,1,5}, {0,0,1,1,1,5}, {0,1,0,1,1,5}, {0,0,0,0,0,9}, {0,0,0,1,0,8}, {0,0,1,0,0,8}, {0,1,0,0,0,8}, {0,0,0,0,2,7}, {0,0,0,1,1,7}, {0,0,1,0,1,7}, {0,1,0,0,1,7}, {0,0,0,2,0,7}, {0,0,1,1,0,7}, {0,0,0,0,3,6}}},
    {"katsura2", 2, 2,
     {{1,0}, {0,2}}},
    {"katsura3", 3, 4,
     {{1,0,0}, {0,1,1}, {0,2,0}, {0,0,3}}},
    {"katsura4", 4, 8,
     {{1,0,0,0}, {0,0,2,0}, {0,1,1,0}, {0,2,0,0}, {0,0,1,2}, {0,1,0,2}, {0,0,0,4}}},
    {"katsura5", 5, 16,
     {{1,0,0,0,0}, {0,0,1,1,0}, {0,0,2,0,0}, {0,1,1,0,0}, {0,2,0,0,0}, {0,0,0,2,1}, {0,1,0,1,1}, {0,0,0,3,0}, {0,1,0,2,0}, {0,0,0,1,3}, {0,0,1,0,3}, {0,1,0,0,3}, {0,0,0,0,5}}},
  };
  return f;
}

TYPED_TEST(DmpAnalysis, SolutionCountsOfKnownSystems) {
  using F = TestFixture;
  using A = typename F::A;
  for (const Fixture &f : fixtures()) {
    SCOPED_TRACE(f.name);
    // Each system has its own number of variables, so this is set again before its basis is built.
    F::vars(f.nvars);
    auto *plain = F::basis(f.leads);
    EXPECT_EQ(A::calculer_nb_solutions_(plain), f.solutions);
    EXPECT_EQ(A::dimension0_(plain), 1);
    const std::vector<Exps> stairs = F::take(A::escalier_(plain));
    EXPECT_EQ(int(stairs.size()), f.solutions);
    // Every listed monomial is standard: no leading monomial divides it.
    for (const Exps &s : stairs)
      for (const Exps &l : f.leads) {
        // l divides s when no exponent of l exceeds that of s. The leads are written at full
        // length here because they are indexed up to nvars.
        bool divides = true;
        for (unsigned i = 0; i < f.nvars; ++i)
          divides = divides && l[i] <= s[i];
        EXPECT_FALSE(divides);
      }
    EXPECT_EQ(A::is_dim0_(F::basis(f.leads, true)), f.solutions);
  }
}

// The generated systems are the ones whose bases the fixtures above hold (as sets of polynomials;
// the order of the list is checked on the small cases).
TYPED_TEST(DmpAnalysis, GeneratedSystemsAreTheFixturesSystems) {
  using F = TestFixture;
  using A = typename F::A;
  struct System {
    const char *name;
    std::vector<std::vector<typename F::ITerm>> polys;
  };
  // In the cyclic rows the polynomial of degree d sums the products of d neighbours around the
  // cycle, wrapping at the end: in cyclic5 {1,1,0,0,1} is such a product of three. In the katsura
  // row, numbering variables from 0, the quadratic ending in -x2 takes index pairs whose sum or
  // difference is 2: x1^2, 2*x0*x2, 2*x1*x3, 2*x2*x4.
  const std::vector<System> systems = {
      {"cyclic5",
       {{{1, {1, 0, 0, 0, 0}}, {1, {0, 1, 0, 0, 0}}, {1, {0, 0, 1, 0, 0}}, {1, {0, 0, 0, 1, 0}}, {1, {0, 0, 0, 0, 1}}},
        {{1, {1, 1, 0, 0, 0}}, {1, {0, 1, 1, 0, 0}}, {1, {0, 0, 1, 1, 0}}, {1, {1, 0, 0, 0, 1}}, {1, {0, 0, 0, 1, 1}}},
        {{1, {1, 1, 1, 0, 0}}, {1, {0, 1, 1, 1, 0}}, {1, {1, 1, 0, 0, 1}}, {1, {1, 0, 0, 1, 1}}, {1, {0, 0, 1, 1, 1}}},
        {{1, {1, 1, 1, 1, 0}}, {1, {1, 1, 1, 0, 1}}, {1, {1, 1, 0, 1, 1}}, {1, {1, 0, 1, 1, 1}}, {1, {0, 1, 1, 1, 1}}},
        {{1, {1, 1, 1, 1, 1}}, {-1, {0, 0, 0, 0, 0}}}}},
      {"cyclic6",
       {{{1, {1, 0, 0, 0, 0, 0}}, {1, {0, 1, 0, 0, 0, 0}}, {1, {0, 0, 1, 0, 0, 0}}, {1, {0, 0, 0, 1, 0, 0}}, {1, {0, 0, 0, 0, 1, 0}}, {1, {0, 0, 0, 0, 0, 1}}},
        {{1, {1, 1, 0, 0, 0, 0}}, {1, {0, 1, 1, 0, 0, 0}}, {1, {0, 0, 1, 1, 0, 0}}, {1, {0, 0, 0, 1, 1, 0}}, {1, {1, 0, 0, 0, 0, 1}}, {1, {0, 0, 0, 0, 1, 1}}},
        {{1, {1, 1, 1, 0, 0, 0}}, {1, {0, 1, 1, 1, 0, 0}}, {1, {0, 0, 1, 1, 1, 0}}, {1, {1, 1, 0, 0, 0, 1}}, {1, {1, 0, 0, 0, 1, 1}}, {1, {0, 0, 0, 1, 1, 1}}},
        {{1, {1, 1, 1, 1, 0, 0}}, {1, {0, 1, 1, 1, 1, 0}}, {1, {1, 1, 1, 0, 0, 1}}, {1, {1, 1, 0, 0, 1, 1}}, {1, {1, 0, 0, 1, 1, 1}}, {1, {0, 0, 1, 1, 1, 1}}},
        {{1, {1, 1, 1, 1, 1, 0}}, {1, {1, 1, 1, 1, 0, 1}}, {1, {1, 1, 1, 0, 1, 1}}, {1, {1, 1, 0, 1, 1, 1}}, {1, {1, 0, 1, 1, 1, 1}}, {1, {0, 1, 1, 1, 1, 1}}},
        {{1, {1, 1, 1, 1, 1, 1}}, {-1, {0, 0, 0, 0, 0, 0}}}}},
      {"katsura5",
       {{{1, {1, 0, 0, 0, 0}}, {2, {0, 1, 0, 0, 0}}, {2, {0, 0, 1, 0, 0}}, {2, {0, 0, 0, 1, 0}}, {2, {0, 0, 0, 0, 1}}, {-1, {0, 0, 0, 0, 0}}},
        {{1, {2, 0, 0, 0, 0}}, {2, {0, 2, 0, 0, 0}}, {2, {0, 0, 2, 0, 0}}, {2, {0, 0, 0, 2, 0}}, {2, {0, 0, 0, 0, 2}}, {-1, {1, 0, 0, 0, 0}}},
        {{2, {1, 1, 0, 0, 0}}, {2, {0, 1, 1, 0, 0}}, {2, {0, 0, 1, 1, 0}}, {2, {0, 0, 0, 1, 1}}, {-1, {0, 1, 0, 0, 0}}},
        {{1, {0, 2, 0, 0, 0}}, {2, {1, 0, 1, 0, 0}}, {2, {0, 1, 0, 1, 0}}, {2, {0, 0, 1, 0, 1}}, {-1, {0, 0, 1, 0, 0}}},
        {{2, {0, 1, 1, 0, 0}}, {2, {1, 0, 0, 1, 0}}, {2, {0, 1, 0, 0, 1}}, {-1, {0, 0, 0, 1, 0}}}}},
  };
  F::vars(6);
  for (const System &sys : systems) {
    SCOPED_TRACE(sys.name);
    const std::string name = sys.name;
    // The size is read from the last character of the name, so a system added here needs a
    // single-digit size at the end of its name.
    const int n = name.back() - '0';
    // A name that does not start with cyclic is taken as katsura.
    auto *l = name.rfind("cyclic", 0) == 0 ? A::cyclic_List_(n, false) : A::katsura_List_(n, false);
    std::vector<typename F::Dense> got = F::dense(l), want = F::wants(sys.polys);
    // Both sides are sorted because only the set of polynomials matters here.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

} // namespace
