#include "pelk/algo/wordprime/sparse_fglm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "pelk/algo/wordprime/hankel.h"
#include "pelk/algo/wordprime/multi_sequence.h"
#include "pelk/algo/wordprime/wiedemann.h"
#include "pelk/algo/wordprime/word_prime.h"
#include "pelk/runtime/messages.h"

namespace pelk::word_prime {

namespace {

// Writes a block of D residues (coefficients 0 .. d, zeros above) and moves past it.
void emit(uint32_t **out, int D, const uint32_t *c, int d) {
  if (*out == nullptr)
    return;
  std::fill(*out, *out + D, 0u);
  fill_poly(*out, c, d);
  *out += D;
}

// The arrays of one prime's computation, kept from prime to prime: their sizes stay the same over a
// batch, where fresh ones would cost an allocation each, often from a fragmented heap. The caller frees
// them at the end of its call (release_workspace).
struct Workspace {
  KrylovMatrix matrix;
  std::vector<std::vector<uint32_t>> coordinate, g;
  std::vector<uint32_t> s, A1, A2, y, u;
  HankelSolver solver;
  // The shortened run: the Krylov vectors u_0 .. u_D, the projected sequences, the recurrence found and
  // the sums of its certificate.
  std::vector<uint32_t> krylov, f;
  SequenceBlock block;
  std::vector<uint64_t> check;
  std::vector<int> projections, copy_of, dense_at;
};

Workspace &workspace() {
  static Workspace w;
  return w;
}

const char *name(char **var_names, int j) { return var_names != nullptr ? var_names[j] : "?"; }

int minimal_polynomial_only(const std::vector<uint32_t> &s, int b, int nv, uint32_t *out, int *degree_table,
                            bool squarefree) {
  std::vector<uint32_t> minpoly(static_cast<size_t>(b) + 2, 0);
  int L = 0;
  algo_AD_part1(s.data(), b, minpoly.data(), &L);
  if (squarefree) {
    int flag = 0;
    L = sqr_free(minpoly.data(), L, 0, &flag);
  }
  if (!modulo_ok)
    return 0;
  if (out != nullptr) {
    fill_poly(out, minpoly.data(), L);
    degree_table[nv - 1] = L - 1;
  } else {
    std::printf("\n[");
    display_poly(minpoly.data(), L + 1);
    std::printf("]\n");
  }
  return 1;
}

// The positions read besides m, at most want of them: targets of dense rows, whose sequences are
// projections on those rows of T, spread over the dense list. The dense row that the copy chain from m
// leads to is left out (with m itself): along a chain e_k T = e_j, so the sequence of m is a shift of that
// row's and would add nothing.
void choose_projections(Workspace &work, int D, int m, int want) {
  std::vector<int> &copy_of = work.copy_of, &dense_at = work.dense_at, &rows = work.projections;
  copy_of.assign(static_cast<size_t>(D), -1);
  dense_at.clear();
  rows.clear();
  for (const int *c = w_sparse; c[0] >= 0; c += 2)
    copy_of[c[0]] = c[1];
  int end = m;
  for (int steps = 0; steps < D && copy_of[end] >= 0; ++steps)
    end = copy_of[end];
  for (const int *r = w_nosp; r[0] >= 0; r += 2)
    if (r[0] != m && r[0] != end && copy_of[r[0]] < 0)
      dense_at.push_back(r[0]);
  const int count = static_cast<int>(dense_at.size());
  const int taken = std::min(want, count);
  for (int j = 0; j < taken; ++j)
    rows.push_back(dense_at[static_cast<size_t>((2 * j + 1) * count / (2 * taken))]);
}

} // namespace

KrylovTally krylov_tally;
int shortened_krylov_min_dense = 64;
int krylov_projections = 0;

// Over 100 lines: the Krylov products, their shortened check and the Hankel solves share one workspace.
int fglm_sparse(int D, int verbose, int nv, const int *index_table, uint32_t *out, int *degree_table,
                char **var_names, int squarefree, int minpoly_only, int estimate) {
  const double start = delay();
  const uint32_t p = prime();
  // 2D terms of the main sequence are needed whatever the estimate: a sequence cut at twice a low
  // estimate gives a polynomial of too low a degree, and nothing would tell.
  const int b = std::max(estimate, D);
  uint32_t trace = 0;
  compute_trace2(&trace, D);
  const uint32_t minus_trace = NEG(trace, p);
  WorkVector v(D), w(D);
  if (verbose)
    std::fprintf(stderr, "Nb vars=%d\n", nv);
  choose_random(v.data, D);

  // The main sequence is read at the last variable's entry; without a position there is no sequence.
  const int m = index_table[nv - 1];
  if (m < 0 || m >= D)
    return 0;
  // Coordinate sequences t_0 .. t_D, kept only for the variables that get a polynomial.
  Workspace &work = workspace();
  std::vector<std::vector<uint32_t>> &coordinate = work.coordinate;
  if (coordinate.size() < static_cast<size_t>(nv - 1))
    coordinate.resize(static_cast<size_t>(nv - 1));
  std::vector<uint32_t *> seqs(static_cast<size_t>(nv), nullptr);
  std::vector<int> recorded(index_table, index_table + nv);
  for (int j = 0; j + 1 < nv; ++j) {
    if (minpoly_only || index_table[j] < 0 || index_table[j] >= D) {
      recorded[j] = -1;
      continue;
    }
    coordinate[j].assign(static_cast<size_t>(D) + 1, 0);
    seqs[j] = coordinate[j].data();
  }
  KrylovMatrix &matrix = work.matrix;
  matrix.prepare(D);
  std::vector<uint32_t> &s = work.s;
  s.assign(2 * static_cast<size_t>(b), 0);

  // The products may stop at L terms, well short of 2b, when M projections of the Krylov vectors have
  // a common recurrence of degree D that annihilates v: see below. u_0 .. u_D are then kept for the
  // certificate, each written in place by its product.
  int M = 0, L = 2 * b;
  int dense = 0;
  for (const int *r = w_nosp; r[0] >= 0; r += 2)
    ++dense;
  // The kept vectors take D^2 residues: beyond 2^26 (256 MB) the products are left to run in full.
  const bool room = (static_cast<size_t>(D) + 1) * row_stride(D) <= size_t{1} << 26;
  if (dense >= shortened_krylov_min_dense && room) {
    // A product costs about dense D word operations, the synthesis about (M + 1) D^2 over the run, each
    // about six times dearer (measured); M projections save about D (1 - 1 / M) products, so the best M
    // is near the root of dense / 6. Below 64 dense rows nothing was gained.
    const int want = krylov_projections > 0
                         ? krylov_projections
                         : std::clamp(static_cast<int>(std::lround(std::sqrt(dense / 6.0))), 2, 8);
    choose_projections(work, D, m, want - 1);
    M = 1 + static_cast<int>(work.projections.size());
    L = D + (D + M - 1) / M + 4;
    if (M < 2 || L >= 2 * b - 1) {
      M = 0;
      L = 2 * b;
    }
  }
  const size_t stride = row_stride(D);
  uint32_t *kept = nullptr;
  if (M > 0) {
    work.krylov.resize((static_cast<size_t>(D) + 1) * stride + 4);
    kept = realign_ptr(work.krylov.data());
    work.block.prepare(M, L);
  }
  uint32_t *spare[2] = {v.data, w.data};
  const auto vector_at = [&](int i) { return kept != nullptr && i <= D ? kept + i * stride : spare[i & 1]; };
  uint32_t *cur = vector_at(0);
  if (cur != v.data)
    std::copy(v.data, v.data + D, cur);
  const auto record = [&](int i) {
    s[i] = cur[m];
    if (i <= D)
      sparse_dots(seqs.data(), i, cur, recorded.data(), nv);
    if (i < L && M > 0) {
      work.block.set(0, i, cur[m]);
      for (int t = 1; t < M; ++t)
        work.block.set(t, i, cur[work.projections[t - 1]]);
    }
  };
  const auto products = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (verbose)
        progress_mark(i);
      uint32_t *next = vector_at(i);
      matrix.apply(next, cur);
      cur = next;
      record(i);
    }
  };
  record(0);
  products(1, L);
  if (M > 0) {
    // A common recurrence f of the M projections, checked by f(T) v = 0: then the main sequence
    // follows f at every index, and its terms from L on are the true ones.
    std::vector<uint32_t> &f = work.f;
    f.assign(static_cast<size_t>(D) + 1, 0);
    const bool found = work.block.generator(D, f.data());
    if (found && combination_is_zero(f.data(), D + 1, kept, stride, D, work.check)) {
      ++krylov_tally.shortened;
      for (int i = L; i < 2 * b; ++i) {
        if (verbose)
          progress_mark(i);
        s[i] = NEG(dot_mod(f.data(), s.data() + (i - D), static_cast<size_t>(D), p), p);
      }
    } else {
      ++(found ? krylov_tally.refuted : krylov_tally.unsolved);
      products(L, 2 * b);
    }
  } else {
    ++krylov_tally.full;
  }

  if (minpoly_only)
    return minimal_polynomial_only(s, b, nv, out, degree_table, squarefree);

  const int n = D - 1;
  std::vector<uint32_t> &A1 = work.A1, &A2 = work.A2;
  A1.assign(static_cast<size_t>(D) + 1, 0);
  A2.assign(static_cast<size_t>(D) + 1, 0);
  int d1 = -1, d2 = -1;
  bool regular = false;
  if (!hankel_cofactors(s.data(), n, A1.data(), &d1, A2.data(), &d2, &regular)) {
    std::fprintf(stderr, "Cas pas encore fait ! [msg 2]\n");
    return 0;
  }
  // Solution w of H w = (s_D .. s_2D-1), so that x^D - (w_{D-1} x^{D-1} + ... + w_0) is the minimal
  // polynomial; it has degree D because the Hankel matrix of size D is regular. u = -w, with u_D = 1.
  std::vector<uint32_t> &y = work.y, &u = work.u;
  y.assign(static_cast<size_t>(D), 0);
  u.assign(static_cast<size_t>(D) + 2, 0);
  int e = -1;
  HankelSolver &solver = work.solver;
  solver.prepare(A1.data(), A2.data(), n);
  if (regular && A1[0] != 0) {
    recurrence_from_cofactors(s.data(), n, A1.data(), A2.data(), u.data());
  } else {
    std::vector<uint32_t> r(s.begin() + D, s.begin() + 2 * D);
    solver.solve(y.data(), &e, r.data());
    for (int i = 0; i < D; ++i)
      u[i] = NEG(y[n - i], p);
  }
  int d = n;
  int lowered = 0;
  if (squarefree) {
    u[d + 1] = 1;
    const int N = sqr_free(u.data(), d + 1, 0, &lowered);
    d = N < 0 ? N : N - 1;
  }

  std::vector<std::vector<uint32_t>> &g = work.g;
  if (g.size() < static_cast<size_t>(nv - 1))
    g.resize(static_cast<size_t>(nv - 1));
  std::vector<int> dg(static_cast<size_t>(nv - 1), -1);
  for (int j = 0; j + 1 < nv; ++j) {
    if (recorded[j] < 0)
      continue;
    solver.solve(y.data(), &e, coordinate[j].data());
    g[j].assign(static_cast<size_t>(D), 0);
    for (int i = 0; i < D; ++i)
      g[j][i] = NEG(y[n - i], p);
    dg[j] = pol_degree(g[j].data(), n);
    if (lowered)
      dg[j] = rem_d(g[j].data(), dg[j], u.data(), d + 1);
  }
  if (!modulo_ok)
    return 0;
  if (!squarefree && u[d] != minus_trace)
    Fatal("Bug in implement !\n");

  bool first = true;
  for (int j = 0; j + 1 < nv; ++j) {
    if (recorded[j] < 0)
      continue;
    if (out != nullptr) {
      emit(&out, D, g[j].data(), dg[j]);
      degree_table[j] = dg[j];
    } else {
      std::printf(first ? "[%s+" : ",%s+", name(var_names, j));
      display_poly(g[j].data(), dg[j] + 1);
    }
    first = false;
  }
  if (out != nullptr) {
    emit(&out, D, u.data(), d);
    degree_table[nv - 1] = d;
  } else {
    std::printf(first ? "[\n%s^%d+" : ",\n%s^%d+", name(var_names, nv - 1), d + 1);
    display_poly(u.data(), d + 1);
    std::printf("]\n");
  }
  if (verbose)
    std::fprintf(stderr, "Total time %.2f sec\n", delay() - start);
  return 1;
}

