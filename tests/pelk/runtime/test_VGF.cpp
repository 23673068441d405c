// Multi-modular coefficients: the default prime table, prime-vector installation, text conversion,
// residue arithmetic against 128-bit integers, inverses and hashing.
#include "pelk/runtime/VGF.h"

#include "engine/prime_sieve.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pelk/runtime/options.h"
#include "pelk/runtime/policies.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

// Checks arithmetic on vectors holding one residue per prime, where the vector length, the
// installed primes and the offset into the default table are state shared by the tests. Setup
// records the length and offset before init_VGF, and each test then installs the primes it needs
// before it allocates vectors. Results are compared with GMP or 128-bit integers, residue by
// residue.
class VGFTest : public testing::Test {
protected:
  void SetUp() override {
    saved_size_ = size_of_vectors;
    saved_offset_ = want_offset_primes;
    init_VGF();
  }
  void TearDown() override {
    // The offset goes back first, because set_VGF without a prime list uses it to choose the
    // primes.
    want_offset_primes = saved_offset_;
    set_VGF(saved_size_);
  }
  // Copies the residues out, so the result keeps its values when the vector is written later.
  static std::vector<uint32_t> residues(VGF a) { return std::vector<uint32_t>(a.v, a.v + size_of_vectors); }

private:
  uint32_t saved_size_ = 1, saved_offset_ = 0;
};

// The generator is checked prime by prime against GMP through the engine's table of 40000; the
// default table here is its top 20000.
TEST(VGFPrimeTable, IsTheTopOfTheSharedGenerator) {
  const uint32_t *table = Default_Primes32();
  EXPECT_EQ(table[0], 4294519813u);
  EXPECT_EQ(table[default_primes_count_VGF - 1], 4294967291u);
  const std::vector<uint32_t> wider = prime_sieve::largest_primes_below_2_32(40000);
  // Both tables ascend to the same largest prime, so the default one must equal the tail of the
  // wider one, not its head.
  EXPECT_TRUE(std::equal(table, table + default_primes_count_VGF, wider.end() - default_primes_count_VGF));
  mpz_t p;
  mpz_init(p);
  // Samples both ends, the second entry and the middle; GMP returns 0 for a composite, so a
  // positive answer is required.
  for (uint32_t i : {0u, 1u, 9999u, 19999u}) {
    mpz_set_ui(p, table[i]);
    EXPECT_GT(mpz_probab_prime_p(p, 30), 0) << i;
  }
  mpz_clear(p);
}

TEST_F(VGFTest, DefaultPrimesAreTheTopOfTheTableShiftedByTheOffset) {
  set_VGF(3);
  EXPECT_EQ(std::vector<uint32_t>(VGF::_prime, VGF::_prime + 3),
            (std::vector<uint32_t>{4294967231u, 4294967279u, 4294967291u}));
  want_offset_primes = 1;
  set_VGF(3);
  const uint32_t *table = Default_Primes32();
  // The window starts at 20000 - offset - count: 20000 - 1 - 3 = 19996, and the primes stay in
  // ascending order.
  EXPECT_EQ(std::vector<uint32_t>(VGF::_prime, VGF::_prime + 3),
            std::vector<uint32_t>(table + 19996, table + 19999));
  // The largest offset that still fits three primes: 20000 - 19997 - 3 = 0. One more would start
  // before the table.
  want_offset_primes = 19997;
  set_VGF(3);
  EXPECT_EQ(VGF::_prime[0], table[0]);
  EXPECT_EQ(VGF::Modulo6[0], 1000000u);
  want_offset_primes = 19998;
  EXPECT_FATAL(set_VGF(3), "Default primes out of range: 3 primes at offset 19998 in a table of 20000");
  want_offset_primes = 0;
  EXPECT_FATAL(set_VGF(20001), "Default primes out of range: 20001 primes at offset 0");
  // The count has to be refused before the list is read, since the table holds far fewer entries
  // than 1 << 30.
  EXPECT_FATAL(set_VGF(1u << 30, table), "Too many primes in a vector: 1073741824 !");
}

