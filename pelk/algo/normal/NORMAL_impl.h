// Generic bodies of the normal-form package (named interface in NORMAL.h), over the facade A of one
// polynomial instantiation and the facade S of the sugar package of the same build. Included by the
// per-build .cpp files only, after their build's sugar header.
#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

namespace normal {

// A: the polynomial's named interface, S: the sugar package's, of one build.
template <class A, class S> struct Normal {
  using T = typename A::Term;
  using L = typename A::List;
  using I = typename A::I;
  using M = typename I::M;
  using C = typename I::C;
  using Coef = typename C::Coef;
  static constexpr bool vectors = std::is_same_v<Coef, VGF>;

  // ---- head cells ----

  static void fake_sugar(T *&p) {
    T *h = A::new_();
    h->next = p;
    p = h;
  }
  static T *unhead(T *h) { return A::kill_(h); }
  static void head_all(L *B) {
    for (L *n = B; n; n = n->next)
      fake_sugar(n->poly);
  }
  static void unhead_all(L *B) {
    for (L *n = B; n; n = n->next)
      n->poly = unhead(n->poly);
  }

  // ---- reduction steps ----

  // p - (lc(p)/lc(g))*m*g, the inverse taken from the cache; scratch holds the monomial quotient.
  struct NonMonicStep {
    ReducerInverses *inverses;
    T *scratch;
    T *operator()(T *p, T *g) const {
      Coef k = C::alloc();
      C::mul(k, inverses->of(g), p->coef);
      C::neg(k, k);
      M::div(dmp::mono(scratch), dmp::mono(p), dmp::mono(g));
      return A::reduire_monic_(p, k, dmp::mono(scratch), g);
    }
  };

  // The sugar package's head and tail reductions with this step in place of its non-monic one, which
  // inverts the reducer's leading coefficient at every step and cannot report an unlucky prime.
  static T *head_reduce(T *p, L *R, const NonMonicStep &step) {
    while (p) {
      T *g = S::find_appropriate(p, R);
      if (!g || want_interupt)
        break;
      p = step(p, g);
    }
    return p;
  }
  static void reduce(T *h, L *R, const NonMonicStep &step) {
    h->next = head_reduce(h->next, R, step);
    if (!R)
      return;
    for (T *t = h->next; t && !want_interupt; t = t->next)
      t->next = head_reduce(t->next, R, step);
  }
  // Monic steps: the sugar package's own reductions.
  struct MonicStep {};
  static void reduce(T *h, L *R, MonicStep) { S::credPol(S::redPo_sugar(h, R), R); }

  static Coef one() { return C::one(); }

  // ---- the operations ----

  // Normal form of p by B with steps made by step (B already headed).
  template <class Step> static T *normal_form_headed(T *p, L *B, const Step &step) {
    fake_sugar(p);
    reduce(p, B, step);
    return unhead(p);
  }

  // The field step of the build: non-monic reducers in the multi-modular build, monic ones otherwise.
  template <class F> static auto with_build_step(L *B, F f) {
    if constexpr (vectors) {
      ReducerInverses own;
      ReducerInverses *cached = Request::for_basis(B);
      T *scratch = A::new_();
      auto r = f(NonMonicStep{cached ? cached : &own, scratch});
      A::kill_(scratch);
      return r;
    } else {
      return f(MonicStep{});
    }
  }

  static T *normal_form(T *p, L *B, Coef &u) {
    head_all(B);
    T *r = with_build_step(B, [&](const auto &step) { return normal_form_headed(p, B, step); });
    unhead_all(B);
    u = one();
    return r;
  }

  static T *monic_normal_form(T *p, L *B, Coef &u) {
    head_all(B);
    T *r = normal_form_headed(p, B, MonicStep{});
    unhead_all(B);
    u = one();
    return r;
  }

  // The cells of L keep their old pointers; the result holds the non-zero forms in reverse order.
  static L *list_normal_form(L *l, L *B) {
    head_all(B);
    L *r = nullptr;
    for (; l; l = l->next)
      if (T *nf = normal_form_headed(l->poly, B, MonicStep{}))
        r = A::cons_List_(nf, r);
    unhead_all(B);
    return r;
  }

  static T *reducible(T *p, L *B) {
    if (!p)
      return nullptr;
    head_all(B);
    T *g = S::find_appropriate(p, B);
    unhead_all(B);
    return g;
  }

  static T *two_multipliers(T *p, L *B, Coef &u, Coef &u2) {
    T *r = normal_form(p, B, u);
    u2 = one();
    return r;
  }

  // Only the result's vectors and the multiplier survive, packed at the start of the stretch the
  // reductions used; the inverses of the call go with the rest.
  static T *reclaiming_normal_form(T *p, L *B, Coef &u) {
    if constexpr (vectors) {
      Garbage_State state;
      save_gb_state_VGF(&state);
      T *r;
      {
        // Hides a request's cache: inverses made here are released below with the rest.
        Request own(nullptr, nullptr);
        r = normal_form(p, B, u);
      }
      restore_gb_state_VGF(&state);
      A::glisser_(u, r, nullptr);
      return r;
    } else {
      return normal_form(p, B, u);
    }
  }

  // Horner's scheme in the last variable x: acc := NF(acc*x^d + t) term by term, d the drop of the
  // exponent of x between consecutive terms, then acc := NF(acc*x^e) with e that of the last term, so
  // that the result is the normal form of p itself. The terms are taken by falling exponent of x (in
  // their order otherwise), which is their own order for a polynomial in x alone; any other
  // polynomial is regrouped first, as its exponents of x may rise along the term order.
  static T *horner_normal_form(T *p, L *B, Coef &u) {
    Stderr("polynome de degree total %d\n", p ? int(M::degree(dmp::mono(p))) : 0);
    const unsigned x = M::nb_var() - 1;
    T *xm = A::new_();
    M::one(dmp::mono(xm));
    M::set(dmp::mono(xm), 1, x);
    p = by_falling_exponent(p, x);
    head_all(B);
    T *acc = with_build_step(B, [&](const auto &step) {
      auto rotate = [&](T *a, int d) {
        for (int i = 0; i < d; ++i)
          A::rotate__d(dmp::mono(xm), a);
      };
      auto reduced = [&](T *a) { return normal_form_headed(a, B, step); };
      T *a = nullptr;
      int e = 0;
      for (bool first = true; p; first = false) {
        T *t = p;
        p = p->next;
        t->next = nullptr;
        const int et = int(M::get(dmp::mono(t), x));
        if (!first) {
          const int d = e - et;
          if (d != 1)
            Stderr("Rotate by X^%d\n", d);
          rotate(a, d);
        }
        M::set(dmp::mono(t), 0, x);
        a = reduced(A::add__dd(a, t));
        e = et;
      }
      if (e > 0) {
        if (e != 1)
          Stderr("Rotate by X^%d\n", e);
        rotate(a, e);
        a = reduced(a);
      }
      return a;
    });
    unhead_all(B);
    A::kill_(xm);
    u = one();
    return acc;
  }

  // The set-up chain: the sugar package, and through it the polynomial type.
  static void set(unsigned n, unsigned m, unsigned k) { S::set_(n, m, k); }
  static void init() { S::init_(); }

  static T *by_falling_exponent(T *p, unsigned x) {
    std::vector<T *> terms;
    bool falling = true;
    for (T *t = p; t; t = t->next) {
      falling = falling && (terms.empty() || M::get(dmp::mono(terms.back()), x) >= M::get(dmp::mono(t), x));
      terms.push_back(t);
    }
    if (falling)
      return p;
    std::stable_sort(terms.begin(), terms.end(),
                     [x](T *a, T *b) { return M::get(dmp::mono(a), x) > M::get(dmp::mono(b), x); });
    for (size_t i = 0; i + 1 < terms.size(); ++i)
      terms[i]->next = terms[i + 1];
    terms.back()->next = nullptr;
    return terms.front();
  }

  static L *fglm_placeholder(L *l) {
    Warning("FGLM pas fait !\n");
    return l;
  }

  static void info(const char *first) {
    Output("%s", first);
    if (void (*h)(void) = dmp::State<I>::handler)
      h();
    Output("Pas d'infos pour le moment !\n");
  }
  static void info_normal() { info("Forme Normale\n"); }
  static void info_fglm() { info("Algebre lineaire rapide\n"); }
};

} // namespace normal
