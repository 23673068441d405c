#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <gmpxx.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bignum.h"
#include "engine/coeffs.h"
#include "engine/inputs.h"
#include "engine/lifting.h"
#include "engine/messages.h"
#include "engine/primes.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

using namespace NORQ_NS;

namespace {

mpz_class big(const INT &x) { return mpz_class(&x); }
INT make(const mpz_class &v) { return NQ(import_gmp_INT)(v.get_mpz_t(), nullptr); }
mpz_class pow2(unsigned e) {
  mpz_class r = 1;
  r <<= e;
  return r;
}

class NQ_SUITE(Lifting) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_quiet = NQ(want_quiet);
    saved_small = NQ(want_small);
    NQ(want_quiet) = 1;
    NQ(want_lift) = 1;
    NQ(want_chinese_only) = 0;
    // Settle on zone blocks of 1 MB.
    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    NQ(alloc)(1 << 20);
    NQ(restore_GC_state)(&mark);
    batch(8, 0);
    test_host::clear();
  }
  void TearDown() override {
    memo_reset_mp_set_memory_functions_safe();
    NQ(want_quiet) = saved_quiet;
    NQ(want_small) = saved_small;
    NQ(want_chinese_only) = 0;
    offset_primes = 0;
    NQ(reset_memory_internal)(0);
  }

  // The batch of k primes at offset o, with its constants.
  static void batch(uint32_t k, uint32_t o) {
    offset_primes = o;
    internal_reset_coeffs(k);
  }
  static uint32_t k() { return NQ(vectorize); }
  static mpz_class modulus() {
    mpz_class m = 1;
    for (uint32_t j = 0; j < k(); ++j)
      m *= NQ(Primes)[j];
    return m;
  }
  // Residues of num/den modulo every prime of the batch.
  static std::vector<uint32_t> residues(const mpz_class &num, const mpz_class &den = 1) {
    std::vector<uint32_t> r(k());
    for (uint32_t j = 0; j < k(); ++j) {
      const mpz_class p = NQ(Primes)[j];
      mpz_class inv, n;
      mpz_invert(inv.get_mpz_t(), den.get_mpz_t(), p.get_mpz_t());
      mpz_mod(n.get_mpz_t(), mpz_class(num * inv).get_mpz_t(), p.get_mpz_t());
      r[j] = static_cast<uint32_t>(n.get_ui());
    }
    return r;
  }
  // One residue array per prime for the terms num[t]/den[t].
  struct Arrays {
    std::vector<std::vector<uint32_t>> storage;
    std::vector<uint32_t *> pointers;
  };
  static Arrays arrays(const std::vector<std::pair<mpz_class, mpz_class>> &terms) {
    Arrays a;
    a.storage.assign(k(), std::vector<uint32_t>(terms.size()));
    for (size_t t = 0; t < terms.size(); ++t) {
      const std::vector<uint32_t> r = residues(terms[t].first, terms[t].second);
      for (uint32_t j = 0; j < k(); ++j)
        a.storage[j][t] = r[j];
    }
    for (auto &v : a.storage)
      a.pointers.push_back(v.data());
    return a;
  }

  // The batch of k primes at offset o after the modulus M of earlier ones: the merging constants and the
  // new modulus.
  struct Merge {
    INT c1, c2, Mp;
  };
  static Merge next_batch(const mpz_class &M, uint32_t k, uint32_t o) {
    const INT Mi = make(M);
    batch(k, o);
    const INT P = NQ(product_of_primes);
    return {NQ(mult_INT)(P, NQ(inv_mod_INT)(P, Mi)), NQ(mult_INT)(Mi, NQ(inv_mod_INT)(Mi, P)),
            NQ(mult_INT)(Mi, P)};
  }

  // The Chinese image reduced modulo M.
  static mpz_class image(const std::vector<uint32_t> &r) {
    mpz_class x = big(Chinese_INT(r.data(), NQ(Primes), chinese_cstes, k()));
    return mpz_class(x % modulus());
  }

  int saved_quiet = 0, saved_small = 0;
};

// One step of the plain extended Euclidean algorithm: remainders (r0, r1), cofactors (t0, t1).
void euclid_step(mpz_class &r0, mpz_class &r1, mpz_class &t0, mpz_class &t1) {
  const mpz_class q = r0 / r1, r = r0 - q * r1, t = t0 - q * t1;
  r0 = r1;
  r1 = r;
  t0 = t1;
  t1 = t;
}

