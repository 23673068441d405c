/*
 * Checks the engine's integers by doing the same work with GMP's mpz_class and comparing values.
 * An engine integer is a GMP-style record whose limbs normally lie in zone memory, a stack of
 * blocks that can be marked and rolled back. Besides arithmetic, conversions, residues and
 * printing, the tests cover that memory: after a rollback, survivors must be slid down before
 * anything else is allocated, or their limbs may be overwritten. GMP itself can be pointed at the
 * zones, and its former memory functions must then be put back.
 */
#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <gmpxx.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bignum.h"
#include "engine/coeffs.h"
#include "engine/messages.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

using namespace NORQ_NS;

namespace {

// Fixture that fixes the zone block size before each test and hands GMP its own memory functions
// back afterwards.
class NQ_SUITE(Bignum) : public test_session::ZoneTest {
protected:
  void SetUp() override {
    ZoneTest::SetUp();
    // Settle on zone blocks of 1 MB.
    ZoneMark mark;
    // The mark and restore around the large request give its room back, so each test starts from
    // the same zone top.
    NQ(save_GC_state)(&mark);
    NQ(alloc)(1 << 20);
    NQ(restore_GC_state)(&mark);
    test_host::clear();
  }
  void TearDown() override {
    // Needed when a test ends early with the zone functions still installed in GMP; it has no
    // effect when nothing was saved.
    memo_reset_mp_set_memory_functions_safe();
    ZoneTest::TearDown();
  }
};

// The null stream means import only; with a stream the number is printed there as well, as the
// printing test shows.
INT make(const mpz_class &v) { return NQ(import_gmp_INT)(v.get_mpz_t(), nullptr); }
mpz_class big(const INT &x) { return mpz_class(&x); }
mpz_class pow2(unsigned e) {
  mpz_class r = 1;
  r <<= e;
  return r;
}

// Random integer of 1 to `bits` bits with a random sign.
mpz_class random_big(std::mt19937_64 &rng, unsigned bits) {
  // Whole 64-bit words are drawn and the surplus low bits shifted out. For n = 70 two words give
  // 128 bits and the shift is 128 - 70 = 58. The top bit is not forced, so the value can be
  // shorter than n bits and even 0, which callers must allow for.
  const unsigned n = 1 + static_cast<unsigned>(rng() % bits);
  mpz_class r = 0;
  for (unsigned i = 0; i < n; i += 64) {
    r <<= 64;
    r += mpz_class(std::to_string(rng()));
  }
  r >>= (n + 63) / 64 * 64 - n;
  return (rng() & 1) ? mpz_class(-r) : r;
}

// Tells whether p lies in the zone block in use, from its first byte up to bot_bignum_tas.
// cur_garbages counts from 1, hence the - 1.
bool in_current_block(const void *p) {
  const ZoneSlot &z = zone_cur;
  const char *block = z.all_garbages[z.cur_garbages - 1];
  return static_cast<const char *>(p) >= block && static_cast<const char *>(p) < z.bot_bignum_tas;
}

// The raw form is a sign word followed by the absolute value in 32-bit words, lowest first, padded
// with zeros. So -2^32 in four words is 0xFFFFFFFF, 0, 1, 0, and zero is exported with sign word
// 1.
TEST_F(NQ_SUITE(Bignum), RawFormExportAndImport) {
  struct ExportCase {
    mpz_class value;
    uint32_t n;
    std::vector<uint32_t> words;
  };
  const ExportCase exports[] = {
      {0, 3, {1, 0, 0}},
      {-pow2(32), 4, {0xFFFFFFFFu, 0, 1, 0}},
      {5, 3, {1, 5, 0}},
      {pow2(64) + 7, 6, {1, 7, 0, 1, 0, 0}},
  };
  for (const ExportCase &c : exports) {
    // The filler makes a padding word that was not written show up as a difference.
    std::vector<uint32_t> out(c.n, 0xDEADBEEF);
    NQ(export_INT)(out.data(), make(c.value), c.n);
    EXPECT_EQ(out, c.words) << c.value.get_str();
  }
  struct ImportCase {
    std::vector<int32_t> raw;
    mpz_class value;
  };
  // Import takes any positive sign word, such as 7, as plus. A sign word alone, or one followed by
  // zeros only, gives 0.
  const ImportCase imports[] = {
      {{-1, 5}, -5},           {{7, 5}, 5},          {{1}, 0},
      {{-1, 0, 1}, -pow2(32)}, {{1, 0, 0, 0, 0}, 0}, {{1, 3, 0, 2}, 2 * pow2(64) + 3},
  };
  for (const ImportCase &c : imports)
    EXPECT_EQ(big(NQ(import_INT)(c.raw.data(), static_cast<uint32_t>(c.raw.size()))), c.value);
  // Round trip through the raw form.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 50; ++i) {
    const mpz_class v = random_big(rng, 300);
    const INT x = make(v);
    // One word for the sign, the words of the value, and two spare ones so that the padding takes
    // part in the round trip.
    const uint32_t n = 1 + NQ(Relative_GetLSize_Int)(x) + 2;
    std::vector<uint32_t> out(n);
    NQ(export_INT)(out.data(), x, n);
    std::vector<int32_t> raw(out.begin(), out.end());
    EXPECT_EQ(big(NQ(import_INT)(raw.data(), n)), v) << "seed 11, case " << i;
  }
}

