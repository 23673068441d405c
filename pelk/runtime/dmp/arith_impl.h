// Bodies of the arithmetic family (declared in dmp/arith.h). Included only by the
// per-instantiation .cpp files, after dmp/dmp_impl.h.
#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "pelk/runtime/VGF.h"
#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/dmp/arith.h"
#include "pelk/runtime/dmp/dmp_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/printers.h"

namespace dmp {

namespace detail {

template <class I> using TermPool = Pool<Term<I>>;

// Whether k times a non-zero coefficient can be zero: k zero, or a vector with a zero residue
// meeting a vector that is zero at the other primes.
template <class I> bool may_vanish(typename I::C::Coef k) {
  if constexpr (std::is_same_v<typename I::C::Coef, VGF>) {
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      if (k.v[i] == 0)
        return true;
    return false;
  } else {
    return I::C::is_zero(k);
  }
}

// r += b; true when the sum is zero, found in the same pass over the residues.
template <class I> bool add_vanishes(typename I::C::Coef &r, typename I::C::Coef b) {
  if constexpr (std::is_same_v<typename I::C::Coef, VGF>) {
    return add_is_zero_VGF(r, r, b);
  } else {
    I::C::add(r, r, b);
    return I::C::is_zero(r);
  }
}

// Unlinks and returns to the pool the terms of p whose coefficient is zero.
template <class I> Term<I> *drop_zeros(Term<I> *p) {
  Term<I> head;
  Term<I> *tail = &head;
  while (p) {
    Term<I> *t = p;
    p = p->next;
    if (I::C::is_zero(t->coef))
      TermPool<I>::kill_(t);
    else
      tail = tail->next = t;
  }
  tail->next = nullptr;
  return head.next;
}

// Sorted merge of two consumed chains. On equal monomials the cell of the chain that supplied the
// result's previous term (p's at the head) survives; with Sum it receives the coefficient sum in
// its own storage and goes back to the pool too when that sum is zero.
template <class I, bool Sum> Term<I> *merge(Term<I> *p, Term<I> *q) {
  using T = Term<I>;
  using M = typename I::M;
  if (!p)
    return q;
  if (!q)
    return p;
  T head;
  T *tail = &head;
  bool last_from_p = true;
  while (p && q) {
    const int c = M::compare(mono(p), mono(q));
    if (c > 0) {
      tail = tail->next = p;
      p = p->next;
      last_from_p = true;
    } else if (c < 0) {
      tail = tail->next = q;
      q = q->next;
      last_from_p = false;
    } else {
      T *keep = last_from_p ? p : q;
      T *drop = last_from_p ? q : p;
      p = p->next;
      q = q->next;
      bool vanished = false;
      if constexpr (Sum)
        vanished = add_vanishes<I>(keep->coef, drop->coef);
      TermPool<I>::kill_(drop);
      if (vanished)
        TermPool<I>::kill_(keep);
      else
        tail = tail->next = keep;
    }
  }
  tail->next = p ? p : q;
  return head.next;
}

// One reduction step: tail(p) (times a when FractionFree) plus k*m*tail(g), p consumed, in a
// single pass over the cells of p. The candidate cell for the next product term is taken before the
// comparison and its monomial m*v formed in place, so a product term that goes into the result
// costs no copy and a rejected candidate is reused for the next v.
template <class I, bool FractionFree>
Term<I> *step(typename I::C::Coef a, Term<I> *p, typename I::C::Coef k, const typename I::M::Word *m,
              Term<I> *g) {
  using T = Term<I>;
  using M = typename I::M;
  using C = typename I::C;
  using A = Arith<I>;
  State<I>::info_string = const_cast<char *>(FractionFree ? "Reduction rapide" : "Fast reduction monic case");
  T *u = TermPool<I>::kill_(p);
  T *v = g->next;
  const bool scale = FractionFree && !C::is_one(a);
  const bool vanishing = may_vanish<I>(k);
  T *result;
  if (!u) {
    result = A::copy_dec(k, m, v);
  } else if (!v) {
    result = scale ? A::scal(a, u) : u;
  } else {
    T head;
    T *tail = &head;
    T *cand = TermPool<I>::new_();
    M::mul(mono(cand), m, mono(v));
    for (;;) {
      const int c = M::compare(mono(u), mono(cand));
      if (c > 0) {
        if (scale)
          C::mul(u->coef, u->coef, a);
        tail = tail->next = u;
        if (!(u = u->next))
          break;
        continue;
      }
      if (c < 0) {
        cand->coef = C::alloc();
        C::mul(cand->coef, k, v->coef);
        if (!vanishing || !C::is_zero(cand->coef)) {
          tail = tail->next = cand;
          cand = nullptr;
        }
        if (!(v = v->next))
          break;
      } else {
        if (scale)
          C::mul(u->coef, u->coef, a);
        C::muladd(u->coef, u->coef, k, v->coef);
        T *next = u->next;
        if (C::is_zero(u->coef))
          TermPool<I>::kill_(u);
        else
          tail = tail->next = u;
        u = next;
        v = v->next;
        if (!u || !v)
          break;
      }
      if (!cand)
        cand = TermPool<I>::new_();
      M::mul(mono(cand), m, mono(v));
    }
    // Returned before copy_dec takes its chain of cells.
    TermPool<I>::kill_(cand);
    if (u)
      tail->next = scale ? A::scal(a, u) : u;
    else
      tail->next = A::copy_dec(k, m, v);
    result = head.next;
  }
  State<I>::info_string = nullptr;
  return result;
}

// A term cell used as a monomial buffer of the current word count: hm(p)/hm(g) for any count.
template <class I> struct Scratch {
  Term<I> *cell = TermPool<I>::new_();
  ~Scratch() { TermPool<I>::kill_(cell); }
  typename I::M::Word *words() { return mono(cell); }
};

// First element of l whose leading monomial divides hm(p); zero elements divide nothing.
template <class I> ListNode<I> *first_divisor(ListNode<I> *l, Term<I> *p) {
  for (; l; l = l->next)
    if (l->poly && I::M::divides(mono(l->poly), mono(p)))
      return l;
  return nullptr;
}

// -lc(p)/lc(g) as a new coefficient.
template <class I> typename I::C::Coef minus_ratio(Term<I> *p, Term<I> *g) {
  using C = typename I::C;
  typename C::Coef k = C::alloc();
  C::inv(k, g->coef);
  C::mul(k, k, p->coef);
  C::neg(k, k);
  return k;
}

} // namespace detail

template <class I> Term<I> *Arith<I>::add_dd(T *p, T *q) { return detail::merge<I, true>(p, q); }
template <class I> Term<I> *Arith<I>::or_dd(T *p, T *q) { return detail::merge<I, false>(p, q); }

template <class I> Term<I> *Arith<I>::neg_d(T *p) {
  for (T *t = p; t; t = t->next)
    C::neg(t->coef, t->coef);
  return p;
}

template <class I> Term<I> *Arith<I>::scal(Coef k, T *p) {
  if (!p || C::is_one(k))
    return p;
  for (T *t = p; t; t = t->next)
    C::mul(t->coef, t->coef, k);
  return p;
}

// The inverse is formed once: the same value for every term, one vector instead of one per term.
template <class I> Term<I> *Arith<I>::inv_scal(Coef k, T *p) {
  if (!p)
    return p;
  Coef i = C::alloc();
  C::inv(i, k);
  for (T *t = p; t; t = t->next)
    C::mul(t->coef, t->coef, i);
  return p;
}

template <class I> Term<I> *Arith<I>::copy_scal(Coef k, T *p) {
  if (C::is_one(k))
    return PolyOps<I>::copy_(p);
  return detail::copy_terms(p, [k](T *t) {
    Coef c = C::alloc();
    C::mul(c, k, t->coef);
    return c;
  });
}

template <class I> Term<I> *Arith<I>::scal_Monom(Coef k, T *t) {
  if (C::is_one(k))
    return t;
  if (C::is_zero(k))
    return detail::TermPool<I>::kill_(t);
  C::mul(t->coef, t->coef, k);
  return t;
}

// Products of vectors can vanish at every prime (a zero residue in k meeting zeros of a term
// elsewhere): such terms are dropped, so that no product holds a zero term.
template <class I> Term<I> *Arith<I>::dec(Coef k, const Word *m, T *p) {
  const bool one = C::is_one(k);
  for (T *t = p; t; t = t->next) {
    if (!one)
      C::mul(t->coef, t->coef, k);
    M::mul(mono(t), m, mono(t));
  }
  return detail::may_vanish<I>(k) ? detail::drop_zeros(p) : p;
}

template <class I> Term<I> *Arith<I>::copy_dec(Coef k, const Word *m, T *p) {
  T *r = detail::copy_chain(p, [k, m](T *copy, T *original) {
    copy->coef = C::alloc();
    C::mul(copy->coef, k, original->coef);
    M::mul(mono(copy), m, mono(original));
  });
  return detail::may_vanish<I>(k) ? detail::drop_zeros(r) : r;
}

template <class I> Term<I> *Arith<I>::mul_dd(T *p, T *q) {
  if (!p || !q) {
    detail::TermPool<I>::kill_all_(p ? p : q);
    return nullptr;
  }
  T *s = q, *l = p;
  if (detail::TermPool<I>::size_(p) < detail::TermPool<I>::size_(q))
    std::swap(s, l);
  T *acc = nullptr;
  while (s) {
    T *next = s->next;
    if (!C::is_zero(s->coef)) {
      T *part = next ? copy_dec(s->coef, mono(s), l) : dec(s->coef, mono(s), l);
      if (!next)
        l = nullptr;
      acc = add_dd(acc, part);
    }
    detail::TermPool<I>::kill_(s);
    s = next;
  }
  // The walked factor's last term was zero: the other factor took no part.
  detail::TermPool<I>::kill_all_(l);
  return acc;
}

// Iterative rather than one recursion level per term of q: the sum is the same and the stack stays
// flat for long q.
template <class I> Term<I> *Arith<I>::mult_dd(T *p, T *q) {
  if (!q) {
    detail::TermPool<I>::kill_all_(p);
    return nullptr;
  }
  T *acc = nullptr;
  for (; q->next; q = q->next)
    acc = add_dd(acc, copy_dec(q->coef, mono(q), p));
  return add_dd(acc, dec(q->coef, mono(q), p));
}

template <class I> Term<I> *Arith<I>::mult(T *p, T *q) {
  T *qc = PolyOps<I>::copy_(q);
  T *r = mult_dd(PolyOps<I>::copy_(p), qc);
  detail::TermPool<I>::kill_all_(qc);
  return r;
}

template <class I> Term<I> *Arith<I>::monom(const Word *m, Coef k, T *r) {
  T *t = detail::TermPool<I>::new_();
  t->coef = k;
  M::copy(mono(t), m);
  t->next = r;
  return t;
}

template <class I> Term<I> *Arith<I>::monom(const Word *m1, const Word *m2, Coef k) {
  T *t = detail::TermPool<I>::new_();
  t->coef = k;
  M::mul(mono(t), m1, m2);
  t->next = nullptr;
  return t;
}

template <class I> Term<I> *Arith<I>::monom(const Word *m, Coef k) { return monom(m, k, nullptr); }

// A zero coefficient gives the zero polynomial: a stored zero term would break the invariant that
// every term is non-zero.
template <class I> Term<I> *Arith<I>::Coerce_d(Coef k) {
  if (C::is_zero(k))
    return nullptr;
  T *t = detail::TermPool<I>::new_();
  t->coef = k;
  M::one(mono(t));
  t->next = nullptr;
  return t;
}

// An index that is no variable of the current count gives zero too: the monomial has no slot for it.
template <class I> Term<I> *Arith<I>::varU(int a, int b) {
  const int v = std::abs(a);
  if (v > b || unsigned(v) >= M::nb_var())
    return nullptr;
  T *t = PolyOps<I>::one_();
  M::set(mono(t), 1, unsigned(v));
  return t;
}

template <class I> Term<I> *Arith<I>::shift(const Word *m, T *p) {
  for (T *t = p; t; t = t->next)
    M::mul(mono(t), m, mono(t));
  return p;
}

template <class I> void Arith<I>::rotate_d(const Word *m, T *p) { shift(m, p); }

template <class I> Term<I> *Arith<I>::rotate(const Word *m, T *p) {
  return detail::copy_chain(p, [m](T *copy, T *original) {
    copy->coef = C::one();
    M::mul(mono(copy), m, mono(original));
  });
}

// ---- Reduction ---------------------------------------------------------------------------------

template <class I> Term<I> *Arith<I>::reduire_monic(T *p, Coef k, const Word *m, T *g) {
  return detail::step<I, false>(k, p, k, m, g);
}

template <class I> Term<I> *Arith<I>::reduire(Coef a, T *p, Coef b, const Word *m, T *g) {
  return detail::step<I, true>(a, p, b, m, g);
}

template <class I> Term<I> *Arith<I>::reduire(T *p, T *g) {
  detail::Scratch<I> m;
  M::div(m.words(), mono(p), mono(g));
  if (!C::is_one(g->coef))
    Fatal("Reduce by a non monic polynomial !\n");
  Coef k = C::alloc();
  C::neg(k, p->coef);
  return reduire_monic(p, k, m.words(), g);
}

template <class I> Term<I> *Arith<I>::reduire_nonmonic(T *p, T *g) {
  detail::Scratch<I> m;
  M::div(m.words(), mono(p), mono(g));
  return reduire_monic(p, detail::minus_ratio(p, g), m.words(), g);
}

template <class I> Term<I> *Arith<I>::redPo(T *p, L *l) {
  if (!p)
    return p;
  detail::Scratch<I> m;
  while (p) {
    L *n = detail::first_divisor(l, p);
    if (!n)
      return p;
    T *g = n->poly;
    M::div(m.words(), mono(p), mono(g));
    Coef a = C::dup(g->coef);
    Coef b = C::alloc();
    C::neg(b, p->coef);
    p = reduire(a, p, b, m.words(), g);
  }
  return p;
}

// The one made at the start serves as every step's multiplier: the steps only read it.
template <class I> Term<I> *Arith<I>::pseudo_redPo(T *p, L *l, Coef &mult) {
  Coef one = C::one();
  detail::Scratch<I> m;
  while (p) {
    L *n = detail::first_divisor(l, p);
    if (!n)
      break;
    M::div(m.words(), mono(p), mono(n->poly));
    p = reduire(one, p, detail::minus_ratio(p, n->poly), m.words(), n->poly);
  }
  mult = one;
  return p;
}

// Every step divides by the reducer's leading coefficient, so the remainder is never scaled and
// each quotient term lc(p)/lc(d) is exact whatever lc(d) is.
template <class I> Term<I> *Arith<I>::exquo(T *p, L *l) {
  T *q = nullptr;
  if (!p)
    return q;
  T *d = l ? l->poly : nullptr;
  Coef id{};
  if (d) {
    id = C::alloc();
    C::inv(id, d->coef);
  }
  detail::Scratch<I> m;
  while (p) {
    L *n = detail::first_divisor(l, p);
    if (!n)
      Fatal("Not an exact quotient !\n");
    T *g = n->poly;
    M::div(m.words(), mono(p), mono(g));
    if (n == l) {
      Coef c = C::alloc();
      C::mul(c, p->coef, id);
      q = add_dd(q, monom(m.words(), c));
    }
    p = reduire_monic(p, detail::minus_ratio(p, g), m.words(), g);
  }
  return q;
}

// gcd(a, 0) is monic(a) and gcd(0, 0) is 0: the loop below needs a non-zero divisor.
template <class I> Term<I> *Arith<I>::gcd_dd(T *a, T *b) {
  if (!b)
    return hMonic(a);
  L *l = Lists<L>::cons_(hMonic(b), nullptr);
  while (T *r = redPo(a, l)) {
    l->poly = r = hMonic(r);
    a = b;
    b = r;
  }
  Pool<L>::kill_(l);
  return b;
}

template <class I> Term<I> *Arith<I>::hMonic(T *p) {
  // Residues are reduced, so a polynomial already monic is left as it is.
  if (!p || C::is_one(p->coef))
    return p;
  Coef i = C::alloc();
  C::inv(i, p->coef);
  for (T *t = p; t; t = t->next)
    C::mul(t->coef, t->coef, i);
  return p;
}

template <class I> ListNode<I> *Arith<I>::hMonic_List(L *l) {
  for (L *n = l; n; n = n->next)
    n->poly = hMonic(n->poly);
  return l;
}

template <class I> typename Arith<I>::Coef Arith<I>::content(T *p) {
  if (!p)
    return C::one();
  Coef i = C::alloc();
  C::inv(i, p->coef);
  return i;
}

namespace detail {
// The leading run of p (its terms from the first while in_run holds) as new cells, shape writing
// each copy's monomial right after in_run accepted its term, made monic. Cells taken in a row link
// to one another; only the last link is set.
template <class I, class InRun, class Shape> Term<I> *leading_run(Term<I> *p, InRun in_run, Shape shape) {
  Term<I> *first = nullptr, *last = nullptr;
  for (Term<I> *t = p; t && in_run(t); t = t->next) {
    Term<I> *c = TermPool<I>::new_();
    shape(mono(c), t);
    c->coef = I::C::dup(t->coef);
    if (!first)
      first = c;
    last = c;
  }
  last->next = nullptr;
  return Arith<I>::hMonic(first);
}
} // namespace detail

// Variable i-1 for i >= 1; index 0 (variable -1) and indices past the variable count are refused.
// The zero polynomial has no leading run: its coefficient is zero.
template <class I> Term<I> *Arith<I>::coeff(T *p, int i) {
  if (i < 0)
    return PolyOps<I>::one_();
  if (i == 0 || unsigned(i) > M::nb_var())
    Fatal("coeff_%s: no variable of index %d !\n", I::name, i - 1);
  if (!p)
    return nullptr;
  const unsigned j = unsigned(i - 1);
  const unsigned e = M::get(mono(p), j);
  return detail::leading_run(
      p, [&](T *t) { return M::get(mono(t), j) == e; },
      [&](Word *dst, T *t) {
        M::copy(dst, mono(t));
        M::set(dst, 0, j);
      });
}

namespace detail {
// The block-1 and block-2 parts of m; fatal for the types without blocks.
inline void main_degree(const BigDexpPolicy &, uint64_t *h, uint64_t *t, const uint64_t *m) {
  mainDegree_BigDexp(h, t, m);
}
inline void main_degree(const BigLexpPolicy &, uint64_t *h, uint64_t *t, const uint64_t *m) {
  mainDegree_BigLexp(h, t, m);
}
inline void main_degree(const DRLDRLPolicy &, uint64_t *h, uint64_t *t, const uint64_t *m) {
  mainDegree_DRLDRL(h, t, m);
}
} // namespace detail

// The leading run of terms sharing the block-1 part of hm(p), each reduced to its block-2 part.
template <class I> Term<I> *Arith<I>::coeff(T *p) {
  if (!p)
    return nullptr;
  detail::Scratch<I> lead, head, tail;
  detail::main_degree(M{}, lead.words(), tail.words(), mono(p));
  return detail::leading_run(
      p,
      [&](T *t) {
        detail::main_degree(M{}, head.words(), tail.words(), mono(t));
        return M::eq(head.words(), lead.words());
      },
      [&](Word *dst, T *) { M::copy(dst, tail.words()); });
}

// Folds into p's head the terms that match q up to the factor lc(p)/lc(q); a term that does not
// match is reported and p's links stay as they were. A p shorter than q is left as it is too. The
// folded cells go back to the pool.
template <class I> Term<I> *Arith<I>::GSL_form(T *p, T *q, int v) {
  Coef q1 = C::alloc();
  C::inv(q1, q->coef);
  C::mul(q1, q1, p->coef);
  M::set(mono(p), 0, unsigned(v));
  p->coef = q1;
  T *s = p->next;
  for (T *r = q->next; r; r = r->next, s = s->next) {
    if (!s)
      return p;
    Coef t = C::alloc();
    C::inv(t, r->coef);
    C::mul(t, t, s->coef);
    if (!C::eq(t, q1)) {
      Fortran << "Bad case(2) " << s->coef << " " << r->coef << " and " << t << "\n";
      return p;
    }
  }
  for (T *t = p->next; t != s;)
    t = detail::TermPool<I>::kill_(t);
  p->next = s;
  return p;
}

// Terms whose coefficient e*k vanishes (e a multiple of a small prime) are dropped with the terms
// free of variable i; an index that is no variable leaves no term.
template <class I> Term<I> *Arith<I>::differentiate_d(T *p, int i) {
  if (i < 0 || unsigned(i) >= M::nb_var()) {
    detail::TermPool<I>::kill_all_(p);
    return nullptr;
  }
  const unsigned v = unsigned(i);
  Coef factor = C::alloc();
  T head;
  T *tail = &head;
  while (p) {
    T *t = p;
    p = p->next;
    const unsigned e = M::get(mono(t), v);
    if (e != 0) {
      M::set(mono(t), e - 1, v);
      C::set_ui(factor, e);
      C::mul(t->coef, t->coef, factor);
    }
    if (e == 0 || C::is_zero(t->coef))
      detail::TermPool<I>::kill_(t);
    else
      tail = tail->next = t;
  }
  tail->next = nullptr;
  return head.next;
}

// ---- Compaction gatherers ----------------------------------------------------------------------

namespace detail {

// Gathers coefficient handles with fill(add) and hands them to the compactor. The count must stay
// strictly below the capacity; otherwise report writes the message (or ends the process) and the gathering
// starts again with twice the capacity, for this call only. The table lives outside the coefficient
// zones, so the released space is still free when the moves begin.
template <class I, class Fill, class Report> void gather(Fill fill, Report report, int flag, bool zone2) {
  using Coef = typename I::C::Coef;
  for (unsigned room = State<I>::MAX_COEF;; room *= 2) {
    std::vector<Coef *> handles(room);
    unsigned n = 0;
    bool full = false;
    fill([&](Coef *h) {
      if (n < room)
        handles[n++] = h;
      else
        full = true;
    });
    if (!full && n < room) {
      if (zone2)
        compacteur_glissant_zone2(n, handles.data());
      else
        compacteur_glissant(n, handles.data(), flag);
      return;
    }
    report();
  }
}

template <class I, class Add> void add_terms(Term<I> *p, Add &add) {
  for (; p; p = p->next)
    add(&p->coef);
}

} // namespace detail

template <class I> void Arith<I>::glisser(T *p, Boolean verif) {
  detail::gather<I>(
      [&](auto add) { detail::add_terms(p, add); },
      [] { Erreur("Trop d'entiers a glisser dans glisser_%s(%s p,Boolean verif) !\n", I::name, I::name); },
      verif, false);
}

template <class I> void Arith<I>::glisser2(T *p) {
  detail::gather<I>([&](auto add) { detail::add_terms(p, add); },
                    [] { Erreur("Trop d'entiers a glisser dans glisser2_%s(%s p) !\n", I::name, I::name); },
                    1, true);
}

namespace detail {
template <class I> void report_two_polys() {
  Erreur("Trop d'entiers a glisser dans glisser_%s(VGF& a,VGF& b,VGF& c,%s p,%s q) !\n", I::name, I::name,
         I::name);
}
} // namespace detail

template <class I> void Arith<I>::glisser(Coef &a, T *p, T *q) {
  detail::gather<I>(
      [&](auto add) {
        add(&a);
        detail::add_terms(p, add);
        detail::add_terms(q, add);
      },
      detail::report_two_polys<I>, 1, false);
}

template <class I> void Arith<I>::glisser(Coef &a, Coef &b, T *p) {
  detail::gather<I>(
      [&](auto add) {
        add(&a);
        add(&b);
        detail::add_terms(p, add);
      },
      [] { Erreur("Trop d'entiers a glisser dans glisser_%s(VGF& a,VGF& b,%s p) !\n", I::name, I::name); }, 1,
      false);
}

template <class I> void Arith<I>::glisser(Coef &a, Coef &b, Coef &c3, T *p, T *q) {
  detail::gather<I>(
      [&](auto add) {
        add(&a);
        add(&b);
        add(&c3);
        detail::add_terms(p, add);
        detail::add_terms(q, add);
      },
      detail::report_two_polys<I>, 1, false);
}

template <class I> void Arith<I>::glisser_List(L *l) {
  detail::gather<I>(
      [&](auto add) {
        for (L *n = l; n; n = n->next)
          detail::add_terms(n->poly, add);
      },
      [] { Erreur("Trop d'entiers a glisser dans glisser_List_%s(List_%s l) !\n", I::name, I::name); }, 1,
      false);
}

template <class I> void Arith<I>::glisser_List(L *l, Boolean verif) {
  detail::gather<I>(
      [&](auto add) {
        for (L *n = l; n; n = n->next)
          detail::add_terms(n->poly, add);
      },
      [] {
        Fatal("Trop d'entiers a glisser dans glisser_List_%s(List_%s l,Boolean verif) !\n", I::name, I::name);
      },
      verif, false);
}

template <class I> void Arith<I>::glisser_List_List(LL *ll) {
  detail::gather<I>(
      [&](auto add) {
        for (LL *k = ll; k; k = k->next)
          for (L *n = k->list; n; n = n->next)
            detail::add_terms(n->poly, add);
      },
      [] {
        Erreur("Trop d'entiers a glisser dans glisser_List_List_%s(List_List_%s l) !\n", I::name, I::name);
      },
      1, false);
}

template <class I> void Arith<I>::glisser_garb_List(L *l) {
  detail::gather<I>(
      [&](auto add) {
        for (L *n = l; n; n = n->next)
          if (n->poly)
            detail::add_terms(n->poly->next, add);
      },
      [] { Erreur("Trop d'entiers a glisser dans glisser_garb_List_%s !\n", I::name); }, 1, false);
}

} // namespace dmp