mpz_class inverse_mod(const mpz_class &a, const mpz_class &m) {
  mpz_class r;
  mpz_invert(r.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
  return r;
}

TEST_F(NQ_SUITE(Lifting), TreeConstantsOfSmallBatches) {
  auto inv = [](uint32_t i) {
    const mpz_class p = NQ(Primes)[i];
    return inverse_mod(mpz_class(modulus() / p) % p, p);
  };
  batch(1, 0);
  const mpz_class p0 = NQ(Primes)[0];
  EXPECT_EQ(big(NQ(product_of_primes)), p0);
  // One prime leaves no room for a safety margin: nothing but zero reconstructs.
  EXPECT_EQ(big(NQ(maxi_INT)), 0);
  const uint32_t r = 123456789;
  EXPECT_EQ(big(Chinese_INT(&r, NQ(Primes), chinese_cstes, 1)), r);

  batch(2, 0);
  mpz_class p[3] = {NQ(Primes)[0], NQ(Primes)[1]};
  EXPECT_EQ(big(chinese_cstes[0]), p[1] * inv(0));
  EXPECT_EQ(big(chinese_cstes[1]), p[0] * inv(1));

  batch(3, 100);
  for (int i = 0; i < 3; ++i)
    p[i] = NQ(Primes)[i];
  const mpz_class expected[4] = {p[1] * p[2] * inv(0), p[0], p[2] * inv(1), p[1] * inv(2)};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(big(chinese_cstes[i]), expected[i]) << i;
  EXPECT_EQ(big(NQ(product_of_primes)), p[0] * p[1] * p[2]);
  EXPECT_EQ(big(NQ(maxi_INT)), sqrt(mpz_class(mpz_class(p[0] * p[1] * p[2] / 2) / p[0])));
}

TEST_F(NQ_SUITE(Lifting), ChineseImageIsCongruentToEveryResidue) {
  NORQ_TEST_SEED_TRACE(seed, 99);
  std::mt19937 rng(seed);
  for (uint32_t n : {1u, 2u, 3u, 5u, 8u, 13u, 40u}) {
    batch(n, 17);
    const mpz_class m = modulus();
    for (int trial = 0; trial < 10; ++trial) {
      // Zero; -(m / p_j) and m / p_j modulo p_j, the image the sum of the m / p_j times p_j - 1 (just below
      // n m) and times 1 (just above 0); residues at p_j and beyond, and random ones.
      std::vector<uint32_t> r(n);
      for (uint32_t j = 0; j < n; ++j) {
        const uint32_t p = NQ(Primes)[j];
        const mpz_class cofactor = mpz_class(m / p) % p;
        r[j] = trial == 0   ? 0
               : trial == 1 ? static_cast<uint32_t>(mpz_class((p - cofactor) % p).get_ui())
               : trial == 2 ? static_cast<uint32_t>(cofactor.get_ui())
               : trial == 3 ? p + static_cast<uint32_t>(rng() % (UINT32_MAX - p))
                            : static_cast<uint32_t>(rng() % p);
      }
      const mpz_class x = big(Chinese_INT(r.data(), NQ(Primes), chinese_cstes, n));
      for (uint32_t j = 0; j < n; ++j)
        ASSERT_EQ(mpz_class(x % NQ(Primes)[j]), r[j] % NQ(Primes)[j])
            << "seed " << seed << " k " << n << " prime " << j;
      EXPECT_GE(x, 0);
      EXPECT_LT(x, m) << "k " << n << " trial " << trial;
    }
  }
}

TEST_F(NQ_SUITE(Lifting), ReconstructionOfKnownFractions) {
  const mpz_class B = big(NQ(maxi_INT));
  struct Case {
    mpz_class num, den;
  };
  const Case cases[] = {{-1, 1},    {1, 3},     {0, 1},           {5, 1}, {-7, 11}, {pow2(100) + 1, 3},
                        {B - 1, 1}, {1, B - 2}, {-(B - 1), B - 2}};
  for (const Case &c : cases) {
    const std::vector<uint32_t> r = residues(c.num, c.den);
    INT nd[2];
    ASSERT_EQ(NQ(lift_one_INT)(r.data(), nd), 1) << c.num.get_str() << "/" << c.den.get_str();
    EXPECT_EQ(big(nd[0]), c.num);
    EXPECT_EQ(big(nd[1]), c.den);
    INT record[3];
    EXPECT_EQ(NQ(try_lift_one_INT)(r.data(), record), 1);
    EXPECT_EQ(big(record[0]), image(r));
    EXPECT_EQ(big(record[1]), c.num);
    EXPECT_EQ(big(record[2]), c.den);
    INT num, den;
    EXPECT_EQ(NQ(lift_INT)(record[0], &num, &den), 1);
    EXPECT_EQ(big(num) * c.den, c.num * big(den));
  }
}

TEST_F(NQ_SUITE(Lifting), RandomFractionsBelowTheBoundLift) {
  NORQ_TEST_SEED_TRACE(seed, 4242);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  // One prime has no room below its margin (the bound is 0).
  for (uint32_t n : {2u, 4u, 8u, 31u}) {
    batch(n, 200);
    const mpz_class B = big(NQ(maxi_INT));
    for (int i = 0; i < 30; ++i) {
      mpz_class num = rand.get_z_range(B), den = rand.get_z_range(B - 1) + 1;
      const mpz_class g = gcd(num, den);
      num /= g;
      den /= g;
      if (i % 2)
        num = -num;
      INT nd[2];
      ASSERT_EQ(NQ(lift_one_INT)(residues(num, den).data(), nd), 1) << "seed " << seed << " k " << n;
      EXPECT_EQ(big(nd[0]), num);
      EXPECT_EQ(big(nd[1]), den);
    }
  }
}

// The reconstruction against the plain extended Euclidean algorithm, one quotient at a time: stop at the
// first remainder below the bound, succeed when the cofactor is below it too. Moduli of up to 40 words and
// bounds anywhere from a few bits to above the square root, so that the remainder crosses the bound at
// every depth of the step blocks, and half of the values true fractions below the bound.
TEST_F(NQ_SUITE(Lifting), ReconstructionAgreesWithStepByStepEuclid) {
  NORQ_TEST_SEED_TRACE(seed, 777);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  for (int i = 0; i < 400; ++i) {
    const unsigned bits = 40 + static_cast<unsigned>(mpz_class(rand.get_z_range(1240)).get_ui());
    mpz_class m = rand.get_z_bits(bits) | (mpz_class(1) << (bits - 1));
    m |= 1;
    const unsigned bound_bits = 1 + static_cast<unsigned>(mpz_class(rand.get_z_range(bits / 2 + 8)).get_ui());
    const mpz_class B = rand.get_z_bits(bound_bits) + 1;
    mpz_class x = rand.get_z_range(m);
    if (i % 2 == 0) {
      const mpz_class num = rand.get_z_range(B), den = rand.get_z_range(B) + 1;
      mpz_class inv;
      if (mpz_invert(inv.get_mpz_t(), den.get_mpz_t(), m.get_mpz_t()) == 0)
        continue;
      x = (num * inv) % m;
    }
    mpz_class r0 = m, r1 = x, t0 = 0, t1 = 1;
    while (abs(r1) >= B && r1 != 0) {
      euclid_step(r0, r1, t0, t1);
    }
    const bool want = r1 != 0 && abs(r1) < B && abs(t1) < B;
    if (r1 == 0 && abs(t1) < B)
      continue; // not coprime: fatal in the engine
    mpz_class num, den;
    const bool got =
        reconstruct_rational(x.get_mpz_t(), m.get_mpz_t(), B.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    ASSERT_EQ(got, want) << "seed " << seed << " case " << i << " x " << x << " m " << m << " B " << B;
    if (!want)
      continue;
    mpz_class n = t1 < 0 ? mpz_class(-r1) : r1, d = abs(t1);
    const mpz_class g = gcd(n, d);
    EXPECT_EQ(num, n / g) << "seed " << seed << " case " << i;
    EXPECT_EQ(den, d / g) << "seed " << seed << " case " << i;
  }
}

TEST_F(NQ_SUITE(Lifting), FailureGivesZeroOverOneAndReportsUnlessSilenced) {
  const mpz_class num = pow2(200) + 1, den = 3;
  const std::vector<uint32_t> r = residues(num, den);
  struct Case {
    int small, quiet;
    bool message;
  };
  for (const Case &c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}}) {
    NQ(want_small) = c.small;
    NQ(want_quiet) = c.quiet;
    test_host::clear();
    INT nd[2];
    EXPECT_EQ(NQ(lift_one_INT)(r.data(), nd), 0);
    EXPECT_EQ(big(nd[0]), 0);
    EXPECT_EQ(big(nd[1]), 1);
    EXPECT_EQ(test_host::captured().rfind("Bad convergence v2= ", 0) == 0, c.message)
        << test_host::captured();
  }
  NQ(want_chinese_only) = 1;
  INT nd[2];
  EXPECT_EQ(NQ(lift_one_INT)(r.data(), nd), 1);
  EXPECT_EQ(big(nd[0]), image(r));
  EXPECT_EQ(big(nd[1]), 1);
}

