// The common recurrence of several sequences against Gaussian elimination of their block Hankel system,
// the vector kernels of its certificate, and the sparse FGLM run short on that recurrence against the
// full run.
#include "pelk/algo/wordprime/multi_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pelk/algo/wordprime/sparse_fglm.h"
#include "tests/pelk/algo/wordprime/word_prime_support.h"

namespace {

using namespace wp_test;
using Full = std::vector<std::vector<uint32_t>>;

// Square-and-multiply over the bits of e. Both r and b stay below 2^32, so no product leaves 64
// bits. For 3^5 mod 251, r becomes 3, b goes 9 then 81, and the last bit gives 3 * 81 = 243.
uint32_t pow_mod(uint32_t a, uint64_t e, uint32_t p) {
  uint64_t r = 1, b = a;
  for (; e; e >>= 1, b = b * b % p)
    if (e & 1)
      r = r * b % p;
  return static_cast<uint32_t>(r);
}

// The unique solution of the square-or-taller system A x = y modulo p by Gaussian elimination, or
// nothing when A has rank below its column count.
bool solve_unique(Full A, std::vector<uint32_t> y, uint32_t p, std::vector<uint32_t> &x) {
  const size_t rows = A.size(), cols = A.empty() ? 0 : A[0].size();
  // The right-hand side becomes column cols, so that every row operation below carries it along. A
  // is a by-value copy: the caller still reads its own system afterwards.
  for (size_t r = 0; r < rows; ++r)
    A[r].push_back(y[r]);
  // Rows above top hold finished pivots. Each column either yields a pivot or ends the function,
  // so top equals c at the start of every round.
  size_t top = 0;
  std::vector<size_t> pivot_row(cols);
  for (size_t c = 0; c < cols; ++c) {
    size_t r = top;
    while (r < rows && A[r][c] == 0)
      ++r;
    // A column without a pivot means that its unknown is free, hence no unique solution. x is left
    // as it was.
    if (r == rows)
      return false;
    std::swap(A[r], A[top]);
    // Fermat's inverse a^(p-2), which needs p prime and the pivot nonzero.
    const uint64_t inv = pow_mod(A[top][c], p - 2, p);
    for (uint32_t &e : A[top])
      e = static_cast<uint32_t>(e * inv % p);
    // The column is cleared above the pivot as well as below, so no back substitution is needed. k
    // is at least 1 here, so (p - k) * A[top][j] plus one more residue still fits in 64 bits.
    for (size_t o = 0; o < rows; ++o) {
      if (o == top || A[o][c] == 0)
        continue;
      const uint64_t k = A[o][c];
      for (size_t j = 0; j <= cols; ++j)
        A[o][j] = static_cast<uint32_t>((A[o][j] + (p - k) * A[top][j]) % p);
    }
    pivot_row[c] = top++;
  }
  x.assign(cols, 0);
  // The rows left below the pivots are not looked at, so a solution must be known to exist. In the
  // test below it does: the characteristic polynomial of T is a recurrence of degree D for all its
  // sequences.
  for (size_t c = 0; c < cols; ++c)
    x[c] = A[pivot_row[c]][cols];
  return true;
}

// Matrices of size D: dense random; two equal random blocks (minimal polynomial of degree D / 2); a random
// block beside a scalar block of size 4 (degree D - 3).
enum class Kind { generic, twin_blocks, scalar_part };

Full random_matrix(int D, uint32_t p, Kind kind, std::mt19937_64 &rng) {
  Full T(D, std::vector<uint32_t>(D, 0));
  // The twin blocks need an even D and the scalar part a D above 4. With D = 14 the random block
  // has size 10 and the diagonal of fives adds at most one to the degree of the minimal
  // polynomial, giving 11.
  const int block = kind == Kind::twin_blocks ? D / 2 : kind == Kind::scalar_part ? D - 4 : D;
  for (int k = 0; k < block; ++k)
    for (int j = 0; j < block; ++j)
      T[k][j] = static_cast<uint32_t>(rng() % p);
  if (kind == Kind::twin_blocks)
    for (int k = 0; k < block; ++k)
      for (int j = 0; j < block; ++j)
        T[block + k][block + j] = T[k][j];
  if (kind == Kind::scalar_part)
    for (int k = block; k < D; ++k)
      T[k][k] = 5;
  return T;
}

// Term i of sequence t is w_t T^i v for a random matrix T, a start vector v and M random rows w_t.
// The generator that the block finds is held against the solution of the linear system stating the
// recurrence, which is built separately from the same terms.
TEST(MultiSequence, RecurrenceAgreesWithBlockHankelElimination) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  struct Shape {
    int D, M, margin;
    Kind kind;
  };
  const Shape shapes[] = {{1, 1, 2, Kind::generic},      {2, 3, 0, Kind::generic},
                          {5, 1, 1, Kind::generic},      {9, 2, 0, Kind::generic},
                          {17, 3, 1, Kind::generic},     {24, 5, 2, Kind::generic},
                          {40, 8, 0, Kind::generic},     {31, 4, 3, Kind::generic},
                          {16, 4, 4, Kind::twin_blocks}, {14, 3, 6, Kind::scalar_part}};
  int unique = 0;
  for (uint32_t prime : {251u, 65521u, 4294967291u}) {
    uint32_t p = prime;
    use_prime(&p);
    for (const Shape &sh : shapes) {
      for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("p " + std::to_string(p) + " D " + std::to_string(sh.D) + " M " + std::to_string(sh.M) +
                     " kind " + std::to_string(static_cast<int>(sh.kind)) + " trial " +
                     std::to_string(trial));
        // Each sequence gives N - D equations, and N is chosen so that M of them give at least D
        // equations for the D unknowns. D = 17, M = 3, margin 1 gives N = 17 + 6 + 1 = 24, so 3 *
        // 7 = 21 equations.
        const int D = sh.D, M = sh.M, N = D + (D + M - 1) / M + sh.margin;
        const Full T = random_matrix(D, p, sh.kind, rng);
        std::vector<uint32_t> v(D);
        Full w(M, std::vector<uint32_t>(D));
        for (uint32_t &x : v)
          x = static_cast<uint32_t>(rng() % p);
        for (auto &row : w)
          for (uint32_t &x : row)
            x = static_cast<uint32_t>(rng() % p);
        Full seq(M, std::vector<uint32_t>(N));
        // v moves on to T v only after its projections are stored, so index 0 holds the
        // projections of the start vector itself.
        for (int i = 0; i < N; ++i, v = times(T, v, p)) {
          const std::vector<uint32_t> projected = times(w, v, p);
          for (int t = 0; t < M; ++t)
            seq[t][i] = projected[t];
        }
        wp::SequenceBlock block;
        block.prepare(M, N);
        for (int t = 0; t < M; ++t)
          for (int i = 0; i < N; ++i)
            block.set(t, i, seq[t][i]);
        // sum_{k < D} f_k s_{j+k} = -s_{j+D} for every sequence and every j <= N - 1 - D.
        Full A;
        std::vector<uint32_t> y;
        for (int t = 0; t < M; ++t)
          for (int j = 0; j + D < N; ++j) {
            A.emplace_back(seq[t].begin() + j, seq[t].begin() + j + D);
            // Zero is kept apart because p - 0 would be p, which is not a reduced residue and
            // would fail the comparison with s % p further down.
            y.push_back(seq[t][j + D] == 0 ? 0 : p - seq[t][j + D]);
          }
        std::vector<uint32_t> want;
        const bool determined = solve_unique(A, y, p, want);
        // The filler 7 differs from the leading 1 that is expected, so a generator that leaves
        // f[D] unwritten does not pass.
        std::vector<uint32_t> f(D + 1, 7);
        const bool found = block.generator(D, f.data());
        // With a minimal polynomial of degree below D, every monic multiple of it of degree D
        // solves the system. For the twin blocks of D = 16 that degree is at most 8, so the
        // solution cannot be unique.
        if (sh.kind != Kind::generic) {
          // The sequences follow a recurrence of lower degree: no monic one of degree D is shortest.
          EXPECT_FALSE(determined);
          EXPECT_FALSE(found);
          continue;
        }
        if (determined) {
          ++unique;
          want.push_back(1);
          // Modulo 251 a few unlucky draws may leave the synthesis short; never with a wrong answer.
          if (p > 251) {
            EXPECT_TRUE(found);
          }
          if (found) {
            EXPECT_EQ(f, want);
          }
        } else if (found) {
          // Without a unique solution there is nothing to compare f with, so a generator that is
          // reported must be monic and satisfy each equation.
          EXPECT_EQ(f[D], 1u);
          for (size_t r = 0; r < A.size(); ++r) {
            // One product can come close to 2^64 for the largest prime, so a sum of up to 40 of
            // them needs 128 bits.
            unsigned __int128 s = 0;
            for (int k = 0; k < D; ++k)
              s += static_cast<unsigned __int128>(A[r][k]) * f[k];
            EXPECT_EQ(static_cast<uint32_t>(s % p), y[r]) << "equation " << r;
          }
        }
      }
    }
  }
  // The eight generic shapes, four trials and three primes allow at most 96 determined systems.
  // The bound keeps the test from passing with hardly any comparison made.
  EXPECT_GE(unique, 80);
}