TEST_F(VGFTest, CallersPrimesAreCopiedAndOutliveZoneRestores) {
  Garbage_State before;
  save_gb_state_VGF(&before);
  uint32_t primes[2] = {65521, 4294967291u};
  set_VGF(2, primes);
  // Changing the caller's array afterwards must not reach the installed primes.
  primes[0] = 7;
  VGF a = new_Implement_VGF();
  a[0] = 1, a[1] = 2;
  EXPECT_EQ(VGF::_prime[0], 65521u);
  EXPECT_EQ(VGF::Modulo6[0], 1000000u % 65521u);
  // A restore to before the installation hands the zone out again; the primes stay.
  restore_gb_state_VGF(&before);
  // Zeros are written over the reused zone, so primes stored there would no longer read back as
  // 65521 and 4294967291.
  for (int i = 0; i < 1000; ++i)
    set_ui_VGF(new_Implement_VGF(), 0);
  EXPECT_EQ(VGF::_prime[0], 65521u);
  EXPECT_EQ(VGF::_prime[1], 4294967291u);
  // Reinstalling the current vector from itself.
  set_VGF(2, VGF::_prime);
  EXPECT_EQ(VGF::_prime[1], 4294967291u);
  EXPECT_FATAL(set_modules_VGF(nullptr, 1), "Size of the list of primes is 1 and should be >= 2");
  EXPECT_FATAL(set_modules_VGF(nullptr, 2), "VGF is not compiled for 64bits !");
}

TEST_F(VGFTest, TextToResidues) {
  // A prime near 2^32, a 16-bit one and a tiny one make the same text wrap very differently in
  // each residue.
  uint32_t primes[3] = {4294967291u, 65521u, 7};
  set_VGF(3, primes);
  mpz_t z;
  mpz_init(z);
  const char *texts[] = {"0",
                         "-7",
                         "-00000000",
                         "1000000",
                         "1234567890123",
                         "-1234567890123456789012345678901",
                         "  --99999999999",
                         "12345",
                         "-65521",
                         "4294967291",
                         "999999999999999999999999"};
  for (const char *text : texts) {
    const VGF a = String_to_VGF(text);
    std::string digits = text;
    const bool negative = digits.find('-') != std::string::npos;
    // The sign is taken before this strips the spaces and minus signs, so a doubled minus counts
    // as one negation, applied through GMP below.
    digits.erase(0, digits.find_first_not_of(" -"));
    mpz_set_str(z, digits.c_str(), 10);
    if (negative)
      mpz_neg(z, z);
    // The floor remainder is never negative, which matches the residue range: -7 gives 65514
    // modulo 65521 and 0 modulo 7.
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(a[i], mpz_fdiv_ui(z, primes[i])) << text << " mod " << primes[i];
  }
  mpz_clear(z);
}

