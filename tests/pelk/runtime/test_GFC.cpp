// Single-prime coefficients: the prime and its inverse table, text conversion, powers and binomials.
#include "pelk/runtime/GFC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pelk/runtime/runtime_test.h"

namespace {

// Checks arithmetic modulo one prime whose value and inverse table are state shared between tests.
// Setup calls init_GFC, and teardown installs 65521 again because some tests switch to 7 or 2.
// Expected values come from plain integer arithmetic, inverse identities or a Pascal triangle.
class GFCTest : public testing::Test {
protected:
  void SetUp() override { init_GFC(); }
  void TearDown() override { set_module_GFC(65521); }
};

TEST_F(GFCTest, InstallingAPrimeBuildsItsInverseTable) {
  EXPECT_EQ(MAGIC, 65521u);
  // Installing the prime already in force returns 2; a change of prime returns 1.
  EXPECT_EQ(set_module_GFC(65521), 2);
  for (uint32_t i = 1; i < 65521; ++i)
    ASSERT_EQ(uint64_t{i} * inv_tab_GFC[i] % 65521, 1u) << i;
  EXPECT_EQ(set_module_GFC(7), 1);
  // Entry 0 has no inverse and holds 0; 2 pairs with 4 since 2 * 4 = 8 leaves 1.
  const uint32_t expected[7] = {0, 1, 4, 5, 2, 3, 6};
  for (uint32_t i = 0; i < 7; ++i)
    EXPECT_EQ(inv_tab_GFC[i], expected[i]) << i;
  EXPECT_EQ(Modulo6, 1000000u % 7);
  EXPECT_EQ(set_module_GFC(2), 1);
  EXPECT_EQ(inv_tab_GFC[1], 1u);
}

TEST_F(GFCTest, ModuliThatAreNotSmallPrimesAreFatal) {
  EXPECT_FATAL(set_module_GFC(65535), "Prime must be < 65535 !");
  // 65533 = 13 * 71 * 71 passes the size check, so the prime test has to refuse it.
  for (const uint64_t p : {0ull, 1ull, 4ull, 65533ull, 65001ull})
    EXPECT_FATAL(set_module_GFC(p), "Modulus " + std::to_string(p) + " is not a prime !");
}

TEST_F(GFCTest, TextToResidue) {
  struct Case {
    const char *text;
    uint32_t expected;
  };
  // A negated multiple of the prime must give 0, not 65521, and a doubled minus negates once. In
  // the first case 15 * 65521 = 982815 leaves 17185.
  const Case cases[] = {{"1000000", 17185},
                        {"-1", 65520},
                        {"  -65521", 0},
                        {"-0", 0},
                        {"65521", 0},
                        {"123456789012", 123456789012ull % 65521},
                        {"-123456789012", 65521 - 123456789012ull % 65521},
                        {"--7000000", 65521 - 7000000 % 65521},
                        {"12", 12}};
  for (const Case &c : cases)
    EXPECT_EQ(String_to_GFC(c.text), c.expected) << c.text;
}

TEST_F(GFCTest, PowersAndBinomials) {
  EXPECT_EQ(exp(5u, 0), 1u);
  EXPECT_EQ(exp(5u, 1), 5u);
  EXPECT_EQ(exp(5u, -1), inv_tab_GFC[5]);
  EXPECT_EQ(exp(3u, 20), 3486784401ull % 65521);
  EXPECT_EQ(binomial_GFC(5, 2), 10u);
  EXPECT_EQ(binomial_GFC(5, 7), 0u);
  EXPECT_EQ(binomial_GFC(-1, 0), 0u);
  EXPECT_EQ(binomial_GFC(4, 0), 1u);
  // Modulo a small prime, n from below p to far beyond, against Pascal's triangle.
  set_module_GFC(7);
  std::vector<std::vector<uint32_t>> pascal(60);
  for (unsigned n = 0; n < 60; ++n) {
    // Both ends of a row stay 1, so the inner loop never reads past the shorter row above.
    pascal[n].assign(n + 1, 1);
    for (unsigned k = 1; k < n; ++k)
      pascal[n][k] = (pascal[n - 1][k - 1] + pascal[n - 1][k]) % 7;
    for (unsigned k = 0; k <= n; ++k)
      ASSERT_EQ(binomial_GFC(n, k), pascal[n][k]) << n << " " << k;
  }
}

TEST_F(GFCTest, ArithmeticAndConversions) {
  // 65520 acts as -1 here: -1 + -1 = -2 is 65519, and -1 * -1 is 1.
  EXPECT_EQ(add_GFC(65520, 65520), 65519u);
  EXPECT_EQ(sub_GFC(0, 1), 65520u);
  EXPECT_EQ(neg_GFC(0), 0u);
  EXPECT_EQ(mul_GFC(65520, 65520), 1u);
  EXPECT_EQ(muladd_GFC(65520, 65520, 65520), 0u);
  EXPECT_EQ(mulsub_GFC(0, 65520, 65520), 65520u);
  EXPECT_EQ(mul_GFC(inv_GFC(12345), 12345), 1u);
  EXPECT_FATAL(inv_GFC(0), "not inversible for p=65521");
  char *text = coerce_Cste_String(4096);
  EXPECT_STREQ(text, "4096");
  EXPECT_EQ(Hash_GFC(77, 5), 77u);
  EXPECT_LT(rdm_GFC(0), 65521u);
  EXPECT_EQ(GFC_handler, &inter_info_GFC);
}

} // namespace