TEST(MultiSequence, VectorKernelsMatchPlainArithmetic) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  on_every_kernel(std::vector<uint32_t>{3u, 65521u, 2147483647u, 4294967291u}, [&](int limit, uint32_t p) {
    SCOPED_TRACE("kernel " + std::to_string(limit) + " p " + std::to_string(p));
    // About a third of the draws come from the ends and the middle of the range, where carries and
    // final reductions are most delicate; uniform draws modulo a large prime would almost never
    // hit them.
    const auto residue = [&] {
      const uint32_t edges[] = {0, 1, p - 1, p / 2};
      return rng() % 3 == 0 ? edges[rng() % 4] : static_cast<uint32_t>(rng() % p);
    };
    // The lengths include the empty vector and both sides of 8 and 16, so that full groups and
    // leftover entries both occur.
    for (size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 33u, 70u}) {
      // The extra entry at index n lies outside the length passed on. The comparisons cover it
      // too, so a kernel that writes past its end is noticed.
      std::vector<uint32_t> b(n + 1), c(n + 1);
      for (size_t i = 0; i <= n; ++i) {
        b[i] = residue();
        c[i] = residue();
      }
      const uint32_t q = residue();
      std::vector<uint32_t> want = c;
      for (size_t i = 0; i < n; ++i)
        want[i] = static_cast<uint32_t>((c[i] + uint64_t{p - q} * b[i] % p) % p);
      wp::sub_multiple(c.data(), b.data(), n, wp::FixedFactor(q, p), p);
      EXPECT_EQ(c, want) << "sub_multiple, n " << n;

      // Only the residues of the accumulators are compared, as add_multiple may leave them
      // unreduced. The start value 5 shows that it adds to what is there; at index n it must
      // remain, which modulo 3 reads as 2.
      std::vector<uint64_t> acc(n + 1, 5);
      wp::add_multiple(acc.data(), b.data(), n, wp::FixedFactor(q, p), p);
      for (size_t i = 0; i <= n; ++i)
        EXPECT_EQ(acc[i] % p, i < n ? (5 + uint64_t{q} * b[i]) % p : 5 % p) << "add_multiple, n " << n;
    }
    // Four vectors of 21 residues: a combination that vanishes and, moved by one in one entry, does not.
    const int n = 21;
    // The stride exceeds the length by three, so the vectors are not contiguous and a kernel that
    // confuses the two reads wrong entries.
    const size_t stride = 24;
    std::vector<uint32_t> vectors(4 * stride, 0), f = {residue(), residue(), residue(), 1};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < n; ++i)
        vectors[k * stride + i] = residue();
    // As the last coefficient is 1, the fourth vector is minus the combination of the first three.
    // The outer % p turns p - 0 back into 0.
    for (int i = 0; i < n; ++i) {
      uint64_t s = 0;
      for (int k = 0; k < 3; ++k)
        s = (s + uint64_t{f[k]} * vectors[k * stride + i]) % p;
      vectors[3 * stride + i] = static_cast<uint32_t>((p - s) % p);
    }
    std::vector<uint64_t> sums;
    EXPECT_TRUE(wp::combination_is_zero(f.data(), 4, vectors.data(), stride, n, sums));
    for (int i : {0, n - 1}) {
      // The fourth vector has coefficient 1, so this moves the sum at entry i from 0 to 1 and
      // leaves the others at 0. Taking the first and the last entry shows that neither end is
      // skipped.
      vectors[3 * stride + i] = (vectors[3 * stride + i] + 1) % p;
      EXPECT_FALSE(wp::combination_is_zero(f.data(), 4, vectors.data(), stride, n, sums)) << "entry " << i;
      vectors[3 * stride + i] = (vectors[3 * stride + i] + p - 1) % p;
    }
  });
}

