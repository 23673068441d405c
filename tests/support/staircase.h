// The transposed multiplication matrix of the last variable on the staircase of a reduced Groebner basis
// for the degree reverse lexicographic order, in the copy-pairs-plus-dense-rows form of the word-prime
// code: a slow, plain builder for tests and benchmarks. Header-only so that any test binary can use it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace staircase {

using Mono = std::vector<uint32_t>;

struct Term {
  uint32_t coeff;
  Mono exps;
};
// Terms in decreasing order, leading term first.
using Poly = std::vector<Term>;

// Greater for the degree reverse lexicographic order, x_0 > x_1 > ...
struct DrlGreater {
  bool operator()(const Mono &a, const Mono &b) const {
    uint64_t da = 0, db = 0;
    for (uint32_t e : a)
      da += e;
    for (uint32_t e : b)
      db += e;
    if (da != db)
      return da > db;
    for (size_t i = a.size(); i-- > 0;)
      if (a[i] != b[i])
        return a[i] < b[i];
    return false;
  }
};

inline uint32_t inverse(uint32_t a, uint32_t p) {
  uint64_t r = 1, b = a, e = p - 2;
  for (; e; e >>= 1, b = b * b % p)
    if (e & 1)
      r = r * b % p;
  return static_cast<uint32_t>(r);
}

inline bool divides(const Mono &a, const Mono &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] > b[i])
      return false;
  return true;
}

struct Matrix {
  int D = 0;
  int nvars = 0;
  std::vector<Mono> basis;       // the staircase, increasing lexicographic order, basis[0] = 1
  std::vector<int> index_table;  // position of x_j in the staircase, -1 when not standard; last: 0
  std::vector<int> copy_list;    // (k, j) pairs, then -1
  std::vector<int> dense_list;   // (k, 0) pairs, then -1
  size_t stride = 0;             // D - D % 4 + 4
  size_t row_count = 0;          // max(dense rows + 1, nvars): room for the output blocks too
  std::vector<uint32_t> storage; // the rows start at the first 16-byte boundary strictly above
  uint32_t *rows = nullptr;
  int full_reductions = 0; // products x * m that were not a leading monomial of the basis

  // Rows filled afresh (w_fglm overwrites them with its results).
  std::vector<uint32_t> dense; // dense rows, packed D residues each, in list order
  void refill() {
    std::fill(storage.begin(), storage.end(), 0u);
    auto a = reinterpret_cast<uintptr_t>(storage.data());
    rows = reinterpret_cast<uint32_t *>(a + 16 - a % 16);
    const size_t count = (dense_list.size() - 1) / 2;
    for (size_t r = 0; r < count; ++r)
      std::copy(dense.begin() + r * D, dense.begin() + (r + 1) * D, rows + r * stride);
  }
};

// basis: a reduced Groebner basis modulo p (p prime) of a zero-dimensional ideal in nvars variables.
inline Matrix build(std::vector<Poly> basis, int nvars, uint32_t p) {
  for (Poly &g : basis) {
    const uint32_t u = inverse(g[0].coeff, p);
    for (Term &t : g)
      t.coeff = static_cast<uint32_t>(uint64_t{t.coeff} * u % p);
  }
  auto standard = [&](const Mono &m) {
    for (const Poly &g : basis)
      if (divides(g[0].exps, m))
        return false;
    return true;
  };
  std::set<Mono> found{Mono(nvars, 0)};
  std::vector<Mono> todo{Mono(nvars, 0)};
  while (!todo.empty()) {
    const Mono m = todo.back();
    todo.pop_back();
    for (int v = 0; v < nvars; ++v) {
      Mono t = m;
      ++t[v];
      if (!found.count(t) && standard(t)) {
        found.insert(t);
        todo.push_back(t);
      }
    }
  }
  Matrix M;
  M.nvars = nvars;
  M.basis.assign(found.begin(), found.end());
  M.D = static_cast<int>(M.basis.size());
  std::map<Mono, int> position;
  for (int k = 0; k < M.D; ++k)
    position[M.basis[k]] = k;
  M.index_table.assign(nvars, -1);
  M.index_table[nvars - 1] = 0;
  for (int v = 0; v + 1 < nvars; ++v) {
    Mono x(nvars, 0);
    x[v] = 1;
    if (auto it = position.find(x); it != position.end())
      M.index_table[v] = it->second;
  }
  for (int k = 0; k < M.D; ++k) {
    Mono t = M.basis[k];
    ++t[nvars - 1];
    if (auto it = position.find(t); it != position.end()) {
      M.copy_list.insert(M.copy_list.end(), {k, it->second});
      continue;
    }
    std::vector<uint32_t> row(M.D, 0);
    const Poly *direct = nullptr;
    for (const Poly &g : basis)
      if (g[0].exps == t)
        direct = &g;
    bool tail_standard = direct != nullptr;
    for (size_t i = 1; direct != nullptr && i < direct->size(); ++i)
      tail_standard = tail_standard && position.count((*direct)[i].exps);
    if (tail_standard) {
      for (size_t i = 1; i < direct->size(); ++i)
        row[position[(*direct)[i].exps]] = (p - (*direct)[i].coeff) % p;
    } else {
      ++M.full_reductions;
      std::map<Mono, uint32_t, DrlGreater> acc{{t, 1}};
      while (!acc.empty()) {
        const auto [m, c] = *acc.begin();
        acc.erase(acc.begin());
        if (auto it = position.find(m); it != position.end()) {
          row[it->second] = c;
          continue;
        }
        const Poly *g = nullptr;
        for (const Poly &h : basis)
          if (divides(h[0].exps, m)) {
            g = &h;
            break;
          }
        assert(g != nullptr);
        for (size_t i = 1; i < g->size(); ++i) {
          Mono e = (*g)[i].exps;
          for (int v = 0; v < nvars; ++v)
            e[v] += m[v] - (*g)[0].exps[v];
          uint32_t &slot = acc[e];
          slot = static_cast<uint32_t>((slot + uint64_t{p - c} * (*g)[i].coeff) % p);
          if (slot == 0)
            acc.erase(e);
        }
      }
    }
    M.dense_list.insert(M.dense_list.end(), {k, 0});
    M.dense.insert(M.dense.end(), row.begin(), row.end());
  }
  M.copy_list.push_back(-1);
  M.dense_list.push_back(-1);
  M.stride = static_cast<size_t>(M.D - M.D % 4 + 4);
  M.row_count = std::max((M.dense_list.size() - 1) / 2 + 1, static_cast<size_t>(nvars));
  M.storage.assign(M.row_count * M.stride + 4, 0);
  M.refill();
  return M;
}

} // namespace staircase
