// Dense word-prime matrix kernels (exact dot products reduced once per result), the application of a
// multiplication matrix given as copy pairs plus dense rows, the seeded random vectors, and the
// Wiedemann minimal polynomial of such a matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelk::word_prime {

// The matrix the kernels apply, process-wide: copy pairs (k, j) then -1; dense-row pairs (k, start)
// then -1; the dense rows in list order, each starting on a 16-byte boundary at stride
// row_stride(D); and D.
extern int *w_sparse;
extern int *w_nosp;
extern uint32_t *w_cfs;
extern int wid_size_matrix;

// Residues per aligned row: the smallest multiple of 4 above D.
inline size_t row_stride(int D) { return static_cast<size_t>(D - D % 4 + 4); }

// The next 16-byte boundary strictly above p.
template <class T> T *realign_ptr(T *p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<T *>(a + 16 - a % 16);
}

// A work vector of D residues starting on a 16-byte boundary.
struct WorkVector {
  explicit WorkVector(int D) : storage(static_cast<size_t>(D) + 4, 0), data(realign_ptr(storage.data())) {}
  std::vector<uint32_t> storage;
  uint32_t *data;
};

// "[i/2]" on the standard error stream every 256 Krylov steps.
void progress_mark(int i);

void dot_product_dense(uint32_t *dst, const uint32_t *row, const uint32_t *vec, int n);
// The same sum, terms with a zero factor skipped; returns the result as well.
uint32_t dot_product(uint32_t *dst, const uint32_t *a, const uint32_t *b, int n);
// dst[k] = row . vec for each listed target k, the rows at the aligned stride.
void dense_matrix_I32_align(uint32_t *dst, const uint32_t *vec, int D, const int *rowlist,
                            const uint32_t *rows);
// Packed rows: pair (k, start) takes the next D - start residues as a row over vec[start ..].
void dense_matrix_I32(uint32_t *dst, const uint32_t *vec, int D, const int *rowlist, const uint32_t *rows);
// Plain rows of D residues, dot_product.
void dense_matrix(uint32_t *dst, const uint32_t *vec, int D, const int *rowlist, const uint32_t *rows);
// Sum of the diagonal entries of the listed aligned rows.
void dense_trace_I32_align(uint32_t *out, int D, const int *rowlist, const uint32_t *rows);
void compute_trace2(uint32_t *out, int D);
// dst = M src for the process-wide matrix (copy pairs, then dense rows).
void apply2(uint32_t *dst, const uint32_t *src, int D);
// As apply2 with a single-index copy list (row k is the unit vector of column k + 1).
void apply(uint32_t *dst, const uint32_t *src, int D);
void sparse_dot(uint32_t *out, const uint32_t *v, int k);
void sparse_dots(uint32_t **seqs, int i, const uint32_t *v, const int *index_table, int nv);
// v[i] = random() mod p, in order.
void choose_random(uint32_t *v, int D);
// Fresh word-prime state: modulo_ok = 1, modulo = Table_Primes, the generator seeded with 1.
void init_wiedemann();

// The process-wide matrix made ready for many products: its dense rows regrouped in blocks of 16, one
// column of a block after the other, so that each entry of the vector is read once per block and each
// row's sum is reduced once. Every entry of a product is then read from the vector or from the dense
// rows' sums, at a place fixed by prepare: a row without a copy pair or a dense row reads a zero, a row
// with both its dense row's sum. The buffers are kept for the next prepare.
class KrylovMatrix {
public:
  // Takes the current matrix of size D (w_sparse, w_nosp, w_cfs) and the current prime.
  void prepare(int D);
  // dst = M src, as apply2; dst and src do not overlap.
  void apply(uint32_t *dst, const uint32_t *src);

private:
  int D_ = 0;
  uint32_t p_ = 0;
  size_t count_ = 0;
  std::vector<int32_t> blocks_; // count_ blocks of D x 16 balanced residues, 64-byte aligned from offset_
  size_t offset_ = 0;
  std::vector<int32_t> src_; // the vector applied to, balanced
  // The dense rows' sums as block_residues leaves them (count_ x 16), then a zero.
  std::vector<uint32_t> sums_;
  // Where each entry of the product is read: below D in the vector, from D on in sums_ (less D).
  std::vector<uint32_t> from_;
  struct Patch {
    uint32_t to, from;
  };
  // The entries not read from the next entry of the vector: those read elsewhere in it, those of sums_.
  std::vector<Patch> moved_, summed_;
};

// Minimal polynomial of the matrix by two random vectors and Berlekamp-Massey. out (D + 1 entries, may
// be null) receives it lowest coefficient first; returns its degree, or -1 after an inverse of zero.
int minpoly_sparse2(int D, int print, uint32_t *out, int want_sqrt);
int w_minpoly2(uint32_t *prime, int D, int *copy_list, int *dense_list, uint32_t *rows, int want_sqrt);
int w_minpoly();

} // namespace pelk::word_prime
