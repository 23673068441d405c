// Minimal polynomials of sequences and Hankel solving, against plain Gaussian elimination and sequences
// built from a known recurrence.
#include "pelk/algo/wordprime/hankel.h"

#include <gtest/gtest.h>

#include "tests/pelk/algo/wordprime/word_prime_support.h"

namespace {

using namespace wp_test;

const uint32_t kPrimes[] = {65521, 2147483647, 4294967291u};

uint32_t mulm(uint32_t a, uint32_t b, uint32_t p) { return static_cast<uint32_t>(uint64_t{a} * b % p); }

// count terms of the sequence with the monic recurrence P (P[L] = 1) from the given first L terms.
std::vector<uint32_t> recurrent(const std::vector<uint32_t> &P, std::vector<uint32_t> s, int count,
                                uint32_t p) {
  const size_t L = P.size() - 1;
  while (static_cast<int>(s.size()) < count) {
    uint64_t next = 0;
    const size_t i = s.size() - L;
    for (size_t k = 0; k < L; ++k)
      next = (next + uint64_t{p - P[k]} * s[i + k]) % p;
    s.push_back(static_cast<uint32_t>(next));
  }
  return s;
}

// Solution of the square system A w = r by Gaussian elimination; empty when A is singular.
std::vector<uint32_t> solve_plain(std::vector<std::vector<uint32_t>> A, std::vector<uint32_t> r, uint32_t p) {
  const size_t n = r.size();
  for (size_t c = 0; c < n; ++c) {
    size_t piv = c;
    while (piv < n && A[piv][c] == 0)
      ++piv;
    if (piv == n)
      return {};
    std::swap(A[piv], A[c]);
    std::swap(r[piv], r[c]);
    const uint32_t u = staircase::inverse(A[c][c], p);
    for (size_t k = c; k < n; ++k)
      A[c][k] = mulm(A[c][k], u, p);
    r[c] = mulm(r[c], u, p);
    for (size_t i = 0; i < n; ++i)
      if (i != c && A[i][c] != 0) {
        const uint32_t f = A[i][c];
        for (size_t k = c; k < n; ++k)
          A[i][k] = static_cast<uint32_t>((A[i][k] + uint64_t{p - f} * A[c][k]) % p);
        r[i] = static_cast<uint32_t>((r[i] + uint64_t{p - f} * r[c]) % p);
      }
  }
  return r;
}

TEST(Hankel, PowersOfTwo) {
  for (uint32_t p : kPrimes) {
    uint32_t prime = p;
    use_prime(&prime);
    std::vector<uint32_t> s;
    for (uint64_t v = 1, i = 0; i < 16; ++i, v = v * 2 % p)
      s.push_back(static_cast<uint32_t>(v));
    for (int b : {1, 3, 8}) {
      std::vector<uint32_t> out(b + 2, 7);
      int L = -5;
      EXPECT_EQ(wp::algo_AD_part1(s.data(), b, out.data(), &L), 1);
      EXPECT_EQ(L, 1);
      EXPECT_EQ(out[0], p - 2);
      EXPECT_EQ(out[1], 1u);
      for (int i = 2; i < b + 2; ++i)
        EXPECT_EQ(out[i], 0u);
    }
    std::vector<uint32_t> K(5, 9);
    int dK = -5;
    EXPECT_EQ(wp::berlekamp(s.data(), 4, K.data(), &dK), 1);
    EXPECT_EQ(dK, 1);
    EXPECT_EQ(K[0], 1u);
    EXPECT_EQ(K[1], p - 2);
  }
}

// Recurrences of every kind that matters: a root at 0 (P(0) = 0), roots summing to 0 (no x^(L-1)
// term), a repeated root, the zero sequence's recurrence 1 (L = 0) and random ones.
TEST(Hankel, MinimalPolynomialOfKnownRecurrences) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  for (uint32_t p : kPrimes) {
    uint32_t prime = p;
    use_prime(&prime);
    std::vector<std::vector<uint32_t>> recurrences = {
        {0, p - 1, 1}, // x^2 - x
        {p - 2, 0, 1}, // x^2 - 2
        {0, 0, 5, 1},  // x^3 + 5x^2
        {1, p - 2, 1}, // (x - 1)^2
        {1},           // the zero sequence
        {0, 1},        // x
    };
    for (int L : {1, 4, 17, 40}) {
      std::vector<uint32_t> P(L + 1, 1);
      for (int i = 0; i < L; ++i)
        P[i] = static_cast<uint32_t>(rng() % p);
      recurrences.push_back(P);
    }
    for (const auto &P : recurrences) {
      const int L = static_cast<int>(P.size()) - 1;
      std::vector<uint32_t> start(L);
      for (auto &c : start)
        c = static_cast<uint32_t>(rng() % p);
      if (L > 0)
        start[0] = 1 + static_cast<uint32_t>(rng() % (p - 1)); // every root visible from these terms
      for (int b : {L, L + 3}) {
        if (b < 1)
          continue;
        const std::vector<uint32_t> s = recurrent(P, start, 2 * b, p);
        std::vector<uint32_t> out(b + 2, 0);
        int got = -1;
        wp::algo_AD_part1(s.data(), b, out.data(), &got);
        // Generic first terms make the recurrence minimal (checked by Gaussian elimination below).
        EXPECT_EQ(got, L) << "p " << p << " L " << L;
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + L + 1), P) << "p " << p << " L " << L;
        std::vector<uint32_t> K(2 * b + 1, 0);
        int dK = -1;
        const int lin = wp::berlekamp(s.data(), 2 * b, K.data(), &dK);
        ASSERT_EQ(lin, L);
        std::vector<uint32_t> fromK(L + 1, 0);
        for (int i = 0; i <= dK; ++i)
          fromK[L - i] = K[i];
        EXPECT_EQ(fromK, P) << "p " << p << " L " << L;
        EXPECT_EQ(wp::modulo_ok, 1);
      }
    }
  }
}

