// Printing, channel forms and raw exchange of the generic distributed polynomial. Bodies in
// dmp/io_impl.h.
//
// Readers accept the protocol form the writers produce (MSG_PELK_NEED_SORT, then MSG_PELK_NIL or the
// terms, each: term tag, coefficient tag, coefficient body, MSG_PELK_DIRPCAT, exponents); the plain
// form is write-only. A term whose coefficient reads as zero is dropped alone.
#pragma once

#include <cstdint>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/dmp/dmp.h"
#include "pelk/runtime/printers.h"

namespace dmp {

template <class I> struct Io {
  using T = Term<I>;
  using L = ListNode<I>;
  using LL = ListListNode<I>;
  using G = GarbList<I>;
  using Coef = typename I::C::Coef;

  static Fortran_Print fortran(Fortran_Print p, T *q);
  static Fortran_Print fortran(Fortran_Print p, L *l);
  static Fortran_Print fortran(Fortran_Print p, LL *ll);
  static Fortran_Print pseudo_rational_fortran(Fortran_Print p, T *q, Coef d);
  static Dravo_Print dravo(Dravo_Print p, T *q);
  static Dravo_Print dravo(Dravo_Print p, L *l);
  static Dravo_Print dravo(Dravo_Print p, LL *ll);
  static Basic_Print basic(Basic_Print p, T *q);
  static Basic_Print basic(Basic_Print p, L *l);
  static Basic_Print basic(Basic_Print p, LL *ll);
  static Basic_Print basic(Basic_Print p, G g);
  static Tex_Print tex(Tex_Print p, T *q);
  static Lisp_Print lisp(Lisp_Print p, T *q);
  static Lisp_Print lisp(Lisp_Print p, L *l);
  static Lisp_Print lisp(Lisp_Print p, LL *ll);
  static Lisp_Print lisp(Lisp_Print p, G g);
  static void lisp_monom(T *q);

  static void fsee2(T *q);
  static void fsee1(L *l);
  static void fortran_List_List(LL *ll);
  static void see2(T *q);
  static void see1(L *l);
  static void pretty_List(L *l);
  static void NTL(T *q);
  static void NTL_List(L *l);

  static void out_domain_protocol(BUS &bus);
  static void out(BUS &bus, T *q);
  static void out(BUS &bus, L *l);
  static void out(BUS &bus, LL *ll);
  static void out_protocol(BUS &bus, T *q, Boolean drop_last);
  static void out_protocol(BUS &bus, L *l, Boolean drop_last);
  static void out_protocol(BUS &bus, LL *ll, Boolean drop_last);
  static T *lire(BUS &bus);
  static T *read(BUS &bus, Messages m);
  static L *read_List(BUS &bus);
  static LL *read_List_List(BUS &bus);

  // Raw exchange: one exponent per variable; residues reduced per prime.
  static T *monom_raw(const uint16_t *exps, const uint32_t *residues, unsigned k);
  static T *monom_raw(const uint16_t *exps, uint32_t value);
  static T *monom_raw_handle(const uint16_t *exps, Coef c);
  static T *monom_raw(const uint8_t *exps, uint32_t value);
  static void extract_raw_first(L *l, uint16_t *exps, Coef &c);
};

} // namespace dmp

namespace dmp {

// The description of a zero-dimensional basis with its quotient basis, on the library stream.
template <class I> struct Preparation {
  static void basis(ListNode<I> *l);
  static void bases(ListListNode<I> *ll);
};

} // namespace dmp
