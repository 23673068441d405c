// The three monomial types against plain exponent arrays: every word-parallel operation (order,
// divisibility, product, quotient, lcm, gcd, pure powers, hashes) is checked on seeded random
// monomials, many of them next to the exponent and degree limits. The reference packs the exponents
// by the layouts' own descriptions (sequences of lanes from the most significant end of each word).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pelk/runtime/policies.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

using Exps = std::vector<unsigned>;

// Greater monomial under graded reverse lexicographic order on variables [lo, hi): 1, -1 or 0.
int grevlex(const Exps &a, const Exps &b, unsigned lo, unsigned hi) {
  unsigned da = 0, db = 0;
  for (unsigned i = lo; i < hi; ++i)
    da += a[i], db += b[i];
  if (da != db)
    return da > db ? 1 : -1;
  for (unsigned i = hi; i-- > lo;)
    if (a[i] != b[i])
      return a[i] < b[i] ? 1 : -1;
  return 0;
}

// Lanes placed from the top of each word down: lanes of Bits bits, per words of WordBits bits.
template <unsigned Bits>
void place_from_top(std::vector<uint64_t> &words, unsigned word_bits, unsigned first_word,
                    const std::vector<unsigned> &lanes) {
  const unsigned per = word_bits / Bits;
  for (unsigned k = 0; k < lanes.size(); ++k) {
    const unsigned word = first_word + k / per;
    const unsigned shift = word_bits - Bits * (k % per + 1);
    // Words of 32 bits are the halves of 64-bit words, low half first.
    const unsigned bit = word_bits == 32 ? 32 * (word % 2) + shift : shift;
    words[word_bits == 32 ? word / 2 : word] |= uint64_t{lanes[k]} << bit;
  }
}

struct DexpType {
  using P = BigDexpPolicy;
  static constexpr unsigned bits = 16, bound = 32768;
  static constexpr bool has_degree = true;
  static void layout(unsigned n, unsigned) { set_nb_var_BigDexp(n); }
  static std::vector<uint64_t> pack(const Exps &e, unsigned) {
    const unsigned n = e.size();
    std::vector<uint64_t> w(n == 0 ? 0 : n / 4 + 1, 0);
    std::vector<unsigned> lanes{0};
    for (unsigned i = n; i-- > 0;)
      lanes.push_back(e[i]), lanes[0] += e[i];
    if (n > 0)
      place_from_top<16>(w, 64, 0, lanes);
    return w;
  }
  static int order(const Exps &a, const Exps &b, unsigned) { return grevlex(a, b, 0, a.size()); }
  static bool fits(const Exps &e, unsigned) {
    unsigned d = 0;
    for (unsigned x : e)
      d += x;
    return d < bound;
  }
};

struct LexpType {
  using P = BigLexpPolicy;
  static constexpr unsigned bits = 16, bound = 32768;
  static constexpr bool has_degree = false;
  static void layout(unsigned n, unsigned) { set_nb_var_BigLexp(n); }
  static std::vector<uint64_t> pack(const Exps &e, unsigned) {
    const unsigned n = e.size();
    std::vector<uint64_t> w(n == 0 ? 0 : (n - 1) / 4 + 1, 0);
    place_from_top<16>(w, 64, 0, e);
    return w;
  }
  static int order(const Exps &a, const Exps &b, unsigned) {
    for (unsigned i = 0; i < a.size(); ++i)
      if (a[i] != b[i])
        return a[i] > b[i] ? 1 : -1;
    return 0;
  }
  static bool fits(const Exps &e, unsigned) {
    return std::all_of(e.begin(), e.end(), [](unsigned x) { return x < bound; });
  }
};

struct DrlType {
  using P = DRLDRLPolicy;
  static constexpr unsigned bits = 8, bound = 128;
  static constexpr bool has_degree = true;
  static void layout(unsigned n, unsigned b) { set_nb_var_DRLDRL(n, b); }
  static std::vector<uint64_t> pack(const Exps &e, unsigned b) {
    const unsigned n = e.size();
    if (n == 0)
      return {};
    const unsigned words1 = b / 4 + 1, words2 = b < n ? (n - b) / 4 + 1 : 1;
    std::vector<uint64_t> w((words1 + words2 + 1) / 2, 0);
    std::vector<unsigned> block1{0}, block2{0};
    for (unsigned i = std::min(b, n); i-- > 0;)
      block1.push_back(e[i]), block1[0] += e[i];
    for (unsigned i = n; i-- > b;)
      block2.push_back(e[i]), block2[0] += e[i];
    place_from_top<8>(w, 32, 0, block1);
    place_from_top<8>(w, 32, words1, block2);
    return w;
  }
  static int order(const Exps &a, const Exps &b, unsigned blk) {
    const unsigned n = a.size(), b1 = std::min(blk, n);
    const int first = grevlex(a, b, 0, b1);
    return first != 0 ? first : grevlex(a, b, b1, n);
  }
  static bool fits(const Exps &e, unsigned b) {
    unsigned d1 = 0, d2 = 0;
    for (unsigned i = 0; i < e.size(); ++i)
      (i < b ? d1 : d2) += e[i];
    return d1 < bound && d2 < bound && std::all_of(e.begin(), e.end(), [](unsigned x) { return x < bound; });
  }
};