TEST_F(VGFTest, ResidueArithmeticAgainstWideIntegers) {
  set_VGF(4);
  std::mt19937_64 rng(runtime_test_seed());
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(runtime_test_seed()));
  VGF a = new_Implement_VGF(), b = new_Implement_VGF(), c = new_Implement_VGF(), r = new_Implement_VGF();
  using Wide = unsigned __int128;
  for (int round = 0; round < 2000; ++round) {
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t p = VGF::_prime[i];
      // Values next to 0 and next to p - 1 as often as random ones.
      const auto pick = [&] {
        const uint32_t x = static_cast<uint32_t>(rng() % p);
        return round % 3 == 0 ? x % 3 : round % 3 == 1 ? p - 1 - x % 3 : x;
      };
      a[i] = pick(), b[i] = pick(), c[i] = pick();
    }
    // Expected values are computed from these copies, independent of the vectors handed to the
    // operations.
    const std::vector<uint32_t> va = residues(a), vb = residues(b), vc = residues(c);
    // Compares r with the formula at each prime. A failed assertion leaves just this lambda, so
    // the remaining operations of the round still run.
    const auto check = [&](const char *what, auto expected) {
      for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(r[i], static_cast<uint32_t>(
                            expected(Wide{va[i]}, Wide{vb[i]}, Wide{vc[i]}, Wide{VGF::_prime[i]})))
            << what << " " << va[i] << " " << vb[i] << " " << vc[i];
    };
    add_VGF(r, a, b);
    check("add", [](Wide x, Wide y, Wide, Wide p) { return (x + y) % p; });
    const bool sum_is_zero = add_is_zero_VGF(r, a, b);
    check("add_is_zero", [](Wide x, Wide y, Wide, Wide p) { return (x + y) % p; });
    // The call both stores the sum and reports whether it vanished, and the two must agree.
    ASSERT_EQ(sum_is_zero, is_zero_VGF(r));
    sub_VGF(r, a, b);
    // Adding p first keeps the unsigned difference from wrapping when y exceeds x.
    check("sub", [](Wide x, Wide y, Wide, Wide p) { return (x + p - y) % p; });
    neg_VGF(r, a);
    check("neg", [](Wide x, Wide, Wide, Wide p) { return (p - x) % p; });
    mul_VGF(r, a, b);
    check("mul", [](Wide x, Wide y, Wide, Wide p) { return x * y % p; });
    muladd_VGF(r, a, b, c);
    check("muladd", [](Wide x, Wide y, Wide z, Wide p) { return (x + y * z) % p; });
    mulsub_VGF(r, a, b, c);
    // The product is at most (p - 1)^2, so adding p * p keeps the difference positive without
    // changing the residue.
    check("mulsub", [](Wide x, Wide y, Wide z, Wide p) { return (x + p * p - y * z) % p; });
    // In place.
    copy_VGF(r, a);
    // r is both addend and destination; working on the copy leaves a intact for the inverse below.
    VGFPolicy::muladd(r, r, b, c);
    check("muladd in place", [](Wide x, Wide y, Wide z, Wide p) { return (x + y * z) % p; });
    // One zero residue makes inv fatal, and rounds drawing from 0 to 2 often contain one, so those
    // skip the inverse check.
    bool invertible = true;
    for (uint32_t i = 0; i < 4; ++i)
      invertible &= va[i] != 0;
    if (invertible) {
      const VGF ia = inv(a);
      mul_VGF(r, a, ia);
      EXPECT_TRUE(is_one_VGF(r));
    }
  }
  // A sum is zero only when it is at every prime, the last one included.
  for (uint32_t i = 0; i < 4; ++i)
    b[i] = neg_mod(a[i] = 1 + i, VGF::_prime[i]);
  EXPECT_TRUE(add_is_zero_VGF(r, a, b));
  // The first three sums still vanish and just the last becomes 4, so a test that stopped early
  // would wrongly report zero.
  b[3] = 0;
  EXPECT_FALSE(add_is_zero_VGF(r, a, b));
  EXPECT_FALSE(add_is_zero_VGF(a, a, a)); // in place
  // The sum is stored even when the answer is false: 1 + 1 = 2.
  EXPECT_EQ(a[0], 2u);
  set_ui_VGF(a, 0);
  EXPECT_TRUE(is_zero_VGF(a));
  set_ui_VGF(b, 0);
  // The difference sits in the last residue, so both comparisons must read the whole vector.
  b[3] = 1;
  EXPECT_FALSE(is_zero_VGF(b));
  EXPECT_FALSE(eq_VGF(a, b));
}

TEST_F(VGFTest, InverseOfAZeroResidueIsFatal) {
  set_VGF(3);
  VGF a = new_Implement_VGF();
  // The zero is in the middle, and the message must name the prime at that position, not the first
  // or last.
  a[0] = 5, a[1] = 0, a[2] = 1;
  EXPECT_FATAL(inv(a), "not inversible for p=4294967279\n");
}

TEST_F(VGFTest, HashRandomAndInformation) {
  uint32_t primes[2] = {4294967291u, 101};
  set_VGF(2, primes);
  VGF a = new_Implement_VGF();
  a[0] = 4294967290u, a[1] = 100;
  uint32_t h = 77;
  // Each step wraps to 32 bits before reducing modulo 16777213. From 77, 77 * 256 + 4294967290
  // wraps to 19706, then 19706 * 256 + 100 gives 5044836.
  for (uint32_t r : {4294967290u, 100u})
    h = static_cast<uint32_t>((uint64_t{h} * 256 + r) % 4294967296u % 16777213u);
  EXPECT_EQ(Hash_VGF(a, 77), h);
  const VGF r = rdm_VGF(0);
  EXPECT_EQ(r[1], r[0] >= 101 ? r[0] - 101 : r[0]);
  EXPECT_STREQ(factorizer_VGF(), "VGF 2");
  EXPECT_EQ(DEFAULT_MODULE_VGF, 2147483647u);
  EXPECT_EQ(VGF_handler, &inter_info_VGF);
}

} // namespace
