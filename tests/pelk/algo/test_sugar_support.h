// Shared by the sugar package's tests and its benchmark: systems as text made into Pelk lists of
// either build, the set-up of a run, and a canonical digest of a basis per prime (one line per
// polynomial: leading exponents, term count and a hash of all terms with their residues), the form
// in which the expected bases computed by Singular are kept (fixtures/sugar/).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "pelk/algo/sugar/SUGAR.h"
#include "pelk/runtime/VGF.h"
#include "pelk/runtime/options.h"

namespace sugar_test {

using BigA = api_DMP__BigDexp__VGF;
using DrlA = api_DMP__DRLDRL__GFC;
using BigS = api_SUGAR__DMP__BigDexp__VGF;
using DrlS = api_SUGAR__DMP__DRLDRL__GFC;

// The two builds, for typed tests.
template <class A_, class S_> struct Build {
  using A = A_;
  using S = S_;
};
using Builds = testing::Types<Build<BigA, BigS>, Build<DrlA, DrlS>>;

// A system with its order and primes, and per prime the expected digest lines.
struct Case {
  std::string name;
  std::vector<std::string> vars;
  std::vector<std::string> polys;
  unsigned block = 0; // 0: one degree reverse lexicographic block; else the first block's length
  std::vector<uint32_t> primes;
  std::vector<std::vector<std::string>> expected; // per prime
};

inline bool read_case(const std::string &path, Case &c) {
  std::ifstream in(path);
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream s(line);
    std::string key;
    s >> key;
    std::string rest;
    std::getline(s, rest);
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    if (key == "name")
      c.name = rest;
    else if (key == "vars") {
      std::istringstream v(rest);
      for (std::string x; v >> x;)
        c.vars.push_back(x);
    } else if (key == "poly")
      c.polys.push_back(rest);
    else if (key == "block")
      c.block = unsigned(std::stoul(rest));
    else if (key == "prime") {
      c.primes.push_back(uint32_t(std::stoul(rest)));
      c.expected.emplace_back();
    } else if (key == "lm")
      c.expected.back().push_back(rest);
  }
  return !c.primes.empty();
}

// Memory the pools never give back stays reachable for the leak check at exit, whatever later code
// does to the pools: the free lists and sentinels as they stand, and every result looked at.
inline void keep(const void *p) {
  static auto *kept = new std::vector<const void *>;
  kept->push_back(p);
}
template <class A, class S> void keep_pools() {
  using I = typename A::I;
  for (const void *p : {(const void *)dmp::State<I>::term.root, (const void *)dmp::State<I>::term.z,
                        (const void *)dmp::State<I>::list.root, (const void *)dmp::State<I>::list.z,
                        (const void *)dmp::State<I>::list_list.root, (const void *)dmp::State<I>::list_list.z,
                        (const void *)dmp::State<I>::stats.root, (const void *)dmp::State<I>::stats.z,
                        (const void *)S::Pair::state.root, (const void *)S::Pair::state.z})
    keep(p);
}

template <class A> constexpr bool is_vgf = std::is_same_v<typename A::Coef, VGF>;

// Sets up the build: variables (and block), and the primes (the vector for VGF, the first prime for GFC).
template <class A, class S> void setup(unsigned nvars, unsigned block, const std::vector<uint32_t> &primes) {
  S::init_();
  if constexpr (is_vgf<A>)
    set_VGF(uint32_t(primes.size()), primes.data());
  else
    set_module_GFC(primes[0]);
  S::set_(nvars, is_vgf<A> ? block : (block ? block : nvars), 0);
}

// One term of a polynomial in text: the integer coefficient and one exponent per variable.
struct TextTerm {
  int64_t c;
  std::vector<unsigned> e;
};

