// The symmetric test systems, their divided differences and the parametric multiplication matrix in
// both builds: the small systems worked by hand, the divided difference checked against its defining
// identity with plain arithmetic, the diagnostic lines, and the matrix against Singular's normal forms
// (fixtures/periphery/matrix.txt, made by matrix.sing).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "pelk/algo/periphery/PERIPH.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/printers.h"
#include "tests/pelk/algo/test_drivers_support.h"
#include "tests/pelk/runtime/runtime_support.h"

namespace {

using namespace drivers_test;

// The build's names that no argument type tells apart.
struct VgfNames : VgfBuild {
  template <class... Args> static auto type1(Args... a) { return pelk_DMP__BigDexp__VGF::type1(a...); }
  template <class... Args> static auto type2(Args... a) { return pelk_DMP__BigDexp__VGF::type2(a...); }
  template <class... Args> static auto type3(Args... a) { return pelk_DMP__BigDexp__VGF::type3(a...); }
};
// The generators take nothing but integers, so a call cannot select a build through its arguments.
// These forwards let a typed test write B::type1 for either package.
struct GfcNames : GfcBuild {
  template <class... Args> static auto type1(Args... a) { return pelk_DMP__DRLDRL__GFC::type1(a...); }
  template <class... Args> static auto type2(Args... a) { return pelk_DMP__DRLDRL__GFC::type2(a...); }
  template <class... Args> static auto type3(Args... a) { return pelk_DMP__DRLDRL__GFC::type3(a...); }
};

// Runs each test once per build with the output streams held in memory. log_stream takes the log,
// diag the diagnostics, and printed both the axiom and the Fortran output, so tests can compare
// texts exactly.
template <class B> class Periphery : public ::testing::Test {
protected:
  using A = typename B::A;
  using D = typename B::D;
  using P = Poly<B>;
  using T = typename A::Term;
  using L = typename A::List;
  using LL = typename A::ListList;

  void SetUp() override {
    saved_quiet = want_quiet;
    saved_pipe2 = want_pipe2;
    want_quiet = 1;
    want_pipe2 = 0;
    saved_log = log_output;
    saved_stderr = pelk_stderr;
    saved_axiom = axiom_output;
    // The streams are redirected before D::init(), so anything it prints is captured as well.
    log_output = log_stream.get();
    pelk_stderr = diag.get();
    axiom_output = printed.get();
    saved_fortran = Fortran.stream;
    Fortran.stream = printed.get();
    D::init();
  }
  // The globals must get their old streams back here, because the memory streams they point to are
  // destroyed with the fixture.
  void TearDown() override {
    want_quiet = saved_quiet;
    want_pipe2 = saved_pipe2;
    log_output = saved_log;
    pelk_stderr = saved_stderr;
    axiom_output = saved_axiom;
    Fortran.stream = saved_fortran;
  }
  // n variables, all in the first block.
  void setup(unsigned n, const std::vector<uint32_t> &primes) { B::setup(n, n, primes); }
  void setup(unsigned n) { setup(n, B::fixture_primes()); }

  // p (consumed) equals the text modulo every prime of the build.
  void expect_poly(T *p, const std::string &want, const std::string &what) {
    T *w = P::parse(want);
    for (unsigned k = 0; k < B::primes(); ++k)
      EXPECT_EQ(P::dense(p, k), P::dense(w, k))
          << B::name << " " << what << ": got " << P::text(P::dense(p, k));
    A::kill_all_(p);
    A::kill_all_(w);
  }
  // p and q (consumed) are equal modulo every prime of the build.
  void expect_same(T *p, T *q, const std::string &what) {
    for (unsigned k = 0; k < B::primes(); ++k)
      EXPECT_EQ(P::dense(p, k), P::dense(q, k)) << B::name << " " << what;
    A::kill_all_(p);
    A::kill_all_(q);
  }
  // The pointers still belong to the list and are valid until it is killed.
  std::vector<T *> elements(L *l) {
    std::vector<T *> v;
    for (; l; l = l->next)
      v.push_back(l->poly);
    return v;
  }

  // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans the
  // whole test.
  dmp_support::AllocatorHooks hooks;
  int saved_quiet, saved_pipe2;
  FILE *saved_log, *saved_stderr, *saved_axiom, *saved_fortran;
  runtime_test::MemStream log_stream, diag, printed;
};

using Builds = ::testing::Types<VgfNames, GfcNames>;
TYPED_TEST_SUITE(Periphery, Builds);

// ---- Symmetric test systems ---------------------------------------------------------------------

TYPED_TEST(Periphery, GeneratorsOnSmallCounts) {
  using B = TypeParam;
  struct Row {
    unsigned n;
    int which;
    const char *want;
  };
  // For n of at least 1 the rows share one pattern: take the differences from one point to the
  // other points among 0, 1 and the variables, square them, and sum the products that leave one
  // square out. The point is x0 for type1, 1 for type2 and 0 for type3. For instance type2(1) is
  // (x0-1)^2 + 1 = x0^2 - 2*x0 + 2. With n = 0, type1 gives the same result as with 1, while the
  // other two give zero.
  const Row rows[] = {
      {1, 1, "2*x0^2 - 2*x0 + 1"},
      {0, 1, "2*x0^2 - 2*x0 + 1"},
      {2, 3, "x0^2*x1^2 + x0^2 + x1^2"},
      {0, 3, ""},
      {0, 2, ""},
      {1, 2, "x0^2 - 2*x0 + 2"},
      // (x0-1)^2(x0-x1)^2 + x0^2(x0-x1)^2 + x0^2(x0-1)^2, expanded by hand.
      {2, 1,
       "2*x0^4 - 4*x0^3*x1 + 2*x0^2*x1^2 - 2*x0^3 + 4*x0^2*x1 - 2*x0*x1^2 - 2*x0*x1 + x0^2 + x1^2 + x0^4 - "
       "2*x0^3 "
       "+ x0^2"},
      // (x0-1)^2(x1-1)^2 + (x1-1)^2 + (x0-1)^2.
      {2, 2, "x0^2*x1^2 - 2*x0^2*x1 - 2*x0*x1^2 + 4*x0*x1 + 2*x0^2 + 2*x1^2 - 4*x0 - 4*x1 + 3"},
  };
  for (const Row &r : rows) {
    // The ring has at least two variables even for the rows with n of 0 or 1, so n is an argument
    // of the generator and not the size of the ring.
    this->setup(std::max(r.n, 2u));
    auto *p = r.which == 1 ? B::type1(r.n) : r.which == 2 ? B::type2(r.n, 0) : B::type3(r.n, 0);
    this->expect_poly(p, r.want, "T" + std::to_string(r.which) + "(" + std::to_string(r.n) + ")");
  }
  // The symmetric form keeps one representative per orbit: exponents non-increasing from x0 on.
  this->setup(2);
  // x1^2 is missing because exchanging the variables turns it into x0^2, which is kept.
  this->expect_poly(B::type3(2, 1), "x0^2*x1^2 + x0^2", "T3(2) symmetric");
}

// chain * (x_i - x_j) = t - t', t' being t with the exponents of x_i and x_j exchanged, checked on
// plain maps.
TYPED_TEST(Periphery, DividedDifferenceOfATerm) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  using T = typename TestFixture::T;
  struct Row {
    const char *t;
    int i, j;
    const char *want;
  };
  // The sign follows the exponents: when x_i has the smaller one, the terms are negative. For
  // 5*x0*x1^3*x2, the difference x0*x1^3 - x0^3*x1 divided by x0 - x1 is -x0*x1*(x0 + x1). Equal
  // exponents give an empty chain.
  const Row rows[] = {
      {"x0^3*x1", 0, 1, "x0^2*x1 + x0*x1^2"},
      {"x0*x1", 0, 1, ""},
      {"5*x0*x1^3*x2", 0, 1, "-5*x0^2*x1*x2 - 5*x0*x1^2*x2"},
      {"7*x0^4*x2", 0, 2, "7*x0^3*x2 + 7*x0^2*x2^2 + 7*x0*x2^3"},
      {"3*x1^2*x2^5", 1, 2, "-3*x1^2*x2^4 - 3*x1^3*x2^3 - 3*x1^4*x2^2"},
  };
  this->setup(3);
  for (const Row &r : rows) {
    T *t = P::parse(r.t);
    // A recognisable wrong value, so that the call has to write last even when the chain is empty.
    // For x0*x1 both the chain and last must come back null.
    T *last = reinterpret_cast<T *>(1);
    T *chain = diff_divis_mon(t, r.i, r.j, last);
    T *end = chain;
    while (end && end->next)
      end = end->next;
    EXPECT_EQ(last, end) << r.t;
    for (unsigned k = 0; k < TypeParam::primes(); ++k) {
      const uint32_t p = TypeParam::prime(k);
      Dense lhs, rhs;
      // Multiplies the chain by x_i - x_j: each term is added with x_i raised and subtracted with
      // x_j raised. Subtraction adds p - c, which keeps the residues non-negative, and the sums
      // are made in 64 bits before reduction.
      for (const auto &[e, c] : P::dense(chain, k)) {
        Exps a = e, b = e;
        ++a[r.i];
        ++b[r.j];
        lhs[a] = uint32_t((lhs[a] + uint64_t(c)) % p);
        lhs[b] = uint32_t((lhs[b] + uint64_t(p - c)) % p);
      }
      // Cancelled monomials stay in the map with value 0 and would break the comparison. For
      // x0^2*x1 + x0*x1^2 the monomial x0^2*x1^2 comes up once with each sign.
      std::erase_if(lhs, [](const auto &x) { return x.second == 0; });
      for (const auto &[e, c] : P::dense(t, k)) {
        Exps s = e;
        std::swap(s[r.i], s[r.j]);
        // When the two exponents are equal, e and s are the same key. The entry then becomes c +
        // (p - c), which is 0 modulo p, and is erased below.
        rhs[e] = uint32_t((rhs[e] + uint64_t(c)) % p);
        rhs[s] = uint32_t((rhs[s] + uint64_t(p - c)) % p);
      }
      std::erase_if(rhs, [](const auto &x) { return x.second == 0; });
      EXPECT_EQ(lhs, rhs) << r.t;
    }
    this->expect_poly(chain, r.want, r.t);
    // The divided difference does not consume its input, so t is released here, while chain went
    // with expect_poly.
    A::kill_all_(t);
  }
}

