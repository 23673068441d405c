/*
 * Does linear algebra modulo several primes at once: each coefficient is a handle to
 * size_of_vectors residues, and sums of products run prime by prime. Both matrix-vector products
 * go through dot_rows, and the in-place vector product passes through a scratch vector shared by
 * all callers. The elimination step exchanges handles and updates coefficients where they lie, so
 * entries of a matrix must not share a coefficient. Constructors leave the slots unset; they have
 * to be filled before arithmetic. The rest moves vectors over a channel and prints them.
 */
#include "pelk/algo/matrix/SM__QFVGF.h"

#include <cstdlib>
#include <limits>

#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/date.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/protocol_codes.h"

// kill() hands these arrays to std::free, so a replacement must return memory that std::free
// accepts.
void *(*QFVGF_allocate)(size_t bytes) = [](size_t bytes) { return std::malloc(bytes); };
uint32_t *Pelk_map = nullptr;

namespace {

// Scratch vector of operator*=, empty at start-up.
V__QFVGF vect_auxilaire;
uint32_t dim_du_vect_auxilaire = 0;

// count handles; a count whose byte size leaves size_t, or a refused allocation, is fatal.
VGF *handles(size_t count, const char *who) {
  // Tested by division, because the product itself could wrap around and pass for a small size.
  if (count > std::numeric_limits<size_t>::max() / sizeof(VGF))
    Fatal("\n%s: %zu entries do not fit in memory\n", who, count);
  const size_t bytes = count * sizeof(VGF);
  // malloc may answer a request for 0 bytes with null, which would look like a failure; an empty
  // array therefore asks for 1 byte.
  void *p = QFVGF_allocate(bytes == 0 ? 1 : bytes);
  if (p == nullptr)
    Fatal("\nPas assez de memoire dans %s pour %zu octets\n", who, bytes);
  return static_cast<VGF *>(p);
}

VGF new_zero() {
  VGF z = new_Implement_VGF();
  set_ui_VGF(z, 0);
  return z;
}

// w[i] = sum_k A(i, k) v[k] over rows of length len starting at row; the products of one prime are
// summed exactly in 128 bits and reduced once.
void dot_rows(const VGF *A, size_t len, uint32_t nrows, const V__QFVGF &v, VGF *w) {
  for (uint32_t i = 0; i < nrows; ++i) {
    const VGF *row = A + i * len;
    VGF r = new_Implement_VGF();
    for (uint32_t j = 0; j < size_of_vectors; ++j) {
      // Each product is below 2^64 and a row has fewer than 2^32 entries, so the sum stays below
      // 2^96.
      unsigned __int128 acc = 0;
      for (size_t k = 0; k < len; ++k)
        acc += uint64_t{row[k].v[j]} * v.entries[k].v[j];
      r.v[j] = static_cast<uint32_t>(acc % VGF::_prime[j]);
    }
    // Stored while later rows still read v, so w must not be the array of v.
    w[i] = r;
  }
}

} // namespace

V__QFVGF::V__QFVGF(uint32_t dim) : entries(handles(dim, "V__QFVGF")), n(dim) {}

void V__QFVGF::zero() {
  for (uint32_t i = 0; i < n; ++i)
    entries[i] = new_zero();
}

V__QFVGF &V__QFVGF::operator+=(const V__QFVGF &w) {
  for (uint32_t i = 0; i < n; ++i)
    add_VGF(entries[i], entries[i], w.entries[i]);
  return *this;
}

void V__QFVGF::comb_lin(VGF c, const V__QFVGF &w) {
  for (uint32_t i = 0; i < n; ++i)
    muladd_VGF(entries[i], entries[i], c, w.entries[i]);
}

V__QFVGF &V__QFVGF::operator*=(const SM__QFVGF &M) {
  // The scratch is rebuilt only when the dimension changes. M.n must equal n, since mul writes M.n
  // slots into it.
  if (n != dim_du_vect_auxilaire) {
    vect_auxilaire.kill();
    vect_auxilaire = V__QFVGF(n);
    dim_du_vect_auxilaire = n;
  }
  mul(M, *this, vect_auxilaire);
  // Only handles are copied, once every row has been computed from the old entries.
  for (uint32_t i = 0; i < n; ++i)
    entries[i] = vect_auxilaire.entries[i];
  return *this;
}

