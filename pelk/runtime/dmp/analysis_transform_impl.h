// Bodies of the homogenisation, cyclic-symmetry, permutation, logarithm and monomial-factor
// operations of the analysis family (dmp/analysis.h). Included at the end of dmp/analysis_impl.h.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "pelk/runtime/dmp/analysis.h"
#include "pelk/runtime/dmp/arith.h"
#include "pelk/runtime/dmp/io_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/printers.h"

namespace dmp {

namespace analysis {

inline void permut_fast(const BigDexpPolicy &, std::uint64_t *d, const std::uint64_t *s, const unsigned *p) {
  permut_fast_BigDexp(d, s, p);
}
inline void permut_fast(const BigLexpPolicy &, std::uint64_t *d, const std::uint64_t *s, const unsigned *p) {
  permut_fast_BigLexp(d, s, p);
}
inline void permut_fast(const DRLDRLPolicy &, std::uint64_t *d, const std::uint64_t *s, const unsigned *p) {
  permut_fast_DRLDRL(d, s, p);
}

// A permutation names a variable slot for every variable; anything else would write past the
// monomial's words.
template <class I> void check_permutation(const char *what, const unsigned *perm) {
  const unsigned n = I::M::nb_var();
  std::vector<char> hit(n, 0);
  for (unsigned i = 0; i < n; ++i) {
    if (perm[i] >= n || hit[perm[i]])
      Fatal("%s_%s: not a permutation of the %u variables\n", what, I::name, n);
    hit[perm[i]] = 1;
  }
}

// k times the sum of the distinct monomials of m's cyclic orbit: the n shifts, coefficient one each
// (a monomial reached by several shifts carries their count), scaled by k over the leading count.
// Every monomial of one orbit is reached equally often, so every term ends with coefficient k.
template <class I> Term<I> *orbit_of(typename I::C::Coef k, const std::uint64_t *m) {
  using M = typename I::M;
  using C = typename I::C;
  using A = Arith<I>;
  const unsigned n = std::max(M::nb_var(), 1u);
  Term<I> *shift = term<I>(C::one(), {});
  M::copy(mono(shift), m);
  Term<I> *s = nullptr;
  for (unsigned j = 0; j < n; ++j) {
    // The next shift is formed before this one is merged, which may return its cell to the pool.
    Term<I> *next = nullptr;
    if (j + 1 < n) {
      next = term<I>(C::one(), {});
      for (unsigned v = 0; v < M::nb_var(); ++v)
        M::set(mono(next), M::get(mono(shift), v), (v + 1) % M::nb_var());
    }
    s = A::add_dd(s, shift);
    shift = next;
  }
  typename C::Coef f = C::alloc();
  C::inv(f, s->coef);
  C::mul(f, f, k);
  return A::scal(f, s);
}

// A variable index beyond the count would be written past the monomial's words.
template <class I> void check_variable(const char *what, unsigned v) {
  if (v >= I::M::nb_var())
    Fatal("%s: no variable of index %u\n", what, v);
}

} // namespace analysis

// v is expected not to occur in p: its exponent is overwritten, and the terms are not re-sorted.
template <class I> Term<I> *Analysis<I>::homog_d(T *p, unsigned v) {
  unsigned high = 0, low = UINT_MAX;
  for (T *t = p; t; t = t->next) {
    const unsigned d = analysis::degree<I>(mono(t));
    high = std::max(high, d);
    low = std::min(low, d);
  }
  if (!p || high == low)
    return p;
  analysis::check_variable<I>("homog_d", v);
  for (T *t = p; t; t = t->next)
    M::set(mono(t), high - analysis::degree<I>(mono(t)), v);
  return p;
}

template <class I> ListNode<I> *Analysis<I>::homog_d(L *l, unsigned v) {
  for (L *n = l; n; n = n->next)
    n->poly = homog_d(n->poly, v);
  return l;
}

template <class I> Term<I> *Analysis<I>::de_homog_d(T *p, unsigned v) {
  if (p)
    analysis::check_variable<I>("de_homog_d", v);
  T *r = nullptr;
  while (p) {
    T *t = p;
    p = p->next;
    t->next = nullptr;
    M::set(mono(t), 0, v);
    r = Arith<I>::add_dd(r, t);
  }
  return r;
}

// Every element with the variable it is given (never silently the last one).
template <class I> ListNode<I> *Analysis<I>::de_homog_d(L *l, unsigned v) {
  for (L *n = l; n; n = n->next)
    n->poly = de_homog_d(n->poly, v);
  return l;
}

template <class I> Term<I> *Analysis<I>::eval_var_one_d(T *p) {
  return M::nb_var() ? de_homog_d(p, M::nb_var() - 1) : p;
}

// The unlinked nodes go back to the list pool; their polynomials stay with the caller.
template <class I> ListNode<I> *Analysis<I>::menage_homog_d(L *l) {
  if (!l)
    return l;
  L *kept = l;
  while (L *n = kept->next) {
    bool divided = false;
    if (n->poly)
      for (L *k = l; k != n && !divided; k = k->next)
        divided = k->poly && M::homog_divides(mono(k->poly), mono(n->poly));
    if (divided)
      kept->next = Pool<L>::kill_(n);
    else
      kept = n;
  }
  return l;
}

template <class I> Term<I> *Analysis<I>::orbit(T *p) {
  T *r = nullptr;
  for (T *t = p; t; t = t->next)
    r = Arith<I>::add_dd(r, analysis::orbit_of<I>(t->coef, mono(t)));
  return r;
}

// Each result term takes a coefficient of its own: the subtraction of the orbit writes the sum into
// the storage of p's leading cell. Each step removes the whole orbit of the leading monomial, so the
// leading monomial strictly decreases; when it does not, p was not invariant under the shift and the
// loop would put back and remove the same orbit for ever.
template <class I> Term<I> *Analysis<I>::compact_d(T *p) {
  T head;
  T *tail = &head;
  while (p) {
    T *r = analysis::TermPool<I>::new_();
    M::copy(mono(r), mono(p));
    r->coef = C::dup(p->coef);
    tail = tail->next = r;
    p = Arith<I>::add_dd(p, Arith<I>::neg_d(analysis::orbit_of<I>(p->coef, mono(p))));
    if (p && M::compare(mono(p), mono(r)) >= 0)
      Fatal("compact_%s: polynomial not invariant under the cyclic shift\n", I::name);
  }
  tail->next = nullptr;
  return head.next;
}

template <class I> Term<I> *Analysis<I>::canonic(T *p) { return compact_d(orbit(p)); }

template <class I> Term<I> *Analysis<I>::tosym_d(T *p) {
  return analysis::filter_d<I>(p, [](const Word *m) { return monomial_common::is_sym_orbit<M>(m) != 0; });
}

// The new cells share p's coefficient storage.
template <class I> Term<I> *Analysis<I>::tosym(T *p) {
  T head;
  T *tail = &head;
  for (T *t = p; t; t = t->next)
    if (monomial_common::is_sym_orbit<M>(mono(t))) {
      T *r = analysis::TermPool<I>::new_();
      M::copy(mono(r), mono(t));
      r->coef = t->coef;
      tail = tail->next = r;
    }
  tail->next = nullptr;
  return head.next;
}

template <class I> Term<I> *Analysis<I>::permut_d(T *p, const unsigned *perm) {
  analysis::check_permutation<I>("permut", perm);
  for (T *t = p; t; t = t->next)
    monomial_common::permut<M>(mono(t), perm);
  return Pool<T>::trier_(p, &PolyOps<I>::comp_);
}

// A diagnostic that shows p, forms the permuted symmetric representatives and ends the program.
template <class I> Term<I> *Analysis<I>::permut_fast(T *p, const unsigned *perm) {
  analysis::check_permutation<I>("permut_fast", perm);
  Fortran_Print f = io_detail::opened(Fortran, "Fortran");
  Io<I>::fortran(f << "Avant ", p) << "\n";
  T *chain = nullptr;
  for (T *t = p; t; t = t->next) {
    T *c = analysis::TermPool<I>::new_();
    analysis::permut_fast(M{}, mono(c), mono(t), perm);
    if (monomial_common::is_sym_orbit<M>(mono(c))) {
      c->coef = C::dup(t->coef);
      c->next = chain;
      chain = c;
    } else {
      analysis::TermPool<I>::kill_(c);
    }
  }
  analysis::TermPool<I>::kill_all_(chain);
  Io<I>::fortran(f << "Apres ", p) << "\n";
  Fatal("ici\n");
}

// An exponent that is a multiple of the prime gives no term.
template <class I> Term<I> *Analysis<I>::internal_log(const Word *m, Coef k) {
  T *s = nullptr;
  for (unsigned v = 0; v < M::nb_var(); ++v) {
    const unsigned e = M::get(m, v);
    if (e == 0)
      continue;
    Coef c = C::alloc();
    C::set_ui(c, e);
    C::mul(c, c, k);
    if (!C::is_zero(c))
      s = Arith<I>::add_dd(analysis::term<I>(c, {int(v)}), s);
  }
  return s;
}

template <class I> ListNode<I> *Analysis<I>::log(T *p) {
  if (!p)
    return nullptr;
  const Coef one = C::one(), minus = analysis::minus_one<I>();
  L head;
  L *tail = &head;
  for (T *t = p->next; t; t = t->next) {
    L *n = Pool<L>::new_();
    n->poly = Arith<I>::add_dd(internal_log(mono(p), one), internal_log(mono(t), minus));
    tail = tail->next = n;
  }
  tail->next = nullptr;
  return head.next;
}

template <class I> ListNode<I> *Analysis<I>::log_List(L *l) {
  L *r = nullptr;
  for (; l; l = l->next)
    r = Pool<L>::append_(r, log(l->poly));
  return r;
}

// Dividing every monomial by a common factor keeps the term order.
template <class I> int Analysis<I>::simpl_factor(T *p) {
  if (!p)
    return 0;
  T *g = analysis::term<I>(C::one(), {});
  M::copy(mono(g), mono(p));
  for (T *t = p->next; t && !M::is_one(mono(g)); t = t->next)
    M::gcd(mono(g), mono(g), mono(t));
  int degree = 0;
  if (!M::is_one(mono(g))) {
    Io<I>::fortran(io_detail::opened(Fortran, "Fortran") << "Divise par ", g) << "\n";
    for (T *t = p; t; t = t->next)
      M::div(mono(t), mono(t), mono(g));
    degree = int(analysis::degree<I>(mono(g)));
  }
  analysis::TermPool<I>::kill_(g);
  return degree;
}

} // namespace dmp