TEST_F(NQ_SUITE(Lifting), PolynomialsLiftOverTheirCommonDenominator) {
  struct Case {
    std::vector<std::pair<mpz_class, mpz_class>> terms;
    int lifted;
    std::vector<mpz_class> coeffs; // when lifted
    mpz_class L;
  };
  const mpz_class huge = pow2(200) + 1;
  // Coprime denominators whose product is above the bound of 8 primes (about 2^111), each below it.
  const mpz_class d1 = pow2(60) + 1, d2 = pow2(60) + 3;
  const Case cases[] = {
      {{{1, 2}, {1, 3}}, 1, {3, 2}, 6},
      // Terms whose denominators are the lcm of those after them, or divide it.
      {{{1, 6}, {1, 2}, {1, 3}}, 1, {1, 3, 2}, 6},
      {{{5, 12}, {1, 4}, {1, 6}, {1, 1}}, 1, {5, 3, 2, 12}, 12},
      // The lcm of the later denominators is too large a denominator: the neighbour's or the Euclidean
      // steps find the fraction.
      {{{1, d1}, {1, d1}, {1, d2}}, 1, {d2, d2, d1}, d1 * d2},
      {{{7, d2}, {1, d1}, {1, d2}}, 1, {7 * d1, d2, d1}, d1 * d2},
      {{{0, 1}, {5, 1}, {-4, 1}}, 1, {0, 5, -4}, 1},
      {{{-3, 4}, {5, 6}, {7, 1}}, 1, {-9, 10, 84}, 12},
      {{{1, 2}, {huge, 1}, {1, 3}}, 0, {}, 0},
      {{}, 1, {}, 1},
  };
  for (const Case &c : cases) {
    Arrays a = arrays(c.terms);
    const uint32_t n = static_cast<uint32_t>(c.terms.size());
    std::vector<INT> coeffs(n + 1);
    INT L = make(-1);
    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    const int got = NQ(primpart)(&L, coeffs.data(), a.pointers.data(), n);
    ASSERT_EQ(got, c.lifted);
    NQ(restore_GC_state)(&mark);
    glisser_INTs_add1(&L, coeffs.data(), n);
    for (uint32_t t = 0; t < n; ++t) {
      if (c.lifted) {
        EXPECT_EQ(big(coeffs[t]), c.coeffs[t]) << t;
      } else {
        // The images are kept.
        const std::vector<uint32_t> r = residues(c.terms[t].first, c.terms[t].second);
        EXPECT_EQ(big(coeffs[t]), image(r)) << t;
      }
    }
    if (c.lifted) {
      EXPECT_EQ(big(L), c.L);
    }
  }
}

// The driver's placement: a polynomial that lifts writes its coefficients and their denominator into zone
// 3 and nothing into the current zone; one that does not lift writes only its images, into the current
// zone from where it stood, and nothing into zone 3. Both batches, so that the merged images are placed too.
TEST_F(NQ_SUITE(Lifting), LiftedValuesGoToZone3AndImagesStayInTheCurrentZone) {
  // Beyond the bound of 8 primes (about 2^111) and below that of 16; far beyond both.
  const mpz_class beyond = pow2(150) + 1, huge = pow2(400) + 7;
  const std::vector<std::pair<mpz_class, mpz_class>> lifts[] = {{{5, 12}, {-1, 4}, {1, 6}, {1, 1}},
                                                                {{beyond, 12}, {-1, 4}, {1, 6}, {1, 1}}},
                                                     fails = {{1, 3}, {huge, 1}, {-huge, 5}};
  const auto zone3_mark = [] {
    ZoneMark m;
    NQ(swap_zone3)();
    NQ(save_GC_state)(&m);
    NQ(swap_zone3)();
    return m;
  };
  const auto inside = [](const INT &v, const ZoneMark &from, const ZoneMark &to) {
    return v._mp_size == 0 || (reinterpret_cast<const char *>(v._mp_d) >= from.tas &&
                               reinterpret_cast<const char *>(v._mp_d) < to.tas);
  };
  for (int later = 0; later < 2; ++later) {
    for (const auto *terms : {&lifts[later], &fails}) {
      const bool lifted = terms != &fails;
      const uint32_t n = static_cast<uint32_t>(terms->size());
      batch(8, 0);
      Arrays a = arrays(*terms);
      std::vector<INT> coeffs(n);
      INT L = make(-1);
      ZoneMark before, after;
      NQ(save_GC_state)(&before);
      ZoneMark before3 = zone3_mark();
      int got = lift_first_batch(&L, coeffs.data(), a.pointers.data(), n, false, LiftedInto::zone3);
      mpz_class M = modulus();
      if (later) {
        ASSERT_EQ(got, 0) << "the first batch lifted a term beyond its bound";
        ASSERT_EQ(zone3_mark().tas, before3.tas);
        const Merge g = next_batch(M, 8, 8);
        M *= modulus();
        Arrays a2 = arrays(*terms);
        NQ(save_GC_state)(&before);
        before3 = zone3_mark();
        got = upgrade_below(&L, coeffs.data(), a2.pointers.data(), n, g.Mp, nullptr, 0, g.c1, g.c2, false,
                            LiftedInto::zone3);
      }
      NQ(save_GC_state)(&after);
      const ZoneMark after3 = zone3_mark();
      ASSERT_EQ(got, lifted ? 1 : 0) << "later " << later;
      if (lifted) {
        EXPECT_EQ(after.tas, before.tas) << "later " << later;
        EXPECT_TRUE(inside(L, before3, after3));
        EXPECT_EQ(big(L), 12);
        const mpz_class expected[] = {later ? beyond : 5, -3, 2, 12};
        for (uint32_t t = 0; t < n; ++t) {
          EXPECT_TRUE(inside(coeffs[t], before3, after3)) << "later " << later << " term " << t;
          EXPECT_EQ(big(coeffs[t]), expected[t]) << "later " << later << " term " << t;
        }
      } else {
        EXPECT_EQ(after3.tas, before3.tas) << "later " << later;
        for (uint32_t t = 0; t < n; ++t) {
          EXPECT_TRUE(inside(coeffs[t], before, after)) << "later " << later << " term " << t;
          const mpz_class &num = (*terms)[t].first, &den = (*terms)[t].second;
          mpz_class inv, expected;
          mpz_invert(inv.get_mpz_t(), den.get_mpz_t(), M.get_mpz_t());
          expected = num * inv;
          mpz_mod(expected.get_mpz_t(), expected.get_mpz_t(), M.get_mpz_t());
          EXPECT_EQ(big(coeffs[t]), expected) << "later " << later << " term " << t;
        }
      }
    }
  }
}