// A matrix in the copy-pairs-plus-dense-rows form from its plain entries: rows that are unit vectors off
// the diagonal become copy pairs, the others dense rows.
struct Layout {
  int D = 0;
  // Both lists hold pairs and end with -1: (row, column of its 1) in copies, (row, 0) in dense.
  std::vector<int> copies, dense;
  std::vector<uint32_t> storage;
  // Points into storage, so a copy of a Layout would still refer to the buffer of the original.
  // Pass it by reference.
  uint32_t *rows = nullptr;

  explicit Layout(const Full &T) : D(static_cast<int>(T.size())) {
    const size_t stride = wp::row_stride(D);
    // Room for all D rows, enough even when none of them is a copy row.
    storage.assign(T.size() * stride + 4, 0);
    rows = wp::realign_ptr(storage.data());
    size_t r = 0;
    for (int k = 0; k < D; ++k) {
      int one = -1, nonzero = 0;
      for (int j = 0; j < D; ++j) {
        nonzero += T[k][j] != 0;
        if (T[k][j] == 1)
          one = j;
      }
      // The single nonzero entry must be a 1 and off the diagonal. In row 2, (0, 0, 0, 1) becomes
      // the pair (2, 3), while (0, 0, 1, 0), a lone 5 and a zero row are all stored as dense.
      if (nonzero == 1 && one >= 0 && one != k) {
        copies.insert(copies.end(), {k, one});
        continue;
      }
      dense.insert(dense.end(), {k, 0});
      // Dense rows are packed: r advances only here, so the r-th pair of dense belongs to the r-th
      // stored row. The two must be filled in the same order.
      std::copy(T[k].begin(), T[k].end(), rows + r++ * stride);
    }
    copies.push_back(-1);
    dense.push_back(-1);
  }
};

