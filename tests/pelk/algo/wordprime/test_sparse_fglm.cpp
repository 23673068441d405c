// The sparse FGLM on multiplication matrices built from reduced bases, against Singular's lexicographic
// bases in shape position.
#include "pelk/algo/wordprime/sparse_fglm.h"

#include <gtest/gtest.h>

#include "pelk/runtime/messages.h"
#include "tests/pelk/algo/wordprime/word_prime_support.h"

namespace {

using namespace wp_test;

// Runs the sparse FGLM on multiplication matrices and compares the residues it writes with known
// lexicographic bases. The main path is run(), which restores a matrix, calls either the in-place
// or the separate-output entry point in one Mode, and cuts the output into blocks of an Outcome.
// The shape-basis and double-root tests check those blocks across modes. The remaining tests call
// the library directly, to pin the printed text, the zero solution, and the cases that must give
// no result or end the process.
struct Mode {
  const char *name;
  int squarefree;
  int minpoly_only;
  // Passed through unchanged; the expected results are the same for 0, 1, 2 and -3.
  int estimate;
};

struct Outcome {
  int ok = 0;
  std::vector<int> degrees;
  std::vector<std::vector<uint32_t>> blocks; // as many as the mode writes, each D residues
  std::string err;
  bool rows_kept = true; // written elsewhere, the rows were left as given
};

// elsewhere: through w_fglm_to, into an array of its own.
Outcome run(staircase::Matrix &M, uint32_t prime, const Mode &mode, bool elsewhere = false) {
  // An in-place call writes its result over the matrix rows, so a matrix used for several modes
  // has to be restored before each call.
  M.refill();
  const std::vector<uint32_t> given = M.storage;
  Outcome r;
  // Preset to -1, so an entry that was not written can be told from a degree of 0 or more.
  r.degrees.assign(M.nvars, -1);
  uint32_t p = prime;
  std::vector<std::string> names;
  for (int j = 0; j < M.nvars; ++j)
    names.push_back("x" + std::to_string(j));
  std::vector<char *> ptrs;
  for (auto &s : names)
    ptrs.push_back(s.data());
  // One block for the last variable's polynomial, plus, outside minpoly_only, one for each earlier
  // variable with a nonnegative index. With index_table[0] >= 0 and two variables that makes two
  // blocks.
  int count = 1;
  if (!mode.minpoly_only)
    for (int j = 0; j + 1 < M.nvars; ++j)
      count += M.index_table[j] >= 0;
  // The extra residue holds the leading 1 that minpoly_only writes after the D lower coefficients.
  std::vector<uint32_t> own(static_cast<size_t>(count * M.D) + 1, 0);
  uint32_t *out = elsewhere ? own.data() : M.rows;
  testing::internal::CaptureStderr();
  if (elsewhere)
    r.ok = wp::w_fglm_to(out, M.D, M.copy_list.data(), M.dense_list.data(), M.nvars, M.index_table.data(),
                         M.rows, 1, r.degrees.data(), &p, 0, ptrs.data(), mode.squarefree, mode.minpoly_only,
                         mode.estimate);
  else
    r.ok = wp::w_fglm(M.D, M.copy_list.data(), M.dense_list.data(), M.nvars, M.index_table.data(), M.rows, 1,
                      r.degrees.data(), &p, 0, 0, ptrs.data(), mode.squarefree, mode.minpoly_only,
                      mode.estimate);
  r.err = testing::internal::GetCapturedStderr();
  // Blocks lie D apart without padding. In minpoly_only there is a single block, read one residue
  // longer to include the leading coefficient.
  for (int b = 0; b < count; ++b)
    r.blocks.emplace_back(out + b * M.D, out + (b + 1) * M.D + (mode.minpoly_only ? 1 : 0));
  r.rows_kept = !elsewhere || M.storage == given;
  return r;
}

// The negated coefficients, as the blocks hold them.
std::vector<uint32_t> negated(const std::vector<uint32_t> &c, uint32_t p) {
  std::vector<uint32_t> r;
  for (uint32_t x : c)
    r.push_back(x == 0 ? 0 : p - x);
  return r;
}

// A count of zero or less gives an empty vector, which covers a degree of -1 plus one. The vector
// must hold at least n entries.
std::vector<uint32_t> head(const std::vector<uint32_t> &v, int n) {
  return std::vector<uint32_t>(v.begin(), v.begin() + std::max(n, 0));
}

// DoubleRootInEveryMode picks modes by position (0, 1, 3 and 4), so reordering this table changes
// what that test runs.
const Mode kModes[] = {{"coordinates", 0, 0, 0},
                       {"square-free", 1, 0, 0},
                       {"low estimate", 0, 0, 1},
                       {"minimal polynomial", 0, 1, 0},
                       {"square-free minimal polynomial", 1, 1, -3},
                       {"minimal polynomial, low estimate", 0, 1, 2}};

// Every fixture system is radical except "double", so both modes give Singular's lexicographic basis.
TEST(SparseFglm, ShapeBasesAgreeWithSingular) {
  const std::vector<ShapeCase> cases = shape_cases();
  // Guards against a short or empty fixture list, with which the loop below would pass without
  // checking much.
  ASSERT_GE(cases.size(), 18u);
  for (const ShapeCase &c : cases) {
    if (c.name == "double")
      continue;
    staircase::Matrix M = staircase::build(c.drl, c.nvars, c.p);
    ASSERT_EQ(M.D, c.D) << c.name;
    for (const Mode &mode : kModes) {
      for (bool elsewhere : {false, true}) {
        SCOPED_TRACE(c.name + " mod " + std::to_string(c.p) + ", " + mode.name +
                     (elsewhere ? ", elsewhere" : ""));
        const Outcome r = run(M, c.p, mode, elsewhere);
        ASSERT_EQ(r.ok, 1) << r.err;
        EXPECT_TRUE(r.rows_kept);
        if (mode.minpoly_only) {
          // The reported degree is one less than the polynomial's own, D, because it is the
          // highest index below the leading term.
          EXPECT_EQ(r.degrees[c.nvars - 1], c.D - 1);
          EXPECT_EQ(head(r.blocks[0], c.D + 1), c.minpoly);
          continue;
        }
        // Counts written blocks, not variables: a variable with a negative index has no block, so
        // b falls behind j after a skip.
        size_t b = 0;
        for (int j = 0; j + 1 < c.nvars; ++j) {
          if (M.index_table[j] < 0)
            continue;
          const std::vector<uint32_t> want = negated(c.coordinate[j], c.p);
          EXPECT_EQ(r.degrees[j], static_cast<int>(want.size()) - 1) << "variable " << j;
          EXPECT_EQ(head(r.blocks[b], r.degrees[j] + 1), want) << "variable " << j;
          ++b;
        }
        EXPECT_EQ(r.degrees[c.nvars - 1], c.D - 1);
        // Outside minpoly_only the leading 1 is not stored, so only the D lower coefficients are
        // compared.
        EXPECT_EQ(head(r.blocks[b], c.D), head(c.minpoly, c.D));
      }
    }
  }
}

TEST(SparseFglm, DoubleRootInEveryMode) {
  for (const ShapeCase &c : shape_cases()) {
    if (c.name != "double")
      continue;
    const uint32_t p = c.p;
    staircase::Matrix M = staircase::build(c.drl, c.nvars, p);
    ASSERT_GE(M.index_table[0], 0); // x is standard
    // x = y^2; (y - 1)^2 (y - 3) = y^3 - 5y^2 + 7y - 3; square-free: y^2 - 4y + 3 and x = 4y - 3.
    Outcome r = run(M, p, kModes[0]);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.degrees, (std::vector<int>{2, 2}));
    EXPECT_EQ(r.blocks[0], (std::vector<uint32_t>{0, 0, p - 1}));
    EXPECT_EQ(r.blocks[1], (std::vector<uint32_t>{p - 3, 7, p - 5}));
    r = run(M, p, kModes[1]);
    ASSERT_EQ(r.ok, 1);
    // The square-free polynomial has degree 2, reported as 1. Both blocks read 3, p - 4 here: y^2
    // - 4y + 3 without its leading term, and the negated 4y - 3.
    EXPECT_EQ(r.degrees, (std::vector<int>{1, 1}));
    EXPECT_EQ(head(r.blocks[0], 2), (std::vector<uint32_t>{3, p - 4}));
    EXPECT_EQ(head(r.blocks[1], 2), (std::vector<uint32_t>{3, p - 4}));
    r = run(M, p, kModes[3]);
    EXPECT_EQ(r.degrees[1], 2);
    // Same cubic as in blocks[1] above, now with its leading 1 as a fourth entry.
    EXPECT_EQ(head(r.blocks[0], 4), (std::vector<uint32_t>{p - 3, 7, p - 5, 1}));
    r = run(M, p, kModes[4]);
    EXPECT_EQ(r.degrees[1], 1);
    EXPECT_EQ(head(r.blocks[0], 3), (std::vector<uint32_t>{3, p - 4, 1}));
  }
}

