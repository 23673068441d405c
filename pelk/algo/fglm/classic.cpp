#include "pelk/algo/fglm/classic.h"

#include <cstdint>
#include <vector>

#include "pelk/algo/matrix/SM__QFVGF.h"
#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/ordering/blocks.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/timers.h"

namespace {

using A = api_DMP__BigDexp__VGF;
using Lx = api_DMP__BigLexp__VGF;
using Poly = sDMP__BigDexp__VGF;
using M = A::I::M;

// ---- State of one call ----
// Standard monomials in decreasing degree order; the one at index i holds position D-1-i of the
// coordinate vectors, so position 0 is the monomial 1.
Poly *base_irred = nullptr;
std::vector<const uint64_t *> stair;
uint32_t D = 0;
// Normal form of each variable.
std::vector<Poly *> x_proj;
SM__QFVGF transform_M;
V__QFVGF lambda, mu;
// Independent vectors found so far, minus one.
uint32_t cur_dim = 0;
// The chains of the staircase found so far, in the order their members were found: the running
// index over all chain members of the list is the position of each member in the transform.
sBloc *base = nullptr, *fin_base = nullptr;
sList_DMP__BigLexp__VGF *new_base = nullptr;
VGF dummy{nullptr};
VGF zero{nullptr};

VGF one_VGF() {
  VGF c = new_Implement_VGF();
  set_ui_VGF(c, 1);
  return c;
}

Poly *normal_form(Poly *p) { return normalForm__BigDexp__VGF_d(p, ordering::old_base, dummy); }

// x_proj[v] * f reduced; f is kept.
Poly *times(unsigned v, Poly *f) { return normal_form(A::mul__dd(A::copy_(x_proj[v]), A::copy_(f))); }

// lambda := the coordinates of the reduced polynomial f; its handles point at f's coefficients.
void coordinates(Poly *f) {
  for (uint32_t i = 0; i < D; ++i) {
    VGF c = zero;
    if (f && M::eq(dmp::mono(f), stair[i])) {
      c = f->coef;
      f = f->next;
    }
    lambda[D - 1 - i] = c;
  }
}

// True when f is independent of the vectors found so far; it is then taken in.
bool take_in(Poly *f) {
  coordinates(f);
  mul(transform_M, lambda, mu);
  uint32_t a = cur_dim + 1;
  while (a < D && is_zero_VGF(mu[a]))
    ++a;
  if (a >= D)
    return false;
  mise_a_jour(a, cur_dim, transform_M, mu);
  ++cur_dim;
  return true;
}

// The lexicographic polynomial of a dependent candidate x_{n-1}^k * m, from mu = M lambda. The
// transform maps the first vector found to e_0 and every later one to -e_i, so the relation
// candidate = sum c_i b_i over the chain members b_i reads c_0 = mu[0] and c_i = -mu[i].
sDMP__BigLexp__VGF *relation(Poly *m, int k) {
  const int last = ordering::un;
  sDMP__BigLexp__VGF *P = Lx::mul__dd(::transform(m), ::Y(k, last, one_VGF()));
  uint32_t i = 0;
  for (sBloc *Q = base; Q; Q = Q->next)
    for (int j = 0; j < Q->count; ++j, ++i) {
      if (is_zero_VGF(mu[i]))
        continue;
      VGF c = new_Implement_VGF();
      if (i == 0)
        neg_VGF(c, mu[i]);
      else
        copy_VGF(c, mu[i]);
      P = Lx::add__dd(P, Lx::mul__dd(::transform(Q->head), ::Y(j, last, c)));
    }
  return P;
}

void progress(Poly *head) {
  if (!want_pipe) {
    fortran_BigDexp(Fortran, dmp::mono(head));
    Fortran << "/";
    Fortran.flush();
  }
  if (want_pipe2)
    Stderr("[%d]", int(M::degree(dmp::mono(head))));
}

// One block B of a pass at stage v; returns the length of the chain it started (-1 when it started
// none).
int extend(sBloc *B, unsigned v, bool first_stage) {
  const unsigned last = unsigned(ordering::un);
  Poly *m = ::X(1, int(v));
  M::mul(dmp::mono(m), dmp::mono(m), dmp::mono(B->head));
  int k_max = int(D);
  for (sBloc *Q = B; Q; Q = Q->next)
    if (M::divides(dmp::mono(Q->head), dmp::mono(m)) && Q->count < k_max)
      k_max = Q->count;
  if (k_max == 0) {
    A::kill_(m);
    return -1;
  }
  Poly *nf = times(v, B->nf);
  sBloc *b = new_Bloc();
  b->head = m;
  b->nf = nf;
  b->count = 0;
  b->next = nullptr;
  int k = 0;
  Poly *cur = nf;
  bool independent = true;
  while (k < k_max && (independent = take_in(cur))) {
    ++k;
    if (k < k_max) {
      Poly *next = times(last, cur);
      if (cur != nf)
        A::kill_all_(cur);
      cur = next;
    }
  }
  if (cur != nf)
    A::kill_all_(cur);
  b->count = k;
  if (first_stage && fin_base != base) {
    A::kill_all_(fin_base->nf);
    fin_base->nf = nullptr;
  }
  fin_base->next = b;
  fin_base = b;
  progress(m);
  if (!independent)
    new_base = Lx::cons_List_(relation(m, k), new_base);
  return k;
}

// One stage: the chains of the blocks found so far multiplied by x_v, pass after pass.
void stage(unsigned v, bool first_stage) {
  sBloc *from = base, *to = fin_base;
  for (;;) {
    bool first_of_pass = true, ended = false;
    for (sBloc *B = from;; B = B->next) {
      const int k = extend(B, v, first_stage);
      if (k == 0 && first_of_pass) {
        ended = true;
        break;
      }
      if (k >= 0)
        first_of_pass = false;
      if (B == to)
        break;
    }
    // A pass that started no chain has nothing to continue with.
    if (ended || fin_base == to)
      break;
    from = to->next;
    to = fin_base;
  }
  if (first_stage) {
    int r = -1;
    for (sBloc *b = base; b; b = b->next)
      ++r;
    kill_all_Bloc(base->next);
    base->next = nullptr;
    base->count = r;
    fin_base = base;
  }
  if (want_pipe2)
    Stderr("|x%d|", int(v));
  else if (!want_quiet)
    Output("|x%d|", int(v));
}

void finish_timing(float start, bool marked) {
  const double t = double(delay() - start);
  if (want_pipe2)
    Stderr(marked ? "\n#FGLM I  CPU time: %.2f sec\n" : "\nFGLM I  CPU time: %.2f sec\n", t);
  else if (!want_quiet)
    Output(marked ? "\n#C End of FGLM I computation (%.2f sec)!\n"
                  : "\nEnd of FGLM I computation (%.2f sec)!\n",
           t);
  Pelk_int_info_count_mult();
}

void release() {
  mu.kill();
  lambda.kill();
  transform_M.kill();
  for (Poly *&p : x_proj) {
    A::kill_all_(p);
    p = nullptr;
  }
  x_proj.clear();
  A::kill_all_(base_irred);
  base_irred = nullptr;
  stair.clear();
  kill_all_Bloc(base);
  base = fin_base = nullptr;
}

} // namespace

