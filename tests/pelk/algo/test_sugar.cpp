// The sugar package in both builds: the pair order and its sort, the Gebauer-Moeller criteria, the
// basis update, the reductions and the inter-reduction, and the Buchberger run's ways out (one input,
// a constant, zero dimension, bounds, interruption, elimination) with its messages. The bases
// themselves are checked against Singular in test_sugar_bases.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "pelk/runtime/options.h"
#include "tests/pelk/algo/test_sugar_support.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using namespace sugar_test;

const std::vector<std::string> xyz = {"x", "y", "z"};

template <class B> class Sugar : public testing::Test {
protected:
  using A = typename B::A;
  using S = typename B::S;
  using T = typename A::Term;
  using L = typename A::List;
  using P = typename S::Pair;
  using Ops = typename S::Ops;

  void SetUp() override {
    saved = {want_quiet, want_pipe2, want_sugar_strag,   want_dGroebner,
             want_elim,  want_block, want_compute_nb_sol};
    want_quiet = 1;
    want_pipe2 = 0;
    setup<A, S>(3, 0, {65521, 32003});
  }
  void TearDown() override {
    keep_pools<A, S>();
    want_quiet = saved[0];
    want_pipe2 = saved[1];
    want_sugar_strag = saved[2];
    want_dGroebner = saved[3];
    want_elim = saved[4];
    want_block = saved[5];
    want_compute_nb_sol = saved[6];
    want_interupt = 0;
    unsetenv("EXITDIM0");
  }

  static L *list(const std::vector<std::string> &polys) { return build<A>(xyz, polys); }
  static T *poly(const std::string &text) { return build<A>(xyz, {text})->poly; }
  // A sugared, monic polynomial of the given sugar.
  static T *sugared(const std::string &text, unsigned s) {
    T *h = S::hMonic(S::wrap(poly(text)));
    S::set_sugar(h, s);
    return h;
  }
  static L *reducers(const std::vector<std::string> &polys) {
    L *l = nullptr;
    for (auto it = polys.rbegin(); it != polys.rend(); ++it)
      l = A::cons_List_(sugared(*it, 0), l);
    return l;
  }
  static std::vector<std::string> text(L *l) { return digest<A>(l, 3, 0); }
  static std::string one(T *p) {
    L *l = A::cons_List_(p, nullptr);
    auto d = digest<A>(l, 3, 0);
    return d.empty() ? "0" : d[0];
  }
  std::vector<int> saved;
};
TYPED_TEST_SUITE(Sugar, Builds);

// A list of the given polynomials, in order.
template <class A, class... P> typename A::List *A_list(P... polys) {
  typename A::Term *v[] = {polys...};
  typename A::List *l = nullptr;
  for (size_t k = sizeof...(P); k-- > 0;)
    l = A::cons_List_(v[k], l);
  return l;
}

// ---- Pairs and criteria ----------------------------------------------------------------------------

TYPED_TEST(Sugar, PairsOrderBySugarThenLcmAndTheSortPutsTheLaterOfEqualPairsFirst) {
  using S = typename TestFixture::S;
  auto *a = this->sugared("x^2+1", 2), *b = this->sugared("y^2+1", 2), *c = this->sugared("x*y+1", 2);
  auto *p1 = S::make_SCrit_(a, b, 2); // lcm x^2y^2, sugar 4
  auto *p2 = S::make_SCrit_(a, c, 2); // lcm x^2y, sugar 3
  auto *p3 = S::make_SCrit_(b, c, 2); // lcm xy^2, sugar 3
  auto *p4 = S::make_SCrit_(b, c, 2); // equal to p3
  EXPECT_EQ(p1->sugar, 4u);
  EXPECT_EQ(p2->sugar, 3u);
  EXPECT_GT(S::comp_SCrit_(p1, p2), 0);
  EXPECT_GT(S::comp_SCrit_(p2, p3), 0) << "x^2y is greater than xy^2 in both orders: it comes later";
  EXPECT_EQ(S::comp_SCrit_(p3, p4), 0);
  p1->next = p3;
  p3->next = p2;
  p2->next = p4;
  p4->next = nullptr;
  auto *s = S::trier_SCrit_(p1, S::comp_SCrit_);
  std::vector<typename TestFixture::P *> order;
  for (; s; s = s->next)
    order.push_back(s);
  EXPECT_EQ(order, (std::vector<typename TestFixture::P *>{p4, p3, p2, p1}));
}

