// The Gröbner drivers, generic over a build's package links D (drivers/instance.h gives them):
// D::A the polynomial's named interface, D::S the sugar package's, the links down the set-up chain
// (init_below, set_below, holds) and the normal-form package's GC_normalForm and fake_sugar. Every
// driver consumes its input lists and returns new lists of plain polynomials.
//
// Variable 0 is the auxiliary variable of intersection and quotient: its exponent in the inputs is
// overwritten, so inputs that use it are refused (Outcome::refused) rather than turned into
// another ideal.
#pragma once

#include <cstring>
#include <vector>

#include "pelk/algo/drivers/division.h"
#include "pelk/algo/sugar/sugar.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

class BUS;

namespace sucre {

// How a driver call ended. An interrupted call returns what it had reached, a refused one the
// empty list.
enum class Outcome { finished, interrupted, refused };

template <class D> struct Drivers {
  using A = typename D::A;
  using S = typename D::S;
  using T = typename A::Term;
  using L = typename A::List;
  using Coef = typename A::Coef;
  using M = typename A::I::M;
  using Div = Division<A>;

  // The first outcome other than finished among the driver calls since the caller last took it: an
  // interruption stays visible after want_interupt is cleared for the next computation.
  static inline Outcome pending = Outcome::finished;
  static void inter_info();
  static inline void (*handler)(void) = &Drivers::inter_info;

  static void note(Outcome o) {
    if (o != Outcome::finished && pending == Outcome::finished)
      pending = o;
  }
  static Outcome take_outcome() {
    const Outcome o = pending;
    pending = Outcome::finished;
    return o;
  }

  // ---- Set-up ----

  static void init() { D::init_below(); }
  // The library entries set the variables before every request, and each set-up below takes fresh
  // cells: the chain is passed the same (n, m, k) again only when something below no longer holds
  // them (a package or the monomial type set up on its own since).
  static inline bool set_once = false;
  static inline unsigned last_set[3] = {0, 0, 0};
  static void set(unsigned n, unsigned m, unsigned k) {
    if (set_once && last_set[0] == n && last_set[1] == m && last_set[2] == k && D::holds(n, m))
      return;
    // A new monomial size makes the polynomial package build a new term pool; the old free list is
    // kept, so that the blocks the old pool took from the system stay the library's.
    static auto *retired = new std::vector<T *>; // never destroyed: it outlives every other static
    T *old_root = A::root_(), *old_z = A::z_();
    const unsigned old_words = A::last_Objet_();
    D::set_below(n, m, k);
    if (old_words != 0 && old_words != A::last_Objet_()) {
      retired->push_back(old_root);
      retired->push_back(old_z);
    }
    set_once = true;
    last_set[0] = n;
    last_set[1] = m;
    last_set[2] = k;
  }

  static void slave_computation(int) {}
  static void test() { Warning("No default test !\nTry `%s -help' for more information.\n", name_of_appli); }

  // ---- Bases ----

  static L *drop_zeros(L *l) { return A::delete_List_(nullptr, l); }

  // Minimal generators of the leading ideal's list: sorted greatest first, each element dropped
  // when a later one's leading monomial divides its own; the kept ones get a head cell.
  static L *pass1(L *l) {
    l = A::trier_List_(l, A::comp_List_);
    std::vector<L *> nodes;
    for (L *n = l; n; n = n->next)
      nodes.push_back(n);
    L *kept = nullptr;
    for (size_t k = nodes.size(); k-- > 0;) {
      L *n = nodes[k];
      bool divisible = false;
      for (L *m = kept; m && !divisible; m = m->next)
        divisible = M::divides(A::Degree_(m->poly->next), A::Degree_(n->poly));
      if (divisible)
        continue;
      n->poly = S::wrap(n->poly);
      n->next = kept;
      kept = n;
    }
    return kept;
  }

  // End of a basis computation: the interruption request is cleared for the next one, its trace
  // kept in the outcome.
  static Outcome settle(sugar::Ending ending) {
    const Outcome o =
        ending == sugar::Ending::interrupted || want_interupt ? Outcome::interrupted : Outcome::finished;
    want_interupt = 0;
    note(o);
    return o;
  }

  static L *groebner(L *l, int info1, int info2, BUS *bus, Outcome &outcome) {
    outcome = Outcome::finished;
    l = drop_zeros(l);
    if (!l)
      return nullptr;
    sugar::Ending ending = sugar::Ending::finished;
    if (want_mingbasis_only)
      l = pass1(l);
    else
      l = S::gbasis_(l, info1, info2, bus, ending);
    if (want_fake)
      l = pass1(A::trier_List_(S::strip_List(l), A::comp_List_));
    if (want_reduct)
      l = S::minGbasis_(l);
    else
      l = S::strip_List(l);
    outcome = settle(ending);
    if (want_differentiate_output && l) {
      L *r = l;
      for (L *n = l; n; n = n->next)
        r = A::cons_List_(A::differentiate_d(A::copy_(n->poly), 0), r);
      l = r;
    }
    return l;
  }

  static L *nr_groebner(L *l, int info1, int info2, BUS *bus, Outcome &outcome) {
    outcome = Outcome::finished;
    l = drop_zeros(l);
    if (!l)
      return nullptr;
    sugar::Ending ending = sugar::Ending::finished;
    l = S::Gbasis_(l, info1, info2, bus, ending);
    outcome = settle(ending);
    return l;
  }

  static L *groebner(L *l, int info1, int info2, BUS *bus) {
    Outcome o;
    return groebner(l, info1, info2, bus, o);
  }
  static L *groebner(L *l) { return groebner(l, 0, 0, nullptr); }
  static L *nr_groebner(L *l, int info1, int info2, BUS *bus) {
    Outcome o;
    return nr_groebner(l, info1, info2, bus, o);
  }

  // Information levels from option words: info1 counts "redcrit", info2 the other words "info".
  static L *call_groeb(L *l, const char *s1, const char *s2) {
    int info1 = 0, info2 = 0;
    for (const char *s : {s1, s2}) {
      if (std::strcmp(s, "redcrit") == 0)
        ++info1;
      else if (std::strcmp(s, "info") == 0)
        ++info2;
    }
    return groebner(l, info1, info2, nullptr);
  }
  static L *call_groeb(L *l, const char *s1) { return call_groeb(l, s1, ""); }

  // ---- Intersection and quotients ----

  static bool uses_variable0(L *l) {
    for (; l; l = l->next)
      for (T *t = l->poly; t; t = t->next)
        if (M::get(A::Degree_(t), 0) != 0)
          return true;
    return false;
  }

  static L *refuse(const char *what, L *a, L *b, Outcome &outcome) {
    Erreur("%s: the ideals must not involve variable 0 (the auxiliary variable) !\n", what);
    A::kill_all_List_(a);
    A::kill_all_List_(b);
    outcome = Outcome::refused;
    note(outcome);
    return nullptr;
  }

  // The intersection keeps the basis elements free of variable 0: that is the intersection only when
  // the order eliminates variable 0, which needs it alone in the first of two blocks. The
  // multi-modular build's single degree order never does.
  static bool order_refused(const char *what, L *a, L *b, Outcome &outcome) {
    if (M::first_block() == 1 && M::nb_var() > 1)
      return false;
    Erreur("%s: the order must hold variable 0 alone in a first block (two-block order) !\n", what);
    A::kill_all_List_(a);
    A::kill_all_List_(b);
    outcome = Outcome::refused;
    note(outcome);
    return true;
  }

  // Multiplies every monomial of p, free of variable 0, by variable 0.
  static T *times_t(T *p) {
    for (T *t = p; t; t = t->next)
      M::set(A::Degree_(t), 1, 0);
    return p;
  }

  static L *intersect(L *I, L *J, BUS *bus, Outcome &outcome) {
    outcome = Outcome::finished;
    if (uses_variable0(I) || uses_variable0(J))
      return refuse("intersect", I, J, outcome);
    if (order_refused("intersect", I, J, outcome))
      return nullptr;
    for (L *n = I; n; n = n->next)
      times_t(n->poly);
    for (L *n = J; n; n = n->next)
      n->poly = A::add__dd(n->poly, A::neg__d(times_t(A::copy_(n->poly))));
    L *joined = A::append_List_(I, J);
    if (want_quotient_display)
      return joined;
    return groebner(joined, 0, 0, bus, outcome);
  }

  static L *quotient(L *I, T *f, BUS *bus, Outcome &outcome) {
    outcome = Outcome::finished;
    L *F = A::cons_List_(f, nullptr);
    if (uses_variable0(I) || uses_variable0(F))
      return refuse("quotient", I, F, outcome);
    if (order_refused("quotient", I, F, outcome))
      return nullptr;
    L *kept = A::copy_List_(I);
    T *divisor = A::copy_(f);
    L *r = intersect(I, F, bus, outcome);
    // A partial intersection is no multiple of f: returned undivided.
    if (want_quotient_display || outcome != Outcome::finished) {
      A::kill_all_List_(kept);
      A::kill_all_(divisor);
      return r;
    }
    if (!r) {
      Output("#C Exact division\n");
      r = kept;
    } else {
      A::kill_all_List_(kept);
    }
    L *by = A::cons_List_(divisor, nullptr);
    for (L *n = r; n; n = n->next) {
      Coef mult;
      T *q;
      T *rest = Div::reclaiming_division(n->poly, by, mult, q);
      if (rest)
        Fatal("Erreur impossible dans quotient!\n");
      A::kill_all_(n->poly);
      n->poly = q;
    }
    A::kill_all_List_(by);
    return r;
  }

  static L *quotient(L *I, L *J, BUS *bus, Outcome &outcome) {
    outcome = Outcome::finished;
    if (uses_variable0(I) || uses_variable0(J))
      return refuse("quotient", I, J, outcome);
    if (order_refused("quotient", I, J, outcome))
      return nullptr;
    L *strict = want_quotient_strict ? A::copy_List_(I) : nullptr;
    if (!J) {
      A::kill_all_List_(I);
      return strict;
    }
    if (want_quotient_display && J->next)
      Fatal("Cas pas fait display I:(...,...)\n");
    Stderr("#C Step %d\n", 1);
    L *r = quotient(A::copy_List_(I), J->poly, bus, outcome);
    L *n = J->next;
    for (int k = 2; n && !want_quotient_display && outcome == Outcome::finished; n = n->next, ++k) {
      Stderr("#C Step %d\n", k);
      L *q = quotient(A::copy_List_(I), n->poly, bus, outcome);
      if (outcome != Outcome::finished) {
        A::kill_all_List_(q);
        n = n->next;
        break;
      }
      r = intersect(r, q, bus, outcome);
    }
    // Generators left unused after an early end go back to their pool.
    for (; n; n = n->next)
      A::kill_all_(n->poly);
    A::kill_all_List_(I);
    A::free_all_List_(J);
    if (outcome == Outcome::refused) {
      A::kill_all_List_(r);
      A::kill_all_List_(strict);
      return nullptr;
    }
    if (strict && r && !want_quotient_display && outcome == Outcome::finished) {
      Outcome g;
      L *G = groebner(strict, 0, 0, bus, g);
      strict = nullptr;
      if (g != Outcome::finished) {
        outcome = g;
      } else {
        L head;
        L *tail = &head;
        for (L *c = r; c;) {
          L *next = c->next;
          Coef u;
          c->poly = D::GC_normalForm(c->poly, G, u);
          if (c->poly)
            tail = tail->next = c;
          else
            A::kill_List_(c);
          c = next;
        }
        tail->next = nullptr;
        r = head.next;
      }
      A::kill_all_List_(G);
    }
    A::kill_all_List_(strict);
    return r;
  }

  // The outcome is kept for take_outcome only.
  static L *intersect(L *I, L *J, BUS *bus) {
    Outcome o;
    return intersect(I, J, bus, o);
  }
  static L *quotient(L *I, T *f, BUS *bus) {
    Outcome o;
    return quotient(I, f, bus, o);
  }
  static L *quotient(L *I, L *J, BUS *bus) {
    Outcome o;
    return quotient(I, J, bus, o);
  }

  // ---- Uses of the drivers by the division package ----

  // The square-free part of p, univariate in variable 0, as a one-element list.
  static L *squarefree(L *list) {
    T *p = list->poly;
    L *pair = A::cons_List_(A::differentiate_d(A::copy_(p), 0), A::cons_List_(A::copy_(p), nullptr));
    L *G = groebner(pair, 0, 0, nullptr);
    if (!G || G->next)
      Fatal("Cas pas prevu dans SquareFree !\n");
    T *q = Div::exact_quotient(p, G->poly);
    A::kill_all_List_(G);
    return A::cons_List_(q, nullptr);
  }

  // The reduced basis of linear polynomials, in the order the survivors came.
  static L *linear_groebner(L *l) {
    if (!l)
      return l;
    L *B = l, *last = l;
    L *rest = l->next;
    B->next = nullptr;
    B->poly = A::hMonic_(B->poly);
    while (rest) {
      L *n = rest;
      rest = rest->next;
      Coef u;
      n->poly = D::GC_normalForm(n->poly, B, u);
      if (n->poly) {
        n->poly = A::hMonic_(n->poly);
        n->next = nullptr;
        last = last->next = n;
      } else {
        A::kill_List_(n);
      }
    }
    for (L *n = B; n; n = n->next)
      D::fake_sugar(n->poly);
    return S::minGbasis_(B);
  }
};

template <class D> void Drivers<D>::inter_info() {
  Output("Groebner package ok\n");
  if (void (*h)(void) = S::Ops::handler)
    h();
}

} // namespace sucre
