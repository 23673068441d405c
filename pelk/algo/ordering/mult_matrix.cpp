#include "pelk/algo/ordering/mult_matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/algo/wordprime/sparse_fglm.h"
#include "pelk/algo/wordprime/wiedemann.h"
#include "pelk/algo/wordprime/word_prime.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/BigLexp.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/timers.h"

namespace {

using A = api_DMP__BigDexp__VGF;
using Lx = api_DMP__BigLexp__VGF;
using T = A::Term;
using M = A::I::M;

std::vector<unsigned> &rejected() {
  static auto *r = new std::vector<unsigned>;
  return *r;
}
ordering::Timings &timings() {
  static auto *t = new ordering::Timings;
  return *t;
}

// Positions of the staircase monomials (stored end to end, words() words each), by open addressing on
// the monomial hash.
class StairIndex {
public:
  void build(const uint64_t *stair, size_t count, unsigned words) {
    stair_ = stair;
    words_ = words;
    size_t size = 16;
    while (size < 2 * count)
      size *= 2;
    slots_.assign(size, -1);
    for (size_t k = 0; k < count; ++k)
      slots_[free_slot(stair + k * words)] = int(k);
  }
  // The position of m in the staircase, -1 when m is not standard.
  int find(const uint64_t *m) const {
    for (size_t h = M::Hash(m, 0) & (slots_.size() - 1);; h = (h + 1) & (slots_.size() - 1)) {
      const int k = slots_[h];
      if (k < 0 || M::eq(stair_ + size_t(k) * words_, m))
        return k;
    }
  }

private:
  size_t free_slot(const uint64_t *m) const {
    size_t h = M::Hash(m, 0) & (slots_.size() - 1);
    while (slots_[h] >= 0)
      h = (h + 1) & (slots_.size() - 1);
    return h;
  }
  const uint64_t *stair_ = nullptr;
  unsigned words_ = 0;
  std::vector<int> slots_;
};

// The normal form of p (consumed) by G, every term reduced; its multiplier is one.
T *normal_form(T *p, sList_DMP__BigDexp__VGF *G) {
  VGF one{nullptr};
  return GC_normalForm__BigDexp__VGF_d(p, G, one);
}

// x_v * m as a new one-term polynomial with coefficient one.
T *times_variable(const uint64_t *m, unsigned v) {
  T *t = A::one_();
  M::copy(dmp::mono(t), m);
  M::set(dmp::mono(t), M::get(dmp::mono(t), v) + 1, v);
  return t;
}

// a * b without wrapping, or fatal.
size_t checked_product(size_t a, size_t b) {
  size_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    Fatal("chg_order: matrice trop grande (%zu x %zu)\n", a, b);
  return r;
}

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

// The dense rows of one call: R rows of stride s residues, each starting on a 16-byte boundary.
struct DenseRows {
  DenseRows(size_t R, size_t s) {
    const size_t bytes = checked_product(checked_product(R, s) + 4, sizeof(uint32_t));
    storage.reset(static_cast<uint32_t *>(std::malloc(bytes)));
    if (!storage)
      Fatal("chg_order: pas assez de memoire pour %zu octets\n", bytes);
    rows = pelk::word_prime::realign_ptr(storage.get() - 1);
  }
  std::unique_ptr<uint32_t, FreeDeleter> storage;
  uint32_t *rows;
};

// The terms of a polynomial read in place, as exponents end to end, and the columns of its tail.
struct InPlaceTail {
  std::vector<uint16_t> exponents;
  std::vector<int> columns;
};

// What the matrix takes from the leading monomials of the basis alone: the staircase, where each
// product x_xi m_k goes, the lists handed to the sparse FGLM. A multi-modular computation changes the
// ordering of a basis per batch of primes, and the leading monomials of these bases rarely change
// from one batch to the next: the shape is kept from one call to the next while they stay the same.
struct Shape {
  using Cell = sList_DMP__BigDexp__VGF;
  unsigned n = 0, xi = 0, words = 0;
  // Per list cell, whether it holds a polynomial; the leading monomials of those, in list order.
  std::vector<char> present;
  std::vector<uint64_t> leading;
  // The standard monomials m_0 < m_1 < ... in the lexicographic order, words each.
  std::vector<uint64_t> stair;
  size_t D = 0;
  StairIndex index;
  // The variables in the order the sparse FGLM is given them (xi last), and the staircase position of
  // each but the last.
  std::vector<unsigned> order;
  std::vector<int> position;
  // Per k: the list position of the first polynomial whose leading monomial divides x_xi m_k (-1 when
  // x_xi m_k is standard), and whether that leading monomial is x_xi m_k itself.
  std::vector<int> reducer;
  std::vector<char> exact;
  std::vector<int> copy_list, dense_list;
  // Dense rows and their stride.
  size_t R = 0, s = 0;
  // Matrix entries at the last call on this shape, to make room for at once; per k, the tail read in
  // place for x_xi m_k at the last call.
  size_t entries = 0;
  std::vector<InPlaceTail> tails;