// A multiplication-like matrix: row k copies row k + 1 of the vector, except the rows of `dense_at`,
// random; rows listed in `same` all take the first of them.
Full chain_matrix(int D, uint32_t p, const std::vector<int> &dense_at, bool same, std::mt19937_64 &rng) {
  Full T(D, std::vector<uint32_t>(D, 0));
  // The last row stays zero unless dense_at names it.
  for (int k = 0; k + 1 < D; ++k)
    T[k][k + 1] = 1;
  for (size_t r = 0; r < dense_at.size(); ++r) {
    std::vector<uint32_t> &row = T[dense_at[r]];
    // The first listed row is filled in round r = 0, before any other row copies it.
    if (same && r > 0) {
      row = T[dense_at[0]];
      continue;
    }
    for (uint32_t &x : row)
      x = static_cast<uint32_t>(rng() % p);
  }
  return T;
}

// The minimal polynomial of the result is the least common multiple of those of A and B, so two
// equal blocks of size 20 give degree at most 20 at size 40.
Full block_diagonal(const Full &A, const Full &B) {
  const size_t a = A.size(), D = a + B.size();
  Full T(D, std::vector<uint32_t>(D, 0));
  for (size_t k = 0; k < a; ++k)
    std::copy(A[k].begin(), A[k].end(), T[k].begin());
  for (size_t k = 0; k < B.size(); ++k)
    std::copy(B[k].begin(), B[k].end(), T[a + k].begin() + a);
  return T;
}