TYPED_TEST(Sugar, WithoutTheSugarStrategyAPairsSugarIsItsLcmDegree) {
  using S = typename TestFixture::S;
  want_sugar_strag = 0;
  auto *a = this->sugared("x^2+1", 7), *b = this->sugared("y+1", 7);
  EXPECT_EQ(S::make_SCrit_(a, b, 9)->sugar, 3u);
  want_sugar_strag = 1;
  EXPECT_EQ(S::make_SCrit_(a, b, 9)->sugar, 11u) << "max(7 + 3 - 2, 9 + 3 - 1)";
}

TYPED_TEST(Sugar, ChainCriterion) {
  using S = typename TestFixture::S;
  using M = typename TestFixture::A::I::M;
  struct Row {
    std::vector<unsigned> t, ti, tj;
    bool expected;
  } rows[] = {
      {{1, 1, 0}, {2, 0, 0}, {0, 2, 0}, true},  // xy strictly inside x^2y^2 on both sides
      {{0, 0, 1}, {2, 0, 0}, {0, 2, 0}, false}, // z does not divide the lcm
      {{1, 0, 0}, {2, 0, 0}, {0, 2, 0}, true},  // lcm(x, x^2) = x^2 and lcm(x, y^2) = xy^2
      {{2, 1, 0}, {2, 0, 0}, {0, 2, 0}, false}, // lcm(x^2y, y^2) is the pair's lcm
      {{1, 2, 0}, {2, 0, 0}, {0, 2, 0}, false}, // lcm(xy^2, x^2) is the pair's lcm
  };
  for (const Row &r : rows) {
    auto t = mono<M>(r.t), ti = mono<M>(r.ti), tj = mono<M>(r.tj), l = mono<M>({0, 0, 0});
    M::lcm(l.data(), ti.data(), tj.data());
    EXPECT_EQ(bool(S::critB(t.data(), l.data(), ti.data(), tj.data())), r.expected)
        << r.t[0] << r.t[1] << r.t[2];
  }
}

TYPED_TEST(Sugar, NewPairCriteriaKeepOnePairPerLcmAndDropLoneCoprimePairs) {
  using S = typename TestFixture::S;
  using P = typename TestFixture::P;
  auto chain = [](std::vector<P *> v) {
    for (size_t k = 0; k < v.size(); ++k)
      v[k]->next = k + 1 < v.size() ? v[k + 1] : nullptr;
    return v.empty() ? nullptr : v[0];
  };
  auto *xy = this->sugared("x*y+1", 2), *x2 = this->sugared("x^2+1", 2), *y2 = this->sugared("y^2+z", 2);
  auto *x = this->sugared("x+1", 1), *xz = this->sugared("x*z+1", 2);
  auto *h = this->sugared("x*y^2+z", 3);

  // A single coprime pair is deleted.
  auto *coprime = S::make_SCrit_(xz, y2, 2);
  EXPECT_EQ(S::critMTonD1(chain({coprime})), nullptr);

  // Three pairs with the same lcm x y^2, none coprime: the last one stays.
  std::vector<P *> run = {S::make_SCrit_(xy, h, 3), S::make_SCrit_(x, h, 3), S::make_SCrit_(y2, h, 3)};
  P *kept = S::critMTonD1(chain(run));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept, run[2]);
  EXPECT_EQ(kept->next, nullptr);

  // A coprime pair followed by one of the same lcm survives; its follower goes.
  auto *z = this->sugared("z+1", 1), *yz = this->sugared("y*z+1", 2), *y = this->sugared("y+1", 1);
  P *c1 = S::make_SCrit_(z, y, 1);  // lcm yz, coprime
  P *c2 = S::make_SCrit_(yz, y, 1); // lcm yz
  EXPECT_TRUE(S::critT(c1));
  EXPECT_FALSE(S::critT(c2));
  kept = S::critMTonD1(chain({c1, c2}));
  EXPECT_EQ(kept, c1);
  EXPECT_EQ(kept->next, nullptr);

  // A pair whose lcm is a multiple of an earlier kept lcm goes.
  P *small = S::make_SCrit_(x, xy, 2); // lcm xy
  P *big = S::make_SCrit_(x2, xy, 2);  // lcm x^2y
  kept = S::critMTonD1(chain({small, big}));
  EXPECT_EQ(kept, small);
  EXPECT_EQ(kept->next, nullptr);
  (void)x2;
}

