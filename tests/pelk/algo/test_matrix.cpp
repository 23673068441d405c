// Dense VGF vectors and matrices: products and the incremental transform against plain per-prime
// arithmetic on 64-bit integers, the size checks, the channel form and the printers.
#include "pelk/algo/matrix/SM__QFVGF.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

using runtime_test::Bytes;
using runtime_test::Capture;
using runtime_test::MemStream;
using runtime_test::words;

// Plain residues: Plain[j][i] is entry i modulo prime j.
using Plain = std::vector<std::vector<uint64_t>>;

class DenseVGFMatrix : public testing::Test {
protected:
  void SetUp() override {
    saved_size_ = size_of_vectors;
    saved_pipe_ = want_pipe;
    want_pipe = 1;
    init_VGF();
  }
  void TearDown() override {
    want_pipe = saved_pipe_;
    set_VGF(saved_size_);
  }
  void primes(std::vector<uint32_t> p) {
    p_ = p;
    set_VGF(static_cast<uint32_t>(p.size()), p_.data());
  }
  VGF coef(std::vector<uint32_t> r) {
    VGF a = new_Implement_VGF();
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      a[j] = r[j] % p_[j];
    return a;
  }
  VGF random_coef(std::mt19937_64 &rng, bool sparse) {
    VGF a = new_Implement_VGF();
    const bool zero = sparse && rng() % 3 == 0;
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      a[j] = zero ? 0 : static_cast<uint32_t>(rng() % p_[j]);
    return a;
  }
  // Entry (i, k) of M modulo prime j as a plain integer.
  static uint64_t at(const SM__QFVGF &M, uint32_t i, uint32_t k, uint32_t j) { return M(i, k)[j]; }
  // M v modulo prime j, by plain 64-bit arithmetic.
  std::vector<uint64_t> plain_product(const SM__QFVGF &M, const V__QFVGF &v, uint32_t j) const {
    std::vector<uint64_t> w(M.n, 0);
    for (uint32_t i = 0; i < M.n; ++i)
      for (uint32_t k = 0; k < M.n; ++k)
        w[i] = (w[i] + at(M, i, k, j) * v[k][j] % p_[j]) % p_[j];
    return w;
  }
  static std::vector<uint64_t> residues(const V__QFVGF &v, uint32_t j) {
    std::vector<uint64_t> r;
    for (uint32_t i = 0; i < v.n; ++i)
      r.push_back(v[i][j]);
    return r;
  }

  std::vector<uint32_t> p_;

private:
  uint32_t saved_size_ = 1;
  int saved_pipe_ = 0;
};

TEST_F(DenseVGFMatrix, ProductsMatchPlainArithmetic) {
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  struct Case {
    uint32_t n;
    std::vector<uint32_t> primes;
  };
  const Case cases[] = {
      {0, {7}},
      {1, {7, 11}},
      {3, {4294967291u}},
      {17, {65521, 4294967279u, 4294967291u}},
      {40, {4294967291u, 2147483647u}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    primes(c.primes);
    SM__QFVGF M(c.n);
    V__QFVGF v(c.n), w(c.n);
    for (uint32_t i = 0; i < c.n; ++i) {
      v[i] = random_coef(rng, true);
      for (uint32_t k = 0; k < c.n; ++k)
        M(i, k) = random_coef(rng, false);
    }
    mul(M, v, w);
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      EXPECT_EQ(residues(w, j), plain_product(M, v, j));
    // In place, twice, and on a vector of another dimension in between.
    std::vector<std::vector<uint64_t>> expected;
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      expected.push_back(plain_product(M, w, j));
    V__QFVGF u(c.n);
    for (uint32_t i = 0; i < c.n; ++i)
      u[i] = w[i];
    u *= M;
    SM__QFVGF small(2);
    small.one();
    V__QFVGF other(2);
    other.zero();
    other *= small;
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      EXPECT_EQ(residues(u, j), expected[j]);
    std::vector<std::vector<uint64_t>> twice;
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      twice.push_back(plain_product(M, u, j));
    u *= M;
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      EXPECT_EQ(residues(u, j), twice[j]);
    // Sums: u += w, then u += c w.
    VGF three = coef({3, 3, 3});
    std::vector<std::vector<uint64_t>> sums;
    for (uint32_t j = 0; j < size_of_vectors; ++j) {
      std::vector<uint64_t> s;
      for (uint32_t i = 0; i < c.n; ++i)
        s.push_back((u[i][j] + 4 * uint64_t{w[i][j]}) % p_[j]);
      sums.push_back(s);
    }
    u += w;
    u.comb_lin(three, w);
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      EXPECT_EQ(residues(u, j), sums[j]);
    M.kill();
    small.kill();
    v.kill();
    w.kill();
    u.kill();
    other.kill();
    EXPECT_EQ(M.n, 0u);
  }
}

// The two shapes of a pivot step: in place (a = r+1) and with a row exchange (a > r+1).
TEST_F(DenseVGFMatrix, PivotStepShapes) {
  primes({7, 11});
  const uint32_t n = 4;
  {
    SM__QFVGF M(n);
    M.one();
    M(1, 0) = coef({2, 2});
    V__QFVGF v(n);
    v.zero();
    v[1] = coef({3, 3});
    mise_a_jour(1, 0, M, v);
    // Row 1 becomes -M(1, b)/3: -(2/3) and -(1/3) modulo 7 and 11.
    for (uint32_t j = 0; j < 2; ++j) {
      const uint64_t p = p_[j], third = p == 7 ? 5 : 4;
      EXPECT_EQ(M(1, 0)[j], (p - 2 * third % p) % p);
      EXPECT_EQ(M(1, 1)[j], p - third);
      EXPECT_EQ(M(1, 2)[j], 0u);
      EXPECT_EQ(M(1, 3)[j], 0u);
    }
    M.kill();
    v.kill();
  }
  {
    SM__QFVGF M(n);
    M.one();
    V__QFVGF v(n);
    v.zero();
    v[3] = coef({1, 1});
    mise_a_jour(3, 0, M, v);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t b = 0; b < n; ++b)
        for (uint32_t j = 0; j < 2; ++j) {
          uint64_t expected = i == b ? 1 : 0;
          if (i == 1)
            expected = b == 3 ? p_[j] - 1 : 0; // -e_3
          if (i == 3)
            expected = b == 1 ? 1 : 0; // e_1
          EXPECT_EQ(M(i, b)[j], expected) << i << "," << b;
        }
    M.kill();
    v.kill();
  }
}

