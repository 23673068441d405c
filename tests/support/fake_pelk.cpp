// The fake library. Every request works prime by prime on plain sorted term vectors, then gathers the
// primes' answers into one polynomial with a residue per prime.
#include "tests/support/fake_pelk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/pelk_entries.h"
#include "tests/support/ref_buchberger.h"

// One polynomial of a library list. next does not own its target: the cells vector owns each cell,
// so lists can share tails and stay valid until reset.
struct Pelk_list_cell {
  fake_pelk::Poly poly;
  Pelk_list_cell *next = nullptr;
};

namespace fake_pelk {

namespace {

// The one state behind all entry points. The number of variables and the primes must be set before
// polynomials are received, because terms are sized by both.
State the_state;
// Every cell made; the engine never frees a library list.
std::vector<std::unique_ptr<Pelk_list_cell>> cells;

// Ends the whole process with status 3, so callers need no error path after it.
[[noreturn]] void fail(const char *text) {
  std::fprintf(stderr, "fake library: %s\n", text);
  std::fflush(stderr);
  std::exit(3);
}

using Mono = std::vector<uint32_t>;

uint32_t degree(const Mono &m) {
  uint32_t d = 0;
  for (uint32_t x : m)
    d += x;
  return d;
}

// Degree reverse lexicographic, x0 > x1 > ...: true when a comes before b.
bool drl_before(const Mono &a, const Mono &b) {
  const uint32_t da = degree(a), db = degree(b);
  if (da != db)
    return da > db;
  // At equal degree the last differing exponent decides and the smaller one comes first: (0,2,0)
  // is before (1,0,1), because 0 < 1 in the last place. Equal monomials give false, as std::sort
  // requires.
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i])
      return a[i] < b[i];
  return false;
}

// Vector comparison starts at x0, so the greater monomial in lexicographic order comes first.
bool lex_before(const Mono &a, const Mono &b) { return a > b; }

using ref_gb::divides;
using ref_gb::quotient;

