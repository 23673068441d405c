// The integer build's compute modes, end to end through Norq_int_groebner, with the fake library standing
// in for the library entries.
#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <gmpxx.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/norq.h"
#include "tests/support/fake_pelk.h"
#include "tests/support/poly_builder.h"
#include "tests/support/ref_buchberger.h"
#include "tests/support/test_host.h"

namespace {

using poly_builder::System;

// A result over the integers: terms sorted by decreasing exponent vector.
struct ZTerm {
  mpz_class c;
  std::vector<uint32_t> e;
  bool operator==(const ZTerm &o) const { return c == o.c && e == o.e; }
};
using ZPoly = std::vector<ZTerm>;

void PrintTo(const ZTerm &t, std::ostream *os) {
  *os << t.c.get_str() << "*[";
  for (uint32_t x : t.e)
    *os << x << " ";
  *os << "]";
}

void sort_terms(ZPoly &p) {
  std::sort(p.begin(), p.end(), [](const ZTerm &a, const ZTerm &b) { return a.e > b.e; });
}

ZPoly parse(const std::string &text, const std::vector<std::string> &vars) {
  ZPoly p;
  for (const poly_builder::Term &t : poly_builder::parse_poly_or_die(text, vars))
    p.push_back({mpz_class(t.coeff), std::vector<uint32_t>(t.exps.begin(), t.exps.end())});
  sort_terms(p);
  return p;
}

std::string show(const ZPoly &p) {
  std::string s;
  for (const ZTerm &t : p) {
    s += " " + t.c.get_str() + "*[";
    for (uint32_t x : t.e)
      s += std::to_string(x) + " ";
    s += "]";
  }
  return s.empty() ? " 0" : s;
}

struct Outcome {
  int count = 0;
  std::vector<ZPoly> results;
  std::string messages;
};

// A run of the integer build on the system with the computation code and the descriptor's _nb; the
// fake library is reset first, then given what `ask` sets.
Outcome run(const System &s, int code, int nb, int pas0 = -1, int off = 0,
            const std::function<void(fake_pelk::State &)> &ask = nullptr) {
  static std::vector<const char *> names;
  names.clear();
  for (const std::string &v : s.vars)
    names.push_back(v.c_str());
  fake_pelk::reset();
  if (ask)
    ask(fake_pelk::state());
  Norq_int_reset_memory();
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(1, 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  const uint32_t n = static_cast<uint32_t>(s.vars.size());
  Norq_int_reset_expos(0, n, names.data());
  std::vector<Norq_int_Dpol_INT> inputs;
  for (const std::string &t : s.polys)
    inputs.push_back(poly_builder::make_int_poly(t, s.vars));
  std::vector<Norq_int_Dpol_INT> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{code, nb, 0, off, 50000, 0, 0};
  double time = 0;
  test_host::clear();
  Outcome r;
  r.count = Norq_int_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0,
                              &time, 0, pas0, 0, &desc);
  r.messages = test_host::captured();
  for (int i = 0; i < r.count; ++i) {
    const uint32_t m = Norq_int_nb_terms(results[i]);
    std::vector<uint32_t> exps(size_t{n} * m + 1);
    mpz_srcptr *c = Norq_int_export_poly_INT_gmp(n, m, exps.data(), results[i]);
    ZPoly p;
    for (uint32_t t = 0; t < m; ++t)
      p.push_back({mpz_class(c[t]),
                   std::vector<uint32_t>(exps.begin() + size_t{n} * t, exps.begin() + size_t{n} * (t + 1))});
    sort_terms(p);
    r.results.push_back(p);
  }
  return r;
}

std::vector<std::vector<poly_builder::ModTerm>> terms_of(const std::vector<ref_gb::Poly> &basis) {
  std::vector<std::vector<poly_builder::ModTerm>> v;
  for (const ref_gb::Poly &g : basis)
    v.push_back(ref_gb::to_mod_terms(g));
  return v;
}

class NQ_SUITE(ComputeModes) : public testing::Test {
protected:
  void SetUp() override { test_host::clear(); }
  void TearDown() override {
    fake_pelk::reset();
    Norq_int_reset_memory();
  }
};

void expect_results(const Outcome &r, const std::vector<std::string> &expected,
                    const std::vector<std::string> &vars) {
  ASSERT_EQ(r.count, static_cast<int>(expected.size())) << r.messages;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(r.results[i], parse(expected[i], vars))
        << "result " << i << ":" << show(r.results[i]) << " expected " << expected[i];
}

// ---- normal forms (code 6) ----

// A degree reverse lexicographic Groebner basis (x > y > z), and the normal forms of two targets by it,
// computed once with Singular's reduce: the normal form of target k is cleared[k] / scale[k].
const std::vector<std::string> xyz = {"x", "y", "z"};
const std::vector<std::string> gb_xyz = {"y^2+3*x*z-3",          "x*y+z^2-5",
                                         "2*x^2+y*z-2",          "5*y*z^2+6*x-10*y-6*z",
                                         "5*x*z^2-10*x+2*y-3*z", "5*z^4+6*x*z+3*y*z-35*z^2+44"};
struct NormalFormFixture {
  const char *target;
  const char *cleared;
  const char *scale;
};
const NormalFormFixture singular_normal_forms[] = {
    {"x^3*y-5*z^2+7", "2*x*z+5*y*z+18*z^2-40", "-10/3"},
    {"3*x*y*z^2+2*x-1", "18*x*z+9*y*z-30*z^2+10*x+127", "5"},
};

TEST_F(NQ_SUITE(ComputeModes), NormalFormsByAGroebnerBasisAreSingularsReduce) {
  System s{xyz, {}};
  for (const NormalFormFixture &f : singular_normal_forms)
    s.polys.push_back(f.target);
  s.polys.insert(s.polys.end(), gb_xyz.begin(), gb_xyz.end());
  const Outcome r = run(s, NORQ_COMPUTE_GBASIS_NF, 2);
  ASSERT_EQ(r.count, 4) << r.messages;
  // One request for the step that lifts, one for the check with fresh primes.
  EXPECT_EQ(fake_pelk::state().normal_forms, 2);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(singular_normal_forms[k].target);
    // (constant L, numerator N) with N / L the normal form: N * scale = L * cleared, term by term.
    const ZPoly &den = r.results[2 * k], &num = r.results[2 * k + 1];
    ASSERT_EQ(den.size(), 1u);
    EXPECT_EQ(den[0].e, std::vector<uint32_t>(3, 0));
    const ZPoly cleared = parse(singular_normal_forms[k].cleared, xyz);
    const mpq_class scale(singular_normal_forms[k].scale);
    ASSERT_EQ(num.size(), cleared.size()) << show(num);
    for (size_t t = 0; t < num.size(); ++t) {
      EXPECT_EQ(num[t].e, cleared[t].e);
      EXPECT_EQ(mpq_class(num[t].c) * scale, mpq_class(den[0].c * cleared[t].c)) << "term " << t;
    }
  }
}