TEST(Hankel, SolveMatchesGaussianElimination) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  for (uint32_t p : kPrimes) {
    uint32_t prime = p;
    use_prime(&prime);
    for (int n : {0, 1, 2, 5, 12, 33}) {
      std::vector<uint32_t> s(2 * n + 2);
      for (auto &c : s)
        c = static_cast<uint32_t>(rng() % p);
      std::vector<std::vector<uint32_t>> H(n + 1, std::vector<uint32_t>(n + 1));
      for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
          H[i][j] = s[i + j];
      std::vector<uint32_t> A1(n + 2), A2(n + 2);
      int d1 = -1, d2 = -1;
      ASSERT_EQ(wp::algo_AD(s.data(), n, A1.data(), &d1, A2.data(), &d2), 1) << n;
      const std::vector<uint32_t> A1_before = A1, A2_before = A2;
      // One solver for every round: what it keeps from a right-hand side must not leak into the next.
      wp::HankelSolver solver(A1.data(), A2.data(), n);
      for (int round = 0; round < 4; ++round) {
        std::vector<uint32_t> r(n + 1);
        if (round == 0) // the continuation of the sequence: the recurrence itself
          std::copy(s.begin() + n + 1, s.begin() + 2 * n + 2, r.begin());
        else if (round == 2)
          std::fill(r.begin(), r.end(), 0u);
        else
          for (auto &c : r)
            c = static_cast<uint32_t>(rng() % p);
        const std::vector<uint32_t> want = solve_plain(H, r, p);
        ASSERT_FALSE(want.empty());
        for (bool shared : {false, true}) {
          std::vector<uint32_t> y(n + 1, 5), r_copy = r;
          int e = -7;
          if (shared)
            solver.solve(y.data(), &e, r_copy.data());
          else
            wp::SOLVE(y.data(), &e, A1.data(), d1, A2.data(), d2, r_copy.data(), n, n);
          std::vector<uint32_t> w(y.rbegin(), y.rend());
          EXPECT_EQ(w, want) << "p " << p << " n " << n << " round " << round << " shared " << shared;
          EXPECT_EQ(e, static_cast<int>(trimmed(y).size()) - 1);
          EXPECT_EQ(r_copy, std::vector<uint32_t>(r.rbegin(), r.rend()));
          EXPECT_EQ(A1, A1_before);
          EXPECT_EQ(A2, A2_before);
        }
      }
    }
  }
}

