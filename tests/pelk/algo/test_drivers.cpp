// The Gröbner drivers and the fraction-free division in both builds: division identities checked
// with the polynomial product, reduced and minimal bases, intersections and quotients against
// Singular's answers (fixtures/drivers), interrupted and refused calls, and the output shapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/pelk/algo/test_drivers_support.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

using namespace drivers_test;

std::string fixture_path() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/fixtures/drivers/drivers.txt";
}

const std::vector<Case> &fixture_cases() {
  static auto *cases = new std::vector<Case>(read_cases(fixture_path()));
  return *cases;
}

template <class B> class Drivers : public ::testing::Test {
protected:
  using A = typename B::A;
  using D = typename B::D;
  using P = Poly<B>;
  using T = typename A::Term;
  using L = typename A::List;
  using Coef = typename A::Coef;

  void SetUp() override {
    saved = {want_quiet,
             want_reduct,
             want_elim,
             want_block,
             want_mingbasis_only,
             want_fake,
             want_differentiate_output,
             want_quotient_display,
             want_quotient_strict};
    want_quiet = 1;
    saved_log = log_output;
    log_output = log_stream.get();
    saved_stderr = pelk_stderr;
    pelk_stderr = log_stream.get();
    D::init();
  }
  void TearDown() override {
    want_quiet = saved[0];
    want_reduct = saved[1];
    want_elim = saved[2];
    want_block = saved[3];
    want_mingbasis_only = saved[4];
    want_fake = saved[5];
    want_differentiate_output = saved[6];
    want_quotient_display = saved[7];
    want_quotient_strict = saved[8];
    want_interupt = 0;
    log_output = saved_log;
    pelk_stderr = saved_stderr;
    D::take_outcome();
    if (HasFailure())
      std::fprintf(stderr, "library output:\n%s\n", log_stream.text().c_str());
  }

  // n variables in one degree reverse lexicographic order (first block n), or with x0 alone in
  // the first block of the two-block build when x0_apart is set.
  void setup(unsigned n, bool x0_apart = false) { B::setup(n, x0_apart ? 1 : n, B::fixture_primes()); }

  // Singular's basis of the case, one per prime of the build; the build's own prime first.
  std::vector<const Case *> cases_of(const std::string &name) {
    std::vector<const Case *> r;
    for (uint32_t p : B::fixture_primes())
      for (const Case &c : fixture_cases())
        if (c.name == name && c.prime == p)
          r.push_back(&c);
    EXPECT_EQ(r.size(), B::fixture_primes().size()) << name;
    return r;
  }
  L *inputs(const std::vector<std::string> &lines) {
    std::vector<T *> ps;
    for (const std::string &s : lines)
      ps.push_back(P::from_terms(s));
    return P::list(ps);
  }
  // The result equals Singular's basis modulo every prime of the build.
  void expect_basis(L *result, const std::vector<const Case *> &cases) {
    for (unsigned k = 0; k < cases.size(); ++k) {
      Basis want;
      for (const std::string &s : cases[k]->out) {
        T *p = P::from_terms(s);
        want.push_back(Dense{});
        // Read back modulo this case's prime: it is prime k of the build.
        want.back() = P::dense(p, k);
        A::kill_all_(p);
      }
      std::sort(want.begin(), want.end());
      const Basis got = P::basis(result, k);
      EXPECT_EQ(got, want) << B::name << " " << cases[k]->name << " modulo " << cases[k]->prime << "\ngot:\n"
                           << P::text(got) << "want:\n"
                           << P::text(want);
    }
  }

  dmp_support::AllocatorHooks hooks;
  std::vector<int> saved;
  FILE *saved_log, *saved_stderr;
  runtime_test::MemStream log_stream;
};

using Builds = ::testing::Types<VgfBuild, GfcBuild>;
TYPED_TEST_SUITE(Drivers, Builds);

// ---- Fraction-free division ---------------------------------------------------------------------

