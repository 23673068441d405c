// Sparse elimination: random matrices against a literal dense reduction modulo p and an independent
// rank computation, the order and flags of the results, aggressive mode, progress and interruption.
#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/coeffs.h"
#include "engine/elimination.h"
#include "engine/messages.h"
#include "engine/rows.h"
#include "engine/rows_to_polys.h"
#include "engine/trace.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

using namespace NORQ_NS;

namespace {

using Vec = std::vector<uint64_t>; // dense row by column, residues

struct TestRow {
  uint32_t lead; // leading column
  uint32_t serial;
  bool to_reduce;
  std::vector<Vec> values; // one dense vector per prime
};

struct Expected {
  uint32_t serial;
  std::vector<Vec> values;
};

uint64_t inv_mod(uint64_t a, uint64_t p) {
  uint64_t r = 1, e = p - 2;
  for (a %= p; e != 0; e >>= 1, a = a * a % p)
    if (e & 1)
      r = r * a % p;
  return r;
}

// The elimination read literally, on dense vectors, for one prime.
std::vector<Expected> reference(std::vector<TestRow> rows, uint32_t N, uint32_t prime_index, uint64_t p,
                                bool aggressive, int aggressive2, bool no_renorm_cste) {
  std::stable_sort(rows.begin(), rows.end(), [](const TestRow &a, const TestRow &b) {
    return a.lead != b.lead ? a.lead < b.lead : a.serial < b.serial;
  });
  const auto R = static_cast<int32_t>(rows.size());
  std::vector<int32_t> pivot(N, -1); // by column
  for (int32_t k = R - 1; k >= 0; --k)
    if (!rows[k].to_reduce)
      pivot[rows[k].lead] = k;
  std::vector<Vec> v(R);
  for (int32_t k = 0; k < R; ++k)
    v[k] = rows[k].values[prime_index];
  std::vector<int32_t> kept;
  std::vector<uint32_t> lead(R);
  bool stopped = false;
  int counter = 0;
  auto subtract = [&](Vec &a, const Vec &piv, uint32_t col, uint64_t m) {
    for (uint32_t c = 0; c < col; ++c)
      a[c] = (a[c] + (p - m) * piv[c]) % p;
    a[col] = 0;
  };
  for (int32_t k = 0; k < R; ++k) {
    if (!rows[k].to_reduce || stopped)
      continue;
    Vec &a = v[k];
    int64_t q = rows[k].lead;
    bool vanished = false;
    for (;;) {
      const int32_t j = pivot[q];
      if (j < 0 || j >= k)
        break;
      subtract(a, v[j], static_cast<uint32_t>(q), a[q]);
      while (q >= 0 && a[q] == 0)
        --q;
      if (q < 0) {
        vanished = true;
        break;
      }
    }
    if (vanished) {
      if (aggressive) {
        if (counter >= aggressive2)
          stopped = true;
        else
          ++counter;
      }
      continue;
    }
    counter = 0;
    pivot[q] = k;
    for (int64_t c = q - 1; c >= 0; --c) {
      const int32_t j = pivot[c];
      if (j >= 0 && j < k && a[c] != 0)
        subtract(a, v[j], static_cast<uint32_t>(c), a[c]);
    }
    uint32_t terms = 0;
    for (uint64_t x : a)
      terms += x != 0 ? 1 : 0;
    if (!(terms == 1 && no_renorm_cste)) {
      const uint64_t u = inv_mod(a[q], p);
      for (uint64_t &x : a)
        x = x * u % p;
    }
    lead[k] = static_cast<uint32_t>(q);
    kept.push_back(k);
  }
  std::sort(kept.begin(), kept.end(), [&](int32_t a, int32_t b) { return lead[a] > lead[b]; });
  const size_t n = kept.size();
  for (size_t j = n - 1; j-- > 0 && n >= 2;) {
    Vec &a = v[kept[j]];
    for (size_t i = n - 1; i > j; --i) {
      const uint32_t lc = lead[kept[i]];
      if (a[lc] != 0)
        subtract(a, v[kept[i]], lc, a[lc]);
    }
  }
  std::vector<Expected> out;
  for (int32_t k : kept)
    out.push_back({rows[k].serial, {v[k]}});
  return out;
}

// Rank of a set of dense vectors modulo p.
size_t rank_of(std::vector<Vec> m, uint64_t p) {
  size_t rank = 0;
  const size_t cols = m.empty() ? 0 : m[0].size();
  for (size_t c = 0; c < cols && rank < m.size(); ++c) {
    size_t r = rank;
    while (r < m.size() && m[r][c] == 0)
      ++r;
    if (r == m.size())
      continue;
    std::swap(m[r], m[rank]);
    const uint64_t u = inv_mod(m[rank][c], p);
    for (size_t i = 0; i < m.size(); ++i) {
      if (i == rank || m[i][c] == 0)
        continue;
      const uint64_t f = m[i][c] * u % p;
      for (size_t k = 0; k < cols; ++k)
        m[i][k] = (m[i][k] + (p - f) * m[rank][k]) % p;
    }
    ++rank;
  }
  return rank;
}

class NQ_SUITE(Elimination) : public testing::Test {
public:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_primes_ = NQ(Primes);
    saved_vectorize_ = NQ(vectorize);
    NQ(want_state_percent) = 0;
    test_host::clear();
  }
  void TearDown() override {
    NQ(Primes) = saved_primes_;
    NQ(vectorize) = saved_vectorize_;
    NQ(want_state_percent) = 1;
    NQ(want_aggressive) = 0;
    NQ(want_aggressive2) = 0;
    NQ(want_no_renorm_cste) = 0;
    NQ(stop_immediately_semaphore) = 0;
    lane_kernel_limit = 2;
    test_host::set_interrupt_hook(nullptr);
    NQ(reset_memory_internal)(0);
  }
  void set_primes(std::vector<uint32_t> primes) {
    primes_ = std::move(primes);
    NQ(Primes) = primes_.data();
    NQ(vectorize) = static_cast<uint32_t>(primes_.size());
    context(0);
  }

