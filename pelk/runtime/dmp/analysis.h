// Analysis family of the generic distributed polynomial: the staircase of a zero-dimensional basis
// (the monomials divisible by no leading monomial), the zero-dimension tests and solution counts
// built on it, the example systems and random polynomials (dmp/analysis_impl.h); measures, filters,
// substitution and the scaling analysis of binomial systems (dmp/analysis_measures_impl.h);
// homogenisation, the cyclic-symmetry operations, permutations, exponent logarithms and the
// monomial factor (dmp/analysis_transform_impl.h).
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
  // A copy of p with random coefficients (the process's generator); terms drawn zero are left out.
  static T *random(unsigned d, T *p);
  [[noreturn]] static L *random_List(unsigned d, unsigned k);

  // Measures and filters.
  static int is_univariate(T *p);
  static Boolean is_eliminated(T *p, int v);
  static Boolean is_eliminated(T *p);
  static L *next_not_retain(L *l, int v);
  static L *retain_polys(L *l, L *&head, int v);
  static T *keep_first_var_d(T *p);
  // The sparse dimension gathers every monomial once into memo_all_monoms.
  static void sparse_dim(T *p);
  static int sparse_dim(L *l);
  static int compute_sparse_dim();
  static L *substitute(const Word *m, Coef k, L *l);
  static void internal_analyse_system(L *l, unsigned *weights);
  static void analyse_system(L *l);

  // Homogenisation and evaluation at one.
  static T *homog_d(T *p, unsigned v);
  static L *homog_d(L *l, unsigned v);
  static T *de_homog_d(T *p, unsigned v);
  static L *de_homog_d(L *l, unsigned v);
  static T *eval_var_one_d(T *p);
  static L *menage_homog_d(L *l);

  // Cyclic symmetry and permutations of the variables.
  static T *orbit(T *p);
  static T *compact_d(T *p);
  static T *canonic(T *p);
  static T *tosym_d(T *p);
  static T *tosym(T *p);
  static T *permut_d(T *p, const unsigned *perm);
  [[noreturn]] static T *permut_fast(T *p, const unsigned *perm);

  // Exponent logarithms, the monomial factor, and the hooks this system does not provide.
  static T *internal_log(const Word *m, Coef k);
  static L *log(T *p);
  static L *log_List(L *l);
  static int simpl_factor(T *p);
  static T *sqfr(T *) { return nullptr; }
  static unsigned uspensky(T *) { return 0; }
};

// The accumulator of the sparse dimension, empty between counts.
template <class I> struct AnalysisState { static inline Term<I> *memo_all_monoms = nullptr; };

} // namespace dmp
