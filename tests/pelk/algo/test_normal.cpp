// Normal forms in both builds: against an independent system's reduce by reduced bases (cyclic-5,
// katsura-5, a two-block katsura-4; fixtures/normal/cases.txt made by fixtures/normal/make_fixtures.py),
// the Horner scheme against the same answers and the full form, the small cases of each operation,
// the borrowed basis given back untouched and the coefficient zone kept flat by the reclaiming form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/support/dmp_support.h"
#include "tests/support/test_seed.h"

namespace {

using Exps = std::vector<unsigned>;
// monomial -> residue per prime of the case (0 where the term is missing at a prime).
using Keyed = std::map<Exps, std::vector<uint32_t>>;

struct Case {
  std::string name;
  uint32_t prime;
  unsigned n, block;
  std::vector<Keyed> basis;
  std::vector<Keyed> inputs;         // the system's equations, not a Groebner basis
  std::vector<Exps> input_leads;     // their leading monomials as the reference ordered them
  std::vector<Keyed> targets, forms; // forms[i] is the normal form of targets[i]
  std::vector<bool> univariate;      // targets[i] is a polynomial in the last variable
};

Keyed parse_poly(const std::string &text, unsigned n) {
  Keyed k;
  std::istringstream terms(text);
  for (std::string term; std::getline(terms, term, ';');) {
    std::istringstream w(term);
    uint64_t c;
    if (!(w >> c))
      continue;
    Exps e(n);
    for (unsigned &x : e)
      w >> x;
    k[e] = {uint32_t(c)};
  }
  return k;
}

std::vector<Case> read_cases() {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/fixtures/normal/cases.txt");
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    std::string rest;
    std::getline(w, rest);
    if (tag == "system") {
      Case c;
      std::istringstream h(rest);
      h >> c.name >> c.prime >> c.n >> c.block;
      cases.push_back(c);
    } else if (tag == "B") {
      cases.back().basis.push_back(parse_poly(rest, cases.back().n));
    } else if (tag == "I") {
      cases.back().inputs.push_back(parse_poly(rest, cases.back().n));
      std::istringstream w(rest);
      uint64_t c;
      Exps e(cases.back().n);
      w >> c;
      for (unsigned &x : e)
        w >> x;
      cases.back().input_leads.push_back(e);
    } else if (tag == "T" || tag == "U") {
      cases.back().targets.push_back(parse_poly(rest, cases.back().n));
      cases.back().univariate.push_back(tag == "U");
    } else if (tag == "N") {
      cases.back().forms.push_back(parse_poly(rest, cases.back().n));
    }
  }
  return cases;
}

// The cases of one system modulo its several primes as one, residues side by side.
Case merged(const std::vector<Case> &all, const std::string &name, std::vector<uint32_t> &primes) {
  Case m;
  primes.clear();
  auto join = [](std::vector<Keyed> &into, const std::vector<Keyed> &from, size_t j, size_t k) {
    into.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
      for (const auto &[e, r] : from[i]) {
        auto &v = into[i][e];
        v.resize(k, 0);
        v[j] = r[0];
      }
  };
  size_t k = 0;
  for (const Case &c : all)
    k += c.name == name;
  for (const Case &c : all) {
    if (c.name != name)
      continue;
    m.name = name;
    m.n = c.n;
    m.block = c.block;
    m.univariate = c.univariate;
    m.input_leads = c.input_leads;
    join(m.inputs, c.inputs, primes.size(), k);
    join(m.basis, c.basis, primes.size(), k);
    join(m.targets, c.targets, primes.size(), k);
    join(m.forms, c.forms, primes.size(), k);
    primes.push_back(c.prime);
  }
  for (auto *group : {&m.basis, &m.inputs, &m.targets, &m.forms})
    for (Keyed &p : *group)
      for (auto &[e, r] : p)
        r.resize(k, 0);
  return m;
}