TEST_F(NQ_SUITE(Lifting), LaterBatchesMergeIntoTheStoredImages) {
  // Too large for 8 primes (bound about 2^111), within reach of 16.
  const mpz_class num = pow2(120) + 12345, den = pow2(70) + 1;
  const std::vector<std::pair<mpz_class, mpz_class>> terms = {{num, den}, {-num, 1}, {0, 1}, {1, den}};
  const uint32_t n = static_cast<uint32_t>(terms.size());
  std::vector<INT> coeffs(n);
  Arrays a = arrays(terms);
  ASSERT_EQ(NQ(primpart)(nullptr, coeffs.data(), a.pointers.data(), n), 0);
  const INT M = NQ(copy_INT)(NQ(product_of_primes));

  batch(8, 8);
  const INT P = NQ(product_of_primes);
  const INT c1 = NQ(mult_INT)(P, NQ(inv_mod_INT)(P, M));
  const INT c2 = NQ(mult_INT)(M, NQ(inv_mod_INT)(M, P));
  const INT Mp = NQ(mult_INT)(M, P);
  const uint32_t b = NQ(compute_bound_size)(Mp);
  EXPECT_EQ(b, 5u);
  Arrays a2 = arrays(terms);
  INT L;
  ASSERT_EQ(NQ(primpart_upgrade)(&L, coeffs.data(), a2.pointers.data(), n, Mp, b, c1, c2), 1);
  const mpz_class l = den;
  EXPECT_EQ(big(L), l);
  EXPECT_EQ(big(coeffs[0]), num);
  EXPECT_EQ(big(coeffs[1]), -num * den);
  EXPECT_EQ(big(coeffs[2]), 0);
  EXPECT_EQ(big(coeffs[3]), 1);

  // A merge alone: the image modulo M P of a value, whatever the skip flag.
  const std::vector<uint32_t> r = residues(num, den);
  batch(8, 0);
  const std::vector<uint32_t> r0 = residues(num, den);
  const INT y = Chinese_INT(r0.data(), NQ(Primes), chinese_cstes, 8);
  batch(8, 8);
  INT record[3];
  EXPECT_EQ(NQ(try_upgrade_lift_one_INT)(r.data(), record, y, Mp, b, c1, c2, 1), 0);
  const mpz_class z = big(record[0]);
  EXPECT_EQ(mpz_class((z * den - num) % big(Mp)), 0);
  EXPECT_EQ(NQ(try_upgrade_lift_one_INT)(r.data(), record, y, Mp, b, c1, c2, 0), 1);
  EXPECT_EQ(big(record[1]), num);
  EXPECT_EQ(big(record[2]), den);
}

// The value bound of a later batch's modulus outlives the set-up of another batch (the driver sets up
// each step's batch, and a later groebner call takes the same primes again): the second lifting of the
// same values over the same modulus still reaches a fraction the bound of the new batch alone would refuse.
TEST_F(NQ_SUITE(Lifting), ValueBoundOfALaterModulusSurvivesABatchSetUp) {
  const mpz_class M = modulus();
  // Above the bound of 8 primes (about 2^111), below that of 16 (about 2^239).
  const mpz_class num = pow2(150) + 12345, den = pow2(40) + 7;
  const std::vector<std::pair<mpz_class, mpz_class>> terms = {{num, den}, {1, den}};
  std::vector<INT> first(2);
  Arrays a = arrays(terms);
  ASSERT_EQ(NQ(primpart)(nullptr, first.data(), a.pointers.data(), 2), 0);
  const Merge g = next_batch(M, 8, 8);
  Arrays a2 = arrays(terms);
  for (int round = 0; round < 2; ++round) {
    std::vector<INT> coeffs = first;
    INT L;
    ASSERT_EQ(upgrade_below(&L, coeffs.data(), a2.pointers.data(), 2, g.Mp, nullptr, 0, g.c1, g.c2, false), 1)
        << "round " << round;
    EXPECT_EQ(big(coeffs[0]), num) << "round " << round;
    EXPECT_EQ(big(coeffs[1]), 1) << "round " << round;
    EXPECT_EQ(big(L), den) << "round " << round;
    // The set-up of the batch again, as the next step's does.
    NQ(re_init_Chineese_INT)();
  }
}

