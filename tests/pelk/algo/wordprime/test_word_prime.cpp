// Univariate arithmetic modulo a word prime: residues, the exact dot products, and the polynomial
// routines against Singular's answers.
#include "pelk/algo/wordprime/word_prime.h"

#include <gtest/gtest.h>

#include "tests/pelk/algo/wordprime/word_prime_support.h"

namespace {

using namespace wp_test;

const uint32_t kPrimes[] = {65521, 2147483647, 4294967291u};

TEST(WordPrimeResidues, InverseTimesValueIsOne) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  for (uint32_t p : kPrimes) {
    uint32_t prime = p;
    use_prime(&prime);
    for (uint32_t a : {1u, 2u, p - 1, p / 2}) {
      EXPECT_EQ(static_cast<unsigned __int128>(a) * wp::INV_2args(a, p) % p, 1u) << a << " mod " << p;
    }
    for (int i = 0; i < 200; ++i) {
      const uint32_t a = 1 + static_cast<uint32_t>(rng() % (p - 1));
      EXPECT_EQ(static_cast<unsigned __int128>(a) * wp::INV_2args(a, p) % p, 1u) << a << " mod " << p;
    }
    EXPECT_EQ(wp::NEG(0, p), 0u);
    EXPECT_EQ(wp::NEG(1, p), p - 1);
  }
}

TEST(WordPrimeResidues, InverseOfZeroReportsAndClearsTheFlag) {
  uint32_t p = 65521;
  use_prime(&p);
  testing::internal::CaptureStderr();
  EXPECT_EQ(wp::INV_2args(0, p), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Le facteur 0 -> 65521 a ete trouve !\n");
  EXPECT_EQ(wp::modulo_ok, 0);
  use_prime(&p);
  EXPECT_EQ(wp::modulo_ok, 1);
}

// Every kernel the processor offers, with the worst operands: (p - 1)^2 summed n times is n mod p.
TEST(WordPrimeDot, EveryKernelSumsWorstCaseProductsExactly) {
  const int saved = wp::dot_kernel_limit;
  for (int limit : {0, 1, 2}) {
    wp::dot_kernel_limit = limit;
    wp::reset_dot_kernel();
    for (uint32_t p : kPrimes) {
      for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{15}, size_t{16}, size_t{17},
                       size_t{1000}, size_t{4099}, size_t{70000}}) {
        const std::vector<uint32_t> a(n, p - 1);
        EXPECT_EQ(wp::dot_mod(a.data(), a.data(), n, p), n % p)
            << "limit " << limit << " p " << p << " n " << n;
      }
    }
  }
  wp::dot_kernel_limit = saved;
  wp::reset_dot_kernel();
}

TEST(WordPrimeDot, EveryKernelMatchesWideIntegerSums) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  const int saved = wp::dot_kernel_limit;
  for (int limit : {0, 1, 2}) {
    wp::dot_kernel_limit = limit;
    wp::reset_dot_kernel();
    for (uint32_t p : kPrimes) {
      for (size_t n : {size_t{3}, size_t{31}, size_t{257}, size_t{3001}}) {
        std::vector<uint32_t> a(n), b(n);
        unsigned __int128 sum = 0;
        for (size_t i = 0; i < n; ++i) {
          a[i] = static_cast<uint32_t>(rng() % p);
          b[i] = static_cast<uint32_t>(rng() % p);
          sum += static_cast<unsigned __int128>(a[i]) * b[i];
        }
        EXPECT_EQ(wp::dot_mod(a.data(), b.data(), n, p), static_cast<uint32_t>(sum % p)) << limit << " " << p;
      }
    }
  }
  wp::dot_kernel_limit = saved;
  wp::reset_dot_kernel();
}

