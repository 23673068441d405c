// Analysis family of the generic distributed polynomial: the staircase of a zero-dimensional basis
// (the monomials divisible by no leading monomial), the zero-dimension tests and solution counts
// built on it, and the example systems. Bodies in dmp/analysis_impl.h.
//
// Leading monomial of a basis element: that of its second cell when have_sentinelle is set (a
// headed polynomial), of its first cell otherwise; zero elements have none and are passed over.
// A staircase is a chain of term cells, one standard monomial each, owned by the caller. Every
// staircase routine tests the pure powers before it enumerates: a basis that is not zero-dimensional
// in the enumerated variables gives its "not zero dimensional" answer (an empty chain, or -1) at once,
// since the enumeration itself would never end.
#pragma once

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/dmp/dmp.h"

namespace dmp {

template <class I> struct Analysis {
  using T = Term<I>;
  using L = ListNode<I>;
  using M = typename I::M;
  using C = typename I::C;
  using Coef = typename C::Coef;
  using Word = typename M::Word;

  static T *irreductibles();
  static T *escalier(L *basis);
  static T *escalier_block1(L *basis);
  static int nb_sol_dim0(L *basis);
  static int is_dim0(L *basis);
  static int calculer_nb_solutions(L *basis);
  static int dimension0(L *basis);

  static L *cyclic_List(int n, Boolean h);
  static L *katsura_List(int n, Boolean h);
  static L *exemple_binaire_List(int n, Boolean h);
};

} // namespace dmp
