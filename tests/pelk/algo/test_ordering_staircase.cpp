// Staircases of the change-of-ordering package against a brute-force enumeration of a box of
// monomials, its dimension tests on bases that are not reduced, and the pools, lists and printers of
// its quotient-basis blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pelk/algo/ordering/blocks.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using A = api_DMP__BigDexp__VGF;
using T = A::Term;
using L = A::List;
using M = A::I::M;
using Exps = std::vector<unsigned>;

// The malloc hook and want_quiet are global to the process, so SetUp saves both and TearDown puts
// them back for the tests that follow. Tests call vars(n) before they build a monomial, because
// exponent access depends on the current variable count.
class OrderingStaircase : public ::testing::Test {
protected:
  void SetUp() override {
    saved_hook = Pelk_int_Pelk_malloc;
    // The hook goes in before the init calls, so that whatever they allocate already passes
    // through it.
    Pelk_int_Pelk_malloc = dmp_support::keeping_malloc;
    saved_quiet = want_quiet;
    want_quiet = 1;
    want_qhomogene = 0;
    A::init_();
    set_VGF(2);
    init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  }
  void TearDown() override {
    Pelk_int_Pelk_malloc = saved_hook;
    want_quiet = saved_quiet;
  }
  Pelk_malloc_function saved_hook;
  int saved_quiet;

  // The term package and the ordering package are each told the variable count, and the two must
  // agree.
  static void vars(unsigned n) {
    A::set_(n, 0, 0);
    set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(n);
  }
  // Starts from the unit term and overwrites its exponents, so the coefficient stays one. The
  // vector must not be longer than the current number of variables.
  static T *monomial(const Exps &e) {
    T *t = A::one_();
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(A::Degree_(t), e[i], i);
    return t;
  }
  // cons_List_ puts its element in front, so the leads are walked backwards to give a list in the
  // order of the vector. An empty vector gives a null list.
  static L *basis(const std::vector<Exps> &leads) {
    L *l = nullptr;
    for (auto it = leads.rbegin(); it != leads.rend(); ++it)
      l = A::cons_List_(monomial(*it), l);
    return l;
  }
  // The length comes from the current variable count, so a result compares equal only to a vector
  // with one entry per variable.
  static Exps exps(T *t) {
    Exps e(M::nb_var());
    for (unsigned i = 0; i < e.size(); ++i)
      e[i] = M::get(A::Degree_(t), i);
    return e;
  }
  static std::vector<Exps> chain(T *s) {
    std::vector<Exps> r;
    for (T *t = s; t; t = t->next)
      r.push_back(exps(t));
    return r;
  }
};

// A lead of all zeros is the monomial 1 and divides everything. m must have at least as many
// entries as d.
bool divides(const Exps &d, const Exps &m) {
  for (unsigned i = 0; i < d.size(); ++i)
    if (d[i] > m[i])
      return false;
  return true;
}

// Every monomial of the box [0, bound)^n that no lead divides, in increasing lexicographic order with
// variable 0 most significant.
std::vector<Exps> brute_staircase(const std::vector<Exps> &leads, unsigned n, unsigned bound) {
  std::vector<Exps> r;
  Exps e(n, 0);
  // The zero vector is tested first and the counter is advanced afterwards, so the monomial 1 is
  // part of the enumeration. bound must be at least 1.
  for (;;) {
    if (std::none_of(leads.begin(), leads.end(), [&](const Exps &d) { return divides(d, e); }))
      r.push_back(e);
    unsigned i = n;
    // Counts like an odometer from the last variable. With n = 2 and bound = 5, (0,4) becomes
    // (1,0): the last entry reaches 5, is reset, and the carry goes to entry 0. From (4,4) both
    // entries wrap, i reaches 0 and the loop ends.
    while (i > 0 && ++e[i - 1] == bound)
      e[--i] = 0;
    if (i == 0)
      break;
  }
  return r;
}

