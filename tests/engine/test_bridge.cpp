// The bridge to the library entries, against the fake library: what crosses in each direction and in
// which order, the Hilbert entries of both builds, and the dropping of primes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/bridge.h"
#include "engine/build.h"
#include "engine/coeffs.h"
#include "engine/inputs.h"
#include "engine/norq.h"
#include "tests/support/engine_session.h"
#include "tests/support/fake_pelk.h"
#include "tests/support/test_host.h"

#if NORQ_INT
#include <gmpxx.h>

#include "engine/driver.h"
#include "tests/support/poly_builder.h"
#endif

namespace NORQ_NS {
namespace {

using test_session::Term;

const char *const xy_names[] = {"x", "y"};

class NQ_SUITE(Bridge) : public testing::Test {
protected:
  void SetUp() override {
    fake_pelk::reset();
    test_session::start_run(0, 2, xy_names);
    test_host::clear();
  }
  void TearDown() override {
    fake_pelk::reset();
    NQ(reset_memory)();
  }
};

// A finished host polynomial in x, y.
HostPoly *host_poly(const std::vector<Term> &terms) {
  HostPoly *p = test_session::make_unfinished_poly(terms);
  NQ(full_sort_poly2)(p);
  return p;
}

// Coefficient of term t of a result as a signed value (modular build: the residue modulo the prime).
int64_t coefficient(HostPoly *p, uint32_t t) {
#if NORQ_INT
  std::vector<uint32_t> exps(2 * (p->n + 1));
  return mpz_class(NQ(export_poly_INT_gmp)(2, p->n, exps.data(), p)[t]).get_si();
#else
  std::vector<uint32_t> exps(2 * (p->n + 1)), coeffs(p->n + 1);
  EXPECT_EQ(NQ(export_poly)(2, static_cast<int>(p->n), exps.data(), coeffs.data(), p), 1);
  return coeffs[t];
#endif
}

uint32_t exponent(HostPoly *p, uint32_t t, uint32_t v) {
  std::vector<ExpoSlot> e(8);
  EXPECT_EQ(NQ(get_expos)(p, t, e.data()), 1);
  return e[v];
}

TEST_F(NQ_SUITE(Bridge), HilbertResultsFollowTheNumeratorFromItsDegreeDown) {
  constexpr int64_t minus_two = Traits::is_int ? -2 : 65521 - 2;
  struct Case {
    const char *name;
    std::vector<int32_t> numerator; // index = degree
    int32_t dim;
    std::vector<std::pair<uint32_t, int64_t>> terms; // (power of the first variable, coefficient)
  } cases[] = {
      {"1 - 2T + T^2", {1, -2, 1}, 0, {{2, 1}, {1, minus_two}, {0, 1}}},
      {"zero coefficients are left out", {0, 0, 3}, 1, {{2, 3}}},
      {"negative degree", {}, 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake_pelk::reset();
    fake_pelk::state().hilbert_numerator = c.numerator;
    fake_pelk::state().hilbert_dim = c.dim;
    HostPoly *inputs[] = {host_poly({{"3", {2, 1}}, {"1", {0, 1}}}), host_poly({}),
                          host_poly({{"1", {0, 3}}})};
    HostPoly *results[2] = {};
    double time = -1;
#if NORQ_INT
    EXPECT_EQ(NQ(hilbert)(inputs, 3, results, 1, 0, &time, 0, 0, 0), 2);
#else
    EXPECT_EQ(NQ(hilbert)(inputs, 3, results, 1, 0, &time), 2);
#endif
    EXPECT_GE(time, 0);
    // The leading exponents of the polynomials with terms, in order.
    EXPECT_EQ(fake_pelk::state().hilbert_leading, (std::vector<std::vector<uint32_t>>{{2, 1}, {0, 3}}));
    ASSERT_EQ(results[0]->n, c.terms.size());
    for (uint32_t t = 0; t < c.terms.size(); ++t) {
      EXPECT_EQ(exponent(results[0], t, 0), c.terms[t].first) << t;
      EXPECT_EQ(exponent(results[0], t, 1), 0u) << t;
      EXPECT_EQ(coefficient(results[0], t), c.terms[t].second) << t;
    }
    ASSERT_EQ(results[1]->n, 1u);
    EXPECT_EQ(exponent(results[1], 0, 0), 0u);
    EXPECT_EQ(coefficient(results[1], 0), c.dim + 2);
  }
  EXPECT_EQ(Traits::is_int ? fake_pelk::state().init_vgf : fake_pelk::state().init_gfc, 1) << "started once";
}

#if NORQ_INT

// Residue copies of host polynomials for the current batch.
std::vector<Dpol *> residue_polys(const std::vector<std::vector<Term>> &polys) {
  std::vector<Dpol *> v;
  for (const std::vector<Term> &p : polys)
    v.push_back(internal_copy(host_poly(p)));
  return v;
}

// The constant residues of a one-term constant, one per prime; empty when p is not one.
std::vector<uint32_t> constant(const Dpol *p) {
  if (p->n != 1 || !is_null_Expos(p->monomials[0] + 1))
    return {};
  std::vector<uint32_t> r;
  for (uint32_t j = 0; j < NQ(vectorize); ++j)
    r.push_back(p->coeffs[j][0]);
  return r;
}

TEST_F(NQ_SUITE(Bridge), NormalFormsComeBackInTheEnginesOrderMultiplierFirst) {
  NQ(reset_coeffs)(3);
  const std::vector<Dpol *> basis = residue_polys({{{"1", {1}}, {"-2", {}}}, {{"1", {0, 1}}, {"-3", {}}}});
  const std::vector<Dpol *> targets = residue_polys({{{"1", {1, 1}}}, {{"1", {1}}, {"1", {0, 2}}}});
  Dpol *out[4] = {};
  ASSERT_EQ(normalForm(targets.data(), 2, basis.data(), 2, out), 4u);
  const fake_pelk::State &f = fake_pelk::state();
  EXPECT_EQ(f.primes, std::vector<uint32_t>(NQ(Primes), NQ(Primes) + 3))
      << "the library computes modulo the batch";
  EXPECT_EQ(f.vars, 2u);
  // Basis then targets, each in array order, as the library received them.
  ASSERT_EQ(f.received.size(), 4u);
  const std::vector<std::vector<uint32_t>> leading = {{1, 0}, {0, 1}, {1, 1}, {0, 2}};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(f.received[i][0].e, leading[i]) << i;
  EXPECT_EQ(f.received[1][1].c[2], NQ(Primes)[2] - 3) << "residues of every prime";
  // x*y = 6 and x + y^2 = 11 modulo (x - 2, y - 3).
  EXPECT_EQ(constant(out[0]), std::vector<uint32_t>(3, 1));
  EXPECT_EQ(constant(out[1]), std::vector<uint32_t>(3, 6));
  EXPECT_EQ(constant(out[2]), std::vector<uint32_t>(3, 1));
  EXPECT_EQ(constant(out[3]), std::vector<uint32_t>(3, 11));

  fake_pelk::reset();
  Dpol *none[1] = {};
  EXPECT_EQ(normalForm(targets.data(), 0, basis.data(), 2, none), 0u);
  EXPECT_EQ(none[0], nullptr);
  EXPECT_EQ(fake_pelk::state().normal_forms, 1) << "the request is still made";
}

TEST_F(NQ_SUITE(Bridge), ChangeOfOrderingKeepsTheLibrarysOrder) {
  NQ(reset_coeffs)(2);
  // x - y, y^2 - 2: the shape basis y^2 - 2, x - y.
  const std::vector<Dpol *> basis =
      residue_polys({{{"1", {1}}, {"-1", {0, 1}}}, {{"1", {0, 2}}, {"-2", {}}}});
  Dpol *out[2] = {};
  double time = -1;
  ASSERT_EQ(fast_chg_order(basis.data(), 2, out, &time, 0, 0, -1), 2u);
  EXPECT_GE(time, 0);
  for (const char *m : {"Send polys to Pelk: ", "FGLM: ", "Receive polys from Pelk: "})
    EXPECT_NE(test_host::captured().find(m), std::string::npos) << m;
  const uint32_t p0 = NQ(Primes)[0];
  ASSERT_EQ(out[0]->n, 2u);
  EXPECT_EQ(extraire_Expos(out[0]->monomials[0] + 1, 1), 2u);
  EXPECT_EQ(out[0]->coeffs[0][1], p0 - 2);
  ASSERT_EQ(out[1]->n, 2u);
  EXPECT_EQ(extraire_Expos(out[1]->monomials[0] + 1, 0), 1u);
  EXPECT_EQ(out[1]->coeffs[0][1], p0 - 1);
  for (Dpol *p : out)
    for (uint32_t t = 0; t < p->n; ++t)
      EXPECT_EQ(extraire_Expos(p->monomials[t] + 1, 2), 0u) << "no homogenising slot";
}

TEST_F(NQ_SUITE(Bridge), DroppedPrimesLeaveTheBatchAndEveryCoefficientVector) {
  struct Case {
    std::vector<uint32_t> drop;
    std::vector<uint32_t> kept; // positions in the batch of four
  } cases[] = {{{0}, {1, 2, 3}}, {{1, 3}, {0, 2}}, {{3}, {0, 1, 2}}, {{}, {0, 1, 2, 3}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.drop.size() << " dropped, first kept " << c.kept[0]);
    NQ(reset_coeffs)(4);
    const std::vector<uint32_t> batch(NQ(Primes), NQ(Primes) + 4);
    // Term j of p is nonzero at prime j only, and its last term at every prime.
    Dpol *p = internal_copy(host_poly({{"1", {4}}, {"1", {3}}, {"1", {2}}, {"1", {1}}, {"1", {}}}));
    for (uint32_t t = 0; t < 4; ++t)
      for (uint32_t j = 0; j < 4; ++j)
        p->coeffs[j][t] = t == j ? 7 + t : 0;
    std::vector<uint64_t *> monomials(p->monomials, p->monomials + 5);
    Dpol *group[] = {p};
    drop_primes(c.drop.data(), static_cast<uint32_t>(c.drop.size()), {{group, 1}});
    ASSERT_EQ(NQ(vectorize), c.kept.size());
    EXPECT_EQ(NQ(maxi_vectorize), c.kept.size());
    ASSERT_EQ(p->n, c.kept.size() + 1) << "the terms of the dropped primes alone are gone";
    for (uint32_t j = 0; j < c.kept.size(); ++j) {
      EXPECT_EQ(NQ(Primes)[j], batch[c.kept[j]]);
      EXPECT_EQ(p->monomials[j], monomials[c.kept[j]]);
      for (uint32_t i = 0; i < c.kept.size(); ++i)
        EXPECT_EQ(p->coeffs[i][j], i == j ? 7 + c.kept[j] : 0) << i << " " << j;
    }
    EXPECT_EQ(p->monomials[c.kept.size()], monomials[4]);
  }
}

#endif

} // namespace
} // namespace NORQ_NS