Mono product(const Mono &a, const Mono &b) {
  Mono q(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    q[i] = a[i] + b[i];
  return q;
}

// Square and multiply. The primes are 32-bit values, so a product of two residues fits in 64 bits.
uint64_t power(uint64_t a, uint64_t e, uint64_t p) {
  uint64_t r = 1;
  for (a %= p; e != 0; e >>= 1, a = a * a % p)
    if (e & 1)
      r = r * a % p;
  return r;
}
// By Fermat's little theorem a^(p-2) is the inverse, for p prime and a not divisible by p. For p =
// 7, a = 3: 3^5 = 243 = 5, and 3 * 5 = 15 = 1.
uint64_t inverse(uint64_t a, uint64_t p) { return power(a, p - 2, p); }

// A polynomial modulo one prime: terms in decreasing drl order, nonzero coefficients.
struct ModTerm {
  Mono m;
  uint64_t c;
};
using ModPoly = std::vector<ModTerm>;

// Dropping zero residues can remove the gathered leading term, so the first term of the result may
// be a later term of f.
ModPoly at_prime(const Poly &f, size_t j) {
  ModPoly r;
  for (const Term &t : f)
    if (t.c[j] != 0)
      r.push_back({t.e, t.c[j]});
  return r;
}

// f - c * m * g modulo p, the order given by before.
template <class Before>
ModPoly sub_mul(const ModPoly &f, uint64_t c, const Mono &m, const ModPoly &g, uint64_t p, Before before) {
  // A merge of two sorted lists: multiplying g by m keeps its order, so the result comes out
  // sorted without another pass. Both inputs must already be sorted by before.
  ModPoly r;
  size_t i = 0, k = 0;
  while (i < f.size() || k < g.size()) {
    Mono gm;
    if (k < g.size())
      gm = product(m, g[k].m);
    // When g is used up, gm is empty; the test on k comes first so that it is never compared.
    if (k == g.size() || (i < f.size() && before(f[i].m, gm))) {
      r.push_back(f[i++]);
    } else if (i == f.size() || before(gm, f[i].m)) {
      // No zero test is needed here: c and the coefficient of g are nonzero modulo the prime p, so
      // their product is too.
      r.push_back({gm, (p - c * g[k].c % p) % p});
      ++k;
    } else {
      // Adding p before subtracting keeps the unsigned value from wrapping. Terms that cancel are
      // left out, which keeps all coefficients nonzero.
      const uint64_t v = (f[i].c + p - c * g[k].c % p) % p;
      if (v != 0)
        r.push_back({gm, v});
      ++i, ++k;
    }
  }
  return r;
}

// Full reduction of f from its top term down: each term is reduced by the first reducer, in list order,
// whose leading term (the first term of the gathered polynomial) divides it. A leading coefficient
// divisible by p marks the prime unlucky; the reduction at that prime stops there, so its answer is
// meaningless (and not zero).
ModPoly normal_form(ModPoly f, const std::vector<const Poly *> &basis, size_t j, uint64_t p, bool *unlucky) {
  ModPoly rem;
  while (!f.empty()) {
    const ModTerm lead = f.front();
    const Poly *reducer = nullptr;
    for (const Poly *g : basis)
      if (!g->empty() && divides(g->front().e, lead.m)) {
        reducer = g;
        break;
      }
    if (reducer == nullptr) {
      // No leading term divides this one, so it is final. Terms leave f from the top, hence rem is
      // in decreasing order as well.
      rem.push_back(lead);
      f.erase(f.begin());
      continue;
    }
    // Taken from the gathered polynomial, not from at_prime, which would have dropped a zero
    // residue and hidden the unlucky prime.
    const uint64_t lc = reducer->front().c[j];
    if (lc == 0) {
      *unlucky = true;
      rem.insert(rem.end(), f.begin(), f.end());
      return rem;
    }
    // Chosen so that the leading terms cancel. For p = 7, lead.c = 5 and lc = 3, the inverse is 5
    // and c = 25 % 7 = 4; indeed 4 * 3 = 12 = 5. The top of f therefore drops at each step and the
    // loop ends.
    const uint64_t c = lead.c * inverse(lc, p) % p;
    f = sub_mul(f, c, quotient(lead.m, reducer->front().e), at_prime(*reducer, j), p, drl_before);
  }
  return rem;
}

// Exact quotient f / g modulo p (fatal when g does not divide f).
ModPoly exact_quotient(ModPoly f, const ModPoly &g, uint64_t p) {
  ModPoly q;
  if (g.empty())
    fail("division by zero");
  // g comes from at_prime, so its first coefficient is nonzero and has an inverse. A divisor that
  // vanishes at this prime was refused just above.
  const uint64_t inv = inverse(g.front().c, p);
  while (!f.empty()) {
    if (!divides(g.front().m, f.front().m))
      fail("division not exact");
    const Mono m = quotient(f.front().m, g.front().m);
    const uint64_t c = f.front().c * inv % p;
    q.push_back({m, c});
    f = sub_mul(f, c, m, g, p, drl_before);
  }
  return q;
}

// The primes' answers gathered into one polynomial (terms absent at a prime have residue 0).
template <class Before> Poly gather(const std::vector<ModPoly> &per_prime, Before before) {
  std::vector<Mono> monos;
  for (const ModPoly &f : per_prime)
    for (const ModTerm &t : f)
      monos.push_back(t.m);
  // Sorting brings equal monomials together, which std::unique needs. With x + 1 at one prime and
  // 1 at another, the result is x with residues {1, 0} and 1 with {1, 1}.
  std::sort(monos.begin(), monos.end(), before);
  monos.erase(std::unique(monos.begin(), monos.end()), monos.end());
  Poly r;
  for (const Mono &m : monos) {
    Term t{m, std::vector<uint32_t>(per_prime.size(), 0)};
    for (size_t j = 0; j < per_prime.size(); ++j)
      for (const ModTerm &u : per_prime[j])
        if (u.m == m)
          t.c[j] = static_cast<uint32_t>(u.c);
    r.push_back(t);
  }
  return r;
}

// The pointers survive later calls of cons: cells are allocated one by one, so growth of the
// vector moves only their owners.
std::vector<const Poly *> list_polys(Pelk_List list) {
  std::vector<const Poly *> v;
  for (; list != nullptr; list = list->next)
    v.push_back(&list->poly);
  return v;
}

// Puts p in front of next without changing that list; the new cell is owned by cells.
Pelk_List cons(Poly p, Pelk_List next) {
  cells.push_back(std::make_unique<Pelk_list_cell>());
  cells.back()->poly = std::move(p);
  cells.back()->next = next;
  return cells.back().get();
}

// Keeps positions in the prime list, not the primes themselves, sorted and without duplicates.
void mark_unlucky(size_t j) {
  std::vector<uint32_t> &u = the_state.unlucky;
  if (std::find(u.begin(), u.end(), j) == u.end()) {
    u.push_back(static_cast<uint32_t>(j));
    std::sort(u.begin(), u.end());
  }
}

// Gives two cells per target, in the order of the targets: the normal form, then a multiplier. For
// two targets the list is form, multiplier, form, multiplier.
Pelk_List normal_forms(Pelk_List targets, Pelk_List basis, Pelk_List divisors) {
  const std::vector<const Poly *> b = list_polys(basis), d = list_polys(divisors);
  const std::vector<uint32_t> &primes = the_state.primes;
  std::vector<Poly> answers;
  for (const Poly *t : list_polys(targets)) {
    std::vector<ModPoly> per_prime;
    for (size_t j = 0; j < primes.size(); ++j) {
      ModPoly f = at_prime(*t, j);
      // Divisors are removed one after the other before the reduction; each division must be exact
      // at each prime.
      for (const Poly *g : d)
        f = exact_quotient(f, at_prime(*g, j), primes[j]);
      bool unlucky = false;
      per_prime.push_back(normal_form(f, b, j, primes[j], &unlucky));
      // A prime equal to the state's unlucky_prime is reported although its answer was computed
      // normally, which lets a test force the case.
      if (unlucky || primes[j] == the_state.unlucky_prime)
        mark_unlucky(j);
    }
    answers.push_back(gather(per_prime, drl_before));
    // The constant 1: all exponents zero, residue 1 at each prime.
    Poly one{{Mono(the_state.vars, 0), std::vector<uint32_t>(primes.size(), 1)}};
    if (the_state.two_term_multiplier) {
      Mono x(the_state.vars, 0);
      x.at(0) = 1;
      // Inserted in front because x0 precedes 1 in the order, so the multiplier becomes x0 + 1.
      one.insert(one.begin(), Term{x, std::vector<uint32_t>(primes.size(), 1)});
    }
    answers.push_back(one);
  }
  Pelk_List r = nullptr;
  // Built from the last answer backwards, since cons adds at the front.
  for (size_t i = answers.size(); i-- > 0;)
    r = cons(answers[i], r);
  return r;
}

// ---- univariate polynomials modulo p, coefficients by increasing degree, no leading zero ----

using Uni = std::vector<uint64_t>;

void trim(Uni &a) {
  while (!a.empty() && a.back() == 0)
    a.pop_back();
}

// Long division from the top coefficient. b must be nonzero and trimmed, since b.back() is
// inverted. Modulo 7, {6,0,1} (x^2 - 1) by {1,1} (x + 1) gives quotient {6,1}, that is x - 1, and
// an empty remainder.
Uni uni_mod(Uni a, const Uni &b, uint64_t p, Uni *quot = nullptr) {
  trim(a);
  const uint64_t inv = inverse(b.back(), p);
  if (quot != nullptr)
    quot->assign(a.size() >= b.size() ? a.size() - b.size() + 1 : 0, 0);
  // Each pass clears the top coefficient and trim shortens a, so the loop ends. Powers skipped by
  // trim keep the quotient 0 set above.
  while (a.size() >= b.size()) {
    const size_t s = a.size() - b.size();
    const uint64_t c = a.back() * inv % p;
    if (quot != nullptr)
      (*quot)[s] = c;
    for (size_t i = 0; i < b.size(); ++i)
      a[s + i] = (a[s + i] + p - c * b[i] % p) % p;
    trim(a);
  }
  return a;
}

// Euclid's algorithm. The result is not made monic, and it is empty only when both inputs are
// zero.
Uni uni_gcd(Uni a, Uni b, uint64_t p) {
  trim(a);
  trim(b);
  while (!b.empty()) {
    Uni r = uni_mod(a, b, p);
    a = b;
    b = r;
  }
  return a;
}

// Square-free part, monic.
Uni square_free_part(const Uni &f, uint64_t p) {
  // Computes f / gcd(f, f'). Modulo 7, (x - 1)^2 is {1,5,1} with derivative {5,2}; the quotient
  // {3,4} divided by its leading 4 is {6,1}, that is x - 1.
  Uni d(f.size() > 1 ? f.size() - 1 : 0);
  for (size_t i = 1; i < f.size(); ++i)
    d[i - 1] = i % p * f[i] % p;
  trim(d);
  // A constant has a zero derivative, as does a polynomial in x^p; f is returned unchanged.
  if (d.empty())
    return f;
  Uni q;
  uni_mod(f, uni_gcd(f, d, p), p, &q);
  const uint64_t inv = inverse(q.back(), p);
  for (uint64_t &c : q)
    c = c * inv % p;
  return q;
}

// ---- change of ordering at one prime ----

struct Shape {
  Uni f;              // monic minimal polynomial of the last variable
  std::vector<Uni> g; // x_i = g[i](v) for the other variables, when asked
};

// Works by linear algebra in the quotient by the basis: each monomial becomes its vector of normal
// form coordinates, and the first linear dependence among the powers of the last variable v gives
// its minimal polynomial.
Shape change_of_ordering(const std::vector<const Poly *> &basis, size_t j, uint64_t p, bool minpoly_only,
                         bool square_free) {
  const uint32_t n = the_state.vars;
  if (n == 0)
    fail("change of ordering without variables");
  // The staircase: monomials no leading monomial divides, breadth first from 1.
  std::vector<Mono> stairs;
  // Numbers the staircase monomials; the number is the coordinate used by nf_vector.
  std::map<Mono, size_t> index;
  std::vector<Mono> todo{Mono(n, 0)};
  while (!todo.empty()) {
    Mono m = todo.back();
    todo.pop_back();
    // A monomial can be reached through several variables, as x0*x1 is from x0 and from x1; only
    // the first visit counts.
    if (index.count(m) != 0)
      continue;
    bool under = true;
    for (const Poly *g : basis)
      if (!g->empty() && divides(g->front().e, m))
        under = false;
    // Its multiples are divisible by the same leading monomial, so nothing beyond it needs a
    // visit.
    if (!under)
      continue;
    index[m] = stairs.size();
    stairs.push_back(m);
    // If some variable has no pure power among the leading monomials, the staircase is infinite;
    // this bound stops the search.
    if (stairs.size() > 5000)
      fail("not zero-dimensional");
    for (uint32_t i = 0; i < n; ++i) {
      Mono x = m;
      ++x[i];
      todo.push_back(x);
    }
  }
  const size_t D = stairs.size();
  auto nf_vector = [&](const Mono &m) {
    bool unlucky = false;
    const ModPoly r = normal_form({{m, 1}}, basis, j, p, &unlucky);
    if (unlucky)
      mark_unlucky(j);
    std::vector<uint64_t> v(D, 0);
    for (const ModTerm &t : r)
      v.at(index.at(t.m)) = t.c;
    return v;
  };
  // Echelon rows of NF(v^e), each with its combination of the powers of v.
  struct Row {
    // vec equals the sum of comb[k] * NF(v^k), and pivot is the position of the first nonzero
    // entry of vec. reduce must update vector and combination together to keep this true.
    std::vector<uint64_t> vec;
    Uni comb;
    size_t pivot;
  };
  std::vector<Row> rows;
  // Reduces w by the rows; comb collects the combination of powers that w minus the reduction stands for.
  auto reduce = [&](std::vector<uint64_t> &w, Uni &comb) {
    // Rows are applied in the order they were made. Each is zero at the pivots of earlier rows, so
    // a later step does not bring back an entry already cleared.
    for (const Row &r : rows) {
      const uint64_t c = w[r.pivot] * inverse(r.vec[r.pivot], p) % p;
      if (c == 0)
        continue;
      for (size_t i = 0; i < D; ++i)
        w[i] = (w[i] + p - c * r.vec[i] % p) % p;
      // The combination may start shorter than a row's: for the other variables it starts empty.
      if (comb.size() < r.comb.size())
        comb.resize(r.comb.size(), 0);
      for (size_t i = 0; i < r.comb.size(); ++i)
        comb[i] = (comb[i] + p - c * r.comb[i] % p) % p;
    }
  };
  Shape s;
  // Ends at e = D at the latest, since D + 1 vectors of length D are dependent. If v^2 reduces to
  // 2 modulo 7, then e = 2 gives w = (2,0), the row of 1 clears it, and comb becomes {5,0,1}, that
  // is v^2 - 2.
  for (uint32_t e = 0;; ++e) {
    Mono m(n, 0);
    m[n - 1] = e;
    std::vector<uint64_t> w = nf_vector(m);
    Uni comb(e + 1, 0);
    // Earlier rows only hold powers below e, so this coefficient stays 1 and the polynomial found
    // is monic.
    comb[e] = 1;
    reduce(w, comb);
    const auto nz = std::find_if(w.begin(), w.end(), [](uint64_t x) { return x != 0; });
    if (nz == w.end()) {
      s.f = comb;
      trim(s.f);
      break;
    }
    rows.push_back({w, comb, static_cast<size_t>(nz - w.begin())});
  }
  if (square_free)
    s.f = square_free_part(s.f, p);
  if (minpoly_only)
    return s;
  // Degree D means that the powers of v span the quotient, so each other variable is a polynomial
  // in v. The test follows the square-free step: if that lowered the degree, only the minimal
  // polynomial can be asked for.
  if (s.f.size() - 1 != D)
    fail("not in shape position");
  for (uint32_t i = 0; i + 1 < n; ++i) {
    Mono x(n, 0);
    x[i] = 1;
    std::vector<uint64_t> w = nf_vector(x);
    Uni comb;
    reduce(w, comb);
    if (std::any_of(w.begin(), w.end(), [](uint64_t c) { return c != 0; }))
      fail("not in shape position");
    // NF(x_i) = NF(-comb(v)).
    Uni g(D, 0);
    // w has been reduced to zero, so NF(x_i) + comb(v) = 0 and g is the negated combination.
    for (size_t k = 0; k < comb.size() && k < D; ++k)
      g[k] = (p - comb[k]) % p;
    s.g.push_back(g);
  }
  return s;
}

// A univariate polynomial in the last variable as lexicographic terms, after the term lead when given.
ModPoly lex_terms(const Uni &u, uint32_t n, const Mono *lead, uint64_t p, bool negate) {
  ModPoly r;
  if (lead != nullptr)
    r.push_back({*lead, 1});
  // Runs from the highest power down, giving decreasing lexicographic order; lead fits in front
  // because it holds a variable that ranks above the last one. With negate the result is lead - u.
  for (size_t e = u.size(); e-- > 0;) {
    const uint64_t c = negate ? (p - u[e]) % p : u[e];
    if (c == 0)
      continue;
    Mono m(n, 0);
    m[n - 1] = static_cast<uint32_t>(e);
    r.push_back({m, c});
  }
  return r;
}

// Solves each prime separately and gathers the matching polynomials. count becomes 1 when only the
// minimal polynomial is asked, otherwise the number of variables.
Pelk_List change(Pelk_List list, int32_t *count, bool square_free, bool minpoly_only) {
  const std::vector<const Poly *> b = list_polys(list);
  const std::vector<uint32_t> &primes = the_state.primes;
  const uint32_t n = the_state.vars;
  std::vector<Shape> shapes;
  for (size_t j = 0; j < primes.size(); ++j)
    shapes.push_back(change_of_ordering(b, j, primes[j], minpoly_only, square_free));
  // The list: the minimal polynomial first, then x_(n-2) - g, ..., x_0 - g.
  std::vector<Poly> out;
  std::vector<ModPoly> f;
  for (size_t j = 0; j < primes.size(); ++j)
    f.push_back(lex_terms(shapes[j].f, n, nullptr, primes[j], false));
  out.push_back(gather(f, lex_before));
  if (!minpoly_only)
    for (uint32_t i = n - 1; i-- > 0;) {
      Mono x(n, 0);
      x[i] = 1;
      std::vector<ModPoly> q;
      for (size_t j = 0; j < primes.size(); ++j)
        q.push_back(lex_terms(shapes[j].g[i], n, &x, primes[j], true));
      out.push_back(gather(q, lex_before));
    }
  *count = static_cast<int32_t>(out.size());
  Pelk_List r = nullptr;
  for (size_t i = out.size(); i-- > 0;)
    r = cons(out[i], r);
  return r;
}

// Fills arrays owned by the caller: coeffs is indexed by prime, then by term. At most n terms are
// written, and entries past the end of the polynomial are left untouched.
Pelk_List send(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs, uint32_t n, uint32_t k) {
  if (list == nullptr)
    fail("send from an empty list");
  if (k > the_state.primes.size())
    fail("more residues asked than primes");
  Poly &f = list->poly;
  const size_t m = std::min<size_t>(n, f.size());
  for (size_t i = 0; i < m; ++i) {
    // The exponents start after the first 64-bit word of each monomial, which is not written; one
    // 16-bit slot is used per variable.
    auto *e = reinterpret_cast<uint16_t *>(monomials[i] + 1);
    for (uint32_t v = 0; v < the_state.vars; ++v)
      e[v] = static_cast<uint16_t>(f[i].e[v]);
    for (uint32_t j = 0; j < k; ++j)
      coeffs[j][i] = f[i].c[j];
  }
  // Sent terms are removed, so another call on the same cell continues with the rest: 10 terms
  // asked 4 at a time come as 4, 4 and 2. The return value is the next cell even if terms remain.
  f.erase(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(m));
  return list->next;
}

// Computes nothing: it records the leading exponents for the test to inspect and answers with the
// numerator and dimension stored in the state. Here each pointer leads straight to the exponents,
// with no word to skip.
template <class Slot>
int hilbert(int32_t *out, uint32_t size, const Slot *const *leading, uint32_t n, int32_t *degree,
            int32_t *dim) {
  the_state.hilbert_leading.clear();
  for (uint32_t i = 0; i < n; ++i)
    the_state.hilbert_leading.push_back(std::vector<uint32_t>(leading[i], leading[i] + the_state.vars));
  const std::vector<int32_t> &h = the_state.hilbert_numerator;
  if (h.size() > size)
    fail("numerator too long");
  std::copy(h.begin(), h.end(), out);
  *degree = static_cast<int32_t>(h.size()) - 1;
  *dim = the_state.hilbert_dim;
  return 1;
}

} // namespace