namespace {

int run(uint32_t *out, int size_matrix, int *copy_list, int *dense_list, int nvars, int *index_table,
        uint32_t *rows, int V, int *degree_table, uint32_t *prime, int verbose, int print, char **var_names,
        int squarefree, int minpoly_only, int estimate) {
  Table_Primes = prime;
  init_wiedemann();
  w_lvars = var_names != nullptr ? var_names[nvars - 1] : nullptr;
  w_cfs = rows;
  w_nosp = dense_list;
  w_sparse = copy_list;
  wid_size_matrix = size_matrix;
  if (V != 1)
    Fatal("incompatible V=%d<>%d\n", 1, V);
  return fglm_sparse(size_matrix, verbose, nvars, index_table, print ? nullptr : out, degree_table,
                     print ? var_names : nullptr, squarefree, minpoly_only, estimate);
}

} // namespace

void release_workspace() { workspace() = Workspace{}; }

int w_fglm(int size_matrix, int *copy_list, int *dense_list, int nvars, int *index_table, uint32_t *rows,
           int V, int *degree_table, uint32_t *prime, int verbose, int print, char **var_names,
           int squarefree, int minpoly_only, int estimate) {
  return run(rows, size_matrix, copy_list, dense_list, nvars, index_table, rows, V, degree_table, prime,
             verbose, print, var_names, squarefree, minpoly_only, estimate);
}

int w_fglm_to(uint32_t *out, int size_matrix, int *copy_list, int *dense_list, int nvars, int *index_table,
              uint32_t *rows, int V, int *degree_table, uint32_t *prime, int verbose, char **var_names,
              int squarefree, int minpoly_only, int estimate) {
  return run(out, size_matrix, copy_list, dense_list, nvars, index_table, rows, V, degree_table, prime,
             verbose, 0, var_names, squarefree, minpoly_only, estimate);
}

} // namespace pelk::word_prime
