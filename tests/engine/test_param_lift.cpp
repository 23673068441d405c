// Parametrisation lifting and digit conversion of the integer build. Every expected value comes from the
// rational function or the integer itself (evaluated modulo p, or with GMP), never from the interpolation.
#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <gmpxx.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/coeffs.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/param_lift.h"
#include "engine/primes.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

using namespace NORQ_NS;

namespace {

// The largest prime below 2^32.
constexpr uint64_t P = 4294967291u;

using Poly = std::vector<uint64_t>; // coefficients modulo P, constant first

uint64_t eval(const Poly &f, uint64_t x, uint64_t p = P) {
  uint64_t v = 0;
  for (size_t e = f.size(); e-- > 0;)
    v = (v * (x % p) + f[e] % p) % p;
  return v;
}

uint64_t inverse(uint64_t a, uint64_t p) {
  mpz_class r, m = static_cast<unsigned long>(p);
  const mpz_class x = static_cast<unsigned long>(a);
  mpz_invert(r.get_mpz_t(), x.get_mpz_t(), m.get_mpz_t());
  return r.get_ui();
}

Poly mul(const Poly &a, const Poly &b) {
  Poly c(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j)
      c[i + j] = (c[i + j] + a[i] * b[j] % P) % P;
  return c;
}

// Degree of the nonzero polynomial f (the first `room` coefficients).
uint32_t degree(const uint32_t *f, uint32_t room) {
  uint32_t d = room - 1;
  while (d > 0 && f[d] == 0)
    --d;
  return d;
}

// A random polynomial of exactly degree d modulo P.
Poly random_poly(std::mt19937_64 &rng, uint32_t d) {
  Poly f(d + 1);
  for (uint64_t &c : f)
    c = rng() % P;
  while (f[d] == 0)
    f[d] = rng() % P;
  return f;
}

struct Interpolated {
  int ok = 0;
  std::vector<uint32_t> N, D;
  uint32_t degree_N = 0, degree_D = 0;
};

Interpolated interpolate(const std::vector<uint32_t> &x, const std::vector<uint32_t> &y) {
  Interpolated r;
  const uint32_t m = static_cast<uint32_t>(x.size());
  r.N.assign(m, 0xdeadbeef);
  r.D.assign(m, 0xdeadbeef);
  r.ok = internal_param_lift(x.data(), y.data(), m, static_cast<uint32_t>(P), r.N.data(), r.D.data(),
                             &r.degree_N, &r.degree_D);
  return r;
}

// Values of num/den at m distinct random points where den does not vanish.
void sample(std::mt19937_64 &rng, const Poly &num, const Poly &den, uint32_t m, std::vector<uint32_t> &x,
            std::vector<uint32_t> &y) {
  x.clear();
  y.clear();
  while (x.size() < m) {
    const uint32_t t = static_cast<uint32_t>(rng() % P);
    const uint64_t d = eval(den, t);
    if (d == 0 || std::find(x.begin(), x.end(), t) != x.end())
      continue;
    x.push_back(t);
    y.push_back(static_cast<uint32_t>(eval(num, t) * inverse(d, P) % P));
  }
}

// N' D == N D' modulo P: the interpolated N'/D' is num/den.
void expect_same_function(const Interpolated &r, const Poly &num, const Poly &den) {
  const Poly n2(r.N.begin(), r.N.end()), d2(r.D.begin(), r.D.end());
  Poly left = mul(n2, den), right = mul(num, d2);
  for (Poly *f : {&left, &right})
    while (!f->empty() && f->back() == 0)
      f->pop_back();
  EXPECT_EQ(left, right);
}

class NQ_SUITE(ParamLift) : public testing::Test {
protected:
  void SetUp() override { test_host::clear(); }
};

TEST_F(NQ_SUITE(ParamLift), RecoversEveryRationalFunctionUpToDegreeSix) {
  NORQ_TEST_SEED_TRACE(seed, 153);
  std::mt19937_64 rng(seed);
  for (uint32_t n = 0; n <= 6; ++n) {
    for (uint32_t d = 0; d <= 6; ++d) {
      SCOPED_TRACE(testing::Message() << "numerator degree " << n << ", denominator degree " << d);
      const Poly num = random_poly(rng, n), den = random_poly(rng, d);
      std::vector<uint32_t> x, y;
      sample(rng, num, den, 2 * std::max(n, d) + 8, x, y);
      const Interpolated r = interpolate(x, y);
      ASSERT_EQ(r.ok, 1);
      EXPECT_EQ(r.degree_N, n);
      EXPECT_EQ(r.degree_D, d);
      // Nothing but the polynomials in the output arrays.
      EXPECT_EQ(degree(r.N.data(), static_cast<uint32_t>(r.N.size())), n);
      EXPECT_EQ(degree(r.D.data(), static_cast<uint32_t>(r.D.size())), d);
      expect_same_function(r, num, den);
    }
  }
}

TEST_F(NQ_SUITE(ParamLift), DenominatorVanishesAtAPoleBetweenThePoints) {
  // (x^2 + 1) / ((x - 7)(x + 3)) at 1 .. 16 but 7.
  const Poly num = {1, 0, 1}, den = mul({P - 7, 1}, {3, 1});
  std::vector<uint32_t> x, y;
  for (uint32_t t = 1; t <= 16; ++t)
    if (t != 7) {
      x.push_back(t);
      y.push_back(static_cast<uint32_t>(eval(num, t) * inverse(eval(den, t), P) % P));
    }
  const Interpolated r = interpolate(x, y);
  ASSERT_EQ(r.ok, 1);
  expect_same_function(r, num, den);
  const Poly n2(r.N.begin(), r.N.end()), d2(r.D.begin(), r.D.end());
  EXPECT_EQ(eval(d2, 7), 0u);
  EXPECT_NE(eval(n2, 7), 0u);
}

TEST_F(NQ_SUITE(ParamLift), FailsWhenThePointsCannotConfirmTheFunction) {
  const Poly num = {2, 3, 5}, den = {7, 1};
  std::vector<uint32_t> x, y;
  std::mt19937_64 rng(7);
  // Three points (or fewer) fail at once, before any round.
  for (uint32_t m = 1; m <= 3; ++m) {
    SCOPED_TRACE(testing::Message() << m << " points");
    sample(rng, num, den, m, x, y);
    test_host::clear();
    EXPECT_EQ(interpolate(x, y).ok, 0);
    EXPECT_EQ(test_host::captured(), "");
  }
  // A degree (6, 6) function needs more than ten points.
  sample(rng, random_poly(rng, 6), random_poly(rng, 6), 10, x, y);
  EXPECT_EQ(interpolate(x, y).ok, 0);
}

TEST_F(NQ_SUITE(ParamLift), RecordsTheLargestNumberOfRoundsThatSucceeded) {
  // A function of degrees (n, d) with |n - d| <= 1 is settled by n + d + 1 rounds of reciprocal differences.
  std::mt19937_64 rng(11);
  const double saved = NQ(taille_maxi);
  NQ(taille_maxi) = 0;
  std::vector<uint32_t> x, y;
  for (const auto &[n, d, rounds] : std::vector<std::tuple<uint32_t, uint32_t, double>>{
           {0, 0, 1}, {2, 1, 4}, {1, 1, 4}, {3, 3, 7}, {1, 0, 7}}) {
    SCOPED_TRACE(testing::Message() << "degrees " << n << ", " << d);
    sample(rng, random_poly(rng, n), random_poly(rng, d), 20, x, y);
    ASSERT_EQ(interpolate(x, y).ok, 1);
    EXPECT_EQ(NQ(taille_maxi), rounds);
  }
  NQ(taille_maxi) = saved;
}

TEST_F(NQ_SUITE(ParamLift), EqualPointsAreFatal) {
  const std::vector<uint32_t> x = {9, 5, 2, 5};
  EXPECT_EXIT(verifier_coherence(x.data(), 4), testing::ExitedWithCode(3), "incoherence dans data: 5 = 5\n");
  // Points are residues: 3 and 3 + p are the same point of the interpolation.
  const uint32_t q = 2147483659u;
  const std::vector<uint32_t> wrapped = {1, 3, q + 3, 4, 5}, values = {1, 2, 3, 4, 5};
  uint32_t N[5], D[5], dn, dd;
  EXPECT_EXIT(internal_param_lift(wrapped.data(), values.data(), 5, q, N, D, &dn, &dd),
              testing::ExitedWithCode(3), "incoherence dans data: 3 = 3\n");
}

// ---- Through the exported entries, on an engine with a batch ----

class NQ_SUITE(ParamLiftEntry) : public testing::Test {
protected:
  void SetUp() override { start(8); }
  void TearDown() override {
    NQ(param_variable) = "z";
    NQ(want_denom_coeff_only) = 0;
    Norq_int_reset_memory();
  }
  static void start(uint32_t k) {
    Norq_int_reset_memory();
    Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
    Norq_int_init(1, 1, 0, stdout);
    Norq_int_reset_coeffs(k);
    test_host::clear();
  }
  // Runs of m slots sharing one prime, the first primes of the batch, as many runs as the batch holds.
  static std::vector<uint32_t> make_runs(uint32_t m) {
    std::vector<uint32_t> run_primes;
    for (uint32_t j = 0; j < NQ(vectorize); ++j) {
      if (j % m == 0)
        run_primes.push_back(NQ(Primes)[j / m]);
      Primes_ori[j] = run_primes.back();
    }
    return run_primes;
  }
};

mpq_class eval_q(const std::vector<mpq_class> &f, const mpq_class &x) {
  mpq_class v = 0;
  for (size_t e = f.size(); e-- > 0;)
    v = v * x + f[e];
  return v;
}

// A polynomial in `name` as display_univ writes it: terms such as 3*z^2, -z, (-5/7)*z, +(2/3).
std::vector<mpq_class> parse_univ(const std::string &text, const std::string &name) {
  std::vector<mpq_class> f;
  size_t i = 0;
  auto number = [&] {
    size_t start = i;
    if (text[i] == '-')
      ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      ++i;
    return mpz_class(text.substr(start, i - start));
  };
  while (i < text.size()) {
    int sign = 1;
    if (text[i] == '+' || text[i] == '-')
      sign = text[i++] == '-' ? -1 : 1;
    mpq_class c = 1;
    if (text[i] == '(') {
      ++i;
      const mpz_class n = number();
      EXPECT_EQ(text[i], '/') << text;
      ++i;
      c = mpq_class(n, number());
      c.canonicalize();
      EXPECT_EQ(text[i], ')') << text;
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      c = number();
    }
    unsigned e = 0;
    if (i < text.size() && text[i] == '*')
      ++i;
    if (text.compare(i, name.size(), name) == 0) {
      i += name.size();
      e = 1;
      if (i < text.size() && text[i] == '^') {
        ++i;
        e = static_cast<unsigned>(number().get_ui());
      }
    }
    if (f.size() <= e)
      f.resize(e + 1, 0);
    f[e] += sign * c;
  }
  return f;
}

// The captured output without the round counters of the error stream.
std::string printed() {
  std::string out;
  const std::string &all = test_host::captured();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '[') {
      i = all.find(']', i);
      continue;
    }
    out += all[i];
  }
  return out;
}