State &state() { return the_state; }

// The two initialisation counters survive, the rest returns to its defaults. Clearing cells
// invalidates each Pelk_List handed out before.
void reset() {
  const int vgf = the_state.init_vgf, gfc = the_state.init_gfc;
  the_state = State{};
  the_state.init_vgf = vgf;
  the_state.init_gfc = gfc;
  cells.clear();
}

} // namespace fake_pelk

using namespace fake_pelk;

extern "C" {

void Pelk_urgent_init_VGF(void) { ++the_state.init_vgf; }
void Pelk_urgent_init_GFC(void) { ++the_state.init_gfc; }
int Pelk_set_vars_VGF(uint32_t n, uint32_t) {
  the_state.vars = n;
  return 1;
}
int Pelk_set_vars_GFC(uint32_t n, uint32_t) {
  the_state.vars = n;
  return 1;
}
// Forgets the unlucky positions, which refer to the previous list. Polynomials received earlier
// keep residues for the old primes, so they must be sent again.
void Pelk_set_Coeffs_VGF(uint32_t k, const uint32_t *primes) {
  the_state.primes.assign(primes, primes + k);
  the_state.unlucky.clear();
}

Pelk_List Pelk_receive_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                      int32_t n, uint32_t k) {
  const std::vector<uint32_t> &primes = the_state.primes;
  if (k > primes.size())
    fail("more residues given than primes");
  std::vector<Term> terms;
  for (int32_t i = 0; i < n; ++i) {
    const auto *e = reinterpret_cast<const uint16_t *>(monomials[i] + 1);
    // Room for a residue at each prime in force; those from k on stay 0.
    Term t{Mono(e, e + the_state.vars), std::vector<uint32_t>(primes.size(), 0)};
    for (uint32_t j = 0; j < k; ++j)
      t.c[j] = coeffs[j][i];
    terms.push_back(t);
  }
  std::stable_sort(terms.begin(), terms.end(),
                   [](const Term &a, const Term &b) { return drl_before(a.e, b.e); });
  Poly f;
  for (const Term &t : terms) {
    // Sorting made equal monomials adjacent, so comparing with the last term merges them. The
    // 64-bit sum cannot overflow: modulo 7, residues 5 and 4 become 2.
    if (!f.empty() && f.back().e == t.e) {
      for (size_t j = 0; j < primes.size(); ++j)
        f.back().c[j] = static_cast<uint32_t>((uint64_t{f.back().c[j]} + t.c[j]) % primes[j]);
    } else {
      f.push_back(t);
    }
  }
  // Only terms that vanish at all primes go. One that vanishes at some primes stays and, if it
  // leads, makes normal_form report those primes.
  std::erase_if(f, [](const Term &t) {
    return std::all_of(t.c.begin(), t.c.end(), [](uint32_t c) { return c == 0; });
  });
  // Recorded as a copy, which send does not shorten.
  the_state.received.push_back(f);
  // The new polynomial goes in front, so a list holds the last one received first, and reducers
  // are tried in that order.
  return cons(f, list);
}

