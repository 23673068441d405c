// The Lextriangular decomposition: the triangular set of the second block extended variable by
// variable through the first, split wherever an initial meets a zero divisor.
#include <cstring>
#include <string>
#include <vector>

#include "pelk/algo/lextri/GSL.h"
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
  uint64_t t[max_nb_dbl_block_DRLDRL];
  mainDegree_DRLDRL(h, t, A::Degree_(p));
}

bool skipped(LexPoly p, LexList triang) {
  uint64_t h[max_nb_dbl_block_DRLDRL];
  first_block_part(h, p);
  for (LexList t = triang; t; t = t->next)
    if (M::divides(A::Degree_(t->poly), h))
      return true;
  return false;
}

// A triangular set: every leading monomial is a power of a variable of its own, and the elements can
// be ordered so that each involves only its variable and those of the elements before it. No variable
// is left free: the decomposition is of zero-dimensional ideals.
bool is_triangular_set(LexList l) {
  const unsigned n = M::nb_var();
  std::vector<int> owner(n, -1);
  std::vector<LexPoly> elements;
  for (LexList c = l; c; c = c->next) {
    unsigned e = 0;
    const int v = c->poly ? slow_is_power_DRLDRL(A::Degree_(c->poly), e) : -1;
    if (v < 0 || owner[unsigned(v)] >= 0)
      return false;
    owner[unsigned(v)] = int(elements.size());
    elements.push_back(c->poly);
  }
  // Elements whose variables are all settled are taken off until none is left, or a cycle remains.
  const size_t k = elements.size();
  std::vector<unsigned> unsettled(k, 0);
  std::vector<std::vector<size_t>> users(k);
  std::vector<size_t> counted_for(k, k);
  for (size_t i = 0; i < k; ++i)
    for (LexPoly t = elements[i]; t; t = t->next)
      for (unsigned u = 0; u < n; ++u) {
        if (extraire_DRLDRL(A::Degree_(t), u) == 0)
          continue;
        if (owner[u] < 0)
          return false;
        const size_t j = size_t(owner[u]);
        if (j != i && counted_for[j] != i) {
          counted_for[j] = i;
          ++unsettled[i];
          users[j].push_back(i);
        }
      }
  std::vector<size_t> ready;
  for (size_t i = 0; i < k; ++i)
    if (unsettled[i] == 0)
      ready.push_back(i);
  size_t settled = 0;
  while (!ready.empty()) {
    const size_t j = ready.back();
    ready.pop_back();
    ++settled;
    for (size_t i : users[j])
      if (--unsettled[i] == 0)
        ready.push_back(i);
  }
  return settled == k;
}

// The three options that inner calls run without.
struct Cleared {
  char *cut = want_cut;
  int factor = want_factor_decomp_step1, rr = want_rr;
  Cleared() { want_cut = nullptr, want_factor_decomp_step1 = 0, want_rr = 0; }
  ~Cleared() { want_cut = cut, want_factor_decomp_step1 = factor, want_rr = rr; }
};

} // namespace

