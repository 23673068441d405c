// Arithmetic family of the generic distributed polynomial: sums, scalings, products, term
// constructors, the reduction steps with the loops built on them, monic forms and, for the vector
// coefficients, the gatherers of the sliding compaction. Bodies in dmp/arith_impl.h.
//
// Ownership is part of each operation's contract: `_dd` consumes both polynomial arguments, `_d`
// the first; a consumed polynomial's cells are reused in the result or returned to the term pool.
// Every other polynomial argument, every monomial and every coefficient passed in is only read,
// except where an operation works "in place" on its polynomial (scal_, dec_, shift_, hMonic_, neg_).
// Constructors that take a coefficient store the caller's handle: later in-place changes are seen
// through every cell holding it.
#pragma once

#include "pelk/runtime/dmp/dmp.h"

namespace dmp {

template <class I> struct Arith {
  using T = Term<I>;
  using L = ListNode<I>;
  using LL = ListListNode<I>;
  using C = typename I::C;
  using M = typename I::M;
  using Coef = typename C::Coef;
  using Word = typename M::Word;

  static T *add_dd(T *p, T *q);
  static T *or_dd(T *p, T *q);
  static T *neg_d(T *p);
  static T *scal(Coef k, T *p);
  static T *inv_scal(Coef k, T *p);
  static T *copy_scal(Coef k, T *p);
  static T *scal_Monom(Coef k, T *t);
  static T *dec(Coef k, const Word *m, T *p);
  static T *copy_dec(Coef k, const Word *m, T *p);
  static T *mul_dd(T *p, T *q);
  static T *mult_dd(T *p, T *q);
  static T *mult(T *p, T *q);

  static T *monom(const Word *m, Coef k, T *r);
  static T *monom(const Word *m1, const Word *m2, Coef k);
  static T *monom(const Word *m, Coef k);
  static T *Coerce_d(Coef k);
  static T *varU(int a, int b);
  static T *shift(const Word *m, T *p);
  static void rotate_d(const Word *m, T *p);
  static T *rotate(const Word *m, T *p);

  static T *reduire_monic(T *p, Coef k, const Word *m, T *g);
  static T *reduire(Coef a, T *p, Coef b, const Word *m, T *g);
  static T *reduire(T *p, T *g);
  static T *reduire_nonmonic(T *p, T *g);
  static T *redPo(T *p, L *l);
  static T *pseudo_redPo(T *p, L *l, Coef &mult);
  static T *exquo(T *p, L *l);
  static T *gcd_dd(T *a, T *b);
  static T *hMonic(T *p);
  static L *hMonic_List(L *l);
  static Coef content(T *p);
  static T *coeff(T *p, int i);
  static T *coeff(T *p);
  static T *GSL_form(T *p, T *q, int v);
  static T *differentiate_d(T *p, int i);

  // Vector coefficients only.
  static void glisser(T *p, Boolean verif);
  static void glisser2(T *p);
  static void glisser(Coef &a, T *p, T *q);
  static void glisser(Coef &a, Coef &b, T *p);
  static void glisser(Coef &a, Coef &b, Coef &c3, T *p, T *q);
  static void glisser_List(L *l);
  static void glisser_List(L *l, Boolean verif);
  static void glisser_List_List(LL *ll);
  static void glisser_garb_List(L *l);
};

} // namespace dmp