TEST(WordPrimeDot, ThreeWordReductionOfExtremeAndRandomSums) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  struct Case {
    uint64_t low;
    uint32_t carry;
  };
  std::vector<Case> cases = {{0, 0}, {~uint64_t{0}, 0}, {~uint64_t{0}, ~uint32_t{0}}, {12345, 1}, {0, 7}};
  for (int i = 0; i < 300; ++i)
    cases.push_back({rng(), i % 3 == 0 ? 0u : static_cast<uint32_t>(rng())});
  for (uint32_t p : {2u, 3u, 65521u, 2147483647u, 4294967291u})
    for (Case c : cases) {
      const unsigned __int128 v = (static_cast<unsigned __int128>(c.carry) << 64) | c.low;
      ASSERT_EQ(wp::reduce96(c.low, c.carry, p), static_cast<uint32_t>(v % p))
          << c.low << " " << c.carry << " " << p;
    }
}

// The balanced form of x, written out independently of the kernels.
int64_t signed_residue(uint32_t x, uint32_t p) { return x > p / 2 ? int64_t{x} - p : int64_t{x}; }

TEST(WordPrimeBlocks, BalanceOnEveryKernel) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  const uint32_t primes[] = {65521u, 2147483659u, 4294967291u};
  on_every_kernel(primes, [&](int limit, uint32_t p) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{19}}) {
      std::vector<uint32_t> in(n);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t edges[] = {0, 1, p / 2, p / 2 + 1, p - 1};
        in[i] = i < 5 ? edges[i] : static_cast<uint32_t>(rng() % p);
      }
      std::vector<int32_t> out(n + 1, 77);
      wp::balance(out.data(), in.data(), n, p);
      for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(out[i], signed_residue(in[i], p)) << "limit " << limit << " p " << p << " x " << in[i];
      EXPECT_EQ(out[n], 77) << "written past the end";
    }
  });
}

// block_residues against sums of 128-bit products of the plain residues: the entries and the vector
// at the largest magnitudes of either sign, so that the kept sums reach their bounds, over lengths
// that leave a column without a partner, over several blocks, and past the 2^16 columns after which
// the kernel starts its sums afresh.
TEST(WordPrimeBlocks, ResiduesMatchWideSumsOnEveryKernel) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  enum Fill { same_sign, opposite_sign, mixed };
  struct Case {
    size_t D, count;
    Fill fill;
  };
  const Case cases[] = {
      {1, 1, mixed},      {2, 2, same_sign},         {3, 1, opposite_sign}, {17, 3, mixed},
      {64, 2, same_sign}, {101, 2, opposite_sign},   {20001, 1, same_sign}, {20000, 1, opposite_sign},
      {513, 11, mixed},   {65539, 1, opposite_sign}, {262145, 1, same_sign}};
  // 2 and 3: the even prime, whose sums are taken whole, and the least odd one.
  const uint32_t primes[] = {2u, 3u, 65521u, 2147483659u, 4294967291u};
  const size_t long_case = 100000;
  on_every_kernel(primes, [&](int limit, uint32_t p) {
    // The balanced (p - 1) / 2 and -(p - 1) / 2.
    const uint32_t top = p / 2, bottom = (p / 2 + 1) % p;
    for (const Case &c : cases) {
      if (c.D > long_case && p != primes[4])
        continue; // the longest sums once per kernel, with the largest products
      std::vector<uint32_t> x(c.D), entries(c.count * 16 * c.D);
      const auto pick = [&](Fill f, bool row_side) {
        if (f == same_sign)
          return top;
        if (f == opposite_sign)
          return row_side ? top : bottom;
        const uint32_t choice[] = {top, bottom, p - 1, 0, static_cast<uint32_t>(rng() % p)};
        return choice[rng() % 5];
      };
      for (auto &v : x)
        v = pick(c.fill, false);
      for (auto &v : entries)
        v = pick(c.fill, true);
      // Column j of block b at 16 (b D + j): the packed layout of the Krylov matrix.
      std::vector<int32_t> blocks(entries.size()), src(c.D);
      for (size_t i = 0; i < entries.size(); ++i)
        blocks[i] = static_cast<int32_t>(signed_residue(entries[i], p));
      for (size_t j = 0; j < c.D; ++j)
        src[j] = static_cast<int32_t>(signed_residue(x[j], p));
      std::vector<uint32_t> out(c.count * 16 + 1, 77);
      wp::block_residues(blocks.data(), c.count, static_cast<ptrdiff_t>(16 * c.D), 16, src.data(), c.D,
                         wp::SumModulus(p), out.data());
      for (size_t b = 0; b < c.count; ++b) {
        unsigned __int128 sum[16] = {};
        for (size_t j = 0; j < c.D; ++j)
          for (size_t t = 0; t < 16; ++t)
            sum[t] += static_cast<unsigned __int128>(entries[16 * (b * c.D + j) + t]) * x[j];
        for (size_t t = 0; t < 16; ++t)
          ASSERT_EQ(out[16 * b + wp::block_slot(t)], static_cast<uint32_t>(sum[t] % p))
              << "limit " << limit << " p " << p << " D " << c.D << " block " << b << " row " << t;
      }
      EXPECT_EQ(out.back(), 77u) << "written past the end";
    }
  });
}

