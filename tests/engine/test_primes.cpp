/*
 * Tests, for builds with NORQ_INT set, how a batch of primes is chosen and how the monomials of
 * polynomials are copied together. A batch is a run of consecutive entries of a table of 40000
 * primes; its length comes from the vector size and its place from an offset counted down from the
 * top. The sizes and the offset are globals that must be set before the batch is set up. The
 * copying tests fill monomials with recognisable words, run the copy, and check the content, the
 * sharing and the reported counts.
 */
#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/coeffs.h"
#include "engine/dpol.h"
#include "engine/inputs.h"
#include "engine/lifting.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/primes.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

class NQ_SUITE(Primes) : public test_session::ZoneTest {
protected:
  void SetUp() override {
    ZoneTest::SetUp();
    NQ(want_lift) = 1;
    offset_primes = 0;
  }
  // The offset is global and would otherwise shift the batch of whichever test runs next.
  void TearDown() override {
    offset_primes = 0;
    ZoneTest::TearDown();
  }
};

// Checks the table against GMP: each entry must pass the primality test and be followed by the
// very next prime. Both calls must return the same pointer, so the table is not built twice.
TEST(NQ_SUITE(PrimeTable), HoldsTheLargestPrimesBelowTwoToThe32) {
  const uint32_t *table = Norq_Default_Primes32();
  EXPECT_EQ(table, Norq_Default_Primes32());
  EXPECT_EQ(table[0], 4294075199u);
  EXPECT_EQ(table[default_primes_count - 1], 4294967291u);
  mpz_t p, next;
  mpz_inits(p, next, nullptr);
  for (uint32_t i = 0; i < default_primes_count; ++i) {
    mpz_set_ui(p, table[i]);
    ASSERT_GT(mpz_probab_prime_p(p, 30), 0) << i << ": " << table[i];
    // No prime is skipped: the next prime is the next entry, and none follows the last below 2^32.
    mpz_nextprime(next, p);
    if (i + 1 < default_primes_count)
      ASSERT_EQ(mpz_cmp_ui(next, table[i + 1]), 0) << i;
    else
      EXPECT_GT(mpz_sizeinbase(next, 2), 32u);
  }
  mpz_clears(p, next, nullptr);
  EXPECT_EQ(max_offset_primes(), default_primes_count);
}

// The first index is 40000 - offset - size: for size 20 and offset 100 that is 39880. The cases
// include both ends of the table, index 0 with offset 39992 and index 39999 with a single prime.
TEST_F(NQ_SUITE(Primes), BatchIsCutBelowTheTopOfTheTable) {
  const uint32_t *table = Norq_Default_Primes32();
  struct Case {
    uint32_t k, o, first_index;
  };
  for (const Case &c : {Case{8, 0, 39992}, Case{8, 39992, 0}, Case{1, 0, 39999}, Case{20, 100, 39880}}) {
    NQ(maxi_vectorize) = NQ(vectorize) = c.k;
    offset_primes = c.o;
    init_Dom(1);
    for (uint32_t j = 0; j < c.k; ++j) {
      EXPECT_EQ(NQ(Primes)[j], table[c.first_index + j]) << c.k << "/" << c.o << " prime " << j;
      EXPECT_EQ(Primes_ori[j], NQ(Primes)[j]);
      // This is 10^6 modulo the prime. The primes are all larger than that, so the remainder is
      // 1000000 itself.
      EXPECT_EQ(modulo6[j], 1000000u);
      // The power 2^32 does not fit in 32 bits, so the remainder is computed in 64. For the
      // largest prime, 4294967291, it is 5.
      EXPECT_EQ(modulo32[j], static_cast<uint32_t>((uint64_t{1} << 32) % NQ(Primes)[j]));
    }
  }
  NQ(maxi_vectorize) = NQ(vectorize) = 8;
  offset_primes = 0;
  init_Dom(1);
  EXPECT_EQ(NQ(Primes)[7], 4294967291u);
  EXPECT_EQ(modulo32[7], 5u);
}