// Sizes go by whole 64-bit limbs: 2^64 has two limbs, so four words, plus the sign word makes
// five.
TEST_F(NQ_SUITE(Bignum), ExportRefusesATooShortBuffer) {
  uint32_t out[3];
  EXPECT_EXIT(NQ(export_INT)(out, make(pow2(64)), 3), testing::ExitedWithCode(3),
              "3 words for an integer of 5 words");
}

// Compares each operation with GMP on random signed operands, a of up to 400 bits and b of up to
// 200.
TEST_F(NQ_SUITE(Bignum), ArithmeticMatchesGmp) {
  NORQ_TEST_SEED_TRACE(seed, 2024);
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 200; ++i) {
    const mpz_class a = random_big(rng, 400), b0 = random_big(rng, 200);
    // Zero is replaced because b is a divisor below.
    const mpz_class b = b0 == 0 ? mpz_class(3) : b0;
    const INT x = make(a), y = make(b);
    SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(i));
    EXPECT_EQ(big(NQ(add_INT)(x, y)), a + b);
    EXPECT_EQ(big(NQ(sub_INT)(x, y)), a - b);
    EXPECT_EQ(big(NQ(mult_INT)(x, y)), a * b);
    EXPECT_EQ(big(NQ(gcd_INT)(x, y)), gcd(a, b));
    EXPECT_EQ(big(NQ(quot_INT)(x, y)), a / b); // truncated, as mpz_class does
    INT rem;
    EXPECT_EQ(big(NQ(divide_INT)(x, y, &rem)), a / b);
    EXPECT_EQ(big(rem), a % b);
    // The exact quotient is only asked for where the division has no remainder, so the product is
    // divided by one of its factors.
    EXPECT_EQ(big(NQ(exquo_INT)(NQ(mult_INT)(x, y), y)), a);
    mpz_class m;
    // mod_INT follows mpz_mod, whose result is not negative, while the remainder of divide_INT
    // takes the sign of the dividend: -7 and 3 give 2 and -1.
    mpz_mod(m.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    EXPECT_EQ(big(NQ(mod_INT)(x, y)), m);
    EXPECT_GE(NQ(GetSign_Int)(NQ(mod_INT)(x, y)), 0);
    EXPECT_EQ(big(NQ(sqrt_INT)(make(abs(a)))), sqrt(abs(a)));
    EXPECT_EQ(big(NQ(mult_INT_d)(x, y)), a * b);
    EXPECT_EQ(big(NQ(add_INT_d)(x, y)), a + b);
    EXPECT_EQ(big(NQ(add_INT_dd)(x, y)), a + b);
    EXPECT_EQ(big(NQ(mod_INT_d)(x, y)), m);
    // Equality with sgn requires exactly -1, 0 or 1 from the comparisons; ucompare_INT ignores the
    // signs.
    EXPECT_EQ(NQ(compare_INT)(x, y), sgn(a - b));
    EXPECT_EQ(NQ(ucompare_INT)(x, y), sgn(abs(a) - abs(b)));
    // The operands are untouched.
    EXPECT_EQ(big(x), a);
    // The results above share the zones with x and y, so an operation that wrote over its operands
    // would be seen here.
    EXPECT_EQ(big(y), b);
  }
}

