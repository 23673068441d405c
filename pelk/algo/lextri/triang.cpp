// Decomposition states, package set-up and the operations on triangular sets.
#include <cstdio>

#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/algo/lextri/factor.h"
#include "pelk/algo/normal/NORMAL.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/GFC.h"
#include "pelk/runtime/dmp/dmp_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"

using A = api_DMP__DRLDRL__GFC;
using M = A::I::M;

const char *const sState::pool_name = "State";
template struct dmp::Pool<sState>;
#define LEXTRI_STATE_DEFINE(how, ret, op, P, params, gen, args)                                              \
  DMP_DEFINE_##how(ret, op##State, params, gen, args)
DMP_POOL_FAMILY(LEXTRI_STATE_DEFINE, , sState)

void *sState::operator new(std::size_t) { return new_State(); }

// As for the pairs: the record is copied, the lists it holds are shared.
sState *copy_one_State(sState *s) {
  sState *c = new_State();
  *c = *s;
  // The assignment above copied the link too; it is cleared so that the copy stands alone instead
  // of leading into the list of s.
  c->next = nullptr;
  return c;
}

// The local record head only carries a link, so the first copy is appended like the others. The
// order of s is kept and an empty list gives null.
sState *copy_State(sState *s) {
  sState head{};
  sState *tail = &head;
  for (; s; s = s->next)
    tail = tail->next = copy_one_State(s);
  return head.next;
}

// ---- Package ------------------------------------------------------------------------------------

void (*LEXTRI__DMP__DRLDRL__GFC_handler)(void) = inter_info_LEXTRI__DMP__DRLDRL__GFC;

void init_LEXTRI__DMP__DRLDRL__GFC() {
  static bool done = false;
  if (done)
    return;
  // Set before the two calls, so that a call arriving here during set-up returns at once.
  done = true;
  Pelk_init_Normal();
  init_Objet_State();
}

void inter_info_LEXTRI__DMP__DRLDRL__GFC() {
  Output("Package Decomposition WQ Ambrel");
  if (GFC_handler)
    GFC_handler();
  else
    Output("GFC\n");
  Output("package LEXTRI__DMP__DRLDRL__GFC non actif ou pas d'infos !\n");
}

// ---- Small operations ---------------------------------------------------------------------------

LexList Norq(LexList L, int b) {
  // b = 0 is stored as -1. The setting is not put back here, unlike want_ntl_factor_split in
  // Ntl_factor.
  want_block = b == 0 ? -1 : b;
  return GC_groebner__DRLDRL__GFC_d(L);
}

// Builds c times variable v, with v counted from 0. The % operator keeps the sign of c, so a
// negative remainder is lifted into 0..p-1: for p = 7, c = -3 gives 4. A multiple of p gives null,
// the zero polynomial, so no term with coefficient 0 is made.
LexPoly lextri::X(int v, int c) {
  const int64_t p = int64_t(prime_GFC());
  int64_t r = c % p;
  if (r < 0)
    r += p;
  if (r == 0)
    return nullptr;
  LexPoly t = A::new_();
  M::one(A::Degree_(t));
  M::set(A::Degree_(t), 1, unsigned(v));
  t->coef = uint32_t(r);
  t->next = nullptr;
  return t;
}

// Moves the exponent of the last variable to variable 0 in each term, in place, and sorts again
// because the changed monomials may be out of order. With two or more variables the old exponent
// of variable 0 is overwritten, so p must not contain that variable.
LexPoly revert_order(LexPoly p) {
  const unsigned n = M::nb_var();
  if (n == 0 || !p)
    return p;
  for (LexPoly t = p; t; t = t->next) {
    const unsigned e = M::get(A::Degree_(t), n - 1);
    // The zero is written before e: with one variable both writes hit index 0 and the exponent has
    // to survive.
    M::set(A::Degree_(t), 0, n - 1);
    M::set(A::Degree_(t), e, 0);
  }
  return A::trier_(p, A::comp_);
}

