// Dense word-prime kernels, the matrix application and the Wiedemann minimal polynomial.
#include "pelk/algo/wordprime/wiedemann.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/pelk/algo/wordprime/word_prime_support.h"

namespace {

using namespace wp_test;

TEST(WordPrimeMatrix, RealignAlwaysMovesUp) {
  alignas(16) uint32_t buffer[16];
  EXPECT_EQ(wp::realign_ptr(buffer), buffer + 4);
  EXPECT_EQ(wp::realign_ptr(buffer + 1), buffer + 4);
  EXPECT_EQ(wp::realign_ptr(buffer + 3), buffer + 4);
  EXPECT_EQ(wp::row_stride(8), 12u);
  EXPECT_EQ(wp::row_stride(9), 12u);
  EXPECT_EQ(wp::row_stride(1), 4u);
}

// A random matrix of size D in the copy-pairs-plus-dense-rows form, with its plain version.
struct RandomMatrix {
  std::vector<int> copies, dense_list;
  std::vector<uint32_t> storage, packed, plain_rows;
  uint32_t *rows = nullptr;
  std::vector<std::vector<uint32_t>> full;

  RandomMatrix(int D, uint32_t p, std::mt19937_64 &rng, bool no_dense = false)
      : full(D, std::vector<uint32_t>(D, 0)) {
    const size_t stride = wp::row_stride(D);
    storage.assign(D * stride + 4, 0);
    rows = wp::realign_ptr(storage.data());
    size_t r = 0;
    for (int k = 0; k < D; ++k) {
      if (no_dense || rng() % 3 == 0) {
        const int j = static_cast<int>(rng() % D);
        copies.insert(copies.end(), {k, j});
        full[k][j] = 1;
        continue;
      }
      dense_list.insert(dense_list.end(), {k, 0});
      for (int q = 0; q < D; ++q) {
        // Mostly worst-case entries, to stress the wide accumulation: p - 1, and the residues of
        // largest magnitude of either sign in the balanced form.
        const uint32_t edges[] = {p - 1, p / 2, p / 2 + 1};
        const uint32_t v = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % p) : edges[rng() % 3];
        rows[r * stride + q] = full[k][q] = v;
        plain_rows.push_back(v);
      }
      ++r;
    }
    copies.push_back(-1);
    dense_list.push_back(-1);
  }
  void install(int D) {
    wp::w_sparse = copies.data();
    wp::w_nosp = dense_list.data();
    wp::w_cfs = rows;
    wp::wid_size_matrix = D;
  }
};

TEST(WordPrimeMatrix, KernelsMatchAPlainProduct) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  for (uint32_t p : {65521u, 2147483647u, 4294967291u}) {
    uint32_t prime = p;
    use_prime(&prime);
    for (int D : {1, 4, 9, 37, 130}) {
      RandomMatrix M(D, p, rng);
      M.install(D);
      std::vector<uint32_t> v(D + 1);
      for (auto &c : v)
        c = rng() % 5 == 0 ? 0 : static_cast<uint32_t>(rng() % p);
      v.pop_back();
      const std::vector<uint32_t> want = times(M.full, v, p);
      std::vector<uint32_t> dst(D, 0);
      wp::apply2(dst.data(), v.data(), D);
      EXPECT_EQ(dst, want) << "apply2 D " << D << " p " << p;

      std::vector<uint32_t> plain(D, 0);
      wp::dense_matrix(plain.data(), v.data(), D, M.dense_list.data(), M.plain_rows.data());
      std::vector<uint32_t> packed(D, 0);
      // Packed rows over the whole width (start 0) are the plain rows.
      wp::dense_matrix_I32(packed.data(), v.data(), D, M.dense_list.data(), M.plain_rows.data());
      for (size_t i = 0; i + 1 < M.dense_list.size(); i += 2) {
        const int k = M.dense_list[i];
        EXPECT_EQ(plain[k], want[k]);
        EXPECT_EQ(packed[k], want[k]);
      }
      uint32_t trace = 7, want_trace = 0;
      for (size_t i = 0; i + 1 < M.dense_list.size(); i += 2)
        want_trace =
            static_cast<uint32_t>((uint64_t{want_trace} + M.full[M.dense_list[i]][M.dense_list[i]]) % p);
      wp::compute_trace2(&trace, D);
      EXPECT_EQ(trace, want_trace);
    }
  }
}

