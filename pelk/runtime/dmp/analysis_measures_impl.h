// Bodies of the measures, filters, substitution and scaling analysis of the analysis family
// (dmp/analysis.h). Included at the end of dmp/analysis_impl.h.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pelk/runtime/dmp/analysis.h"
#include "pelk/runtime/dmp/arith.h"
#include "pelk/runtime/dmp/io_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"

namespace dmp {

namespace analysis {

// The monomial type's own elimination test (the first block for the two-block type).
inline int eliminated(const BigDexpPolicy &, const std::uint64_t *m) { return is_eliminated_BigDexp(m); }
inline int eliminated(const BigLexpPolicy &, const std::uint64_t *m) { return is_eliminated_BigLexp(m); }
inline int eliminated(const DRLDRLPolicy &, const std::uint64_t *m) { return is_eliminated_DRLDRL(m); }

// The variable of a monomial that is one variable to the power 1, else -1.
template <class I> int single_variable(const std::uint64_t *m) {
  int var = -1;
  for (unsigned v = 0; v < I::M::nb_var(); ++v) {
    const unsigned e = I::M::get(m, v);
    if (e == 0)
      continue;
    if (e != 1 || var >= 0)
      return -1;
    var = int(v);
  }
  return var;
}

// 1 or -1.
template <class I> bool unit(typename I::C::Coef c) {
  return io_detail::all_residues<I>(c, false) || io_detail::all_residues<I>(c, true);
}

} // namespace analysis

template <class I> int Analysis<I>::is_univariate(T *p) {
  int var = -1;
  for (T *t = p; t; t = t->next)
    for (unsigned v = 0; v < M::nb_var(); ++v)
      if (M::get(mono(t), v) != 0) {
        if (var >= 0 && unsigned(var) != v)
          return -1;
        var = int(v);
      }
  return var;
}

template <class I> Boolean Analysis<I>::is_eliminated(T *p, int v) {
  const unsigned k = v < 0 ? 0u : std::min(unsigned(v), M::nb_var());
  for (T *t = p; t; t = t->next)
    for (unsigned i = 0; i < k; ++i)
      if (M::get(mono(t), i) != 0)
        return 0;
  return 1;
}

template <class I> Boolean Analysis<I>::is_eliminated(T *p) {
  for (T *t = p; t; t = t->next)
    if (!analysis::eliminated(M{}, mono(t)))
      return 0;
  return 1;
}

template <class I> ListNode<I> *Analysis<I>::next_not_retain(L *l, int v) {
  while (l && is_eliminated(l->poly, v))
    l = l->next;
  return l;
}

// Invariant of the exchange loop: the nodes before r hold the polynomials that involve the first v
// variables, in their order, and r up to the next such polynomial holds only free ones.
template <class I> ListNode<I> *Analysis<I>::retain_polys(L *l, L *&head, int v) {
  L *before = nullptr, *r = l;
  while (r && !is_eliminated(r->poly, v)) {
    before = r;
    r = r->next;
  }
  if (!r) {
    head = l;
    return nullptr;
  }
  for (L *q = next_not_retain(r->next, v); q; q = next_not_retain(q->next, v)) {
    std::swap(r->poly, q->poly);
    before = r;
    r = r->next;
  }
  if (!before) {
    head = nullptr;
    return l;
  }
  before->next = nullptr;
  head = l;
  return r;
}

template <class I> Term<I> *Analysis<I>::keep_first_var_d(T *p) {
  return analysis::filter_d<I>(p, [](const Word *m) { return M::is_one(m) || M::get(m, 0) != 0; });
}

// Gathered by union, not by sum: a monomial met a multiple of the prime times is still one monomial.
template <class I> void Analysis<I>::sparse_dim(T *p) {
  T *&memo = AnalysisState<I>::memo_all_monoms;
  memo = Arith<I>::or_dd(memo, PolyOps<I>::skel_(p));
}

template <class I> int Analysis<I>::sparse_dim(L *l) {
  for (; l; l = l->next)
    if (l->poly)
      sparse_dim(l->poly->next);
  return compute_sparse_dim();
}

template <class I> int Analysis<I>::compute_sparse_dim() {
  T *&memo = AnalysisState<I>::memo_all_monoms;
  const int n = int(analysis::TermPool<I>::size_(memo));
  analysis::TermPool<I>::kill_all_(memo);
  memo = nullptr;
  return n;
}

template <class I> ListNode<I> *Analysis<I>::substitute(const Word *m, Coef k, L *l) {
  for (L *n = l; n; n = n->next) {
    T *f = n->poly;
    if (!f)
      continue;
    T *t = M::eq(mono(f), m) ? f : f->next && M::eq(mono(f->next), m) ? f->next : nullptr;
    if (!t)
      continue;
    C::mul(t->coef, t->coef, k);
    n->poly = Arith<I>::hMonic(f);
  }
  return l;
}

// The factor handed to substitute is always a copy: the second coefficient's own storage would be
// rescaled by the monic form of its polynomial half-way through the list, and the polynomials after
// it would receive 1/lc instead of the factor.
template <class I> void Analysis<I>::internal_analyse_system(L *l, unsigned *weights) {
  for (;;) {
    if (!want_quiet) {
      Fortran_Print f = io_detail::opened(Fortran, "Fortran");
      f << "Analyse\n";
      Io<I>::fortran(f, l) << "\n";
    }
    if (!l || !l->poly)
      return;
    for (L *n = l; n; n = n->next)
      if (!n->poly || !n->poly->next)
        return;
    L *n = l;
    for (; n; n = n->next) {
      T *p = n->poly;
      const bool first = !analysis::unit<I>(p->coef);
      if (!first && analysis::unit<I>(p->next->coef))
        continue;
      // The term whose variable is rescaled, and the coefficient that rescales it.
      T *t = first ? p->next : p;
      const int j = analysis::single_variable<I>(mono(t));
      if (j < 0)
        Fatal("Erreur impossible dans analyse\n");
      Coef k = C::dup(first ? p->coef : p->next->coef);
      if (!want_quiet) {
        Fortran_Print f = io_detail::opened(Fortran, "Fortran");
        const Coef shown = t->coef;
        T *const rest = t->next;
        t->coef = C::one();
        if (!first)
          t->next = nullptr;
        Io<I>::fortran(f, t) << " (" << j << ") -> ";
        io_detail::CI<I>::fortran(f, k);
        Io<I>::fortran(f << "*", t) << "\n";
        t->coef = shown;
        t->next = rest;
      }
      weights[j] *= io_detail::CI<I>::get(k, 0);
      substitute(mono(t), k, n);
      break;
    }
    if (!n)
      return;
    l = n;
  }
}

template <class I> void Analysis<I>::analyse_system(L *l) {
  std::vector<unsigned> weights(M::nb_var(), 1);
  internal_analyse_system(l, weights.data());
  Output("#weights <");
  for (unsigned w : weights)
    Output("%u ", w);
  Output(">\n");
}

} // namespace dmp