// The first index must be the smaller one. The process exits with code 3 otherwise, which is why
// the call runs inside a death test.
TYPED_TEST(Periphery, DividedDifferenceRefusesReversedIndices) {
  using P = typename TestFixture::P;
  this->setup(2);
  EXPECT_EXIT(
      {
        typename TestFixture::T *last;
        diff_divis_mon(P::parse("x0*x1^2"), 1, 0, last);
      },
      ::testing::ExitedWithCode(3), "");
}

TYPED_TEST(Periphery, EquationsFromOnePolynomialAndTheirDiagnostics) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  this->setup(2);
  typename TestFixture::L *l = diff_divisee(P::parse("x0^3*x1"), 2, nullptr);
  // The input has degree 4 and one term. Its divided difference x0^2*x1 + x0*x1^2 has degree 3,
  // and the printed length of 2 counts both terms.
  EXPECT_EQ(this->diag.text(), " degree 4 length=1\ntb= 0 \ntb= 1 \n degree 3 length=2\n");
  auto e = this->elements(l);
  ASSERT_EQ(e.size(), 2u);
  // Of the two terms just x0^2*x1 is kept, as x0*x1^2 is its image under the exchange of
  // variables. The input itself comes last in the list.
  this->expect_poly(A::copy_(e[0]), "x0^2*x1", "k = 1");
  this->expect_poly(A::copy_(e[1]), "x0^3*x1", "k = 0");
  A::kill_all_List_(l);
}

