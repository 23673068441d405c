/*
 * Computes the Hilbert series numerator, dimension and degree of a monomial ideal given by leading
 * monomials or raw exponent vectors. The generators are made minimal and stored as packed cells; a
 * recursion consumes them, splitting until closed forms apply, and leaves the numerator as a
 * linked series. Repeated division by 1 - T then gives the reduced numerator, the dimension from
 * the number of divisions and the degree from the coefficient sum. Variable count, cell width and
 * split counters are globals, so the cell pool must be set up before cells are built, and
 * computations must not overlap.
 */
#include "pelk/algo/hilbert/hilbert.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#if PELK_VGF
#include "pelk/algo/drivers/SUCRE__DMP__BigDexp__VGF.h"
#endif
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/dmp/dmp_impl.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/protocol.h"
#include "pelk/runtime/timers.h"

namespace PELK_SERVER_NS {

// A nonzero value lets start_Hilbert print timings and split counts, unless want_quiet is set.
int verboselevel = 1;
unsigned stair_nb_var = 0;
// The number of exponent words in a cell. The lane helpers loop over it, so cells made under
// another width must not be mixed in.
unsigned stair_words = 0;
// start_Hilbert zeroes these three; Hilb_reduc adds one to the first for each successful division,
// and the dimension is computed from it.
int PK(count) = 0, PK(pourf_v) = 0, PK(pourf_h) = 0;

// ---- pools ---------------------------------------------------------------------------------------

const char *const cogen::pool_name = "staircase";
const char *const univarpoly::pool_name = "Hilb_Poly";

#define HILB_POOL_DEFINE(how, ret, op, P, params, gen, args) DMP_DEFINE_C(ret, PK(op##P), params, gen, args)
DMP_POOL_LIST_FAMILY(HILB_POOL_DEFINE, staircase, cogen)
DMP_POOL_LIST_FAMILY(HILB_POOL_DEFINE, Hilb_Poly, univarpoly)
#undef HILB_POOL_DEFINE

namespace {

unsigned last_Objet_staircase = ~0u;

void fill(cogen *to, const cogen *from) {
  to->lead = from->lead;
  packed::copy(to->exps(), from->exps(), stair_words);
}
void fill(univarpoly *to, const univarpoly *from) {
  to->deg = from->deg;
  to->coef = from->coef;
}
// The copy keeps c's next and so shares the tail of its chain; a caller wanting a lone cell must
// reset the link.
template <class R> R *copy_one(R *c) {
  R *r = dmp::Pool<R>::new_();
  fill(r, c);
  r->next = c->next;
  return r;
}
template <class R> R *copy_all(R *l) {
  return dmp::detail::copy_chain(l, [](R *to, const R *from) { fill(to, from); });
}

} // namespace

void PK(gb_staircase)() { dmp::Pool<cogen>::gb_(); }
void PK(gb_hilb_poly)() { dmp::Pool<univarpoly>::gb_(); }
// The words are cleared because set_lane replaces one lane and keeps the others, and because the
// tests for zero, divisibility and degree also read the lanes beyond the last variable.
cogen *PK(new_staircase_mox)() {
  cogen *c = PK(new_staircase)();
  packed::clear(c->exps(), stair_words);
  return c;
}
cogen *PK(copy_one_staircase)(cogen *c) { return copy_one(c); }
cogen *PK(copy_staircase)(cogen *l) { return copy_all(l); }
void PK(init_Objet_staircase)(unsigned n) {
  stair_nb_var = n;
  // Rounds up to whole words: were there 8 lanes to a word, 9 variables would take (9 + 7) / 8 =
  // 2.
  const unsigned words = (n + stair_lanes_per_word - 1) / stair_lanes_per_word;
  if (words == last_Objet_staircase)
    return;
  // Cells of the old width may still be held (a staircase built before this call): their blocks are
  // not cut again.
  last_Objet_staircase = words;
  stair_words = words;
  dmp::Pool<cogen>::start_();
}
void PK(affiche_staircase)(cogen *s) {
  const unsigned lead_mask = (1u << stair_lane_bits) - 1;
  for (; s; s = s->next) {
    Output(" ,<%d,[", int(s->lead & lead_mask));
    for (unsigned j = 0; j < stair_words; ++j)
      Output(" %x", unsigned(s->exps()[j]));
    Output("]>");
    if (!s->next)
      Output("\n");
  }
}

univarpoly *PK(copy_one_Hilb_Poly)(univarpoly *c) { return copy_one(c); }
void PK(init_Objet_Hilb_Poly)() { dmp::Pool<univarpoly>::start_(); }

// ---- series --------------------------------------------------------------------------------------

namespace {

// A series is a head cell, whose coefficient stays 0, followed by terms in strictly rising degree.
// Loops start at the head's next, and insertion before the first term needs no special case. A
// head alone is the zero series.
univarpoly *term(uint32_t deg, int64_t coef, univarpoly *next) {
  univarpoly *t = PK(new_Hilb_Poly)();
  t->deg = deg;
  t->coef = coef;
  t->next = next;
  return t;
}
// The series 1.
univarpoly *one() { return term(0, 0, term(0, 1, nullptr)); }

// Coefficients and degrees are exact: one that leaves its field stops the run rather than wrap.
int64_t coefficient_sum(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    Fatal("Hilbert series: a coefficient of the numerator passes the signed 64-bit limit\n");
  return r;
}
int64_t coefficient_product(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r))
    Fatal("Hilbert series: a product of coefficients of the numerator passes the signed 64-bit limit\n");
  return r;
}
uint32_t degree_sum(uint32_t a, uint32_t b) {
  uint32_t r;
  if (__builtin_add_overflow(a, b, &r))
    Fatal("Hilbert series: a degree of the numerator passes the unsigned 32-bit limit\n");
  return r;
}
// The coefficients leave as 32-bit integers (the engine's array, the protocol's integer items).
int32_t coefficient_as_int(int64_t c, uint32_t deg) {
  if (c < INT32_MIN || c > INT32_MAX)
    Fatal("Hilbert series: the coefficient %lld of T^%u passes the signed 32-bit limit of its output\n",
          static_cast<long long>(c), deg);
  return static_cast<int32_t>(c);
}

} // namespace

