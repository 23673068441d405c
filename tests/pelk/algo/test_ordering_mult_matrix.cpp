// The change of ordering by a multiplication matrix on small bases whose lexicographic bases are known
// by hand (the ideal of three points, worked out from the points), over a vector of three primes; and
// the cases where a prime cannot be used or the basis is not fit: zero rows, residues zero at one
// prime only, a minimal polynomial of lower degree at one prime, a basis not in shape position, a
// basis that is not zero-dimensional.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pelk/algo/ordering/mult_matrix.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using A = api_DMP__BigDexp__VGF;
using Lx = api_DMP__BigLexp__VGF;
using Exps = std::vector<unsigned>;

// A rational coefficient, or one integer per prime (residues given as signed integers).
struct Coef {
  std::vector<int64_t> num;
  int64_t den = 1;
  Coef(int64_t n, int64_t d = 1) : num{n}, den(d) {}
  Coef(std::initializer_list<int64_t> per_prime) : num(per_prime) {}
  uint32_t residue(unsigned i, uint32_t p) const {
    const int64_t n = num.size() == 1 ? num[0] : num[i];
    auto mod = [p](int64_t x) { return uint64_t((x % int64_t(p) + int64_t(p)) % int64_t(p)); };
    uint64_t inv = 1, b = mod(den), e = p - 2;
    for (; e; e >>= 1, b = b * b % p)
      if (e & 1)
        inv = inv * b % p;
    return uint32_t(mod(n) * inv % p);
  }
};
using Poly = std::vector<std::pair<Exps, Coef>>;
// Monomial -> residue per prime.
using Residues = std::map<Exps, std::vector<uint32_t>>;

class OrderingMultMatrix : public ::testing::Test {
protected:
  void SetUp() override {
    saved_hook = Pelk_int_Pelk_malloc;
    Pelk_int_Pelk_malloc = dmp_support::keeping_malloc;
    saved = {want_quiet, want_set_vectorize, want_squarefreeform};
    want_quiet = 1;
    A::init_();
    set_VGF(3);
    want_set_vectorize = 3;
    init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  }
  void TearDown() override {
    Pelk_int_Pelk_malloc = saved_hook;
    want_quiet = saved[0];
    want_set_vectorize = saved[1];
    want_squarefreeform = saved[2];
  }
  Pelk_malloc_function saved_hook;
  std::vector<int> saved;

  static void vars(unsigned n) {
    A::set_(n, 0, 0);
    set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(n);
  }
  static A::Term *poly(const Poly &p) {
    A::Term *r = nullptr;
    for (const auto &[e, c] : p) {
      std::vector<uint16_t> e16(e.begin(), e.end());
      std::vector<uint32_t> res;
      for (unsigned i = 0; i < size_of_vectors; ++i)
        res.push_back(c.residue(i, VGF::_prime[i]));
      r = A::add__dd(r, A::monom_raw_(e16.data(), res.data(), size_of_vectors));
    }
    return r;
  }
  static A::List *basis(const std::vector<Poly> &ps) {
    A::List *l = nullptr;
    for (auto it = ps.rbegin(); it != ps.rend(); ++it)
      l = A::cons_List_(poly(*it), l);
    return l;
  }
  static Residues expected(const Poly &p) {
    Residues r;
    for (const auto &[e, c] : p)
      for (unsigned i = 0; i < size_of_vectors; ++i)
        r[e].push_back(c.residue(i, VGF::_prime[i]));
    return r;
  }
  static std::vector<Residues> read(Lx::List *l) {
    std::vector<Residues> out;
    for (; l; l = l->next) {
      Residues r;
      for (Lx::Term *t = l->poly; t; t = t->next) {
        Exps e(Lx::I::M::nb_var());
        for (unsigned v = 0; v < e.size(); ++v)
          e[v] = Lx::I::M::get(dmp::mono(t), v);
        for (unsigned i = 0; i < size_of_vectors; ++i)
          r[e].push_back(t->coef[i]);
      }
      out.push_back(r);
    }
    return out;
  }
  static std::vector<Residues> run(const std::vector<Poly> &G, int var, bool param) {
    return read(compute_C_Mult_by_xi__BigDexp__VGF(basis(G), var, param, 1, -1));
  }
};

// The ideal of the points (0,0), (1,1), (2,4) in x > y: on y the values 0, 1, 4 give
// y(y-1)(y-4) and x = 7/6 y - 1/6 y^2; on x, x(x-1)(x-2) and y = x^2.
TEST_F(OrderingMultMatrix, ThreePointsOnEitherVariable) {
  vars(2);
  const std::vector<Poly> G = {{{{2, 0}, 1}, {{0, 1}, -1}},
                               {{{1, 1}, 1}, {{1, 0}, 2}, {{0, 1}, -3}},
                               {{{0, 2}, 1}, {{1, 0}, 6}, {{0, 1}, -7}}};
  struct Case {
    int var;
    std::vector<Poly> lex;
  };
  const Case cases[] = {
      {-1,
       {{{{0, 3}, 1}, {{0, 2}, -5}, {{0, 1}, 4}},
        {{{1, 0}, 1}, {{0, 2}, Coef(1, 6)}, {{0, 1}, Coef(-7, 6)}}}},
      {0, {{{{3, 0}, 1}, {{2, 0}, -3}, {{1, 0}, 2}}, {{{0, 1}, 1}, {{2, 0}, -1}}}},
  };
  for (const Case &c : cases) {
    const std::vector<Residues> got = run(G, c.var, true);
    ASSERT_EQ(got.size(), c.lex.size()) << "var " << c.var;
    for (size_t k = 0; k < got.size(); ++k)
      EXPECT_EQ(got[k], expected(c.lex[k])) << "var " << c.var << " polynomial " << k;
    EXPECT_TRUE(ordering::last_rejected_primes().empty());
    const std::vector<Residues> minimal = run(G, c.var, false);
    ASSERT_EQ(minimal.size(), 1u);
    EXPECT_EQ(minimal[0], expected(c.lex[0]));
  }
}