Pelk_List Pelk_normalForm_VGF(Pelk_List targets, Pelk_List basis) {
  ++the_state.normal_forms;
  return normal_forms(targets, basis, nullptr);
}

Pelk_List Pelk_univ_normalForm_VGF(Pelk_List targets, Pelk_List basis, Pelk_List divisors) {
  ++the_state.univariate_normal_forms;
  return normal_forms(targets, basis, divisors);
}

Pelk_List Pelk_fast_changer_order_VGF(Pelk_List list, int32_t *count, int32_t square_free,
                                      int32_t minpoly_only, int32_t) {
  ++the_state.changes_of_ordering;
  the_state.square_free = square_free;
  the_state.minpoly_only = minpoly_only;
  return change(list, count, square_free != 0, minpoly_only != 0);
}

Pelk_List Pelk_fast_changer_order_arrays_VGF(uint64_t *const *const *monomials,
                                             uint32_t *const *const *coeffs, const int32_t *sizes, uint32_t b,
                                             uint32_t k, int32_t *count, int32_t square_free,
                                             int32_t minpoly_only, int32_t estimate) {
  Pelk_List list = nullptr;
  // The list ends up in reverse array order, just as with separate calls of the receive function.
  for (uint32_t i = 0; i < b; ++i)
    list = Pelk_receive_Poly_multi_VGF(list, monomials[i], coeffs[i], sizes[i], k);
  return Pelk_fast_changer_order_VGF(list, count, square_free, minpoly_only, estimate);
}