// Consumes p. The multiplier u is dropped and the result is made monic, so it is the normal form
// up to a constant factor; null means that p reduced to zero.
LexPoly Nf(LexPoly p, LexList L) {
  if (!p)
    return nullptr;
  uint32_t u = 1;
  p = GC_normalForm__DRLDRL__GFC_d(p, L, u);
  return p ? A::hMonic_(p) : nullptr;
}

int main_variable(LexPoly p) { return p ? mainVariable_DRLDRL(A::Degree_(p)) : -1; }

// main_variable counts from 1 and the exponent slots from 0, hence v - 1. Only the leading term is
// read, and a null p gives 0.
unsigned main_exponent(LexPoly p) {
  const int v = main_variable(p);
  return v < 0 ? 0 : M::get(A::Degree_(p), unsigned(v - 1));
}

// For i = 1, w takes the place of the head of T and the tail is shared. Otherwise copies of the
// first i-1 elements are reduced by the list built so far, which already holds w, and those that
// vanish are dropped. Working on copies matters because Nf consumes its argument.
LexList insert(int i, LexPoly w, LexList T) {
  if (i == 1)
    return A::cons_List_(w, T ? T->next : nullptr);
  LexList built = A::cons_List_(w, A::rest_List_(T, unsigned(i)));
  LexList t = T;
  for (int j = 1; j < i && t; ++j, t = t->next)
    if (LexPoly r = Nf(A::copy_(t->poly), built))
      built = A::cons_List_(r, built);
  return built;
}

// Works from the tail up: the tail is made minimal first, then the head is reduced by it. The
// cells of T are reused and its polynomials consumed, so the caller must go on with the returned
// list only.
LexList minimalTriang(LexList T) {
  if (!T || !T->next)
    return T;
  LexList rest = minimalTriang(T->next);
  LexPoly r = Nf(T->poly, rest);
  if (!r) {
    // Releases the cell of T alone; rest stays in use.
    A::free_List_(T);
    return rest;
  }
  T->poly = r;
  T->next = rest;
  return T;
}

// True when each leading monomial passes as a power of one variable. A null polynomial fails, and
// an empty list counts as triangular.
bool is_triang(LexList T) {
  for (; T; T = T->next) {
    unsigned e;
    if (!T->poly || slow_is_power_DRLDRL(A::Degree_(T->poly), e) < 0)
      return false;
  }
  return true;
}

// Allows at most one element whose main exponent differs from 1: exponents 1, 1, 5 pass, 1, 2, 5
// do not.
bool is_shape(LexList T) {
  int above = 0;
  for (; T; T = T->next)
    if (main_exponent(T->poly) != 1)
      ++above;
  return above <= 1;
}

LexListList split_polynomial(LexPoly p) { return A::cons_List_List_(A::cons_List_(p, nullptr), nullptr); }

// Replaces the entry at node by one entry per component of L, each with its own copy of U in
// front. With node followed by R and L = (a, b), the list becomes U+a, U+b, R. An empty L leaves
// node as it was.
void add_to_do(LexListList node, LexListList L, LexList U) {
  if (!L)
    return;
  node->list = A::concat_List_(A::copy_List_(U), L->list);
  // Saved first, because the loop overwrites node->next.
  LexListList after = node->next;
  LexListList last = node;
  for (LexListList c = L->next; c; c = c->next)
    last = last->next = A::cons_List_List_(A::concat_List_(A::copy_List_(U), c->list), nullptr);
  last->next = after;
}

// ---- Pseudo-reduction ---------------------------------------------------------------------------

