// The Lextriangular decomposition: the triangular set of the second block extended variable by
// variable through the first, split wherever an initial meets a zero divisor.
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/timers.h"

using A = api_DMP__DRLDRL__GFC;
using M = A::I::M;

namespace {

// The leading monomial of p with its second-block part removed.
void first_block_part(uint64_t *h, LexPoly p) {
  uint64_t t[8];
  mainDegree_DRLDRL(h, t, A::Degree_(p));
}

bool skipped(LexPoly p, LexList triang) {
  uint64_t h[8];
  first_block_part(h, p);
  for (LexList t = triang; t; t = t->next)
    if (M::divides(A::Degree_(t->poly), h))
      return true;
  return false;
}

// The three options that inner calls run without.
struct Cleared {
  char *cut = want_cut;
  int factor = want_factor_decomp_step1, rr = want_rr;
  Cleared() { want_cut = nullptr, want_factor_decomp_step1 = 0, want_rr = 0; }
  ~Cleared() { want_cut = cut, want_factor_decomp_step1 = factor, want_rr = rr; }
};

} // namespace

LexListList decomp_step1(LexList G) {
  const float start = delay();
  if (!G)
    return nullptr;
  G = A::trier_List_(G, A::comp_rev_List_);
  LexList T = nullptr, D = nullptr, D_last = nullptr;
  for (LexList n = G; n;) {
    LexList next = n->next;
    uint64_t h[8];
    first_block_part(h, n->poly);
    n->next = nullptr;
    if (M::is_one(h)) {
      n->next = T;
      T = n;
    } else {
      D_last = (D ? D_last->next : D) = n;
    }
    n = next;
  }
  const unsigned size = A::size_List_(T), expected = nb_second_block_DRLDRL();
  if (size != expected)
    Fatal("The already computed triangular set is not valid size is %u and should be %u!\n", size, expected);

  sState *stack = new_State();
  *stack = sState{2, D, T, nullptr};
  // A state whose pending list ran out is finished: its triangular set is final.
  LexListList result = nullptr;
  while (stack) {
    sState *S = stack;
    if (!S->pending) {
      result = A::cons_List_List_(S->triang, result);
      stack = S->next;
      kill_State(S);
      continue;
    }
    LexList node = S->pending;
    LexPoly g = nullptr;
    for (; node; node = node->next) {
      if (skipped(node->poly, S->triang))
        continue;
      if ((g = Nf(A::coeff_(node->poly), S->triang)))
        break;
    }
    if (!node) {
      S->pending = nullptr;
      continue;
    }
    LexPoly split = nullptr;
    LexPoly inv = inverse_decomp_step1_DMP__DRLDRL__GFC(g, S->triang, split);
    A::kill_all_(g);
    if (A::constante_(split)) {
      LexList reversed = A::reverse_List_(A::copy_List_(S->triang));
      LexPoly o = Nf(A::copy_(node->poly), reversed);
      A::free_all_List_(reversed);
      if (!A::constante_(inv))
        o = Nf(A::mult__dd(o, inv), S->triang);
      ++S->level;
      S->pending = node->next;
      Inform("|");
      if (want_pipe2)
        Stderr("|");
      S->triang = A::cons_List_(o, S->triang);
      continue;
    }
    const int k = main_variable(split);
    int i = 1;
    LexList at = S->triang;
    while (at && main_variable(at->poly) != k)
      at = at->next, ++i;
    if (!at)
      Fatal("index_of_split pas possible !\n");
    LexList with_split = A::cons_List_(split, at->next);
    uint32_t c;
    LexPoly q = nullptr;
    if (LexPoly r = creduire(at->poly, with_split, c, q); r)
      Fatal("Cas impossible !\n");
    A::free_List_(with_split);
    LexPoly w = Nf(q, at->next);
    Inform("/\\");
    if (want_pipe2)
      Stderr("/\\");
    LexList old = S->triang;
    S->pending = node;
    LexList other = insert(i, split, A::copy_List_(old));
    S->triang = insert(i, w, old);
    sState *top = new_State();
    *top = sState{S->level, node->next, other, S};
    stack = top;
  }
  const float split_start = delay();
  result = split_components(result);
  if (!want_quiet)
    Outputc('\n');
  if (want_pipe2)
    Stderr("\nTime to decompose %.2lf sec (factor %.2f sec)\n", double(delay() - start),
           double(delay() - split_start));
  if (want_cut)
    return display_components(result, nullptr, nullptr);
  return result;
}

LexListList simple_decomp(LexList L, int est) {
  Cleared cleared;
  LexListList R = decomp_step1(L);
  if (est != 0) {
    Stderr("Estime %d\n", est);
    if (int(A::size_List_List_(R)) == est) {
      Stderr("Avoid factor\n");
      return R;
    }
  }
  want_factor_decomp_step1 = 1;
  const float start = delay();
  R = split_components(R);
  Stderr("Factor: %.2f sec\n", double(delay() - start));
  return R;
}