// Layouts: (variables, block-1 length); the block only matters to DRLDRL.
struct Shape {
  unsigned n, b;
};
const Shape shapes[] = {{1, 0}, {1, 1}, {3, 1}, {4, 2},  {5, 5}, {6, 2},
                        {7, 3}, {8, 4}, {9, 8}, {13, 6}, {17, 1}};

template <class T> class Monomials : public testing::Test {
protected:
  std::mt19937_64 rng{runtime_test_seed()};

  unsigned below(unsigned k) { return static_cast<unsigned>(rng() % k); }

  // Small sparse exponents, or a few exponents adding up to just under the bound of a block.
  Exps random_exps(const Shape &s) {
    Exps e(s.n, 0);
    if (s.n == 0)
      return e;
    switch (below(3)) {
    case 0:
      for (unsigned &x : e)
        x = below(4) == 0 ? below(4) : 0;
      break;
    case 1:
      for (unsigned &x : e)
        x = below(T::bound / 2);
      break;
    default: {
      // Pure power or a few fat exponents right at the limit.
      const unsigned i = below(s.n);
      e[i] = T::bound - 1 - below(3);
      if (below(2) == 0 && s.n > 1) {
        const unsigned j = below(s.n);
        e[j] = below(3);
      }
    }
    }
    // Bring every block under the bound by shaving the largest exponents.
    while (!T::fits(e, s.b))
      *std::max_element(e.begin(), e.end()) /= 2;
    return e;
  }

  std::vector<uint64_t> make(const Exps &e) {
    std::vector<uint64_t> m(T::P::words() + 1, 0xDEADBEEFull);
    T::P::one(m.data());
    for (unsigned i = 0; i < e.size(); ++i)
      T::P::set(m.data(), e[i], i);
    return m;
  }
};

using Types = testing::Types<DexpType, LexpType, DrlType>;
TYPED_TEST_SUITE(Monomials, Types);

uint32_t ref_hash(const std::vector<uint64_t> &w, unsigned bits, uint32_t M) {
  const unsigned per = 64 / bits;
  const auto lane = [&](unsigned s) {
    return static_cast<uint32_t>((w[s / per] >> (bits * (s % per))) & ((1u << bits) - 1));
  };
  if (w.empty())
    return 0;
  uint32_t h = lane(per * w.size() - 1);
  for (unsigned s = per * w.size() - 1; s-- > 0;)
    h = (h * (1u << bits) + lane(s)) % M;
  return h;
}

uint32_t ref_Hash(const std::vector<uint64_t> &w, uint32_t seed) {
  int64_t sum = seed;
  for (uint64_t x : w)
    sum += static_cast<int64_t>(x) % 16777213;
  return static_cast<uint32_t>(sum) % 16777213u;
}