// The blocked product of the Krylov steps, on every kernel the processor offers: sizes around the
// block height of 16 rows, odd sizes (a last column without a partner), worst-case entries, primes on
// either side of 2^31 and near 2^32, and a second prepare on the same object (kept buffers) with
// another size and prime. Copy rows read a random entry, or mostly the next one as in a multiplication
// matrix (the last row then a dense row or not); rows with neither a copy pair nor a dense row (every
// other copy pair dropped) are zero rows, whatever the vector the product was written over.
TEST(WordPrimeMatrix, KrylovBlocksMatchAPlainProductOnEveryKernel) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  wp::KrylovMatrix K;
  enum class Copies { random, next, gaps };
  const struct {
    int D;
    Copies copies;
  } cases[] = {{1, Copies::random},  {15, Copies::random}, {16, Copies::random},  {17, Copies::random},
               {48, Copies::random}, {70, Copies::random}, {101, Copies::random}, {257, Copies::random},
               {15, Copies::gaps},   {70, Copies::gaps},   {2, Copies::next},     {17, Copies::next},
               {70, Copies::next},   {101, Copies::next}};
  const uint32_t primes[] = {65521u, 2147483647u, 2147483659u, 4294967291u};
  on_every_kernel(primes, [&](int limit, uint32_t p) {
    for (const auto &c : cases) {
      const int D = c.D;
      RandomMatrix M(D, p, rng);
      std::vector<int> kept;
      for (size_t i = 0; i + 1 < M.copies.size(); i += 2) {
        std::vector<uint32_t> &row = M.full[M.copies[i]];
        if (c.copies == Copies::gaps && i % 4 != 0) {
          std::fill(row.begin(), row.end(), 0u);
          continue;
        }
        if (c.copies == Copies::next && M.copies[i] + 1 < D && rng() % 8 != 0) {
          row[M.copies[i + 1]] = 0;
          row[M.copies[i] + 1] = 1;
          M.copies[i + 1] = M.copies[i] + 1;
        }
        kept.insert(kept.end(), {M.copies[i], M.copies[i + 1]});
      }
      kept.push_back(-1);
      M.copies = kept;
      M.install(D);
      std::vector<uint32_t> v(D);
      for (auto &c : v) {
        const uint32_t edges[] = {p - 1, p / 2, p / 2 + 1};
        c = rng() % 3 == 0 ? static_cast<uint32_t>(rng() % p) : edges[rng() % 3];
      }
      K.prepare(D);
      std::vector<uint32_t> dst(D, 1);
      K.apply(dst.data(), v.data());
      EXPECT_EQ(dst, times(M.full, v, p))
          << "limit " << limit << " D " << D << " copies " << static_cast<int>(c.copies) << " p " << p;
    }
  });
}

TEST(WordPrimeMatrix, PackedRowsStartAtTheirColumn) {
  uint32_t p = 65521;
  use_prime(&p);
  // Row of target 1 starts at column 2 (entries 5, 6), row of target 0 at column 0 (1, 2, 3, 4).
  const int list[] = {1, 2, 0, 0, -1};
  const uint32_t rows[] = {5, 6, 1, 2, 3, 4};
  const uint32_t v[] = {10, 20, 30, 40};
  uint32_t dst[4] = {0, 0, 0, 0};
  wp::dense_matrix_I32(dst, v, 4, list, rows);
  EXPECT_EQ(dst[1], 5u * 30 + 6 * 40);
  EXPECT_EQ(dst[0], 10u + 40 + 90 + 160);
}