  // Matrix rows (in the current zone) for the test rows; the coefficient arrays are kept here. With dense,
  // every row carries the dense flag and one coefficient per column from its leading one down. With
  // columns, the pivot rows hold their columns (modular build, N below 2^16), as the matrix builder writes
  // them.
  std::vector<LzwRow *> make_rows(const std::vector<TestRow> &rows, uint32_t N, bool dense = false,
                                  bool columns = false) {
    std::vector<LzwRow *> out;
    for (const TestRow &t : rows) {
      if (dense) {
        LzwRow *r = new_LzwRow();
        r->rev_lead = N - t.lead;
        r->length = t.lead + 1;
        r->serial = t.serial;
        r->header_flag = t.to_reduce ? 1 : 0;
        r->to_reduce = r->header_flag;
        r->dense = 1;
        r->kind = CODE_LZW;
        for (uint32_t i = 0; i < NQ(vectorize); ++i) {
          auto &arr = arrays_.emplace_back();
          for (int64_t c = t.lead; c >= 0; --c)
            arr.push_back(static_cast<Residue>(t.values[i][c]));
          r->coeffs[i] = arr.data();
        }
        out.push_back(r);
        continue;
      }
      std::vector<uint32_t> pos; // where some prime has a term
      for (int64_t c = t.lead; c >= 0; --c)
        if (std::any_of(t.values.begin(), t.values.end(), [c](const Vec &v) { return v[c] != 0; }))
          pos.push_back(t.lead - static_cast<uint32_t>(c));
      LzwRow *r = new_LzwRow();
      uint32_t bytes = 0;
      r->codes = compress_lzw(pos.data(), static_cast<uint32_t>(pos.size()), &r->code_count, &bytes);
      r->rev_lead = N - t.lead;
      r->length = t.lead + 1;
      r->serial = t.serial;
      r->header_flag = t.to_reduce ? 1 : 0;
      r->to_reduce = r->header_flag;
      r->kind = CODE_LZW;
      if (columns && !t.to_reduce) {
        r->kind = CODE_COLUMNS;
        r->code_count = static_cast<uint32_t>(pos.size()) - 1;
        r->columns = static_cast<uint16_t *>(NQ(alloc64)(uint64_t{r->code_count} * sizeof(uint16_t) + 2));
        for (uint32_t k = 0; k < r->code_count; ++k)
          r->columns[k] = static_cast<uint16_t>(r->rev_lead + pos[k + 1]);
      }
      for (uint32_t i = 0; i < NQ(vectorize); ++i) {
        auto &arr = arrays_.emplace_back();
        for (uint32_t q : pos)
          arr.push_back(static_cast<Residue>(t.values[i][t.lead - q]));
        r->coeffs[i] = arr.data();
      }
      out.push_back(r);
    }
    return out;
  }