// Polynomials lifted with the symmetric bound against plain rational arithmetic: a polynomial lifts
// exactly when every term, in lowest terms, has |numerator| and denominator below the bound B of the
// modulus the reconstruction takes, B = floor(sqrt(floor(m / 2) / p0)) with p0 the batch's first prime;
// its coefficients are then its values times the lcm of their denominators, and otherwise the images are
// kept. Terms at B - 1 and at B, on numerators and on denominators, numerators beyond B congruent to one
// below it modulo the old modulus, and denominators shared along the terms, dividing one another or not.
// The first batch, then later ones whose last primes are held out of the reconstruction with residues that
// fit no value, and the batch sizes leave the old modulus above and below 2 B.
TEST_F(NQ_SUITE(Lifting), PolynomialsLiftExactlyWhenEveryTermIsBelowTheBound) {
  NORQ_TEST_SEED_TRACE(seed, 1618);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  std::mt19937 rng(seed);
  struct Case {
    uint32_t old_primes, batch, held; // old_primes 0: the first batch
  };
  for (const Case c : {Case{0, 8, 0}, Case{0, 5, 0}, Case{8, 8, 2}, Case{8, 8, 0}, Case{16, 16, 2},
                       Case{8, 16, 2}, Case{4, 7, 3}}) {
    SCOPED_TRACE(testing::Message() << "old " << c.old_primes << " batch " << c.batch << " held " << c.held);
    batch(c.old_primes == 0 ? c.batch : c.old_primes, 40);
    const mpz_class M = c.old_primes == 0 ? mpz_class(1) : modulus();
    batch(c.batch, 40 + c.old_primes);
    const mpz_class P = modulus();
    mpz_class P_lift = 1;
    for (uint32_t j = 0; j + c.held < c.batch; ++j)
      P_lift *= NQ(Primes)[j];
    const mpz_class m = M * P_lift;
    const mpz_class B = sqrt(mpz_class(mpz_class(m / 2) / NQ(Primes)[0]));
    const mpz_class bounds[] = {B - 1, B, B - 2};
    for (int trial = 0; trial < 40; ++trial) {
      const uint32_t n = 1 + rng() % 9;
      // Each term over a denominator at the bound, a random one, a divisor of the previous term's or the
      // previous term's; numerators at the bound or random.
      std::vector<mpq_class> values(n);
      mpz_class den = 1;
      for (uint32_t t = 0; t < n; ++t) {
        const uint32_t kind = rng() % 8;
        if (kind == 0)
          den = bounds[rng() % 3];
        else if (kind == 1)
          den = rand.get_z_range(B) + 1;
        else if (kind == 2 && den > 1)
          den = gcd(den, mpz_class(rand.get_z_range(den) + 1)) * (rng() % 3 + 1);
        mpz_class num = rng() % 4 == 0 ? bounds[rng() % 3] : mpz_class(rand.get_z_range(B));
        // Congruent modulo the old modulus to a numerator below the bound, far beyond it.
        if (rng() % 6 == 0)
          num += M * (rand.get_z_range(B) + 1);
        if (rng() % 2)
          num = -num;
        values[t] = mpq_class(num, den);
        values[t].canonicalize();
      }
      mpz_class L = 1;
      bool want = true;
      for (const mpq_class &v : values) {
        mpz_lcm(L.get_mpz_t(), L.get_mpz_t(), v.get_den_mpz_t());
        want = want && abs(v.get_num()) < B && v.get_den() < B;
      }
      // A denominator sharing a prime with the moduli has no residues.
      bool coprime = true;
      for (const mpq_class &v : values)
        coprime = coprime && gcd(v.get_den(), M * P) == 1;
      if (!coprime)
        continue;
      std::vector<std::pair<mpz_class, mpz_class>> terms;
      for (const mpq_class &v : values)
        terms.emplace_back(v.get_num(), v.get_den());
      Arrays a = arrays(terms);
      // Residues of the held primes that fit no value.
      for (uint32_t j = c.batch - c.held; j < c.batch; ++j)
        for (uint32_t t = 0; t < n; ++t)
          a.storage[j][t] = rng() % NQ(Primes)[j];
      std::vector<INT> coeffs(n);
      std::vector<mpz_class> old(n);
      for (uint32_t t = 0; t < n; ++t) {
        old[t] = values[t].get_num() * inverse_mod(values[t].get_den(), M) % M;
        if (old[t] < 0)
          old[t] += M;
        coeffs[t] = make(old[t]);
      }
      INT got_L = make(-1);
      int got;
      if (c.old_primes == 0) {
        got = lift_first_batch(&got_L, coeffs.data(), a.pointers.data(), n, false);
      } else {
        const INT MP = make(M * P), lift = make(m);
        got = upgrade_below(&got_L, coeffs.data(), a.pointers.data(), n, MP, c.held != 0 ? &lift : nullptr, 0,
                            MP, MP, false);
      }
      ASSERT_EQ(got, want ? 1 : 0) << "trial " << trial;
      for (uint32_t t = 0; t < n; ++t) {
        const mpz_class z = big(coeffs[t]);
        if (want) {
          EXPECT_EQ(z, values[t].get_num() * (L / values[t].get_den())) << "trial " << trial << " term " << t;
          continue;
        }
        ASSERT_GE(z, 0);
        ASSERT_LT(z, M * P);
        EXPECT_EQ(mpz_class((z - old[t]) % M), 0) << "trial " << trial << " term " << t;
        for (uint32_t j = 0; j < c.batch; ++j)
          ASSERT_EQ(mpz_class(z % NQ(Primes)[j]), a.storage[j][t]) << "trial " << trial << " term " << t;
      }
      if (want) {
        EXPECT_EQ(big(got_L), L) << "trial " << trial;
      }
    }
  }
}

TEST_F(NQ_SUITE(Lifting), LaterBatchStopsReconstructingAtTheFirstFailure) {
  batch(5, 0);
  const mpz_class M = modulus();
  const mpz_class huge = pow2(600) + 3;
  const std::vector<std::pair<mpz_class, mpz_class>> terms = {{huge, 1}, {1, 2}, {huge, 7}};
  std::vector<INT> coeffs(3);
  Arrays a = arrays(terms);
  EXPECT_EQ(NQ(primpart)(nullptr, coeffs.data(), a.pointers.data(), 3), 0);
  const Merge g = next_batch(M, 5, 5);
  const INT Mp = g.Mp;
  Arrays a2 = arrays(terms);
  EXPECT_EQ(NQ(primpart_upgrade)(nullptr, coeffs.data(), a2.pointers.data(), 3, Mp,
                                 NQ(compute_bound_size)(Mp), g.c1, g.c2),
            0);
  // Every image is merged all the same.
  for (uint32_t t = 0; t < 3; ++t) {
    const mpz_class z = big(coeffs[t]), m = big(Mp);
    EXPECT_EQ(mpz_class((z * terms[t].second - terms[t].first) % m), 0) << t;
    EXPECT_GE(z, 0);
    EXPECT_LT(z, m);
  }
}