// Can be repeated, as free accepts null. A plain copy of the struct shares the array, so only one
// of the copies may be killed.
void V__QFVGF::kill() {
  std::free(entries);
  entries = nullptr;
  n = 0;
}

SM__QFVGF::SM__QFVGF(uint32_t dim) {
  // Widened before multiplying: 70000 x 70000 already exceeds 32 bits.
  const size_t count = size_t{dim} * dim;
  if (!want_pipe) {
    Output("\n*** Extend Memory (SM__QFVGF) ");
    show_date(log_output);
    Output(" for %ux%u matrix = %zu octets\n", dim, dim, count * sizeof(VGF));
  }
  entries = handles(count, "SM__QFVGF");
  n = dim;
  nn = count;
}

void SM__QFVGF::one() {
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      // One coefficient per entry, since mise_a_jour changes them in place and a shared zero would
      // change everywhere.
      VGF e = new_Implement_VGF();
      set_ui_VGF(e, i == j ? 1 : 0);
      (*this)(i, j) = e;
    }
}

void SM__QFVGF::kill() {
  std::free(entries);
  entries = nullptr;
  n = 0;
  nn = 0;
}

void mul(const SM__QFVGF &M, const V__QFVGF &v, V__QFVGF &w) { dot_rows(M.entries, M.n, M.n, v, w.entries); }

// Rows strictly between r+1 and a get no multiple added, which fits a v that is zero at r+1..a-1.
// Example: n = 2, M the identity, v = (3, 2), r = 0, a = 1. Row 1 becomes (0, -1/2) and row 0
// becomes (1, -3/2), so the new M times v is (0, -1).
void mise_a_jour(uint32_t a, uint32_t r, SM__QFVGF &M, const V__QFVGF &v, VGF) {
  const uint32_t n = M.n;
  const uint32_t pivot = r + 1;
  VGF inverse = new_Implement_VGF();
  // v[a] has to be invertible modulo each prime, not merely nonzero as a whole.
  inv_VGF(inverse, v[a]);
  for (uint32_t b = 0; b < n; ++b) {
    VGF x = new_Implement_VGF();
    mul_VGF(x, M(a, b), inverse);
    // x was computed from the old M(a, b), so the slot can be overwritten now; when pivot equals a
    // this line changes nothing.
    M(a, b) = M(pivot, b);
    M(pivot, b) = x;
    if (is_zero_VGF(x))
      continue;
    // x and M(pivot, b) are the same coefficient, so this also gives the pivot row its minus sign.
    neg_VGF(x, x);
    for (uint32_t j = 0; j <= r; ++j)
      if (!is_zero_VGF(v[j]))
        muladd_VGF(M(j, b), M(j, b), v[j], x);
    for (uint32_t k = a + 1; k < n; ++k)
      if (!is_zero_VGF(v[k]))
        muladd_VGF(M(k, b), M(k, b), v[k], x);
  }
}

// The magnitude is formed by unsigned subtraction because -v would overflow for -2^31.
void read_QFVGF(BUS &bus, VGF &x) {
  int32_t v = 0;
  bus.lirei(&v, 4);
  // |v| <= 2^31 and every prime lies above 2^31: one correction reduces it.
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  x = new_Implement_VGF();
  for (uint32_t j = 0; j < size_of_vectors; ++j) {
    const uint32_t p = VGF::_prime[j];
    const uint32_t r = magnitude < p ? magnitude : magnitude - p;
    // A negative value maps to p - r, so -5 becomes p-5; r = 0 is kept apart, as p itself is not a
    // reduced residue.
    x.v[j] = v >= 0 || r == 0 ? r : p - r;
  }
}

void V__QFVGF::read_V__QFVGF(BUS &bus) {
  for (uint32_t i = 0; i < n; ++i)
    read_QFVGF(bus, entries[i]);
}

// The dimension is not sent, so the reader has to know it.
void out_V__QFVGF(BUS &bus, const V__QFVGF &v) {
  bus << MSG_PELK_VECTEUR;
  for (uint32_t i = 0; i < v.n; ++i)
    out_VGF(bus, v[i]);
}