  const uint64_t *monomial(size_t k) const { return stair.data() + k * words; }

  bool fits(const std::vector<Cell *> &cells, unsigned n_, unsigned xi_) const {
    if (n_ != n || xi_ != xi || M::words() != words || cells.size() != present.size())
      return false;
    size_t at = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      const T *p = cells[i]->poly;
      if ((p != nullptr) != bool(present[i]))
        return false;
      if (p && !M::eq(leading.data() + words * at++, dmp::mono(p)))
        return false;
    }
    return true;
  }

  void build(Cell *G, const std::vector<Cell *> &cells, unsigned n_, unsigned xi_) {
    n = n_;
    xi = xi_;
    words = M::words();
    present.clear();
    leading.clear();
    for (const Cell *c : cells) {
      present.push_back(c->poly != nullptr);
      if (c->poly)
        leading.insert(leading.end(), dmp::mono(c->poly), dmp::mono(c->poly) + words);
    }
    ordering::old_base = G;
    ordering::un = int(n) - 1;
    T *chain = A::trier_(irreductibles(), &A::comp_lex_);
    stair.clear();
    D = 0;
    for (T *t = chain; t; t = t->next, ++D)
      stair.insert(stair.end(), dmp::mono(t), dmp::mono(t) + words);
    A::free_all_(chain);
    if (D > size_t(INT32_MAX) / 2)
      Fatal("chg_order: matrice trop grande (%zu x %zu)\n", D, D);
    index.build(stair.data(), D, words);

    // The sparse FGLM takes its main sequence at the last variable it is given: the projection
    // variable goes last, the others keep their order before it.
    order.clear();
    for (unsigned v = 0; v < n; ++v)
      if (v != xi)
        order.push_back(v);
    order.push_back(xi);
    position.assign(n, -1);
    position[n - 1] = 0;
    for (unsigned p = 0; p + 1 < n; ++p) {
      T *x = X(1, int(order[p]));
      position[p] = index.find(dmp::mono(x));
      A::kill_(x);
    }

    reducer.assign(D, -1);
    exact.assign(D, 0);
    copy_list.clear();
    dense_list.clear();
    std::vector<uint64_t> product(words);
    size_t found = 0;
    for (size_t k = 0; k < D; ++k) {
      M::copy(product.data(), monomial(k));
      M::set(product.data(), M::get(product.data(), xi) + 1, xi);
      for (size_t i = 0; i < cells.size() && reducer[k] < 0; ++i) {
        const T *g = cells[i]->poly;
        if (g && M::divides(dmp::mono(g), product.data())) {
          reducer[k] = int(i);
          exact[k] = M::eq(dmp::mono(g), product.data());
        }
      }
      if (reducer[k] < 0) {
        copy_list.push_back(int(k));
        copy_list.push_back(index.find(product.data()));
        continue;
      }
      ++found;
      dense_list.push_back(int(k));
      dense_list.push_back(0);
    }
    copy_list.push_back(-1);
    dense_list.push_back(-1);
    R = std::max(found + 1, size_t(n));
    s = D ? pelk::word_prime::row_stride(int(D)) : 0;
    entries = 0;
    tails.assign(D, {});
  }
};

Shape &shape() {
  static auto *s = new Shape;
  return *s;
}