// H v for the Hankel matrix H = (s_{i+j}) of size v.size().
std::vector<uint32_t> hankel_times(const std::vector<uint32_t> &s, const std::vector<uint32_t> &v,
                                   uint32_t p) {
  std::vector<uint32_t> r(v.size(), 0);
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t j = 0; j < v.size(); ++j)
      r[i] = static_cast<uint32_t>((r[i] + uint64_t{s[i + j]} * v[j]) % p);
  return r;
}

// The degree of the first remainder of degree at most stop in Euclid's algorithm on x^N and
// t_0 + t_1 x + ... + t_{N-1} x^(N-1), by plain long division.
int euclid_stop_degree(const std::vector<uint32_t> &t, int stop, uint32_t p) {
  std::vector<uint64_t> a(t.size() + 1, 0), b(t.begin(), t.end());
  a.back() = 1;
  const auto degree = [](const std::vector<uint64_t> &v) {
    int d = static_cast<int>(v.size()) - 1;
    while (d >= 0 && v[d] == 0)
      --d;
    return d;
  };
  while (degree(b) > stop) {
    const int db = degree(b);
    const uint64_t inv = staircase::inverse(static_cast<uint32_t>(b[db]), p);
    for (int da = degree(a); da >= db; da = degree(a)) {
      const uint64_t q = a[da] * inv % p;
      for (int j = 0; j <= db; ++j)
        a[da - db + j] = (a[da - db + j] + (p - q) * b[j]) % p;
    }
    std::swap(a, b);
  }
  return degree(b);
}