TEST(WordPrimePolynomials, SmallCases) {
  uint32_t p = 65521;
  use_prime(&p);
  std::vector<uint32_t> w{1, 2, 3, 0};
  EXPECT_EQ(wp::reverse(w.data(), 3), 3);
  EXPECT_EQ(w, (std::vector<uint32_t>{0, 3, 2, 1}));
  EXPECT_EQ(wp::reverse(w.data(), -1), -1);
  EXPECT_EQ(w, (std::vector<uint32_t>{0, 3, 2, 1}));
  const std::vector<uint32_t> zero(5, 0);
  EXPECT_EQ(wp::pol_degree(zero.data(), 4), -1);

  std::vector<uint32_t> P{1, 77, 77}, Q{1};
  int dP = 0;
  const uint32_t one = 1;
  wp::comb_lin(P.data(), Q.data(), 2, &one, &dP, 0);
  EXPECT_EQ(dP, 2);
  EXPECT_EQ(P, (std::vector<uint32_t>{1, 0, 1}));
  // A cancelled top coefficient lowers the degree to the highest nonzero one.
  std::vector<uint32_t> R{5, 0, 3}, S{1};
  int dR = 2;
  const uint32_t minus3 = p - 3;
  wp::comb_lin(R.data(), S.data(), 2, &minus3, &dR, 0);
  EXPECT_EQ(dR, 0);

  std::vector<uint32_t> s{1, 2};
  EXPECT_EQ(wp::shift_X(s.data(), 0), 1);
  EXPECT_EQ(s, (std::vector<uint32_t>{0, 1}));

  // (x - 1)^2 = x^2 - 2x + 1
  std::vector<uint32_t> f{1, p - 2, 1};
  int flag = 0;
  EXPECT_EQ(wp::sqr_free(f.data(), 2, 0, &flag), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(f[0], p - 1);
  EXPECT_EQ(f[1], 1u);
}

// On every kernel, with sizes around the block height of 16 and half the factors at extremes.
TEST(WordPrimePolynomials, TruncatedProductMatchesSchoolbook) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  on_every_kernel(kPrimes, [&](int limit, uint32_t p) {
    for (int round = 0; round < 20; ++round) {
      const int dP = static_cast<int>(rng() % 40) - 1, dQ = static_cast<int>(rng() % 40) - 1;
      const int b = static_cast<int>(rng() % 90);
      std::vector<uint32_t> P(dP + 1), Q(dQ + 1);
      // p - 1, and the residues of largest magnitude of either sign in the balanced form.
      const auto factor = [&] {
        const uint32_t edges[] = {p - 1, p / 2, p / 2 + 1};
        return rng() % 2 ? edges[rng() % 3] : static_cast<uint32_t>(rng() % p);
      };
      for (auto &c : P)
        c = factor();
      for (auto &c : Q)
        c = factor();
      std::vector<uint32_t> want(b, 0);
      for (int i = 0; i <= dP; ++i)
        for (int j = 0; j <= dQ; ++j)
          if (i + j < b)
            want[i + j] =
                static_cast<uint32_t>((want[i + j] + static_cast<unsigned __int128>(P[i]) * Q[j]) % p);
      std::vector<uint32_t> out(b + 1, 99);
      int d = 7;
      wp::mul_tronquer(out.data(), &d, P.data(), dP, Q.data(), dQ, b);
      out.resize(b);
      EXPECT_EQ(out, want) << "limit " << limit << " p " << p;
      EXPECT_EQ(d, static_cast<int>(trimmed(want).size()) - 1);
    }
  });
}