  // Column table of N columns whose monomials are distinct cells, so a term's column is read back from
  // its monomial pointer.
  struct Columns {
    std::vector<HashEntry> entries; // a cell per slot, slot s in cell s
    std::vector<uint32_t> slot_of_code;
    std::vector<uint64_t> cells;
    std::map<const uint64_t *, uint32_t> column_of;
    MonomialTable table{};
    explicit Columns(uint32_t N)
        : entries(std::bit_ceil(N + 1)), slot_of_code(N + 1), cells(2 * uint64_t{N} + 2) {
      for (uint32_t c = 0; c < N; ++c) {
        const uint32_t slot = N - 1 - c;
        slot_of_code[c] = slot;
        entries[slot].monomial = &cells[2 * c + 1];
        entries[slot].slot = slot;
        column_of[&cells[2 * c]] = c;
      }
      table.entries = entries.data();
      table.slot_of_code = slot_of_code.data();
      table.mask = static_cast<uint32_t>(entries.size()) - 1;
      table.count = N;
    }
  };

  // Solves the matrix of the given rows and checks the results against the dense reduction, and that
  // the pivot rows and the results span what all rows span. The primes agree about these matrices: the
  // rows the first prime drops pass the second prime's check, and the matrix is solved once.
  void solve_and_compare(const std::vector<TestRow> &rows, uint32_t N, bool no_renorm, bool dense = false,
                         bool columns = false) {
    const uint32_t R = static_cast<uint32_t>(rows.size());
    uint32_t to_reduce = 0;
    for (const TestRow &t : rows)
      to_reduce += t.to_reduce ? 1 : 0;
    Columns cols(N);
    std::vector<LzwRow *> lz = make_rows(rows, N, dense, columns);
    std::vector<Dpol *> results(to_reduce + 1, nullptr);
    const uint32_t retries = probe_retries;
    const uint32_t n = NQ(LINEAR_solve)(lz.data(), R, N, to_reduce, results.data(), &cols.table);
    EXPECT_EQ(probe_retries, retries) << "solved again";

    std::vector<std::vector<Expected>> want;
    for (uint32_t i = 0; i < primes_.size(); ++i)
      want.push_back(reference(rows, N, i, primes_[i], false, 0, no_renorm));
    ASSERT_EQ(n, want[0].size());
    std::vector<Vec> got_vectors;
    for (uint32_t r = 0; r < n; ++r) {
      const Dpol *p = results[r];
      EXPECT_EQ(p->serial, want[0][r].serial);
      EXPECT_EQ(p->new_element, 1u);
      EXPECT_EQ(p->reserved, 1u);
      EXPECT_EQ(p->input_mark, 0u);
      for (uint32_t i = 0; i < primes_.size(); ++i) {
        Vec got(N, 0);
        uint32_t prev = N;
        for (uint32_t t = 0; t < p->n; ++t) {
          const auto it = cols.column_of.find(p->monomials[t]);
          ASSERT_NE(it, cols.column_of.end());
          ASSERT_LT(it->second, prev) << "terms in decreasing column order";
          prev = it->second;
          got[it->second] = p->coeffs[i][t];
        }
        ASSERT_EQ(got, want[i][r].values[0]) << "result " << r << " prime " << i;
        if (i == 0)
          got_vectors.push_back(got);
      }
    }
    std::vector<Vec> all, kept = got_vectors;
    for (const TestRow &t : rows) {
      all.push_back(t.values[0]);
      if (!t.to_reduce)
        kept.push_back(t.values[0]);
    }
    EXPECT_EQ(rank_of(kept, primes_[0]), rank_of(all, primes_[0]));
  }

  // Solves rows holding one row to reduce and checks the prime the call names as unlucky (0: none): the
  // one result, or null when the call ended on an unlucky prime.
  const Dpol *solve_one(const std::vector<TestRow> &rows, uint32_t N, uint32_t unlucky, Columns &cols) {
    unlucky_prime = 0;
    NQ(stop_immediately_semaphore) = 0;
    std::vector<LzwRow *> lz = make_rows(rows, N);
    std::vector<Dpol *> results(3, nullptr);
    const uint32_t n =
        NQ(LINEAR_solve)(lz.data(), static_cast<uint32_t>(rows.size()), N, 1, results.data(), &cols.table);
    EXPECT_EQ(unlucky_prime, unlucky);
    if (unlucky != 0) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(NQ(stop_immediately_semaphore), 1);
      return nullptr;
    }
    EXPECT_EQ(n, 1u);
    return n == 1 ? results[0] : nullptr;
  }

  std::vector<std::vector<Residue>> arrays_;
  std::vector<uint32_t> primes_;
  uint32_t *saved_primes_ = nullptr;
  uint32_t saved_vectorize_ = 0;
};