#define BUILD_OPERATIONS(Mo, Co)                                                                             \
  static T *nf(T *p, L *B, Coef &u) { return normalForm__##Mo##__##Co##_d(p, B, u); }                        \
  static T *memo(T *p, L *B, Coef &u) { return memo_normalForm__##Mo##__##Co##_d(p, B, u); }                 \
  static T *fast(T *p, L *B, Coef &u, Coef &u2) { return fastnormalForm__##Mo##__##Co##_d(p, B, u, u2); }    \
  static T *gc(T *p, L *B, Coef &u) { return GC_normalForm__##Mo##__##Co##_d(p, B, u); }                     \
  static T *gc_fast(T *p, L *B, Coef &u, Coef &u2) {                                                         \
    return GC_fastnormalForm__##Mo##__##Co##_d(p, B, u, u2);                                                 \
  }                                                                                                          \
  static T *horner(T *p, L *B, Coef &u) { return univ_normalForm_NORMAL__DMP__##Mo##__##Co##_d(p, B, u); }   \
  static T *reducible(T *p, L *B) { return reducible__##Mo##__##Co(p, B); }

// The two builds behind one face: set-up, polynomials to and from monomial -> residues maps, and the
// operations under their build's names.
struct Vgf {
  using A = api_DMP__BigDexp__VGF;
  using T = A::Term;
  using L = A::List;
  using Coef = VGF;
  static void set_up(const std::vector<uint32_t> &primes, unsigned n, unsigned) {
    set_VGF(uint32_t(primes.size()), primes.data());
    set_NORMAL__DMP__BigDexp__VGF(n, n, 0);
  }
  static unsigned k() { return size_of_vectors; }
  static T *term(const Exps &e, const std::vector<uint32_t> &r) {
    std::vector<uint16_t> e16(e.begin(), e.end());
    return A::monom_raw_(e16.data(), r.data(), unsigned(r.size()));
  }
  static std::vector<uint32_t> residues(Coef c) { return std::vector<uint32_t>(c.v, c.v + k()); }
  BUILD_OPERATIONS(BigDexp, VGF)
};

struct Gfc {
  using A = api_DMP__DRLDRL__GFC;
  using T = A::Term;
  using L = A::List;
  using Coef = uint32_t;
  static void set_up(const std::vector<uint32_t> &primes, unsigned n, unsigned block) {
    set_module_GFC(primes[0]);
    set_NORMAL__DMP__DRLDRL__GFC(n, block, 0);
  }
  static unsigned k() { return 1; }
  static T *term(const Exps &e, const std::vector<uint32_t> &r) {
    std::vector<uint16_t> e16(e.begin(), e.end());
    return A::monom_raw_(e16.data(), r[0]);
  }
  static std::vector<uint32_t> residues(Coef c) { return {c}; }
  BUILD_OPERATIONS(DRLDRL, GFC)
};

template <class P> class NormalForms : public testing::Test {
protected:
  using A = typename P::A;
  using T = typename P::T;
  using L = typename P::L;
  using Coef = typename P::Coef;
  using M = typename A::I::M;

  void SetUp() override {
    saved_quiet = want_quiet;
    want_quiet = 1;
    init_NORMAL__DMP__BigDexp__VGF();
    init_NORMAL__DMP__DRLDRL__GFC();
  }
  void TearDown() override {
    want_quiet = saved_quiet;
    set_module_GFC(DEFAULT_MODULE_GFC);
  }

  static T *poly(const Keyed &k) {
    T *p = nullptr;
    for (const auto &[e, r] : k)
      p = A::add__dd(p, P::term(e, r));
    return p;
  }
  static L *list(const std::vector<Keyed> &polys) {
    L *l = nullptr;
    for (size_t i = polys.size(); i-- > 0;)
      l = A::cons_List_(poly(polys[i]), l);
    return l;
  }
  static Keyed keyed(T *p) {
    Keyed k;
    for (; p; p = p->next) {
      Exps e(M::nb_var());
      for (unsigned i = 0; i < e.size(); ++i)
        e[i] = M::get(dmp::mono(p), i);
      k[e] = P::residues(p->coef);
    }
    return k;
  }
  // Shorthand for the small cases: terms (coefficient, exponents) with the coefficient the same
  // residue under every prime.
  static Keyed small(std::initializer_list<std::pair<uint32_t, Exps>> terms) {
    Keyed k;
    for (const auto &[c, e] : terms)
      k[e] = std::vector<uint32_t>(P::k(), c);
    return k;
  }
  static std::vector<uint32_t> ones() { return std::vector<uint32_t>(P::k(), 1); }
  // The elements of B, and their first cells, to check that an operation gave the basis back.
  static std::vector<T *> snapshot(L *B) {
    std::vector<T *> s;
    for (; B; B = B->next)
      s.push_back(B->poly);
    return s;
  }

  // The cases usable by the build: every prime of a system at once for VGF, the word-size primes
  // one by one for GFC.
  static std::vector<std::pair<Case, std::vector<uint32_t>>> usable_cases() {
    const std::vector<Case> all = read_cases();
    std::vector<std::pair<Case, std::vector<uint32_t>>> out;
    if (std::is_same_v<Coef, uint32_t>) {
      for (const Case &c : all)
        if (c.prime < 65535)
          out.push_back({c, {c.prime}});
    } else {
      std::vector<std::string> names;
      for (const Case &c : all)
        if (c.block == c.n && (names.empty() || names.back() != c.name))
          names.push_back(c.name);
      for (const std::string &n : names) {
        std::vector<uint32_t> primes;
        Case m = merged(all, n, primes);
        out.push_back({m, primes});
      }
    }
    return out;
  }

  dmp_support::AllocatorHooks hooks;
  int saved_quiet;
};

using Builds = testing::Types<Vgf, Gfc>;
TYPED_TEST_SUITE(NormalForms, Builds);

TYPED_TEST(NormalForms, ByReducedBasesEqualTheReference) {
  using P = TypeParam;
  const auto cases = TestFixture::usable_cases();
  ASSERT_GE(cases.size(), 2u);
  for (const auto &[c, primes] : cases) {
    P::set_up(primes, c.n, c.block);
    auto *B = TestFixture::list(c.basis);
    const auto before = TestFixture::snapshot(B);
    for (size_t i = 0; i < c.targets.size(); ++i) {
      typename P::Coef u{}, u2{};
      EXPECT_EQ(TestFixture::keyed(P::nf(TestFixture::poly(c.targets[i]), B, u)), c.forms[i])
          << c.name << " target " << i;
      EXPECT_EQ(P::residues(u), TestFixture::ones());
      EXPECT_EQ(TestFixture::keyed(P::memo(TestFixture::poly(c.targets[i]), B, u)), c.forms[i])
          << c.name << " monic-basis form, target " << i;
      EXPECT_EQ(TestFixture::keyed(P::fast(TestFixture::poly(c.targets[i]), B, u, u2)), c.forms[i]);
      EXPECT_EQ(P::residues(u2), TestFixture::ones());
      EXPECT_EQ(TestFixture::keyed(P::gc(TestFixture::poly(c.targets[i]), B, u)), c.forms[i])
          << c.name << " reclaiming form, target " << i;
      EXPECT_EQ(P::residues(u), TestFixture::ones());
      EXPECT_EQ(TestFixture::keyed(P::gc_fast(TestFixture::poly(c.targets[i]), B, u, u2)), c.forms[i]);
    }
    EXPECT_EQ(TestFixture::snapshot(B), before) << c.name << ": the basis is given back as it was";
  }
}

// By the system's own equations, which are no Groebner basis, the result depends on the reducers
// taken; any correct one has no term divisible by a leading monomial of the equations (as the
// reference orders them) and lies in the class of the target, so that the reduced basis takes it to
// the reference's normal form of the target. The multi-modular build reduces by the equations as
// they are, the single-prime one by their monic multiples.
TYPED_TEST(NormalForms, ByTheEquationsIrreducibleAndInTheTargetsClass) {
  using P = TypeParam;
  for (const auto &[c, primes] : TestFixture::usable_cases()) {
    P::set_up(primes, c.n, c.block);
    std::vector<Keyed> equations = c.inputs;
    if (std::is_same_v<typename P::Coef, uint32_t>)
      for (Keyed &q : equations) {
        const uint32_t p = primes[0];
        uint64_t inv = 1, b = q.at(c.input_leads[&q - equations.data()])[0];
        for (uint64_t e = p - 2; e; e >>= 1, b = b * b % p)
          if (e & 1)
            inv = inv * b % p;
        for (auto &[e, r] : q)
          r[0] = uint32_t(r[0] * inv % p);
      }
    auto *I = TestFixture::list(equations);
    auto *G = TestFixture::list(c.basis);
    for (size_t i = 0; i < c.targets.size(); ++i) {
      typename P::Coef u{};
      auto *nf = P::nf(TestFixture::poly(c.targets[i]), I, u);
      for (const auto &[e, r] : TestFixture::keyed(nf))
        for (const Exps &lead : c.input_leads) {
          bool divides = true;
          for (unsigned v = 0; v < c.n; ++v)
            divides = divides && lead[v] <= e[v];
          EXPECT_FALSE(divides) << c.name << " target " << i << ": a term of the result is reducible";
        }
      EXPECT_EQ(TestFixture::keyed(P::nf(nf, G, u)), c.forms[i]) << c.name << " target " << i;
    }
  }
}

// The Horner scheme keeps every partial sum reduced; for a Groebner basis it must land on the same
// unique normal form as the full reduction, also for targets with terms free of the last variable
// missing and exponents of it falling by more than one between terms.
TYPED_TEST(NormalForms, HornerSchemeEqualsTheFullNormalForm) {
  using P = TypeParam;
  testing::internal::CaptureStderr();
  for (const auto &[c, primes] : TestFixture::usable_cases()) {
    P::set_up(primes, c.n, c.block);
    auto *B = TestFixture::list(c.basis);
    for (size_t i = 0; i < c.targets.size(); ++i) {
      if (!c.univariate[i])
        continue;
      typename P::Coef u{};
      EXPECT_EQ(TestFixture::keyed(P::horner(TestFixture::poly(c.targets[i]), B, u)), c.forms[i])
          << c.name << " target " << i;
      EXPECT_EQ(P::residues(u), TestFixture::ones());
      // Times x^3 and without its constant: the last term's exponent is then 3.
      Keyed shifted;
      for (const auto &[e, r] : c.targets[i]) {
        Exps f = e;
        f.back() += 3;
        shifted[f] = r;
      }
      typename P::Coef v{};
      const Keyed full = TestFixture::keyed(P::nf(TestFixture::poly(shifted), B, v));
      EXPECT_EQ(TestFixture::keyed(P::horner(TestFixture::poly(shifted), B, u)), full)
          << c.name << " target " << i << " times x^3";
    }
  }
  testing::internal::GetCapturedStderr();
}

// Random targets in the last variable, and in every variable (whose exponents of the last one rise and
// fall along the term order): Horner's scheme and the full form agree on them as well.
TYPED_TEST(NormalForms, HornerSchemeOnSeededTargets) {
  using P = TypeParam;
  NORQ_TEST_SEED_TRACE(seed, 4101);
  std::mt19937 rng(seed);
  const auto cases = TestFixture::usable_cases();
  const auto &[c, primes] = cases.front();
  P::set_up(primes, c.n, c.block);
  auto *B = TestFixture::list(c.basis);
  testing::internal::CaptureStderr();
  for (int round = 0; round < 40; ++round) {
    Keyed t;
    for (unsigned d = 0; d < 25; ++d)
      if (rng() % 3 != 0) {
        Exps e(c.n, 0);
        e.back() = d;
        if (round % 2)
          for (unsigned v = 0; v + 1 < c.n && e.back() > 0; ++v) {
            const unsigned s = rng() % 3;
            e[v] += s;
            e.back() -= std::min(e.back(), s);
          }
        std::vector<uint32_t> r;
        for (uint32_t p : primes)
          r.push_back(1 + rng() % (p - 1));
        t[e] = r;
      }
    if (t.empty())
      continue;
    typename P::Coef u{}, v{};
    EXPECT_EQ(TestFixture::keyed(P::horner(TestFixture::poly(t), B, u)),
              TestFixture::keyed(P::nf(TestFixture::poly(t), B, v)))
        << "round " << round;
  }
  testing::internal::GetCapturedStderr();
}

// One variable x, basis {x - 1} (or a multiple): every power of x reduces to 1.
TYPED_TEST(NormalForms, SmallCases) {
  using P = TypeParam;
  using F = TestFixture;
  const uint32_t p = 65521;
  P::set_up({p}, 1, 1);
  auto *B = F::list({F::small({{1, {1}}, {p - 1, {0}}})});
  const auto before = F::snapshot(B);
  typename P::Coef u{};
  const Keyed three = F::small({{3, {0}}});

  EXPECT_EQ(F::keyed(P::nf(F::poly(F::small({{1, {3}}, {2, {0}}})), B, u)), three);
  EXPECT_EQ(F::keyed(P::nf(nullptr, B, u)), Keyed{}) << "zero reduces to zero";
  EXPECT_EQ(P::residues(u), F::ones());
  auto *same = F::poly(F::small({{1, {3}}, {2, {0}}}));
  auto *second = same->next;
  EXPECT_EQ(P::nf(same, nullptr, u), same) << "an empty basis gives the polynomial back";
  EXPECT_EQ(same->next, second);
  EXPECT_EQ(P::residues(u), F::ones());

  // The list form drops zero results and reverses the order.
  auto *targets =
      F::list({F::small({{1, {2}}}), F::small({{1, {1}}, {p - 1, {0}}}), F::small({{1, {1}}, {1, {0}}})});
  auto *forms = list_normalForm(targets, B);
  ASSERT_NE(forms, nullptr);
  EXPECT_EQ(F::keyed(forms->poly), F::small({{2, {0}}}));
  ASSERT_NE(forms->next, nullptr);
  EXPECT_EQ(F::keyed(forms->next->poly), F::small({{1, {0}}}));
  EXPECT_EQ(forms->next->next, nullptr);

  // Of two basis elements dividing the leading monomial, the first is returned.
  P::set_up({p}, 2, 2);
  auto *B2 = F::list({F::small({{1, {1, 1}}, {1, {0, 0}}}), F::small({{1, {1, 0}}, {p - 1, {0, 1}}})});
  auto *target = F::poly(F::small({{1, {2, 1}}}));
  EXPECT_EQ(P::reducible(target, B2), B2->poly);
  EXPECT_EQ(P::reducible(F::poly(F::small({{1, {0, 2}}})), B2), nullptr);
  EXPECT_EQ(P::reducible(target, nullptr), nullptr);
  P::set_up({p}, 1, 1);
  EXPECT_EQ(F::snapshot(B), before) << "no head cell is left on the basis";
}

// The Horner scheme's progress lines, and the normal form of the whole polynomial rather than of
// the polynomial divided by the last term's power of x.
TYPED_TEST(NormalForms, HornerSchemeLinesAndResult) {
  using P = TypeParam;
  using F = TestFixture;
  const uint32_t p = 65521;
  P::set_up({p}, 1, 1);
  // x^3 = 2 in the quotient.
  auto *B = F::list({F::small({{1, {3}}, {p - 2, {0}}})});
  const struct {
    const char *what;
    Keyed in;
    std::string lines;
    Keyed out;
  } cases[] = {
      {"x^5 + x^3", F::small({{1, {5}}, {1, {3}}}),
       "polynome de degree total 5\nRotate by X^2\nRotate by X^3\n", F::small({{2, {2}}, {2, {0}}})},
      {"x^5 + x^3 + 1", F::small({{1, {5}}, {1, {3}}, {1, {0}}}),
       "polynome de degree total 5\nRotate by X^2\nRotate by X^3\n", F::small({{2, {2}}, {3, {0}}})},
      {"x^4 + x^3 + x^2 + x", F::small({{1, {4}}, {1, {3}}, {1, {2}}, {1, {1}}}),
       "polynome de degree total 4\n", F::small({{1, {2}}, {3, {1}}, {2, {0}}})},
      {"zero", Keyed{}, "polynome de degree total 0\n", Keyed{}},
  };
  for (const auto &c : cases) {
    typename P::Coef u{};
    testing::internal::CaptureStderr();
    const Keyed got = F::keyed(P::horner(F::poly(c.in), B, u));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines) << c.what;
    EXPECT_EQ(got, c.out) << c.what;
    EXPECT_EQ(P::residues(u), F::ones()) << c.what;
  }
}

using NormalFormsDeathTest = NormalForms<Gfc>;

TEST_F(NormalFormsDeathTest, NonMonicReducerEndsTheSinglePrimeBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Gfc::set_up({65521}, 1, 1);
  auto *B = list({small({{2, {1}}, {65521 - 2, {0}}})});
  uint32_t u;
  EXPECT_EXIT(
      {
        log_output = stderr;
        Gfc::nf(poly(small({{1, {3}}, {2, {0}}})), B, u);
      },
      testing::ExitedWithCode(3), "Reduce by a non monic polynomial !");
}

using NormalFormsVgf = NormalForms<Vgf>;

// Reducers need not be monic in the multi-modular build: the same basis scaled by other constants
// gives the same normal forms, while the monic-basis form refuses it.
TEST_F(NormalFormsVgf, NonMonicReducersGiveTheSameForms) {
  NORQ_TEST_SEED_TRACE(seed, 1016);
  std::mt19937 rng(seed);
  const auto cases = usable_cases();
  for (const auto &[c, primes] : cases) {
    Vgf::set_up(primes, c.n, c.n);
    std::vector<Keyed> scaled = c.basis;
    for (Keyed &b : scaled) {
      const uint32_t s = 2 + rng() % 1000;
      for (auto &[e, r] : b)
        for (size_t j = 0; j < r.size(); ++j)
          r[j] = uint32_t(uint64_t(r[j]) * s % primes[j]);
    }
    auto *B = list(scaled);
    for (size_t i = 0; i < c.targets.size(); ++i) {
      VGF u;
      EXPECT_EQ(keyed(Vgf::nf(poly(c.targets[i]), B, u)), c.forms[i]) << c.name << " target " << i;
    }
  }
  Vgf::set_up({65521}, 1, 1);
  auto *B = list({small({{2, {1}}, {65521 - 2, {0}}})});
  VGF u;
  EXPECT_EQ(keyed(Vgf::nf(poly(small({{1, {3}}, {2, {0}}})), B, u)), small({{3, {0}}}));
}

TEST_F(NormalFormsVgf, ReclaimingFormKeepsOnlyItsResult) {
  const auto cases = usable_cases();
  const auto &[c, primes] = cases.front();
  Vgf::set_up(primes, c.n, c.n);
  auto *B = list(c.basis);
  const unsigned bytes = 4 * Vgf::k();
  for (size_t i = 0; i < c.targets.size(); ++i) {
    auto *p = poly(c.targets[i]);
    const char *start = gb_bignum_tas;
    const int32_t zones = cur_garbages;
    VGF u;
    auto *r = Vgf::gc(p, B, u);
    const unsigned terms = unsigned(keyed(r).size());
    // At most the result's vectors and the multiplier's, packed from where the call began.
    ASSERT_EQ(cur_garbages, zones);
    EXPECT_LE(size_t(gb_bignum_tas - start), size_t(bytes) * (terms + 1)) << "target " << i;
    EXPECT_EQ(keyed(r), c.forms[i]) << "target " << i;
    EXPECT_EQ(Vgf::residues(u), ones());
  }
}

} // namespace

namespace {

// An interruption request stops the reductions at their next test: the polynomial comes back as far
// as it got, here untouched.
TYPED_TEST(NormalForms, InterruptionLeavesThePolynomialAsFarAsItGot) {
  using P = TypeParam;
  using F = TestFixture;
  P::set_up({65521}, 1, 1);
  auto *B = F::list({F::small({{1, {1}}, {65520, {0}}})});
  const Keyed p = F::small({{1, {3}}, {2, {0}}});
  typename P::Coef u{};
  want_interupt = 1;
  const Keyed got = F::keyed(P::nf(F::poly(p), B, u));
  want_interupt = 0;
  EXPECT_EQ(got, p);
  EXPECT_EQ(F::keyed(P::nf(F::poly(p), B, u)), F::small({{3, {0}}}));
}

TEST_F(NormalFormsVgf, PlaceholderAndInformationLines) {
  Vgf::set_up({65521}, 1, 1);
  runtime_test::MemStream log;
  FILE *saved = log_output;
  log_output = log.get();
  auto *l = list({small({{1, {1}}})});
  auto *same = FGLM(l);
  NORMAL__DMP__BigDexp__VGF_handler();
  FGLM__DMP__DRLDRL__GFC_handler();
  log_output = saved;
  EXPECT_EQ(same, l);
  const std::string text = log.text();
  size_t at = 0;
  for (const char *line : {"FGLM pas fait !\n", "Forme Normale\n", "Pas d'infos pour le moment !\n",
                           "Algebre lineaire rapide\n", "Pas d'infos pour le moment !\n"}) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in order in:\n" << text;
  }
}

} // namespace