TYPED_TEST(Periphery, SystemHasThreeEquationsPerVariableAndTwoMore) {
  using B = TypeParam;
  using A = typename TestFixture::A;
  for (unsigned n : {1u, 2u, 3u}) {
    this->setup(n);
    // The null pointer carries the list type of the build, and that type is what selects the right
    // problem1.
    typename TestFixture::L *l = problem1(static_cast<typename TestFixture::L *>(nullptr));
    auto e = this->elements(l);
    // The size is asserted because the indices 3n and 3n+1 are read next.
    ASSERT_EQ(e.size(), 3 * n + 2) << n;
    this->expect_same(A::copy_(e[3 * n]), B::type2(n, 1), "T2 last but one");
    this->expect_same(A::copy_(e[3 * n + 1]), B::type3(n, 1), "T3 last");
    if (n == 1) {
      // T1 = 2x0^2-2x0+1, (T1-T2)/(x0-1) = x0+1, (T1-T3)/x0 = x0-2.
      const char *want[] = {"2*x0^2 - 2*x0 + 1", "x0 + 1", "x0 - 2"};
      for (unsigned i = 0; i < 3; ++i)
        this->expect_poly(A::copy_(e[i]), want[i], "n = 1");
    }
    A::kill_all_List_(l);
  }
}

