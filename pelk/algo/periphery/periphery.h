// Symmetric test systems with their divided differences, the parametric multiplication matrix and the
// n-body elimination, in both builds. Generic over the drivers' facade Drv (api_SUCRE__DMP__M__C): its
// links give the polynomial facade and the reclaiming normal form, Drv itself the exact quotient. Each
// build's .cpp instantiates the bodies and defines the named entries of periphery/PERIPH.h.
#pragma once

#include <algorithm>
#include <vector>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"

// Set by fast_exquo when a remainder was allowed and met.
extern int exquo_except;

namespace periph {

// Builds polynomial test systems as linked term lists and runs two eliminations on such lists.
// type1 to type3 multiply squared differences, and problem1 turns exact quotients of their
// differences into symmetrized divided differences. construct_Matrix takes the standard monomials
// of G, computes a relation for each and expands it into a matrix row reduced by H.
// traitement_nbody multiplies by Z modulo Q through multZ, divides by dQ through fast_exquo and
// replaces powers of x_0 by power sums through toP. A null pointer is the zero polynomial, and
// arguments of __d and __dd calls are consumed, so a polynomial needed again is copied first.
template <class Drv> struct Periphery {
  using Links = typename Drv::Links;
  using A = typename Links::A;
  using T = typename A::Term;
  using L = typename A::List;
  using LL = typename A::ListList;
  using Coef = typename A::Coef;
  using C = typename A::I::C;
  using M = typename A::I::M;

  // The integer v as a coefficient of its own (modulo each prime).
  static Coef constant(long v) {
    // set_ui takes an unsigned value, so the magnitude is stored first and negated afterwards: -5
    // is stored as 5 and then negated. The magnitude must fit in 32 bits, since the cast drops
    // higher bits.
    Coef c = C::alloc();
    C::set_ui(c, static_cast<uint32_t>(v < 0 ? -v : v));
    if (v < 0)
      C::neg(c, c);
    return c;
  }
  static T *number(long v) {
    // Zero has no term. A caller that writes into the returned term, as monomial does, must
    // therefore pass a nonzero v.
    if (v == 0)
      return nullptr;
    T *t = A::new_();
    t->coef = constant(v);
    M::one(A::Degree_(t));
    t->next = nullptr;
    return t;
  }

  // The term stores a without duplicating it, so a caller that still needs the coefficient must
  // pass a C::dup of it.
  static T *X(int i, Coef a) {
    T *t = A::new_();
    t->coef = a;
    M::one(A::Degree_(t));
    M::set(A::Degree_(t), 1, static_cast<unsigned>(i));
    t->next = nullptr;
    return t;
  }
  static T *var(int i) { return X(i, constant(1)); }
  // (v - b)^2 as (v - b)(v - b), b consumed.
  static T *square_diff(T *v, T *b) {
    // v is consumed as well as b. A null b is the number 0 and gives v^2, which type3 uses.
    T *d = A::add__dd(v, A::neg__d(b));
    T *s = A::mult_(d, d);
    A::kill_all_(d);
    return s;
  }

  // prod_i f_i + sum_i prod_{j != i} f_j over the n factors f_i (consumed); zero for none.
  static T *product_and_cofactors(std::vector<T *> f) {
    // Two factors f and g give f*g + g + f. A single factor f gives f + 1, because the product of
    // no cofactors is one.
    if (f.empty())
      return nullptr;
    T *all = A::one_();
    for (T *g : f)
      all = A::mult__dd(all, A::copy_(g));
    for (size_t i = 0; i < f.size(); ++i) {
      T *co = A::one_();
      for (size_t j = 0; j < f.size(); ++j)
        if (j != i)
          co = A::mult__dd(co, A::copy_(f[j]));
      all = A::add__dd(all, co);
    }
    for (T *g : f)
      A::kill_all_(g);
    return all;
  }

  static unsigned nb_vars() { return M::nb_var(); }

  // For n = 1 the nodes are 0 and 1 and the result is (x_0 - 1)^2 + x_0^2. At x_0 = 0 or x_0 = 1
  // just the summand that omits that node survives, since the others contain its vanishing square;
  // the exact quotients in problem1 depend on this.
  static T *type1(unsigned n) {
    // The nodes 0, 1, x_1, ..., x_{n-1}; the sum over a of prod_{b != a} (x_0 - b)^2.
    std::vector<T *> nodes{nullptr, number(1)};
    for (unsigned i = 1; i < n; ++i)
      nodes.push_back(var(static_cast<int>(i)));
    std::vector<T *> f;
    for (T *b : nodes)
      f.push_back(square_diff(var(0), A::copy_(b)));
    T *sum = nullptr;
    for (size_t a = 0; a < f.size(); ++a) {
      T *prod = A::one_();
      for (size_t b = 0; b < f.size(); ++b)
        if (b != a)
          prod = A::mult__dd(prod, A::copy_(f[b]));
      sum = A::add__dd(sum, prod);
    }
    for (size_t i = 0; i < f.size(); ++i) {
      A::kill_all_(f[i]);
      A::kill_all_(nodes[i]);
    }
    return sum;
  }
  // With sym set the result is converted by tosym__d. problem1 needs the plain form too, because
  // it subtracts it from type1, which is not converted.
  static T *type2(unsigned n, Boolean sym) {
    std::vector<T *> f;
    for (unsigned i = 0; i < n; ++i)
      f.push_back(square_diff(var(static_cast<int>(i)), number(1)));
    T *p = product_and_cofactors(f);
    return sym ? A::tosym__d(p) : p;
  }
  static T *type3(unsigned n, Boolean sym) {
    std::vector<T *> f;
    for (unsigned i = 0; i < n; ++i)
      f.push_back(square_diff(var(static_cast<int>(i)), nullptr));
    T *p = product_and_cofactors(f);
    return sym ? A::tosym__d(p) : p;
  }

  // (t - t')/(x_i - x_j), t' being t with the exponents of x_i and x_j exchanged: a chain already in
  // decreasing term order, since its terms differ only in x_i and x_j at a fixed total of both.
  static T *diff_divis_mon(T *t, int i, int j, T *&last) {
    const unsigned a = M::get(A::Degree_(t), static_cast<unsigned>(i));
    const unsigned b = M::get(A::Degree_(t), static_cast<unsigned>(j));
    last = nullptr;
    if (a == b)
      return nullptr;
    // The terms are emitted with falling exponent of x_i and rising exponent of x_j, and this is
    // decreasing term order on condition that x_i comes before x_j.
    if (i > j)
      Fatal("Not implemented i>j in diff_divis_mon\n");
    // For t = 3*x_0^4*x_1 and the pair (0, 1), lo is 1 and d is 3, giving 3*x_0^3*x_1 +
    // 3*x_0^2*x_1^2 + 3*x_0*x_1^3. When a < b the same terms appear with the opposite sign.
    const unsigned lo = std::min(a, b), d = a > b ? a - b : b - a;
    Coef kappa = C::dup(t->coef);
    if (a < b)
      C::neg(kappa, kappa);
    T *head = nullptr, **tail = &head;
    for (unsigned s = 0; s < d; ++s) {
      T *c = A::new_();
      // The first term takes kappa itself and later ones take duplicates, so each term owns its
      // coefficient. d is at least 1 here, so kappa always finds an owner.
      c->coef = s == 0 ? kappa : C::dup(kappa);
      M::copy(A::Degree_(c), A::Degree_(t));
      M::set(A::Degree_(c), lo + d - 1 - s, static_cast<unsigned>(i));
      M::set(A::Degree_(c), lo + s, static_cast<unsigned>(j));
      c->next = nullptr;
      *tail = c;
      tail = &c->next;
      last = c;
    }
    return head;
  }

  // The divided difference of p (consumed) in x_0, x_k.
  static T *divided_difference(T *p, int k) {
    T *r = nullptr, *last;
    // The quotient is linear in p, so it can be summed term by term. The terms of p are merely
    // read, and p is freed afterwards.
    for (T *t = p; t; t = t->next)
      r = A::add__dd(r, diff_divis_mon(t, 0, k, last));
    A::kill_all_(p);
    return r;
  }

  // Prepends n polynomials to l, one for each order k from 0 to n - 1, so the highest order ends
  // up first. p is consumed, also when n is 0. At step k it has been through k divided
  // differences, in x_0 with x_1 up to x_k, and is summed over the choices of k + 1 variables.
  static L *diff_divisee(T *p, unsigned n, L *l) {
    if (n == 0) {
      A::kill_all_(p);
      return l;
    }
    constexpr unsigned room = 499;
    for (unsigned k = 0; k < n; ++k) {
      if (k >= 1 && p)
        p = divided_difference(p, static_cast<int>(k));
      Stderr(" degree %d length=%d\n", A::totalDegree(p), static_cast<int>(A::size_(p)));
      T *e = nullptr;
      if (k < n - 1) {
        if (k + 1 > room)
          Fatal("Enumerta too small\n");
        // Subsets {E_0 < ... < E_k} of {0, ..., n-1} in lexicographic order.
        std::vector<unsigned> E(k + 1), perm(n);
        for (unsigned i = 0; i <= k; ++i)
          E[i] = i;
        for (;;) {
          for (unsigned i = 0; i < n; ++i)
            perm[i] = i;
          // The swaps must run from the largest index down; then perm[E[i]] ends up as i for each
          // i up to k. With n = 3 and E = {1, 2}, perm becomes {2, 0, 1}. Running upwards would
          // give {1, 2, 0} and lose that property.
          for (unsigned idx = k + 1; idx-- > 0;)
            std::swap(perm[idx], perm[E[idx]]);
          Stderr("tb= ");
          for (unsigned x : E)
            Stderr("%u ", x);
          Stderr("\n");
          e = A::add__dd(e, A::tosym__d(A::permut__d(A::copy_(p), perm.data())));
          unsigned i = k + 1;
          // Finds the last element that can still grow, E[i] being at most n - (k + 1) + i. For n
          // = 3 and k = 1, {0, 2} has its second element at the limit, so the first grows and the
          // next subset is {1, 2}.
          while (i-- > 0 && E[i] == n - (k + 1) + i) {
          }
          // When each element is at its limit, the final i-- wraps below zero, which marks the
          // last subset.
          if (i == static_cast<unsigned>(-1))
            break;
          ++E[i];
          for (unsigned j = i + 1; j <= k; ++j)
            E[j] = E[j - 1] + 1;
        }
      } else {
        // At the highest order the full set is the one subset left, so p is handed over without a
        // copy or permutation.
        e = A::tosym__d(p);
        p = nullptr;
      }
      l = A::cons_List_(e, l);
    }
    return l;
  }

  static L *problem1(L *) {
    const unsigned n = nb_vars();
    L *l = A::cons_List_(type2(n, 1), A::cons_List_(type3(n, 1), nullptr));
    T *t1 = type1(n);
    T *x0 = var(0);
    // Exact because both polynomials equal the product of x_j^2 for j >= 1 when x_0 = 0: the node
    // 0 kills the other summands of type1, and the factor x_0^2 kills the other parts of type3.
    T *q1 = Drv::exquo(A::add__dd(A::copy_(t1), A::neg__d(type3(n, 0))), x0);
    A::kill_all_(x0);
    l = diff_divisee(q1, n, l);
    T *x0_minus_1 = A::add__dd(var(0), number(-1));
    // The same argument at x_0 = 1: both sides reduce to the product of (x_j - 1)^2 for j >= 1. t1
    // is copied again because the last diff_divisee call consumes it.
    T *q2 = Drv::exquo(A::add__dd(A::copy_(t1), A::neg__d(type2(n, 0))), x0_minus_1);
    A::kill_all_(x0_minus_1);
    l = diff_divisee(q2, n, l);
    return diff_divisee(t1, n, l);
  }

  // Clears the exponents of the second block (first false: of the first block).
  static void keep_block(typename A::Word *m, bool first) {
    // Variables 0 to b - 1 form the first block and the remaining ones the second.
    const unsigned b = M::first_block();
    for (unsigned v = first ? b : 0; v < (first ? M::nb_var() : b); ++v)
      M::set(m, 0, v);
  }

  // The relation of a standard monomial m: x_k*m alone when it is standard, else x_k*m - NF(x_k*m)
  // made monic; zero when x_k*m lies in the ideal, which gives m a zero row.
  static T *relation(T *m, unsigned k, L *G) {
    T *t = A::new_();
    t->coef = C::one();
    M::copy(A::Degree_(t), A::Degree_(m));
    M::set(A::Degree_(t), M::get(A::Degree_(m), k) + 1, k);
    t->next = nullptr;
    Coef u;
    T *nf = Links::GC_normalForm(A::copy_(t), G, u);
    if (!nf) {
      A::kill_all_(t);
      return nullptr;
    }
    // A standard monomial is its own normal form up to a coefficient, so comparing leading
    // monomials is enough. The unscaled t is returned, with coefficient one.
    if (M::eq(A::Degree_(nf), A::Degree_(t))) {
      A::kill_all_(nf);
      return t;
    }
    // nf is congruent to u*t modulo G, so nf - u*t lies in the ideal. Its leading monomial is that
    // of t, and making it monic gives t - nf/u, the form row expects.
    return A::hMonic_(A::add__dd(nf, A::neg__d(A::scal_(u, t))));
  }

  // Row of the relation r (consumed): entry j the coefficient of m_j in NF(x_k*m_i), a polynomial of
  // the second block reduced by H.
  static L *row(T *r, T *E, unsigned D, L *H) {
    std::vector<T *> entry(D, nullptr);
    // A relation with several terms is t - NF(t); negating it and dropping the lead leaves NF(t).
    // A single term is a standard monomial and is kept as it is, and a null r falls through to a
    // zero row.
    if (r && r->next) {
      r = A::neg__d(r);
      T *lead = r;
      r = r->next;
      lead->next = nullptr;
      A::kill_all_(lead);
    }
    T *block1 = A::new_();
    block1->next = nullptr;
    while (r) {
      T *t = r;
      r = r->next;
      t->next = nullptr;
      M::copy(A::Degree_(block1), A::Degree_(t));
      keep_block(A::Degree_(block1), true);
      unsigned j = 0;
      T *m = E;
      // The position of the first-block part in E is the column. E must therefore stay unchanged
      // and in the same order for each row of the matrix.
      for (; m && !M::eq(A::Degree_(m), A::Degree_(block1)); m = m->next)
        ++j;
      if (!m) {
        block1->coef = C::one();
        Fortran << "exponent " << block1 << " not found\n";
        Fatal("bug\n");
      }
      // What remains of t is its coefficient and second-block part. With x_0 in the first block
      // and x_2 in the second, 5*x_0*x_2 adds 5*x_2 to the column of x_0.
      keep_block(A::Degree_(t), false);
      entry[j] = A::add__dd(entry[j], t);
    }
    A::kill_(block1);
    L *out = nullptr;
    for (unsigned j = D; j-- > 0;) {
      if (entry[j]) {
        Coef u;
        entry[j] = Links::GC_normalForm(entry[j], H, u);
        // A multiplier other than one would scale this entry alone and put it out of step with the
        // rest of its row, so the run stops.
        if (!C::is_one(u))
          Fatal("Cas pas encore faire dans construct_Matrix\n");
      }
      out = A::cons_List_(entry[j], out);
    }
    return out;
  }

  static LL *construct_Matrix(L *G, L *H, unsigned &D) {
    T *E = A::escalier_block1_(G);
    D = A::size_(E);
    Fortran << "#C Escalier " << E << "\n";
    // The polynomials of G and H are made monic in place, so the caller's lists change. This has
    // to happen before the normal forms below are taken.
    for (L *g = G; g; g = g->next)
      A::hMonic_(g->poly);
    for (L *h = H; h; h = h->next)
      A::hMonic_(h->poly);
    // The matrix is that of multiplication by the last variable of the first block, so that block
    // must not be empty.
    const unsigned k = M::first_block() - 1;
    std::vector<T *> relations;
    for (T *m = E; m; m = m->next) {
      relations.push_back(relation(m, k, G));
      if (want_pipe2)
        Stderr("+");
    }
    if (want_pipe2)
      Stderr("\n");
    LL *result = nullptr;
    // Rows are prepended, so going backwards leaves them in the order of E. E is freed after the
    // loop because row looks its columns up there.
    for (size_t i = relations.size(); i-- > 0;) {
      result = A::cons_List_List_(row(relations[i], E, D, H), result);
      if (want_pipe2)
        Stderr("*");
    }
    if (want_pipe2)
      Stderr("\n");
    A::kill_all_(E);
    return result;
  }
  // ---- n-body elimination ----

  static unsigned x0_of(T *t) { return M::get(A::Degree_(t), 0); }
  static unsigned terms(T *p) { return A::size_(p); }
  // Leaves p intact, unlike sum, diff and times, which consume both operands.
  static T *scaled(long k, T *p) { return A::copy_scal_(constant(k), p); }
  static T *sum(T *p, T *q) { return A::add__dd(p, q); }
  static T *diff(T *p, T *q) { return A::add__dd(p, A::neg__d(q)); }
  static T *times(T *p, T *q) {
    // Both operands are freed below, so p and q must be separate lists; a square needs a copy.
    T *r = A::mult_(p, q);
    A::kill_all_(p);
    A::kill_all_(q);
    return r;
  }
  // The leading run of p whose terms satisfy same, cut off; p keeps the rest.
  template <class Same> static T *cut_run(T *&p, Same same) {
    T *head = nullptr, **tail = &head;
    while (p && same(p)) {
      *tail = p;
      tail = &p->next;
      p = p->next;
    }
    *tail = nullptr;
    return head;
  }
  static T *without_lead(T *p) { return p ? A::copy_(p->next) : nullptr; }

  // Replaces x_0^k by entry k of P, consuming t. With P built for d = 5, entry 2 is -2*x_4, so
  // 3*x_0^2 becomes -6*x_4. Terms are taken in runs of equal k, so that each run costs one
  // multiplication.
  static T *toP(T *t, L *P) {
    if (!P)
      Fatal("toP: the power-sum list is empty\n");
    T *acc = nullptr;
    while (t) {
      const unsigned k = x0_of(t);
      T *run = cut_run(t, [k](T *c) { return x0_of(c) == k; });
      for (T *c = run; c; c = c->next)
        M::set(A::Degree_(c), 0, 0);
      L *at = P;
      for (unsigned i = 0; i < k && at; ++i)
        at = at->next;
      if (!at)
        Fatal("Can't find index %u in list\n", A::size_List_(P) + 1);
      // A null entry is a zero power sum, as for k = 1, and its run is dropped.
      if (at->poly)
        acc = sum(acc, times(run, A::copy_(at->poly)));
      else
        A::kill_all_(run);
    }
    return acc;
  }

  // Rewrites the terms with x_0^e by the tail of R. For R = -(x_0^e + q), a term c*x_0^e becomes
  // -c*q. One leading run is treated, so t must be ordered by x_0 first and hold no higher power
  // than e.
  static T *fast_reduction(T *t, T *R) {
    const unsigned e = x0_of(R);
    T *run = cut_run(t, [e](T *c) { return x0_of(c) == e; });
    if (!run)
      return t;
    for (T *c = run; c; c = c->next)
      M::set(A::Degree_(c), 0, 0);
    return sum(t, times(run, without_lead(R)));
  }

  // Divides t by l times the monic divisor in x_1, where D is that divisor negated, so adding top
  // times the tail of D performs the subtraction. For t = x_1^2 - 1, D = -x_1 + 1 and l = 1, the
  // first round yields x_1 and leaves x_1 - 1, the second yields 1 and leaves zero: the quotient
  // is x_1 + 1.
  static T *fast_exquo(T *t, T *D, Coef l, int flag) {
    if (flag)
      exquo_except = 0;
    const unsigned eD = M::get(A::Degree_(D), 1);
    T *res = nullptr;
    while (t) {
      unsigned e = 0;
      for (T *c = t; c; c = c->next)
        e = std::max(e, M::get(A::Degree_(c), 1));
      if (eD > e) {
        if (!flag)
          Fatal("Not exact quotient in fast_exquo !\n");
        // The partial quotient is dropped and the unfinished t is returned, so a caller passing
        // flag must read exquo_except before using the result as a quotient.
        exquo_except = 1;
        A::kill_all_(res);
        return t;
      }
      T *top = nullptr, **top_tail = &top, *others = nullptr, **others_tail = &others;
      while (t) {
        T *c = t;
        t = t->next;
        // The terms are split without reordering, so both chains stay in term order.
        T **&tail = M::get(A::Degree_(c), 1) == e ? top_tail : others_tail;
        *tail = c;
        tail = &c->next;
      }
      *top_tail = *others_tail = nullptr;
      if (!top)
        Fatal("Impossible dans fast_exquo1\n");
      for (T *c = top; c; c = c->next)
        M::set(A::Degree_(c), e - eD, 1);
      res = sum(res, A::copy_(top));
      t = sum(others, times(top, without_lead(D)));
    }
    return A::inv_scal_(l, res);
  }

  // Horner's scheme in x_0: Z = (z0, z1, z2) gives (z0*x_0^2 + z1*x_0 + z2)*a modulo R. Reducing
  // after each shift keeps the power of x_0 low enough for the single pass of fast_reduction. a
  // and Z are left intact, and u is written just when S is given.
  static T *multZ(T *a, T *R, T *S, L *Z, Coef &u) {
    if (!Z || !Z->next)
      Fatal("multZ: the list Z must hold at least two polynomials\n");
    T *x0 = var(0);
    unsigned count = 0;
    if (want_pipe2)
      Stderr("[%u]", count);
    T *t = sum(A::shift_(A::Degree_(x0), A::mult_(Z->poly, a)), A::mult_(Z->next->poly, a));
    if (want_pipe2)
      Stderr("[%u]", ++count);
    t = fast_reduction(t, R);
    for (L *z = Z->next->next; z; z = z->next) {
      t = sum(A::shift_(A::Degree_(x0), t), A::mult_(z->poly, a));
      if (want_pipe2)
        Stderr("[%u]", ++count);
      t = fast_reduction(t, R);
    }
    if (want_pipe2)
      Stderr("[%u]", ++count);
    if (S) {
      L *s = A::cons_List_(S, nullptr);
      t = Links::GC_normalForm(t, s, u);
      A::kill_List_(s);
    }
    if (want_pipe2)
      Stderr("\n");
    A::kill_all_(x0);
    return t;
  }

  // c * prod of the variables (index, exponent).
  static T *monomial(long c, std::initializer_list<std::pair<unsigned, unsigned>> vars) {
    // c must be nonzero, since number(0) has no term to write to. A variable listed twice keeps
    // its last exponent; the exponents are not added.
    T *t = number(c);
    for (auto [v, e] : vars)
      M::set(A::Degree_(t), e, v);
    return t;
  }

  // The power sums p_2 ... p_min(d,7) of the roots, in s_j = x_{d-j}; the label printed with each.
  static T *power_sum(unsigned k, unsigned d) {
    // These are Newton's identities for roots of sum zero, with s_j the elementary symmetric
    // function of degree j + 1. For d = 5, p_2 is -2*x_4 and p_3 is 3*x_3.
    auto s = [d](unsigned j) { return d - j; };
    switch (k) {
    case 2:
      return monomial(-2, {{s(1), 1}});
    case 3:
      return monomial(3, {{s(2), 1}});
    case 4:
      return sum(monomial(-4, {{s(3), 1}}), monomial(2, {{s(1), 2}}));
    case 5:
      return sum(monomial(5, {{s(4), 1}}), monomial(-5, {{s(1), 1}, {s(2), 1}}));
    case 6:
      return sum(sum(monomial(-6, {{s(5), 1}}), monomial(6, {{s(1), 1}, {s(3), 1}})),
                 sum(monomial(-2, {{s(1), 3}}), monomial(3, {{s(2), 2}})));
    default:
      return sum(sum(monomial(7, {{s(6), 1}}), monomial(-7, {{s(1), 1}, {s(4), 1}})),
                 sum(monomial(7, {{s(1), 2}, {s(2), 1}}), monomial(-7, {{s(2), 1}, {s(3), 1}})));
    }
  }

  // Over 100 lines: the equations of degrees 5 to 7 are one traced derivation over the same pZ, pXZ, dQ.
  static L *traitement_nbody(T *Q, T *dQ, L *Z) {
    const unsigned d = x0_of(Q);
    Fortran << "==================== " << d << " ====================\n";
    Fortran << "bQ:=" << Q << ":\n";
    T *NQ = A::neg__d(Q);
    Fortran << "#C -Q=" << NQ << "\n";
    // The leading coefficient is saved before hMonic_ normalizes it away. Afterwards l*Mq equals
    // -dQ, which the divisions and the eq3 and eq5 formulas use.
    Coef l = C::dup(dQ->coef);
    T *Mq = A::neg__d(A::hMonic_(dQ));
    Coef u;
    // Consumes a, so intermediate results needed later are passed as copies.
    auto mZ = [&](T *a) {
      T *r = multZ(a, NQ, nullptr, Z, u);
      A::kill_all_(a);
      return r;
    };
    auto by_dQ = [&](T *a) { return fast_exquo(a, Mq, l, 0); };
    auto mark = [](const char *format, T *p) {
      if (want_pipe2)
        Stderr(format, terms(p));
    };
    T *pZ = mZ(number(1));
    mark("{pZ=%u}", pZ);
    T *pXZ = mZ(var(0));
    mark("{pXZ=%u}", pXZ);
    // toP finds entries by position: entry 0 is the number of roots d and entry 1 their zero sum.
    // The loop below must append p_2, p_3 and so on without a gap.
    L *P = A::cons_List_(number(d), A::cons_List_(nullptr, nullptr));
    L *P_last = P->next;
    const char *labels[] = {"#C p2:=", "#C p3:=", "#C p4:=", "#C p5:=", "#C p6:=", "#C p7:="};
    auto print_dQ_pZ = [&] {
      Fortran << "bdQ:= " << Mq << ":\n";
      Fortran << "bpZ:= " << pZ << ":\n";
    };
    bool printed = false;
    for (unsigned k = 2; k <= std::min(d, 7u); ++k) {
      T *pk = power_sum(k, d);
      Fortran << labels[k - 2] << pk << ";\n";
      P_last = P_last->next = A::cons_List_(pk, nullptr);
      if (d == 6 && k == 6) {
        print_dQ_pZ();
        printed = true;
        break;
      }
    }
    if (!printed)
      print_dQ_pZ();
    auto tP = [&](T *a) { return toP(a, P); };
    auto cp = [](T *a) { return A::copy_(a); };
    L *result = nullptr;
    auto push = [&](T *eq) { result = A::cons_List_(eq, result); };
    if (d == 5) {
      T *pXZ2 = mZ(cp(pXZ));
      Fortran << "pXZ2:= " << pXZ2 << ":\n";
      T *q2 = by_dQ(pXZ2);
      mark("{pXZ2}", q2);
      T *eq2 = tP(cp(q2));
      mark("{eq2}", eq2);
      T *pZ2 = by_dQ(mZ(cp(pZ)));
      mark("{pZ2}", pZ2);
      T *pXZ3 = mZ(cp(q2));
      mark("{pXZ3}", pXZ3);
      // The second summand is -7*dQ*pZ2, so after the division eq3 is 2*toP(pXZ3)/dQ - 7*toP(pZ2).
      // Combining both before dividing takes a single exact division.
      T *eq3 = by_dQ(tP(sum(scaled(2, pXZ3), times(A::scal_(l, scaled(7, pZ2)), cp(Mq)))));
      mark("{eq3}", eq3);
      T *pXZ4 = by_dQ(mZ(cp(pXZ3)));
      mark("{pXZ4=%u}", pXZ4);
      T *pZ3 = mZ(cp(pZ2));
      mark("{pZ3=%u}", pZ3);
      T *eq4 = tP(diff(pXZ4, scaled(3, pZ3)));
      mark("{eq4=%u}", eq4);
      push(eq2), push(eq3), push(eq4);
      for (T *x : {q2, pZ2, pXZ3, pZ3})
        A::kill_all_(x);
    } else if (d == 6 || d == 7) {
      // The two degrees differ in where the divisions by dQ fall and in their constants.
      const bool seven = d == 7;
      T *pXZ2 = mZ(cp(pXZ));
      T *q2;
      if (seven) {
        q2 = by_dQ(pXZ2);
        mark("{pXZ2=%u}", q2);
      } else {
        mark("{pXZ2=%u}", pXZ2);
        q2 = by_dQ(pXZ2);
        mark("{pXZ2/dQ=%u}", q2);
      }
      T *eq2 = tP(cp(q2));
      mark(seven ? "{eq2=%u}" : "{eq2}", eq2);
      T *pZ2 = by_dQ(mZ(cp(pZ)));
      mark(seven ? "{pZ2=%u}" : "{pZ2}/dQ=%u", pZ2);
      T *pXZ3 = mZ(cp(q2));
      mark("{pXZ3=%u}", pXZ3);
      T *eq3 = by_dQ(tP(sum(scaled(2, pXZ3), times(A::scal_(l, scaled(seven ? 11 : 9, pZ2)), cp(Mq)))));
      mark(seven ? "{eq3=%u}" : "{eq3}", eq3);
      T *pXZ4 = by_dQ(mZ(cp(pXZ3)));
      mark(seven ? "{pXZ4=%u}" : "{pXZ4}", pXZ4);
      T *pZ3 = mZ(cp(pZ2));
      mark(seven ? "{pZ3=%u}" : "{pZ3}", pZ3);
      T *eq4 = tP(diff(cp(pXZ4), scaled(seven ? 5 : 4, pZ3)));
      mark(seven ? "{eq4=%u}" : "{eq4}", eq4);
      T *pXZ5 = mZ(cp(pXZ4));
      mark(seven ? "{pXZ5=%u}" : "{pXZ5}", pXZ5);
      T *pZ4 = by_dQ(mZ(cp(pZ3)));
      mark(seven ? "{pZ4=%u}" : "{pZ4}", pZ4);
      T *square = tP(cp(pZ2));
      square = times(cp(square), square);
      T *eq5 = by_dQ(
          sum(times(sum(square, tP(scaled(seven ? 9 : 7, pZ4))), A::scal_(l, cp(Mq))), tP(scaled(2, pXZ5))));
      mark(seven ? "{eq5=%u}" : "{eq5}", eq5);
      push(eq2), push(eq3), push(eq4), push(eq5);
      if (seven) {
        T *pXZ6 = mZ(pXZ5);
        // mZ has consumed the polynomial, so the pointer is cleared to keep the final loop from
        // freeing it twice; pZ4 is treated likewise.
        pXZ5 = nullptr;
        mark("{pXZ6=%u}", pXZ6);
        T *a = tP(pXZ6);
        mark("{toP(pXZ6)=%u}", a);
        a = by_dQ(a);
        mark("{toP(pXZ6)} divisible par dQ=%u}", a);
        T *pZ5 = mZ(pZ4);
        pZ4 = nullptr;
        mark("{pZ5=%u}", pZ5);
        T *eq6 = diff(diff(a, A::scal_(constant(4), tP(pZ5))), times(tP(cp(pZ2)), tP(cp(pZ3))));
        push(eq6);
      }
      for (T *x : {pXZ4, q2, pZ2, pXZ3, pZ3, pXZ5, pZ4})
        A::kill_all_(x);
    }
    if (want_pipe2)
      Stderr("\n");
    A::kill_all_(pZ);
    A::kill_all_(pXZ);
    A::kill_all_(NQ);
    A::kill_all_(Mq);
    A::kill_all_List_(P);
    return result;
  }

  static L *traitement_nbody_new(T *, T *, L *) { return nullptr; }
};

} // namespace periph
