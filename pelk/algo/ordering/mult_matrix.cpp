#include "pelk/algo/ordering/mult_matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/algo/sparse_fglm.h"
#include "pelk/algo/wiedemann.h"
#include "pelk/algo/word_prime.h"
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

// Positions of the staircase monomials, by open addressing on the monomial hash.
class StairIndex {
public:
  explicit StairIndex(const std::vector<T *> &stair) : stair_(stair) {
    size_t size = 16;
    while (size < 2 * stair.size())
      size *= 2;
    slots_.assign(size, -1);
    for (size_t k = 0; k < stair.size(); ++k)
      slots_[free_slot(dmp::mono(stair[k]))] = int(k);
  }
  // The position of m in the staircase, -1 when m is not standard.
  int find(const uint64_t *m) const {
    for (size_t h = M::Hash(m, 0) & (slots_.size() - 1);; h = (h + 1) & (slots_.size() - 1)) {
      const int k = slots_[h];
      if (k < 0 || M::eq(dmp::mono(stair_[size_t(k)]), m))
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
  const std::vector<T *> &stair_;
  std::vector<int> slots_;
};

// The first basis polynomial, in list order, whose leading monomial divides m.
sList_DMP__BigDexp__VGF *reducer(sList_DMP__BigDexp__VGF *G, const uint64_t *m) {
  for (auto *l = G; l; l = l->next)
    if (l->poly && M::divides(dmp::mono(l->poly), m))
      return l;
  return nullptr;
}

// The normal form of p (consumed) by G, every term reduced; its multiplier is one.
T *normal_form(T *p, sList_DMP__BigDexp__VGF *G) {
  VGF one{nullptr};
  return GC_normalForm__BigDexp__VGF_d(p, G, one);
}

// x_v * m as a new one-term polynomial with coefficient one.
T *times_variable(T *m, unsigned v) {
  T *t = A::one_();
  M::copy(dmp::mono(t), dmp::mono(m));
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

// The rows of the matrix whose products are not standard: normal forms in VGF, kept as (column,
// coefficient) entries so that each prime's residues are scattered into the dense rows. A row whose
// product is a leading monomial of the basis is minus that polynomial's tail: the tail is read in
// place and negated prime by prime, so that no copy over the whole prime vector is made.
struct SparseRows {
  std::vector<size_t> start{0};
  std::vector<char> negated;
  std::vector<int> column;
  std::vector<VGF> coef;
  std::vector<T *> owned;

  // -tail, read in place while G lives; a tail with a non-standard term (a basis that is not
  // reduced) goes through the full normal form instead.
  void add_negated_tail(T *tail, const StairIndex &index, sList_DMP__BigDexp__VGF *G) {
    for (T *t = tail; t; t = t->next)
      if (index.find(dmp::mono(t)) < 0) {
        VGF minus_one = A::I::C::one();
        neg_VGF(minus_one, minus_one);
        add(A::copy_scal_(minus_one, tail), index, G);
        return;
      }
    push(tail, index, true);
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
  void scatter(uint32_t *rows, size_t stride, unsigned prime) const {
    const uint32_t p = VGF::_prime[prime];
    for (size_t r = 0; r < count(); ++r) {
      uint32_t *row = rows + r * stride;
      std::fill(row, row + stride, 0u);
      for (size_t e = start[r]; e < start[r + 1]; ++e)
        row[column[e]] = negated[r] ? pelk::word_prime::NEG(coef[e][prime], p) : coef[e][prime];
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
    start.push_back(column.size());
    negated.push_back(negate);
  }
};

// What one prime's sparse FGLM gave: its degree table and blocks, in the order of the variables
// handed to it.
struct PrimeResult {
  bool ok = false;
  std::vector<int> degree;
  std::vector<uint32_t> blocks;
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

sList_DMP__BigLexp__VGF *compute_C_Mult_by_xi__BigDexp__VGF(sList_DMP__BigDexp__VGF *G, int var,
                                                            Boolean param, Boolean build, int estimate) {
  Stderr("[chg]");
  rejected().clear();
  const unsigned P = want_set_vectorize < 0 ? 1u : std::min(unsigned(want_set_vectorize), size_of_vectors);
  const float start = delay();
  A::hMonic_List_(G);
  if (!G)
    return nullptr;

  const unsigned n = Nombre_variables_BigDexp();
  const unsigned xi = var >= 0 && unsigned(var) < n ? unsigned(var) : n - 1;
  ordering::old_base = G;
  ordering::un = int(n) - 1;
  T *chain = A::trier_(irreductibles(), &A::comp_lex_);
  Stderr("[stair]");
  std::vector<T *> stair;
  for (T *t = chain; t; t = t->next)
    stair.push_back(t);
  const size_t D = stair.size();
  if (D == 0) {
    // No solution: the lexicographic basis is {1}.
    A::free_all_(chain);
    return Lx::cons_List_(Lx::one_(), nullptr);
  }
  if (D > size_t(INT32_MAX) / 2)
    Fatal("chg_order: matrice trop grande (%zu x %zu)\n", D, D);
  const StairIndex index(stair);

  // The sparse FGLM takes its main sequence at the last variable it is given: the projection variable
  // goes last, the others keep their order before it.
  std::vector<unsigned> order;
  for (unsigned v = 0; v < n; ++v)
    if (v != xi)
      order.push_back(v);
  order.push_back(xi);
  std::vector<int> position(n, -1);
  position[n - 1] = 0;
  std::vector<char *> names(n);
  for (unsigned p = 0; p < n; ++p) {
    names[p] = Liste_variables_BigDexp[order[p]];
    if (p + 1 < n) {
      T *x = X(1, int(order[p]));
      position[p] = index.find(dmp::mono(x));
      A::kill_(x);
    }
  }
  Stderr("[%zux%zu]", D, D);

  std::vector<sList_DMP__BigDexp__VGF *> reducers(D);
  size_t found = 0;
  for (size_t k = 0; k < D; ++k) {
    T *t = times_variable(stair[k], xi);
    reducers[k] = reducer(G, dmp::mono(t));
    found += reducers[k] != nullptr;
    A::kill_(t);
  }
  const size_t R = std::max(found + 1, size_t(n));
  const size_t s = pelk::word_prime::row_stride(int(D));
  Stderr("[%zu/%zu]", R, D);
  std::vector<int> copy_list, dense_list;
  copy_list.reserve(2 * (D + 1));
  dense_list.reserve(2 * D + 1);
  DenseRows dense(R, s);
  Stderr("Alloca maxi: %zu = %zux%zu\n", checked_product(R, s) + 16, R, s);

  SparseRows rows;
  for (size_t k = 0; k < D; ++k) {
    T *t = times_variable(stair[k], xi);
    if (want_pipe2 && k % 256 == 0)
      Stderr("[%zu]", k);
    if (!reducers[k]) {
      copy_list.push_back(int(k));
      copy_list.push_back(index.find(dmp::mono(t)));
      A::kill_(t);
      continue;
    }
    T *g = reducers[k]->poly;
    // A zero normal form (x_xi * m_k in the ideal) is a zero row.
    if (M::eq(dmp::mono(g), dmp::mono(t))) {
      rows.add_negated_tail(g->next, index, G);
      A::kill_(t);
    } else {
      Stderr("!");
      rows.add(normal_form(t, G), index, G);
    }
    dense_list.push_back(int(k));
    dense_list.push_back(0);
  }
  copy_list.push_back(-1);
  dense_list.push_back(-1);
  timings().matrix += delay() - start;
  ++timings().calls;

  const size_t blocks =
      (param ? size_t(std::count_if(position.begin(), position.end() - 1, [](int k) { return k >= 0; }))
             : 0) +
      1;
  std::vector<PrimeResult> results(P);
  for (unsigned i = 0; i < P; ++i) {
    const float prime_start = delay();
    rows.scatter(dense.rows, s, i);
    Stderr("{%u}", i);
    std::fprintf(stderr, "Before w_fglm deg_minpol_estimate=%d\n", estimate);
    std::vector<int> degree(n, -1);
    const int ok = pelk::word_prime::w_fglm(
        int(D), copy_list.data(), dense_list.data(), int(n), position.data(), dense.rows, 1, degree.data(),
        &VGF::_prime[i], i == 0, build != 1, names.data(), want_squarefreeform == 1, !param, estimate);
    timings().per_prime.push_back(delay() - prime_start);
    if (build != 1) {
      A::free_all_(chain);
      return nullptr;
    }
    if (!ok)
      continue;
    results[i].ok = true;
    results[i].degree = degree;
    results[i].blocks.assign(dense.rows, dense.rows + blocks * D);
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
        if (position[p] < 0)
          continue;
        // A zero coordinate polynomial (x_v vanishes on every solution) leaves x_v alone.
        coordinate[order[p]] =
            shape_polynomial(Y(1, int(order[p]), A::I::C::one()), xi, int(D) - 1, b++, D, results);
      }
    sDMP__BigLexp__VGF *minimal =
        shape_polynomial(Y(top + 1, int(xi), A::I::C::one()), xi, top, b, D, results);
    for (unsigned v = 0; v < n; ++v)
      if (coordinate[v])
        list = Lx::cons_List_(coordinate[v], list);
    list = Lx::cons_List_(minimal, list);
  }
  A::free_all_(chain);
  timings().assembly += delay() - assembly_start;
  Stderr("\n");
  Stderr("Total chg time: %.2f sec\n", double(delay() - start));
  return list;
}

sList_DMP__BigLexp__VGF *compute_C_Mult_by_xn__BigDexp__VGF(sList_DMP__BigDexp__VGF *G) {
  return compute_C_Mult_by_xi__BigDexp__VGF(G, int(Nombre_variables_BigDexp()) - 1, 0, 1, -1);
}