// The acceptance of a term over the running denominator against the plain extended Euclidean algorithm,
// one quotient at a time, on the polynomial 1 + x: the symmetric reconstruction when it succeeds, else the
// remainder and cofactor (r, t) of least |r t| over all steps, taken when |r t| 2^(margin + 1) < M and r, t
// are coprime. Half of the values are fractions whose |num| den lies within a few bits of that limit, on
// either side, so that the steps and step blocks are cut at every depth. Further values have two quotients
// of 2^33 or more among small ones, each after a pair below the limit, the smaller product either first or
// second: a search that ends too soon after the first pair takes the wrong one.
TEST_F(NQ_SUITE(Lifting), ChainedAcceptanceAgreesWithStepByStepEuclid) {
  NORQ_TEST_SEED_TRACE(seed, 31337);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  for (const uint32_t primes : {3u, 8u, 16u, 40u}) {
    batch(primes, 64);
    const mpz_class M = modulus(), limit = M >> (chain_margin + 1);
    const mpz_class B = big(NQ(maxi_INT));
    const unsigned limit_bits = static_cast<unsigned>(mpz_sizeinbase(limit.get_mpz_t(), 2));
    for (int i = 0; i < 210; ++i) {
      mpz_class x;
      if (i >= 150) {
        // x / M near [0; a_1, ..., a_n]: the Euclidean algorithm on (M, x) takes those quotients first while
        // the denominator of the fraction stays well below the square root of M.
        if (primes < 8)
          continue;
        const auto small = [&rand]() -> mpz_class { return mpz_class(rand.get_z_range(255)) + 1; };
        const auto large = [&rand]() -> mpz_class {
          return (mpz_class(1) << (33 + mpz_class(rand.get_z_range(28)).get_ui())) + rand.get_z_range(1000);
        };
        std::vector<mpz_class> a{small()};
        for (int big_one = 0; big_one < 2; ++big_one) {
          a.push_back(large());
          for (int j = 0, n = 1 + i % 4; j < n; ++j)
            a.push_back(small());
        }
        mpz_class h = 1, h0 = 0, d = 0, d0 = 1; // the convergents of [a_1; a_2, ...]
        for (const mpz_class &q : a) {
          mpz_class next_h = q * h + h0, next_d = q * d + d0;
          h0 = h, d0 = d, h = next_h, d = next_d;
        }
        std::swap(h, d); // [0; a_1, ...] = 1 / [a_1; a_2, ...]
        if (d * d * 64 > M)
          continue;
        x = M * h / d;
      } else {
        x = rand.get_z_range(M);
      }
      if (i % 2 == 0 && i < 150) {
        // |num| den of about limit_bits - 3 .. limit_bits + 2 bits, split anywhere.
        const unsigned total = limit_bits - 3 + static_cast<unsigned>(i % 6);
        const unsigned den_bits = 1 + static_cast<unsigned>(mpz_class(rand.get_z_range(total - 1)).get_ui());
        const mpz_class num = rand.get_z_bits(total - den_bits), den = rand.get_z_bits(den_bits) + 1;
        mpz_class inv;
        if (mpz_invert(inv.get_mpz_t(), den.get_mpz_t(), M.get_mpz_t()) == 0)
          continue;
        x = ((i % 4 == 0 ? -num : num) * inv) % M;
        if (x < 0)
          x += M;
      }
      // The reference: the symmetric reconstruction first.
      mpz_class r0 = M, r1 = x, t0 = 0, t1 = 1;
      while (abs(r1) >= B && r1 != 0) {
        euclid_step(r0, r1, t0, t1);
      }
      mpq_class want;
      bool lifts = x == 0 || (r1 != 0 && abs(r1) < B && abs(t1) < B);
      if (x == 0) {
        want = 0;
      } else if (lifts) {
        want = mpq_class(t1 < 0 ? mpz_class(-r1) : r1, abs(t1));
      } else {
        // Every pair of the whole algorithm; the least product.
        r0 = M, r1 = x, t0 = 0, t1 = 1;
        mpz_class best_r, best_t, best = -1;
        while (r1 != 0) {
          if (best < 0 || abs(r1 * t1) < best) {
            best = abs(r1 * t1);
            best_r = r1;
            best_t = t1;
          }
          euclid_step(r0, r1, t0, t1);
        }
        lifts = best < limit && gcd(best_r, best_t) == 1;
        if (lifts)
          want = mpq_class(best_t < 0 ? mpz_class(-best_r) : best_r, abs(best_t));
      }
      want.canonicalize();
      std::vector<std::vector<uint32_t>> storage(k());
      std::vector<uint32_t *> pointers;
      for (uint32_t j = 0; j < k(); ++j) {
        storage[j] = {1, static_cast<uint32_t>(mpz_class(x % NQ(Primes)[j]).get_ui())};
        pointers.push_back(storage[j].data());
      }
      INT coeffs[2], L;
      const int got = lift_first_batch(&L, coeffs, pointers.data(), 2, true);
      ASSERT_EQ(got, lifts ? 1 : 0) << "primes " << primes << " case " << i << " x " << x;
      if (!lifts)
        continue;
      EXPECT_EQ(mpq_class(big(coeffs[1]), big(coeffs[0])), want) << "primes " << primes << " case " << i;
      EXPECT_EQ(big(L), want.get_den()) << "primes " << primes << " case " << i;
    }
  }
}