univarpoly *PK(copy_Hilb_Poly)(univarpoly *p) { return copy_all(p); }
univarpoly *PK(duplicate_Hilb_Poly)(univarpoly *p) { return PK(copy_Hilb_Poly)(p); }

// Multiplies by a*T^e in place, head untouched. Each term shifts by the same amount, so the order
// holds: 1 - T^2 with e = 3 and a = -1 becomes -T^3 + T^5.
univarpoly *simple_mul_Hilb_Poly_d(univarpoly *p, uint32_t e, int64_t a) {
  if (p)
    for (univarpoly *q = p->next; q; q = q->next) {
      q->deg = degree_sum(q->deg, e);
      q->coef = coefficient_product(q->coef, a);
    }
  return p;
}

// Merges b into a and consumes both, which must be separate chains. prev only moves forward, which
// relies on rising degrees in both. Equal degrees are summed and a zero sum is dropped, so 1 - T
// plus T - T^2 leaves 1 - T^2; a zero term of b with no partner in a is kept.
univarpoly *PK(add_Hilb_Poly_dd)(univarpoly *a, univarpoly *b) {
  if (!b)
    return a;
  if (!a)
    return b;
  univarpoly *prev = a;
  univarpoly *t = PK(kill_Hilb_Poly)(b);
  while (t) {
    while (prev->next && prev->next->deg < t->deg)
      prev = prev->next;
    // Read before t is freed or relinked into a.
    univarpoly *nt = t->next;
    if (prev->next && prev->next->deg == t->deg) {
      prev->next->coef = coefficient_sum(prev->next->coef, t->coef);
      PK(kill_Hilb_Poly)(t);
      if (prev->next->coef == 0)
        prev->next = PK(kill_Hilb_Poly)(prev->next);
    } else {
      t->next = prev->next;
      prev->next = t;
      prev = t;
    }
    t = nt;
  }
  return a;
}

// Adds b to a as the merge above does, but inserts new cells, so b is left unchanged.
univarpoly *PK(inserer)(univarpoly *a, univarpoly *b) {
  if (!a || !b)
    return a;
  univarpoly *prev = a;
  for (univarpoly *t = b->next; t; t = t->next) {
    while (prev->next && prev->next->deg < t->deg)
      prev = prev->next;
    if (prev->next && prev->next->deg == t->deg) {
      prev->next->coef = coefficient_sum(prev->next->coef, t->coef);
      if (prev->next->coef == 0)
        prev->next = prev->next->next;
    } else {
      univarpoly *c = PK(new_Hilb_Poly)();
      c->deg = t->deg;
      c->coef = t->coef;
      c->next = prev->next;
      prev = prev->next = c;
    }
  }
  return a;
}

univarpoly *PK(old_add_Hilb_Poly_dd)(univarpoly *a, univarpoly *b) {
  PK(inserer)(a, b);
  if (b)
    PK(kill_all_Hilb_Poly)(b);
  return a;
}

// Adds one shifted and scaled copy of a for each term of b, then frees both. The sum starts with a
// zero term at degree 0 that can survive, so product() strips zeros afterwards. (1 - T)(1 - T^2)
// is summed from 1 - T and -T^2 + T^3.
univarpoly *PK(mul_Hilb_Poly_dd)(univarpoly *a, univarpoly *b) {
  univarpoly *r = term(0, 0, term(0, 0, nullptr));
  if (a && b)
    for (univarpoly *t = b->next; t; t = t->next)
      r = PK(add_Hilb_Poly_dd)(r, simple_mul_Hilb_Poly_d(PK(copy_Hilb_Poly)(a), t->deg, t->coef));
  PK(kill_all_Hilb_Poly)(a);
  PK(kill_all_Hilb_Poly)(b);
  return r;
}

univarpoly *PK(eliminate_zeros)(univarpoly *p) {
  if (!p)
    return p;
  // q stands on the cell before the one tested, beginning at the head, whose own zero coefficient
  // must stay.
  for (univarpoly *q = p; q->next;) {
    if (q->next->coef == 0)
      q->next = PK(kill_Hilb_Poly)(q->next);
    else
      q = q->next;
  }
  return p;
}

// Divides by 1 - T: the quotient's coefficients are the running sums of p's, one cell per degree.
// The division is exact only if the last sum is 0; otherwise, and for a zero series, the result is
// null. 1 - T^2 gives the sums 1, 1, 0, hence 1 + T. p is left as it was.
univarpoly *PK(div_Hilb_Poly)(univarpoly *p) {
  if (!p || !p->next)
    return nullptr;
  univarpoly *q = term(0, 0, nullptr), *last = q;
  univarpoly *t = p->next;
  int64_t sum = 0;
  for (uint32_t d = t->deg;; ++d) {
    if (t && t->deg == d) {
      sum = coefficient_sum(sum, t->coef);
      t = t->next;
    }
    last = last->next = term(d, sum, nullptr);
    if (!t)
      break;
  }
  if (sum != 0) {
    PK(kill_all_Hilb_Poly)(q);
    return nullptr;
  }
  return PK(eliminate_zeros)(q);
}

// Divides by 1 - T while that is exact, at most once per variable, and frees each intermediate
// quotient but not p. When nothing divides, the result is p itself, so a caller must not free
// both.
univarpoly *PK(Hilb_reduc)(univarpoly *p) {
  if (!p)
    return nullptr;
  univarpoly *r = p;
  for (unsigned k = 0; k < stair_nb_var; ++k) {
    univarpoly *q = PK(div_Hilb_Poly)(r);
    if (!q)
      break;
    if (r != p)
      PK(kill_all_Hilb_Poly)(r);
    r = q;
    ++PK(count);
  }
  return r;
}