TYPED_TEST(Drivers, DivisionGivesMultiplierQuotientAndRemainder) {
  using P = typename TestFixture::P;
  using A = typename TestFixture::A;
  this->setup(2);
  struct Row {
    const char *p;
    std::vector<std::string> divisors;
    int64_t u;
    const char *q, *r;
  };
  const Row rows[] = {
      // Two steps by a divisor of leading coefficient 2: 4*(3x^2 + x) = (6x - 1)(2x + 1) + 1.
      {"3*x0^2 + x0", {"2*x0 + 1"}, 4, "6*x0 - 1", "1"},
      // x0 is above x1: the head stays, the tail goes.
      {"x0 + x1", {"x1"}, 1, "1", "x0"},
      {"x0^2 + x0", {"x0"}, 1, "x0 + 1", ""},
      // Only the quotient by the first divisor is recorded; the steps by x1 - 2 are not.
      {"x0^2*x1 + x0*x1", {"x0^2 + 1", "x1 - 2"}, 1, "x1", "2*x0 - 2"},
      {"x0*x1 + 3", {"x1 - 2"}, 1, "x0", "2*x0 + 3"},
      {"x0 + 3", {}, 1, "", "x0 + 3"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.p);
    typename TestFixture::T *p = P::parse(row.p);
    typename TestFixture::L *l = P::parse_list(row.divisors);
    typename TestFixture::Coef u;
    typename TestFixture::T *q;
    typename TestFixture::T *r = TestFixture::D::GC_byNormalForm_d(p, l, u, q);
    for (unsigned k = 0; k < TypeParam::primes(); ++k) {
      EXPECT_EQ(TypeParam::residue(u, k), reduce(row.u, TypeParam::prime(k)));
      EXPECT_EQ(P::dense(q, k), P::dense(P::parse(row.q), k));
      EXPECT_EQ(P::dense(r, k), P::dense(P::parse(row.r), k));
      EXPECT_EQ(P::dense(p, k), P::dense(P::parse(row.p), k)) << "the dividend is copied";
    }
    A::kill_all_List_(l);
  }
}

// u*p = q*d + r with no term of r divisible by lm(d), checked with the polynomial product.
TYPED_TEST(Drivers, DivisionIdentityHoldsOnRandomInputs) {
  using P = typename TestFixture::P;
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  using M = typename A::I::M;
  this->setup(3);
  const uint64_t seed = runtime_test_seed();
  std::mt19937_64 rng(seed);
  auto random_poly = [&](int terms, unsigned max_degree) {
    T *p = nullptr;
    for (int i = 0; i < terms; ++i) {
      Exps e(3);
      unsigned left = unsigned(rng() % (max_degree + 1));
      for (unsigned &x : e) {
        x = unsigned(rng() % (left + 1));
        left -= x;
      }
      p = A::add__dd(p, P::term(int64_t(rng() % 2000) - 1000, e));
    }
    return p;
  };
  for (int round = 0; round < 60; ++round) {
    T *p = random_poly(6, 6);
    T *d = random_poly(3, 3);
    if (!d) {
      A::kill_all_(p);
      continue;
    }
    typename TestFixture::L *l = A::cons_List_(d, nullptr);
    typename TestFixture::Coef u;
    T *q;
    T *r = TestFixture::D::byNormalForm_d(p, l, u, q);
    T *lhs = A::copy_scal_(u, p);
    T *rhs = A::add__dd(A::mult_(q, d), A::copy_(r));
    for (unsigned k = 0; k < TypeParam::primes(); ++k)
      EXPECT_EQ(P::dense(lhs, k), P::dense(rhs, k)) << "seed " << seed << " round " << round;
    for (T *t = r; t; t = t->next)
      EXPECT_FALSE(M::divides(A::Degree_(d), A::Degree_(t))) << "seed " << seed << " round " << round;
    for (T *x : {p, q, r, lhs, rhs})
      A::kill_all_(x);
    A::kill_all_List_(l);
  }
}

