/*
 * Computes reduced Gröbner bases modulo a prime with a plain Buchberger algorithm, and makes
 * random systems to run it on. Polynomials are term vectors in decreasing monomial order with
 * nonzero coefficients, so element 0 is the leading term throughout. Sums are built in a map
 * sorted by the ring's ordering and then copied back into that form. reduced_basis drives the
 * rest: it makes each new element monic, reduces S-polynomials by the current basis, and finally
 * minimises and inter-reduces.
 */
#include "tests/support/ref_buchberger.h"

#include <algorithm>
#include <map>

namespace ref_gb {

bool divides(const Mono &a, const Mono &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] > b[i])
      return false;
  return true;
}

// Needs b to divide a, since the exponents are unsigned and a negative difference would wrap.
Mono quotient(const Mono &a, const Mono &b) {
  Mono m(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    m[i] = a[i] - b[i];
  return m;
}

namespace {

uint32_t mul_mod(uint32_t a, uint32_t b, uint32_t p) { return static_cast<uint32_t>(uint64_t{a} * b % p); }

Mono lcm(const Mono &a, const Mono &b) {
  Mono m(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    m[i] = std::max(a[i], b[i]);
  return m;
}

bool coprime(const Mono &a, const Mono &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != 0 && b[i] != 0)
      return false;
  return true;
}

// Scales by the inverse of the leading coefficient: modulo 7, 3*x+2 is multiplied by 5 and becomes
// x+3. The zero polynomial is returned as it is.
Poly monic(const Ring &ring, Poly f) {
  if (f.empty() || f[0].coeff == 1)
    return f;
  const uint32_t u = inv_mod(f[0].coeff, ring.p);
  for (Term &t : f)
    t.coeff = mul_mod(t.coeff, u, ring.p);
  return f;
}

// Puts the greatest monomial first in the map, so begin() is the leading term and plain iteration
// yields a valid Poly.
struct Greater {
  const Ring *ring;
  bool operator()(const Mono &a, const Mono &b) const { return ring->compare(a, b) > 0; }
};

using Accumulator = std::map<Mono, uint32_t, Greater>;

// Adds c * shift * g to acc. Entries that become zero are erased at once, so the first entry of
// acc is always a true leading term.
void add_multiple(const Ring &ring, Accumulator &acc, const Poly &g, const Mono &shift, uint32_t c) {
  for (const Term &t : g) {
    Mono m(t.exps.size());
    for (size_t i = 0; i < m.size(); ++i)
      m[i] = t.exps[i] + shift[i];
    auto [it, fresh] = acc.emplace(std::move(m), 0);
    it->second = static_cast<uint32_t>((uint64_t{it->second} + mul_mod(t.coeff, c, ring.p)) % ring.p);
    if (it->second == 0)
      acc.erase(it);
  }
}

// Full normal form of f by the monic polynomials of g.
Poly normal_form(const Ring &ring, const Poly &f, const std::vector<Poly> &g) {
  Accumulator acc{Greater{&ring}};
  for (const Term &t : f)
    acc.emplace(t.exps, t.coeff);
  Poly r;
  while (!acc.empty()) {
    auto it = acc.begin();
    const Mono m = it->first;
    const uint32_t c = it->second;
    const Poly *red = nullptr;
    // The first divisor found is used, so the order of g can affect the remainder while g is not
    // yet a Gröbner basis.
    for (const Poly &h : g)
      if (divides(h[0].exps, m)) {
        red = &h;
        break;
      }
    if (red == nullptr) {
      // An irreducible leading term is final: later steps only bring in smaller monomials, so r
      // grows in decreasing order.
      r.push_back({c, m});
      acc.erase(it);
      continue;
    }
    // The reducer is monic, so its leading coefficient contributes p - c, which cancels c and
    // removes this entry. Each step thus lowers the leading monomial, which ends the loop.
    add_multiple(ring, acc, *red, quotient(m, (*red)[0].exps), ring.p - c);
  }
  return r;
}

// Both inputs must be monic and non-empty: their leading terms then meet at the lcm with
// coefficients 1 and p - 1 and cancel.
Poly spoly(const Ring &ring, const Poly &f, const Poly &g) {
  const Mono l = lcm(f[0].exps, g[0].exps);
  Accumulator acc{Greater{&ring}};
  add_multiple(ring, acc, f, quotient(l, f[0].exps), 1);
  add_multiple(ring, acc, g, quotient(l, g[0].exps), ring.p - 1);
  Poly r;
  for (const auto &[m, c] : acc)
    r.push_back({c, m});
  return r;
}

uint32_t degree(const Mono &m, uint32_t from, uint32_t to) {
  uint32_t d = 0;
  for (uint32_t i = from; i < to; ++i)
    d += m[i];
  return d;
}

} // namespace

// Extended Euclid, keeping t * a equal to r and nt * a equal to nr modulo p. For a = 3 and p = 7,
// t ends at -2 and is returned as 5, and 3 * 5 = 15 is 1 modulo 7. a must not be a multiple of p.
uint32_t inv_mod(uint32_t a, uint32_t p) {
  int64_t t = 0, nt = 1, r = p, nr = a % p;
  while (nr != 0) {
    const int64_t q = r / nr;
    t -= q * nt;
    std::swap(t, nt);
    r -= q * nr;
    std::swap(r, nr);
  }
  return static_cast<uint32_t>(t < 0 ? t + p : t);
}

// Returns 1 when a is greater. Within a block the total degree decides, then the last differing
// variable, where the smaller exponent wins: x2^2 is above x1*x3. The first block is compared
// before the rest, so with first_block = 1, x1 is above x2^5.
int Ring::compare(const Mono &a, const Mono &b) const {
  auto drl = [&](uint32_t from, uint32_t to) {
    const uint32_t da = degree(a, from, to), db = degree(b, from, to);
    if (da != db)
      return da > db ? 1 : -1;
    for (uint32_t i = to; i-- > from;)
      if (a[i] != b[i])
        return a[i] > b[i] ? -1 : 1;
    return 0;
  };
  if (first_block > 0)
    if (int c = drl(0, first_block))
      return c;
  return drl(first_block, nvars);
}

Poly from_text(const Ring &ring, const std::string &text, const std::vector<std::string> &vars) {
  Accumulator acc{Greater{&ring}};
  for (const poly_builder::Term &t : poly_builder::parse_poly_or_die(text, vars)) {
    Mono m(t.exps.begin(), t.exps.end());
    const uint32_t c = poly_builder::residue(t.coeff, ring.p);
    auto [it, fresh] = acc.emplace(std::move(m), 0);
    it->second = static_cast<uint32_t>((uint64_t{it->second} + c) % ring.p);
    // Also drops a term whose coefficient is itself a multiple of p, as it enters as zero and
    // stays zero.
    if (it->second == 0)
      acc.erase(it);
  }
  Poly r;
  for (const auto &[m, c] : acc)
    r.push_back({c, m});
  return r;
}

std::vector<Poly> reduced_basis(const Ring &ring, std::vector<Poly> generators) {
  std::vector<Poly> g;
  struct Pair {
    size_t i, j;
    Mono lcm;
  };
  std::vector<Pair> pairs;
  // Takes a nonzero polynomial and pairs it with every earlier element before storing it, so each
  // pair has i < j and none pairs an element with itself.
  auto add = [&](Poly f) {
    f = monic(ring, std::move(f));
    const size_t k = g.size();
    for (size_t i = 0; i < k; ++i)
      pairs.push_back({i, k, lcm(g[i][0].exps, f[0].exps)});
    g.push_back(std::move(f));
  };
  for (Poly &f : generators) {
    Poly r = normal_form(ring, f, g);
    if (!r.empty())
      add(std::move(r));
  }
  while (!pairs.empty()) {
    // Normal strategy: the pair of smallest lcm.
    size_t best = 0;
    for (size_t k = 1; k < pairs.size(); ++k)
      if (ring.compare(pairs[k].lcm, pairs[best].lcm) < 0)
        best = k;
    // Copied because the erase below would leave a reference to it pointing at another pair.
    const Pair pr = pairs[best];
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(best));
    // These references end their use at spoly: add may reallocate g.
    const Poly &f = g[pr.i], &h = g[pr.j];
    // Coprime leading monomials mean the S-polynomial reduces to zero, by Buchberger's product
    // criterion.
    if (coprime(f[0].exps, h[0].exps))
      continue;
    // Chain criterion: some third element's LM divides the lcm and its pairs with both are gone.
    bool chain = false;
    for (size_t k = 0; k < g.size() && !chain; ++k) {
      if (k == pr.i || k == pr.j || !divides(g[k][0].exps, pr.lcm))
        continue;
      // Pairs are stored with the smaller index first, hence the min and max. A pair no longer in
      // the list has been handled or discarded already.
      auto pending = [&](size_t a, size_t b) {
        for (const Pair &q : pairs)
          if ((q.i == std::min(a, b) && q.j == std::max(a, b)))
            return true;
        return false;
      };
      chain = !pending(pr.i, k) && !pending(pr.j, k);
    }
    if (chain)
      continue;
    Poly r = normal_form(ring, spoly(ring, f, h), g);
    if (!r.empty())
      add(std::move(r));
  }
  // Minimal basis, then inter-reduction.
  std::vector<Poly> minimal;
  // Drops elements whose leading monomial is a multiple of another's: with leading monomials x1^2
  // and x1, only the second stays.
  for (size_t i = 0; i < g.size(); ++i) {
    bool redundant = false;
    for (size_t j = 0; j < g.size() && !redundant; ++j) {
      if (i == j || !divides(g[j][0].exps, g[i][0].exps))
        continue;
      // Equal leading monomials: keep the first.
      redundant = g[j][0].exps != g[i][0].exps || j < i;
    }
    if (!redundant)
      minimal.push_back(g[i]);
  }
  std::vector<Poly> reduced;
  for (size_t i = 0; i < minimal.size(); ++i) {
    std::vector<Poly> others;
    for (size_t j = 0; j < minimal.size(); ++j)
      if (j != i)
        others.push_back(minimal[j]);
    // Only the tail needs reducing, as no other leading monomial divides this one. Leaving the
    // element itself out loses nothing: its leading monomial cannot divide a smaller one.
    Poly tail(minimal[i].begin() + 1, minimal[i].end());
    Poly r{minimal[i][0]};
    for (const Term &t : normal_form(ring, tail, others))
      r.push_back(t);
    reduced.push_back(r);
  }
  // The reduced basis is unique for a given ideal and ordering, so a fixed order of its elements
  // makes two results directly comparable.
  std::sort(reduced.begin(), reduced.end(),
            [&](const Poly &a, const Poly &b) { return ring.compare(a[0].exps, b[0].exps) > 0; });
  return reduced;
}