LexPoly creduire1(LexPoly p, LexList L, uint32_t &c, LexPoly &q) {
  // Cancels leading terms until none of L divides the current one, consuming p. The relation kept
  // is c·p0 = q·L1 + p modulo the other elements, where p0 is the input and L1 the head of L; it
  // relies on those others having leading coefficient 1. For p0 = 3x²+1 and L1 = 2x+5 the passes
  // end with c = 4, q = 6x-15 and p = 79.
  c = 1;
  if (!p || !L)
    return p;
  while (p) {
    LexPoly red = nullptr;
    for (LexList n = L; n && !red; n = n->next)
      if (n->poly && M::divides(A::Degree_(n->poly), A::Degree_(p)))
        red = n->poly;
    if (!red)
      return p;
    const uint32_t a = p->coef, b = red->coef;
    uint64_t m[max_nb_dbl_block_DRLDRL];
    M::div(m, A::Degree_(p), A::Degree_(red));
    // The leading terms cancel by construction, so they are never computed: only the two tails are
    // combined. a and m are taken beforehand, since the head term is released below.
    LexPoly tail = p->next;
    p->next = nullptr;
    // The quotient is recorded for the head of L alone, which is why callers put their divisor
    // there.
    if (red == L->poly)
      q = A::add__dd(A::scal_(b, q), A::monom_(m, a));
    A::kill_(p);
    p = A::add__dd(A::scal_(b, tail), A::copy_dec_(neg_GFC(a), m, red->next));
    c = mul_GFC(b, c);
  }
  return p;
}

LexPoly creduire(LexPoly p, LexList L, uint32_t &c, LexPoly &q) {
  // The old q is released, so the caller must pass null or a polynomial it no longer needs. p
  // itself is not changed, as the reduction runs on a copy.
  A::kill_all_(q);
  q = nullptr;
  LexPoly r = creduire1(A::copy_(p), L, c, q);
  if (!r)
    return nullptr;
  LexPoly result = r, last = r;
  while (last->next) {
    uint32_t c2;
    LexPoly part = creduire1(last->next, L, c2, q);
    c = mul_GFC(c, c2);
    // creduire1 has consumed these terms, so the link to them must go before result is used again.
    last->next = nullptr;
    if (!part) {
      Stderr("~");
      return result;
    }
    // The terms already settled predate the factor c2 and are multiplied by it to match part. part
    // is attached afterwards, because it carries the factor already.
    A::scal_(c2, result);
    last->next = part;
    last = part;
  }
  return result;
}

// ---- Inversion modulo a triangular set ----------------------------------------------------------

LexPoly inverse_decomp_step1_DMP__DRLDRL__GFC(LexPoly g, LexList T, LexPoly &split) {
  // Extended Euclid in the main variable k of g, with the elements after the one in k as relations
  // on the coefficients. a is paired with u_prev and b with u, so that u·g equals b modulo from. A
  // constant split means g is invertible, and the result is its inverse up to a constant factor;
  // otherwise split holds a factor found on the way.
  const int k = main_variable(g);
  if (k < 0) {
    split = A::one_();
    return A::one_();
  }
  LexList from = T;
  while (from && main_variable(from->poly) != k)
    from = from->next;
  if (!from) {
    Fortran << "Try to invert ";
    Fortran << A::copy_one_(g);
    Fortran << "+... #T=" << unsigned(A::size_List_(T)) << "\n";
    Fatal("Cannot find an inverse !\n");
  }
  LexList below = from->next;
  LexPoly a = A::copy_(from->poly), b = A::copy_(g);
  LexPoly u = A::one_(), u_prev = nullptr, q = nullptr;
  for (;;) {
    // b goes in front because creduire1 collects q for the head only. The cell is temporary; b
    // outlives it.
    LexList with_b = A::cons_List_(b, below);
    uint32_t c;
    LexPoly r = creduire(a, with_b, c, q);
    if (!r) {
      A::free_List_(with_b);
      split = A::hMonic_(b);
      return Nf(u, from);
    }
    const int k2 = main_variable(r);
    LexPoly lead = k < k2 ? A::hMonic_(A::copy_(r)) : k2 == k ? A::coeff_(r, k) : A::one_();
    LexPoly inner_split = nullptr;
    // The recursion works on below, a strictly shorter list, so it ends.
    LexPoly v = inverse_decomp_step1_DMP__DRLDRL__GFC(lead, below, inner_split);
    A::kill_all_(lead);
    if (!A::constante_(inner_split)) {
      // The leading coefficient is a zero divisor modulo the elements below: no inverse exists on
      // the whole set, so the split found there is the caller's to make.
      A::free_List_(with_b);
      split = inner_split;
      return nullptr;
    }
    LexPoly next_u;
    // A constant v means r can serve as the next divisor directly. Otherwise the division is
    // redone on v·a, which turns the leading coefficient of the remainder into a constant modulo
    // below, and next_u takes the same factor v.
    if (A::constante_(v)) {
      next_u = A::add__dd(A::scal_(c, A::copy_(u_prev)), A::neg__d(A::mult_(q, u)));
    } else {
      A::kill_all_(r);
      LexPoly va = A::mult_(v, a);
      uint32_t c2;
      r = creduire(va, with_b, c2, q);
      A::kill_all_(va);
      next_u =
          A::add__dd(A::mult__dd(A::scal_(c2, A::copy_(v)), A::copy_(u_prev)), A::neg__d(A::mult_(q, u)));
    }
    A::free_List_(with_b);
    u_prev = u;
    u = next_u;
    // u has already moved on, so it is the multiplier that belongs to r.
    if (r && A::constante_(r)) {
      split = A::hMonic_(r);
      return Nf(u, from);
    }
    a = b;
    b = r;
    if (!b) {
      // v·a reduced to zero by b: b is then a common factor, as in the first test of the loop.
      split = A::hMonic_(a);
      // u now belongs to the zero remainder; the multiplier matching a is u_prev.
      return Nf(u_prev, from);
    }
  }
}