// Scales c so that its top coefficient is 1.
std::vector<uint32_t> monic(std::vector<uint32_t> c, uint32_t p) {
  c = trimmed(c);
  if (c.empty())
    return c;
  const uint32_t u = wp::INV_2args(c.back(), p);
  for (auto &x : c)
    x = wp::mul_mod(x, u, p);
  return c;
}

TEST(WordPrimePolynomials, AgreeWithSingular) {
  const std::vector<UnivariateCase> cases = univariate_cases();
  ASSERT_FALSE(cases.empty());
  int seen = 0;
  for (const UnivariateCase &c : cases) {
    SCOPED_TRACE(c.op + " mod " + std::to_string(c.p) + " case " + std::to_string(seen++));
    uint32_t p = c.p;
    use_prime(&p);
    std::vector<uint32_t> a = c.polys[0];
    const int na = static_cast<int>(a.size()) - 1;
    if (c.op == "gcd" || c.op == "extgcd") {
      std::vector<uint32_t> b = c.polys[1];
      const int nb = static_cast<int>(b.size()) - 1;
      const std::vector<uint32_t> &g = c.polys[2];
      a.resize(na + nb + 2, 0);
      b.resize(na + nb + 2, 0);
      int dA = na, dB = nb;
      if (c.op == "gcd") {
        wp::gcd(a.data(), &dA, b.data(), &dB);
        a.resize(dA + 1);
        EXPECT_EQ(monic(a, p), g);
        // The cofactor is a constant multiple of a / gcd.
        EXPECT_EQ(dB, na - dA);
      } else {
        wp::egcd(a.data(), &dA, b.data(), &dB, static_cast<int>(g.size()) - 1);
        ASSERT_EQ(dA, static_cast<int>(g.size()) - 1);
        const uint32_t u = wp::INV_2args(a[dA], p);
        std::vector<uint32_t> r(a.begin(), a.begin() + dA + 1), t(b.begin(), b.begin() + dB + 1);
        for (auto &x : r)
          x = wp::mul_mod(x, u, p);
        for (auto &x : t)
          x = wp::mul_mod(x, u, p);
        EXPECT_EQ(r, g);
        EXPECT_EQ(trimmed(t), c.polys[3]);
      }
    } else if (c.op == "rem") {
      const std::vector<uint32_t> &F = c.polys[1];
      std::vector<uint32_t> out(F.size(), 0);
      const int d = wp::rem(a.data(), na, F.data(), static_cast<int>(F.size()) - 1, out.data());
      out.resize(d + 1);
      EXPECT_EQ(out, c.polys[2]);
      const int d2 = wp::rem_d(a.data(), na, F.data(), static_cast<int>(F.size()) - 1);
      EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.begin() + d2 + 1), c.polys[2]);
    } else if (c.op == "sqrfree") {
      int flag = 0;
      const int d = wp::sqr_free(a.data(), na, 0, &flag);
      a.resize(d + 1);
      EXPECT_EQ(a, c.polys[1]);
      EXPECT_EQ(flag, d != na ? 1 : 0);
    } else {
      ADD_FAILURE() << "unknown operation " << c.op;
    }
  }
}

