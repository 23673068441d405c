// The typed fixture of the analysis-family tests of the generic distributed polynomial: the three
// instantiations with their coefficient domains, polynomials built from integer terms and read back
// residue by residue, and the Fortran printer's text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace dmp_analysis_test {

using Exps = std::vector<unsigned>;
using dmp_support::Residues;
// A term of an expected polynomial: an integer coefficient and its exponents.
struct ITerm {
  int64_t c;
  Exps e;
};
using IPoly = std::vector<ITerm>;
// A polynomial as monomial -> residues, one per prime.
using dmp_support::Dense;

struct VgfDomain : dmp_support::VgfDomain {
  // Primes 5 and 7: a count of 35 is zero modulo both.
  static void small_primes() {
    static const uint32_t small[2] = {5, 7};
    set_VGF(2, small);
  }
  static void usual_primes() { set_VGF(3); }
  // A small integer as the Fortran printer shows it.
  static std::string text(unsigned v) {
    std::string t = "<";
    for (unsigned i = 0; i < size_of_vectors; ++i)
      t += (i ? " " : "") + std::to_string(v);
    return t + ">";
  }
};
struct GfcDomain : dmp_support::GfcDomain {
  static void small_primes() { set_module_GFC(7); }
  static void usual_primes() { set_module_GFC(DEFAULT_MODULE_GFC); }
  static std::string text(unsigned v) { return std::to_string(v); }
};

using BigDexpVGF = dmp_support::On<api_DMP__BigDexp__VGF, VgfDomain>;
using BigLexpVGF = dmp_support::On<api_DMP__BigLexp__VGF, VgfDomain>;
using DRLDRLGFC = dmp_support::On<api_DMP__DRLDRL__GFC, GfcDomain>;

using Instantiations = ::testing::Types<BigDexpVGF, BigLexpVGF, DRLDRLGFC>;

// Text written on the Fortran printer while f runs.
template <class F> std::string fortran_text(F f) {
  FILE *saved = Fortran.stream;
  Fortran.stream = std::tmpfile();
  f();
  std::fflush(Fortran.stream);
  std::rewind(Fortran.stream);
  std::string text;
  for (int ch; (ch = std::fgetc(Fortran.stream)) != EOF;)
    text += char(ch);
  std::fclose(Fortran.stream);
  Fortran.stream = saved;
  return text;
}

template <class P> class DmpAnalysisFixture : public ::testing::Test {
protected:
  using A = typename P::A;
  using T = typename A::Term;
  using L = typename A::List;
  using Coef = typename A::Coef;
  using M = typename A::I::M;
  using ITerm = dmp_analysis_test::ITerm;
  using Dense = dmp_analysis_test::Dense;

  void SetUp() override {
    saved_quiet = want_quiet;
    saved_qhomogene = want_qhomogene;
    saved_homog = want_homog;
    want_quiet = 1;
    want_qhomogene = 0;
    A::init_();
    P::setup();
  }
  void TearDown() override {
    want_quiet = saved_quiet;
    want_qhomogene = saved_qhomogene;
    want_homog = saved_homog;
    A::have_sentinelle() = 1;
  }
  dmp_support::AllocatorHooks hooks;
  int saved_quiet, saved_qhomogene, saved_homog;

  // n variables; in the two-block instantiation the first block is n/2 of them (at least 1).
  static void vars(unsigned n) { P::set_vars(n, n > 1 ? n / 2 : 1); }
  static unsigned nvars() { return M::nb_var(); }

  static Residues residues_of(int64_t v) { return P::residues_of(v); }
  static Coef coef(int64_t v) { return P::make(residues_of(v)); }
  static T *term(int64_t c, const Exps &e) {
    T *t = A::one_();
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(A::Degree_(t), e[i], i);
    t->coef = coef(c);
    return t;
  }
  static T *poly(const IPoly &p) {
    T *r = nullptr;
    for (const ITerm &t : p)
      r = A::add__dd(r, term(t.c, t.e));
    return r;
  }
  static L *list(const std::vector<IPoly> &ps) {
    L *l = nullptr;
    for (auto it = ps.rbegin(); it != ps.rend(); ++it)
      l = A::cons_List_(poly(*it), l);
    return l;
  }
  static Exps exps(T *t) { return dmp_support::exponents<A>(t, nvars()); }
  // Residues by monomial; the terms must come in strictly decreasing term order.
  static Dense dense(T *p) { return dmp_support::read_back<P>(p, nvars(), true); }
  static std::vector<Dense> dense(L *l) {
    std::vector<Dense> r;
    for (; l; l = l->next)
      r.push_back(dense(l->poly));
    return r;
  }
  static Dense want(const IPoly &p) {
    Dense d;
    for (const ITerm &t : p) {
      Exps e = t.e;
      e.resize(nvars());
      d[e] = residues_of(t.c);
    }
    return d;
  }
  static std::vector<Dense> wants(const std::vector<IPoly> &ps) {
    std::vector<Dense> r;
    for (const IPoly &p : ps)
      r.push_back(want(p));
    return r;
  }
};

} // namespace dmp_analysis_test