// The rows of the matrix whose products are not standard: normal forms in VGF, kept as (column,
// coefficient) entries so that each prime's residues are scattered into the dense rows. A row whose
// product is a leading monomial of the basis is minus that polynomial's tail: the tail is read in
// place and negated prime by prime, so that no copy over the whole prime vector is made.
struct SparseRows {
  std::vector<size_t> start{0};
  std::vector<char> negated;
  std::vector<int> column;
  // Per row the polynomial whose tail it reads in place, or null; the residue vectors of the entries of
  // the other rows, end to end, and where each row's begin.
  std::vector<const ordering::InPlace *> source;
  std::vector<VGF> coef;
  std::vector<size_t> first_coef;
  std::vector<T *> owned;

  // -tail of g, read in place while its owner keeps it. False, with nothing added, when a term of the
  // tail is not standard or the terms are not in decreasing order. last holds the exponents of the
  // polynomial read for this row at the last call and their columns: the same terms take the same
  // columns without being looked up again.
  bool add_in_place_tail(const ordering::InPlace &g, const StairIndex &index, InPlaceTail &last) {
    const unsigned nv = M::nb_var();
    auto exponents = [&g](uint32_t t) { return reinterpret_cast<const uint16_t *>(g.monomials[t] + 1); };
    bool same = g.n > 0 && last.columns.size() == g.n - 1;
    for (uint32_t t = 0; t < g.n && same; ++t)
      same = std::memcmp(exponents(t), last.exponents.data() + size_t(t) * nv, nv * sizeof(uint16_t)) == 0;
    if (same) {
      column.insert(column.end(), last.columns.begin(), last.columns.end());
      close_row(true, &g);
      return true;
    }
    const size_t mark = column.size();
    const unsigned words = M::words();
    std::vector<uint64_t> previous(words), current(words);
    for (uint32_t t = 0; t < g.n; ++t) {
      M::one(current.data());
      for (unsigned v = 0; v < nv; ++v)
        M::set(current.data(), exponents(t)[v], v);
      const int k = t == 0 ? 0 : index.find(current.data());
      if (k < 0 || (t > 0 && M::compare(previous.data(), current.data()) <= 0)) {
        column.resize(mark);
        return false;
      }
      if (t > 0)
        column.push_back(k);
      std::swap(previous, current);
    }
    last.exponents.resize(size_t(g.n) * nv);
    for (uint32_t t = 0; t < g.n; ++t)
      std::copy(exponents(t), exponents(t) + nv, last.exponents.data() + size_t(t) * nv);
    last.columns.assign(column.begin() + std::ptrdiff_t(mark), column.end());
    close_row(true, &g);
    return true;
  }