// Extended Euclid by plain long division with % arithmetic: the first remainder of degree at most
// stop and the cofactor U of B with U B = remainder modulo A (no normalisation, as egcd).
std::pair<std::vector<uint64_t>, std::vector<uint64_t>>
plain_egcd(std::vector<uint64_t> A, std::vector<uint64_t> B, int stop, uint64_t p) {
  const auto trim = [](std::vector<uint64_t> &f) {
    while (!f.empty() && f.back() == 0)
      f.pop_back();
  };
  const auto power = [p](uint64_t b, uint64_t e) {
    uint64_t r = 1;
    for (; e; e >>= 1, b = b * b % p)
      if (e & 1)
        r = r * b % p;
    return r;
  };
  std::vector<uint64_t> U0, U1{1};
  trim(A);
  trim(B);
  while (static_cast<int>(B.size()) - 1 > stop) {
    std::vector<uint64_t> R = A, q(A.size() >= B.size() ? A.size() - B.size() + 1 : 0, 0);
    const uint64_t inv = power(B.back(), p - 2);
    for (size_t k = q.size(); k-- > 0;) {
      q[k] = R[k + B.size() - 1] * inv % p;
      for (size_t j = 0; j < B.size(); ++j)
        R[k + j] = (R[k + j] + (p - q[k]) * B[j]) % p;
    }
    trim(R);
    std::vector<uint64_t> U2(std::max(U0.size(), q.size() + U1.size()), 0);
    std::copy(U0.begin(), U0.end(), U2.begin());
    for (size_t k = 0; k < q.size(); ++k)
      for (size_t j = 0; j < U1.size(); ++j)
        U2[k + j] = (U2[k + j] + (p - q[k]) * U1[j]) % p;
    trim(U2);
    A = std::move(B);
    B = std::move(R);
    U0 = std::move(U1);
    U1 = std::move(U2);
  }
  return {B, U1};
}

// Euclid runs long enough for every lane kernel, on the shape of the Pade problems (x^n against n
// random terms), on a general pair, on a divisor of low degree (quotients of high degree) and on a
// dividend of lower degree than the divisor (its first remainder is the dividend), modulo primes up
// to 2^32.
TEST(WordPrimePolynomials, EgcdMatchesPlainLongDivisionOnEveryKernel) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  on_every_kernel(kPrimes, [&](int limit, uint32_t p) {
    for (int n : {9, 40, 131}) {
      for (int shape = 0; shape < 4; ++shape) {
        std::vector<uint32_t> a(n + 2, 0), b(n + 2, 0);
        const int nb = shape == 2 ? n / 3 : n - 1;
        const int na = shape == 3 ? n / 2 : n;
        if (shape == 0)
          a[n] = 1;
        else
          for (int i = 0; i <= na; ++i)
            a[i] = 1 + static_cast<uint32_t>(rng() % (p - 1));
        for (int i = 0; i <= nb; ++i)
          b[i] = rng() % 4 == 0 ? p - 1 : static_cast<uint32_t>(rng() % p);
        b[nb] = 1 + static_cast<uint32_t>(rng() % (p - 1));
        const int stop = shape == 2 ? nb / 2 : shape == 3 ? n / 4 : n / 2;
        const auto want = plain_egcd(std::vector<uint64_t>(a.begin(), a.begin() + n + 1),
                                     std::vector<uint64_t>(b.begin(), b.begin() + nb + 1), stop, p);
        int dA = n, dB = nb;
        wp::egcd(a.data(), &dA, b.data(), &dB, stop);
        EXPECT_EQ(std::vector<uint64_t>(a.begin(), a.begin() + dA + 1), want.first)
            << "limit " << limit << " p " << p << " n " << n << " shape " << shape;
        EXPECT_EQ(std::vector<uint64_t>(b.begin(), b.begin() + dB + 1), want.second)
            << "limit " << limit << " p " << p << " n " << n << " shape " << shape;
      }
    }
  });
}

TEST(WordPrimePolynomials, DisplayForms) {
  const std::vector<uint32_t> w{3, 2, 1};
  struct Case {
    const char *name;
    int m;
    const char *text;
  };
  const Case cases[] = {{"x", 3, "1 *x^2+2 *x^1+3 \n"},
                        {nullptr, 3, "3 +2 *x^1+1 *x^2\n"},
                        {"y", 0, "\n"},
                        {nullptr, 1, "3 \n"}};
  for (const Case &c : cases) {
    wp::w_lvars = c.name;
    testing::internal::CaptureStdout();
    wp::display_poly(w.data(), c.m);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
  wp::w_lvars = nullptr;
}

} // namespace