// A random matrix: pivot rows are monic; some rows to reduce are combinations of other rows, so that
// rows vanish and leading columns collide.
std::vector<TestRow> random_matrix(std::mt19937 &rng, uint32_t N, uint32_t R,
                                   const std::vector<uint32_t> &primes, uint32_t density_percent) {
  std::vector<TestRow> rows;
  std::vector<uint32_t> serials(R);
  for (uint32_t i = 0; i < R; ++i)
    serials[i] = 10 + 3 * i;
  std::shuffle(serials.begin(), serials.end(), rng);
  for (uint32_t i = 0; i < R; ++i) {
    TestRow t;
    t.to_reduce = rng() % 100 < 55;
    t.serial = serials[i];
    t.values.assign(primes.size(), Vec(N, 0));
    if (t.to_reduce && rows.size() >= 2 && rng() % 3 == 0) {
      // A combination of two earlier rows.
      const TestRow &a = rows[rng() % rows.size()];
      const TestRow &b = rows[rng() % rows.size()];
      const uint64_t fa = 1 + rng() % 5, fb = 1 + rng() % 5;
      for (size_t k = 0; k < primes.size(); ++k)
        for (uint32_t c = 0; c < N; ++c)
          t.values[k][c] = (fa * a.values[k][c] + fb * b.values[k][c]) % primes[k];
      int64_t lead = N - 1;
      while (lead >= 0 && t.values[0][lead] == 0)
        --lead;
      bool same_pattern = true;
      for (size_t k = 1; k < primes.size(); ++k)
        for (uint32_t c = 0; c < N; ++c)
          same_pattern &= (t.values[k][c] == 0) == (t.values[0][c] == 0);
      if (lead >= 0 && same_pattern) {
        t.lead = static_cast<uint32_t>(lead);
        rows.push_back(std::move(t));
        continue;
      }
      t.values.assign(primes.size(), Vec(N, 0));
    }
    t.lead = rng() % N;
    for (uint32_t c = 0; c <= t.lead; ++c) {
      if (c != t.lead && rng() % 100 >= density_percent)
        continue;
      for (size_t k = 0; k < primes.size(); ++k)
        t.values[k][c] = 1 + rng() % (primes[k] - 1);
    }
    if (!t.to_reduce)
      for (size_t k = 0; k < primes.size(); ++k)
        t.values[k][t.lead] = 1;
    rows.push_back(std::move(t));
  }
  return rows;
}

TEST_F(NQ_SUITE(Elimination), RandomMatricesMatchTheDenseReduction) {
  NORQ_TEST_SEED_TRACE(seed, 20261217);
  std::mt19937 rng(seed);
  struct Config {
    std::vector<uint32_t> primes;
    uint32_t max_n, max_r, density;
  };
  std::vector<Config> configs = {
      {{7}, 12, 14, 40}, {{101}, 40, 50, 20},    {{65521}, 60, 70, 30},
      {{3}, 30, 40, 60}, {{32003}, 300, 200, 3},
  };
  if constexpr (Traits::is_int) {
    configs.push_back({{4294967291u}, 40, 50, 30});
    configs.push_back({{4294967291u, 4294967279u}, 40, 50, 30});
    configs.push_back({{4294967291u, 4294967279u, 2147483659u}, 30, 40, 50});
  }
  for (const Config &cfg : configs) {
    for (int round = 0; round < 60; ++round) {
      const uint32_t N = 1 + rng() % cfg.max_n;
      const uint32_t R = rng() % cfg.max_r;
      SCOPED_TRACE(testing::Message() << "p " << cfg.primes[0] << " primes " << cfg.primes.size() << " round "
                                      << round << " N " << N << " R " << R);
      set_primes(cfg.primes);
      const bool no_renorm = rng() % 4 == 0;
      NQ(want_no_renorm_cste) = no_renorm ? 1 : 0;
      // Every other modular matrix has its pivot rows in the columns form.
      const bool columns = !Traits::is_int && round % 2 == 1;
      solve_and_compare(random_matrix(rng, N, R, cfg.primes, cfg.density), N, no_renorm, false, columns);
    }
  }
}