struct Outcome {
  int ok = 0;
  std::vector<int> degrees;
  std::vector<uint32_t> out;
  std::string err;
};

// index_table is taken by value and the prime is copied to a local, so each call hands over fresh
// ones. Degrees start at -1 and out at 0, so that entries a run does not write compare equal
// between two runs.
Outcome run(Layout &L, std::vector<int> index_table, uint32_t prime, int squarefree, int minpoly_only,
            int estimate) {
  const int nv = static_cast<int>(index_table.size());
  Outcome r;
  r.degrees.assign(nv, -1);
  r.out.assign(static_cast<size_t>(nv * L.D) + 1, 0);
  uint32_t p = prime;
  // The messages are part of the outcome compared. GoogleTest allows one capture of stderr at a
  // time, so it must be closed before the next run.
  testing::internal::CaptureStderr();
  r.ok = wp::w_fglm_to(r.out.data(), L.D, L.copies.data(), L.dense.data(), nv, index_table.data(), L.rows, 1,
                       r.degrees.data(), &p, 0, nullptr, squarefree, minpoly_only, estimate);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// The run cut short by the certified recurrence, with 2, 4 or 8 projections, gives the full run's results
// and messages in every mode; on the matrices with a minimal polynomial of degree below D and the one whose
// extra projections repeat one row it falls back, and still agrees.
TEST(SparseFglm, ShortenedRunGivesTheFullRunsResults) {
  SCOPED_TRACE(seed_trace());
  std::mt19937_64 rng(seed());
  // What the tally must show for a case: a shortened run, a fallback (unsolved or refuted), or no
  // fallback, where a full run is also accepted. With either, only the results and the total count
  // are checked.
  enum class Path { shortened, fell_back, not_fell_back, either };
  struct Case {
    std::string name;
    uint32_t p;
    Full T;
    std::vector<int> index_table;
    Path path;
  };
  std::vector<Case> cases;
  for (uint32_t p : {65521u, 4294967291u}) {
    const std::string at = " mod " + std::to_string(p);
    cases.push_back({"chain" + at,
                     p,
                     chain_matrix(48, p, {9, 20, 27, 33, 40, 44, 47}, false, rng),
                     {3, 11, 0},
                     Path::shortened});
    cases.push_back({"dense" + at, p, random_matrix(30, p, Kind::generic, rng), {29, 4, 7}, Path::shortened});
    const Full A = chain_matrix(20, p, {5, 12, 16, 19}, false, rng);
    cases.push_back({"twin blocks" + at, p, block_diagonal(A, A), {2, 25, 0}, Path::fell_back});
    // Nine times the identity has a minimal polynomial of degree 1, so the matrix of size 36 + 4 =
    // 40 below has one of degree at most 37.
    Full S(4, std::vector<uint32_t>(4, 0));
    for (int k = 0; k < 4; ++k)
      S[k][k] = 9;
    cases.push_back({"scalar block" + at,
                     p,
                     block_diagonal(chain_matrix(36, p, {7, 15, 22, 30, 35}, false, rng), S),
                     {1, 38, 0},
                     Path::fell_back});
    cases.push_back({"repeated rows" + at,
                     p,
                     chain_matrix(60, p, {11, 23, 30, 41, 47, 52, 59}, true, rng),
                     {5, 0},
                     Path::fell_back});
  }
  // Modulo tiny primes the projections often carry less than they generically do.
  for (uint32_t p : {3u, 5u, 7u, 11u})
    for (int trial = 0; trial < 6; ++trial)
      cases.push_back({"small chain " + std::to_string(trial) + " mod " + std::to_string(p),
                       p,
                       chain_matrix(24 + 3 * trial, p, {4, 9, 13, 17, 20, 23 + 3 * trial}, false, rng),
                       {2, 6, 0},
                       Path::either});
  for (const ShapeCase &c : shape_cases()) {
    staircase::Matrix M = staircase::build(c.drl, c.nvars, c.p);
    M.refill();
    Full T(M.D, std::vector<uint32_t>(M.D, 0));
    // Writes the fixture's matrix out entry by entry, so that Layout can sort its rows again. The
    // bound i + 1 < size leaves out a single closing entry: with five entries, i takes 0 and 2
    // only.
    for (size_t i = 0; i + 1 < M.copy_list.size(); i += 2)
      T[M.copy_list[i]][M.copy_list[i + 1]] = 1;
    // The pair at position i describes stored row i / 2.
    for (size_t i = 0; i + 1 < M.dense_list.size(); i += 2)
      std::copy(M.rows + i / 2 * M.stride, M.rows + i / 2 * M.stride + M.D, T[M.dense_list[i]].begin());
    cases.push_back({c.name + " mod " + std::to_string(c.p), c.p, T, M.index_table, Path::not_fell_back});
  }
  struct Mode {
    int squarefree, minpoly_only, estimate;
  };
  // These are globals shared with other tests, restored at the end. The checks in between are
  // EXPECTs, which do not return early; a failing ASSERT would skip the restoring.
  const int saved_min = wp::shortened_krylov_min_dense, saved_projections = wp::krylov_projections;
  wp::shortened_krylov_min_dense = 0;
  long shortened_fixtures = 0;
  for (Case &c : cases) {
    Layout L(c.T);
    const int D = L.D;
    // The estimates lie above D (D + 5, D + 9), below it (3) or are 0, since results must agree
    // whatever the estimate.
    for (const Mode &mode : {Mode{0, 0, 0}, Mode{1, 0, 0}, Mode{0, 1, 0}, Mode{1, 1, 0}, Mode{0, 0, D + 5},
                             Mode{0, 1, D + 9}, Mode{0, 0, 3}}) {
      SCOPED_TRACE(c.name + ", square-free " + std::to_string(mode.squarefree) + ", minimal polynomial " +
                   std::to_string(mode.minpoly_only) + ", estimate " + std::to_string(mode.estimate));
      // A single projection gives the reference run, repeated for each mode because the mode
      // changes the results.
      wp::krylov_projections = 1;
      const Outcome full = run(L, c.index_table, c.p, mode.squarefree, mode.minpoly_only, mode.estimate);
      for (int projections : {2, 4, 8}) {
        SCOPED_TRACE("projections " + std::to_string(projections));
        wp::krylov_projections = projections;
        // The tally accumulates over all runs, so only differences from this copy say which path
        // the next run took.
        const wp::KrylovTally before = wp::krylov_tally;
        const Outcome cut = run(L, c.index_table, c.p, mode.squarefree, mode.minpoly_only, mode.estimate);
        EXPECT_EQ(cut.ok, full.ok);
        EXPECT_EQ(cut.degrees, full.degrees);
        EXPECT_EQ(cut.out, full.out);
        EXPECT_EQ(cut.err, full.err);
        const long shortened = wp::krylov_tally.shortened - before.shortened;
        const long fell_back =
            wp::krylov_tally.unsolved + wp::krylov_tally.refuted - before.unsolved - before.refuted;
        // Exactly one of the four counters moves, by one, in each run.
        EXPECT_EQ(shortened + fell_back + wp::krylov_tally.full - before.full, 1);
        if (c.path == Path::shortened) {
          EXPECT_EQ(shortened, 1);
        } else if (c.path == Path::fell_back) {
          EXPECT_EQ(fell_back, 1);
        } else if (c.path == Path::not_fell_back) {
          EXPECT_EQ(fell_back, 0);
        }
        if (c.path == Path::not_fell_back)
          shortened_fixtures += shortened;
      }
    }
  }
  // The fixtures accept a full run too, so this total is what shows that shortening takes place on
  // them. A fixture adds at most 7 modes * 3 projection counts = 21, so at least eight must
  // contribute.
  EXPECT_GE(shortened_fixtures, 150);
  wp::shortened_krylov_min_dense = saved_min;
  wp::krylov_projections = saved_projections;
}

} // namespace