TYPED_TEST(Sugar, BasisUpdateDropsEveryMultipleOfTheNewLeadingMonomial) {
  using S = typename TestFixture::S;
  typename TestFixture::L *basis = nullptr;
  basis = S::updatF(this->sugared("x^2*y+1", 3), 3, basis);
  basis = S::updatF(this->sugared("x*y^2+1", 3), 3, basis);
  auto *h = this->sugared("x*y+z", 2);
  basis = S::updatF(h, 5, basis);
  ASSERT_NE(basis, nullptr);
  EXPECT_EQ(basis->poly, h);
  EXPECT_EQ(basis->next, nullptr);
  EXPECT_EQ(S::sugar(h), 5u);
}

TYPED_TEST(Sugar, PoolReportCountsFreeCellsInBlocks) {
  using S = typename TestFixture::S;
  using P = typename TestFixture::P;
  std::vector<char> memory(1234 * P::pool_stride() + 64);
  P *own = S::creat_zone_SCrit_(unsigned(1234 * P::pool_stride()), memory.data());
  S::swap_zone_SCrit_(own);
  int free = 0;
  const std::string text = capture_log([&] { free = S::how_much_SCrit_(); });
  S::swap_zone_SCrit_(own);
  EXPECT_EQ(free, 1234);
  EXPECT_NE(text.find("libre = 2 block(s) + 234"), std::string::npos) << text;
  EXPECT_NE(text.find("Nb elts par block= 500"), std::string::npos) << text;
}

namespace pair_blocks {
std::vector<unsigned> &sizes() {
  static auto *s = new std::vector<unsigned>;
  return *s;
}
// Counts what the pools ask for; the pools own what they get, so nothing here keeps it.
void *counting_malloc(unsigned n) {
  sizes().push_back(n);
  return std::malloc(n);
}
} // namespace pair_blocks

// Pairs live within one run, so a change of monomial size must not cost the pair pool a new block
// every time: the blocks taken for one size are cut again for the next. The bases must not notice.
TYPED_TEST(Sugar, ChangingTheMonomialSizeReusesThePairPoolsBlocks) {
  using A = typename TestFixture::A;
  using S = typename TestFixture::S;
  using P = typename TestFixture::P;
  const std::vector<uint32_t> primes = {65521, 32003};
  std::vector<std::string> wide;
  for (unsigned v = 0; v < 13; ++v)
    wide.push_back("v" + std::to_string(v));
  const std::vector<std::string> wide_sys = {"v0^2+v12", "v0*v12+v5", "v12^2+v0*v5"};
  const std::vector<std::string> sys = {"x^2+y", "x*y+z", "y^2+x*z"};
  const auto expected = this->text(S::minGbasis_(S::gbasis_(this->list(sys), 0, 0, nullptr)));
  const unsigned narrow_block = 500 * P::pool_stride();
  unsigned wide_block = 0;
  pair_blocks::sizes().clear();
  {
    dmp_support::AllocatorHooks counting(pair_blocks::counting_malloc);
    for (int round = 0; round < 3; ++round) {
      setup<A, S>(13, 0, primes);
      wide_block = 500 * P::pool_stride();
      keep(S::minGbasis_(S::gbasis_(build<A>(wide, wide_sys), 0, 0, nullptr)));
      setup<A, S>(3, 0, primes);
      EXPECT_EQ(this->text(S::minGbasis_(S::gbasis_(this->list(sys), 0, 0, nullptr))), expected) << round;
    }
  }
  ASSERT_NE(wide_block, narrow_block) << "the two set-ups must differ in monomial size";
  for (unsigned n : pair_blocks::sizes()) {
    EXPECT_NE(n, narrow_block);
    EXPECT_NE(n, wide_block);
  }
}