TEST(WordPrimeMatrix, EmptyListsAndCopiesOnly) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  uint32_t p = 65521;
  use_prime(&p);
  const int empty[] = {-1};
  uint32_t trace = 5;
  wp::dense_trace_I32_align(&trace, 8, empty, nullptr);
  EXPECT_EQ(trace, 0u);
  RandomMatrix M(12, p, rng, true);
  M.install(12);
  std::vector<uint32_t> v(12), dst(12, 0);
  for (auto &c : v)
    c = static_cast<uint32_t>(rng() % p);
  wp::apply2(dst.data(), v.data(), 12);
  EXPECT_EQ(dst, times(M.full, v, p));
}

// The single-index copy list: row k of the matrix is the unit vector of column k + 1.
TEST(WordPrimeMatrix, ShiftCopiesThenDenseRows) {
  uint32_t p = 2147483647;
  use_prime(&p);
  int shifts[] = {0, 1, -1}, dense[] = {2, 0, -1};
  alignas(16) uint32_t rows[8] = {p - 1, p - 1, p - 1, 0, 9, 9, 9, 9};
  const uint32_t v[] = {5, 6, 7};
  uint32_t dst[3] = {0, 0, 0};
  wp::w_sparse = shifts;
  wp::w_nosp = dense;
  wp::w_cfs = rows;
  wp::apply(dst, v, 3);
  EXPECT_EQ(dst[0], 6u);
  EXPECT_EQ(dst[1], 7u);
  EXPECT_EQ(dst[2], p - 18);
}

TEST(WordPrimeMatrix, RandomVectorsRestartFromSeedOne) {
  uint32_t p = 2147483647;
  use_prime(&p);
  std::vector<uint32_t> a(50), b(50);
  wp::choose_random(a.data(), 50);
  use_prime(&p);
  wp::choose_random(b.data(), 50);
  EXPECT_EQ(a, b);
  static char reference_state[128];
  char *previous = initstate(1, reference_state, 128);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(a[i], static_cast<uint32_t>(random() % p));
  setstate(previous);
}

TEST(Wiedemann, MinimalPolynomialOfMultiplicationMatrices) {
  int checked = 0;
  for (const ShapeCase &c : shape_cases()) {
    if (c.D > 40)
      continue;
    SCOPED_TRACE(c.name + " mod " + std::to_string(c.p));
    staircase::Matrix M = staircase::build(c.drl, c.nvars, c.p);
    ASSERT_EQ(M.D, c.D);
    uint32_t p = c.p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int L = wp::w_minpoly2(&p, M.D, M.copy_list.data(), M.dense_list.data(), M.rows, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(L, c.D) << err;
    EXPECT_EQ(std::vector<uint32_t>(M.rows, M.rows + L + 1), c.minpoly);
    EXPECT_NE(out.find("span A^" + std::to_string(2 * c.D - 1) + " b = ["), std::string::npos);
    EXPECT_EQ(err.rfind("Prime = " + std::to_string(c.p) + "\nwant_sqrt=0\n", 0), 0u) << err;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(Wiedemann, SquareFreePartOfADoubleRoot) {
  for (const ShapeCase &c : shape_cases()) {
    if (c.name != "double")
      continue;
    staircase::Matrix M = staircase::build(c.drl, c.nvars, c.p);
    uint32_t p = c.p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int L = wp::w_minpoly2(&p, M.D, M.copy_list.data(), M.dense_list.data(), M.rows, 1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // (y - 1)^2 (y - 3) -> (y - 1)(y - 3) = y^2 - 4y + 3
    ASSERT_EQ(L, 2);
    EXPECT_EQ(std::vector<uint32_t>(M.rows, M.rows + 3), (std::vector<uint32_t>{3, c.p - 4, 1}));
  }
}

} // namespace