// Gives -1 for null but 0 for a zero series, since the head counts as degree 0.
int PK(degre_Hilbert)(univarpoly *p) {
  if (!p)
    return -1;
  uint32_t d = 0;
  for (; p; p = p->next)
    d = p->deg > d ? p->deg : d;
  return int(d);
}

void PK(affiche_Hilbert)(univarpoly *p) {
  if (!p || !p->next) {
    Output("\n0\n");
    return;
  }
  bool first = true;
  for (univarpoly *t = p->next; t; t = t->next, first = false) {
    const long long c = t->coef;
    // A negative coefficient brings its own sign, so a plus is added only to later positive terms,
    // as in 1-T^2+3*T^3.
    if (t->deg == 0)
      Output(first ? "%lld" : (c < 0 ? "%lld" : "+%lld"), c);
    else if (c == 1)
      Output(first ? "T" : "+T");
    else if (c == -1)
      Output("-T");
    else
      Output(first || c < 0 ? "%lld*T" : "+%lld*T", c);
    if (t->deg > 1)
      Output("^%d", int(t->deg));
  }
}

// Each term goes as tag, degree, coefficient; the last term has its own tag, which tells
// in_Hilb_Poly to stop. That reader takes a as the number of factors 1 - T left in the denominator
// and skips b.
void PK(out_Hilb_Poly)(BUS &bus, univarpoly *p, int a, int b) {
  bus << a << b;
  if (!p || !p->next) {
    bus << MSG_PELK_NIL;
    return;
  }
  for (univarpoly *t = p->next; t; t = t->next) {
    bus << (t->next ? MSG_PELK_SUP : MSG_PELK_LAST_SUP);
    bus << static_cast<Messages>(t->deg);
    bus << static_cast<int>(coefficient_as_int(t->coef, t->deg));
  }
}

// Spreads the series over values[0..d] and returns d, so capacity must be at least d + 1: 1 + 2T +
// T^3 fills 1, 2, 0, 1. Null or too little room gives -1 with values untouched.
int PK(coerce_Hilbert)(int *values, unsigned capacity, univarpoly *p) {
  if (!p)
    return -1;
  const int d = PK(degre_Hilbert)(p);
  if (unsigned(d) >= capacity) {
    std::fputs("Array too small in coerce_Hilbert\n", stderr);
    return -1;
  }
  for (int i = 0; i <= d; ++i)
    values[i] = 0;
  for (univarpoly *t = p->next; t; t = t->next)
    values[t->deg] = static_cast<int>(coefficient_as_int(t->coef, t->deg));
  return d;
}

// ---- staircase -----------------------------------------------------------------------------------

namespace {

unsigned lane(const cogen *c, unsigned i) {
  return StairLanes::get(c->exps()[i / stair_lanes_per_word], i % stair_lanes_per_word);
}
// v must fit in one lane; the other lanes of the word keep their values.
void set_lane(cogen *c, unsigned i, unsigned v) {
  uint64_t &w = c->exps()[i / stair_lanes_per_word];
  w = StairLanes::put(w, i % stair_lanes_per_word, v);
}
bool is_null(const cogen *c) { return packed::is_zero(c->exps(), stair_words); }
uint32_t total_degree(const cogen *c) {
  uint32_t s = 0;
  for (unsigned j = 0; j < stair_words; ++j)
    s += StairLanes::sum(c->exps()[j]);
  return s;
}
// a divides b.
bool divides(const cogen *a, const cogen *b) {
  // ge_mask is all ones only when each lane of b is at least that of a, so a single zero bit means
  // that a does not divide b.
  for (unsigned j = 0; j < stair_words; ++j)
    if (~StairLanes::ge_mask(b->exps()[j], a->exps()[j]))
      return false;
  return true;
}
bool disjoint(const cogen *a, const cogen *b) {
  // A lane of the minimum is nonzero exactly where both cells contain that variable.
  for (unsigned j = 0; j < stair_words; ++j)
    if (StairLanes::min(a->exps()[j], b->exps()[j]))
      return false;
  return true;
}
// The gcd. out may be one of the inputs, as each word is read before it is written.
void inf_exp(const cogen *a, const cogen *b, cogen *out) {
  for (unsigned j = 0; j < stair_words; ++j)
    out->exps()[j] = StairLanes::min(a->exps()[j], b->exps()[j]);
}
// The lcm, with the same freedom for out.
void sup_exp(const cogen *a, const cogen *b, cogen *out) {
  for (unsigned j = 0; j < stair_words; ++j)
    out->exps()[j] = StairLanes::max(a->exps()[j], b->exps()[j]);
}
bool all_variables_are_here(const cogen *c) {
  for (unsigned i = 0; i < stair_nb_var; ++i)
    if (lane(c, i) == 0)
      return false;
  return true;
}
cogen *push(cogen *c, cogen *l) {
  c->next = l;
  return c;
}
// a * (1 - T^e), a consumed.
univarpoly *times_one_minus(univarpoly *a, uint32_t e) {
  // The addition consumes both operands, so the shifted part is built on a copy. For a = 1 and e =
  // 2 this gives 1 - T^2.
  return PK(add_Hilb_Poly_dd)(a, simple_mul_Hilb_Poly_d(PK(copy_Hilb_Poly)(a), e, -1));
}

} // namespace

// Returns the index of the only variable in c, with its exponent in e, or -1 for a mixed cell and
// for 1. e has no meaning with -1, since a mixed cell may already have set it.
int PK(is_pure_power)(const cogen *c, int &e) {
  int v = -1;
  for (unsigned i = 0; i < stair_nb_var; ++i)
    if (unsigned x = lane(c, i)) {
      if (v >= 0)
        return -1;
      v = int(i);
      e = int(x);
    }
  return v;
}