TYPED_TEST(Drivers, ExactQuotientKeepsTheMultiplier) {
  using P = typename TestFixture::P;
  this->setup(1);
  const struct {
    const char *p, *d, *q;
  } rows[] = {{"x0^2 - 1", "x0 - 1", "x0 + 1"}, {"x0^2 - 1", "2*x0 - 2", "2*x0 + 2"}, {"0", "x0 - 1", ""}};
  for (const auto &row : rows) {
    typename TestFixture::T *q = TestFixture::D::exquo(P::parse(row.p), P::parse(row.d));
    for (unsigned k = 0; k < TypeParam::primes(); ++k)
      EXPECT_EQ(P::dense(q, k), P::dense(P::parse(row.q), k)) << row.p << " by " << row.d;
  }
  EXPECT_FATAL(TestFixture::D::exquo(P::parse("x0^2 - 1"), P::parse("x0 - 2")),
               "Error in exquo: not exact quotient of polynomials");
}

TYPED_TEST(Drivers, SquareFreePart) {
  using P = typename TestFixture::P;
  this->setup(1);
  // (x - 1)^2 (x + 1) and (x + 2)^3 x
  const struct {
    const char *p, *part;
  } rows[] = {{"x0^3 - x0^2 - x0 + 1", "x0^2 - 1"}, {"x0^4 + 6*x0^3 + 12*x0^2 + 8*x0", "x0^2 + 2*x0"}};
  for (const auto &row : rows) {
    typename TestFixture::L *r = TestFixture::D::squarefree(P::list({P::parse(row.p)}));
    ASSERT_EQ(P::length(r), 1u);
    // The quotient carries lc(gcd)^k = 1: the gcd of the basis is monic.
    for (unsigned k = 0; k < TypeParam::primes(); ++k)
      EXPECT_EQ(P::dense(r->poly, k), P::dense(P::parse(row.part), k)) << row.p;
  }
}

// ---- Bases ----------------------------------------------------------------------------------------

TYPED_TEST(Drivers, ReducedBasesEqualSingular) {
  for (const char *name : {"katsura5", "cyclic5"}) {
    const std::vector<const Case *> cases = this->cases_of(name);
    ASSERT_FALSE(cases.empty());
    this->setup(cases[0]->nvars);
    typename TestFixture::L *g = TestFixture::D::Groebner_d(this->inputs(cases[0]->I), 0, 0, nullptr);
    this->expect_basis(g, cases);
  }
}