// By a basis that is not a Groebner basis the normal form depends on the reduction, but denominator times
// target minus numerator lies in the ideal, and no term of the numerator is divisible by a leading
// monomial of the basis. Checked modulo a prime with the reference Buchberger.
TEST_F(NQ_SUITE(ComputeModes), NormalFormsByAnyBasisAreCongruentAndIrreducible) {
  const std::vector<std::string> basis = {"2*x^2+y*z-2", "y^2+3*x*z-3", "x*y+z^2-5"};
  const std::vector<std::string> targets = {"x^3*y-5*z^2+7", "3*x*y*z^2+2*x-1"};
  System s{xyz, targets};
  s.polys.insert(s.polys.end(), basis.begin(), basis.end());
  const Outcome r = run(s, NORQ_COMPUTE_GBASIS_NF, 2);
  ASSERT_EQ(r.count, 4) << r.messages;
  const ref_gb::Ring ring{65521, 3, 0};
  std::vector<ref_gb::Poly> gens;
  for (const std::string &b : basis)
    gens.push_back(ref_gb::from_text(ring, b, xyz));
  const std::vector<ref_gb::Poly> ideal = ref_gb::reduced_basis(ring, gens);
  auto mod = [&ring](const mpz_class &c) {
    mpz_class m = c % ring.p;
    return static_cast<uint32_t>((m < 0 ? m + ring.p : m).get_ui());
  };
  for (size_t k = 0; k < targets.size(); ++k) {
    SCOPED_TRACE(targets[k]);
    const ZPoly &den = r.results[2 * k], &num = r.results[2 * k + 1];
    ASSERT_EQ(den.size(), 1u);
    // h = L * target - N modulo the prime, as a text for the reference.
    std::string h = "0";
    auto add_term = [&h](uint32_t c, const std::vector<uint32_t> &e) {
      h += "+" + std::to_string(c);
      for (size_t v = 0; v < e.size(); ++v)
        if (e[v] != 0)
          h += "*" + xyz[v] + "^" + std::to_string(e[v]);
    };
    for (const ZTerm &t : parse(targets[k], xyz))
      add_term(mod(t.c * den[0].c), t.e);
    for (const ZTerm &t : num)
      add_term(mod(-t.c), t.e);
    std::vector<ref_gb::Poly> with = ideal;
    with.push_back(ref_gb::from_text(ring, h, xyz));
    EXPECT_EQ(terms_of(ref_gb::reduced_basis(ring, with)), terms_of(ideal)) << "not congruent to its target";
    for (const ZTerm &t : num)
      for (const ref_gb::Poly &g : gens) {
        bool divides = true;
        for (size_t v = 0; v < 3; ++v)
          divides = divides && g.front().exps[v] <= t.e[v];
        EXPECT_FALSE(divides) << "reducible term in" << show(num);
      }
  }
}