// The generator of g : p, that is g divided by gcd(g, p): x^3*y by x^2*z gives x*y. When nothing
// changes the result is g itself, not a copy, and split_by_monomial tests for that pointer. The
// next of a new cell is left for the caller to set.
cogen *PK(soustract)(cogen *g, const cogen *p) {
  cogen *q = PK(new_staircase)();
  q->lead = g->lead;
  bool same = true;
  for (unsigned j = 0; j < stair_words; ++j) {
    const uint64_t a = g->exps()[j], b = p->exps()[j];
    // max(a - b, 0) lane by lane: a - min(a, b) never borrows.
    const uint64_t r = a - StairLanes::min(a, b);
    q->exps()[j] = r;
    same = same && r == a;
  }
  if (same) {
    PK(kill_staircase)(q);
    return g;
  }
  return q;
}

// Only kept cells in front are tried as divisors, so the list must first be sorted by rising
// degree. Of equal cells one stays. Leading cells equal to 1 are removed, not treated as the unit
// ideal.
cogen *PK(minimiser)(cogen *s) {
  while (s && is_null(s))
    s = PK(kill_staircase)(s);
  if (!s)
    return nullptr;
  for (cogen *kept = s; kept->next;) {
    cogen *c = kept->next;
    bool multiple = false;
    for (cogen *e = s; e != c && !multiple; e = e->next)
      multiple = divides(e, c);
    if (multiple)
      kept->next = PK(kill_staircase)(c);
    else
      kept = c;
  }
  return s;
}

void PK(trier_escalier)(cogen *&s) {
  // Insertion into degree buckets would need the degree range: a stable merge sort by degree, a
  // cell of the later run going first when its degree is not larger.
  s = PK(trier_boolean_staircase)(
      s, [](cogen *later, cogen *earlier) -> Boolean { return total_degree(later) <= total_degree(earlier); });
}