// Without inter-reduction: the leading ideal is Singular's and every input reduces to zero.
TYPED_TEST(Drivers, MinimalBasesHaveTheLeadingIdealAndReduceTheInputs) {
  using P = typename TestFixture::P;
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  want_reduct = 0;
  for (const char *name : {"katsura5", "cyclic5"}) {
    const std::vector<const Case *> cases = this->cases_of(name);
    this->setup(cases[0]->nvars);
    typename TestFixture::L *g = TestFixture::D::Groebner_d(this->inputs(cases[0]->I), 0, 0, nullptr);
    std::vector<Exps> got, want;
    for (auto *n = g; n; n = n->next) {
      got.push_back(P::exps(n->poly));
      if (n->next) {
        EXPECT_GT(A::comp_(n->next->poly, n->poly), 0) << name << ": leading monomials decrease";
      }
    }
    for (const std::string &s : cases[0]->out) {
      T *p = P::from_terms(s);
      want.push_back(P::exps(p));
      A::kill_all_(p);
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << name;
    for (const std::string &s : cases[0]->I) {
      T *p = P::from_terms(s);
      typename TestFixture::Coef u;
      T *q;
      EXPECT_EQ(TestFixture::D::byNormalForm_d(p, g, u, q), nullptr) << name << ": " << s;
    }
  }
}

TYPED_TEST(Drivers, ZeroInputsGiveTheEmptyBasis) {
  using P = typename TestFixture::P;
  this->setup(2);
  EXPECT_EQ(TestFixture::D::Groebner_d(P::parse_list({"", ""}), 0, 0, nullptr), nullptr);
  EXPECT_EQ(TestFixture::D::NRGroebner_d(P::parse_list({""}), 0, 0, nullptr), nullptr);
  EXPECT_EQ(TestFixture::D::Groebner_d(nullptr, 0, 0, nullptr), nullptr);
}

TYPED_TEST(Drivers, OutputShapes) {
  using P = typename TestFixture::P;
  this->setup(2);
  auto texts = [](typename TestFixture::L *l) {
    std::vector<std::string> r;
    for (; l; l = l->next)
      r.push_back(P::text(P::dense(l->poly, 0)));
    return r;
  };
  auto texts_of = [&](const std::vector<std::string> &s) { return texts(P::parse_list(s)); };
  // Minimal generators of the leading ideal only, no Buchberger run.
  want_mingbasis_only = 1;
  EXPECT_EQ(texts(TestFixture::D::Groebner_d(P::parse_list({"x0*x1", "x0", "x1"}), 0, 0, nullptr)),
            texts_of({"x0", "x1"}));
  want_mingbasis_only = 0;
  // Derivatives in x0, the last element's first, then the basis.
  want_differentiate_output = 1;
  EXPECT_EQ(texts(TestFixture::D::Groebner_d(P::parse_list({"x1", "x0^2"}), 0, 0, nullptr)),
            texts_of({"", "2*x0", "x0^2", "x1"}));
}

// ---- Intersections and quotients ------------------------------------------------------------------

// With x0 alone in the first block, the two-block order eliminates the auxiliary variable; the
// other build's single degree order does not, so its intersections are no bases of I and J's.
using DriversTwoBlocks = Drivers<GfcBuild>;
TEST_F(DriversTwoBlocks, IntersectionsAndQuotientsEqualSingular) {
  using D = GfcBuild::D;
  want_elim = 1;
  want_block = 1;
  for (const char *name : {"i1", "i2", "i3", "q1", "q2", "q3", "q4"}) {
    SCOPED_TRACE(name);
    const std::vector<const Case *> cases = this->cases_of(name);
    this->setup(cases[0]->nvars, true);
    L *I = this->inputs(cases[0]->I);
    L *J = this->inputs(cases[0]->J);
    sucre::Outcome outcome;
    L *r;
    if (cases[0]->kind == "intersect") {
      r = D::intersect_dd(I, J, nullptr, outcome);
    } else if (cases[0]->kind == "quotient") {
      r = D::quotient_dd(I, J->poly, nullptr, outcome);
      A::free_List_(J);
    } else {
      r = D::quotient_dd(I, J, nullptr, outcome);
    }
    EXPECT_EQ(outcome, sucre::Outcome::finished);
    // Quotients are generators: their reduced basis is compared.
    if (cases[0]->kind != "intersect") {
      want_elim = 0;
      r = D::Groebner_d(r, 0, 0, nullptr);
      want_elim = 1;
    }
    this->expect_basis(r, cases);
    A::kill_all_List_(r);
  }
}

TYPED_TEST(Drivers, InputsUsingTheAuxiliaryVariableAreRefused) {
  using P = typename TestFixture::P;
  using D = typename TestFixture::D;
  this->setup(3, true);
  const struct {
    const char *what;
    std::vector<std::string> I, J;
  } rows[] = {
      {"intersect", {"x0*x1 - 1"}, {"x1"}},
      {"intersect", {"x1"}, {"x2 + x0^2"}},
      {"quotient", {"x1^2", "x0 + x2"}, {"x1"}},
      {"quotient", {"x1^2"}, {"x1*x0"}},
      // Refused before the first step: no partial work on the first generator.
      {"quotient", {"x1^2", "x2"}, {"x1", "x2 - x0"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    sucre::Outcome outcome = sucre::Outcome::finished;
    typename TestFixture::L *r;
    const std::string before = this->log_stream.text();
    if (std::string(row.what) == "intersect")
      r = D::intersect_dd(P::parse_list(row.I), P::parse_list(row.J), nullptr, outcome);
    else if (row.J.size() == 1)
      r = D::quotient_dd(P::parse_list(row.I), P::parse(row.J[0]), nullptr, outcome);
    else
      r = D::quotient_dd(P::parse_list(row.I), P::parse_list(row.J), nullptr, outcome);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(outcome, sucre::Outcome::refused);
    const std::string said = this->log_stream.text().substr(before.size());
    EXPECT_NE(said.find(std::string("Error: ") + row.what +
                        ": the ideals must not involve variable 0 (the auxiliary variable) !\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("#C Step"), std::string::npos) << said;
    EXPECT_EQ(D::take_outcome(), sucre::Outcome::refused);
  }
}

// ---- Interruption ---------------------------------------------------------------------------------

TYPED_TEST(Drivers, InterruptedCallsSaySoAndClearTheRequest) {
  using D = typename TestFixture::D;
  const std::vector<const Case *> cases = this->cases_of("katsura5");
  this->setup(cases[0]->nvars);
  sucre::Outcome outcome = sucre::Outcome::finished;
  want_interupt = 1;
  typename TestFixture::L *partial = D::Groebner_d(this->inputs(cases[0]->I), 0, 0, nullptr, outcome);
  EXPECT_EQ(outcome, sucre::Outcome::interrupted);
  EXPECT_NE(partial, nullptr);
  EXPECT_EQ(want_interupt, 0) << "the next computation runs";
  // The plain entry keeps the status until the caller takes it.
  want_interupt = 1;
  D::NRGroebner_d(this->inputs(cases[0]->I), 0, 0, nullptr);
  typename TestFixture::L *full = D::Groebner_d(this->inputs(cases[0]->I), 0, 0, nullptr, outcome);
  EXPECT_EQ(outcome, sucre::Outcome::finished);
  this->expect_basis(full, cases);
  EXPECT_EQ(D::take_outcome(), sucre::Outcome::interrupted);
  EXPECT_EQ(D::take_outcome(), sucre::Outcome::finished);
}

// An interrupted intersection is no multiple of the divisor: the quotient hands it back undivided
// instead of reporting an impossible remainder.
TEST_F(DriversTwoBlocks, InterruptedQuotientReturnsWhatItReached) {
  using P = Poly<GfcBuild>;
  using D = GfcBuild::D;
  this->setup(4, true);
  want_elim = 1;
  want_block = 1;
  sucre::Outcome outcome = sucre::Outcome::finished;
  want_interupt = 1;
  D::quotient_dd(P::parse_list({"x1^2*x2 - x3", "x2^2 - x1*x3 + 2"}), P::parse("x1*x2 + x3 - 1"), nullptr,
                 outcome);
  EXPECT_EQ(outcome, sucre::Outcome::interrupted);
  want_interupt = 1;
  D::quotient_dd(P::parse_list({"x1^2*x2 - x3", "x2^2 - x1*x3 + 2"}), P::parse_list({"x1", "x2 - 1"}),
                 nullptr, outcome);
  EXPECT_EQ(outcome, sucre::Outcome::interrupted);
}

// Without variable 0 alone in a first block, keeping the elements free of it is no elimination: the
// calls are refused with a message (the multi-modular build's single degree order, or one block).
TYPED_TEST(Drivers, IntersectionNeedsAnEliminationOrder) {
  using P = typename TestFixture::P;
  using D = typename TestFixture::D;
  this->setup(3, false);
  for (const char *what : {"intersect", "quotient", "quotient list"}) {
    SCOPED_TRACE(what);
    sucre::Outcome outcome = sucre::Outcome::finished;
    const std::string before = this->log_stream.text();
    typename TestFixture::L *r;
    if (std::string(what) == "intersect")
      r = D::intersect_dd(P::parse_list({"x1*x2 - 1"}), P::parse_list({"x2"}), nullptr, outcome);
    else if (std::string(what) == "quotient")
      r = D::quotient_dd(P::parse_list({"x1^2", "x2"}), P::parse("x1"), nullptr, outcome);
    else
      r = D::quotient_dd(P::parse_list({"x1^2", "x2"}), P::parse_list({"x1", "x2"}), nullptr, outcome);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(outcome, sucre::Outcome::refused);
    const std::string said = this->log_stream.text().substr(before.size());
    EXPECT_NE(said.find("the order must hold variable 0 alone in a first block"), std::string::npos) << said;
    EXPECT_EQ(D::take_outcome(), sucre::Outcome::refused);
  }
}

} // namespace

namespace {

TYPED_TEST(Drivers, LinearBasisIsGaussianElimination) {
  using P = typename TestFixture::P;
  this->setup(3);
  const struct {
    std::vector<std::string> in, out;
  } rows[] = {
      // The second input reduces to zero and is dropped; inter-reduction leaves x0 and x1.
      {{"x0 + x1", "2*x0 + 2*x1", "x0 - x1"}, {"x0", "x1"}},
      {{"2*x1 + 4*x2 - 2", "x0 + x1 + x2", "x0 - x2 + 1"}, {"x1 + 2*x2 - 1", "x0 - x2 + 1"}},
      {{"3*x2 - 6"}, {"x2 - 2"}},
  };
  for (const auto &row : rows) {
    typename TestFixture::L *r = TestFixture::D::linear_Groebner_d(P::parse_list(row.in));
    std::vector<std::string> got, want;
    for (auto *n = r; n; n = n->next)
      got.push_back(P::text(P::dense(n->poly, 0)));
    for (const std::string &s : row.out)
      want.push_back(P::text(P::dense(P::parse(s), 0)));
    EXPECT_EQ(got, want) << row.in[0];
  }
  EXPECT_EQ(TestFixture::D::linear_Groebner_d(nullptr), nullptr);
}

// The information levels of the option words show in the run's messages: the degree banner for any
// level, the closing title only at level 1.
TYPED_TEST(Drivers, OptionWordsSetTheInformationLevels) {
  using P = typename TestFixture::P;
  using D = typename TestFixture::D;
  this->setup(2);
  want_quiet = 0;
  const struct {
    const char *s1, *s2;
    bool banner, title;
  } rows[] = {{"info", "redcrit", true, true}, {"redcrit", "redcrit", true, false}, {"x", "", false, false}};
  for (const auto &row : rows) {
    const size_t before = this->log_stream.text().size();
    D::call_Groeb_d(P::parse_list({"x0^2 - x1", "x0*x1 - 1"}), row.s1, row.s2);
    const std::string said = this->log_stream.text().substr(before);
    EXPECT_EQ(said.find("-- degree") != std::string::npos, row.banner) << row.s1 << " " << row.s2 << ":\n"
                                                                       << said;
    EXPECT_EQ(said.find("THE GROEBNER BASIS POLYNOMIALS") != std::string::npos, row.title)
        << row.s1 << " " << row.s2 << ":\n"
        << said;
  }
}

TYPED_TEST(Drivers, SetUpReachesThePolynomialsAndInformationReachesTheSugarPackage) {
  using D = typename TestFixture::D;
  using M = typename TestFixture::A::I::M;
  for (unsigned n : {3u, 7u, 2u}) {
    D::set(n, n, 0);
    EXPECT_EQ(M::nb_var(), n);
  }
  static int reached = 0;
  void (*saved)(void) = D::Ops::S::Ops::handler;
  D::Ops::S::Ops::handler = [] { ++reached; };
  EXPECT_EQ(D::Ops::handler, &D::Ops::inter_info);
  const size_t before = this->log_stream.text().size();
  D::Ops::handler();
  D::Ops::S::Ops::handler = saved;
  EXPECT_EQ(this->log_stream.text().substr(before), "Groebner package ok\n");
  EXPECT_EQ(reached, 1);
  reached = 0;
}

// I : J with the strict option: the generators are taken modulo I and those in I are dropped.
TEST_F(DriversTwoBlocks, StrictQuotientKeepsOnlyWhatIsNotInTheIdeal) {
  using D = GfcBuild::D;
  using P = Poly<GfcBuild>;
  this->setup(4, true);
  want_elim = 1;
  want_block = 1;
  want_quotient_strict = 1;
  const std::vector<std::string> I = {"x1^3", "x1^2*x2", "x2^3*x3", "x3^2*x1"};
  L *r = D::quotient_dd(P::parse_list(I), P::parse_list({"x1", "x2*x3"}), nullptr);
  L *G = D::Groebner_d(P::parse_list(I), 0, 0, nullptr);
  ASSERT_NE(r, nullptr);
  for (L *n = r; n; n = n->next) {
    typename GfcBuild::A::Coef u;
    T *q;
    T *rest = D::byNormalForm_d(n->poly, G, u, q);
    EXPECT_EQ(P::dense(rest, 0), P::dense(n->poly, 0)) << "reduced modulo I";
  }
  // With I added back, the reduced basis is Singular's I : J.
  want_elim = 0;
  L *all = D::Groebner_d(A::append_List_(r, P::parse_list(I)), 0, 0, nullptr);
  this->expect_basis(all, this->cases_of("q3"));
}

} // namespace

namespace {

// The reclaiming division leaves in the coefficient zone only the multiplier, the remainder and the
// quotient, packed, and their values intact.
TEST(DriversReclaiming, OnlyTheResultsStayInTheZone) {
  using P = Poly<VgfBuild>;
  using A = VgfBuild::A;
  VgfBuild::D::init();
  VgfBuild::setup(3, 3, VgfBuild::fixture_primes());
  A::Term *p = P::parse("5*x0^6 + 3*x0^4*x1^2 - x0^3*x2 + 7*x1^5 + x0*x1*x2^3 + 11");
  A::Term *d = P::parse("2*x0^2 + 3*x1 - x2 + 1");
  A::List *l = A::cons_List_(d, nullptr);
  for (bool reclaiming : {false, true}) {
    const char *top = gb_bignum_tas;
    const int32_t zone = cur_garbages;
    VGF u;
    A::Term *q;
    A::Term *r =
        reclaiming ? VgfBuild::D::GC_byNormalForm_d(p, l, u, q) : VgfBuild::D::byNormalForm_d(p, l, u, q);
    ASSERT_EQ(zone, cur_garbages) << "the case fits in one zone";
    const size_t kept = (A::size_(r) + A::size_(q) + 1) * 4 * size_of_vectors;
    if (reclaiming)
      EXPECT_EQ(size_t(gb_bignum_tas - top), kept);
    else
      EXPECT_GT(size_t(gb_bignum_tas - top), 2 * kept) << "the temporaries of the plain division stay";
    A::Term *lhs = A::copy_scal_(u, p);
    A::Term *rhs = A::add__dd(A::mult_(q, d), A::copy_(r));
    for (unsigned k = 0; k < VgfBuild::primes(); ++k)
      EXPECT_EQ(P::dense(lhs, k), P::dense(rhs, k)) << "reclaiming " << reclaiming;
  }
}

} // namespace

namespace {

// The same set-up again takes nothing from the pools; a package set up on its own since is set again.
TYPED_TEST(Drivers, RepeatedSetUpIsPassedDownOnlyWhenSomethingBelowChanged) {
  using A = typename TestFixture::A;
  using D = typename TestFixture::D;
  using M = typename A::I::M;
  using Pair = typename D::Links::S::Pair;
  D::set(20, 20, 0);
  const unsigned free_cells = A::size_(A::root_());
  for (int i = 0; i < 10; ++i)
    D::set(20, 20, 0);
  EXPECT_EQ(A::size_(A::root_()), free_cells);
  // The sugar package alone at 4 variables, then the polynomials alone back at 20: the pair pool no
  // longer fits the monomials until the chain is set again.
  D::Links::S::set_(4, 4, 0);
  A::set_(20, 20, 0);
  ASSERT_NE(Pair::last_Objet, M::words());
  D::set(20, 20, 0);
  EXPECT_EQ(Pair::last_Objet, M::words());
  EXPECT_EQ(M::nb_var(), 20u);
}

} // namespace