// ---- Parts of a triangular set ------------------------------------------------------------------

LexList extract_useless_part(LexList L) {
  LexList U = nullptr;
  for (; L; L = L->next)
    if (main_exponent(L->poly) == 1)
      U = A::cons_List_(L->poly, U);
  return U;
}

namespace {
// A constant has no main variable and prints no name.
void print_main_variable_name(LexPoly p) {
  char buffer[16];
  if (const int v = main_variable(p); v > 0)
    Fortran << affiche_variable_DRLDRL(unsigned(v - 1), buffer);
}
} // namespace

// Sorts L and gathers the elements whose main exponent is not 1; prepending makes U run opposite
// to the sorted order. If U has main variables x, y and want_prepare_generic prints as t, the text
// starts with [x,y,t] and the list with [t-y-x, followed by the polynomials of U.
LexList extract_useful_part(LexList L) {
  L = A::trier_List_(L, A::comp_rev_List_);
  LexList U = nullptr;
  for (LexList n = L; n; n = n->next)
    if (main_exponent(n->poly) != 1)
      U = A::cons_List_(n->poly, U);
  Fortran << "[";
  for (LexList n = U; n; n = n->next) {
    if (n != U)
      Fortran << ",";
    print_main_variable_name(n->poly);
  }
  if (want_prepare_generic) {
    if (U)
      Fortran << ",";
    Fortran << want_prepare_generic;
  }
  Fortran << "]\n";
  Output("%ccoeffring %codulo %u\n", '#', 'm', unsigned(prime_GFC()));
  Fortran << "#listlist\n[";
  if (want_prepare_generic) {
    Fortran << want_prepare_generic;
    for (LexList n = L; n; n = n->next)
      if (main_exponent(n->poly) != 1) {
        Fortran << "-";
        print_main_variable_name(n->poly);
      }
  }
  for (LexList n = U; n; n = n->next) {
    if (n != U || want_prepare_generic)
      Fortran << ",";
    Fortran << n->poly;
  }
  Fortran << "]\n";
  return U;
}