// Each of these errors ends the process with status 3, so callers get no result to test.
TEST_F(NQ_SUITE(Bignum), DivisionByZeroIsFatal) {
  const INT a = make(7), zero = make(0);
  EXPECT_EXIT(NQ(quot_INT)(a, zero), testing::ExitedWithCode(3), "Division by zero in quot_INT");
  EXPECT_EXIT(NQ(mod_INT)(a, zero), testing::ExitedWithCode(3), "Division by zero in mod_INT");
  EXPECT_EXIT(NQ(sqrt_INT)(make(-4)), testing::ExitedWithCode(3), "Square root of a negative integer");
}

// Covers the limits of the 32-bit constructors: 4294967295 must not turn negative, and INT32_MIN
// has no positive counterpart in 32 bits.
TEST_F(NQ_SUITE(Bignum), ConstructionTestsAndSigns) {
  EXPECT_EQ(big(NQ(cINT_Dom)(4294967295u)), mpz_class("4294967295"));
  EXPECT_EQ(big(NQ(cINT_Dom)(0)), 0);
  EXPECT_EQ(big(NQ(cINT_I32)(INT32_MIN)), mpz_class("-2147483648"));
  EXPECT_EQ(big(NQ(cINT_I32)(-3)), -3);
  const INT x = make(pow2(100) + 1);
  INT c = NQ(copy_INT)(x);
  // A copy needs limbs of its own, otherwise it would follow the fate of the original's memory.
  EXPECT_NE(c._mp_d, x._mp_d);
  EXPECT_EQ(big(c), pow2(100) + 1);
  // 2^100 + 1 has 101 bits: two limbs of 64 bits, or four words of 32.
  EXPECT_EQ(NQ(GetLSize_Int)(x), 2u);
  EXPECT_EQ(NQ(Relative_GetLSize_Int)(x), 4u);
  EXPECT_EQ(NQ(Relative_GetLSize_Int)(make(0)), 0u);

  struct Flags {
    mpz_class v;
    int zero, one, neg_one, sign;
  };
  // The low limb of 2^64 + 1 is 1, so a test that looked at that limb alone would take it for one.
  for (const Flags &f : {Flags{0, 1, 0, 0, 0}, Flags{1, 0, 1, 0, 1}, Flags{-1, 0, 0, 1, -1},
                         Flags{pow2(64) + 1, 0, 0, 0, 1}, Flags{-pow2(64) - 1, 0, 0, 0, -1}}) {
    const INT v = make(f.v);
    EXPECT_EQ(NQ(is_zero_INT)(v), f.zero) << f.v.get_str();
    EXPECT_EQ(NQ(is_one_INT)(v), f.one) << f.v.get_str();
    EXPECT_EQ(NQ(is_neg_one_INT)(v), f.neg_one) << f.v.get_str();
    EXPECT_EQ(NQ(GetSign_Int)(v), f.sign) << f.v.get_str();
  }

  struct SignCase {
    mpz_class v;
    int s;
    mpz_class expected;
  };
  // The sign of s replaces the old sign: -1 leaves -7 as it is, 5 acts like 1, and 0 turns the
  // value into 0. Zero stays zero for either sign.
  for (const SignCase &c : {SignCase{7, -1, -7}, SignCase{-7, -1, -7}, SignCase{7, 0, 0}, SignCase{-7, 1, 7},
                            SignCase{0, 1, 0}, SignCase{0, -1, 0}, SignCase{7, 5, 7}}) {
    INT v = make(c.v);
    NQ(SetSign_Int)(&v, c.s);
    EXPECT_EQ(big(v), c.expected) << c.v.get_str() << " " << c.s;
  }
}