// The transform of an incremental elimination: after each independent vector l_i is taken in (pivot
// at the first nonzero position after the last one used), M l_0 = e_0 and M l_i = -e_i for i > 0,
// and the image of a combination sum c_i l_i gives its coefficients (c_0, -c_1, -c_2, ...). Checked
// with plain arithmetic on the vectors.
TEST_F(DenseVGFMatrix, TransformOfAnEliminationMapsTheVectorsTakenToUnitVectors) {
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed + 1);
  primes({65521, 4294967291u});
  const uint32_t n = 9, taken = 6;
  SM__QFVGF M(n);
  M.one();
  std::vector<V__QFVGF> l;
  V__QFVGF mu(n);
  uint32_t cur = 0;
  // l_0 = e_0, as the constant monomial is in an elimination of this kind.
  l.emplace_back(n);
  l[0].zero();
  l[0][0] = coef({1, 1});
  while (l.size() < taken) {
    V__QFVGF x(n);
    for (uint32_t i = 0; i < n; ++i)
      x[i] = random_coef(rng, true);
    mul(M, x, mu);
    uint32_t a = cur + 1;
    while (a < n && is_zero_VGF(mu[a]))
      ++a;
    if (a == n) {
      x.kill();
      continue;
    }
    mise_a_jour(a, cur, M, mu);
    ++cur;
    l.push_back(x);
  }
  for (uint32_t t = 0; t < taken; ++t)
    for (uint32_t j = 0; j < 2; ++j) {
      std::vector<uint64_t> e(n, 0);
      e[t] = t == 0 ? 1 : p_[j] - 1;
      EXPECT_EQ(plain_product(M, l[t], j), e) << t;
    }
  // A combination with coefficients 5, 7, 0, 2, 0, 1 (modulo each prime).
  const uint32_t c[taken] = {5, 7, 0, 2, 0, 1};
  V__QFVGF comb(n);
  comb.zero();
  for (uint32_t t = 0; t < taken; ++t)
    comb.comb_lin(coef({c[t], c[t]}), l[t]);
  mul(M, comb, mu);
  for (uint32_t j = 0; j < 2; ++j) {
    std::vector<uint64_t> e(n, 0);
    for (uint32_t t = 0; t < taken; ++t)
      e[t] = t == 0 ? c[t] : (p_[j] - c[t]) % p_[j];
    EXPECT_EQ(residues(mu, j), e);
  }
  for (V__QFVGF &x : l)
    x.kill();
  comb.kill();
  mu.kill();
  M.kill();
}

