// Numbers of solutions counted by the library's staircase on bases the engine's modular build
// computes: cyclic-5 and cyclic-6 have 70 and 156, katsura-n (n + 1 variables) has 2^n.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/norq.h"
#include "engine/pelk_entries.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "tests/support/poly_builder.h"

namespace {

using A = api_DMP__BigDexp__VGF;

// The leading monomials of the engine's reduced basis modulo p, as one-term library polynomials.
A::List *leading_terms(const poly_builder::System &s, uint32_t p) {
  poly_builder::start_modp_run(p, s.vars);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, 50000, 0, 0};
  double t = 0;
  const int n = Norq_groebner(inputs.data(), uint32_t(inputs.size()), results.data(), 1, 0, &t, 0, -1, 0, &desc);
  const uint32_t nvars = uint32_t(s.vars.size());
  A::List *l = nullptr;
  for (int i = 0; i < n; ++i) {
    const std::vector<poly_builder::ModTerm> terms = poly_builder::export_modp_poly(results[i], nvars);
    std::vector<uint16_t> e(terms.front().exps.begin(), terms.front().exps.end());
    l = A::cons_List_(A::monom_raw_(e.data(), 1u), l);
  }
  Norq_reset_memory();
  return l;
}

TEST(SolutionCounts, StaircaseOfTheEnginesBases) {
  Pelk_urgent_init_VGF();
  const uint32_t prime = 65521;
  const struct {
    poly_builder::System system;
    int count;
  } cases[] = {{poly_builder::cyclic(5), 70},   {poly_builder::cyclic(6), 156}, {poly_builder::katsura(4), 16},
               {poly_builder::katsura(5), 32},  {poly_builder::katsura(6), 64}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.count));
    const uint32_t n = uint32_t(c.system.vars.size());
    Pelk_set_vars_VGF(n, n);
    Pelk_set_Coeffs_VGF(1, &prime);
    A::List *leads = leading_terms(c.system, prime);
    EXPECT_EQ(c.count, A::calculer_nb_solutions_(leads));
    A::kill_all_List_(leads);
  }
}

} // namespace