TEST_F(NQ_SUITE(Bignum), ResiduesOfIntegersAndDecimalTexts) {
  const uint32_t primes[] = {4294967291u, 4294967279u, 65521u, 3u};
  for (uint32_t p : primes) {
    // Residues of negative numbers are expected between 0 and p - 1: for p = 3, -5 gives 3 - 2 =
    // 1.
    EXPECT_EQ(NQ(INT_to_Dom)(make(-5), p), p - 5 % p);
    const mpz_class v = pow2(200) - 12345;
    EXPECT_EQ(NQ(INT_to_Dom)(make(-v), p), mpz_class((p - mpz_class(v % p)) % p).get_ui());
  }
  struct TextCase {
    const char *text;
    mpz_class value;
  };
  const TextCase texts[] = {
      {"-5", -5},
      {"0", 0},
      {"+12", 12},
      {"-0", 0},
      {"123456789", 123456789},
      {"1000000000", 1000000000},
      {"98765432109876543210987654321098765432123", mpz_class("98765432109876543210987654321098765432123")},
      {"-340282366920938463463374607431768211457", mpz_class("-340282366920938463463374607431768211457")}};
  for (const TextCase &c : texts) {
    uint32_t out[4];
    // A single call reduces the text modulo all four primes, one output word for each.
    NQ(convert_modulos)(c.text, out, primes, 4);
    for (int j = 0; j < 4; ++j) {
      mpz_class r;
      // The floor division keeps the reference residue from being negative for negative texts too.
      mpz_fdiv_r_ui(r.get_mpz_t(), c.value.get_mpz_t(), primes[j]);
      EXPECT_EQ(out[j], r.get_ui()) << c.text << " mod " << primes[j];
    }
  }
  uint32_t out[4];
  // An empty text, a sign without digits, trailing letters, a leading blank and a decimal point
  // are all fatal.
  for (const char *bad : {"", "-", "12a", " 5", "1.5"})
    EXPECT_EXIT(NQ(convert_modulos)(bad, out, primes, 4), testing::ExitedWithCode(3),
                "is not a decimal integer")
        << bad;
}

// The function takes neither primes nor a count: it reads them from the globals Primes and
// vectorize and writes one residue for each prime.
TEST_F(NQ_SUITE(Bignum), StringToDomUsesTheCurrentBatch) {
  uint32_t batch[] = {4294967291u, 4294967279u};
  // Both globals are put back before the test ends, since batch is a local array that Primes must
  // not outlive.
  uint32_t *saved = NQ(Primes);
  const uint32_t saved_k = NQ(vectorize);
  NQ(Primes) = batch;
  NQ(vectorize) = 2;
  uint32_t out[2];
  String_to_Dom_length("-5", out);
  EXPECT_EQ(out[0], batch[0] - 5);
  EXPECT_EQ(out[1], batch[1] - 5);
  NQ(Primes) = saved;
  NQ(vectorize) = saved_k;
  EXPECT_EXIT(String_Float_to_Dom_length(), testing::ExitedWithCode(3),
              "Pas fait String_Float_to_Dom_length");
}