// Over 100 lines: one worklist of states, where a split pushes the state that the same loop takes next.
LexListList decomp_step1(LexList G) {
  const float start = delay();
  if (!G)
    return nullptr;
  // With one block, the first-block part of every leading monomial is the whole monomial: the
  // polynomials after the first would be skipped as multiples, whatever the ideal.
  if (M::nb_var() > 1 && nb_second_block_DRLDRL() == 0)
    Fatal("Lextriangular decomposition: the %u variables are in one block; it needs two, the last variable "
          "alone in the second (as #vars [x,y] [z])\n",
          M::nb_var());
  G = A::trier_List_(G, A::comp_rev_List_);
  LexList T = nullptr, D = nullptr, D_last = nullptr;
  for (LexList n = G; n;) {
    LexList next = n->next;
    uint64_t h[max_nb_dbl_block_DRLDRL];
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
  if (!is_triangular_set(T))
    Fatal("Lextriangular decomposition: the polynomials of the second block do not form a triangular set "
          "under this ordering; it needs an ordering where they do (the last variable alone in the second "
          "block, as #vars [x,y] [z])\n");

  sState *stack = new_State();
  *stack = sState{2, D, T, nullptr};
  // A state whose pending list ran out is finished: its triangular set is final.
  LexListList result = nullptr;
  while (stack) {
    sState *S = stack;
    if (!S->pending) {
      if (!is_triangular_set(S->triang))
        Fatal("Lextriangular decomposition: under this two-block ordering a component is not a triangular set "
              "(a leading monomial that is no power of one variable, or polynomials that need each other); "
              "it needs a basis whose leading monomials are powers of single variables, as under a first "
              "block of one variable (#vars [x] [y,z])\n");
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
  if (want_rr)
    for (LexListList c = result; c; c = c->next)
      if (is_triang(c->list)) {
        LexList old = c->list;
        if (GSL_form(&c->list))
          A::kill_all_List_(old);
      }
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

// ---- Two steps ----------------------------------------------------------------------------------

namespace {

LexListList one_component(LexList l) { return A::cons_List_List_(l, nullptr); }

LexListList decomp_step1_plain(LexList L) {
  Cleared cleared;
  return decomp_step1(L);
}

// graph_cmd and the cut pattern at entry to a two-step driver, and the buffers that name each
// first-level component after them.
struct Naming {
  char *graph = graph_cmd, *cut = want_cut;
  char *graph_buffer = nullptr, *cut_buffer = nullptr;
  size_t graph_size = 0, cut_size = 0;
  size_t conversion_at = 0, conversion_length = 0;

  Naming() {
    if (want_graph && graph) {
      graph_size = std::strlen(graph) + 11;
      graph_buffer = static_cast<char *>(Pelk_Pelk_malloc(unsigned(graph_size)));
    }
    if (cut) {
      // Room for the component number (at most 11 characters) and the '.' before the conversion.
      cut_size = std::strlen(cut) + 13;
      cut_buffer = static_cast<char *>(Pelk_Pelk_malloc(unsigned(cut_size)));
    }
  }

  // Points graph_cmd and want_cut at the names of component k (from 1), writing its graph line.
  void enter(LexList T, int k) {
    if (graph) {
      graph_cmd = graph;
      graph_display(T, nullptr, k, nullptr);
      if (graph_buffer) {
        std::snprintf(graph_buffer, graph_size, "%s/%d", graph, k);
        graph_cmd = graph_buffer;
      }
    }
    if (cut) {
      // The component number goes before the pattern's conversion, which then numbers the files of
      // the component: comp%d gives comp1.%d for the first one.
      if (!cut_conversion(cut, conversion_at, conversion_length))
        Fatal("Invalid cut file: %s", cut);
      const std::string before(cut, conversion_at), conversion(cut + conversion_at, conversion_length);
      std::snprintf(cut_buffer, cut_size, "%s%d.%s%s", before.c_str(), k, conversion.c_str(),
                    cut + conversion_at + conversion_length);
      want_cut = cut_buffer;
      global_index_cut = 1;
    }
  }
};

// Steps shared by the two drivers: G = the polynomials free of the first n variables, E the others.
LexList first_part(LexList L, int n, LexList &E) {
  E = nullptr;
  LexList G = A::retain_polys(L, E, n);
  if (!want_avoid_first_gbasis)
    G = Norq(G, 0);
  return G;
}

// The two drivers: the minimal one stops at the triangular sets of each first-level component.
int two_steps(LexList L, int n, bool minimal) {
  LexList E;
  LexList G = first_part(L, n, E);
  Naming naming;
  if (want_graph)
    graph_display(G, minimal ? nullptr : E, 0, nullptr);
  LexListList K;
  if (minimal) {
    K = decomp_step1_plain(G);
  } else {
    K = want_avoid_first_split ? one_component(G) : simple_decomp(G, 0);
    if (want_decomp_immediate_save) {
      display_components(K, E, nullptr);
      return 0;
    }
  }
  int k = 1;
  for (LexListList c = K; c; c = c->next, ++k) {
    naming.enter(c->list, k);
    if (minimal)
      decomp_univ_prime_minimal(c->list, E);
    else
      decomp_univ_prime(c->list, E);
  }
  return 0;
}

} // namespace

int decomp_2steps(LexList L, int n) { return two_steps(L, n, false); }

int decomp_2steps_minimal(LexList L, int n) { return two_steps(L, n, true); }

LexListList decomp_univ_prime(LexList T, LexList E) {
  LexListList R = decomp2_univ_prime(T, 0, -1);
  if (E && R) {
    LexListList all = nullptr;
    for (LexListList K = R; K; K = K->next) {
      LexListList D = decomp_step1_plain(A::concat_List_(A::copy_List_(E), K->list));
      for (LexListList d = D; d; d = d->next)
        all = A::concat_List_List_(all, decomp2_univ_prime(A::copy_List_(d->list), 0, 2));
    }
    R = all;
  }
  if (want_cut)
    return display_components(R, nullptr, "PRIME");
  return R;
}

LexListList decomp_univ_prime_minimal(LexList T, LexList E) {
  if (E) {
    LexListList D = decomp_step1_plain(A::concat_List_(A::copy_List_(E), A::copy_List_(T)));
    if (want_cut)
      return display_components(D, nullptr, "TRIANG");
    return D;
  }
  if (want_cut)
    graph_total_line();
  return nullptr;
}

LexListList decomp2_univ_prime(LexList T, int mode, int a) {
  const int n = int(M::nb_var());
  T = A::trier_List_(T, A::comp_rev_List_);
  bool separate = a < 0;
  LexList U = nullptr, W = nullptr;
  for (LexList node = T; node;) {
    LexList next = node->next;
    if (main_exponent(node->poly) == 1) {
      node->next = U;
      U = node;
    } else {
      node->next = W;
      W = node;
      if (a >= 0 && main_variable(node->poly) < n - a)
        separate = true;
    }
    node = next;
  }
  if (!W)
    return one_component(U);
  if (!separate)
    return one_component(A::concat_List_(U, W));
  if (!W->next) {
    if (main_variable(W->poly) + 1 == n)
      return one_component(A::concat_List_(U, W));
    LexListList factors = Ntl_factor(W->poly);
    for (LexListList f = factors; f; f = f->next)
      f->list = A::concat_List_(A::copy_List_(U), f->list);
    return factors;
  }

  int estimate = 1;
  LexPoly ell = lextri::X(n - 1, 1);
  int sign = 1;
  for (LexList w = W; w; w = w->next) {
    const int v = main_variable(w->poly);
    if (v + 1 != n)
      estimate *= int(totalDegree_DRLDRL(A::Degree_(w->poly)));
    if (mode == 0)
      ell = A::add__dd(ell, lextri::X(v - 1, -1));
    else if (mode == 1)
      ell = A::add__dd(ell, lextri::X(v - 1, sign));
    sign = -sign;
  }
  LexListList R = simple_decomp(Norq(A::cons_List_(A::copy_(ell), A::copy_List_(W)), 0), estimate);
  if (R && !R->next) {
    A::kill_all_(ell);
    A::kill_all_List_(R->list);
    R->list = A::concat_List_(U, W);
    return R;
  }

  LexList e = A::cons_List_(revert_order(ell), W);
  for (LexListList node = R; node; node = node->next) {
    LexList K = node->list;
    const bool shape = is_shape(K);
    for (LexList k = K; k; k = k->next)
      k->poly = revert_order(k->poly);
    K = A::concat_List_(A::copy_List_(e), K);
    if (A::size_List_(K) < 3)
      Fatal("trop facile!\n");
    K = Norq(K, 1);
    if (shape || is_shape(K)) {
      node->list = A::concat_List_(A::copy_List_(U), K);
      continue;
    }
    if (mode != 0) {
      Fortran << mode << " and " << K << "\n";
      Fatal("Case not done\n");
    }
    LexListList l = simple_decomp(K, -1);
    add_to_do(node, l, U);
    if (l && !l->next)
      add_to_do(node, decomp2_univ_prime(A::copy_List_(l->list), 1, -1), U);
  }
  return R;
}