// Values at x = 1 .. m of num/den modulo each run's prime.
void values_of(const std::vector<mpq_class> &num, const std::vector<mpq_class> &den, uint32_t m,
               std::vector<uint32_t> &points, std::vector<uint32_t> &values) {
  points.assign(NQ(vectorize), 0);
  values.assign(NQ(vectorize), 0);
  for (uint32_t j = 0; j < NQ(vectorize); ++j) {
    const uint32_t x = j % m + 1;
    const mpq_class v = eval_q(num, x) / eval_q(den, x);
    const mpz_class p = Primes_ori[j];
    mpz_class inv, r;
    mpz_invert(inv.get_mpz_t(), v.get_den().get_mpz_t(), p.get_mpz_t());
    r = v.get_num() * inv;
    mpz_mod(r.get_mpz_t(), r.get_mpz_t(), p.get_mpz_t());
    points[j] = x;
    values[j] = static_cast<uint32_t>(r.get_ui());
  }
}

TEST_F(NQ_SUITE(ParamLiftEntry), PrintsTheRationalFunctionOverTheRationals) {
  start(64);
  const uint32_t m = 8;
  make_runs(m);
  // (3z^2 - 2) / (5z + 7)
  const std::vector<mpq_class> num = {-2, 0, 3}, den = {7, 5};
  std::vector<uint32_t> points, values;
  values_of(num, den, m, points, values);
  ASSERT_EQ(Norq_int_param_lift(points.data(), values.data()), 1) << printed();
  const std::string text = printed();
  ASSERT_EQ(text.front(), '(') << text;
  const size_t split = text.find(")/(");
  ASSERT_NE(split, std::string::npos) << text;
  ASSERT_EQ(text.back(), ')') << text;
  const auto n2 = parse_univ(text.substr(1, split - 1), "z");
  const auto d2 = parse_univ(text.substr(split + 3, text.size() - split - 4), "z");
  ASSERT_EQ(n2.size(), 3u) << text;
  ASSERT_EQ(d2.size(), 2u) << text;
  // Same function: n2 * den == num * d2 at more points than the degrees.
  for (int x = -4; x <= 4; ++x)
    EXPECT_EQ(eval_q(n2, x) * eval_q(den, x), eval_q(num, x) * eval_q(d2, x)) << text << " at " << x;

  // The same values, the denominator alone, in another variable name.
  test_host::clear();
  NQ(want_denom_coeff_only) = 1;
  NQ(param_variable) = "t";
  ASSERT_EQ(Norq_int_param_lift(points.data(), values.data()), 1);
  const auto d3 = parse_univ(printed(), "t");
  EXPECT_EQ(d3, d2) << printed();
}

