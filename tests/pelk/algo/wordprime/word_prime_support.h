// Shared pieces of the word-prime tests: the seed, the Singular fixtures, plain references.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pelk/algo/wordprime/wiedemann.h"
#include "pelk/algo/wordprime/word_prime.h"
#include "tests/support/staircase.h"

namespace wp_test {

namespace wp = pelk::word_prime;

// Fixed seed, overridable through NORQ_TEST_SEED; tests put it in a SCOPED_TRACE.
inline uint64_t seed() {
  const char *s = std::getenv("NORQ_TEST_SEED");
  return s != nullptr ? std::strtoull(s, nullptr, 10) : 18;
}
inline std::string seed_trace() { return "NORQ_TEST_SEED=" + std::to_string(seed()); }

// M v modulo p, each entry summed exactly in 128 bits: the plain reference of the matrix products.
inline std::vector<uint32_t> times(const std::vector<std::vector<uint32_t>> &M, const std::vector<uint32_t> &v,
                                   uint32_t p) {
  std::vector<uint32_t> r(M.size());
  for (size_t k = 0; k < M.size(); ++k) {
    unsigned __int128 s = 0;
    for (size_t q = 0; q < v.size(); ++q)
      s += static_cast<unsigned __int128>(M[k][q]) * v[q];
    r[k] = static_cast<uint32_t>(s % p);
  }
  return r;
}

// The word-prime state on a fresh prime (the prime variable must outlive its use).
inline void use_prime(uint32_t *p) {
  wp::Table_Primes = p;
  wp::init_wiedemann();
}

// body(limit, p) for every kernel level the word-prime code may choose (plain, up to AVX2, up to
// AVX-512, up to AVX-512 with VNNI, as far as the processor offers them) and every prime p of
// primes, with the word-prime state on p; the level in force before comes back after.
template <class Primes, class Body> void on_every_kernel(const Primes &primes, Body body) {
  const int saved = wp::dot_kernel_limit;
  for (int limit : {0, 1, 2, 3}) {
    wp::dot_kernel_limit = limit;
    wp::reset_dot_kernel();
    for (uint32_t p : primes) {
      uint32_t prime = p;
      use_prime(&prime);
      body(limit, p);
    }
  }
  wp::dot_kernel_limit = saved;
  wp::reset_dot_kernel();
}

inline std::string fixture_path(const std::string &name) {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/fixtures/" + name;
}

inline std::vector<uint32_t> numbers(const std::string &text) {
  std::istringstream in(text);
  std::vector<uint32_t> r;
  uint64_t v;
  while (in >> v)
    r.push_back(static_cast<uint32_t>(v));
  return r;
}

// One line of univariate.txt: the operation, the prime and the |-separated coefficient lists.
struct UnivariateCase {
  std::string op;
  uint32_t p = 0;
  std::vector<std::vector<uint32_t>> polys;
};

inline std::vector<UnivariateCase> univariate_cases() {
  std::ifstream in(fixture_path("univariate.txt"));
  std::vector<UnivariateCase> r;
  std::string line;
  while (std::getline(in, line)) {
    UnivariateCase c;
    std::istringstream head(line.substr(0, line.find('|')));
    head >> c.op >> c.p;
    size_t at = line.find('|');
    while (at != std::string::npos) {
      const size_t next = line.find('|', at + 1);
      c.polys.push_back(
          numbers(line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1)));
      at = next;
    }
    r.push_back(c);
  }
  return r;
}

// One system of shape.txt.
struct ShapeCase {
  std::string name;
  uint32_t p = 0;
  int nvars = 0, D = 0;
  std::vector<staircase::Poly> drl;
  std::vector<uint32_t> minpoly;                 // c_0 .. c_D
  std::vector<std::vector<uint32_t>> coordinate; // per variable j < nvars - 1: g_j lowest first
};

inline std::vector<ShapeCase> shape_cases() {
  std::ifstream in(fixture_path("shape.txt"));
  std::vector<ShapeCase> r;
  std::string line;
  ShapeCase c;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "system") {
      c = ShapeCase{};
      s >> c.name >> c.p >> c.nvars >> c.D;
      c.coordinate.assign(c.nvars - 1, {});
    } else if (tag == "drl") {
      staircase::Poly g;
      std::string rest = line.substr(4) + " ;";
      size_t at = 0;
      for (size_t semi; (semi = rest.find(';', at)) != std::string::npos; at = semi + 1) {
        const std::vector<uint32_t> v = numbers(rest.substr(at, semi - at));
        g.push_back({v[0], staircase::Mono(v.begin() + 1, v.end())});
      }
      c.drl.push_back(g);
    } else if (tag == "minpoly") {
      c.minpoly = numbers(line.substr(7));
    } else if (tag == "coord") {
      int j;
      s >> j;
      std::string rest;
      std::getline(s, rest);
      c.coordinate[j] = numbers(rest);
    } else if (tag == "end") {
      r.push_back(c);
    }
  }
  return r;
}

// Coefficients up to the highest nonzero one.
inline std::vector<uint32_t> trimmed(std::vector<uint32_t> v) {
  while (!v.empty() && v.back() == 0)
    v.pop_back();
  return v;
}

} // namespace wp_test