// ---- Reductions ------------------------------------------------------------------------------------

TYPED_TEST(Sugar, HeadAndTailReduction) {
  using S = typename TestFixture::S;
  auto *R = this->reducers({"y-1", "z-2"});
  // Head irreducible, tail reducible.
  auto *h = S::wrap(this->poly("x^2+y*z+y"));
  S::redPo_sugar(h, R);
  EXPECT_EQ(this->one(h->next), this->one(this->poly("x^2+y*z+y")));
  S::credPol(h, R);
  EXPECT_EQ(this->one(h->next), this->one(this->poly("x^2+3")));
  // Head reducible: reduced while its leading term is.
  h = S::wrap(this->poly("z^2+y"));
  S::redPo_sugar(h, R);
  EXPECT_EQ(this->one(h->next), this->one(this->poly("5"))) << "z^2 + y -> y + 2z -> 2z + 1 -> 5";
  // Empty reducer list: untouched.
  h = S::wrap(this->poly("x^2+y"));
  EXPECT_EQ(S::credPol(h, nullptr), h);
  EXPECT_EQ(this->one(h->next), this->one(this->poly("x^2+y")));
}

TYPED_TEST(Sugar, TheFirstDivisorInListOrderReduces) {
  using S = typename TestFixture::S;
  auto *R = this->reducers({"x-1", "x*y-2"});
  auto *h = S::redPo_sugar(S::wrap(this->poly("x*y")), R);
  EXPECT_EQ(this->one(h->next), this->one(this->poly("y"))) << "x*y - y*(x-1)";
  R = this->reducers({"x*y-2", "x-1"});
  h = S::redPo_sugar(S::wrap(this->poly("x*y")), R);
  EXPECT_EQ(this->one(h->next), this->one(this->poly("2")));
  EXPECT_EQ(S::find_appropriate(this->poly("z"), R), nullptr);
}

// Reducers x^d - 1 in a random order bring a monomial m down to m over the first divisor in list order,
// again and again; the divisor search must find the same one however large the exponents, whatever
// the number of variables (few, several per word, more than the 64 bits of a word).
TYPED_TEST(Sugar, TheDivisorSearchFindsTheFirstDivisorWhateverTheExponentsAndVariables) {
  using A = typename TestFixture::A;
  using S = typename TestFixture::S;
  using L = typename TestFixture::L;
  using Exps = std::vector<unsigned>;
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const auto below = [&rng](unsigned n) { return unsigned(rng() % n); };
  for (unsigned n : {3u, 7u, 70u}) {
    setup<A, S>(n, 0, {65521, 32003});
    std::vector<std::string> names;
    for (unsigned i = 0; i < n; ++i)
      names.push_back("v" + std::to_string(i));
    const auto text = [&names](const Exps &e, const char *rest) {
      std::string t;
      for (size_t i = 0; i < e.size(); ++i)
        if (e[i])
          t += (t.empty() ? "" : "*") + names[i] + "^" + std::to_string(e[i]);
      return (t.empty() ? "1" : t) + rest;
    };
    // A monomial on three variables, exponents up to top (the multiples below stay under the degree
    // 128 of the two-block build).
    const auto sparse = [&](unsigned top) {
      Exps e(n, 0);
      for (int k = 0; k < 3; ++k)
        e[below(n)] = 1 + below(top);
      return e;
    };
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE("n=" + std::to_string(n) + " round " + std::to_string(round));
      std::vector<Exps> leads;
      for (int k = 0; k < 6; ++k)
        leads.push_back(sparse(14));
      Exps m = leads[below(6)], extra = sparse(8);
      for (unsigned i = 0; i < n; ++i)
        m[i] = 2 * m[i] + extra[i];
      std::vector<std::string> polys;
      for (const Exps &d : leads)
        polys.push_back(text(d, "-1"));
      L *R = nullptr;
      for (L *l = build<A>(names, polys); l; l = l->next)
        R = A::cons_List_(S::hMonic(S::wrap(l->poly)), R);
      // The list is reversed in R: reduce the reference by the leads from the last.
      Exps expected = m;
      for (bool reduced = true; reduced;) {
        reduced = false;
        for (size_t k = leads.size(); k-- > 0 && !reduced;) {
          bool divides = true;
          for (unsigned i = 0; i < n; ++i)
            divides &= leads[k][i] <= expected[i];
          if (divides) {
            for (unsigned i = 0; i < n; ++i)
              expected[i] -= leads[k][i];
            reduced = true;
          }
        }
      }
      auto *h = S::redPo_sugar(S::wrap(build<A>(names, {text(m, "")})->poly), R);
      ASSERT_EQ(digest<A>(A::cons_List_(h->next, nullptr), n, 0),
                digest<A>(build<A>(names, {text(expected, "")}), n, 0));
    }
  }
}