namespace {

// N(J) - T^deg(m) N(J : m) for J the pure powers (exponents pure[i], 0 for none) and one more cell m.
univarpoly *closed_form(univarpoly *a, const int *pure, const cogen *m) {
  // p builds the factors of T^deg(m) N(J : m). A variable with mi < ei leaves x_i^(ei-mi) in the
  // quotient, giving T^mi (1 - T^(ei-mi)) = T^mi - T^ei; one without a pure power gives only the
  // shift T^mi, gathered in s. For x^3 and m = x*y this is (T - T^3) T, so the series is 1 - T^2 -
  // T^3 + T^4.
  univarpoly *p = one();
  uint32_t s = 0;
  for (unsigned i = 0; i < stair_nb_var; ++i) {
    const int mi = int(lane(m, i)), ei = pure[i];
    if (mi < ei) {
      // p = p * (T^mi - T^ei)
      univarpoly *q = simple_mul_Hilb_Poly_d(PK(copy_Hilb_Poly)(p), uint32_t(ei), -1);
      p = PK(add_Hilb_Poly_dd)(simple_mul_Hilb_Poly_d(p, uint32_t(mi), 1), q);
    } else {
      s += uint32_t(mi);
    }
  }
  return PK(add_Hilb_Poly_dd)(a, simple_mul_Hilb_Poly_d(p, s, -1));
}

// The series of two parts without common variables multiply. Both lists are consumed and neither
// may be empty: Hilbert returns null for an empty list, and the whole product would be null.
univarpoly *product(cogen *first, cogen *second) {
  univarpoly *b = PK(Hilbert)(second);
  univarpoly *a = PK(Hilbert)(first);
  if (!a || !b) {
    PK(kill_all_Hilb_Poly)(a);
    PK(kill_all_Hilb_Poly)(b);
    return nullptr;
  }
  return PK(eliminate_zeros)(PK(mul_Hilb_Poly_dd)(a, b));
}

// The series in closed form when s holds at most one cell that is no pure power; s is consumed then.
// False, s untouched, when two such cells make the recursion needed.
bool closed_series(cogen *s, univarpoly *&series) {
  const unsigned n = stair_nb_var;
  int pure[n];
  for (unsigned i = 0; i < n; ++i)
    pure[i] = 0;
  univarpoly *a = one();
  const cogen *m = nullptr;
  // Minimal input has at most one pure power per variable, so pure[v] is set once. The powers
  // alone give the product of their factors 1 - T^e.
  for (cogen *c = s; c; c = c->next) {
    int e = 0;
    const int v = PK(is_pure_power)(c, e);
    if (v >= 0) {
      pure[v] = e;
      a = times_one_minus(a, uint32_t(e));
    } else if (!m) {
      m = c;
    } else {
      PK(kill_all_Hilb_Poly)(a);
      return false;
    }
  }
  series = m ? closed_form(a, pure, m) : a;
  PK(kill_all_staircase)(s);
  return true;
}

// How often the busiest variables occur among the non-pure cells.
struct Busiest {
  int r = 0;  // occurrences of the busiest variable
  int v = -1; // the first variable with r occurrences
  int t = 0;  // how many variables have r occurrences
};

// counts[i]: the non-pure cells in which variable i occurs.
Busiest count_variables(const cogen *s, int *counts) {
  const unsigned n = stair_nb_var;
  for (unsigned i = 0; i < n; ++i)
    counts[i] = 0;
  for (const cogen *c = s; c; c = c->next) {
    int e;
    if (PK(is_pure_power)(c, e) >= 0)
      continue;
    for (unsigned i = 0; i < n; ++i)
      if (lane(c, i))
        ++counts[i];
  }
  Busiest b;
  // A new maximum restarts the tie count: the counts 2, 3, 3, 1 end as r = 3, v = 1, t = 2.
  for (unsigned i = 0; i < n; ++i)
    if (counts[i] > b.r) {
      b.r = counts[i];
      b.v = int(i);
      b.t = 1;
    } else if (counts[i] == b.r && b.r > 0) {
      ++b.t;
    }
  return b;
}

// Non-pure cells pairwise disjoint: the first of them with the pure powers of its variables against the
// rest.
univarpoly *split_disjoint(cogen *s) {
  cogen *with_m = nullptr, *rest = nullptr;
  const cogen *mm = s;
  // No end test is needed: closed_series returned false, so s holds at least two mixed cells. The
  // second one also keeps rest from being empty.
  for (int e; PK(is_pure_power)(mm, e) >= 0;)
    mm = mm->next;
  uint64_t support[stair_words];
  for (unsigned j = 0; j < stair_words; ++j)
    support[j] = mm->exps()[j];
  while (s) {
    cogen *c = s;
    s = s->next;
    int e;
    const int pv = PK(is_pure_power)(c, e);
    // A pure power goes with the mixed cell that contains its variable: x*y, z*w, x^3, z^2 splits
    // into x*y, x^3 and z*w, z^2.
    const bool joins = c == mm || (pv >= 0 && StairLanes::get(support[pv / stair_lanes_per_word],
                                                              pv % stair_lanes_per_word) != 0);
    if (joins)
      with_m = push(c, with_m);
    else
      rest = push(c, rest);
  }
  ++PK(pourf_v);
  return product(with_m, rest);
}

// Pure powers of variables that occur in no non-pure cell.
bool has_lone_powers(const cogen *s, const int *counts) {
  for (const cogen *c = s; c; c = c->next) {
    int e;
    const int pv = PK(is_pure_power)(c, e);
    if (pv >= 0 && counts[pv] == 0)
      return true;
  }
  return false;
}

// Neither part is empty: has_lone_powers found a cell for lone, and the mixed cells all go to
// rest.
univarpoly *split_lone_powers(cogen *s, const int *counts) {
  cogen *lone = nullptr, *rest = nullptr;
  while (s) {
    cogen *c = s;
    s = s->next;
    int e;
    const int pv = PK(is_pure_power)(c, e);
    if (pv >= 0 && counts[pv] == 0)
      lone = push(c, lone);
    else
      rest = push(c, rest);
  }
  ++PK(pourf_v);
  return product(rest, lone);
}

// The supports of the connected components of s, when there are at least two and none holds every
// variable; else null.
cogen *component_supports(const cogen *s) {
  // The list keeps pairwise disjoint supports. Each cell absorbs those it meets, and one pass is
  // enough: a support passed over is disjoint from the cell and from the supports merged later.
  // Only whether a lane is zero matters here. x*y, y*z, u*v ends with x*y*z and u*v.
  cogen *supports = nullptr;
  bool abandoned = false;
  cogen *sv = PK(new_staircase)();
  for (const cogen *g = s; g && !abandoned; g = g->next) {
    packed::copy(sv->exps(), g->exps(), stair_words);
    for (cogen **u = &supports; *u && !abandoned;) {
      if (!disjoint(sv, *u)) {
        sup_exp(sv, *u, sv);
        // A component with every variable leaves no room for a second one, so the search stops.
        if (all_variables_are_here(sv)) {
          abandoned = true;
        } else {
          *u = PK(kill_staircase)(*u);
          continue;
        }
      }
      u = &(*u)->next;
    }
    if (!abandoned) {
      cogen *copy = PK(new_staircase)();
      packed::copy(copy->exps(), sv->exps(), stair_words);
      supports = push(copy, supports);
    }
  }
  PK(kill_staircase)(sv);
  if (!abandoned && supports && supports->next)
    return supports;
  PK(kill_all_staircase)(supports);
  return nullptr;
}

// The cells meeting the first support against the others; supports consumed.
univarpoly *split_components(cogen *s, cogen *supports) {
  // Splits off one component; the recursion on the others finds the next. A cell lies within a
  // support or is disjoint from it, and supports has a second entry, so others is not empty.
  cogen *inside = nullptr, *others = nullptr;
  while (s) {
    cogen *c = s;
    s = s->next;
    if (!disjoint(c, supports))
      inside = push(c, inside);
    else
      others = push(c, others);
  }
  PK(kill_all_staircase)(supports);
  ++PK(pourf_v);
  return product(inside, others);
}

// Among the busiest variables, the middle one when there are more than two, else the first.
unsigned pivot_variable(const int *counts, const Busiest &b) {
  // b.v is the first of the b.t busiest variables, so the scan can start there: with five of them
  // it stops at the third, with three at the second.
  unsigned x = unsigned(b.v);
  if (b.t > 2)
    for (int seen = 0, want = b.t / 2 + 1; x < stair_nb_var; ++x)
      if (counts[x] == b.r && ++seen == want)
        break;
  return x;
}

// The gcd of the non-pure cells in which x occurs (at least two do).
cogen *pivot_monomial(const cogen *s, unsigned x) {
  // Pure powers of x are left out of the gcd. Each cell used contains x, so x stays in the result
  // and the pivot is never 1.
  cogen *p = nullptr;
  for (const cogen *c = s; c; c = c->next) {
    int e;
    if (lane(c, x) == 0 || PK(is_pure_power)(c, e) >= 0)
      continue;
    if (!p) {
      p = PK(new_staircase)();
      packed::copy(p->exps(), c->exps(), stair_words);
    } else {
      inf_exp(p, c, p);
    }
  }
  return p;
}

// The pivot x of degree 1: quotient = s : x, sum = s + (x); s and p consumed.
void split_by_variable(cogen *s, unsigned x, cogen *p, cogen *&quotient, cogen *&sum) {
  // s must be minimal. Cells with x are divided by x in place and go to k; they were multiples of
  // x, so sum needs only j and p.
  cogen *k = nullptr, *j = nullptr;
  while (s) {
    cogen *c = s;
    s = s->next;
    if (unsigned e = lane(c, x)) {
      set_lane(c, x, e - 1);
      k = push(c, k);
    } else {
      j = push(c, j);
    }
  }
  quotient = k;
  if (j) {
    // j is needed in both results, so the quotient gets a copy. A divided cell that still holds x
    // cannot divide a cell without x, hence the lane test; no other new divisibility can arise,
    // which spares the sort. x*y, x*z, y^2*z give the quotient y, z and the sum x, y^2*z.
    cogen *jc = PK(copy_staircase)(j);
    cogen **w = &jc;
    while (*w) {
      bool multiple = false;
      for (cogen *kc = k; kc && !multiple; kc = kc->next)
        multiple = lane(kc, x) == 0 && divides(kc, *w);
      if (multiple)
        *w = PK(kill_staircase)(*w);
      else
        w = &(*w)->next;
    }
    quotient = PK(append_staircase)(jc, k);
  }
  sum = push(p, j);
}

// Any pivot p: quotient = s : p, minimal and sorted, sum = s + (p); s and p consumed.
void split_by_monomial(cogen *s, cogen *p, cogen *&quotient, cogen *&sum) {
  // Both lists are built through tail pointers, so a link left over from s is overwritten before
  // anything follows it.
  cogen *kept = nullptr, **kept_tail = &kept, **q_tail = &quotient;
  while (s) {
    cogen *g = s;
    s = s->next;
    cogen *q = PK(soustract)(g, p);
    if (q == g) {
      // g has no variable in common with p and belongs to both results: the sum keeps g, the
      // quotient takes a copy.
      q = PK(copy_one_staircase)(g);
      *kept_tail = g;
      kept_tail = &g->next;
    } else if (divides(p, g)) {
      // A multiple of p adds nothing to s + (p); only its quotient is kept.
      PK(kill_staircase)(g);
    } else {
      *kept_tail = g;
      kept_tail = &g->next;
    }
    *q_tail = q;
    q_tail = &q->next;
  }
  *kept_tail = nullptr;
  *q_tail = nullptr;
  sum = push(p, kept);
  // Division can create new divisors: with p = x*y, x*y*z becomes z and x^2*z becomes x*z, which z
  // divides. The sum stays minimal without this, because a kept cell dividing p would also divide
  // the cells p was taken from.
  PK(trier_escalier)(quotient);
  quotient = PK(minimiser)(quotient);
}

} // namespace

