// Lextriangular decomposition modulo one prime (DRLDRL monomials, GFC coefficients): the decomposition
// states and their pool, the operations on triangular sets, the decomposition itself and the files it
// writes.
//
// A triangular set is a list of polynomials; positions count from 1. The main variable of a polynomial
// is 1 + the smallest index of a variable of its leading monomial (-1 for a constant): the set is kept
// with the smallest main variable first, each element reduced by the ones after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelk/runtime/DMP__DRLDRL__GFC.h"

using LexPoly = DMP__DRLDRL__GFC;
using LexList = List_DMP__DRLDRL__GFC;
using LexListList = List_List_DMP__DRLDRL__GFC;

// One decomposition state on the stack: the polynomials still to treat and the triangular set so far.
struct sState {
  using Inst = Inst_DMP__DRLDRL__GFC;
  static constexpr dmp::Kind kind = dmp::Kind::Extern;
  int32_t level;
  LexList pending;
  LexList triang;
  sState *next;

  static inline dmp::PoolState<sState> state;
  static inline unsigned last_Objet = 0;
  static dmp::PoolState<sState> &pool_state() { return state; }
  static unsigned pool_stride() { return unsigned(sizeof(sState)); }
  static unsigned &pool_words() { return last_Objet; }
  static const char *const pool_name;
  static void *operator new(std::size_t);
  static void operator delete(void *) {}
};
static_assert(sizeof(sState) == 32, "a state record is four words");

// The pool family of the states: new_State, gb_State, kill_State, trier_State, how_much_State, ...
#define LEXTRI_STATE_DECLARE(how, ret, op, P, params, gen, args)                                             \
  DMP_DECLARE_##how(ret, op##State, params, gen, args)
DMP_POOL_FAMILY(LEXTRI_STATE_DECLARE, , sState)
inline sState *&root_State = sState::state.root;
inline sState *&z_State = sState::state.z;
inline unsigned &stat_gb_State = sState::state.stat_gb;
// A new record (or chain) with the same contents; the lists held are shared with the original.
sState *copy_one_State(sState *s);
sState *copy_State(sState *s);

// ---- Package ------------------------------------------------------------------------------------
void init_LEXTRI__DMP__DRLDRL__GFC();
void inter_info_LEXTRI__DMP__DRLDRL__GFC();
extern void (*LEXTRI__DMP__DRLDRL__GFC_handler)(void);

// ---- Triangular sets ----------------------------------------------------------------------------
// Reduced Groebner basis of L for the block order with a first block of b variables.
LexList Norq(LexList L, int b);
// The one-term polynomial c*x_v, c reduced into 0 .. p-1. In its own namespace: the change of
// ordering has an X of the same arguments.
namespace lextri {
LexPoly X(int v, int c);
}
// In every term the exponent of the last variable moves to variable 0; in place.
LexPoly revert_order(LexPoly p);
// Normal form of p (consumed) by L, made monic; none for zero.
LexPoly Nf(LexPoly p, LexList L);
// Exponent of the main variable of the leading monomial (0 for a constant).
unsigned main_exponent(LexPoly p);
int main_variable(LexPoly p);

LexList insert(int i, LexPoly w, LexList T);
LexList minimalTriang(LexList T);
bool is_triang(LexList T);
bool is_shape(LexList T);
LexListList split_polynomial(LexPoly p);
void add_to_do(LexListList node, LexListList L, LexList U);
LexPoly creduire1(LexPoly p, LexList L, uint32_t &c, LexPoly &q);
LexPoly creduire(LexPoly p, LexList L, uint32_t &c, LexPoly &q);
// Inverse of g modulo T (g borrowed). split is the constant 1 when the inverse was found; otherwise
// a factor, not constant, of an element of T that the triangular set must be split on, and the
// result is none.
LexPoly inverse_decomp_step1_DMP__DRLDRL__GFC(LexPoly g, LexList T, LexPoly &split);
// The elements linear in their main variable, in reverse order.
LexList extract_useless_part(LexList L);
// Sorts L (in place) and writes, on the Fortran printer, the main variables of its elements that are
// not linear in them, the coefficient ring and those elements as a list of lists; returns those
// elements in reverse order (they stay L's too).
LexList extract_useful_part(LexList L);
LexListList Ntl_factor(LexPoly p);
LexListList split_component(LexList T);
LexListList split_components(LexListList LL);

// ---- Decomposition ------------------------------------------------------------------------------
LexListList decomp_step1(LexList G);
LexListList simple_decomp(LexList L, int est);
// Two-step decomposition of the ideal of L: the polynomials free of the first n variables are
// decomposed first, each of their components then with the others. Components go to files and
// graph lines as the options ask; returns 0.
int decomp_2steps(LexList L, int n);
// The same, stopping at the triangular sets of each first-level component; returns 0.
int decomp_2steps_minimal(LexList L, int n);
// Second step on one component T with the set-aside polynomials E (borrowed); empty with want_cut.
LexListList decomp_univ_prime(LexList T, LexList E);
// Second step of the minimal variant: the triangular sets of E with T (empty with want_cut, or
// without E).
LexListList decomp_univ_prime_minimal(LexList T, LexList E);
// Separation of one triangular set (consumed) by its factors or a linear form; mode and a as the
// two-step drivers pass them.
LexListList decomp2_univ_prime(LexList T, int mode, int a);

// ---- Output files -------------------------------------------------------------------------------
extern int32_t sum_display_component;
int compute_degree(LexList L1, LexList L2);
int graph_display(LexList L1, LexList L2, int k, const char *label);
unsigned deja_affiche(LexList L, uint32_t domain);
void display_component(LexList T, LexList E, const char *label);
LexListList display_components(LexListList LL, LexList E, const char *label);
// True when pattern holds exactly one integer conversion and otherwise only "%%"; else the reason is
// reported and the pattern refused.
bool valid_cut_pattern(const char *pattern);
// The position and length of the one integer conversion of a valid cut pattern; false, quietly,
// for any other pattern.
bool cut_conversion(const char *pattern, size_t &at, size_t &length);
// Appends the total degree line to the graph file when there is one.
void graph_total_line();

// The degree behind compute_degree: dimension and degree of the ideal spanned by the leading terms
// of a list (the single-prime Hilbert series).
void lextri_hilbert_function(LexList l, int &dim, int &deg);
