// Fraction-free division by a list of polynomials: each step multiplies the dividend by the
// divisor's leading coefficient instead of dividing by it. Generic over the polynomial package's
// facade A (api_DMP__M__C); the named entries are made in drivers/names.h.
//
// Invariant of a division of p by L: u*p = q*L[0] + (a combination of L[1], L[2], ...) + r, u the
// product of the leading coefficients of the divisors used (once per step), q the quotient by L[0].
#pragma once

#include <type_traits>

#include "pelk/runtime/VGF.h"
#include "pelk/runtime/messages.h"

namespace sucre {

template <class A> struct Division {
  using T = typename A::Term;
  using L = typename A::List;
  using Coef = typename A::Coef;
  using C = typename A::I::C;
  using M = typename A::I::M;
  static constexpr bool zoned = std::is_same_v<Coef, VGF>;

  // A term cell lent as a monomial buffer of the current word count.
  struct Monomial {
    T *cell = A::new_();
    ~Monomial() { A::kill_(cell); }
    typename A::Word *words() { return A::Degree_(cell); }
  };

  // The divisor for the leading monomial of t: L[0] when it divides (the quotient is recorded),
  // else the first later element that divides.
  static T *divisor(T *t, L *l, bool &recorded) {
    recorded = l->poly && M::divides(A::Degree_(l->poly), A::Degree_(t));
    if (recorded)
      return l->poly;
    for (L *n = l->next; n; n = n->next)
      if (n->poly && M::divides(A::Degree_(n->poly), A::Degree_(t)))
        return n->poly;
    return nullptr;
  }

  // Reduces the head of t (consumed) until no leading monomial of L divides it; returns the rest.
  static T *head_division(T *t, L *l, Coef &u, T *&q) {
    u = C::one();
    if (!l)
      return t;
    Monomial m;
    while (t) {
      bool recorded;
      T *g = divisor(t, l, recorded);
      if (!g)
        return t;
      Coef a = C::dup(t->coef);
      Coef b = C::dup(g->coef);
      Coef minus_a = C::alloc();
      C::neg(minus_a, a);
      M::div(m.words(), A::Degree_(t), A::Degree_(g));
      t = A::reduire_(b, t, minus_a, m.words(), g);
      if (recorded)
        q = A::add__dd(A::scal_(b, q), A::monom_(m.words(), a));
      C::mul(u, u, b);
    }
    return t;
  }

  // Every term of the result is irreducible by L; p is copied, not consumed.
  static T *full_division(T *p, L *l, Coef &u, T *&q) {
    q = nullptr;
    T *r = head_division(A::copy_(p), l, u, q);
    if (!r)
      return nullptr;
    T *res = r, *last = r;
    T *rest = r->next;
    r->next = nullptr;
    while (rest) {
      Coef u2;
      T *r2 = head_division(rest, l, u2, q);
      C::mul(u, u, u2);
      A::scal_(u2, res);
      if (!r2)
        break;
      last = last->next = r2;
      rest = r2->next;
      r2->next = nullptr;
    }
    return res;
  }

  // The division's temporaries go back to the coefficient zones: only u, the remainder and the
  // quotient survive, moved down into the released stretch.
  static T *reclaiming_division(T *p, L *l, Coef &u, T *&q) {
    if constexpr (zoned) {
      Garbage_State state;
      save_gb_state_VGF(&state);
      T *r = full_division(p, l, u, q);
      restore_gb_state_VGF(&state);
      A::glisser_(u, r, q);
      return r;
    } else {
      return full_division(p, l, u, q);
    }
  }

  // q with lc(d)^k * p = q * d, k the number of steps; the multiplier is not divided out.
  static T *exact_quotient(T *p, T *d) {
    L *l = A::cons_List_(d, nullptr);
    Coef u;
    T *q;
    T *r = reclaiming_division(p, l, u, q);
    A::kill_List_(l);
    if (r)
      Fatal("Error in exquo: not exact quotient of polynomials\n");
    return q;
  }
};

} // namespace sucre