// The cheap cases first: a closed form, then the vertical splits into independent parts whose series
// multiply; only then the horizontal split N(s) = N(s + (p)) + T^deg(p) N(s : p) on a pivot p.
univarpoly *PK(Hilbert)(cogen *s) {
  // s must be minimal and is consumed. Only the first cell is tested for 1, which is where
  // minimal_staircase leaves it. Null stands for the unit ideal and for an empty list alike.
  if (!s || is_null(s)) {
    PK(kill_all_staircase)(s);
    return nullptr;
  }
  univarpoly *closed;
  if (closed_series(s, closed))
    return closed;

  int counts[stair_nb_var];
  const Busiest b = count_variables(s, counts);
  // With no variable in two mixed cells, these are pairwise disjoint. Past this test some variable
  // occurs in at least two, which pivot_monomial relies on.
  if (b.r <= 1)
    return split_disjoint(s);
  if (has_lone_powers(s, counts))
    return split_lone_powers(s, counts);
  if (cogen *supports = component_supports(s))
    return split_components(s, supports);

  // For x*y, x*z, y*z each variable occurs twice and the middle one, y, is chosen. The quotient x,
  // z gives 1 - 2T + T^2, the sum y, x*z gives 1 - T - T^2 + T^3; with the first shifted by T they
  // add up to 1 - 3T^2 + 2T^3.
  const unsigned x = pivot_variable(counts, b);
  cogen *p = pivot_monomial(s, x);
  // Taken now because the split consumes p.
  const uint32_t d = total_degree(p);
  cogen *quotient, *sum;
  if (d == 1)
    split_by_variable(s, x, p, quotient, sum);
  else
    split_by_monomial(s, p, quotient, sum);
  ++PK(pourf_h);
  univarpoly *nq = PK(Hilbert)(quotient);
  univarpoly *ns = PK(Hilbert)(sum);
  return PK(eliminate_zeros)(PK(add_Hilb_Poly_dd)(ns, simple_mul_Hilb_Poly_d(nq, d, 1)));
}

// Expects cells built at the current width, since it sets the variable count but not stair_words.
// s is consumed; the returned numerator and reduced go to the caller and may be the same chain.
univarpoly *PK(start_Hilbert)(cogen *s, unsigned n, univarpoly *&reduced, int &dim, int &deg) {
  stair_nb_var = n;
  PK(count) = PK(pourf_v) = PK(pourf_h) = 0;
  const bool talk = verboselevel != 0 && !want_quiet;
  double start = talk ? delay() : 0;
  univarpoly *num = PK(Hilbert)(s);
  if (talk) {
    std::printf("\nComputation of the numerator took %.2f seconds\n", delay() - start);
    start = delay();
  }
  reduced = PK(Hilb_reduc)(num);
  if (talk)
    std::printf("\nDivision of the numerator took %.2f seconds\n", delay() - start);
  if (reduced) {
    // Each division removes one factor from the denominator (1 - T)^n, and the reduced numerator
    // at T = 1 is the degree. 1 - 3T^2 + 2T^3 with n = 3 divides twice to 1 + 2T: dimension 1,
    // degree 3.
    dim = int(n) - PK(count);
    // The head cell's coefficient is 0: summing it changes nothing.
    int64_t sum = 0;
    for (univarpoly *t = reduced; t; t = t->next)
      sum = coefficient_sum(sum, t->coef);
    if (sum < INT32_MIN || sum > INT32_MAX)
      Fatal("Hilbert series: the degree %lld passes the signed 32-bit limit of its output\n",
            static_cast<long long>(sum));
    deg = static_cast<int>(sum);
  } else {
    dim = 0;
    deg = 0;
  }
  if (talk) {
    std::printf("\n%d horizontal splits of staircase were done\n", PK(pourf_h));
    std::printf("\n%d vertical splits of staircase were done\n", PK(pourf_v));
  }
  return num;
}

