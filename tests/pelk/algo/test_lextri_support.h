// Helpers of the decomposition tests: the single-prime build set up for n variables with the last one
// alone in the second block, polynomials from text, and checks that do not go through the code under
// test (exponents read directly, memberships by the normal-form package, unit ideals by the drivers).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pelk/algo/drivers/SUCRE.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/algo/normal/NORMAL.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/algo/test_drivers_support.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace lextri_test {

using B = drivers_test::GfcBuild;
using A = B::A;
using P = drivers_test::Poly<B>;
using M = A::I::M;

// Singular writes x(3); the builders read x3.
inline std::string singular_text(const std::string &s) {
  std::string r;
  for (char ch : s)
    if (ch != '(' && ch != ')')
      r += ch;
  return r;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a fixture file in fixtures/lextri/ as (tag, rest of the line) pairs.
inline std::vector<std::pair<std::string, std::string>> fixture_records(const std::string &name) {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of('/')) + "/fixtures/lextri/" + name);
  std::vector<std::pair<std::string, std::string>> records;
  for (std::string line; std::getline(in, line);) {
    const size_t blank = line.find(' ');
    records.emplace_back(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
  }
  return records;
}

inline std::vector<unsigned> lead_exponents(LexPoly p) { return P::exps(p); }

// n elements, monic, with leading monomials pure powers of n distinct variables.
inline bool triangular(LexList T, unsigned n) {
  std::vector<bool> seen(n, false);
  unsigned count = 0;
  for (; T; T = T->next, ++count) {
    if (!T->poly || T->poly->coef != 1)
      return false;
    const std::vector<unsigned> e = lead_exponents(T->poly);
    unsigned vars = 0, v = 0;
    for (unsigned i = 0; i < n; ++i)
      if (e[i])
        ++vars, v = i;
    if (vars != 1 || seen[v])
      return false;
    seen[v] = true;
  }
  return count == n;
}

// Product of the main degrees: the number of solutions with multiplicity of a triangular set.
inline int degree(LexList T) {
  int d = 1;
  for (; T; T = T->next)
    for (unsigned e : lead_exponents(T->poly))
      d *= e ? int(e) : 1;
  return d;
}

inline bool reduces_to_zero(LexPoly p, LexList basis) {
  uint32_t u = 1;
  return GC_normalForm__DRLDRL__GFC_d(p, basis, u) == nullptr;
}

inline bool unit_ideal(LexList L) {
  for (LexList g = GC_groebner__DRLDRL__GFC_d(L); g; g = g->next)
    if (g->poly && A::constante_(g->poly))
      return true;
  return false;
}

// f on every product of one element from each list.
inline void for_each_product(const std::vector<LexList> &parts, const std::function<void(LexPoly)> &f,
                             size_t i = 0, LexPoly acc = nullptr) {
  if (i == parts.size()) {
    f(acc);
    return;
  }
  for (LexList n = parts[i]; n; n = n->next)
    for_each_product(parts, f, i + 1, acc ? A::mult_(acc, n->poly) : A::copy_(n->poly));
}

inline std::string component_text(LexList T) {
  std::string s = "component:\n";
  for (; T; T = T->next)
    s += "  " + P::text(P::dense(T->poly, 0)) + "\n";
  return s;
}

class LextriTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_malloc = Pelk_Pelk_malloc;
    Pelk_Pelk_malloc = drivers_test::keeping_malloc;
    saved = {want_quiet, want_block, want_pipe, want_radical, want_hilbert, global_index_cut};
    saved_texts = {want_cut, want_graph, graph_cmd};
    want_quiet = 1;
    want_pipe = 0;
    saved_log = log_output;
    log_output = log_stream.get();
    saved_stderr = pelk_stderr;
    pelk_stderr = log_stream.get();
    api_SUCRE__DMP__DRLDRL__GFC::init();
    init_LEXTRI__DMP__DRLDRL__GFC();
  }
  void TearDown() override {
    Pelk_Pelk_malloc = saved_malloc;
    want_quiet = saved[0];
    want_block = saved[1];
    want_pipe = saved[2];
    want_radical = saved[3];
    want_hilbert = saved[4];
    global_index_cut = saved[5];
    want_cut = saved_texts[0];
    want_graph = saved_texts[1];
    graph_cmd = saved_texts[2];
    log_output = saved_log;
    pelk_stderr = saved_stderr;
    if (HasFailure())
      std::fprintf(stderr, "library output:\n%s\n", log_stream.text().c_str());
  }
  // n variables, the last one alone in the second block.
  void setup(unsigned n) { api_SUCRE__DMP__DRLDRL__GFC::set(n, n - 1, 0); }

  Pelk_malloc_function saved_malloc;
  std::vector<int> saved;
  std::vector<char *> saved_texts;
  FILE *saved_log, *saved_stderr;
  runtime_test::MemStream log_stream;
};

} // namespace lextri_test