TEST(SparseFglm, PrintedForm) {
  for (const ShapeCase &c : shape_cases()) {
    if (c.name != "double" || c.p != 65521)
      continue;
    staircase::Matrix M = staircase::build(c.drl, c.nvars, c.p);
    uint32_t p = c.p;
    char x[] = "x", y[] = "y";
    char *names[] = {x, y};
    int degrees[2] = {-1, -1};
    testing::internal::CaptureStdout();
    EXPECT_EQ(wp::w_fglm(M.D, M.copy_list.data(), M.dense_list.data(), 2, M.index_table.data(), M.rows, 1,
                         degrees, &p, 0, 1, names, 0, 0, 0),
              1);
    std::fflush(stdout);
    // Modulo 65521, 65520 is -1, 65516 is -5 and 65518 is -3, so this reads x - y^2 and y^3 - 5y^2
    // + 7y - 3.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[x+65520 *y^2+0 *y^1+0 \n,\ny^3+65516 *y^2+7 *y^1+65518 \n]\n");
    M.refill();
    testing::internal::CaptureStdout();
    wp::w_fglm(M.D, M.copy_list.data(), M.dense_list.data(), 2, M.index_table.data(), M.rows, 1, degrees, &p,
               0, 1, names, 0, 1, 0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n[1 *y^3+65516 *y^2+7 *y^1+65518 \n]\n");
  }
}

// A matrix whose minimal polynomial has degree below D: the Hankel system is singular.
TEST(SparseFglm, SingularHankelSystemGivesNoResult) {
  uint32_t p = 65521;
  // The copy pairs (0, 0) and (1, 1) make the 2 by 2 identity, with no dense rows. Its minimal
  // polynomial is x - 1, so the Krylov sequence is constant and both rows of the Hankel matrix are
  // equal.
  int copies[] = {0, 0, 1, 1, -1}, dense[] = {-1};
  int index_table[] = {-1, 0};
  // The filler 77 shows that a failed call leaves the rows alone.
  std::vector<uint32_t> rows(16, 77);
  int degrees[2] = {-1, -1};
  testing::internal::CaptureStderr();
  EXPECT_EQ(wp::w_fglm(2, copies, dense, 2, index_table, rows.data(), 1, degrees, &p, 0, 0, nullptr, 0, 0, 0),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cas pas encore fait ! [msg 2]\n");
  EXPECT_EQ(degrees[1], -1);
  EXPECT_EQ(rows, std::vector<uint32_t>(16, 77));
}

// D = 1 with the zero matrix: one Krylov product, a zero Hankel solution, minimal polynomial x.
TEST(SparseFglm, ZeroSolution) {
  for (uint32_t prime : {65521u, 2147483647u}) {
    uint32_t p = prime;
    int copies[] = {-1}, dense[] = {0, 0, -1};
    int index_table[] = {0};
    // Realigning moves the pointer up by as many as four entries, so the storage is larger than
    // the single row needs.
    std::vector<uint32_t> storage(12, 0);
    uint32_t *rows = wp::realign_ptr(storage.data());
    int degrees[1] = {-5};
    EXPECT_EQ(wp::w_fglm(1, copies, dense, 1, index_table, rows, 1, degrees, &p, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(degrees[0], 0);
    EXPECT_EQ(rows[0], 0u);
  }
}

// After an inverse of zero the prime's results mean nothing: none are written.
TEST(SparseFglm, ClearedInverseFlagGivesNoResult) {
  for (const ShapeCase &c : shape_cases()) {
    if (c.name != "katsura4" || c.p != 65521)
      continue;
    staircase::Matrix M = staircase::build(c.drl, c.nvars, c.p);
    uint32_t p = c.p;
    for (int minpoly_only : {0, 1}) {
      M.refill();
      // use_prime sets modulo_ok back to 1, so the flag has to be cleared after it, not before.
      use_prime(&p);
      wp::w_cfs = M.rows;
      wp::w_nosp = M.dense_list.data();
      wp::w_sparse = M.copy_list.data();
      wp::modulo_ok = 0;
      const std::vector<uint32_t> before(M.storage);
      std::vector<int> degrees(c.nvars, -1);
      testing::internal::CaptureStderr();
      EXPECT_EQ(wp::fglm_sparse(M.D, 0, c.nvars, M.index_table.data(), M.rows, degrees.data(), nullptr, 0,
                                minpoly_only, 0),
                0);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(degrees, std::vector<int>(c.nvars, -1));
      EXPECT_EQ(M.storage, before);
    }
  }
}

// The eighth argument is 2 where the other tests pass 1, and the call must end the process with
// code 3. The statement runs in a child process, so its change to log_output does not reach the
// other tests.
TEST(SparseFglmDeathTest, IncompatibleLayout) {
  uint32_t p = 65521;
  int copies[] = {-1}, dense[] = {0, 0, -1}, index_table[] = {0}, degrees[1];
  uint32_t rows[8] = {};
  EXPECT_EXIT(
      {
        log_output = nullptr;
        wp::w_fglm(1, copies, dense, 1, index_table, rows + 4, 2, degrees, &p, 0, 0, nullptr, 0, 0, 0);
      },
      testing::ExitedWithCode(3), "incompatible V=1<>2");
}

} // namespace