// Polynomials whose denominators grow along the terms, every term after the first adding a factor, as the
// denominators of a basis over the rationals mostly do. Below the symmetric bound's need (twice the bits of
// the largest numerator or denominator) the terms taken in order over the lcm of the denominators before
// them lift, at the first batch and at a later one that holds its last primes out of the reconstruction;
// within that bound both acceptances give the same integers. The expected coefficients come from plain
// rational arithmetic.
TEST_F(NQ_SUITE(Lifting), ChainedDenominatorsLiftBelowTheSymmetricNeed) {
  NORQ_TEST_SEED_TRACE(seed, 2718);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  struct Case {
    uint32_t terms, num_bits, factor_bits;
    int symmetric_first; // the symmetric bound lifts at the first batch
    int chained_first;   // the chained acceptance does
  } cases[] = {
      {5, 12, 8, 1, 1},    // small: both agree
      {7, 40, 40, 0, 1},   // denominators of 240 bits, each term within 105 bits
      {12, 30, 16, 0, 1},  // many small factors
      {4, 150, 120, 0, 0}, // each term beyond 8 primes, within the 14 of the later batch
  };
  for (const Case &c : cases) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << "terms " << c.terms << " bits " << c.num_bits << "/" << c.factor_bits
                                      << " round " << round);
      std::vector<mpq_class> values(c.terms);
      values[0] = 1;
      mpz_class D = 1;
      for (uint32_t t = 1; t < c.terms; ++t) {
        D *= rand.get_z_bits(c.factor_bits) | (mpz_class(1) << (c.factor_bits - 1));
        mpz_class a = t + 1 == c.terms && round == 1 ? mpz_class(0) : mpz_class(rand.get_z_bits(c.num_bits));
        values[t] = mpq_class(t % 2 ? mpz_class(-a) : a, D);
        values[t].canonicalize();
      }
      mpz_class L = 1;
      for (const mpq_class &v : values)
        mpz_lcm(L.get_mpz_t(), L.get_mpz_t(), v.get_den_mpz_t());
      std::vector<mpz_class> want;
      for (const mpq_class &v : values)
        want.push_back(mpz_class(v.get_num() * (L / v.get_den())));
      std::vector<std::pair<mpz_class, mpz_class>> terms;
      for (const mpq_class &v : values)
        terms.emplace_back(v.get_num(), v.get_den());
      auto expect_lifted = [&](const INT &got_L, const std::vector<INT> &got) {
        EXPECT_EQ(big(got_L), L);
        for (uint32_t t = 0; t < c.terms; ++t)
          EXPECT_EQ(big(got[t]), want[t]) << "term " << t;
      };

      batch(8, 300);
      const mpz_class M = modulus();
      Arrays a = arrays(terms);
      std::vector<INT> symmetric(c.terms), coeffs(c.terms);
      INT L1, L2;
      ASSERT_EQ(lift_first_batch(&L1, symmetric.data(), a.pointers.data(), c.terms, false),
                c.symmetric_first);
      ASSERT_EQ(lift_first_batch(&L2, coeffs.data(), a.pointers.data(), c.terms, true), c.chained_first);
      if (c.symmetric_first)
        expect_lifted(L1, symmetric);
      if (c.chained_first) {
        expect_lifted(L2, coeffs);
        continue;
      }
      // The images of the first batch; 8 more primes, the last 2 held out.
      const Merge g = next_batch(M, 8, 308);
      const INT below = NQ(mult_INT)(make(M), prime_product(0, 6));
      Arrays a2 = arrays(terms);
      std::vector<INT> images = coeffs;
      ASSERT_EQ(
          upgrade_below(&L1, images.data(), a2.pointers.data(), c.terms, g.Mp, &below, 0, g.c1, g.c2, false),
          0);
      ASSERT_EQ(
          upgrade_below(&L2, coeffs.data(), a2.pointers.data(), c.terms, g.Mp, &below, 0, g.c1, g.c2, true),
          1);
      expect_lifted(L2, coeffs);
    }
  }
}

TEST_F(NQ_SUITE(Lifting), MergedImagesMatchTheOldImageAndEveryNewResidue) {
  NORQ_TEST_SEED_TRACE(seed, 4242);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  std::mt19937 rng(seed);
  struct Case {
    uint32_t old_primes, batch;
  };
  // Old moduli below, at and above the batch's size; batches of one prime, odd sizes, several limbs.
  for (const Case c :
       {Case{1, 1}, Case{2, 3}, Case{8, 8}, Case{8, 16}, Case{16, 16}, Case{30, 7}, Case{5, 40}}) {
    batch(c.old_primes, 0);
    const mpz_class M = modulus();
    batch(c.batch, c.old_primes);
    const mpz_class P = modulus();
    const INT Mi = make(M), MP = make(M * P);
    for (int trial = 0; trial < 12; ++trial) {
      // Old images: reduced, zero, M - 1, and unreduced ones (a multiple of M added) that reduce first.
      mpz_class old = rand.get_z_range(M);
      if (trial == 1)
        old = 0;
      else if (trial == 2)
        old = M - 1;
      else if (trial >= 9)
        old += M * mpz_class(rand.get_z_range(P * 3));
      std::vector<uint32_t> r(c.batch);
      for (uint32_t j = 0; j < c.batch; ++j)
        r[j] = trial == 3 ? 0 : rng() % NQ(Primes)[j];
      INT record[3];
      NQ(try_upgrade_lift_one_INT)(r.data(), record, make(old), MP, 0, Mi, Mi, 1);
      const mpz_class z = big(record[0]);
      ASSERT_GE(z, 0) << "seed " << seed << " case " << c.old_primes << "+" << c.batch << " trial " << trial;
      ASSERT_LT(z, M * P) << "seed " << seed << " trial " << trial;
      ASSERT_EQ(mpz_class((z - old) % M), 0) << "seed " << seed << " trial " << trial;
      for (uint32_t j = 0; j < c.batch; ++j)
        ASSERT_EQ(mpz_class(z % NQ(Primes)[j]), r[j]) << "seed " << seed << " case " << c.old_primes << "+"
                                                      << c.batch << " trial " << trial << " prime " << j;
    }
  }
}

TEST_F(NQ_SUITE(Lifting), ArraysOfValuesShareOneDenominator) {
  const std::vector<std::pair<mpz_class, mpz_class>> values = {{1, 2}, {1, 3}, {5, 6}, {-1, 4}, {7, 1}};
  std::vector<std::vector<uint32_t>> vectors;
  std::vector<uint32_t *> pointers;
  for (const auto &v : values)
    vectors.push_back(residues(v.first, v.second));
  for (auto &v : vectors)
    pointers.push_back(v.data());
  std::vector<INT> out(values.size());
  ASSERT_EQ(NQ(lift_array)(pointers.data(), out.data(), static_cast<uint32_t>(values.size())), 1);
  const mpz_class expected[] = {6, 4, 10, -3, 84};
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(big(out[i]), expected[i]) << i;
  vectors[2] = residues(pow2(300) + 1, 1);
  pointers[2] = vectors[2].data();
  EXPECT_EQ(NQ(lift_array)(pointers.data(), out.data(), 3), 0);
}

TEST_F(NQ_SUITE(Lifting), InverseModuloAnInteger) {
  struct Case {
    mpz_class a, m;
  };
  const mpz_class big_m = pow2(255) - 19;
  for (const Case &c : {Case{3, 7}, Case{1, 7}, Case{6, 7}, Case{10, 7}, Case{-3, 7},
                        Case{pow2(100) + 7, big_m}, Case{big_m - 1, big_m}}) {
    const mpz_class r = big(NQ(inv_mod_INT)(make(c.a), make(c.m)));
    EXPECT_EQ(r, inverse_mod(c.a, c.m)) << c.a.get_str();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, c.m);
  }
  EXPECT_EQ(big(NQ(inv_mod_INT)(make(5), make(1))), 0);
  EXPECT_EXIT(NQ(inv_mod_INT)(make(6), make(9)), testing::ExitedWithCode(3),
              "\\(G5\\) The primes are not coprime");
  EXPECT_EXIT(NQ(inv_mod_INT)(make(9), make(9)), testing::ExitedWithCode(3),
              "\\(G5\\) The primes are not coprime");
}