  // -tail, read in place while G lives; a tail with a non-standard term (a basis that is not
  // reduced) goes through the full normal form instead.
  void add_negated_tail(T *tail, const StairIndex &index, sList_DMP__BigDexp__VGF *G) {
    const size_t mark = column.size(), coef_mark = coef.size();
    for (T *t = tail; t; t = t->next) {
      const int k = index.find(dmp::mono(t));
      if (k < 0) {
        column.resize(mark);
        coef.resize(coef_mark);
        VGF minus_one = A::I::C::one();
        neg_VGF(minus_one, minus_one);
        add(A::copy_scal_(minus_one, tail), index, G);
        return;
      }
      column.push_back(k);
      coef.push_back(t->coef);
    }
    close_row(true, nullptr);
  }
  // nf, consumed.
  void add(T *nf, const StairIndex &index, sList_DMP__BigDexp__VGF *G) {
    for (T *t = nf; t; t = t->next)
      if (index.find(dmp::mono(t)) < 0) {
        nf = normal_form(nf, G);
        break;
      }
    push(nf, index, false);
    owned.push_back(nf);
  }
  size_t count() const { return start.size() - 1; }
  size_t entries() const { return column.size(); }
  // Some row reads residue vectors rather than residues in place.
  bool has_vectors() const { return std::find(source.begin(), source.end(), nullptr) != source.end(); }
  // The residues of the entries of the rows that read vectors, at the g primes from first on, negated
  // where their row is: prime first + i's at slab[i * entries() ..]. A vector holds the residues of all
  // primes side by side, so a group of primes costs one read of each vector where a prime at a time
  // would cost one per prime.
  void transpose(unsigned first, unsigned g, uint32_t *slab) const {
    const size_t m = entries();
    for (size_t r = 0; r < count(); ++r)
      for (size_t e = start[r]; e < start[r + 1] && !source[r]; ++e) {
        const uint32_t *v = coef[first_coef[r] + e - start[r]].v + first;
        for (unsigned i = 0; i < g; ++i)
          slab[i * m + e] = negated[r] ? pelk::word_prime::NEG(v[i], VGF::_prime[first + i]) : v[i];
      }
  }
  // The dense rows of prime j: the rows that read vectors from j's part of a slab, the others from
  // their polynomial in place. The rows below cleared are cleared first; the others hold the entries of
  // an earlier prime of the same call, at the same columns, which are overwritten.
  void scatter(unsigned j, const uint32_t *slab, uint32_t *rows, size_t stride, size_t cleared) const {
    const uint32_t q = VGF::_prime[j];
    for (size_t r = 0; r < count(); ++r) {
      uint32_t *row = rows + r * stride;
      if (r < cleared)
        std::fill(row, row + stride, 0u);
      // The tails read in place lie apart from one another and from the last prime's: their first
      // reads would wait on memory, one row after the other, unless asked for a row ahead.
      if (r + 2 < count() && source[r + 2] && j < source[r + 2]->k)
        __builtin_prefetch(source[r + 2]->residues + j);
      if (r + 1 < count() && source[r + 1] && j < source[r + 1]->k) {
        const uint32_t *next = source[r + 1]->residues[j];
        for (size_t t = 0, len = start[r + 2] - start[r + 1] + 1; t < len; t += 64 / sizeof(uint32_t))
          __builtin_prefetch(next + t);
      }
      if (const ordering::InPlace *src = source[r]) {
        // The tail's residues at one prime are side by side already. They come reduced from their
        // owner: the division is paid only for one that is not.
        const uint32_t *from = j < src->k ? src->residues[j] + 1 : nullptr;
        const int *at = column.data() + start[r];
        for (size_t t = 0, len = start[r + 1] - start[r]; t < len; ++t) {
          const uint32_t x = from ? from[t] : 0;
          row[at[t]] = pelk::word_prime::NEG(x < q ? x : x % q, q);
        }
        continue;
      }
      for (size_t e = start[r]; e < start[r + 1]; ++e)
        row[column[e]] = slab[e];
    }
  }
  ~SparseRows() {
    for (T *p : owned)
      A::kill_all_(p);
  }

private:
  void push(T *terms, const StairIndex &index, bool negate) {
    for (T *t = terms; t; t = t->next) {
      column.push_back(index.find(dmp::mono(t)));
      coef.push_back(t->coef);
    }
    close_row(negate, nullptr);
  }
  void close_row(bool negate, const ordering::InPlace *from) {
    first_coef.push_back(from ? 0 : coef.size() - (column.size() - start.back()));
    start.push_back(column.size());
    negated.push_back(negate);
    source.push_back(from);
  }
};

// What one prime's sparse FGLM gave: its degree table and blocks, in the order of the variables
// handed to it.
struct PrimeResult {
  bool ok = false;
  std::vector<int> degree;
  const uint32_t *blocks = nullptr;
};

// VGF one at the leading term, then the residues of x_xi^e for e from high to low over the primes.
sDMP__BigLexp__VGF *shape_polynomial(sDMP__BigLexp__VGF *lead, unsigned xi, int top, size_t block, size_t D,
                                     const std::vector<PrimeResult> &results) {
  sDMP__BigLexp__VGF head;
  sDMP__BigLexp__VGF *tail = &head;
  for (int e = top; e >= 0; --e) {
    bool any = false;
    for (const PrimeResult &r : results)
      any = any || (r.ok && r.blocks[block * D + size_t(e)] != 0);
    if (!any)
      continue;
    VGF c = new_Implement_VGF();
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      c[i] = i < results.size() && results[i].ok ? results[i].blocks[block * D + size_t(e)] : 0;
    tail = tail->next = Y(e, int(xi), c);
  }
  tail->next = nullptr;
  return Lx::add__dd(lead, head.next);
}

} // namespace

namespace ordering {
const std::vector<unsigned> &last_rejected_primes() { return rejected(); }
const Timings &accumulated_timings() { return timings(); }
void reset_timings() { timings() = {}; }
} // namespace ordering