namespace {

// The variable p is written in when it is a univariate polynomial of positive degree, else -1.
int single_variable(LexPoly p) {
  const int v = main_variable(p) - 1;
  if (v < 0)
    return -1;
  // Each term is checked, since the main variable comes from the leading term alone.
  for (LexPoly t = p; t; t = t->next)
    for (unsigned i = 0; i < M::nb_var(); ++i)
      if (int(i) != v && M::get(A::Degree_(t), i) != 0)
        return -1;
  return v;
}

} // namespace

// The factorisation hook of the polynomial package is a placeholder: a univariate p is factored
// here. Any other polynomial is left whole, one component, which keeps the split sound.
LexListList Ntl_factor(LexPoly p) {
  const int saved = want_ntl_factor_split;
  want_ntl_factor_split = 1;
  const int v = single_variable(p);
  LexListList result = nullptr;
  if (v < 0) {
    result = p ? split_polynomial(A::copy_(p)) : nullptr;
  } else {
    // Dense coefficients indexed by exponent: x²+3 becomes {3, 0, 1}.
    lextri::Upoly f(main_exponent(p) + 1, 0);
    for (LexPoly t = p; t; t = t->next)
      f[M::get(A::Degree_(t), unsigned(v))] = t->coef;
    const std::vector<lextri::Upoly> factors = lextri::irreducible_factors(f, prime_GFC());
    // Walked backwards because prepending reverses, so the result keeps the order of factors.
    for (auto it = factors.rbegin(); it != factors.rend(); ++it) {
      LexPoly q = nullptr;
      for (unsigned i = 0; i < it->size(); ++i)
        if ((*it)[i] != 0) {
          LexPoly t = lextri::X(v, int((*it)[i]));
          // X builds exponent 1; other exponents, 0 for the constant term included, are written
          // over it.
          if (i != 1)
            M::set(A::Degree_(t), i, unsigned(v));
          q = A::add__dd(q, t);
        }
      result = A::cons_List_List_(A::cons_List_(q, nullptr), result);
    }
  }
  want_ntl_factor_split = saved;
  return result;
}

// Factors the last polynomial of T and makes one component per factor: T = (p, q) with q = f·g
// gives one set from f and p and one from g and p.
LexListList split_component(LexList T) {
  LexList last = T;
  while (last && last->next)
    last = last->next;
  LexListList factors = Ntl_factor(last ? last->poly : nullptr);
  // Keeps the factor of lowest total degree alone, the first one on a tie.
  if (want_split_one && factors && factors->next) {
    LexListList best = factors;
    for (LexListList f = factors->next; f; f = f->next)
      if (A::totalDegree_(f->list->poly) < A::totalDegree_(best->list->poly))
        best = f;
    best->next = nullptr;
    factors = best;
  }
  if (!T || !T->next)
    return factors;
  LexList shortened = nullptr;
  for (LexList t = T; t != last; t = t->next)
    shortened = A::cons_List_(t->poly, shortened);
  shortened = A::reverse_List_(shortened);
  for (LexListList f = factors; f; f = f->next) {
    // Each factor takes its own copy of the shortened list, because minimalTriang rewrites cells
    // and consumes polynomials.
    LexList comp = A::cons_List_(A::hMonic_(f->list->poly), A::copy_List_(shortened));
    f->list = minimalTriang(A::trier_List_(comp, A::comp_List_));
  }
  return factors;
}

// Splits in place: (A, B) with A giving A1, A2 becomes (A1, A2, B). The walk resumes at the saved
// successor, so new parts are not split again, and an entry without factors stays as it is.
LexListList split_components(LexListList LL) {
  if (!want_factor_decomp_step1)
    return LL;
  for (LexListList c = LL; c;) {
    LexListList parts = split_component(A::copy_List_(c->list));
    LexListList after = c->next;
    if (!parts) {
      c = after;
      continue;
    }
    c->list = parts->list;
    LexListList tail = c;
    for (LexListList f = parts->next; f; f = f->next)
      tail = tail->next = A::cons_List_List_(f->list, nullptr);
    tail->next = after;
    c = after;
  }
  return LL;
}