TYPED_TEST(Monomials, AgreeWithPlainExponentArrays) {
  using T = TypeParam;
  using P = typename T::P;
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  for (const Shape &s : shapes) {
    T::layout(s.n, s.b);
    SCOPED_TRACE("n=" + std::to_string(s.n) + " b=" + std::to_string(s.b));
    const unsigned w = P::words();
    for (int round = 0; round < 400; ++round) {
      const Exps ea = this->random_exps(s);
      Exps eb = this->random_exps(s);
      if (round % 5 == 0)
        eb = ea; // equal monomials
      if (round % 7 == 0)
        for (unsigned i = 0; i < s.n; ++i)
          eb[i] = std::min(eb[i], ea[i]); // a divisor
      const auto a = this->make(ea), b = this->make(eb);
      // Layout, equality and access.
      const auto pa = T::pack(ea, s.b);
      ASSERT_EQ(pa.size(), w);
      ASSERT_TRUE(std::equal(pa.begin(), pa.end(), a.begin()));
      ASSERT_EQ(a[w], 0xDEADBEEFull) << "wrote past the monomial";
      for (unsigned i = 0; i < s.n; ++i)
        ASSERT_EQ(P::get(a.data(), i), ea[i]);
      ASSERT_EQ(P::eq(a.data(), b.data()), ea == eb);
      ASSERT_EQ(P::is_one(a.data()), std::all_of(ea.begin(), ea.end(), [](unsigned x) { return x == 0; }));
      // Order, in the term order and in the reversed-word comparison.
      const int order = T::order(ea, eb, s.b);
      ASSERT_EQ(P::compare(a.data(), b.data()), order);
      ASSERT_EQ(P::compare(b.data(), a.data()), -order);
      // Divisibility, both word-wise and lane by lane.
      bool b_divides_a = true;
      for (unsigned i = 0; i < s.n; ++i)
        b_divides_a &= eb[i] <= ea[i];
      ASSERT_EQ(P::divides(b.data(), a.data()), b_divides_a);
      // Quotient.
      if (b_divides_a) {
        Exps q(s.n);
        for (unsigned i = 0; i < s.n; ++i)
          q[i] = ea[i] - eb[i];
        auto r = this->make(q);
        P::div(r.data(), a.data(), b.data());
        ASSERT_EQ(r, this->make(q));
      }
      // Product, lcm and gcd where they stay in range.
      Exps prod(s.n), lcm(s.n), gcd(s.n);
      for (unsigned i = 0; i < s.n; ++i)
        prod[i] = ea[i] + eb[i], lcm[i] = std::max(ea[i], eb[i]), gcd[i] = std::min(ea[i], eb[i]);
      auto r = this->make(gcd);
      P::gcd(r.data(), a.data(), b.data());
      ASSERT_EQ(r, this->make(gcd));
      if (T::fits(lcm, s.b)) {
        P::lcm(r.data(), a.data(), b.data());
        ASSERT_EQ(r, this->make(lcm));
        ASSERT_TRUE(P::divides(a.data(), r.data()));
      }
      if (T::fits(prod, s.b)) {
        P::mul(r.data(), a.data(), b.data());
        ASSERT_EQ(r, this->make(prod));
        ASSERT_TRUE(P::eq_mul(r.data(), a.data(), b.data()));
        for (const uint32_t M : {16777213u, 1000003u, 65521u})
          ASSERT_EQ(P::hash(a.data(), b.data(), M), P::hash(r.data(), M)) << M;
        // In place: the output may be an operand.
        auto c = a;
        P::mul(c.data(), c.data(), b.data());
        ASSERT_EQ(c, r);
      }
      // Pure powers.
      unsigned nonzero = 0, var = 0;
      for (unsigned i = 0; i < s.n; ++i)
        if (ea[i] != 0)
          ++nonzero, var = i;
      unsigned e = 12345;
      const int power = P::is_power(a.data(), e);
      ASSERT_EQ(power, nonzero == 1 ? static_cast<int>(var) : -1);
      if (nonzero == 1) {
        ASSERT_EQ(e, ea[var]);
      }
      // Degree and hashes.
      unsigned degree = 0;
      for (unsigned x : ea)
        degree += x;
      ASSERT_EQ(P::degree(a.data()), degree);
      for (const uint32_t M : {16777213u, 1000003u, 65521u, 7u})
        ASSERT_EQ(P::hash(a.data(), M), ref_hash(pa, T::bits, M)) << M;
      ASSERT_EQ(P::Hash(a.data(), 99), ref_Hash(pa, 99));
    }
  }
}

TYPED_TEST(Monomials, ResultsReachingTheLimitAreFatal) {
  using T = TypeParam;
  using P = typename T::P;
  T::layout(6, 3); // variables 3, 4 and 5 form block 2 of DRLDRL
  const unsigned half = T::bound / 2;
  const auto under = this->make({0, 0, 0, 0, half, 0}), over = this->make({0, 0, 0, 0, half - 1, 0});
  const auto x3 = this->make({0, 0, 0, half, 0, 0});
  const std::string message = "Exponent or degree reaching " + std::to_string(T::bound) + " in " + P::name;
  // Right under the bound is fine.
  auto r = this->make(Exps(6, 0));
  P::mul(r.data(), under.data(), over.data());
  EXPECT_EQ(P::get(r.data(), 4), T::bound - 1);
  EXPECT_FATAL(P::mul(r.data(), under.data(), under.data()), message);
  EXPECT_FATAL(P::set(r.data(), T::bound, 0), message);
  if (T::has_degree) {
    // The exponents fit but the degree of the lcm does not.
    EXPECT_FATAL(P::lcm(r.data(), under.data(), x3.data()), message);
    EXPECT_FATAL(P::set(r.data(), 1, 3), message);
  }
}

} // namespace