TEST_F(DenseVGFMatrix, SizeLineOfTheConstructor) {
  want_pipe = 0;
  MemStream log;
  FILE *saved = log_output;
  log_output = log.get();
  SM__QFVGF M(3);
  want_pipe = 1;
  SM__QFVGF quiet(3);
  log_output = saved;
  const std::string text = log.text();
  EXPECT_EQ(text.rfind("\n*** Extend Memory (SM__QFVGF) ", 0), 0u) << text;
  EXPECT_NE(text.find(" for 3x3 matrix = 72 octets\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("octets", text.find("octets") + 1), std::string::npos) << "one line only";
  M.kill();
  quiet.kill();
}

TEST_F(DenseVGFMatrix, SizesThatDoNotFitAndRefusedStorageAreFatal) {
  want_pipe = 1;
  // (2^32-1)^2 handles of 8 bytes leave 64 bits: once a 32-bit product, now refused.
  EXPECT_FATAL(SM__QFVGF big(UINT32_MAX), "SM__QFVGF: 18446744065119617025 entries do not fit in memory");
  EXPECT_FATAL(
      {
        QFVGF_allocate = [](size_t) -> void * { return nullptr; };
        SM__QFVGF M(3);
      },
      "Pas assez de memoire dans SM__QFVGF pour 72 octets");
  EXPECT_FATAL(
      {
        QFVGF_allocate = [](size_t) -> void * { return nullptr; };
        V__QFVGF v(5);
      },
      "Pas assez de memoire dans V__QFVGF pour 40 octets");
}

TEST_F(DenseVGFMatrix, VectorChannelForm) {
  primes({7, 11});
  V__QFVGF v(2);
  v[0] = coef({3, 5});
  v[1] = coef({1, 2});
  Capture capture;
  BUS bus(capture.write_end());
  out_V__QFVGF(bus, v);
  bus.flush();
  EXPECT_EQ(capture.bytes(), words({65, 2, 3, 5, 2, 1, 2}));
  v.kill();
}

TEST_F(DenseVGFMatrix, VectorReadFromSignedWords) {
  // The system's primes: the largest below 2^32, one just above 2^31.
  primes({Default_Primes32()[default_primes_count_VGF - 1], 2147483659u});
  const std::vector<int32_t> written = {-1, 0, 5, INT32_MIN, INT32_MAX, -2147483647, 65536};
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  BUS out(fds[1]);
  for (int32_t w : written)
    out.ecrirei(&w, 4);
  out.flush();
  close(fds[1]);
  BUS in(fds[0]);
  V__QFVGF v(uint32_t(written.size()));
  v.read_V__QFVGF(in);
  close(fds[0]);
  for (uint32_t j = 0; j < p_.size(); ++j)
    for (uint32_t i = 0; i < v.n; ++i) {
      const int64_t p = p_[j];
      EXPECT_EQ(int64_t{v[i][j]}, (written[i] % p + p) % p) << "word " << written[i] << " modulo " << p;
    }
  v.kill();
}

TEST_F(DenseVGFMatrix, RectangularRowsFollowTheColumnMap) {
  primes({7, 11});
  uint32_t map[2] = {2, 0};
  uint32_t *saved = Pelk_map;
  Pelk_map = map;
  std::vector<VGF> storage(2 * 3);
  RM__QFVGF R{storage.data(), 3, 2};
  R.one();
  V__QFVGF v(3), w(2);
  v[0] = coef({1, 1});
  v[1] = coef({2, 2});
  v[2] = coef({4, 4});
  Capture capture;
  BUS bus(capture.write_end());
  R.mult(v, w, bus);
  // Row 0 picks v[2], row 1 picks v[0]; each result follows its index message.
  EXPECT_EQ(capture.bytes(), words({16, 37, 16, 2, 2, 4, 4, 16, 37, 16, 0, 2, 1, 1}));
  // The three-line form shows each entry's residues.
  MemStream pretty;
  FILE *saved_log = log_output;
  log_output = pretty.get();
  Pretty << R << "\n";
  log_output = saved_log;
  EXPECT_EQ(pretty.text(), "_                  _\n"
                           "| <0 0> <0 0> <1 1>|\n"
                           "|                  |\n"
                           "|                  |\n"
                           "| <1 1> <0 0> <0 0>|\n"
                           "-                  -\n");
  Pelk_map = saved;
  v.kill();
  w.kill();
}

TEST_F(DenseVGFMatrix, Printers) {
  primes({7, 11});
  V__QFVGF v(1);
  v[0] = coef({3, 5});
  MemStream lib;
  Lib_Print{lib.get()} << v;
  EXPECT_EQ(lib.text(), "[<3 5>]");
  V__QFVGF v2(2);
  v2[0] = v[0];
  v2[1] = coef({1, 2});
  MemStream lib2;
  Lib_Print{lib2.get()} << v2;
  EXPECT_EQ(lib2.text(), "[<3 5>,<1 2>]");

  SM__QFVGF M(2);
  M.one();
  M(0, 1) = coef({4, 4});
  V__QFVGF z(2);
  z.zero();
  z[1] = coef({6, 6});
  MemStream f;
  Fortran_Print(f.get()) << z << M << v2;
  EXPECT_EQ(f.text(), "[ 0<6 6> ]\n| <1 1> <4 4>|\n| 0 <1 1>|\n[<3 5> <1 2> ]");
  V__QFVGF empty;
  SM__QFVGF none;
  MemStream nothing;
  Fortran_Print(nothing.get()) << empty << none;
  EXPECT_EQ(nothing.text(), "");

  MemStream pretty;
  FILE *saved = log_output;
  log_output = pretty.get();
  msee(M);
  Pretty << z << "\n";
  log_output = saved;
  // Bracket columns: a top corner beside the first row, a bottom one beside the last.
  EXPECT_EQ(pretty.text(), "_    _\n"
                           "| x x|\n"
                           "|    |\n"
                           "|    |\n"
                           "| 0 x|\n"
                           "-    -\n"
                           "T      \n"
                           " [ 0 x]\n"
                           "       \n");
  v.kill();
  v2.kill();
  z.kill();
  M.kill();
}

} // namespace