TEST_F(NQ_SUITE(Lifting), WordBoundOfTheModulus) {
  EXPECT_EQ(NQ(compute_bound_size)(make(pow2(4 * 64))), 2u);
  EXPECT_EQ(NQ(compute_bound_size)(make(pow2(9 * 64))), 7u);
  EXPECT_EXIT(NQ(compute_bound_size)(make(pow2(4 * 64) - 1)), testing::ExitedWithCode(3),
              "pas fait in compute_bound_size n=3 --> l=8!");
  EXPECT_EXIT(NQ(compute_bound_size)(make(0)), testing::ExitedWithCode(3),
              "pas fait in compute_bound_size n=0 --> l=0!");
  EXPECT_EQ(size_cond(make(pow2(64)), 5), 1);  // 4 words
  EXPECT_EQ(size_cond(make(pow2(128)), 5), 0); // 6 words
  EXPECT_EQ(size_cond(make(0), 1), 1);
}

TEST_F(NQ_SUITE(Lifting), EqualPrimesAreFatalAndAnEmptyBatchIsHarmless) {
  static uint32_t twice[2] = {4294967291u, 4294967291u};
  EXPECT_EXIT(
      {
        NQ(Primes) = twice;
        NQ(vectorize) = NQ(maxi_vectorize) = 2;
        init_Lift_INT();
      },
      testing::ExitedWithCode(3), "\\(G5\\) The primes are not coprime");
  batch(0, 0);
  EXPECT_EQ(big(NQ(product_of_primes)), 1);
  EXPECT_EXIT(prime_product(0, 1), testing::ExitedWithCode(3),
              "prime_product: primes 0 to 1 of a batch of 0");
}

TEST_F(NQ_SUITE(Lifting), RowsGatherOneResiduePerPrime) {
  const std::vector<std::pair<mpz_class, mpz_class>> terms = {{2, 1}, {-1, 5}};
  Arrays a = arrays(terms);
  std::vector<uint32_t> out(k());
  VIDENT(out.data(), a.pointers.data(), 1);
  EXPECT_EQ(out, residues(-1, 5));
  INT nd[2] = {make(42), make(43)};
  EXPECT_EQ(NQ(lift_row_INT)(a.pointers.data(), 1, nd, 0), 1);
  EXPECT_EQ(big(nd[0]), 42); // untouched
  EXPECT_EQ(NQ(lift_row_INT)(a.pointers.data(), 1, nd, 1), 1);
  EXPECT_EQ(big(nd[0]), -1);
  EXPECT_EQ(big(nd[1]), 5);
  EXPECT_EQ(NQ(recursive_lift_row_INT)(a.pointers.data(), 0, nd, 1), 1);
  EXPECT_EQ(big(nd[0]), 2);
  INT record[3];
  EXPECT_EQ(NQ(try_lift_row_INT)(a.pointers.data(), 1, record), 1);
  EXPECT_EQ(big(record[2]), 5);
}

TEST_F(NQ_SUITE(Lifting), PrintedCoefficients) {
  const mpz_class huge = pow2(300) + 1;
  NQ(want_small) = 1;
  struct Case {
    mpz_class num, den;
    int first, constant;
    const char *text;
    int result;
  };
  const Case cases[] = {
      {huge, 1, 1, 0, "NYA", 1},   {huge, 1, 0, 0, "+NYA", 1}, {huge, 1, 0, 1, "+NYA", 0},
      {1, 1, 1, 0, "", 0},         {1, 1, 1, 1, "1", 0},       {1, 1, 0, 1, "+1", 0},
      {1, 1, 0, 0, "+", 0},        {-1, 1, 1, 0, "-", 0},      {-1, 1, 0, 1, "-1", 0},
      {5, 1, 0, 0, "+5", 1},       {5, 1, 1, 0, "5", 1},       {-5, 1, 0, 1, "-5", 0},
      {-2, 3, 0, 0, "+(-2/3)", 1}, {2, 3, 1, 1, "(2/3)", 0},
  };
  FILE *saved = NQ(output);
  for (const Case &c : cases) {
    test_host::clear();
    const int got = NQ(lift_output_sgn)(stderr, residues(c.num, c.den).data(), c.first, c.constant);
    EXPECT_EQ(test_host::captured(), c.text) << c.num.get_str() << " " << c.first << c.constant;
    EXPECT_EQ(got, c.result) << c.num.get_str() << " " << c.first << c.constant;
    EXPECT_EQ(NQ(output), stderr);
  }
  struct Plain {
    mpz_class num, den;
    const char *text;
  };
  for (const Plain &c : {Plain{huge, 1, "NYA"}, Plain{-12, 1, "-12"}, Plain{3, 4, "(3/4)"}}) {
    test_host::clear();
    NQ(lift_output)(stderr, residues(c.num, c.den).data());
    EXPECT_EQ(test_host::captured(), c.text);
  }
  NQ(output) = saved;
}

TEST_F(NQ_SUITE(Lifting), LiftingIgnoresTheAllocatorInstalledIntoGmp) {
  // Values made before the install, so that GMP's own allocator releases them.
  const mpz_class num = pow2(100) + 7, den = pow2(90) + 3;
  memo_mp_set_memory_functions(NQ(alloc64), bignum_realloc, bignum_free);
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  for (int round = 0; round < 3; ++round) {
    batch(16, 32);
    INT nd[2];
    ASSERT_EQ(NQ(lift_one_INT)(residues(num, den).data(), nd), 1);
    // Temporaries that had moved into the zone would be overwritten here.
    NQ(restore_GC_state)(&mark);
    std::memset(NQ(alloc)(1 << 16), 0xEE, 1 << 16);
    NQ(restore_GC_state)(&mark);
  }
  INT nd[2];
  ASSERT_EQ(NQ(lift_one_INT)(residues(num, den).data(), nd), 1);
  EXPECT_EQ(mpz_cmp(&nd[0], num.get_mpz_t()), 0);
  EXPECT_EQ(mpz_cmp(&nd[1], den.get_mpz_t()), 0);
  memo_reset_mp_set_memory_functions();
}

} // namespace

#endif