TEST_F(OrderingStaircase, EnumerationAndDegreeSortedListOnTwoSquares) {
  vars(2);
  L *G = basis({{2, 0}, {0, 2}});
  // irreductibles() takes no argument and works on the basis found here, so this assignment must
  // come first.
  ordering::old_base = G;
  EXPECT_EQ(chain(irreductibles()), (std::vector<Exps>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  std::vector<Exps> listed;
  for (L *l = staircase__BigDexp__VGF(G); l; l = l->next) {
    listed.push_back(exps(l->poly));
    EXPECT_EQ(l->poly->next, nullptr);
    EXPECT_TRUE(is_one_VGF(l->poly->coef));
  }
  // The degrees are 0, 1, 1 and 2, so for this basis sorting by degree leaves the lexicographic
  // order as it was.
  EXPECT_EQ(listed, (std::vector<Exps>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_EQ(ordering::un, 1);
}

// Random zero-dimensional monomial ideals (pure powers below the box bound, plus mixed monomials):
// the enumeration lists exactly the box's standard monomials, in lexicographic order.
TEST_F(OrderingStaircase, EnumerationMatchesBruteForce) {
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 40; ++round) {
    const unsigned n = 2 + rng() % 3;
    const unsigned bound = 5;
    vars(n);
    std::vector<Exps> leads;
    for (unsigned v = 0; v < n; ++v) {
      Exps e(n, 0);
      // The exponent lies in 1 to 4, below the bound of 5. Each variable gets such a power, so no
      // standard monomial can fall outside the box and escape the brute-force list.
      e[v] = 1 + rng() % (bound - 1);
      leads.push_back(e);
    }
    // Adds zero to three monomials with exponents 0 to 2. One of them may be the monomial 1, in
    // which case both sides must be empty.
    for (unsigned k = rng() % 4; k > 0; --k) {
      Exps e(n);
      for (auto &x : e)
        x = rng() % 3;
      leads.push_back(e);
    }
    std::shuffle(leads.begin(), leads.end(), rng);
    ordering::old_base = basis(leads);
    T *s = irreductibles();
    // Sorted the way the change of ordering sorts it, the order does not change.
    std::vector<Exps> got = chain(s);
    EXPECT_EQ(got, brute_staircase(leads, n, bound)) << "round " << round;
    // Sorting relinks the chain, so the exponents were copied out beforehand and s takes the new
    // head.
    s = A::trier_(s, &A::comp_lex_);
    EXPECT_EQ(chain(s), got) << "round " << round;
  }
}

// The walk counts variables, not polynomials: two pure powers of one variable in a basis that is not
// reduced leave the other variable free, and the enumeration is never started.
TEST_F(OrderingStaircase, DimensionTestsCountDistinctVariables) {
  struct Case {
    std::vector<Exps> leads;
    int dim0;
    const char *message;
  };
  // In the first two rows just one variable has a pure power, hence codimension 1. A constant lead
  // means no solution but still counts as dimension 0. In the last row 1, x0, x1 and x1^2 remain,
  // which gives 4 solutions.
  const Case cases[] = {
      {{{2, 0}, {3, 0}}, 0, "Le systeme n'est pas de dimension 0\ncodim systeme = 1\n"},
      {{{1, 1}, {0, 2}}, 0, "Le systeme n'est pas de dimension 0\ncodim systeme = 1\n"},
      {{{2, 0}, {0, 0}}, 1, "Le systeme n'a pas de solution\n"},
      {{{2, 0}, {1, 1}, {0, 3}}, 1, "Le systeme est de dimension 0, il y a 4 solution(s)\n"},
  };
  vars(2);
  for (const Case &c : cases) {
    L *G = basis(c.leads);
    EXPECT_EQ(dimension0_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(G), c.dim0);
    // -1 is neither of the expected results, so the check below also proves that the lambda stored
    // one.
    int r = -1;
    const std::string text =
        capture_log([&] { r = is_dim0_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(G); });
    EXPECT_EQ(r, c.dim0);
    EXPECT_EQ(text, "Calcul de la dimension du systeme a " + std::to_string(c.leads.size()) +
                        " element(s)\n" + c.message);
  }
}

TEST_F(OrderingStaircase, PositiveDimensionalEnumerationIsFatal) {
  vars(2);
  ordering::old_base = basis({{2, 0}, {3, 0}});
  EXPECT_FATAL(irreductibles(), "n'est pas de dimension 0");
}

TEST_F(OrderingStaircase, OneVariableStaircaseWarns) {
  vars(1);
  L *G = basis({{3}});
  // r starts non-null, so the null check shows that the call itself returned null.
  L *r = G;
  const std::string text = capture_log([&] { r = staircase__BigDexp__VGF(G); });
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(text, "#C Warning: Les variables ne sont pas specifiees !\n");
}

TEST_F(OrderingStaircase, BlockPoolsListsAndPrinters) {
  vars(2);
  // Read before this test takes its first list cell, since the free count is part of the text. The
  // size of 16 is that of two 8-byte pointers.
  EXPECT_EQ(capture_log([] { how_much_List_Bloc(); }),
            "Nb block List_Bloc = 1, Nb elts par block= 500, taille elt= 16,\n libre = 0 block(s) + 499\n");
  sBloc *b = new_Bloc();
  sBloc *c = new_Bloc();
  b->head = monomial({1, 0});
  b->nf = monomial({0, 1});
  b->count = 3;
  b->next = c;
  c->head = monomial({0, 1});
  c->nf = nullptr;
  c->count = 1;
  c->next = nullptr;
  // A negative count skips nothing, and a count equal to the length gives null.
  EXPECT_EQ(rest_Bloc(b, -1), b);
  EXPECT_EQ(rest_Bloc(b, 1), c);
  EXPECT_EQ(rest_Bloc(b, 2), nullptr);

  sBloc *copy = copy_Bloc(b);
  ASSERT_NE(copy, b);
  ASSERT_NE(copy->next, nullptr);
  EXPECT_EQ(copy->next->next, nullptr);
  EXPECT_EQ(exps(copy->head), (Exps{1, 0}));
  EXPECT_EQ(exps(copy->nf), (Exps{0, 1}));
  // The copy owns terms of its own: equal exponents at a different address.
  EXPECT_NE(copy->nf, b->nf);
  EXPECT_EQ(copy->count, 3);
  EXPECT_EQ(exps(copy->next->head), (Exps{0, 1}));

  sList_Bloc *l = cons_List_Bloc(b, cons_List_Bloc(copy, cons_List_Bloc(b, nullptr)));
  // Positions count from 1, with 0 also giving the head, so 2 is the middle element and 4 is past
  // the end of three.
  EXPECT_EQ(elt_List_Bloc(l, 0), b);
  EXPECT_EQ(elt_List_Bloc(l, 2), copy);
  EXPECT_EQ(elt_List_Bloc(l, 4), nullptr);
  EXPECT_EQ(Hash_List_Bloc(nullptr, 77u), 77u);
  EXPECT_FATAL(Hash_List_Bloc(l, 1), "Pas fait Hash_Bloc");

  auto fortran = [](sList_Bloc *x) { return capture_log([x] { Fortran_Print(log_output) << x; }); };
  auto dravo = [](sList_Bloc *x) { return capture_log([x] { Dravo_Print(log_output) << x; }); };
  EXPECT_EQ(fortran(nullptr), "[]");
  // Blocks print as empty text in both styles, which leaves two separators for three elements.
  EXPECT_EQ(fortran(l), "[,,]");
  EXPECT_EQ(dravo(nullptr), "{}");
  EXPECT_EQ(dravo(l), "{ ,  , }");

  // Both occurrences of b go, at the head and at the tail. The block itself is not released with
  // its cells, so it is freed separately at the end.
  l = delete_List_Bloc(b, l);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->bloc, copy);
  EXPECT_EQ(l->next, nullptr);
  kill_all_List_Bloc(l);
  kill_all_Bloc(b);
}

} // namespace