// Rows that need a full normal form: a basis whose tail holds a leading monomial (x^2 - y plus the
// third polynomial of the three points above), and x times a standard monomial that a leading
// monomial divides strictly (the points (0,0), (2,1), (4,2), basis x - 2y, y^3 - 3y^2 + 2y).
TEST_F(OrderingMultMatrix, RowsThatNeedFullNormalForms) {
  vars(2);
  struct Case {
    std::vector<Poly> G;
    int var;
    std::vector<Poly> lex;
  };
  const std::vector<Poly> points = {{{{2, 0}, 1}, {{0, 2}, 1}, {{1, 0}, 6}, {{0, 1}, -8}},
                                    {{{1, 1}, 1}, {{1, 0}, 2}, {{0, 1}, -3}},
                                    {{{0, 2}, 1}, {{1, 0}, 6}, {{0, 1}, -7}}};
  const std::vector<Poly> line = {{{{1, 0}, 1}, {{0, 1}, -2}}, {{{0, 3}, 1}, {{0, 2}, -3}, {{0, 1}, 2}}};
  const Case cases[] = {
      {points, 0, {{{{3, 0}, 1}, {{2, 0}, -3}, {{1, 0}, 2}}, {{{0, 1}, 1}, {{2, 0}, -1}}}},
      {line, 0, {{{{3, 0}, 1}, {{2, 0}, -6}, {{1, 0}, 8}}, {{{0, 1}, 1}, {{1, 0}, Coef(-1, 2)}}}},
  };
  for (const Case &c : cases) {
    const std::vector<Residues> got = run(c.G, c.var, true);
    ASSERT_EQ(got.size(), c.lex.size());
    for (size_t k = 0; k < got.size(); ++k)
      EXPECT_EQ(got[k], expected(c.lex[k])) << "polynomial " << k;
    EXPECT_TRUE(ordering::last_rejected_primes().empty());
  }
}

// <x^2 - 1, y>: y times either standard monomial is in the ideal, so the matrix of y is zero and its
// minimal polynomial is y; the matrix of x has one copied row and one from x^2 - 1.
TEST_F(OrderingMultMatrix, ZeroNormalFormsGiveZeroRows) {
  vars(2);
  const std::vector<Poly> G = {{{{0, 1}, 1}}, {{{2, 0}, 1}, {{0, 0}, -1}}};
  const std::vector<Residues> on_y = run(G, -1, false);
  ASSERT_EQ(on_y.size(), 1u);
  EXPECT_EQ(on_y[0], expected({{{0, 1}, 1}}));
  // y is not a standard monomial: it gets no polynomial.
  const std::vector<Residues> on_x = run(G, 0, true);
  ASSERT_EQ(on_x.size(), 1u);
  EXPECT_EQ(on_x[0], expected({{{2, 0}, 1}, {{0, 0}, -1}}));
}

// The terms come from every prime: a coefficient that is zero modulo the first prime only keeps its
// term. Square-free, a prime on which y^2 - c has a double root gives a minimal polynomial of lower
// degree and is rejected, its residues left at zero.
TEST_F(OrderingMultMatrix, ResiduesOfEveryPrimeAndRejectedPrimes) {
  vars(2);
  const std::vector<Poly> zero_first = {{{{1, 0}, 1}, {{0, 1}, -1}},
                                        {{{0, 2}, 1}, {{0, 0}, Coef{0, -5, -7}}}};
  std::vector<Residues> got = run(zero_first, -1, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], expected({{{0, 2}, 1}, {{0, 0}, Coef{0, -5, -7}}}));
  EXPECT_TRUE(ordering::last_rejected_primes().empty());

  want_squarefreeform = 1;
  const std::vector<Poly> double_root_second = {{{{1, 0}, 1}, {{0, 1}, -1}},
                                                {{{0, 2}, 1}, {{0, 0}, Coef{-5, 0, -7}}}};
  got = run(double_root_second, -1, false);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], expected({{{0, 2}, 1}, {{0, 0}, Coef{-5, 0, -7}}}));
  EXPECT_EQ(ordering::last_rejected_primes(), std::vector<unsigned>{1});
}

// Not in shape position for y (one value of y, two points): the sparse FGLM gives up on every prime,
// all are reported and nothing is returned.
TEST_F(OrderingMultMatrix, PrimesTheSparseChangeGivesUpOnAreRejected) {
  vars(2);
  const std::vector<Residues> got = run({{{{0, 1}, 1}}, {{{2, 0}, 1}, {{0, 0}, -1}}}, -1, true);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(ordering::last_rejected_primes(), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(OrderingMultMatrix, NoSolutionAndPositiveDimension) {
  vars(2);
  const std::vector<Residues> unit = run({{{{0, 0}, 1}}}, -1, true);
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_EQ(unit[0], expected({{{0, 0}, 1}}));
  EXPECT_FATAL(run({{{{2, 0}, 1}, {{0, 0}, -1}}}, -1, true), "n'est pas de dimension 0");
}

} // namespace