TEST_F(NQ_SUITE(ComputeModes), AMultiplierOfMoreThanOneTermIsFatal) {
  const System s{{"x", "y"}, {"x*y+1", "x-2", "y-3"}};
  EXPECT_EXIT(
      run(s, NORQ_COMPUTE_GBASIS_NF, 1, -1, 0, [](fake_pelk::State &f) { f.two_term_multiplier = true; }),
      testing::ExitedWithCode(3), "multiplier of normal form 0 is not a one-term constant \\(2 terms\\)");
}

// The library reports the last prime of the first batch (offset 0, batches of eight: the largest primes
// below 2^32) unlucky. Inputs whose coefficients vanish there are caught by the engine before any request,
// so the fake library is told to report it. That prime leaves the lifting; the seven others give the
// normal form of x + y by 2x - 1: y + 1/2.
TEST_F(NQ_SUITE(ComputeModes), APrimeTheLibraryFindsUnluckyIsDroppedFromTheLift) {
  const System s{{"x", "y"}, {"x+y", "2*x-1"}};
  const Outcome r =
      run(s, NORQ_COMPUTE_GBASIS_NF, 1, 8, 0, [](fake_pelk::State &f) { f.unlucky_prime = 4294967291u; });
  ASSERT_EQ(r.count, 2) << r.messages;
  EXPECT_NE(r.messages.find("Unlucky prime 4294967291 dropped"), std::string::npos) << r.messages;
  EXPECT_EQ(r.results[0], parse("2", s.vars));
  EXPECT_EQ(r.results[1], parse("2*y+1", s.vars));
}

// ---- the basis recomputed with the normal forms (code 7) ----

TEST_F(NQ_SUITE(ComputeModes), TheNormalFormsJoinTheBasisWithoutTheirMultipliers) {
  const std::vector<std::string> xy = {"x", "y"};
  const Outcome r = run({xy, {"y^2-y", "x-y", "y^3-y"}}, NORQ_COMPUTE_GBASIS_NF_RECOMPUTE, 1);
  EXPECT_NE(r.messages.find("Add: 2\n"), std::string::npos) << r.messages;
  std::vector<ZPoly> got = r.results;
  std::sort(got.begin(), got.end(), [](const ZPoly &a, const ZPoly &b) { return a[0].e > b[0].e; });
  Outcome sorted = r;
  sorted.results = got;
  expect_results(sorted, {"x-y", "y^2-y"}, xy);
}

