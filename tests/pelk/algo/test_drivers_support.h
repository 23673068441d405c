// Helpers of the driver tests: the two builds behind one interface, polynomials from text or from
// the fixture's term lists, and read-back per prime for comparisons with Singular's answers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pelk/algo/drivers/SUCRE.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/support/dmp_support.h"

namespace drivers_test {

using Exps = std::vector<unsigned>;
// One polynomial modulo one prime: monomial -> residue, no zero stored.
using Dense = std::map<Exps, uint32_t>;
// A basis modulo one prime, as a sorted set of polynomials.
using Basis = std::vector<Dense>;

// The remainder of a signed division takes the sign of v, so a negative one is lifted by p: v = -2
// with p = 65521 gives r = -2, then 65519.
inline uint32_t reduce(int64_t v, uint32_t p) {
  const int64_t r = v % int64_t(p);
  return uint32_t(r < 0 ? r + int64_t(p) : r);
}

struct VgfBuild {
  using A = api_DMP__BigDexp__VGF;
  using D = api_SUCRE__DMP__BigDexp__VGF;
  static constexpr const char *name = "BigDexp/VGF";
  // The primes of the fixture's multi-prime cases.
  static std::vector<uint32_t> fixture_primes() { return {2147483647u, 2147483629u, 2147483587u}; }
  // n variables; block is the first-block length (ignored: one degree reverse lexicographic order).
  static void setup(unsigned n, unsigned block, const std::vector<uint32_t> &primes) {
    // The primes go in before anything reads them: primes(), prime() and coef() work from these
    // globals, so a coefficient built under one setup does not fit a later one with other primes.
    set_VGF(uint32_t(primes.size()), primes.data());
    D::set(n, block, 0);
  }
  static unsigned primes() { return size_of_vectors; }
  static uint32_t prime(unsigned i) { return VGF::_prime[i]; }
  static uint32_t residue(VGF c, unsigned i) { return c[i]; }
  // One integer gives a different residue in each slot: -1 becomes p - 1 for each prime p.
  static VGF coef(int64_t v) {
    VGF c = new_Implement_VGF();
    for (unsigned i = 0; i < primes(); ++i)
      c[i] = reduce(v, prime(i));
    return c;
  }
};

struct GfcBuild {
  using A = api_DMP__DRLDRL__GFC;
  using D = api_SUCRE__DMP__DRLDRL__GFC;
  static constexpr const char *name = "DRLDRL/GFC";
  static std::vector<uint32_t> fixture_primes() { return {65521u}; }
  // Only the first prime counts: the build works modulo MAGIC (65521).
  static void setup(unsigned n, unsigned block, const std::vector<uint32_t> &) { D::set(n, block, 0); }
  // With a single prime, the loops of Poly over primes() run once and the index arguments are
  // ignored.
  static unsigned primes() { return 1; }
  static uint32_t prime(unsigned) { return uint32_t(MAGIC); }
  static uint32_t residue(uint32_t c, unsigned) { return c; }
  static uint32_t coef(int64_t v) { return reduce(v, prime(0)); }
};

using dmp_support::keeping_malloc;

template <class B> struct Poly {
  using A = typename B::A;
  using T = typename A::Term;
  using L = typename A::List;
  using M = typename A::I::M;

  static unsigned nvars() { return M::nb_var(); }

  // Gives nullptr, the zero polynomial, when c vanishes modulo every prime, so callers can add the
  // result without a check. e may be shorter than the number of variables but not longer.
  static T *term(int64_t c, const Exps &e) {
    T *t = A::new_();
    M::one(A::Degree_(t));
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(A::Degree_(t), e[i], i);
    t->coef = B::coef(c);
    t->next = nullptr;
    // One nonzero residue is enough to keep the term. With the three primes of VgfBuild, c =
    // 2147483647 has residues 0, 18 and 60, so it stays although it is zero modulo the first.
    for (unsigned k = 0; k < B::primes(); ++k)
      if (B::residue(t->coef, k) != 0)
        return t;
    A::kill_(t);
    return nullptr;
  }

  // "3*x0^2*x1 - x2 + 7" in the variables x0, x1, ...
  static T *parse(const std::string &text) {
    // Terms are summed as they are read, so the text may list monomials in any order and repeat
    // them. In three variables "3*x0^2*x1 - x2 + 7" adds 3 at {2,1,0}, -1 at {0,0,1} and 7 at
    // {0,0,0}.
    T *p = nullptr;
    size_t i = 0;
    auto skip = [&] {
      while (i < text.size() && text[i] == ' ')
        ++i;
    };
    skip();
    while (i < text.size()) {
      int64_t sign = 1;
      if (text[i] == '+' || text[i] == '-') {
        sign = text[i] == '-' ? -1 : 1;
        ++i;
        skip();
      }
      // A term without digits, such as "x2", has coefficient 1; when digits do follow, the count
      // restarts from 0.
      int64_t c = 1;
      if (std::isdigit(static_cast<unsigned char>(text[i]))) {
        c = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
          c = c * 10 + (text[i++] - '0');
        if (i < text.size() && text[i] == '*')
          ++i;
      }
      Exps e(nvars(), 0);
      while (i < text.size() && text[i] == 'x') {
        ++i;
        unsigned v = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
          v = v * 10 + unsigned(text[i++] - '0');
        unsigned k = 1;
        if (i < text.size() && text[i] == '^') {
          ++i;
          k = 0;
          while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            k = k * 10 + unsigned(text[i++] - '0');
        }
        // Adding rather than assigning makes x0*x0^2 count as x0^3. at() throws on a variable
        // index outside the ring.
        e.at(v) += k;
        if (i < text.size() && text[i] == '*')
          ++i;
      }
      skip();
      p = A::add__dd(p, term(sign * c, e));
    }
    return p;
  }

  // "c e_0 .. e_{n-1} ; ..." of the fixture.
  static T *from_terms(const std::string &text) {
    T *p = nullptr;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ';')) {
      std::istringstream t(part);
      int64_t c;
      t >> c;
      // Each piece must carry exactly one exponent per variable of the current ring, so setup has
      // to match the case's nvars first.
      Exps e(nvars());
      for (unsigned &x : e)
        t >> x;
      p = A::add__dd(p, term(c, e));
    }
    return p;
  }

  static L *list(const std::vector<T *> &ps) {
    L *l = nullptr;
    // cons puts its element in front, so walking backwards keeps the order of ps.
    for (auto it = ps.rbegin(); it != ps.rend(); ++it)
      l = A::cons_List_(*it, l);
    return l;
  }
  static L *parse_list(const std::vector<std::string> &texts) {
    std::vector<T *> ps;
    for (const std::string &s : texts)
      ps.push_back(parse(s));
    return list(ps);
  }

  static Exps exps(T *t) {
    Exps e(nvars());
    for (unsigned i = 0; i < e.size(); ++i)
      e[i] = M::get(A::Degree_(t), i);
    return e;
  }
  // Terms that are zero modulo prime k are skipped even if they live on for another prime, so two
  // polynomials that agree modulo k compare equal.
  static Dense dense(T *p, unsigned k) {
    Dense d;
    for (T *t = p; t; t = t->next)
      if (uint32_t r = B::residue(t->coef, k))
        d[exps(t)] = r;
    return d;
  }
  static Basis basis(L *l, unsigned k) {
    Basis b;
    for (; l; l = l->next)
      b.push_back(dense(l->poly, k));
    // Sorting makes comparison independent of list order. Duplicates stay, and a polynomial that
    // vanishes modulo k stays as an empty map, sorted first.
    std::sort(b.begin(), b.end());
    return b;
  }
  static std::string text(const Dense &d) {
    std::ostringstream o;
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
      o << " + " << it->second;
      for (unsigned i = 0; i < it->first.size(); ++i)
        if (it->first[i])
          o << "*x" << i << "^" << it->first[i];
    }
    // Every term was written with a leading " + ", and substr(3) drops the first one: x0 + 7 comes
    // out as "1*x0^1 + 7".
    return d.empty() ? "0" : o.str().substr(3);
  }
  static std::string text(const Basis &b) {
    std::string s;
    for (const Dense &d : b)
      s += "  " + text(d) + "\n";
    return s;
  }
  static unsigned length(L *l) { return A::size_List_(l); }
};

// A case of the fixture file: inputs and Singular's reduced basis, modulo one prime.
struct Case {
  std::string name, kind;
  uint32_t prime = 0;
  unsigned nvars = 0;
  // Each entry is one polynomial, still as text in the form from_terms reads; the blank left after
  // the tag is skipped there.
  std::vector<std::string> I, J, out;
};

// Lines are gathered into c until "end" stores it. Unknown tags are ignored, a case without "end"
// is dropped, and a file that cannot be opened gives an empty vector, so callers should check the
// count.
inline std::vector<Case> read_cases(const std::string &path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  std::string line;
  Case c;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    std::string rest;
    std::getline(s, rest);
    if (tag == "case") {
      // The lists only grow by push_back, so without this reset a case would also hold the
      // polynomials of the one before.
      c = Case{};
      std::istringstream h(rest);
      h >> c.name >> c.kind >> c.prime >> c.nvars;
    } else if (tag == "I") {
      c.I.push_back(rest);
    } else if (tag == "J") {
      c.J.push_back(rest);
    } else if (tag == "out") {
      c.out.push_back(rest);
    } else if (tag == "end") {
      cases.push_back(c);
    }
  }
  return cases;
}

} // namespace drivers_test