TEST_F(NQ_SUITE(ParamLiftEntry), ADenominatorOfOnePrintsTheNumeratorAlone) {
  const uint32_t m = 4;
  make_runs(m);
  const std::vector<mpq_class> num = {mpq_class(-17, 3)}, den = {1};
  std::vector<uint32_t> points, values;
  values_of(num, den, m, points, values);
  ASSERT_EQ(Norq_int_param_lift(points.data(), values.data()), 1);
  EXPECT_EQ(printed(), "(-17/3)");
}

TEST_F(NQ_SUITE(ParamLiftEntry), RunsTooShortPrintNYA) {
  // Eight runs of one point: the batch as init_Dom takes it.
  std::vector<uint32_t> points = {1, 2, 3, 4, 5, 6, 7, 8}, values(8, 1);
  EXPECT_EQ(Norq_int_param_lift(points.data(), values.data()), 0);
  EXPECT_EQ(test_host::captured(), "NYA");
}

TEST_F(NQ_SUITE(ParamLiftEntry), RunsOfDifferentLengthsAreFatal) {
  const uint32_t p = NQ(Primes)[0], q = NQ(Primes)[1];
  const uint32_t layout[8] = {p, p, p, p, q, q, q, p};
  for (uint32_t j = 0; j < 8; ++j)
    Primes_ori[j] = layout[j];
  std::vector<uint32_t> points = {1, 2, 3, 4, 1, 2, 3, 1}, values(8, 1);
  EXPECT_EXIT(Norq_int_param_lift(points.data(), values.data()), testing::ExitedWithCode(3),
              "Cas pas fait dans param_lift\n");
}