// ---- change of ordering (codes 2 to 5) and the radical strategies (codes 8 and 9) ----

TEST_F(NQ_SUITE(ComputeModes), ChangeOfOrderingCodes) {
  // x = y^2, y = z^2 - 1, z^3 = 2: in shape position in z; f = z^3 - 2, f'/3 = z^2, so the tail h(z) of
  // each other polynomial becomes h * z^2 mod f.
  const System s{xyz, {"x-y^2", "y-z^2+1", "z^3-2"}};
  struct Case {
    int code;
    int square_free, minpoly_only;
    std::vector<std::string> expected;
  } cases[] = {
      {NORQ_COMPUTE_RRFORM, 0, 0, {"z^3-2", "y+z^2-2*z", "x-z^2+4*z-4"}},
      {NORQ_COMPUTE_RRFORM_SQFR, 1, 0, {"z^3-2", "y+z^2-2*z", "x-z^2+4*z-4"}},
      {NORQ_COMPUTE_MINPOLY, 0, 1, {"z^3-2"}},
      {NORQ_COMPUTE_MINPOLY_SQFR, 1, 1, {"z^3-2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(norq_compute_code_name(c.code));
    const Outcome r = run(s, c.code, 0);
    expect_results(r, c.expected, xyz);
    EXPECT_EQ(fake_pelk::state().square_free, c.square_free);
    EXPECT_EQ(fake_pelk::state().minpoly_only, c.minpoly_only);
    EXPECT_EQ(r.messages.find("#C avant rr") != std::string::npos, c.minpoly_only == 0) << r.messages;
  }
}

TEST_F(NQ_SUITE(ComputeModes), NormalFormsWithoutTargetsGiveTheSquareFreeMinimalPolynomialOfTheInputs) {
  const std::vector<std::string> xy = {"x", "y"};
  // Taken as they are (no basis first): already a Groebner basis of an ideal with a double root.
  const Outcome r = run({xy, {"x-y", "y^2-2*y+1"}}, NORQ_COMPUTE_GBASIS_NF, 0);
  expect_results(r, {"y-1"}, xy);
  EXPECT_EQ(fake_pelk::state().normal_forms, 0);
  EXPECT_EQ(fake_pelk::state().square_free, 1);
  EXPECT_EQ(fake_pelk::state().minpoly_only, 1);
}

TEST_F(NQ_SUITE(ComputeModes), RadicalStrategies) {
  const std::vector<std::string> xy = {"x", "y"};
  struct Case {
    const char *name;
    int code, nb;
    std::vector<std::string> inputs;
    const char *message;
    std::vector<std::string> expected;
  } cases[] = {
      // (y-1)^2 (y-2): the square-free part of the minimal polynomial joins the basis.
      {"double root",
       NORQ_COMPUTE_RADICAL_STRATEG1,
       0,
       {"x-y", "y^3-4*y^2+5*y-2"},
       "Reduction a done <>0\n",
       {"y^2-3*y+2", "x-y"}},
      {"radical already",
       NORQ_COMPUTE_RADICAL_STRATEG1,
       0,
       {"x-y", "y^2-3*y+2"},
       "ne rajoute pas de polynome\n",
       {"y^2-3*y+2", "x-y"}},
      // Localised away from y = 3; then the rational form: x - y becomes 2x - 3y + 4 (f'/2 = y - 3/2).
      {"localisation",
       NORQ_COMPUTE_RADICAL_STRATEG2,
       1,
       {"x-y", "y^3-6*y^2+11*y-6", "y-3"},
       "Localilisation by 1 polynomes\n",
       {"y^2-3*y+2", "2*x-3*y+4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run({xy, c.inputs}, c.code, c.nb);
    expect_results(r, c.expected, xy);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    // The step that lifts and the check with fresh primes.
    EXPECT_EQ(fake_pelk::state().univariate_normal_forms, 2);
    EXPECT_EQ(fake_pelk::state().square_free, 1) << "the last change of ordering is square-free";
  }
}

} // namespace

#endif