TYPED_TEST(Sugar, AnInterruptionLeavesThePolynomialAsItIs) {
  using S = typename TestFixture::S;
  auto *R = this->reducers({"x-1"});
  want_interupt = 1;
  auto *h = S::redPo_sugar(S::wrap(this->poly("x^2+x")), R);
  S::credPol(h, R);
  auto *p = S::redPo1(this->poly("x^3"), R);
  want_interupt = 0;
  EXPECT_EQ(this->one(h->next), this->one(this->poly("x^2+x")));
  EXPECT_EQ(this->one(p), this->one(this->poly("x^3")));
}

TYPED_TEST(Sugar, MonicFormAndInterReduction) {
  using S = typename TestFixture::S;
  auto *z = S::wrap(nullptr);
  EXPECT_EQ(S::hMonic(z), z);
  EXPECT_EQ(z->next, nullptr);
  auto *h = S::hMonic(S::wrap(this->poly("3*x+6")));
  EXPECT_EQ(this->one(h->next), this->one(this->poly("x+2")));

  // One element: only the newline, and the element is left as it is.
  want_pipe2 = 1;
  want_quiet = 0;
  auto *single = A_list<typename TestFixture::A>(S::wrap(this->poly("2*x+1")));
  S::minGbasis(single);
  EXPECT_EQ(this->one(single->poly->next), this->one(this->poly("2*x+1")));
  // Each element is reduced by the ones after it and made monic.
  auto *l = A_list<typename TestFixture::A>(S::wrap(this->poly("2*x+2*y+2*z")), S::wrap(this->poly("y+2*z")),
                                            S::hMonic(S::wrap(this->poly("z^2+1"))));
  S::minGbasis_(l);
  EXPECT_EQ(this->text(l), this->text(this->list({"x-z", "y+2*z", "z^2+1"})));
}

// ---- Runs --------------------------------------------------------------------------------------------

TYPED_TEST(Sugar, OneInputIsReturnedMonicWithTheEndMessage) {
  using S = typename TestFixture::S;
  want_quiet = 0;
  typename TestFixture::L *b = nullptr;
  const std::string log = capture_log([&] { b = S::Gbasis_(this->list({"2*x^2+y"}), 0, 0, nullptr); });
  EXPECT_EQ(this->one(b->poly), this->one(this->poly("x^2+32761*y")));
  EXPECT_NE(log.find("End of gbasis computation"), std::string::npos) << log;
}

TYPED_TEST(Sugar, ConstantsEndTheRunWithDimensionZero) {
  using S = typename TestFixture::S;
  want_compute_nb_sol = 1;
  // A constant among the inputs removes every other element.
  auto *b = S::Gbasis_(this->list({"x^2+y", "3", "y^3+z"}), 0, 0, nullptr);
  EXPECT_EQ(this->text(b), this->text(this->list({"1"})));
  EXPECT_EQ(S::dim_of_basis(), 0);
  // A pair that reduces to a constant.
  b = S::Gbasis_(this->list({"x*y-1", "x"}), 0, 0, nullptr);
  EXPECT_EQ(this->text(b), this->text(this->list({"1"})));
  EXPECT_EQ(S::dim_of_basis(), 0);
}