unsigned current_nb_var() {
#if PELK_VGF
  return Nombre_variables_BigDexp();
#else
  return Nombre_variables_DRLDRL();
#endif
}

unsigned lead_exponent(const uint64_t *m, unsigned i) {
#if PELK_VGF
  return extraire_BigDexp(m, i);
#else
  return extraire_DRLDRL(m, i);
#endif
}

// Turns a numerator over (1 - T)^k back into one over (1 - T)^n: 1 + 2T with k = 1 and n = 3
// becomes 1 - 3T^2 + 2T^3. Terms must arrive in rising degree. A negative k counts as 0, and a tag
// other than the two term tags ends the list.
univarpoly *PK(in_Hilb_Poly)(BUS &bus) {
  int k = 0, ignored = 0;
  bus >> k >> ignored;
  univarpoly *p = term(0, 0, nullptr);
  univarpoly *last = p;
  for (Messages m;;) {
    bus >> m;
    if (m != MSG_PELK_SUP && m != MSG_PELK_LAST_SUP)
      break;
    Messages deg;
    int coef = 0;
    bus >> deg >> coef;
    last = last->next = term(static_cast<uint32_t>(deg), coef, nullptr);
    if (m == MSG_PELK_LAST_SUP)
      break;
  }
  const int n = static_cast<int>(current_nb_var());
  for (int i = k < 0 ? 0 : k; i < n && p->next; ++i)
    p = times_one_minus(p, 1);
  return PK(eliminate_zeros)(p);
}

// Makes one cell per nonnull polynomial, in list order, from its leading monomial alone; l is only
// read. Exponents must fit a lane, and init_Objet_staircase must have run for the same variables.
cogen *PK(create_stairs)(StairList l) {
  cogen *head = nullptr;
  cogen **tail = &head;
  for (; l; l = l->next) {
    if (!l->poly)
      continue;
    cogen *c = PK(new_staircase_mox)();
    c->lead = 0;
    for (unsigned i = 0; i < stair_nb_var; ++i)
      set_lane(c, i, lead_exponent(dmp::mono(l->poly), i));
    *tail = c;
    tail = &c->next;
  }
  *tail = nullptr;
  return head;
}

int PK(compare_polys)(StairList a, StairList b) {
#if PELK_VGF
  using Api = api_DMP__BigDexp__VGF;
#else
  using Api = api_DMP__DRLDRL__GFC;
#endif
  const int da = Api::totalDegree_(a->poly), db = Api::totalDegree_(b->poly);
  return da < db ? -1 : da > db ? 1 : 0;
}

namespace {

// The recursion wants a minimal generating set. A unit ideal keeps one cell 1 in front; otherwise
// cells divisible by another go (degree order first, so that a divisor precedes its multiples).
cogen *minimal_staircase(cogen *s) {
  for (cogen *c = s; c; c = c->next)
    if (is_null(c)) {
      // Copied before the chain is freed; the copied link still points into that chain and is cut
      // below.
      cogen *one = PK(copy_one_staircase)(c);
      PK(kill_all_staircase)(s);
      one->next = nullptr;
      return one;
    }
  // The pairwise test comes first, so a list already minimal keeps its order and skips the sort.
  // Equal cells divide each other and fail the test.
  bool minimal = true;
  for (cogen *a = s; a && minimal; a = a->next)
    for (cogen *b = s; b && minimal; b = b->next)
      minimal = a == b || !divides(a, b);
  if (!minimal) {
    PK(trier_escalier)(s);
    s = PK(minimiser)(s);
  }
  return s;
}

} // namespace

univarpoly *PK(start_Hilbert)(StairList l, univarpoly *&reduced, int &dim, int &deg) {
  const unsigned n = current_nb_var();
  // The width must be set before create_stairs makes its cells.
  PK(init_Objet_staircase)(n);
  cogen *s = minimal_staircase(PK(create_stairs)(l));
  PK(init_Objet_Hilb_Poly)();
  return PK(start_Hilbert)(s, n, reduced, dim, deg);
}

univarpoly *PK(compute_Hilbert)(StairList l, univarpoly *&reduced, int &dim, int &deg) {
  return PK(start_Hilbert)(l, reduced, dim, deg);
}

// For an empty list dim and deg keep the caller's values.
void PK(hilbertFunction)(StairList l, int &dim, int &deg) {
  if (!l)
    return;
  univarpoly *reduced = nullptr;
  univarpoly *num = PK(compute_Hilbert)(l, reduced, dim, deg);
  // reduced is num itself when no division succeeded, and one chain must not be freed twice.
  if (reduced && reduced != num)
    PK(kill_all_Hilb_Poly)(reduced);
  if (num)
    PK(kill_all_Hilb_Poly)(num);
}

#if PELK_VGF

namespace {

// Requests may come after the monomial type alone was given its variables: the whole chain is set to
// its n variables.
void set_chain(unsigned n) {
  api_SUCRE__DMP__BigDexp__VGF::init();
  api_SUCRE__DMP__BigDexp__VGF::set(n, n, 0);
}

// One-term polynomials of coefficient one through the drivers' minimal-basis pass (no Buchberger
// run), over the current variables.
StairList minimal_monomial_basis(const StairExponent *const *leads, unsigned m) {
  using Polys = api_DMP__BigDexp__VGF;
  StairList l = nullptr;
  for (unsigned k = 0; k < m; ++k)
    l = Polys::cons_List_(Polys::monom_raw_(leads[k], 1u), l);
  // The flag is global, so its value is put back for later runs.
  const int saved = want_mingbasis_only;
  want_mingbasis_only = 1;
  StairList basis = api_SUCRE__DMP__BigDexp__VGF::Groebner_d(l, 0, 0, nullptr);
  want_mingbasis_only = saved;
  return basis;
}

} // namespace