// ---- Parametric multiplication matrix ------------------------------------------------------------

// Normal forms of x_k*m by standard monomial m, one table per prime of the build.
using NormalForms = std::vector<std::map<Exps, Dense>>;

// Entry (i, j) of the matrix is the constant coefficient of m_j in NF(x_k*m_i), m_i the i-th monomial
// of the staircase.
template <class B, class LLp, class Tp> void expect_matrix(LLp *matrix, Tp *E, const NormalForms &nf) {
  using P = Poly<B>;
  std::vector<Exps> m;
  for (auto *t = E; t; t = t->next)
    m.push_back(P::exps(t));
  unsigned i = 0;
  for (auto *row = matrix; row; row = row->next, ++i) {
    // Stops before m is indexed out of range if the matrix has too many rows. The equality checks
    // after the loops catch rows or entries that are missing.
    ASSERT_LT(i, m.size());
    unsigned j = 0;
    for (auto *entry = row->list; entry; entry = entry->next, ++j) {
      ASSERT_LT(j, m.size());
      for (unsigned k = 0; k < nf.size(); ++k) {
        // at() throws when the table has no entry for m_i, so a gap in the reference data cannot
        // pass for a zero row.
        const Dense &want_nf = nf[k].at(m[i]);
        // Stays empty when m_j does not occur in the normal form, and an empty dense form is the
        // zero polynomial. Otherwise the coefficient sits on the all-zero exponent vector, as a
        // constant.
        Dense want;
        if (auto c = want_nf.find(m[j]); c != want_nf.end())
          want[Exps(P::nvars(), 0)] = c->second;
        EXPECT_EQ(P::dense(entry->poly, k), want) << "row " << i << " column " << j << " prime " << k;
      }
    }
    EXPECT_EQ(j, m.size());
  }
  EXPECT_EQ(i, m.size());
}

TYPED_TEST(Periphery, MatrixOfOneVariableQuotient) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  this->setup(1);
  // Switches on the progress marks that are compared with diag below; SetUp had turned them off.
  want_pipe2 = 1;
  // 99 is not a possible answer here, so the check on D shows that the call wrote it.
  unsigned D = 99;
  typename TestFixture::LL *matrix = construct_Matrix(P::parse_list({"x0^2 - 2"}), nullptr, D);
  ASSERT_EQ(D, 2u);
  EXPECT_EQ(this->diag.text(), "++\n**\n");
  EXPECT_EQ(this->printed.text().rfind("#C Escalier ", 0), 0u) << this->printed.text();
  // The staircase is 1, x0. Multiplying 1 by x0 gives x0, hence the row 0, 1; multiplying x0 by x0
  // gives x0^2 = 2, hence the row 2, 0.
  const char *want[2][2] = {{"", "1"}, {"2", ""}};
  unsigned i = 0;
  for (auto *row = matrix; row; row = row->next, ++i) {
    unsigned j = 0;
    for (auto *entry = row->list; entry; entry = entry->next, ++j)
      this->expect_poly(A::copy_(entry->poly), want[i][j], "entry " + std::to_string(i) + std::to_string(j));
    EXPECT_EQ(j, 2u);
  }
  EXPECT_EQ(i, 2u);
}