sList_DMP__BigLexp__VGF *
internal_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G,
                                                                        Boolean first_pol) {
  const float start = delay();
  G = A::hMonic_List_(G);
  if (!G)
    return nullptr;
  const unsigned n = M::nb_var();
  if (n == 1) {
    Warning("Les variables ne sont pas specifiees !\n");
    return nullptr;
  }
  ordering::old_base = G;
  ordering::un = int(n) - 1;
  base_irred = A::trier_(irreductibles(), &A::comp_);
  if (!base_irred) {
    finish_timing(start, true);
    return nullptr;
  }
  for (Poly *t = base_irred; t; t = t->next)
    stair.push_back(dmp::mono(t));
  D = uint32_t(stair.size());
  if (want_pipe2)
    Stderr("(%d)", int(D));
  zero = new_Implement_VGF();
  set_ui_VGF(zero, 0);
  x_proj.assign(n, nullptr);
  for (unsigned v = n; v-- > 0;) {
    Poly *x = ::X(1, int(v));
    x->coef = one_VGF();
    x_proj[v] = normal_form(x);
  }
  transform_M = SM__QFVGF(D);
  transform_M.one();
  lambda = V__QFVGF(D);
  mu = V__QFVGF(D);
  base = fin_base = new_Bloc();
  base->head = ::X(0, 0);
  base->nf = A::Coerce_from_VGF__d(one_VGF());
  base->count = 1;
  base->next = nullptr;
  cur_dim = 0;
  new_base = nullptr;
  for (unsigned v = n; v-- > 0;) {
    stage(v, v == n - 1);
    if (first_pol)
      break;
  }
  if (!want_quiet)
    Output("\n");
  release();
  finish_timing(start, false);
  sList_DMP__BigLexp__VGF *r = new_base;
  new_base = nullptr;
  return r;
}

sList_DMP__BigLexp__VGF *
degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G) {
  return internal_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(G, 0);
}

sDMP__BigLexp__VGF *
first_pol_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G) {
  sList_DMP__BigLexp__VGF *r = internal_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(G, 1);
  if (!r)
    return nullptr;
  sDMP__BigLexp__VGF *p = r->poly;
  Lx::kill_all_List_(r->next);
  Lx::free_List_(r);
  return p;
}

sList_DMP__BigLexp__VGF *
degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF_d(sList_DMP__BigDexp__VGF *&G) {
  sList_DMP__BigLexp__VGF *r = degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(G);
  A::kill_all_List_(G);
  G = nullptr;
  return r;
}