// ---- Digit conversion ----

std::vector<uint32_t> convert(const std::vector<uint64_t> &digits, int64_t length, uint32_t radix) {
  std::vector<uint32_t> r(NQ(vectorize), 0xdeadbeef);
  Norq_int_convert_from_ntl_int(digits.data(), length, r.data(), radix);
  return r;
}

// The residues of v as GMP computes them.
std::vector<uint32_t> residues(const mpz_class &v) {
  std::vector<uint32_t> r(NQ(vectorize));
  for (uint32_t j = 0; j < NQ(vectorize); ++j) {
    mpz_class m;
    mpz_fdiv_r_ui(m.get_mpz_t(), v.get_mpz_t(), NQ(Primes)[j]);
    r[j] = static_cast<uint32_t>(m.get_ui());
  }
  return r;
}

TEST_F(NQ_SUITE(ParamLiftEntry), ConvertsNegativeDigitsInRadixTwoToTheThirty) {
  const std::vector<uint32_t> r = convert({5, 1}, -2, 1u << 30);
  for (uint32_t j = 0; j < NQ(vectorize); ++j)
    EXPECT_EQ(r[j], NQ(Primes)[j] - ((1u << 30) + 5)) << "prime " << j;
  EXPECT_EQ(convert({}, 0, 10), std::vector<uint32_t>(NQ(vectorize), 0));
}

TEST_F(NQ_SUITE(ParamLiftEntry), ConvertsLongIntegersAsGmpDoes) {
  NORQ_TEST_SEED_TRACE(seed, 4711);
  std::mt19937_64 rng(seed);
  for (const uint32_t radix : {10u, 1000000000u, (1u << 31) - 1}) {
    SCOPED_TRACE(testing::Message() << "radix " << radix);
    std::vector<uint64_t> digits(40);
    mpz_class v = 0;
    for (size_t i = digits.size(); i-- > 0;) {
      const uint64_t d = rng() % radix;
      // Only the low 32 bits of a word are the digit.
      digits[i] = d | (rng() << 32);
      v = v * radix + static_cast<unsigned long>(d);
    }
    EXPECT_EQ(convert(digits, 40, radix), residues(v));
    EXPECT_EQ(convert(digits, -40, radix), residues(-v));
    // A new batch after the memory reset: the remembered radix table is not the new batch's.
    start(5);
    EXPECT_EQ(convert(digits, 40, radix), residues(v));
    // The same batch again after a reset, which freed the table made for it before (a use after free
    // that the sanitizer build reports if the table were kept).
    start(8);
    EXPECT_EQ(convert(digits, -40, radix), residues(-v));
  }
}

TEST_F(NQ_SUITE(ParamLiftEntry), RadixOutsideSignedThirtyTwoBitsIsFatal) {
  EXPECT_EXIT(convert({1}, 1, 0), testing::ExitedWithCode(3), "radix=0\n");
  EXPECT_EXIT(convert({1}, 1, 1u << 31), testing::ExitedWithCode(3), "radix=2147483648\n");
}

} // namespace

#endif
