// Rational univariate forms, generic over the drivers' facade Drv (api_SUCRE__DMP__M__C) and a
// build's Inverse (extra variables of the monomial type, and the inverse of the derivative modulo the
// eliminating polynomial). Each build's .cpp instantiates it and defines the overloads of lextri/GSL.h.
//
// Invariant of both directions: the eliminating polynomial f is the element with the smallest leading
// monomial, so after sorting by the list comparator it is the last one.
#pragma once

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/timers.h"

namespace gsl {

template <class Drv, class Inverse> struct Rational {
  using Links = typename Drv::Links;
  using A = typename Links::A;
  using T = typename A::Term;
  using L = typename A::List;
  using C = typename A::I::C;
  using M = typename A::I::M;
  using Coef = typename A::Coef;

  static L *sorted_copy(L *l) { return A::trier_List_(A::copy_List_(l), A::comp_List_); }
  static L *last_node(L *l) {
    while (l->next)
      l = l->next;
    return l;
  }
  static bool fewer_than_3_terms(T *p) { return !p || !p->next || !p->next->next; }
  static T *monic_derivative(T *f, int v) {
    T *d = A::differentiate_d(A::copy_(f), v);
    return d ? A::hMonic_(d) : nullptr;
  }

  // R = [f, g_1, ..., g_k] from S = [g_1, ..., g_k, f]: each g's tail h becomes NF(h*d) by [f]. S is
  // consumed apart from f, which R shares.
  static L *convert(L *S, T *d) {
    L *f_node = last_node(S);
    L *F = A::cons_List_(f_node->poly, nullptr);
    L *R = A::cons_List_(f_node->poly, nullptr), *tail = R;
    for (L *n = S; n != f_node; n = n->next) {
      T *g = n->poly;
      Coef u = C::alloc();
      C::set_ui(u, 1);
      T *h = g->next ? Links::GC_normalForm(A::mult__dd(g->next, d), F, u) : nullptr;
      C::mul(g->coef, g->coef, u);
      g->next = h;
      tail = tail->next = A::cons_List_(A::hMonic_(g), nullptr);
    }
    A::free_List_(F);
    A::free_all_List_(S);
    A::kill_all_(d);
    return R;
  }

  static void report_time(float start) {
    if (want_pipe2)
      Stderr("Time RR: %.2f sec\n", double(delay() - start));
  }

  static L *form(L *l) {
    if (!l || !l->next)
      return l;
    L *S = sorted_copy(l);
    if (fewer_than_3_terms(last_node(S)->poly))
      return S;
    const float start = delay();
    T *d = monic_derivative(last_node(S)->poly, int(M::nb_var()) - 1);
    L *R = convert(S, d);
    report_time(start);
    return R;
  }

  static int form(L **l) {
    L *S = sorted_copy(*l);
    if (!S || !S->next || fewer_than_3_terms(last_node(S)->poly)) {
      A::kill_all_List_(S);
      return 0;
    }
    const float start = delay();
    T *d = monic_derivative(last_node(S)->poly, int(M::nb_var() - Inverse::extra()) - 1);
    if (!d) {
      Fortran << "Orig polys " << S << "\n";
      Fatal("The derivative should not be 0!\n");
    }
    *l = convert(S, d);
    report_time(start);
    return 1;
  }

  static L *unform(L *l) {
    if (!l || !l->next)
      return l;
    L *S = A::hMonic_List_(sorted_copy(l));
    L *f_node = last_node(S);
    if (fewer_than_3_terms(f_node->poly))
      return S;
    T *d = monic_derivative(f_node->poly, int(M::nb_var()) - 1);
    L *F = A::cons_List_(f_node->poly, nullptr);
    // f square-free makes d invertible modulo f; otherwise there is no rational form to undo, and the
    // shape form would come out wrong.
    T *v = d ? Inverse::invert(d, F) : nullptr;
    if (!v) {
      Erreur("GSL_unform: the derivative of the eliminating polynomial is not invertible modulo it\n");
      A::kill_all_(d);
      A::free_List_(F);
      return S;
    }
    const Coef k = C::dup(d->coef);
    for (L *n = S; n != f_node; n = n->next) {
      T *g = n->poly, *t = g->next;
      g->next = nullptr;
      T *h = A::add__dd(A::mult__dd(g, d), A::scal_(k, t));
      Coef u = C::alloc();
      C::set_ui(u, 1);
      h = Links::GC_normalForm(A::mult__dd(h, v), F, u);
      n->poly = h ? A::hMonic_(h) : nullptr;
    }
    A::kill_all_(d);
    A::kill_all_(v);
    A::free_List_(F);
    return S;
  }
};

} // namespace gsl