namespace {

// The basis is monic at every prime of the vector.
bool monic(const std::vector<ordering::InPlace> &whole) {
  for (const ordering::InPlace &g : whole)
    for (uint32_t j = 0; j < size_of_vectors && g.n > 0; ++j)
      if ((j < g.k ? g.residues[j][0] % VGF::_prime[j] : 0) != 1)
        return false;
  return true;
}

// Over 100 lines: the rows, the sparse FGLM per prime and the assembly share one shape and its blocks.
// The change of ordering of G; with whole, on leading-term cells and their polynomials in place (see
// ordering::change_in_place).
sList_DMP__BigLexp__VGF *change(sList_DMP__BigDexp__VGF *G, const std::vector<ordering::InPlace> *whole,
                                int var, Boolean param, Boolean build, int estimate, bool *general) {
  Stderr("[chg]");
  rejected().clear();
  const unsigned P = want_set_vectorize < 0 ? 1u : std::min(unsigned(want_set_vectorize), size_of_vectors);
  const float start = delay();
  if (whole && !monic(*whole)) {
    *general = true;
    return nullptr;
  }
  if (!whole)
    A::hMonic_List_(G);
  if (!G)
    return nullptr;

  const unsigned n = Nombre_variables_BigDexp();
  const unsigned xi = var >= 0 && unsigned(var) < n ? unsigned(var) : n - 1;
  std::vector<sList_DMP__BigDexp__VGF *> cells;
  for (auto *l = G; l; l = l->next)
    cells.push_back(l);
  Shape &sh = shape();
  if (!sh.fits(cells, n, xi))
    sh.build(G, cells, n, xi);
  Stderr("[stair]");
  const size_t D = sh.D;
  if (D == 0) {
    // No solution: the lexicographic basis is {1}.
    return Lx::cons_List_(Lx::one_(), nullptr);
  }
  std::vector<char *> names(n);
  for (unsigned p = 0; p < n; ++p)
    names[p] = Liste_variables_BigDexp[sh.order[p]];
  Stderr("[%zux%zu]", D, D);
  const size_t R = sh.R, s = sh.s;
  Stderr("[%zu/%zu]", R, D);
  DenseRows dense(R, s);
  Stderr("Alloca maxi: %zu = %zux%zu\n", checked_product(R, s) + 16, R, s);

  SparseRows rows;
  rows.column.reserve(sh.entries);
  if (!whole)
    rows.coef.reserve(sh.entries);
  for (size_t k = 0; k < D; ++k) {
    if (want_pipe2 && k % 256 == 0)
      Stderr("[%zu]", k);
    if (sh.reducer[k] < 0)
      continue;
    if (whole) {
      if (!sh.exact[k] || !rows.add_in_place_tail((*whole)[size_t(sh.reducer[k])], sh.index, sh.tails[k])) {
        *general = true;
        return nullptr;
      }
      continue;
    }
    T *g = cells[size_t(sh.reducer[k])]->poly;
    // A zero normal form (x_xi * m_k in the ideal) is a zero row.
    if (sh.exact[k]) {
      rows.add_negated_tail(g->next, sh.index, G);
    } else {
      Stderr("!");
      rows.add(normal_form(times_variable(sh.monomial(k), xi), G), sh.index, G);
    }
  }
  sh.entries = rows.entries();
  timings().matrix += delay() - start;
  ++timings().calls;

  const size_t blocks =
      (param ? size_t(std::count_if(sh.position.begin(), sh.position.end() - 1, [](int k) { return k >= 0; }))
             : 0) +
      1;
  std::vector<PrimeResult> results(P);
  // Per prime at most one block of D residues per variable, and one residue more for a minimal
  // polynomial alone.
  const size_t room = checked_product(blocks, D) + 1;
  // The blocks of every prime of the call, where the sparse FGLM writes them.
  std::vector<uint32_t> store(checked_product(P, room));
  // What the sparse FGLM keeps from prime to prime goes with the call.
  struct Release {
    ~Release() { pelk::word_prime::release_workspace(); }
  } release;
  constexpr unsigned group = 16;
  std::vector<uint32_t> slab(rows.has_vectors() ? group * rows.entries() : 0);
  for (unsigned i = 0; i < P; ++i) {
    const float prime_start = delay();
    if (i % group == 0 && !slab.empty())
      rows.transpose(i, std::min(group, P - i), slab.data());
    // The sparse FGLM leaves the rows as they were: after the first prime, they hold entries of the
    // same columns, which are overwritten.
    rows.scatter(i, slab.empty() ? nullptr : slab.data() + (i % group) * rows.entries(), dense.rows, s,
                 i == 0 ? R : 0);
    Stderr("{%u}", i);
    std::fprintf(stderr, "Before w_fglm deg_minpol_estimate=%d\n", estimate);
    PrimeResult &r = results[i];
    r.degree.assign(n, -1);
    const bool sq = want_squarefreeform == 1;
    const int ok =
        build != 1 ? pelk::word_prime::w_fglm(int(D), sh.copy_list.data(), sh.dense_list.data(), int(n),
                                              sh.position.data(), dense.rows, 1, r.degree.data(),
                                              &VGF::_prime[i], i == 0, 1, names.data(), sq, !param, estimate)
                   : pelk::word_prime::w_fglm_to(store.data() + i * room, int(D), sh.copy_list.data(),
                                                 sh.dense_list.data(), int(n), sh.position.data(), dense.rows,
                                                 1, r.degree.data(), &VGF::_prime[i], i == 0, names.data(),
                                                 sq, !param, estimate);
    timings().per_prime.push_back(delay() - prime_start);
    if (build != 1)
      return nullptr;
    r.ok = ok;
    r.blocks = store.data() + i * room;
  }

  // The minimal polynomial's degree is the largest any prime found: a prime on which it is lower has
  // an accidental common factor (or, square-free, an accidental repeated root) and is left out.
  const float assembly_start = delay();
  int top = -1;
  for (const PrimeResult &r : results)
    if (r.ok)
      top = std::max(top, r.degree[n - 1]);
  for (unsigned i = 0; i < P; ++i)
    if (results[i].ok && results[i].degree[n - 1] != top)
      results[i].ok = false;
  for (unsigned i = 0; i < size_of_vectors; ++i)
    if (i >= P || !results[i].ok)
      rejected().push_back(i);

  sList_DMP__BigLexp__VGF *list = nullptr;
  if (std::any_of(results.begin(), results.end(), [](const PrimeResult &r) { return r.ok; })) {
    // Blocks in the order of the variables handed over: the coordinate ones, then the minimal one.
    size_t b = 0;
    std::vector<sDMP__BigLexp__VGF *> coordinate(n, nullptr);
    if (param)
      for (unsigned p = 0; p + 1 < n; ++p) {
        if (sh.position[p] < 0)
          continue;
        // A zero coordinate polynomial (x_v vanishes on every solution) leaves x_v alone.
        coordinate[sh.order[p]] =
            shape_polynomial(Y(1, int(sh.order[p]), A::I::C::one()), xi, int(D) - 1, b++, D, results);
      }
    sDMP__BigLexp__VGF *minimal =
        shape_polynomial(Y(top + 1, int(xi), A::I::C::one()), xi, top, b, D, results);
    for (unsigned v = 0; v < n; ++v)
      if (coordinate[v])
        list = Lx::cons_List_(coordinate[v], list);
    list = Lx::cons_List_(minimal, list);
  }
  timings().assembly += delay() - assembly_start;
  Stderr("\n");
  Stderr("Total chg time: %.2f sec\n", double(delay() - start));
  return list;
}

} // namespace

sList_DMP__BigLexp__VGF *compute_C_Mult_by_xi__BigDexp__VGF(sList_DMP__BigDexp__VGF *G, int var,
                                                            Boolean param, Boolean build, int estimate) {
  return change(G, nullptr, var, param, build, estimate, nullptr);
}

sList_DMP__BigLexp__VGF *ordering::change_in_place(sList_DMP__BigDexp__VGF *G,
                                                   const std::vector<InPlace> &whole, int var, Boolean param,
                                                   Boolean build, int estimate, bool *general) {
  *general = false;
  return change(G, &whole, var, param, build, estimate, general);
}

sList_DMP__BigLexp__VGF *compute_C_Mult_by_xn__BigDexp__VGF(sList_DMP__BigDexp__VGF *G) {
  return compute_C_Mult_by_xi__BigDexp__VGF(G, int(Nombre_variables_BigDexp()) - 1, 0, 1, -1);
}