// Counts the terms not yet sent, as send removes those it delivers.
uint32_t Pelk_size_Poly_VGF(Pelk_List list) {
  if (list == nullptr)
    fail("size of an empty list");
  return static_cast<uint32_t>(list->poly.size());
}

Pelk_List Pelk_send_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                   uint32_t n, uint32_t k) {
  return send(list, monomials, coeffs, n, k);
}

// Same as the plain send: the terms were put in lexicographic order when the list was made.
Pelk_List Pelk_send_Poly_multi_lex_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                       uint32_t n, uint32_t k) {
  return send(list, monomials, coeffs, n, k);
}

uint32_t Pelk_unlucky_primes_VGF(uint32_t *positions, uint32_t room) {
  const std::vector<uint32_t> &u = the_state.unlucky;
  // When room is too small, only the lowest positions are given; the return value is the number
  // copied, not the total.
  const uint32_t c = static_cast<uint32_t>(std::min<size_t>(u.size(), room));
  std::copy(u.begin(), u.begin() + c, positions);
  return c;
}

int Pelk_compute_Hilbert_VGF(int32_t *out, uint32_t size, const uint16_t *const *leading, uint32_t n,
                             int32_t *degree, int32_t *dim) {
  return hilbert(out, size, leading, n, degree, dim);
}

// Differs from the VGF entry only in its 8-bit exponent slots.
int Pelk_compute_Hilbert_GFC(int32_t *out, uint32_t size, const uint8_t *const *leading, uint32_t n,
                             int32_t *degree, int32_t *dim) {
  return hilbert(out, size, leading, n, degree, dim);
}
}