// Each case runs in a child process, so the bad sizes set there do not reach later tests. The
// messages are regular expressions, hence the escaped brackets.
TEST_F(NQ_SUITE(Primes), InvalidBatchesAreFatal) {
  struct Case {
    uint32_t k, maxi, o;
    const char *message;
  };
  // The last number in the message is the first index the batch would need: 40000 - 8 - 39993 =
  // -1. For offset 4294967295 the difference lies below the 32-bit range and is reported as
  // -2147483648. The last case fails on a different rule, a size above the maximum.
  const Case cases[] = {
      {8, 8, 39993, "Offset is not valid \\[2\\] ! 40000 8 39993 -1"},
      {8, 8, 4294967295u, "Offset is not valid \\[2\\] ! 40000 8 4294967295 -2147483648"},
      {40001, 40001, 0, "Offset is not valid \\[2\\] ! 40000 40001 0 -1"},
      {9, 8, 0, "Not enough primes in default table"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(
        {
          NQ(vectorize) = c.k;
          NQ(maxi_vectorize) = c.maxi;
          offset_primes = c.o;
          init_Dom(1);
        },
        testing::ExitedWithCode(3), c.message)
        << c.k << " " << c.o;
}

// With argument 0 an existing batch is kept, even though the offset has changed meanwhile.
// Argument 1 rebuilds it: the first index moves from 39996 to 40000 - 50 - 4 = 39946.
TEST_F(NQ_SUITE(Primes), ASecondUnforcedSetUpKeepsTheBatch) {
  NQ(maxi_vectorize) = NQ(vectorize) = 4;
  init_Dom(1);
  const uint32_t *first = NQ(Primes);
  const uint32_t p0 = first[0];
  offset_primes = 50;
  init_Dom(0);
  EXPECT_EQ(NQ(Primes), first);
  EXPECT_EQ(NQ(Primes)[0], p0);
  init_Dom(1);
  EXPECT_NE(NQ(Primes)[0], p0);
}

// Setting up a batch restarts the sequence of random(), so the same two numbers must follow each
// set-up. Code that draws from random() around this call sees its sequence begin again.
TEST_F(NQ_SUITE(Primes), EverySetUpReseedsTheRandomGenerator) {
  NQ(maxi_vectorize) = NQ(vectorize) = 2;
  init_Dom(1);
  const long a = random(), b = random();
  init_Dom(1);
  EXPECT_EQ(random(), a);
  EXPECT_EQ(random(), b);
}

// The reset sets both sizes from its argument and builds the batch while zone 3 is current, then
// puts the caller's zone back. Zone 3 must have memory of its own afterwards, and the current zone
// must be unchanged.
TEST_F(NQ_SUITE(Primes), ResetOfTheBatchWorksInZoneThree) {
  const ZoneSlot before = zone_cur;
  offset_primes = 10;
  internal_reset_coeffs(6);
  EXPECT_EQ(NQ(vectorize), 6u);
  EXPECT_EQ(NQ(maxi_vectorize), 6u);
  EXPECT_EQ(zone_cur.cur_id_garbage, before.cur_id_garbage);
  EXPECT_EQ(zone_cur.bignum_tas, before.bignum_tas);
  EXPECT_EQ(zone_3.cur_id_garbage, 3u);
  EXPECT_NE(zone_3.bignum_tas, nullptr);
  mpz_t m;
  mpz_init_set_ui(m, 1);
  for (uint32_t j = 0; j < 6; ++j) {
    // Offset 10 and size 6 put the batch at index 39984. The product is rebuilt here from the
    // single primes and compared with the engine's own.
    EXPECT_EQ(NQ(Primes)[j], Norq_Default_Primes32()[40000 - 10 - 6 + j]);
    mpz_mul_ui(m, m, NQ(Primes)[j]);
  }
  EXPECT_EQ(mpz_cmp(m, &NQ(product_of_primes)), 0);
  mpz_clear(m);
  EXPECT_EQ(valid_number_of_primes, 6u);
}

TEST(NQ_SUITE(PrimeOffset), ChosenWithoutOverflow) {
  struct Case {
    int32_t off;
    uint32_t expected;
  };
  // The offset is 8 times the number, modulo 20000: 2501 gives 20008 and so 8, while 2500 wraps to
  // 0. For INT32_MAX the product needs 64 bits and the result is 9176.
  for (const Case &c : {Case{0, 0}, Case{2501, 8}, Case{2500, 0}, Case{1, 8},
                        Case{INT32_MAX, static_cast<uint32_t>(8 * uint64_t{INT32_MAX} % 20000)}})
    EXPECT_EQ(choose_offset_primes(c.off), c.expected) << c.off;
  // A negative number has no fixed expected offset here; just the bound of 1250 is checked.
  for (int i = 0; i < 100; ++i) {
    const uint32_t o = choose_offset_primes(-1 - i);
    EXPECT_LT(o, 1250u);
  }
}

class NQ_SUITE(ExposSlide) : public NQ_SUITE(Primes) {
protected:
  void SetUp() override {
    NQ_SUITE(Primes)::SetUp();
    saved_b = var_second_block;
    saved_n = nb_of_affine_variables;
    // The layout is changed before the pools are emptied, so that no monomial cell left from
    // another layout is handed out.
    set_variable_layout(0, 6);
    restore_memory_obj();
    NQ(maxi_vectorize) = NQ(vectorize) = 1;
    NQ(alloc)(8);
    test_host::clear();
  }
  void TearDown() override {
    // The second argument is the number of variables after the first block, which is why the saved
    // first count is subtracted from the saved total.
    set_variable_layout(saved_b, saved_n - saved_b);
    NQ_SUITE(Primes)::TearDown();
  }
  // Fills each word with tag * 1000 + its index, so tag 7 gives 7000, 7001 and so on. A copy that
  // is cut short, shifted or mixed with another monomial is then noticed by the matching check
  // below.
  static Expos *monomial(uint64_t tag) {
    Expos *h = NQ(new_heap_Expos)();
    for (uint32_t w = 0; w < sz_Expos / 8; ++w)
      h[w] = tag * 1000 + w;
    return h;
  }
  static bool holds(const uint64_t *h, uint64_t tag) {
    for (uint32_t w = 0; w < sz_Expos / 8; ++w)
      if (h[w] != tag * 1000 + w)
        return false;
    return true;
  }
  uint32_t saved_b = 0, saved_n = 0;
};

// Two places share one monomial, so one copy serves two places and the message says 50.00. The
// null entry in the array is skipped. With no polynomials the share is reported as 0.00 rather
// than divided by zero.
TEST_F(NQ_SUITE(ExposSlide), SharedMonomialsAreCopiedOnce) {
  Dpol *p = new_Dpol(1), *q = new_Dpol(1);
  Expos *m = monomial(7);
  p->monomials[0] = q->monomials[0] = m;
  Dpol *polys[] = {p, q, nullptr};
  glisser_expos_Dpols(polys, 3);
  EXPECT_EQ(test_host::messages(), "Copy 50.00 for 1/2 exposants\n");
  EXPECT_NE(p->monomials[0], m);
  EXPECT_EQ(p->monomials[0], q->monomials[0]);
  EXPECT_TRUE(holds(p->monomials[0], 7));
  test_host::clear();
  glisser_expos_Dpols(polys, 0);
  EXPECT_EQ(test_host::captured(), "Copy 0.00 for 0/0 exposants\n");
}

TEST_F(NQ_SUITE(ExposSlide), CopiesLandingOverOldMonomialsLoseNone) {
  constexpr uint32_t count = 60;
  Dpol *polys[3];
  for (Dpol *&p : polys)
    p = new_Dpol(count / 2);
  // The mark is taken after the polynomials are allocated, so going back to it frees the space of
  // the monomials but not the polynomials that refer to them.
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  // Monomials made after the mark with garbage in between, referenced out of address order.
  std::vector<Expos *> made;
  for (uint32_t i = 0; i < count; ++i) {
    // Gaps of 0 to 32 bytes keep the old monomials from lying at the places where the packed
    // copies go.
    NQ(alloc)(8 * (i % 5));
    made.push_back(monomial(i + 1));
  }
  std::vector<std::vector<uint64_t>> tags(3);
  for (uint32_t j = 0; j < 3; ++j)
    for (uint32_t t = 0; t < count / 2; ++t) {
      // Steps of 7 modulo 60 never repeat within 30 terms, and the shift of 13 makes the
      // polynomials overlap in part. The picks jump about in memory, so copying in order of
      // reference could overwrite a monomial that is still needed.
      const uint32_t pick = (t * 7 + j * 13) % count;
      polys[j]->monomials[t] = made[pick];
      tags[j].push_back(pick + 1);
    }
  NQ(restore_GC_state)(&mark);
  glisser_expos_Dpols(polys, 3);
  for (uint32_t j = 0; j < 3; ++j)
    for (uint32_t t = 0; t < count / 2; ++t) {
      EXPECT_TRUE(holds(polys[j]->monomials[t], tags[j][t])) << j << " " << t;
      EXPECT_GE(reinterpret_cast<char *>(polys[j]->monomials[t]), mark.tas);
    }
  // The same source monomial ends in the same copy.
  for (uint32_t j = 0; j < 3; ++j)
    for (uint32_t t = 0; t < count / 2; ++t)
      for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t s = 0; s < count / 2; ++s)
          if (tags[j][t] == tags[i][s]) {
            EXPECT_EQ(polys[j]->monomials[t], polys[i]->monomials[s]);
          }
}

// Thousands of distinct monomials (more than the address table starts with), most shared between places,
// one polynomial listed twice and one empty: each place ends on a copy of its own monomial, one copy per
// distinct monomial, and the message counts every place once.
TEST_F(NQ_SUITE(ExposSlide), ManyDistinctMonomialsAndAPolynomialListedTwice) {
  constexpr uint32_t distinct = 5000, terms = 4000;
  std::vector<Expos *> made;
  for (uint32_t i = 0; i < distinct; ++i)
    made.push_back(monomial(i + 1));
  Dpol *p = new_Dpol(terms), *q = new_Dpol(terms), *empty = new_Dpol(0);
  std::vector<uint64_t> tags_p, tags_q;
  for (uint32_t t = 0; t < terms; ++t) {
    // Neither multiplier shares a factor with 5000, so the 4000 picks within one polynomial are
    // distinct, while the two polynomials still have many in common.
    const uint32_t a = (t * 7919) % distinct, b = (t * 104729 + 11) % distinct;
    p->monomials[t] = made[a];
    q->monomials[t] = made[b];
    tags_p.push_back(a + 1);
    tags_q.push_back(b + 1);
  }
  // A null place must stay null and is not counted, which leaves 2 * 4000 - 1 = 7999 places.
  q->monomials[5] = nullptr;
  Dpol *polys[] = {p, empty, q, p, nullptr};
  test_host::clear();
  glisser_expos_Dpols(polys, 5);
  std::set<uint64_t> seen(tags_p.begin(), tags_p.end());
  for (uint32_t t = 0; t < terms; ++t)
    if (t != 5)
      seen.insert(tags_q[t]);
  char expected[96];
  std::snprintf(expected, sizeof expected, "Copy %.2f for %zu/%u exposants\n",
                100.0 * seen.size() / (2 * terms - 1), seen.size(), 2 * terms - 1);
  EXPECT_EQ(test_host::messages(), expected);
  std::map<uint64_t, Expos *> copy_of;
  for (const auto &[poly, tags] : {std::pair{p, &tags_p}, std::pair{q, &tags_q}})
    for (uint32_t t = 0; t < terms; ++t) {
      if (poly == q && t == 5) {
        EXPECT_EQ(poly->monomials[t], nullptr);
        continue;
      }
      const uint64_t tag = (*tags)[t];
      ASSERT_TRUE(holds(poly->monomials[t], tag)) << t;
      ASSERT_EQ(std::find(made.begin(), made.end(), poly->monomials[t]), made.end()) << t;
      // The map keeps the first copy seen for a tag; a later place with the same tag does not
      // replace it, so a second copy shows up as a different pointer.
      const auto [it, fresh] = copy_of.emplace(tag, poly->monomials[t]);
      ASSERT_EQ(it->second, poly->monomials[t]) << "two copies of monomial " << tag;
    }
}

} // namespace

#endif