// With Pelk_map = {2, 0} and 3 columns the rows are 0 0 1 and 1 0 0. Pelk_map needs an entry for
// each row.
void RM__QFVGF::one() {
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < columns; ++j) {
      VGF e = new_Implement_VGF();
      set_ui_VGF(e, Pelk_map[i] == j ? 1 : 0);
      (*this)(i, j) = e;
    }
}

// A row is sent as soon as it is computed, tagged with its column number. w must not share its
// array with v, which later rows still read.
void RM__QFVGF::mult(const V__QFVGF &v, V__QFVGF &w, BUS &bus) const {
  for (uint32_t i = 0; i < rows; ++i) {
    dot_rows(entries + size_t{i} * columns, columns, 1, v, &w.entries[i]);
    bus << static_cast<int>(MSG_PELK_INDEX) << static_cast<int>(Pelk_map[i]);
    out_VGF(bus, w[i]);
  }
  bus.flush();
}

// ---- printers ----

Fortran_Print operator<<(Fortran_Print p, const V__QFVGF &v) {
  if (v.n == 0)
    return p;
  p << "[";
  for (uint32_t i = 0; i < v.n; ++i) {
    if (is_zero_VGF(v[i]))
      p << " 0";
    else
      p << v[i] << " ";
  }
  return p << "]";
}

Basic_Print operator<<(Basic_Print p, const V__QFVGF &v) {
  if (v.n == 0)
    return p;
  p + "T";
  p << "[";
  for (uint32_t i = 0; i < v.n; ++i)
    p << (is_zero_VGF(v[i]) ? " 0" : " x");
  return p << "]";
}

// Prints all residues of each entry: with two primes, (5, 0) gives [<5 5>,<0 0>]. A null stream
// prints nothing.
Lib_Print operator<<(Lib_Print p, const V__QFVGF &v) {
  if (p.stream == nullptr)
    return p;
  std::fputc('[', p.stream);
  for (uint32_t i = 0; i < v.n; ++i) {
    std::fputs(i == 0 ? "<" : ",<", p.stream);
    for (uint32_t j = 0; j < size_of_vectors; ++j)
      std::fprintf(p.stream, j == 0 ? "%u" : " %u", v[i].v[j]);
    std::fputc('>', p.stream);
  }
  std::fputc(']', p.stream);
  return p;
}

Fortran_Print operator<<(Fortran_Print p, const SM__QFVGF &M) {
  if (M.n == 0)
    return p;
  p << "\n";
  for (uint32_t i = 0; i < M.n; ++i) {
    p << "|";
    for (uint32_t j = 0; j < M.n; ++j) {
      if (is_zero_VGF(M(i, j)))
        p << " 0";
      else
        p << " " << M(i, j);
    }
    p << "|\n";
  }
  return p;
}

namespace {

// Bracket column beside row i of rows: a top corner on the first row, a bottom one on the last.
Stack bracket(uint32_t i, uint32_t rows) { return Stack{i == 0 ? '_' : '|', '|', i + 1 == rows ? '-' : '|'}; }

} // namespace

// Shows the zero pattern only, x for a nonzero entry.
Basic_Print operator<<(Basic_Print p, const SM__QFVGF &M) {
  p << "\n";
  for (uint32_t i = 0; i < M.n; ++i) {
    p << bracket(i, M.n);
    for (uint32_t j = 0; j < M.n; ++j)
      p << (is_zero_VGF(M(i, j)) ? " 0" : " x");
    p << bracket(i, M.n) << "\n";
  }
  return p;
}

// Prints at most the top left 5 x 5 corner, with the residues of each entry. The brackets follow
// the printed rows, so they close on the fifth row of a taller matrix.
Basic_Print operator<<(Basic_Print p, const RM__QFVGF &R) {
  const uint32_t rows = R.rows < 5 ? R.rows : 5;
  const uint32_t columns = R.columns < 5 ? R.columns : 5;
  p << "\n";
  for (uint32_t i = 0; i < rows; ++i) {
    p << bracket(i, rows);
    for (uint32_t j = 0; j < columns; ++j) {
      p << " <";
      for (uint32_t k = 0; k < size_of_vectors; ++k) {
        if (k != 0)
          p << " ";
        p << R(i, j).v[k];
      }
      p << ">";
    }
    p << bracket(i, rows) << "\n";
  }
  return p;
}

void msee(const SM__QFVGF &M) { Pretty << M << "\n"; }
