/*
 * Multiplies vectors by a matrix given as copy pairs plus dense rows modulo the current prime, and
 * finds a minimal polynomial by projecting the successive products on a random vector and running
 * Berlekamp-Massey on the resulting scalars. The plain product routines read the matrix through
 * process-wide pointers at each call, while KrylovMatrix takes its own rearranged copy. The prime
 * must therefore be installed and the pointers set before a layout is prepared, and a change of
 * either needs a new prepare.
 */
#include "pelk/algo/wordprime/wiedemann.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pelk/algo/wordprime/hankel.h"
#include "pelk/algo/wordprime/word_prime.h"

namespace pelk::word_prime {

// Both lists hold pairs of ints and end at a negative first entry. A copy pair is (target,
// source); a dense pair starts with its target row, and the coefficients follow in list order in
// w_cfs. The arrays are borrowed, not owned.
int *w_sparse = nullptr;
int *w_nosp = nullptr;
uint32_t *w_cfs = nullptr;
int wid_size_matrix = 0;

namespace {
// Generator state: 128 bytes used, 256 reserved.
char state1[256];
} // namespace

void dot_product_dense(uint32_t *dst, const uint32_t *row, const uint32_t *vec, int n) {
  *dst = n > 0 ? dot_mod(row, vec, static_cast<size_t>(n), prime()) : 0;
}

uint32_t dot_product(uint32_t *dst, const uint32_t *a, const uint32_t *b, int n) {
  Acc96 acc;
  for (int i = 0; i < n; ++i)
    if (a[i] != 0 && b[i] != 0)
      acc.add(a[i], b[i]);
  *dst = reduce(acc, prime());
  return *dst;
}

void dense_matrix_I32_align(uint32_t *dst, const uint32_t *vec, int D, const int *rowlist,
                            const uint32_t *rows) {
  const size_t stride = row_stride(D);
  for (const int *r = rowlist; r[0] >= 0; r += 2, rows += stride) {
    assert(r[0] < D);
    dot_product_dense(dst + r[0], rows, vec, D);
  }
}

// Here rows are packed without their first r[1] entries, taken as zero. With D = 5 and r[1] = 2 a
// row holds 3 residues, matched with vec[2] to vec[4], and the next row starts 3 entries later.
// r[1] = D stores nothing and gives 0.
void dense_matrix_I32(uint32_t *dst, const uint32_t *vec, int D, const int *rowlist, const uint32_t *rows) {
  for (const int *r = rowlist; r[0] >= 0; r += 2) {
    assert(r[0] < D && r[1] >= 0 && r[1] <= D);
    dot_product_dense(dst + r[0], rows, vec + r[1], D - r[1]);
    rows += D - r[1];
  }
}

void dense_matrix(uint32_t *dst, const uint32_t *vec, int D, const int *rowlist, const uint32_t *rows) {
  for (const int *r = rowlist; r[0] >= 0; r += 2, rows += D) {
    assert(r[0] < D);
    dot_product(dst + r[0], rows, vec, D);
  }
}

// Copy rows are not looked at, so this is the whole trace only if no copy pair has its source
// equal to its target.
void dense_trace_I32_align(uint32_t *out, int D, const int *rowlist, const uint32_t *rows) {
  const uint32_t p = prime();
  const size_t stride = row_stride(D);
  uint32_t t = 0;
  for (const int *r = rowlist; r[0] >= 0; r += 2, rows += stride)
    t = add_mod(t, rows[r[0]], p);
  *out = t;
}

void compute_trace2(uint32_t *out, int D) { dense_trace_I32_align(out, D, w_nosp, w_cfs); }

// dst must not overlap src, since the dense rows read src after the copies are written. A row in
// neither list keeps its old value in dst.
void apply2(uint32_t *dst, const uint32_t *src, int D) {
  for (const int *c = w_sparse; c[0] >= 0; c += 2) {
    assert(c[0] < D && c[1] >= 0 && c[1] < D);
    dst[c[0]] = src[c[1]];
  }
  dense_matrix_I32_align(dst, src, D, w_nosp, w_cfs);
}

void apply(uint32_t *dst, const uint32_t *src, int D) {
  int count = 0;
  for (const int *c = w_sparse; c[0] >= 0 && count < D; ++c, ++count) {
    assert(c[0] + 1 < D);
    dst[c[0]] = src[c[0] + 1];
  }
  dense_matrix_I32_align(dst, src, D, w_nosp, w_cfs);
}

void sparse_dot(uint32_t *out, const uint32_t *v, int k) { *out = v[k]; }

// The last variable is left out. seqs[j] may be null where index_table[j] is negative.
void sparse_dots(uint32_t **seqs, int i, const uint32_t *v, const int *index_table, int nv) {
  for (int j = 0; j + 1 < nv; ++j)
    if (index_table[j] >= 0)
      seqs[j][i] = v[index_table[j]];
}

void choose_random(uint32_t *v, int D) {
  const uint32_t p = prime();
  for (int i = 0; i < D; ++i)
    v[i] = static_cast<uint32_t>(static_cast<unsigned long>(random()) % p);
}

// Table_Primes must be set first. Reseeding with a constant makes each run draw the same random
// stream.
void init_wiedemann() {
  modulo_ok = 1;
  modulo = Table_Primes;
  initstate(1, state1, 128);
  setstate(state1);
}

void KrylovMatrix::prepare(int D) {
  D_ = D;
  p_ = prime();
  size_t dense = 0;
  for (const int *r = w_nosp; r[0] >= 0; r += 2)
    ++dense;
  count_ = (dense + 15) / 16;
  const size_t sums = static_cast<size_t>(D);
  // from_ encodes where a row's result comes from: below D an entry of the source vector, from D
  // on an entry of sums_. The default is the extra last entry of sums_, zeroed below, so a row in
  // neither list gives 0.
  from_.assign(static_cast<size_t>(D), static_cast<uint32_t>(sums + count_ * 16));
  for (const int *c = w_sparse; c[0] >= 0; c += 2) {
    assert(c[0] < D && c[1] >= 0 && c[1] < D);
    from_[c[0]] = static_cast<uint32_t>(c[1]);
  }
  const size_t width = static_cast<size_t>(D) * 16;
  blocks_.assign(count_ * width + 16, 0);
  offset_ = (64 - reinterpret_cast<uintptr_t>(blocks_.data()) % 64) % 64 / sizeof(int32_t);
  int32_t *blocks = blocks_.data() + offset_;
  const size_t stride = row_stride(D);
  size_t r = 0;
  for (const int *t = w_nosp; t[0] >= 0; t += 2, ++r) {
    assert(t[0] < D);
    // Dense rows are interleaved by sixteen, column after column. With D = 100, row r = 17 goes to
    // block 1, lane 1, and its sum is found at 100 + 16 + block_slot(1).
    from_[t[0]] = static_cast<uint32_t>(sums + r / 16 * 16 + block_slot(r % 16));
    const uint32_t *row = w_cfs + r * stride;
    int32_t *col = blocks + r / 16 * width + r % 16;
    for (int j = 0; j < D; ++j)
      col[16 * static_cast<size_t>(j)] = balanced(row[j], p_);
  }
  // A multiplication matrix's copy rows mostly read the next entry (x b_k = b_{k+1}): a product is the
  // vector moved down by one, then the other rows patched; the last row always is.
  moved_.clear();
  summed_.clear();
  // For the last row, from_[k] = k + 1 = D means the first entry of sums_, not a shift, hence the
  // second test.
  for (size_t k = 0; k < sums; ++k)
    if (from_[k] != k + 1 || k + 1 == sums)
      (from_[k] < sums ? moved_ : summed_)
          .push_back({static_cast<uint32_t>(k),
                      from_[k] < sums ? from_[k] : from_[k] - static_cast<uint32_t>(sums)});
  src_.resize(static_cast<size_t>(D));
  sums_.assign(count_ * 16 + 1, 0);
}

// dst must not overlap src, because the patches read src after the shift has been written.
void KrylovMatrix::apply(uint32_t *dst, const uint32_t *src) {
  const size_t D = static_cast<size_t>(D_);
  balance(src_.data(), src, D, p_);
  const uint32_t *sums = sums_.data();
  block_residues(blocks_.data() + offset_, count_, static_cast<ptrdiff_t>(16 * D), 16, src_.data(), D,
                 SumModulus(p_), sums_.data());
  if (D > 0)
    std::copy(src + 1, src + D, dst);
  for (const Patch &c : moved_)
    dst[c.to] = src[c.from];
  for (const Patch &c : summed_)
    dst[c.to] = sums[c.from];
}

void progress_mark(int i) {
  if (i % 256 == 0) {
    std::fprintf(stderr, "[%d]", i / 2);
    std::fflush(stderr);
  }
}

// The result is the minimal polynomial of the projected sequence, which divides that of the matrix
// and may be a proper divisor for an unlucky draw. Its degree is at most D, so 2D terms determine
// it. Returns -1 if modulo_ok was cleared.
int minpoly_sparse2(int D, int print, uint32_t *out, int want_sqrt) {
  const double start = delay();
  std::fprintf(stderr, "want_sqrt=%d\n", want_sqrt);
  WorkVector u(D), z(D), w(D);
  std::vector<uint32_t> s(2 * static_cast<size_t>(D) + 1, 0);
  choose_random(u.data, D);
  choose_random(z.data, D);
  static KrylovMatrix matrix;
  matrix.prepare(D);
  // Only the last Krylov vector of each step is kept: the earlier ones are never read again.
  for (int i = 0; i < 2 * D; ++i) {
    progress_mark(i);
    if (i > 0) {
      matrix.apply(w.data, z.data);
      std::swap(w.data, z.data);
    }
    if (i >= D) {
      std::printf("span A^%d b = [", i);
      for (int k = 0; k < D; ++k)
        std::printf(k == 0 ? "%u " : ",%u ", z.data[k]);
      std::printf("]:\n");
    }
    dot_product(&s[i], u.data, z.data, D);
  }
  const double second = delay();
  std::vector<uint32_t> K(2 * static_cast<size_t>(D) + 2, 0);
  int dK = -1;
  int L = berlekamp(s.data(), 2 * D, K.data(), &dK);
  std::fprintf(stderr, "Trouve un poly de taille %d\n", L);
  std::fprintf(stderr, "Time for 2nd part: %.2f sec\n", delay() - second);
  // The minimal polynomial is x^L K(1/x); K's own degree is below L when 0 is a root.
  std::vector<uint32_t> P(static_cast<size_t>(L) + 2, 0);
  // With L = 2 and K = 1 + 3x, P becomes 0, 3, 1, that is x^2 + 3x: the coefficients beyond dK
  // stay zero and keep the root at 0.
  for (int i = 0; i <= L && i <= dK; ++i)
    P[L - i] = K[i];
  if (print) {
    std::printf("Min polynomial ");
    display_poly(P.data(), L + 1);
  }
  if (want_sqrt) {
    int flag = 0;
    L = sqr_free(P.data(), L, 0, &flag);
  }
  if (out != nullptr)
    fill_poly(out, P.data(), L);
  std::fprintf(stderr, "Total time %.2f sec\n", delay() - start);
  return modulo_ok ? L : -1;
}

// The polynomial overwrites the start of rows, which is possible because the products use the copy
// made by prepare. w_cfs still points there afterwards, so the matrix must be supplied again
// before another run.
int w_minpoly2(uint32_t *prime, int D, int *copy_list, int *dense_list, uint32_t *rows, int want_sqrt) {
  Table_Primes = prime;
  init_wiedemann();
  w_nosp = dense_list;
  w_sparse = copy_list;
  w_cfs = rows;
  wid_size_matrix = D;
  std::fprintf(stderr, "Prime = %u\n", *prime);
  return minpoly_sparse2(D, 0, rows, want_sqrt);
}

int w_minpoly() { return 0; }

} // namespace pelk::word_prime