TYPED_TEST(Sugar, ZeroDimensionStopsTheRunOnlyWhenAsked) {
  using S = typename TestFixture::S;
  want_compute_nb_sol = 1;
  const std::vector<std::string> sys = {"x+y+z", "x*y+y*z+z*x", "x*y*z-1"};
  auto *full = S::minGbasis_(S::gbasis_(this->list(sys), 0, 0, nullptr));
  EXPECT_EQ(S::dim_of_basis(), 6);
  for (const char *value : {"1", "true"}) {
    setenv("EXITDIM0", value, 1);
    auto *b = S::minGbasis_(S::gbasis_(this->list(sys), 0, 0, nullptr));
    unsetenv("EXITDIM0");
    EXPECT_EQ(S::dim_of_basis(), 6) << value;
    EXPECT_EQ(this->text(b), this->text(full)) << value;
  }
}

TYPED_TEST(Sugar, DegreeBannerOncePerSugar) {
  using S = typename TestFixture::S;
  want_quiet = 0;
  const std::string log = capture_log([&] {
    keep(S::gbasis_(this->list({"x^2+y", "x*y+z", "y^2+x*z"}), 0, 0, nullptr));
  });
  // Each sugar value announced once, in increasing order.
  size_t at = 0;
  std::vector<unsigned> seen;
  while ((at = log.find('[', at)) != std::string::npos) {
    seen.push_back(unsigned(std::atoi(log.c_str() + at + 1)));
    ++at;
  }
  ASSERT_FALSE(seen.empty()) << log;
  for (size_t k = 1; k < seen.size(); ++k)
    EXPECT_LT(seen[k - 1], seen[k]) << log;
}

TYPED_TEST(Sugar, DegreeBoundStopsAtTheFirstPairAboveIt) {
  using S = typename TestFixture::S;
  want_dGroebner = 2;
  // The only pair has lcm x^2 y (degree 3): dropped by the selection, the input stays as it is.
  auto *b = S::Gbasis_(this->list({"x^2+z", "x*y+1"}), 0, 0, nullptr);
  EXPECT_EQ(this->text(b), this->text(this->list({"x^2+z", "x*y+1"})));
}

TYPED_TEST(Sugar, EliminationWithoutEliminatedPolynomialsGivesTheEmptyList) {
  using S = typename TestFixture::S;
  want_elim = 1;
  want_block = 2;
  want_quiet = 0;
  typename TestFixture::L *b = nullptr;
  const std::string log = capture_log([&] { b = S::gbasis_(this->list({"x+y+z", "x*y+1"}), 0, 0, nullptr); });
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(log.find("-- Restricted to 0 pols"), std::string::npos) << log;
  want_block = 1;
  b = S::Gbasis_(this->list({"x-y", "x+y+z"}), 0, 0, nullptr);
  ASSERT_NE(b, nullptr);
  for (auto *n = b; n; n = n->next)
    EXPECT_EQ(TestFixture::A::I::M::get(dmp::mono(n->poly), 0), 0u);
}

TYPED_TEST(Sugar, AnInterruptedRunSaysSoAndReturnsWhatItReached) {
  using S = typename TestFixture::S;
  want_quiet = 0;
  want_interupt = 1;
  sugar::Ending ending = sugar::Ending::finished;
  typename TestFixture::L *b = nullptr;
  const std::string log = capture_log([&] {
    b = S::Gbasis_(this->list({"x^2+y", "x*y+z"}), 0, 0, nullptr, ending);
  });
  EXPECT_EQ(ending, sugar::Ending::interrupted);
  EXPECT_NE(log.find("Interupt: end of gbasis computation"), std::string::npos) << log;
  EXPECT_EQ(log.find("End of gbasis computation"), std::string::npos) << log;
  EXPECT_EQ(this->text(b), this->text(this->list({"x^2+y", "x*y+z"})));
  // The status belongs to the run: the next, uninterrupted run reports a finished basis.
  want_interupt = 0;
  S::Gbasis_(this->list({"x^2+y", "x*y+z"}), 0, 0, nullptr, ending);
  EXPECT_EQ(ending, sugar::Ending::finished);
}