// The estimate is the logarithm of the absolute value to base 2^32, roughly the length in 32-bit
// words: 2^32 gives 1 and -2^64 gives 2. Zero is defined as 0.
TEST_F(NQ_SUITE(Bignum), SizeEstimateAndItsMaxima) {
  EXPECT_DOUBLE_EQ(NQ(estime_log_INT)(make(0)), 0.0);
  EXPECT_DOUBLE_EQ(NQ(estime_log_INT)(make(1)), 0.0);
  EXPECT_NEAR(NQ(estime_log_INT)(make(pow2(32))), 1.0, 1e-6);
  EXPECT_NEAR(NQ(estime_log_INT)(make(-pow2(64))), 2.0, 1e-6);
  std::mt19937_64 rng(5);
  for (int i = 0; i < 50; ++i) {
    const mpz_class v = random_big(rng, 500);
    if (v == 0)
      continue;
    long e;
    const double d = mpz_get_d_2exp(&e, v.get_mpz_t());
    // GMP splits v into d * 2^e, so ln|v| = ln|d| + e ln 2; dividing by 32 ln 2, about 22.18071,
    // changes to base 2^32.
    const double expected = (std::log(std::fabs(d)) + e * std::log(2.0)) / 22.18071;
    EXPECT_NEAR(NQ(estime_log_INT)(make(v)), expected, 1e-6) << v.get_str();
  }
  NQ(taille_maxi) = 0.5;
  NQ(local_taille_maxi) = 3.0;
  // The size 2 raises the maximum 0.5 but must not lower 3.
  enregistre(make(pow2(64)));
  EXPECT_NEAR(NQ(taille_maxi), 2.0, 1e-6);
  EXPECT_DOUBLE_EQ(NQ(local_taille_maxi), 3.0);
  NQ(taille_maxi) = NQ(local_taille_maxi) = 0.0;
}

TEST_F(NQ_SUITE(Bignum), PrintingGoesThroughTheEngineOutput) {
  const mpz_class v("-123456789012345678901234567890");
  NQ(see_INT)(make(v));
  NQ(see_INT_mod)(make(-5), 7);
  // The two numbers follow each other without a separator; the final 2 is -5 modulo 7.
  EXPECT_EQ(test_host::captured(), v.get_str() + "2");
  FILE *saved = NQ(output);
  NQ(output_INT)(stderr, make(42));
  // output_INT leaves its stream as the current output, so the saved one has to be put back.
  EXPECT_EQ(NQ(output), stderr);
  NQ(output) = saved;

  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const INT x = NQ(import_gmp_INT)(v.get_mpz_t(), f);
  EXPECT_EQ(big(x), v);
  NQ(output) = f;
  NQ(see_FRAC_INT_float)(make(1), make(4), 64);
  NQ(output) = saved;
  std::rewind(f);
  char text[128] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(text, got).substr(0, v.get_str().size()), v.get_str());
  EXPECT_NE(std::string(text, got).find("0.25"), std::string::npos) << text;
}

// After the rollback the survivors' limbs lie above the zone top and stay readable only until the
// next allocation. Sliding copies them down to the mark and redirects the records, after which the
// room above can be reused.
TEST_F(NQ_SUITE(Bignum), SlidingCopiesSurvivorsDownToTheMark) {
  std::mt19937_64 rng(77);
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  // Garbage and survivors interleaved above the mark, in random order of creation.
  std::vector<mpz_class> values;
  std::vector<INT> keep;
  for (int i = 0; i < 40; ++i) {
    NQ(alloc)(8 * (rng() % 40));
    values.push_back(random_big(rng, 600));
    keep.push_back(make(values.back()));
  }
  // Two records on the same limbs must end up on one common copy, which the pointer comparison at
  // index 40 checks.
  keep.push_back(keep[3]); // two records sharing limbs
  values.push_back(values[3]);
  keep.push_back(NQ(cINT_Dom)(0));
  values.push_back(0);
  // Scribble over nothing yet: restore, then slide.
  NQ(restore_GC_state)(&mark);
  glisser_INTs(keep.data(), static_cast<uint32_t>(keep.size()));
  for (size_t i = 0; i < keep.size(); ++i) {
    EXPECT_EQ(big(keep[i]), values[i]) << i;
    // Zero has no limbs in use, so nothing is required of its pointer.
    if (values[i] != 0) {
      EXPECT_TRUE(in_current_block(keep[i]._mp_d));
    }
  }
  EXPECT_EQ(keep[3]._mp_d, keep[40]._mp_d);
  // Everything above the new top is free: overwriting it leaves the survivors intact.
  std::memset(NQ(alloc)(100000), 0x5A, 100000);
  for (size_t i = 0; i < keep.size(); ++i)
    EXPECT_EQ(big(keep[i]), values[i]) << i;
}