// Keeps the polynomials free of the first block's variables. Given a Gröbner basis for the block
// ordering, these form a basis of the elimination ideal. With first_block = 0 everything is kept.
std::vector<Poly> eliminate(const Ring &ring, const std::vector<Poly> &basis) {
  std::vector<Poly> out;
  for (const Poly &f : basis) {
    bool free = true;
    for (const Term &t : f)
      for (uint32_t i = 0; i < ring.first_block; ++i)
        free = free && t.exps[i] == 0;
    if (free)
      out.push_back(f);
  }
  return out;
}

std::vector<poly_builder::ModTerm> to_mod_terms(const Poly &p) {
  std::vector<poly_builder::ModTerm> out;
  for (const Term &t : p)
    out.push_back({t.coeff, t.exps});
  return out;
}

// Each polynomial has 2 to 4 terms, with coefficients from 1 to max_coeff and total degrees from 0
// to max_degree - 1, so both limits must be positive. names needs at least nvars entries.
poly_builder::System random_system(std::mt19937 &rng, const std::vector<std::string> &names, int nvars,
                                   int npolys, uint32_t max_coeff, int max_degree, bool signed_terms) {
  poly_builder::System s;
  for (int v = 0; v < nvars; ++v)
    s.vars.push_back(names[v]);
  for (int k = 0; k < npolys; ++k) {
    std::string p;
    const int nterms = 2 + static_cast<int>(rng() % 3);
    for (int t = 0; t < nterms; ++t) {
      // The generator is drawn for a sign only when signed_terms is set, so the flag also changes
      // everything drawn afterwards from the same seed.
      if (t > 0)
        p += signed_terms && rng() % 2 ? "-" : "+";
      p += std::to_string(1 + rng() % max_coeff);
      const int deg = static_cast<int>(rng() % static_cast<uint32_t>(max_degree));
      for (int e = 0; e < deg; ++e)
        p += "*" + s.vars[rng() % static_cast<uint32_t>(nvars)];
    }
    s.polys.push_back(p);
  }
  return s;
}

// Puts the polynomials on one line without the variable names, so parse_system cannot read the
// result back.
std::string system_text(const poly_builder::System &s) {
  std::string text;
  for (const std::string &p : s.polys)
    text += p + "; ";
  return text;
}

} // namespace ref_gb