// An interruption during the input phase stops the making of pairs, but no input is dropped: x^3+z,
// admitted first, would go as a multiple of the later x^2+y, with no pair left to keep its part of
// the ideal.
TYPED_TEST(Sugar, AnInterruptionBeforeThePairsKeepsEveryInput) {
  using S = typename TestFixture::S;
  want_interupt = 1;
  sugar::Ending ending = sugar::Ending::finished;
  typename TestFixture::L *b = nullptr;
  capture_log([&] { b = S::Gbasis_(this->list({"x^3+z", "x^2+y"}), 0, 0, nullptr, ending); });
  want_interupt = 0;
  EXPECT_EQ(ending, sugar::Ending::interrupted);
  EXPECT_EQ(this->text(b), this->text(this->list({"x^3+z", "x^2+y"})));
}

// Records of the pair pool in use: those of its blocks not on its free list. A record on the free
// list twice shows as a cycle or as more free records than the blocks hold, so the walk stops there.
template <class P> long pairs_taken() {
  const auto &s = P::state;
  long total = 0;
  for (unsigned k = 0; k < s.nb_blocks; ++k)
    total += long(s.blocks[k].bytes / P::pool_stride());
  long free = 0;
  for (P *r = s.root; r && free <= total; r = r->next)
    ++free;
  return total - free;
}

// Every pair a run makes goes back to the pool exactly once by its end, whichever way it ends: a
// pair returned twice is later handed out twice, two live pairs in one record.
TYPED_TEST(Sugar, EveryPairGoesBackToThePoolOnceWhicheverWayTheRunEnds) {
  using S = typename TestFixture::S;
  using P = typename TestFixture::P;
  struct Run {
    const char *name;
    std::vector<std::string> polys;
    int interrupt;
    int degree_bound;
  };
  const std::vector<std::string> sys = {"x^2+y", "x*y+z", "y^2+x*z", "z^3+x+y"};
  const Run runs[] = {
      {"finished", sys, 0, -1},
      {"constant", {"x*y-1", "x", "y^2+z"}, 0, -1},
      {"interrupted", sys, 1, -1},
      {"degree bound", sys, 0, 2},
  };
  for (const Run &r : runs) {
    const long before = pairs_taken<P>();
    want_interupt = r.interrupt;
    want_dGroebner = r.degree_bound;
    capture_log([&] { keep(S::Gbasis_(this->list(r.polys), 0, 0, nullptr)); });
    want_interupt = 0;
    want_dGroebner = -1;
    EXPECT_EQ(pairs_taken<P>(), before) << r.name;
  }
}

} // namespace