// Survivors may come from a block other than the one returned to, or from memory the zones do not
// own; both kinds must be copied into the current block.
TEST_F(NQ_SUITE(Bignum), SlidingSurvivesLimbsInALaterBlockAndOutsideTheZones) {
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  // Fill past the block end so that the survivors sit in another block.
  NQ(alloc)(zone_memory_allocated / 2);
  // Two halves of a block push the following integers into the next one.
  NQ(alloc)(zone_memory_allocated / 2);
  const mpz_class a = pow2(1000) - 1, b = -(pow2(300) + 5);
  INT x = make(a), y = make(b);
  mpz_class outside = pow2(500) + 3; // limbs from GMP's allocator
  // z borrows the limbs of outside without owning them, so outside must live until the slide has
  // copied them.
  INT z = *outside.get_mpz_t();
  NQ(restore_GC_state)(&mark);
  // y is passed twice, so the same record must survive being handled more than once.
  NQ(glisser_INT4)(&x, &y, &z, &y);
  EXPECT_EQ(big(x), a);
  EXPECT_EQ(big(y), b);
  EXPECT_EQ(big(z), outside);
  EXPECT_NE(z._mp_d, outside.get_mpz_t()->_mp_d);
  EXPECT_TRUE(in_current_block(x._mp_d) && in_current_block(y._mp_d) && in_current_block(z._mp_d));
  // Writes over the room above the new top, which would damage a survivor left behind there.
  std::memset(NQ(alloc)(zone_memory_allocated / 2), 0, zone_memory_allocated / 2);
  EXPECT_EQ(big(x), a);
  EXPECT_EQ(big(y), b);
  EXPECT_EQ(big(z), outside);

  INT e = make(b), f = make(a);
  NQ(glisser_INT2)(&e, &f);
  NQ(glisser_INT1)(&e);
  INT extra = make(7), arr[2] = {make(8), make(9)};
  glisser_INTs_add1(&extra, arr, 2);
  EXPECT_EQ(big(e), b);
  EXPECT_EQ(big(f), a);
  EXPECT_EQ(big(extra), 7);
  EXPECT_EQ(big(arr[1]), 9);
}

