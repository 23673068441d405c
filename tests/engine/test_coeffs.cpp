// Coefficient vectors, modular inverses, monic scaling and the modular build's big-integer stubs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/coeffs.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

// Sets the active primes for one test and puts the previous ones back.
class ActivePrimes {
public:
  // Points the engine's prime table at this object's own vector, so the batch is valid only while
  // the object lives. The previous pointer and count are read in the initialiser list, before the
  // body overwrites them.
  explicit ActivePrimes(std::vector<uint32_t> primes)
      : primes_(std::move(primes)), saved_(NQ(Primes)), saved_count_(NQ(vectorize)) {
    NQ(Primes) = primes_.data();
    NQ(vectorize) = static_cast<uint32_t>(primes_.size());
  }
  // The body runs before primes_ is destroyed, so the engine's pointer has left that storage by
  // the time it is freed.
  ~ActivePrimes() {
    NQ(Primes) = saved_;
    NQ(vectorize) = saved_count_;
  }

private:
  std::vector<uint32_t> primes_;
  uint32_t *saved_;
  uint32_t saved_count_;
};

// The largest prime each build works modulo.
constexpr uint32_t big_prime = Traits::is_int ? 4294967291u : 65521u;

// A Dpol with one residue array per active prime, terms without monomials.
struct TestPoly {
  // Backs the Dpol header and its coefficient pointers; 64-bit words give it eight-byte alignment.
  std::vector<uint64_t> storage;
  // Owns the residues. The Dpol points into these arrays, so in-place changes by the engine are
  // read back from here.
  std::vector<std::vector<Residue>> arrays;
  Dpol *p;

  explicit TestPoly(const std::vector<std::vector<Residue>> &coefficients) : arrays(coefficients) {
    // Room for the header plus one pointer per array, in 64-bit words. The division rounds down,
    // and the extra word covers the remainder.
    storage.assign((sizeof(Dpol) + arrays.size() * sizeof(Residue *)) / 8 + 1, 0);
    p = reinterpret_cast<Dpol *>(storage.data());
    // The term count comes from the first array, so there must be at least one array and all must
    // have the same length.
    p->n = static_cast<uint32_t>(arrays[0].size());
    for (size_t k = 0; k < arrays.size(); ++k)
      p->coeffs[k] = arrays[k].data();
  }
};

TEST(NQ_SUITE(Coeffs), InverseOfSmallCases) {
  struct Case {
    uint32_t a, p, inverse;
  };
  // Checked by hand: 2 * 32761 = 65522 = 1 mod 65521, and 2 * 32768 = 65536 = 1 mod 65535. The
  // value 65521 + 2 shows that an unreduced argument counts as its residue, 2.
  const Case cases[] = {
      {1, 65521, 1}, {65520, 65521, 65520},     {2, 65521, 32761}, {3, 7, 5}, {1, 2, 1},
      {6, 7, 6},     {65521 + 2, 65521, 32761}, {2, 65535, 32768}, // odd modulus, not only primes
  };
  for (const Case &c : cases)
    EXPECT_EQ(inv_Dom(c.a, c.p), c.inverse) << c.a << " mod " << c.p;
  if constexpr (Traits::is_int) {
    EXPECT_EQ(inv_Dom(4294967290u, 4294967291u), 4294967290u);
    EXPECT_EQ(inv_Dom(2, 4294967291u), 2147483646u);
  }
}

TEST(NQ_SUITE(Coeffs), InverseTimesValueIsOne) {
  const uint32_t small = 65521;
  for (uint32_t a = 1; a < small; ++a)
    ASSERT_EQ(static_cast<uint64_t>(a) * inv_Dom(a, small) % small, 1u) << a;
  if constexpr (Traits::is_int) {
    std::mt19937 rng(12345);
    for (uint32_t p : {4294967291u, 4294075199u, 2147483647u}) {
      for (int i = 0; i < 100000; ++i) {
        // The range is 1 to p - 1: zero has no inverse and would end the process.
        uint32_t a = 1 + rng() % (p - 1);
        // Both factors can be close to 2^32, so the product needs 64 bits before it is reduced.
        ASSERT_EQ(static_cast<uint64_t>(a) * inv_Dom(a, p) % p, 1u) << a << " mod " << p << " seed 12345";
      }
    }
  }
}

TEST(NQ_SUITE(Coeffs), InverseOfZeroIsFatal) {
  const char *expected = Traits::is_int ? "^non inversible pour p=65521!\n$" : "^non inversible !\n$";
  EXPECT_EXIT(inv_Dom(0, 65521), testing::ExitedWithCode(3), expected);
  // 65521 is zero modulo itself, so it must fail just as a literal 0 does.
  EXPECT_EXIT(inv_Dom(65521, 65521), testing::ExitedWithCode(3), expected);
}

TEST(NQ_SUITE(Coeffs), MonicScaling) {
  const uint32_t p = 65521;
  struct Case {
    std::vector<Residue> before, after;
  };
  // The whole row is multiplied by the inverse of its first coefficient. In the third case 4 *
  // 32761 = 131044, which leaves 2 modulo 65521.
  const Case cases[] = {
      {{1, 5, 65520}, {1, 5, 65520}},               // already monic
      {{65520, 1, 7, 65520}, {1, 65520, 65514, 1}}, // -1: every coefficient negated
      {{2, 2, 4, 1}, {1, 1, 2, 32761}},             // times 32761
      {{3}, {1}},
  };
  for (const Case &c : cases) {
    ActivePrimes primes({p});
    TestPoly poly({c.before});
    monic_d(poly.p);
    EXPECT_EQ(poly.arrays[0], c.after);
  }
#if NORQ_INT
  {
    // Every prime of the batch on its own.
    const uint32_t q = 4294967291u;
    ActivePrimes primes({p, q});
    // Array k belongs to prime k. The first row is scaled by 32761, taking 65520 (-1) to 32760;
    // the second is negated modulo q, and its 0 stays 0.
    TestPoly poly({{2, 4, 65520}, {q - 1, 5, 0}});
    monic_d(poly.p);
    EXPECT_EQ(poly.arrays[0], (std::vector<Residue>{1, 2, 32760}));
    EXPECT_EQ(poly.arrays[1], (std::vector<Residue>{1, q - 5, 0}));
  }
#endif
}