// The cofactors of s_0 .. s_2n are the end columns of the inverse of H = (s_{i+j}): H (A1 reversed) =
// e_0 and H A2 = e_n, which a regular H must give, whatever the Euclid run, and a singular one may give
// only where they hold; a run said to show H regular must be right. On a regular H the recurrence from
// the cofactors is the solution of H w = (s_{n+1} .. s_{2n+1}). Random sequences over tiny primes meet
// the degenerate runs (a cofactor vanishing at 0, a last quotient of degree two, no step at all,
// singular matrices) that the large ones miss.
TEST(Hankel, CofactorsAreTheEndColumnsOfTheInverse) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  struct Case {
    uint32_t p;
    int n;
    int count;               // random sequences when s is empty
    std::vector<uint32_t> s; // else this one, 2n + 2 terms
  };
  const Case cases[] = {
      {7, 1, 300, {}},
      {7, 2, 600, {}},
      {7, 3, 600, {}},
      {11, 4, 400, {}},
      {5, 6, 400, {}},
      {65521, 12, 5, {}},
      {2147483647, 33, 3, {}},
      {4294967291u, 80, 2, {}},
      {65521, 2, 1, {5, 1, 2, 4, 3, 8}},       // regular, the inverse's corner (n, 0) zero: A1(0) = 0
      {65521, 3, 1, {0, 0, 0, 1, 0, 0, 0, 2}}, // H the reversal, S = x^n: the run takes no step
      {65521, 0, 1, {9, 4}},
  };
  for (const Case &c : cases) {
    uint32_t prime = c.p;
    use_prime(&prime);
    const int n = c.n;
    for (int k = 0; k < c.count; ++k) {
      std::vector<uint32_t> s = c.s;
      if (s.empty())
        for (int i = 0; i <= 2 * n + 1; ++i)
          s.push_back(static_cast<uint32_t>(rng() % c.p));
      std::vector<std::vector<uint32_t>> H(n + 1, std::vector<uint32_t>(n + 1));
      for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
          H[i][j] = s[i + j];
      std::vector<uint32_t> e0(n + 1, 0), en(n + 1, 0);
      e0[0] = en[n] = 1;
      const std::vector<uint32_t> first = solve_plain(H, e0, c.p), last = solve_plain(H, en, c.p);
      std::vector<uint32_t> A1(n + 2, 3), A2(n + 2, 3);
      int d1 = -9, d2 = -9;
      bool regular = false;
      wp::modulo_ok = 1;
      const int got = wp::hankel_cofactors(s.data(), n, A1.data(), &d1, A2.data(), &d2, &regular);
      const std::string where =
          "p " + std::to_string(c.p) + " n " + std::to_string(n) + " k " + std::to_string(k);
      if (!first.empty()) {
        ASSERT_EQ(got, 1) << where;
      } else {
        EXPECT_FALSE(regular) << where;
      }
      if (got == 0) {
        // The degree where a run stopped short of n is told.
        const std::vector<uint32_t> forward(s.begin(), s.begin() + 2 * n + 1);
        const int stopped = euclid_stop_degree(forward, n, c.p);
        if (stopped != n)
          EXPECT_EQ(d1, stopped) << where;
        else
          EXPECT_EQ(d2, euclid_stop_degree(std::vector<uint32_t>(forward.rbegin(), forward.rend()), n, c.p))
              << where;
        continue;
      }
      const std::vector<uint32_t> column0(A1.rbegin() + 1, A1.rend()), columnn(A2.begin(), A2.end() - 1);
      if (!first.empty()) {
        EXPECT_EQ(column0, first) << where;
        EXPECT_EQ(columnn, last) << where;
      } else {
        EXPECT_EQ(hankel_times(s, column0, c.p), e0) << where;
        EXPECT_EQ(hankel_times(s, columnn, c.p), en) << where;
      }
      EXPECT_EQ(A1[n + 1], 0u) << where;
      EXPECT_EQ(A2[n + 1], 0u) << where;
      EXPECT_EQ(d1, static_cast<int>(trimmed(A1).size()) - 1) << where;
      EXPECT_EQ(d2, static_cast<int>(trimmed(A2).size()) - 1) << where;
      if (!first.empty() && A1[0] != 0) {
        std::vector<uint32_t> w = solve_plain(H, std::vector<uint32_t>(s.begin() + n + 1, s.end()), c.p);
        for (auto &x : w)
          x = x == 0 ? 0 : c.p - x;
        std::vector<uint32_t> u(n + 1, 7);
        wp::recurrence_from_cofactors(s.data(), n, A1.data(), A2.data(), u.data());
        EXPECT_EQ(u, w) << where;
      }
    }
  }
}

TEST(Hankel, SingularHankelMatrixFails) {
  uint32_t p = 65521;
  use_prime(&p);
  // 2^i has a recurrence of order 1: its Hankel matrices of size 2 and more are singular.
  std::vector<uint32_t> s;
  for (uint32_t v = 1, i = 0; i < 9; ++i, v = v * 2 % p)
    s.push_back(v);
  std::vector<uint32_t> A1(6), A2(6);
  int d1 = 99, d2 = 99;
  EXPECT_EQ(wp::algo_AD(s.data(), 3, A1.data(), &d1, A2.data(), &d2), 0);
  EXPECT_LT(d1, 3);
}

TEST(Hankel, ZeroLeadingCofactorReportsAnInverseOfZero) {
  uint32_t p = 65521;
  use_prime(&p);
  // (0, 1) has the recurrence x^2, beyond what b = 1 can find: the Pade cofactor is -x.
  const uint32_t s[] = {0, 1};
  std::vector<uint32_t> out(3);
  int L = 0;
  testing::internal::CaptureStderr();
  wp::algo_AD_part1(s, 1, out.data(), &L);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Le facteur 0 -> 65521 a ete trouve !\n");
  EXPECT_EQ(wp::modulo_ok, 0);
}

} // namespace