// The modular reduction works on batches of rows with a vector kernel chosen by the processor; the integer
// build reduces every prime of a batch together, in lanes padded to the kernel's width (batches of 1, 5
// and 9 of the largest 32-bit primes, so that sums of products wrap the 64-bit lanes). Each kernel is
// checked on its own, and reported as skipped where it cannot run.
void check_kernel(NQ_SUITE(Elimination) & f, int kernel) {
  const std::vector<uint32_t> big = {4294967291u, 4294967279u, 4294967231u, 4294967197u, 4294967189u,
                                     4294967161u, 4294967143u, 4294967111u, 4294967087u};
  const std::vector<std::vector<uint32_t>> batches =
      Traits::is_int ? std::vector<std::vector<uint32_t>>{{big[0]}, {big.begin(), big.begin() + 5}, big}
                     : std::vector<std::vector<uint32_t>>{{65521u}};
  f.set_primes(batches[0]);
  lane_kernel_limit = kernel;
  if (lane_kernel_in_use() != kernel)
    GTEST_SKIP() << "vector kernel " << kernel << " does not run here";
  NORQ_TEST_SEED_TRACE(seed, 4099u + static_cast<uint32_t>(kernel));
  std::mt19937 rng(seed);
  for (uint32_t round = 0; round < 12; ++round) {
    f.set_primes(batches[round % batches.size()]);
    SCOPED_TRACE(testing::Message() << "round " << round << " primes " << f.primes_.size());
    const uint32_t N = 20 + rng() % 300, R = 1 + rng() % 200;
    f.solve_and_compare(random_matrix(rng, N, R, f.primes_, 1 + rng() % 20), N, false, false,
                        !Traits::is_int && round % 2 == 1);
  }
}

TEST_F(NQ_SUITE(Elimination), PlainKernelMatchesTheDenseReduction) { check_kernel(*this, 0); }
TEST_F(NQ_SUITE(Elimination), Avx2KernelMatchesTheDenseReduction) { check_kernel(*this, 1); }
TEST_F(NQ_SUITE(Elimination), Avx512KernelMatchesTheDenseReduction) { check_kernel(*this, 2); }

// Narrow matrices keep 16-bit columns (reversed columns 0 .. N): the widest narrow matrix and the
// narrowest wide one, with fully dense rows (dense flag or coded) so that the last column is reached,
// and a sparse wide matrix.
TEST_F(NQ_SUITE(Elimination), ColumnWidthBoundary) {
  NORQ_TEST_SEED_TRACE(seed, 65536);
  std::mt19937 rng(seed);
  set_primes({Traits::is_int ? 4294967291u : 65521u});
  struct Case {
    uint32_t N, R, density;
    bool dense;
  } cases[] = {{65535, 10, 100, true},
               {65536, 10, 100, true},
               {65535, 8, 100, false},
               {65536, 8, 100, false},
               {70000, 40, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.N << " dense flag " << c.dense);
    std::vector<TestRow> rows = random_matrix(rng, c.N, c.R, primes_, c.density);
    // Leading terms in the last columns, so that the tails reach reversed column N.
    for (TestRow &t : rows)
      if (t.lead < c.N - 4 && c.density == 100) {
        const uint32_t lead = c.N - 1 - static_cast<uint32_t>(rng() % 4);
        for (Vec &v : t.values)
          for (uint32_t col = t.lead + 1; col <= lead; ++col)
            v[col] = col == lead && !t.to_reduce ? 1 : 1 + rng() % 1000;
        t.lead = lead;
      }
    solve_and_compare(rows, c.N, false, c.dense);
  }
}

// An interruption inside the batches returns nothing.
TEST_F(NQ_SUITE(Elimination), InterruptionInsideTheBatchesReturnsNothing) {
  NORQ_TEST_SEED_TRACE(seed, 606);
  std::mt19937 rng(seed);
  set_primes({Traits::is_int ? 4294967291u : 65521u});
  static int calls, stop_at;
  test_host::set_interrupt_hook([] {
    if (++calls == stop_at)
      NQ(stop_immediately_semaphore) = 1;
  });
  for (int at : {1, 2, 4}) {
    SCOPED_TRACE(at);
    calls = 0;
    stop_at = at;
    NQ(stop_immediately_semaphore) = 0;
    const std::vector<TestRow> rows = random_matrix(rng, 150, 120, primes_, 20);
    Columns cols(150);
    std::vector<LzwRow *> lz = make_rows(rows, 150);
    std::vector<Dpol *> results(rows.size() + 1, nullptr);
    const uint32_t n = NQ(LINEAR_solve)(lz.data(), 120, 150, 120, results.data(), &cols.table);
    ASSERT_EQ(NQ(stop_immediately_semaphore), 1) << "the hook was asked " << calls << " times";
    EXPECT_EQ(n, 0u);
  }
}