TEST(NQ_SUITE(Coeffs), VectorOperationsTouchTheActiveWidthOnly) {
  std::vector<uint32_t> primes = {big_prime, 65521, 7};
  if constexpr (!Traits::is_int)
    primes.resize(1);
  ActivePrimes active(primes);
  const size_t width = primes.size();
  const uint32_t sentinel = 0xdeadbeef;

  // 2, 3 and 4 are nonzero modulo each active prime, 7 included, so vect_inv below has an inverse
  // for every slot it handles.
  std::vector<uint32_t> source = {2, 3, 4, sentinel};
  std::vector<uint32_t> copy(4, sentinel);
  NQ(vect_set)(copy.data(), source.data());
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(copy[i], i < width ? source[i] : sentinel) << i;

  NQ(vect_inv)(copy.data());
  for (size_t i = 0; i < width; ++i)
    EXPECT_EQ(static_cast<uint64_t>(copy[i]) * source[i] % primes[i], 1u) << i;
  // Slot 3 lies beyond the active width in both builds, three primes at most.
  EXPECT_EQ(copy[3], sentinel);

  std::vector<uint32_t> one(4, sentinel);
  NQ(vect_set_one)(one.data());
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(one[i], i < width ? 1u : sentinel) << i;

  // The answer is 1 when every counted vector is all ones. Replacing the second by inverses gives
  // 0, yet a count of 1 still gives 1 because that vector is not counted.
  uint32_t *vectors[] = {one.data(), one.data()};
  EXPECT_EQ(NQ(find_property)(vectors, 2), 1);
  vectors[1] = copy.data();
  EXPECT_EQ(NQ(find_property)(vectors, 2), 0);
  EXPECT_EQ(NQ(find_property)(vectors, 1), 1);
  EXPECT_EQ(NQ(find_property)(vectors, 0), 1);
  // With a count of zero or less there is nothing to check, so the null array must not be read.
  EXPECT_EQ(NQ(find_property)(nullptr, -3), 1);
}

TEST(NQ_SUITE(Coeffs), FindPropertyRefusesThePrimeTwo) {
  // The vector is all ones, so only the prime 2 can cause the 0. The second batch puts it last,
  // which a test of the first prime alone would miss.
  for (std::vector<uint32_t> primes : {std::vector<uint32_t>{2}, std::vector<uint32_t>{65521, 2}}) {
    if (!Traits::is_int && primes.size() > 1)
      continue;
    ActivePrimes active(primes);
    uint32_t ones[2] = {1, 1};
    uint32_t *vectors[] = {ones};
    EXPECT_EQ(NQ(find_property)(vectors, 1), 0);
  }
}

TEST(NQ_SUITE(Coeffs), FixedAnswersOfTheDomainSetUp) {
  EXPECT_EQ(NQ(GetTick)(), 0);
#if NORQ_INT
  EXPECT_EQ(max_offset_primes(), 40000u);
  uint32_t v[2] = {5, 7};
  remap_vector(v);
  EXPECT_EQ(v[0], 5u);
  EXPECT_EQ(v[1], 7u);
#else
  EXPECT_EQ(NQ(vectorize), 1u);
  NQ(init_urgent_implement_Dom)();
  EXPECT_EQ(NQ(vectorize), 1u);
#endif
}

#if !NORQ_INT
TEST(NQ_SUITE(Coeffs), BigIntegerStubsChangeNothing) {
  uint32_t prime = 65521;
  ActivePrimes active({prime});
  // Keeping the pointer as well as the value detects a stub that swaps the table for another with
  // the same prime.
  uint32_t *primes_before = NQ(Primes);
  uint64_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, out[4] = {9, 9, 9, 9};
  // Empties the captured output so that any text found after the calls comes from the stubs.
  test_host::clear();
  Norq_init_INT();
  Norq_estime_log_INT(a);
  Norq_is_one_INT(a);
  Norq_is_neg_one_INT(a);
  Norq_lift_row_INT(a, 0, out, 1);
  Norq_invalid(prime);
  Norq_re_init_Chineese_INT();
  Norq_see_INT(a);
  Norq_GetSign_Int(a);
  Norq_maxi_INT(out, a, b);
  Norq_ucompare_INT(a, b);
  Norq_compare_INT(a, b);
  Norq_gcd_INT(out, a, b);
  Norq_SetSign_Int(a, -1);
  Norq_exquo_INT(out, a, b);
  Norq_internal_sendINT(a);
  Norq_recursive_init_Chinese();
  Norq_recursive_lift_row_INT(a, 0, out, 1);
  EXPECT_EQ(test_host::captured(), "");
  EXPECT_EQ(NQ(Primes), primes_before);
  EXPECT_EQ(NQ(Primes)[0], prime);
  EXPECT_EQ(NQ(vectorize), 1u);
  // Inputs and outputs alike must keep their starting values: out stays at 9 even where it is
  // passed as the destination.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i], uint64_t(i + 1));
    EXPECT_EQ(b[i], uint64_t(i + 5));
    EXPECT_EQ(out[i], 9u);
  }
}
#endif

} // namespace