// Parses sums of terms such as "3*x1^2*x2-5*x3+7" (integer coefficients, no blanks).
inline std::vector<TextTerm> parse(const std::string &text, const std::vector<std::string> &vars) {
  std::vector<TextTerm> terms;
  size_t i = 0;
  while (i < text.size()) {
    int64_t sign = 1;
    if (text[i] == '+' || text[i] == '-')
      sign = text[i++] == '-' ? -1 : 1;
    TextTerm t{1, std::vector<unsigned>(vars.size(), 0)};
    const size_t end = text.find_first_of("+-", i);
    std::string term = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? text.size() : end;
    std::istringstream f(term);
    for (std::string factor; std::getline(f, factor, '*');) {
      if (std::isdigit(static_cast<unsigned char>(factor[0]))) {
        t.c *= std::stoll(factor);
        continue;
      }
      const size_t caret = factor.find('^');
      const std::string name = factor.substr(0, caret);
      const unsigned e = caret == std::string::npos ? 1 : unsigned(std::stoul(factor.substr(caret + 1)));
      const size_t v = size_t(std::find(vars.begin(), vars.end(), name) - vars.begin());
      if (v == vars.size()) {
        std::fprintf(stderr, "unknown variable %s\n", name.c_str());
        std::abort();
      }
      t.e[v] += e;
    }
    t.c *= sign;
    terms.push_back(t);
  }
  return terms;
}

inline uint32_t residue(int64_t c, uint32_t p) {
  const int64_t r = c % int64_t(p);
  return uint32_t(r < 0 ? r + int64_t(p) : r);
}

// The system's polynomials as a Pelk list (zero polynomials left out), in input order.
template <class A> typename A::List *build(const std::vector<std::string> &vars, const std::vector<std::string> &polys) {
  using T = typename A::Term;
  using M = typename A::I::M;
  typename A::List *list = nullptr;
  for (auto it = polys.rbegin(); it != polys.rend(); ++it) {
    T *p = nullptr;
    for (const auto &t : parse(*it, vars)) {
      std::vector<uint64_t> m(M::words() + 1);
      M::one(m.data());
      for (unsigned v = 0; v < vars.size(); ++v)
        M::set(m.data(), t.e[v], v);
      typename A::Coef k;
      bool zero;
      if constexpr (is_vgf<A>) {
        k = new_Implement_VGF();
        zero = true;
        for (uint32_t i = 0; i < size_of_vectors; ++i) {
          k[i] = residue(t.c, VGF::_prime[i]);
          zero = zero && k[i] == 0;
        }
      } else {
        k = residue(t.c, MAGIC);
        zero = k == 0;
      }
      if (!zero)
        p = A::add__dd(p, A::monom_(m.data(), k));
    }
    if (p)
      list = A::cons_List_(p, list);
  }
  return list;
}

inline uint64_t fnv(uint64_t h, uint64_t v) {
  for (int b = 0; b < 8; ++b) {
    h ^= (v >> (8 * b)) & 0xff;
    h *= 1099511628211ull;
  }
  return h;
}

// Digest of a list of plain polynomials at prime index k: one line per polynomial, "e1,..,en t h",
// the leading exponents in this build's order, the term count and a hash of the terms sorted by
// exponents with their residues; lines sorted.
template <class A> std::vector<std::string> digest(typename A::List *l, unsigned nvars, unsigned k) {
  using M = typename A::I::M;
  keep(l);
  std::vector<std::string> lines;
  for (; l; l = l->next) {
    std::vector<std::pair<std::vector<unsigned>, uint64_t>> terms;
    for (auto *t = l->poly; t; t = t->next) {
      std::vector<unsigned> e(nvars);
      for (unsigned v = 0; v < nvars; ++v)
        e[v] = M::get(dmp::mono(t), v);
      uint64_t c;
      if constexpr (is_vgf<A>)
        c = t->coef[k];
      else
        c = t->coef;
      terms.push_back({e, c});
    }
    if (terms.empty())
      continue;
    std::string lm;
    for (unsigned v = 0; v < nvars; ++v) {
      if (v)
        lm += ',';
      lm += std::to_string(terms[0].first[v]);
    }
    std::sort(terms.begin(), terms.end());
    uint64_t h = 1469598103934665603ull;
    for (const auto &[e, c] : terms) {
      for (unsigned x : e)
        h = fnv(h, x);
      h = fnv(h, c);
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    lines.push_back(lm + " " + std::to_string(terms.size()) + " " + hex);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The reduced basis of the case's system by the build (info levels 0, quiet).
template <class A, class S> typename A::List *reduced_basis(const Case &c) {
  setup<A, S>(unsigned(c.vars.size()), c.block, c.primes);
  typename A::List *l = build<A>(c.vars, c.polys);
  l = S::gbasis_(l, 0, 0, nullptr);
  return S::minGbasis_(l);
}

} // namespace sugar_test