TYPED_TEST(Periphery, MatrixOfTheWholeRingIsEmpty) {
  using P = typename TestFixture::P;
  this->setup(2);
  unsigned D = 99;
  // The constant 1 is among the generators, so no monomial is standard: the matrix is null and D
  // is 0, yet the staircase heading is still printed.
  EXPECT_EQ(construct_Matrix(P::parse_list({"x0 + x1", "1"}), nullptr, D), nullptr);
  EXPECT_EQ(D, 0u);
  EXPECT_EQ(this->printed.text().rfind("#C Escalier ", 0), 0u) << this->printed.text();
  EXPECT_EQ(this->diag.text(), "");
}

// x1*x0 and x1*x1 lie in the ideal: their rows are zero.
TYPED_TEST(Periphery, MatrixRowOfAProductInTheIdealIsZero) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  this->setup(2);
  typename TestFixture::L *G = P::parse_list({"x0^2", "x0*x1", "x1^2"});
  unsigned D = 0;
  typename TestFixture::LL *matrix = construct_Matrix(G, nullptr, D);
  ASSERT_EQ(D, 3u);
  // The factor is x1, the last variable. 1 goes to x1 and the other two products vanish. The table
  // is keyed by exponents, so it does not depend on the order of the staircase.
  NormalForms nf(TypeParam::primes());
  for (auto &table : nf)
    table = {{{0, 0}, {{{0, 1}, 1}}}, {{1, 0}, {}}, {{0, 1}, {}}};
  typename TestFixture::T *E = A::escalier_block1_(G);
  expect_matrix<TypeParam>(matrix, E, nf);
}

// Singular's normal forms of x2*m on a katsura-3 ideal, modulo the fixture's primes.
TYPED_TEST(Periphery, MatrixEqualsIndependentNormalForms) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  // The fixture is found relative to the path of this source file, not to the working directory.
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/fixtures/periphery/matrix.txt");
  std::map<uint32_t, std::map<Exps, std::vector<std::pair<int64_t, Exps>>>> fixture;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, colon;
    uint32_t prime;
    Exps m(3);
    // A line holds a tag, the prime, the three exponents of m and a colon. Then come the terms of
    // the normal form, separated by semicolons, each a coefficient followed by three exponents.
    w >> tag >> prime >> m[0] >> m[1] >> m[2] >> colon;
    auto &terms = fixture[prime][m];
    for (std::string term; std::getline(w, term, ';');) {
      std::istringstream t(term);
      int64_t c;
      Exps e(3);
      // A piece that does not hold four numbers, such as blank text after the last semicolon, adds
      // no term.
      if (t >> c >> e[0] >> e[1] >> e[2])
        terms.push_back({c, e});
    }
  }
  // The GFC build works modulo one prime and the other modulo two. The order of this vector links
  // prime number k of the build to its table in nf.
  std::vector<uint32_t> primes = std::is_same_v<TypeParam, GfcNames> ? std::vector<uint32_t>{65521}
                                                                     : std::vector<uint32_t>{65521, 32003};
  // A file that could not be opened leaves the map empty, and the test ends here before any
  // lookup.
  ASSERT_EQ(fixture.size(), 2u);
  this->setup(3, primes);
  // Singular's standard basis of the ideal, in the same order.
  typename TestFixture::L *G =
      P::parse_list({"x0 + 2*x1 + 2*x2 - 1", "x0^2 + 2*x1^2 + 2*x2^2 - x0", "2*x0*x1 + 2*x1*x2 - x1"});
  // Each build computes its own Groebner basis, and both the matrix and the staircase are taken
  // from that result.
  G = TypeParam::D::Groebner_d(G, 0, 0, nullptr);
  // The coefficients in the file are signed, so they are reduced modulo the matching prime before
  // the comparison.
  NormalForms nf(TypeParam::primes());
  for (unsigned k = 0; k < nf.size(); ++k)
    for (const auto &[m, terms] : fixture.at(primes[k]))
      for (const auto &[c, e] : terms)
        nf[k][m][e] = reduce(c, primes[k]);
  unsigned D = 0;
  typename TestFixture::LL *matrix = construct_Matrix(G, nullptr, D);
  // Four is the product of the degrees 1, 2 and 2 of the generators.
  EXPECT_EQ(D, 4u);
  expect_matrix<TypeParam>(matrix, A::escalier_block1_(G), nf);
}

