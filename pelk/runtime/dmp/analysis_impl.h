// Bodies of the analysis family (dmp/analysis.h). Included by dmp/instance_defs.h only.
#pragma once

#include <type_traits>
#include <vector>

#include "pelk/runtime/GFC.h"
#include "pelk/runtime/VGF.h"
#include "pelk/runtime/dmp/analysis.h"
#include "pelk/runtime/dmp/arith.h"
#include "pelk/runtime/dmp/io_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"

namespace dmp {

namespace analysis {

template <class I> using TermPool = Pool<Term<I>>;

// Leading monomial of a basis element (see dmp/analysis.h); null for a zero element.
template <class I> const std::uint64_t *lead(Term<I> *p) {
  if (p && State<I>::have_sentinelle)
    p = p->next;
  return p ? mono(p) : nullptr;
}

// The pure-power test on the variables 0 .. k-1: 0 when some leading monomial involves none of them
// (a constant: no solution), -1 when one of them has no pure power among the leading monomials,
// 1 otherwise.
template <class I> int pure_powers(ListNode<I> *basis, unsigned k) {
  using M = typename I::M;
  std::vector<char> seen(k, 0);
  bool constant = false;
  for (ListNode<I> *l = basis; l; l = l->next) {
    const std::uint64_t *h = lead<I>(l->poly);
    if (!h)
      continue;
    int only = -1;
    bool pure = true;
    for (unsigned v = 0; v < k && pure; ++v)
      if (M::get(h, v)) {
        if (only < 0)
          only = int(v);
        else
          pure = false;
      }
    if (only < 0)
      constant = true;
    else if (pure)
      seen[unsigned(only)] = 1;
  }
  if (constant)
    return 0;
  for (char s : seen)
    if (!s)
      return -1;
  return 1;
}

// The variables the staircase enumerates: all, or all but the homogenising last one.
template <class I> unsigned staircase_vars() {
  const unsigned n = I::M::nb_var();
  return want_qhomogene && n > 0 ? n - 1 : n;
}

// Every monomial in the variables 0 .. last that no leading monomial of basis divides (by
// `divided`), in increasing lexicographic order with variable 0 most significant. The caller has
// checked the pure powers, so each exponent run stops. With `with_one` every cell gets the
// coefficient one, else the coefficient slot is left unset.
template <class I, class Divided>
Term<I> *enumerate(ListNode<I> *basis, int last, bool with_one, Divided divided) {
  using M = typename I::M;
  using T = Term<I>;
  if (!basis)
    return nullptr;
  T *s = TermPool<I>::new_();
  M::one(mono(s));
  s->next = nullptr;
  if (with_one)
    s->coef = I::C::one();
  for (int v = 0; v <= last; ++v) {
    T *head = nullptr;
    T **tail = &head;
    for (T *c = s; c; c = c->next) {
      std::uint64_t *m = mono(c);
      for (unsigned e = 0;; ++e) {
        M::set(m, e, unsigned(v));
        bool hit = false;
        for (ListNode<I> *l = basis; l && !hit; l = l->next)
          if (const std::uint64_t *h = lead<I>(l->poly))
            hit = divided(h, m);
        if (hit)
          break;
        T *t = TermPool<I>::new_();
        M::copy(mono(t), m);
        if (with_one)
          t->coef = I::C::one();
        *tail = t;
        tail = &t->next;
      }
    }
    *tail = nullptr;
    TermPool<I>::kill_all_(s);
    s = head;
  }
  return s;
}

// A one-term polynomial k times the product of the variables vars (negative indices are skipped).
template <class I> Term<I> *term(typename I::C::Coef k, std::initializer_list<int> vars) {
  using M = typename I::M;
  Term<I> *t = TermPool<I>::new_();
  M::one(mono(t));
  for (int v : vars)
    if (v >= 0)
      M::set(mono(t), M::get(mono(t), unsigned(v)) + 1, unsigned(v));
  t->coef = k;
  t->next = nullptr;
  return t;
}

// The number of cells of a staircase, which goes back to the pool.
template <class I> int count(Term<I> *s) {
  const int n = int(TermPool<I>::size_(s));
  TermPool<I>::kill_all_(s);
  return n;
}

// An example system of size n uses the variables 0 .. n-1; a monomial has no slot beyond the count
// set, so a larger size (which a client can ask for) is refused rather than written out of bounds.
template <class I> void check_size(const char *what, int n) {
  if (n > 0 && unsigned(n) > I::M::nb_var())
    Fatal("%s(%d): only %u variables\n", what, n, I::M::nb_var());
}

template <class I> typename I::C::Coef minus_one() {
  typename I::C::Coef c = I::C::one();
  I::C::neg(c, c);
  return c;
}

// One value of the process's generator as a coefficient.
template <class I> typename I::C::Coef draw() {
  if constexpr (std::is_same_v<typename I::C::Coef, VGF>)
    return rdm_VGF(1000);
  else
    return rdm_GFC(1000);
}

// The terms of p for which keep holds, in order; the others go back to the pool.
template <class I, class Keep> Term<I> *filter_d(Term<I> *p, Keep keep) {
  Term<I> head;
  Term<I> *tail = &head;
  while (p) {
    Term<I> *t = p;
    p = p->next;
    if (keep(mono(t)))
      tail = tail->next = t;
    else
      TermPool<I>::kill_(t);
  }
  tail->next = nullptr;
  return head.next;
}

// Sum of the exponents over all variables, whatever degree slots the type keeps.
template <class I> unsigned degree(const std::uint64_t *m) {
  unsigned d = 0;
  for (unsigned v = 0; v < I::M::nb_var(); ++v)
    d += I::M::get(m, v);
  return d;
}

} // namespace analysis

template <class I> Term<I> *Analysis<I>::irreductibles() {
  L *basis = State<I>::old_base;
  const int last = int(M::nb_var()) - (want_qhomogene ? 2 : 1);
  if (want_qhomogene)
    return analysis::enumerate<I>(basis, last, false,
                                  [](const Word *h, const Word *m) { return M::homog_divides(h, m); });
  return analysis::enumerate<I>(basis, last, false,
                                [](const Word *h, const Word *m) { return M::divides(h, m); });
}

template <class I> Term<I> *Analysis<I>::escalier(L *basis) {
  State<I>::have_sentinelle = 0;
  T *s = nullptr;
  if (analysis::pure_powers<I>(basis, analysis::staircase_vars<I>()) >= 0) {
    State<I>::old_base = basis;
    s = irreductibles();
  }
  State<I>::have_sentinelle = 1;
  return Pool<T>::trier_(s, &PolyOps<I>::comp_);
}

template <class I> Term<I> *Analysis<I>::escalier_block1(L *basis) {
  State<I>::have_sentinelle = 0;
  State<I>::old_base = basis;
  T *s = nullptr;
  const unsigned b = M::first_block();
  if (analysis::pure_powers<I>(basis, b) >= 0)
    s = analysis::enumerate<I>(basis, int(b) - 1, true,
                               [](const Word *h, const Word *m) { return M::block1_divides(h, m); });
  State<I>::have_sentinelle = 1;
  return Pool<T>::trier_(s, &PolyOps<I>::comp_lex_);
}

template <class I> int Analysis<I>::nb_sol_dim0(L *basis) {
  if (analysis::pure_powers<I>(basis, analysis::staircase_vars<I>()) < 0)
    return -1;
  State<I>::old_base = basis;
  return analysis::count<I>(irreductibles());
}

template <class I> int Analysis<I>::is_dim0(L *basis) {
  State<I>::old_base = basis;
  const int test = analysis::pure_powers<I>(basis, analysis::staircase_vars<I>());
  return test <= 0 ? test : analysis::count<I>(irreductibles());
}

template <class I> int Analysis<I>::calculer_nb_solutions(L *basis) {
  State<I>::have_sentinelle = 0;
  const int r = is_dim0(basis);
  State<I>::have_sentinelle = 1;
  return r;
}

template <class I> int Analysis<I>::dimension0(L *basis) {
  const unsigned n = M::nb_var();
  unsigned count = 0;
  for (L *l = basis; l && count < n; l = l->next) {
    if (!l->poly)
      continue;
    const Word *h = mono(l->poly);
    unsigned used = 0;
    for (unsigned v = 0; v < n && used < 2; ++v)
      used += M::get(h, v) != 0;
    if (used == 0)
      return 1;
    count += used == 1;
  }
  return count >= n;
}

// The product of no variable is the monomial one: with fewer than one variable the last polynomial
// is 1 - 1, built as the zero polynomial rather than as two terms on the same monomial.
template <class I> ListNode<I> *Analysis<I>::cyclic_List(int n, Boolean h) {
  using A = Arith<I>;
  analysis::check_size<I>("cyclic", n);
  const int r = h ? n - 1 : n;
  T *last = nullptr;
  if (r > 0) {
    T *product = analysis::term<I>(C::one(), {});
    for (int v = 0; v < r; ++v)
      M::set(mono(product), 1, unsigned(v));
    T *rhs = analysis::term<I>(analysis::minus_one<I>(), {});
    if (h)
      M::set(mono(rhs), unsigned(r), unsigned(r));
    last = A::add_dd(product, rhs);
  }
  L *list = Lists<L>::cons_(last, nullptr);
  for (int i = 1; i < r; ++i) {
    T *p = nullptr;
    for (int j = 0; j < r; ++j) {
      T *t = analysis::term<I>(C::one(), {});
      for (int k = 0; k < i; ++k)
        M::set(mono(t), 1, unsigned((j + k) % r));
      p = A::add_dd(p, t);
    }
    list = Lists<L>::cons_(p, list);
  }
  return list;
}

template <class I> ListNode<I> *Analysis<I>::katsura_List(int n, Boolean h) {
  using A = Arith<I>;
  analysis::check_size<I>("katsura", n);
  const int N = h ? n - 2 : n - 1;
  const int w = h ? N + 1 : -1;
  L *list = nullptr;
  for (int j = 0; j < N; ++j) {
    T *p = analysis::term<I>(analysis::minus_one<I>(), {j, w});
    for (int k = -N; k <= N; ++k)
      p = A::add_dd(A::mul_dd(A::varU(k, N), A::varU(j - k, N)), p);
    list = Lists<L>::cons_(p, list);
  }
  T *q = analysis::term<I>(analysis::minus_one<I>(), {w});
  for (int k = -N; k <= N; ++k)
    q = A::add_dd(A::varU(k, N), q);
  return Lists<L>::cons_(q, list);
}

template <class I> ListNode<I> *Analysis<I>::exemple_binaire_List(int n, Boolean h) {
  using A = Arith<I>;
  analysis::check_size<I>("binaire", n);
  const int r = h ? n - 1 : n;
  L *list = nullptr;
  for (int i = 0; i < r; ++i) {
    T *sq = analysis::term<I>(C::one(), {i, i});
    T *p = A::add_dd(sq, analysis::term<I>(analysis::minus_one<I>(), {i, h ? r : -1}));
    list = Lists<L>::cons_(p, list);
  }
  T *s = nullptr;
  Coef power = C::one();
  for (int i = 0; i <= r; ++i) {
    const int v = i < r ? i : (h ? r : -1);
    s = A::add_dd(s, analysis::term<I>(C::dup(power), {v}));
    C::add(power, power, power);
  }
  return Lists<L>::cons_(s, list);
}

template <class I> Term<I> *Analysis<I>::random(unsigned, T *p) {
  T head;
  T *tail = &head;
  for (T *t = p; t; t = t->next) {
    Coef c = analysis::draw<I>();
    if (C::is_zero(c))
      continue;
    T *r = analysis::TermPool<I>::new_();
    M::copy(mono(r), mono(t));
    r->coef = c;
    tail = tail->next = r;
  }
  tail->next = nullptr;
  return head.next;
}

template <class I> ListNode<I> *Analysis<I>::random_List(unsigned d, unsigned k) {
  T *s = analysis::term<I>(C::one(), {});
  for (unsigned v = 0; v < M::nb_var(); ++v) {
    T head;
    T *tail = &head;
    for (T *c = s; c; c = c->next)
      for (unsigned e = 0; analysis::degree<I>(mono(c)) + e <= d; ++e) {
        T *t = analysis::term<I>(C::one(), {});
        M::copy(mono(t), mono(c));
        M::set(mono(t), e, v);
        tail = tail->next = t;
      }
    tail->next = nullptr;
    analysis::TermPool<I>::kill_all_(s);
    s = head.next;
  }
  if (want_homog)
    s = analysis::filter_d<I>(s, [d](const Word *m) { return analysis::degree<I>(m) == d; });
  s = Pool<T>::trier_(s, &PolyOps<I>::comp_);
  L *l = nullptr;
  for (unsigned i = 0; i < k; ++i)
    l = Lists<L>::cons_(random(d, s), l);
  Io<I>::fortran(io_detail::opened(Fortran, "Fortran"), l) << "\n";
  Fatal("fin temporaire\n");
}

} // namespace dmp

#include "pelk/runtime/dmp/analysis_measures_impl.h"
#include "pelk/runtime/dmp/analysis_transform_impl.h"