cogen *mingbasis_of_monomials(const StairExponent *const *leads, unsigned m, unsigned n) {
  set_chain(n);
  StairList basis = minimal_monomial_basis(leads, m);
  PK(init_Objet_staircase)(n);
  cogen *s = PK(create_stairs)(basis);
  api_DMP__BigDexp__VGF::kill_all_List_(basis);
  return s;
}

namespace {
// The series of the ideal of m raw exponent vectors in n variables.
univarpoly *series_of_monomials(const StairExponent *const *leads, unsigned m, unsigned n,
                                univarpoly *&reduced, int &dim, int &deg) {
  set_chain(n);
  StairList basis = minimal_monomial_basis(leads, m);
  univarpoly *num = PK(start_Hilbert)(basis, reduced, dim, deg);
  api_DMP__BigDexp__VGF::kill_all_List_(basis);
  return num;
}
} // namespace

#else

// The two-block polynomials hold block degrees below 128 while a staircase cell holds exponents up
// to 255: single-prime requests take the minimal generators on the staircase cells, the same set the
// drivers' minimal-basis pass leaves.
cogen *mingbasis_of_monomials(const StairExponent *const *leads, unsigned m, unsigned n) {
  PK(init_Objet_staircase)(n);
  cogen *s = nullptr;
  // Counting down while pushing in front gives the cells in the order of leads.
  for (unsigned k = m; k-- > 0;) {
    cogen *c = PK(new_staircase_mox)();
    c->lead = 0;
    for (unsigned i = 0; i < n; ++i)
      set_lane(c, i, leads[k][i]);
    s = push(c, s);
  }
  // Greatest degree first, then drop from the back every cell divisible by a later one (of two
  // equal cells the earlier goes): what the driver's pass on a sorted list leaves.
  PK(trier_escalier)(s);
  cogen *kept = nullptr;
  // The cells come in rising degree, so a divisor is kept before its multiples are tested. Pushing
  // in front leaves the greatest degree first.
  while (s) {
    cogen *c = s;
    s = s->next;
    bool drop = false;
    for (cogen *k = kept; k && !drop; k = k->next)
      drop = divides(k, c);
    if (drop)
      PK(kill_staircase)(c);
    else
      kept = push(c, kept);
  }
  return kept;
}

namespace {
univarpoly *series_of_monomials(const StairExponent *const *leads, unsigned m, unsigned n,
                                univarpoly *&reduced, int &dim, int &deg) {
  cogen *s = mingbasis_of_monomials(leads, m, n);
  PK(init_Objet_Hilb_Poly)();
  return PK(start_Hilbert)(s, n, reduced, dim, deg);
}
} // namespace

#endif

} // namespace PELK_SERVER_NS

namespace {

// Steps shared by the series and the degree requests: the minimal basis of the monomial ideal, then
// the series. Leaves want_quiet at 1, as a request does.
template <class Exponent>
PELK_SERVER_NS::univarpoly *run_hilbert(const Exponent *const *leads, unsigned m, unsigned n,
                                        PELK_SERVER_NS::univarpoly *&reduced, int &dim, int &deg) {
  using namespace PELK_SERVER_NS;
  want_quiet = 1;
  reduced = nullptr;
  dim = deg = 0;
  return series_of_monomials(leads, m, n, reduced, dim, deg);
}

// out receives the reduced numerator, not the full one.
template <class Exponent>
int compute_hilbert(int *out, unsigned capacity, const Exponent *const *leads, unsigned m, unsigned n,
                    int *numdeg, int *dim) {
  using namespace PELK_SERVER_NS;
  univarpoly *reduced = nullptr;
  int d = 0, deg = 0;
  run_hilbert(leads, m, n, reduced, d, deg);
  *numdeg = PK(coerce_Hilbert)(out, capacity, reduced);
  *dim = d;
  // The result is 1 even when nothing was written: a null series or too small an array shows only
  // as *numdeg = -1.
  return 1;
}

template <class Exponent>
int compute_degree(const Exponent *const *leads, unsigned m, unsigned n, int *deg, int *dim) {
  PELK_SERVER_NS::univarpoly *reduced = nullptr;
  run_hilbert(leads, m, n, reduced, *dim, *deg);
  return 1;
}

} // namespace

#if PELK_VGF
// Here n counts the exponent vectors; the number of variables comes from the monomial type, so it
// must be set before the call.
extern "C" int Pelk_compute_Hilbert_VGF(int *out, unsigned capacity, const uint16_t *const *leads, unsigned n,
                                        int *numdeg, int *dim) {
  return compute_hilbert(out, capacity, leads, n, Nombre_variables_BigDexp(), numdeg, dim);
}
extern "C" int Pelk_compute_Degree_VGF(const uint16_t *const *leads, unsigned n, int *deg, int *dim) {
  return compute_degree(leads, n, Nombre_variables_BigDexp(), deg, dim);
}
#else
extern "C" int Pelk_compute_Hilbert_GFC(int *out, unsigned capacity, const uint8_t *const *leads, unsigned n,
                                        int *numdeg, int *dim) {
  return compute_hilbert(out, capacity, leads, n, Nombre_variables_DRLDRL(), numdeg, dim);
}
extern "C" int Pelk_compute_Degree_GFC(const uint8_t *const *leads, unsigned n, int *deg, int *dim) {
  return compute_degree(leads, n, Nombre_variables_DRLDRL(), deg, dim);
}
#endif