namespace {

// Runs f with the Fortran printer writing on the log stream too; returns what both wrote.
template <class F> std::string capture_log_and_fortran(F f) {
  return capture_log([&] {
    FILE *saved = Fortran.stream;
    Fortran.stream = log_output;
    f();
    Fortran.stream = saved;
  });
}

TYPED_TEST(Sugar, TheInformationHandlerNamesThePackageAndAsksForOneProgressLine) {
  using S = typename TestFixture::S;
  using Ops = typename TestFixture::Ops;
  want_quiet = 0;
  std::string log = capture_log([] { S::inter_info_(); });
  EXPECT_NE(log.find("Algorithme du Sucre\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("package SUGAR__") + TestFixture::A::name + " non actif !\n"),
            std::string::npos)
      << log;
  // A request made while a run goes on gives one line at the next pair.
  Ops::want_show_info = 1;
  log = capture_log([&] { keep(S::gbasis_(this->list({"x^2+y", "x*y+z", "y^2+x*z"}), 0, 0, nullptr)); });
  EXPECT_NE(log.find("Nombre de paires critiques: "), std::string::npos) << log;
  EXPECT_EQ(Ops::want_show_info, 0);
  EXPECT_EQ(Ops::info_string, nullptr) << "no activity outside a run";
}

TYPED_TEST(Sugar, PerPairOutputPrintsTheLegendOnceAndOneLinePerPair) {
  using S = typename TestFixture::S;
  want_quiet = 0;
  const std::string log = capture_log_and_fortran([&] {
    keep(S::gbasis_(this->list({"x^2+y", "x*y+z", "y^2+x*z"}), 1, 1, nullptr));
  });
  const std::string &pairs = log;
  size_t legends = 0;
  for (size_t at = 0; (at = log.find("You choose option  -info-", at)) != std::string::npos; ++at)
    ++legends;
  EXPECT_EQ(legends, 1u) << log;
  EXPECT_NE(log.find("  tD  =>  Number of critpairs still to do\n"), std::string::npos) << log;
  EXPECT_NE(log.find("--------------------- degree "), std::string::npos) << log;
  EXPECT_NE(log.find("   THE GROEBNER BASIS POLYNOMIALS\n"), std::string::npos) << log;
  size_t reduced = 0, lines = 0;
  for (size_t at = 0; (at = pairs.find(" reduced Critpair - Polynom : ", at)) != std::string::npos; ++at)
    ++reduced;
  for (size_t at = 0; (at = pairs.find("[ci: ", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_GT(reduced, 0u) << pairs;
  EXPECT_EQ(reduced, lines) << pairs;
  EXPECT_NE(pairs.find(",tF: "), std::string::npos) << pairs;
}

} // namespace

namespace {

TYPED_TEST(Sugar, ASugarAboveTheBuildsLimitIsReportedOncePerProcess) {
  using S = typename TestFixture::S;
  using Ops = typename TestFixture::Ops;
  const unsigned limit = std::is_same_v<typename TestFixture::A, DrlA> ? 256 : 65536;
  want_quiet = 0;
  const int before = Ops::deja_depasse_capacite;
  const std::string log = capture_log([&] {
    S::updatF(this->sugared("x+1", 1), limit, nullptr);
    S::updatF(this->sugared("y+1", 1), limit + 1, nullptr);
    S::updatF(this->sugared("z+1", 1), limit + 2, nullptr);
  });
  size_t warnings = 0;
  for (size_t at = 0; (at = log.find("Depassement du sucre", at)) != std::string::npos; ++at)
    ++warnings;
  EXPECT_EQ(warnings, before ? 0u : 1u) << log;
  EXPECT_NE(log.find("Depassement du sucre " + std::to_string(limit + 1) + " !"), std::string::npos) << log;
  EXPECT_EQ(Ops::deja_depasse_capacite, 1);
}

TYPED_TEST(Sugar, PairListsPrintBetweenBrackets) {
  using S = typename TestFixture::S;
  auto *a = this->sugared("x^2+1", 2), *b = this->sugared("x*y+1", 2), *c = this->sugared("y^2+1", 2);
  auto *p = S::make_SCrit_(a, b, 2);
  p->next = S::make_SCrit_(b, c, 2);
  p->next->next = nullptr;
  const std::string text = capture_log_and_fortran([&] {
    S::pseudo_list(Fortran, nullptr);
    Fortran << "|";
    S::pseudo_list(Fortran, p);
  });
  EXPECT_EQ(text.rfind("[]|[", 0), 0u) << text;
  EXPECT_NE(text.find(",totdeg= 3,poli= "), std::string::npos) << text;
  EXPECT_NE(text.find("] , [lcmfij= "), std::string::npos) << text;
  EXPECT_EQ(text.back(), ']') << text;
}

// Callers of the multi-modular build still name these hooks: the checks answer "not checked" and "no
// syzygy", and the others leave the package's pools as they were.
TEST(SugarHooks, HooksWithNoWorkAnswerAndTouchNothing) {
  EXPECT_EQ(Pelk_int_verifier_sys(1, 2), -1);
  EXPECT_EQ(Pelk_verifier_sys(1, 2), -1);
  EXPECT_EQ(calculer_syz_DMP__BigDexp__VGF(1, 2), 0);
  int free_before = 0, free_after = 0;
  capture_log([&] { free_before = how_much_SCrit__BigDexp__VGF(); });
  insert_index_polynome(3);
  insert_index_polynome_in_base(3);
  prinb(1);
  Pelk_int_init_SCHEDULAR();
  Pelk_init_SCHEDULAR();
  capture_log([&] { free_after = how_much_SCrit__BigDexp__VGF(); });
  EXPECT_EQ(free_after, free_before);
}

} // namespace
