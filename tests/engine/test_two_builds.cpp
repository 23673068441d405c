// Both builds in one process, driven through their C entry points as a host drives them: the results of
// each build stay valid until a memory reset, whatever the other build computes meanwhile. The file is
// compiled once per build; each compilation starts with its own build, so both orders are run.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/norq.h"
#include "tests/support/poly_builder.h"
#include "tests/support/test_host.h"

namespace {

using poly_builder::System;

const std::vector<std::string> vars = {"x", "y"};
const char *const var_names[] = {"x", "y"};

// The results of one groebner call of either build, kept as handles into the engine.
struct Basis {
  bool integer = false;
  std::vector<Norq_Dpol> modp;
  std::vector<Norq_int_Dpol_INT> ints;
};

std::string int_text(Norq_int_Dpol_INT p) {
  const uint32_t n = Norq_int_nb_terms(p);
  std::vector<uint32_t> e(2 * size_t{n} + 1);
  mpz_srcptr *c = Norq_int_export_poly_INT_gmp(2, n, e.data(), p);
  std::string s;
  for (uint32_t t = 0; t < n; ++t)
    s += (t > 0 ? " " : "") + mpz_class(c[t]).get_str() + "[" + std::to_string(e[2 * t]) + "," +
         std::to_string(e[2 * t + 1]) + "]";
  return s;
}

// Every result as text: "coefficient[exponents]" per term.
std::vector<std::string> texts(const Basis &b) {
  std::vector<std::string> out;
  if (b.integer) {
    for (Norq_int_Dpol_INT p : b.ints)
      out.push_back(int_text(p));
    return out;
  }
  for (Norq_Dpol p : b.modp) {
    std::string s;
    for (const poly_builder::ModTerm &t : poly_builder::export_modp_poly(p, 2))
      s += (s.empty() ? "" : " ") + std::to_string(t.coeff) + "[" + std::to_string(t.exps[0]) + "," +
           std::to_string(t.exps[1]) + "]";
    out.push_back(s);
  }
  return out;
}

// The inputs made by make, one call of groebner (either build's entry), its results.
template <class Poly>
std::vector<Poly> run_groebner(const std::vector<std::string> &polys,
                               Poly (*make)(const std::string &, const std::vector<std::string> &),
                               int (*groebner)(Poly *, uint32_t, Poly *, int, int, double *, int, int, int,
                                               NORQ_Comp_Desc)) {
  std::vector<Poly> inputs;
  for (const std::string &t : polys)
    inputs.push_back(make(t, vars));
  std::vector<Poly> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{NORQ_COMPUTE_GBASIS, 0, 0, 0, 0, 0, 0};
  double t = 0;
  const int n = groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0, &t, 0, -1,
                         0, &desc);
  results.resize(static_cast<size_t>(std::max(n, 0)));
  return results;
}

// A groebner call of the modular build on a fresh run (start-up calls, no memory reset).
Basis modp_groebner(const std::vector<std::string> &polys) {
  poly_builder::start_modp_run(65521, vars);
  Basis b;
  b.modp = run_groebner<Norq_Dpol>(polys, poly_builder::make_modp_poly, Norq_groebner);
  return b;
}

// The same through the integer build.
Basis int_groebner(const std::vector<std::string> &polys) {
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(1, 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  Norq_int_reset_expos(0, 2, var_names);
  Basis b;
  b.integer = true;
  b.ints = run_groebner<Norq_int_Dpol_INT>(polys, poly_builder::make_int_poly, Norq_int_groebner);
  return b;
}

// This compilation's build first, then the other one.
Basis groebner_of(bool own_build, const std::vector<std::string> &polys) {
  return own_build == (NORQ_INT != 0) ? int_groebner(polys) : modp_groebner(polys);
}

struct Kept {
  const char *what;
  Basis basis;
  std::vector<std::string> exported; // right after the call
};

// Every basis kept so far still exports what it exported right after its call.
void expect_unchanged(const std::vector<Kept> &kept) {
  for (const Kept &k : kept) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(texts(k.basis), k.exported);
  }
}

class NQ_SUITE(TwoBuilds) : public testing::Test {
protected:
  void SetUp() override {
    Norq_reset_memory();
    test_host::clear();
  }
  void TearDown() override { Norq_reset_memory(); }
};

TEST_F(NQ_SUITE(TwoBuilds), ResultsOfOneBuildSurviveTheOtherBuildsWork) {
  struct Step {
    const char *what;
    bool own_build;
    std::vector<std::string> polys;
    std::vector<std::string> modp_expected, int_expected; // right after the call
  } steps[] = {
      {"first build, x^2-y", true, {"x^2-y"}, {"1[2,0] 65520[0,1]"}, {"1[2,0] -1[0,1]"}},
      {"second build, x^2-y, y^2-x+3",
       false,
       {"x^2-y", "y^2-x+3"},
       {"1[0,2] 65520[1,0] 3[0,0]", "1[2,0] 65520[0,1]"},
       {"1[0,2] -1[1,0] 3[0,0]", "1[2,0] -1[0,1]"}},
      {"first build again, x*y-1", true, {"x*y-1", "x^2-y"}, {}, {}},
      {"second build again, x^3-2", false, {"x^3-2", "y-x"}, {}, {}},
      {"first build, third time", true, {"x^2+y^2-5", "x*y-2"}, {}, {}},
      {"second build, third time", false, {"x^2+y^2-5", "x*y-2"}, {}, {}},
  };
  std::vector<Kept> kept;
  bool other_started = false;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    Kept k{s.what, groebner_of(s.own_build, s.polys), {}};
    k.exported = texts(k.basis);
    std::sort(k.exported.begin(), k.exported.end());
    const std::vector<std::string> &expected = k.basis.integer ? s.int_expected : s.modp_expected;
    if (!expected.empty()) {
      std::vector<std::string> sorted = expected;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(k.exported, sorted);
    }
    k.exported = texts(k.basis);
    ASSERT_FALSE(k.exported.empty());
    kept.push_back(k);
    expect_unchanged(kept);
    other_started = other_started || !s.own_build;
    if (!other_started)
      continue;
    // An input polynomial of the other build, made after the call, does not disturb it either.
    if (s.own_build == (NORQ_INT != 0))
      poly_builder::make_modp_poly("x^2-3*y+1", vars);
    else
      poly_builder::make_int_poly("x^2-3*y+1", vars);
    expect_unchanged(kept);
  }
}

} // namespace