// The records are set up against address order, r[3] on the lowest limb, so sorting must reverse
// the four references. The records themselves stay in place.
TEST_F(NQ_SUITE(Bignum), SortAdressesOrdersByLimbs) {
  mp_limb_t limbs[4] = {1, 2, 3, 4};
  INT r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = INT{1, 1, &limbs[3 - i]};
  INT *refs[4] = {&r[0], &r[1], &r[2], &r[3]};
  sort_Adresses(refs, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(refs[i], &r[3 - i]);
  // r[0] pointed at the limb holding 4 in a local array; the value must be the same once its limb
  // lies in the zone.
  in_place_copy_INT(&r[0]);
  EXPECT_EQ(big(r[0]), 4);
  EXPECT_TRUE(in_current_block(r[0]._mp_d));
}

// Only whole 8-byte words within the smaller of the two sizes are copied: 10 to 16 copies 8 bytes,
// 64 to 16 copies 16, and 3 to 8 copies none.
TEST_F(NQ_SUITE(Bignum), ReallocCopiesWhatBothBlocksHold) {
  struct Case {
    size_t old_size, new_size, copied;
  };
  for (const Case &c : {Case{10, 16, 8}, Case{64, 16, 16}, Case{16, 16, 16}, Case{3, 8, 0}}) {
    unsigned char old[64];
    std::memset(old, 0x11, sizeof old);
    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    // Fills the room that the next allocation will get and then gives it back, so a byte the call
    // did not write still reads 0xAA. The check covers 64 of these 256 bytes and so also sees
    // writes beyond the new size.
    std::memset(NQ(alloc)(256), 0xAA, 256);
    NQ(restore_GC_state)(&mark);
    auto *fresh = static_cast<unsigned char *>(bignum_realloc(old, c.old_size, c.new_size));
    for (size_t i = 0; i < 64; ++i)
      EXPECT_EQ(fresh[i], i < c.copied ? 0x11 : 0xAA) << c.old_size << "->" << c.new_size << " byte " << i;
    bignum_free(fresh, c.new_size);
  }
}

// Entering and leaving the integer part calls the host's allocator hooks once each. The rest sends
// GMP's own allocations to the zones and back again.
TEST_F(NQ_SUITE(Bignum), AllocatorHandOverAndGmpMemoryFunctions) {
  const long pushes = test_host::gmp_pushes(), pops = test_host::gmp_pops();
  NQ(enter_INT)();
  NQ(exit_INT)();
  EXPECT_EQ(test_host::gmp_pushes(), pushes + 1);
  EXPECT_EQ(test_host::gmp_pops(), pops + 1);

  void *(*a0)(size_t);
  void *(*r0)(void *, size_t, size_t);
  void (*f0)(void *, size_t);
  mp_get_memory_functions(&a0, &r0, &f0);
  memo_mp_set_memory_functions(NQ(alloc64), bignum_realloc, bignum_free);
  EXPECT_TRUE(flag_memo_set);
  // If the second call saved the functions now installed, the reset would put the zone functions
  // back instead of GMP's earlier ones.
  memo_mp_set_memory_functions(NQ(alloc64), bignum_realloc, bignum_free); // the first saved set stays
  char *before = zone_cur.bignum_tas;
  {
    // The inner scope ends z's life while the zone functions are installed, so its limbs are freed
    // by the same set that allocated them.
    mpz_t z;
    mpz_init_set_ui(z, 3);
    mpz_pow_ui(z, z, 500);
    EXPECT_TRUE(in_current_block(z->_mp_d));
    // Arithmetic of the engine keeps its temporaries away from the zones.
    const INT x = NQ(mult_INT)(*z, *z);
    EXPECT_EQ(big(NQ(exquo_INT)(x, *z)), mpz_class(z));
    mpz_clear(z);
  }
  // The top has moved up, which confirms that GMP's requests really went to the zone.
  EXPECT_GT(zone_cur.bignum_tas, before);
  memo_reset_mp_set_memory_functions();
  EXPECT_FALSE(flag_memo_set);
  void *(*a1)(size_t);
  void *(*r1)(void *, size_t, size_t);
  void (*f1)(void *, size_t);
  mp_get_memory_functions(&a1, &r1, &f1);
  EXPECT_EQ(a1, a0);
  EXPECT_EQ(r1, r0);
  EXPECT_EQ(f1, f0);
  memo_reset_mp_set_memory_functions_safe(); // nothing saved: no effect
  mp_get_memory_functions(&a1, &r1, &f1);
  EXPECT_EQ(a1, a0);
}

TEST_F(NQ_SUITE(Bignum), EntriesWithoutACaller) {
  NQ(init_urgent_implement_Dom)();
  // Stops here if the text was not set, since the comparison below would read through the pointer.
  ASSERT_NE(info_lift_package, nullptr);
  EXPECT_STREQ(info_lift_package, "New Lift 2.0 + GC + GMP 4.1.4294967294");
  EXPECT_EXIT(NQ(safe_exit_INT)(), testing::ExitedWithCode(3), "pas fait: safe_exit_INT");
  EXPECT_EXIT(NQ(invalid)(17), testing::ExitedWithCode(3), "invalid function does not work \\(prime 17\\) !");
  mpz_class out;
  NQ(export_INT_gmp)(out.get_mpz_t(), make(-pow2(70)));
  EXPECT_EQ(out, -pow2(70));
}

} // namespace

#endif