#if NORQ_INT
// Primes of a batch that disagree about a row. A coefficient that vanishes for one prime only keeps its
// term, with a zero for that prime; a row whose leading term vanishes for one prime only ends the call,
// naming that prime as unlucky.
TEST_F(NQ_SUITE(Elimination), PrimesThatDisagreeAboutARow) {
  const uint32_t N = 4;
  auto vec = [](std::vector<uint64_t> v) { return Vec(v.rbegin(), v.rend()); }; // column N - 1 first
  struct Case {
    const char *name;
    std::vector<TestRow> rows; // values modulo 7 and modulo 11
    uint32_t unlucky;          // 0: the call goes through
  } cases[] = {
      {"tail coefficient 7", {{3, 20, true, {vec({1, 0, 0, 0}), vec({1, 0, 7, 0})}}}, 0},
      {"leading coefficient vanishing modulo 7",
       {{3, 5, false, {vec({1, 0, 0, 1}), vec({1, 0, 0, 1})}},
        {3, 20, true, {vec({1, 0, 0, 1}), vec({1, 0, 0, 8})}}},
       7},
      {"leading coefficient vanishing modulo 11",
       {{3, 5, false, {vec({1, 0, 1, 0}), vec({1, 0, 1, 0})}},
        {3, 20, true, {vec({1, 0, 5, 0}), vec({1, 0, 1, 0})}}},
       11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    set_primes({7, 11});
    Columns cols(N);
    const Dpol *p = solve_one(c.rows, N, c.unlucky, cols);
    if (c.unlucky != 0 || p == nullptr)
      continue;
    ASSERT_EQ(p->n, 2u);
    EXPECT_EQ(cols.column_of.at(p->monomials[1]), 1u);
    EXPECT_EQ((std::vector<Residue>{p->coeffs[0][0], p->coeffs[0][1]}), (std::vector<Residue>{1, 0}));
    EXPECT_EQ((std::vector<Residue>{p->coeffs[1][0], p->coeffs[1][1]}), (std::vector<Residue>{1, 7}));
  }
  unlucky_prime = 0;
}

// The same with a batch wider than the lanes that hold its primes at once (nine primes): the rows are
// given as integers, reduced modulo every prime. A tail coefficient that vanishes for primes of one group
// only keeps its term for all (with zeros), whichever group sees it; a leading coefficient that vanishes
// modulo the last prime, or modulo every prime of the first group, ends the call on that prime or on the
// first one. A row that vanishes for one of the first two primes alone (the first decides vanishing before
// a trace exists, the second checks it) ends the call on that prime.
TEST_F(NQ_SUITE(Elimination), PrimesOfDifferentLaneGroupsDisagree) {
  const std::vector<uint32_t> primes = {7, 11, 13, 17, 19, 23, 29, 31, 37};
  const uint64_t first_group = 7ull * 11 * 13 * 17 * 19 * 23 * 29 * 31;
  const uint32_t N = 4;
  struct Case {
    const char *name;
    std::vector<uint64_t> row; // column N - 1 first; the pivot row is x^3 + x
    uint32_t unlucky;
  } cases[] = {
      {"tail coefficient 37", {1, 1, 38, 37}, 0},
      {"tail coefficient 7", {1, 1, 8, 7}, 0},
      {"tail coefficient of the first group", {1, 1, 1 + first_group, first_group}, 0},
      {"leading coefficient 37", {1, 37, 1, 1}, 37},
      {"leading coefficient of the first group", {1, first_group, 1, 1}, 7},
      {"row vanishing modulo 7 alone", {1, 7, 8, 7}, 7},
      {"row vanishing modulo 11 alone", {1, 11, 12, 11}, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    set_primes(primes);
    std::vector<TestRow> rows(2);
    rows[0] = {3, 5, false, {}};
    rows[1] = {3, 20, true, {}};
    for (uint32_t p : primes) {
      rows[0].values.push_back(Vec{0, 1, 0, 1});
      Vec v(N);
      for (uint32_t col = 0; col < N; ++col)
        v[col] = c.row[N - 1 - col] % p;
      rows[1].values.push_back(v);
    }
    Columns cols(N);
    const Dpol *p = solve_one(rows, N, c.unlucky, cols);
    if (c.unlucky != 0 || p == nullptr)
      continue;
    // Row minus pivot: (row[1]) x^2 + (row[2] - 1) x + row[3], monic modulo each prime.
    ASSERT_EQ(p->n, 3u);
    for (uint32_t t = 0; t < 3; ++t)
      EXPECT_EQ(cols.column_of.at(p->monomials[t]), 2u - t);
    for (uint32_t i = 0; i < primes.size(); ++i) {
      const uint64_t q = primes[i], lead = c.row[1] % q;
      ASSERT_NE(lead, 0u);
      const uint64_t inv = inv_Dom(static_cast<uint32_t>(lead), static_cast<uint32_t>(q));
      const std::vector<Residue> want = {1, static_cast<Residue>((c.row[2] + q - 1) % q * inv % q),
                                         static_cast<Residue>(c.row[3] % q * inv % q)};
      EXPECT_EQ((std::vector<Residue>{p->coeffs[i][0], p->coeffs[i][1], p->coeffs[i][2]}), want)
          << "prime " << q;
    }
  }
  unlucky_prime = 0;
}

// Before a trace exists, the first prime alone decides which rows vanish; the rows it drops must lie in
// the span of the rows kept (and the pivot rows) modulo the second prime as well, or the matrix is solved
// again with the first two primes deciding row by row, which blames the same prime as they always did,
// and leaves the trace with their entries alone. Rows after pivot x^3 + x, written by their remainder
// c2 x^2 + c1 x + c0, reduced modulo nine primes, in the order they are reduced.
TEST_F(NQ_SUITE(Elimination), RowsTheFirstPrimeAloneDropsAreCheckedForTheSecond) {
  const std::vector<uint32_t> primes = {7, 11, 13, 17, 19, 23, 29, 31, 37};
  const uint32_t N = 4;
  using Tail = std::vector<uint64_t>; // c2, c1, c0
  const Tail zero = {0, 0, 0}, kept = {2, 0, 3}, twice = {4, 0, 6};
  const Tail seven = {7, 7, 7};   // nothing modulo 7; modulo 11 in the span of `same` alone
  const Tail eleven = {11, 1, 1}; // leading term x^2 modulo 7, x modulo 11
  const Tail same = {1, 1, 1};
  struct Case {
    const char *name;
    std::vector<Tail> rows;
    uint32_t unlucky;  // 0: the call goes through
    const char *trace; // entries the call leaves
    uint32_t retries;
  } cases[] = {
      {"rows vanishing for every prime", {zero, kept, twice}, 0, "*+3*", 0},
      {"a row vanishing modulo 7 alone, last", {zero, kept, twice, seven}, 7, "*+3*", 1},
      {"a row vanishing modulo 7 alone, first", {seven, zero, kept, twice}, 7, "", 1},
      // Without the row modulo 11, the next row would blame 11.
      {"a row vanishing modulo 7 alone, then one losing its leading term modulo 11",
       {seven, eleven},
       7,
       "",
       1},
      // Modulo 11 the first row keeps x^2 and the second vanishes: the same span, the same results.
      {"a row vanishing modulo 7 alone, a multiple of a later one", {seven, same}, 0, "*+3", 0},
  };
  const int saved_write = simul_write;
  simul_write = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    set_primes(primes);
    std::vector<TestRow> rows = {{3, 5, false, {}}};
    for (uint32_t r = 0; r < c.rows.size(); ++r)
      rows.push_back({3, 20 + r, true, {}});
    for (uint32_t p : primes) {
      rows[0].values.push_back(Vec{0, 1, 0, 1});
      for (uint32_t r = 0; r < c.rows.size(); ++r) {
        const Tail &t = c.rows[r];
        rows[r + 1].values.push_back(Vec{t[2] % p, (t[1] + 1) % p, t[0] % p, 1});
      }
    }
    test_host::clear();
    unlucky_prime = 0;
    NQ(stop_immediately_semaphore) = 0;
    const uint32_t at = simul_string_index, retries = probe_retries;
    if (c.unlucky == 0) {
      solve_and_compare(rows, N, false);
    } else {
      Columns cols(N);
      std::vector<LzwRow *> lz = make_rows(rows, N);
      std::vector<Dpol *> results(rows.size(), nullptr);
      const auto R = static_cast<uint32_t>(rows.size());
      EXPECT_EQ(NQ(LINEAR_solve)(lz.data(), R, N, R - 1, results.data(), &cols.table), 0u);
      EXPECT_EQ(NQ(stop_immediately_semaphore), 1);
    }
    EXPECT_EQ(unlucky_prime, c.unlucky);
    const std::string written = simul_string == nullptr ? "" : std::string(simul_string + at);
    EXPECT_EQ(written, c.trace);
    EXPECT_EQ(simul_string_index - at, std::strlen(c.trace));
    EXPECT_EQ(probe_retries - retries, c.retries);
    const std::string &err = test_host::captured();
    size_t blamed = 0;
    for (size_t i = err.find("Bad prime number"); i != std::string::npos;
         i = err.find("Bad prime number", i + 1))
      ++blamed;
    EXPECT_EQ(blamed, c.unlucky == 0 ? 0u : 1u) << err;
  }
  simul_write = saved_write;
  unlucky_prime = 0;
  NQ(stop_immediately_semaphore) = 0;
}
#endif

TEST_F(NQ_SUITE(Elimination), OrderCollisionsAndProgress) {
  const uint32_t p = Traits::is_int ? 4294967291u : 65521u;
  set_primes({p});
  const uint32_t N = 6;
  // Two rows to reduce with leading column 4 (serials 20 < 21), a pivot row at column 4 with a larger
  // serial than the first of them, and a pivot row at column 2.
  auto vec = [&](std::vector<uint64_t> v) {
    std::reverse(v.begin(), v.end());
    return std::vector<Vec>{v};
  };
  const std::vector<TestRow> rows = {
      {4, 20, true, vec({0, 0, 2, 0, 1, 5})},  {4, 21, true, vec({0, 0, 3, 1, 0, 4})},
      {4, 22, false, vec({0, 0, 1, 0, 7, 0})}, {2, 5, false, vec({0, 0, 0, 1, 0, 3})},
      {5, 30, true, vec({1, 0, 0, 0, 0, 0})},
  };
  Columns cols(N);
  std::vector<LzwRow *> lz = make_rows(rows, N);
  std::vector<Dpol *> results(4, nullptr);
  NQ(want_state_percent) = 1;
  test_host::clear();
  const uint32_t n = NQ(LINEAR_solve)(lz.data(), 5, N, 3, results.data(), &cols.table);
  const auto want = reference(rows, N, 0, p, false, 0, false);
  ASSERT_EQ(n, want.size());
  ASSERT_EQ(n, 3u);
  // Decreasing leading monomial; the row of serial 20 took column 4 before the pivot row of serial 22.
  EXPECT_EQ(cols.column_of.at(results[0]->monomials[0]), 5u);
  EXPECT_EQ(cols.column_of.at(results[1]->monomials[0]), 4u);
  EXPECT_EQ(results[1]->serial, 20u);
  EXPECT_EQ(results[2]->serial, 21u);
  EXPECT_NE(test_host::captured().find("100%/"), std::string::npos);

  // No row to reduce: nothing comes back, progress still ends at 100%.
  test_host::clear();
  std::vector<LzwRow *> pivots_only = make_rows({rows[2], rows[3]}, N);
  EXPECT_EQ(NQ(LINEAR_solve)(pivots_only.data(), 2, N, 0, results.data(), &cols.table), 0u);
  EXPECT_EQ(test_host::captured(), "100%/");
  EXPECT_EQ(NQ(LINEAR_solve)(nullptr, 0, 0, 0, results.data(), &cols.table), 0u);
}

TEST_F(NQ_SUITE(Elimination), AggressiveModeStopsAfterARunOfVanishingRows) {
  const uint32_t p = 101;
  set_primes({p});
  const uint32_t N = 8;
  // A pivot at column 3 and rows to reduce that are multiples of it (they vanish), then one that stays.
  std::vector<TestRow> rows;
  rows.push_back({3, 1, false, {Vec{4, 0, 1, 1, 0, 0, 0, 0}}});
  for (uint32_t i = 0; i < 4; ++i)
    rows.push_back({3, 10 + i, true, {Vec{(4 * (i + 2)) % p, 0, i + 2, i + 2, 0, 0, 0, 0}}});
  rows.push_back({3, 20, true, {Vec{1, 0, 0, 5, 0, 0, 0, 0}}});
  Columns cols(N);
  for (int aggressive2 : {2, 4}) {
    SCOPED_TRACE(aggressive2);
    NQ(want_aggressive) = 1;
    NQ(want_aggressive2) = aggressive2;
    test_host::clear();
    std::vector<LzwRow *> lz = make_rows(rows, N);
    std::vector<Dpol *> results(6, nullptr);
    const uint32_t n = NQ(LINEAR_solve)(lz.data(), 6, N, 5, results.data(), &cols.table);
    const auto want = reference(rows, N, 0, p, true, aggressive2, false);
    EXPECT_EQ(n, want.size());
    if constexpr (!Traits::is_int) {
      if (aggressive2 == 2) {
        EXPECT_NE(test_host::captured().find("/3/"), std::string::npos) << test_host::captured();
      }
    }
    EXPECT_EQ(n, aggressive2 == 2 ? 0u : 1u);
  }
}

TEST_F(NQ_SUITE(Elimination), InterruptionReturnsNothing) {
  set_primes({101});
  std::mt19937 rng(7);
  const std::vector<TestRow> rows = random_matrix(rng, 20, 30, {101}, 30);
  uint32_t to_reduce = 0;
  for (const TestRow &t : rows)
    to_reduce += t.to_reduce ? 1 : 0;
  Columns cols(20);
  std::vector<LzwRow *> lz = make_rows(rows, 20);
  std::vector<Dpol *> results(to_reduce + 1, nullptr);
  test_host::set_interrupt_hook([] { NQ(stop_immediately_semaphore) = 1; });
  EXPECT_EQ(NQ(LINEAR_solve)(lz.data(), 30, 20, to_reduce, results.data(), &cols.table), 0u);
}

} // namespace