// ---- n-body elimination -------------------------------------------------------------------------

TYPED_TEST(Periphery, PowersOfX0BecomePowerSums) {
  using P = typename TestFixture::P;
  this->setup(3);
  // [d, 0, p2] with d = 3 and p2 = -2*s1, s1 = x2.
  for (const char *t : {"3*x0^2 + 5", "3*x0^2 + 7*x0 + 5", "3*x0^2 + 7*x1*x0 + 5"}) {
    // The list is indexed by the power of x0: 3 for the constant, 0 for x0 and -2*x2 for x0^2. So
    // 3*x0^2 + 5 becomes 3*(-2*x2) + 5*3 = -6*x2 + 15, and any term linear in x0 vanishes.
    typename TestFixture::L *power_sums = P::parse_list({"3", "0", "-2*x2"});
    this->expect_poly(toP(P::parse(t), power_sums), "-6*x2 + 15", t);
  }
}

TYPED_TEST(Periphery, PowerSumsRefuseAMissingPower) {
  using P = typename TestFixture::P;
  this->setup(3);
  // The list ends at the second power, so x0^3 has no replacement. The null list below lacks even
  // the entry for x0.
  EXPECT_EXIT(toP(P::parse("x0^3"), P::parse_list({"3", "0", "-2*x2"})), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(toP(P::parse("x0"), static_cast<typename TestFixture::L *>(nullptr)),
              ::testing::ExitedWithCode(3), "");
}

TYPED_TEST(Periphery, HornerProductModuloQ) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  this->setup(3);
  want_pipe2 = 1;
  // R is -Q for Q = x0^3 + x1*x0 + x2, so x0^3 is replaced by -x1*x0 - x2. It is not consumed by
  // multZ and serves all the calls before it is freed.
  typename TestFixture::T *R = P::parse("-x0^3 - x1*x0 - x2");
  typename TestFixture::A::Coef u;
  // Z(x0) = x0: 1*x0 is x0 itself.
  this->expect_poly(multZ(P::parse("1"), R, nullptr, P::parse_list({"1", "0"}), u), "x0", "1*Z");
  EXPECT_EQ(this->diag.text(), "[0][1][2]\n");
  // Z(x0) = x0^2 + 1 times x0: x0^3 + x0 = -x1*x0 - x2 + x0 modulo Q.
  this->expect_poly(multZ(P::parse("x0"), R, nullptr, P::parse_list({"1", "0", "1"}), u), "-x1*x0 - x2 + x0",
                    "x0*Z");
  want_pipe2 = 0;
  // A Z with a single coefficient, that is, a constant, is refused.
  EXPECT_EXIT(multZ(P::parse("1"), R, nullptr, P::parse_list({"1"}), u), ::testing::ExitedWithCode(3), "");
  A::kill_all_(R);
}

TYPED_TEST(Periphery, ExactQuotientInX1) {
  using B = TypeParam;
  using P = typename TestFixture::P;
  this->setup(2);
  // The divisor is passed as minus its monic form, so -x1 + 1 stands for x1 - 1, and its leading
  // coefficient goes in as a separate argument. The same D is reused by each call below.
  typename TestFixture::T *D = P::parse("-x1 + 1");
  this->expect_poly(fast_exquo(P::parse("x1^3 - x1"), D, B::coef(1), 0), "x1^2 + x1", "(x1^3-x1)/(x1-1)");
  // dQ = 2*x1 - 2: D is -(dQ/2), and the leading coefficient 2 divides the quotient.
  this->expect_poly(fast_exquo(P::parse("2*x0*x1^2 - 2*x0"), D, B::coef(2), 0), "x0*x1 + x0", "by 2*x1 - 2");
  // Cleared first, so that the 1 read below comes from this call.
  exquo_except = 0;
  // With the last argument 1 an inexact division sets exquo_except and returns the remainder: x1^3
  // leaves 1, its value at x1 = 1. With 0 the same division ends the process.
  typename TestFixture::T *r = fast_exquo(P::parse("x1^3"), D, B::coef(1), 1);
  EXPECT_EQ(exquo_except, 1);
  this->expect_poly(r, "1", "remainder of x1^3");
  EXPECT_EXIT(fast_exquo(P::parse("x1^3"), D, B::coef(1), 0), ::testing::ExitedWithCode(3), "");
}

// Q = x0^d + x_{d-1} x0^{d-2} + ... + x1 and the constant divisor dQ = 1; with Z(x0) = x0 the equations
// of d = 5 follow by hand from p2 = -2x4, p3 = 3x3, p4 = -4x2 + 2x4^2, x0^5 = -(x4x0^3 + x3x0^2 + x2x0 + x1).
TYPED_TEST(Periphery, NBodyEquationsForDegreesFiveToSeven) {
  using A = typename TestFixture::A;
  using P = typename TestFixture::P;
  for (unsigned d = 3; d <= 7; ++d) {
    // Q uses x0 and the coefficients x1 to x_{d-1}, so the ring needs exactly d variables.
    this->setup(d);
    std::string q = "x0^" + std::to_string(d);
    // For d = 5 this gives x0^5 + x4*x0^3 + x3*x0^2 + x2*x0^1 + x1. There is no x0^4 term, so the
    // sum of the roots is zero, and the last coefficient is written without a power.
    for (unsigned j = 2; j <= d; ++j)
      q += " + x" + std::to_string(d + 1 - j) + (d - j ? "*x0^" + std::to_string(d - j) : "");
    // printed keeps growing from one degree to the next, so the text of this round is cut out from
    // here on.
    const size_t before = this->printed.text().size();
    typename TestFixture::L *eqs = traitement_nbody(P::parse(q), P::parse("1"), P::parse_list({"1", "0"}));
    const std::string text = this->printed.text().substr(before);
    auto e = this->elements(eqs);
    // Degrees 3 and 4 give no equation; from 5 on there are d - 2, so 3, 4 and 5 for the degrees
    // tried here.
    EXPECT_EQ(e.size(), d >= 5 ? d - 2 : 0u) << d;
    const std::string banner = "==================== " + std::to_string(d) + " ====================\nbQ:=";
    EXPECT_EQ(text.rfind(banner, 0), 0u) << text;
    std::vector<std::string> in_order = {"#C -Q="};
    for (unsigned k = 2; k <= d; ++k)
      in_order.push_back("#C p" + std::to_string(k) + ":=");
    in_order.push_back("bdQ:= ");
    in_order.push_back("bpZ:= ");
    if (d == 5)
      in_order.push_back("pXZ2:= ");
    size_t at = 0;
    for (const std::string &s : in_order) {
      // Each search starts where the previous label was found, so the labels must appear in the
      // listed order. The assertion ends the test before npos could serve as a starting point.
      at = text.find(s, at);
      ASSERT_NE(at, std::string::npos) << d << ": " << s << " in\n" << text;
    }
    // Looks for a second bdQ label after the first, whose presence the loop has already
    // established.
    EXPECT_EQ(text.find("bdQ:= ", text.find("bdQ:= ") + 1), std::string::npos) << text;
    if (d == 5) {
      this->expect_poly(A::copy_(e[0]), "-x3*x4 - 5*x1 - 9*x3", "eq4");
      this->expect_poly(A::copy_(e[1]), "4*x4^2 + 14*x4 - 8*x2", "eq3");
      this->expect_poly(A::copy_(e[2]), "3*x3", "eq2");
    }
    A::kill_all_List_(eqs);
  }
}

} // namespace
