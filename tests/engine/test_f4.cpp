/*
 * Computes Gröbner bases modulo a prime with the engine and checks them against those of a
 * reference implementation. A system written as text goes through run_engine, which starts a run,
 * builds the inputs, calls groebner and exports the results as text; run_reference produces the
 * same kind of text, and the two lists are compared after sorting. The engine keeps its state in
 * globals, so tests that run several systems call NQ(reset_memory) between them and the fixture
 * restores the switches. Later tests drive symbolic_reduction and relative_construire_Matrix
 * directly, on rows and multipliers placed in the relative arrays. With NORQ_INT set, the single
 * test compiled is the one for the integer input builder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/basis.h"
#include "engine/dpol.h"
#include "engine/f4_loop.h"
#include "engine/hash_table.h"
#include "engine/matrix.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/relative_arrays.h"
#include "engine/rows.h"
#include "engine/rows_to_polys.h"
#include "engine/symbolic.h"
#include "engine/zones.h"
#include "tests/support/poly_builder.h"
#include "tests/support/ref_buchberger.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

#if !NORQ_INT

using namespace NORQ_NS;
using poly_builder::ModTerm;
using poly_builder::System;

namespace {

// The largest prime below 2^16. Residues print as non-negative numbers, so -1 appears as 65520 in
// the expected texts.
constexpr uint32_t P = 65521;

struct RunOptions {
  uint32_t prime = P;
  uint32_t first_block = 0; // eliminated block declared to reset_expos
  int block = 0;            // block argument of the groebner entry
  int elim = 0;             // elimination flag of the groebner entry
  int32_t index = 50000;    // _index of the descriptor
  bool verbose = false;     // quiet off
};

// What one engine run leaves behind, copied into strings and vectors so that it outlives the next
// NQ(reset_memory).
struct Outcome {
  int count;
  // Starts at -1.0 in run_engine. A value still at -1.0 after the call shows that the engine wrote
  // no time.
  double time;
  std::vector<std::string> polys; // results as text, in the engine's order
  // Parallel to polys: terms[i] is the polynomial printed in polys[i], with its leading term
  // first.
  std::vector<std::vector<ModTerm>> terms;
};

// Runs one system from text to text. Inputs are built after the run is started with its prime,
// variables and block order, and results are exported before returning, while the engine's memory
// still holds them. The caller resets that memory before the next run.
Outcome run_engine(const System &s, const RunOptions &r = {}) {
  poly_builder::start_modp_run(r.prime, s.vars, r.first_block, r.verbose);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  // Room for a basis of the largest size the engine is configured for; the first o.count entries
  // are read back.
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, r.index, 0, 0};
  test_host::clear(); // only what the groebner call writes
  Outcome o{};
  o.time = -1.0;
  o.count = NQ(groebner)(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, r.block,
                         &o.time, 0, -1, r.elim, &desc);
  for (int i = 0; i < o.count; ++i) {
    o.terms.push_back(poly_builder::export_modp_poly(results[i], static_cast<uint32_t>(s.vars.size())));
    o.polys.push_back(poly_builder::modp_poly_text(o.terms.back(), s.vars));
  }
  return o;
}

// Reduced basis of the reference, restricted to the polynomials free of the first `restrict_to` variables.
std::vector<std::string> run_reference(const System &s, uint32_t prime, uint32_t first_block,
                                       uint32_t restrict_to) {
  // The order used for the computation depends on first_block, while restrict_to below selects
  // from the finished basis. The two are separate so that a test can filter a basis without
  // changing the order it was computed in.
  const ref_gb::Ring ring{prime, static_cast<uint32_t>(s.vars.size()), first_block};
  std::vector<ref_gb::Poly> gens;
  for (const std::string &t : s.polys)
    gens.push_back(ref_gb::from_text(ring, t, s.vars));
  std::vector<ref_gb::Poly> basis = ref_gb::reduced_basis(ring, gens);
  // Same prime and variables as the ring above, with restrict_to as its first block. With
  // restrict_to 0 no variable is excluded and the whole basis stays; with 1 in x, y, z the
  // polynomials containing x are dropped.
  const ref_gb::Ring cut{prime, ring.nvars, restrict_to};
  basis = ref_gb::eliminate(cut, basis);
  std::vector<std::string> out;
  for (const ref_gb::Poly &f : basis)
    out.push_back(poly_builder::modp_poly_text(ref_gb::to_mod_terms(f), s.vars));
  return out;
}

// The engine and the reference may list the same basis in different orders, so both sides are
// sorted before comparison. The argument is taken by value, which leaves the outcome's own order
// intact, and duplicates stay visible because sorting removes nothing.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Gives each test an engine with empty memory and no captured messages. The switches that tests
// change are put back in TearDown because a failed ASSERT leaves the test body early and would
// skip a restore written there.
class NQ_SUITE(F4) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory)();
    test_host::clear();
  }
  void TearDown() override {
    NQ(want_ignore_cste) = 0;
    NQ(want_very_quiet) = 1;
    NQ(stop_immediately_semaphore) = 0;
    test_host::set_interrupt_hook(nullptr);
    // VERBOSE belongs to the process environment, so a value set by one test would otherwise reach
    // the tests that follow.
    unsetenv("VERBOSE");
    NQ(reset_memory)();
  }
};

System sys(std::vector<std::string> vars, std::vector<std::string> polys) { return {vars, polys}; }

// ---- the basis against the reference ----

TEST_F(NQ_SUITE(F4), ReducedBasisMatchesReference) {
  // The cases vary the shape of the ideal and the prime. In univariate-gcd the basis is one
  // polynomial, x^2-1, because gcd(x^4-1, x^6-1) = x^gcd(4,6)-1; in powers, x^3 disappears because
  // x^2 divides it.
  struct Case {
    const char *name;
    System s;
    uint32_t prime;
  } cases[] = {
      {"circle-hyperbola", sys({"x", "y"}, {"x^2+y^2-1", "x*y-2"}), P},
      {"three-quadrics", sys({"x", "y", "z"}, {"x^2+y+z-1", "x+y^2+z-1", "x+y+z^2-1"}), P},
      {"twisted-cubic", sys({"x", "y", "z"}, {"x*z-y^2", "y*z-x^3", "z^2-x^2*y"}), P},
      {"monomial", sys({"x", "y", "z"}, {"x*y", "x*z", "y^3*z"}), P},
      {"binomials", sys({"a", "b", "c", "d"}, {"a*b-c*d", "a*c-b*d", "a*d-b*c", "a^2-d^2"}), P},
      {"inhomogeneous", sys({"a", "b", "c", "d"}, {"a+b+c+d", "a*b+b*c+c*d+d*a", "a*b*c-1", "d^2-a+3"}), P},
      {"small-prime", sys({"x", "y", "z"}, {"3*x^2+5*y*z-1", "x*y+2*z^2-x", "y^3-x*z+4"}), 7},
      {"prime-32003", sys({"x", "y", "z"}, {"x^3-2*x*y+z", "x^2*y-2*y^2+x", "z^2-x*y*z+1"}), 32003},
      {"powers", sys({"x"}, {"x^3", "x^2"}), P},
      {"univariate-gcd", sys({"x"}, {"x^4-1", "x^6-1"}), P},
      {"positive-dimension", sys({"x", "y", "z", "t"}, {"x*y-z*t", "x^2-t^2", "y^2*z-x*t^2"}), P},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions r;
    r.prime = c.prime;
    const Outcome o = run_engine(c.s, r);
    EXPECT_EQ(sorted(o.polys), sorted(run_reference(c.s, c.prime, 0, 0)));
    // run_engine presets the time to -1.0, so a non-negative value proves that the call wrote it.
    EXPECT_GE(o.time, 0.0);
    // The next case may use another prime and other variables, so it must not meet polynomials of
    // this one.
    NQ(reset_memory)();
  }
}

TEST_F(NQ_SUITE(F4), ClassicSystemsMatchReference) {
  struct Case {
    const char *name;
    System s;
  } cases[] = {
      {"cyclic-4", poly_builder::cyclic(4)},
      {"cyclic-5", poly_builder::cyclic(5)},
      {"katsura-4", poly_builder::katsura(4)},
      {"katsura-5", poly_builder::katsura(5)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_engine(c.s);
    EXPECT_EQ(sorted(o.polys), sorted(run_reference(c.s, P, 0, 0)));
    NQ(reset_memory)();
  }
}

// The reduced basis replaces the polynomials the steps left in zone 2: it starts where they started, and
// nothing of theirs stays beside it at the process's peak.
TEST_F(NQ_SUITE(F4), ReducedBasisIsWrittenOverTheStepsPolynomials) {
  // groebner is called directly here instead of through run_engine, because the position of zone 2
  // has to be read between building the inputs and the call.
  const System s = poly_builder::katsura(5);
  poly_builder::start_modp_run(P, s.vars);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, 50000, 0, 0};
  // The fill position and block number just before the call mark where the polynomials of the
  // steps will begin. With no block open yet the position is of no use, and the start is taken
  // from the first block after the call.
  const char *steps_start = zone_2.bignum_tas;
  const int32_t steps_block = zone_2.cur_garbages;
  const int count = NQ(groebner)(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0,
                                 nullptr, 0, -1, 0, &desc);
  ASSERT_GT(count, 0);
  // Zone 2 had no block yet: the steps started at its first one.
  if (steps_block == 0)
    steps_start = zone_2.all_garbages[0];
  // The block in use must be the one from before the call, or the first one if there was none:
  // max(0, 1) = 1. A reduced basis written after the steps' polynomials could have needed a
  // further block.
  ASSERT_EQ(zone_2.cur_garbages, std::max(steps_block, 1));
  const char *lowest = reinterpret_cast<const char *>(
      *std::min_element(results.begin(), results.begin() + count, [](Norq_Dpol a, Norq_Dpol b) {
        // The results are separate objects, and C++ leaves the order of such pointers under <
        // unspecified, so their addresses are compared as integers.
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
      }));
  EXPECT_GE(lowest, steps_start);
  // The lowest result must lie less than 64 bytes past the start. A basis placed behind the steps'
  // polynomials would begin further on.
  EXPECT_LT(lowest - steps_start, 64);
  std::vector<std::string> polys;
  for (int i = 0; i < count; ++i)
    polys.push_back(poly_builder::modp_poly_text(
        poly_builder::export_modp_poly(results[i], static_cast<uint32_t>(s.vars.size())), s.vars));
  EXPECT_EQ(sorted(polys), sorted(run_reference(s, P, 0, 0)));
}

TEST_F(NQ_SUITE(F4), RandomSystemsMatchReference) {
  NORQ_TEST_SEED_TRACE(seed, 20240611);
  std::mt19937 rng(seed);
  const char *const names[] = {"a", "b", "c", "d"};
  for (int round = 0; round < 25; ++round) {
    // Two to four variables, and likewise two to four polynomials. Each draw advances the
    // generator, so changing the order or number of draws changes every system that a given seed
    // produces.
    const int nvars = 2 + static_cast<int>(rng() % 3);
    const int npolys = 2 + static_cast<int>(rng() % 3);
    // Rounds 0, 3, 6 and so on use 101, where coefficients cancel far more often than modulo
    // 65521. Rounds 9 and 21 combine this prime with the block order, since 9 % 4 and 21 % 4 are
    // both 1.
    const uint32_t prime = round % 3 == 0 ? 101 : P;
    // Every fourth system in the block order with one eliminated variable.
    const uint32_t first_block = round % 4 == 1 ? 1 : 0;
    const System s = ref_gb::random_system(rng, {names, names + 4}, nvars, npolys, 1000, 4, false);
    const std::string text = ref_gb::system_text(s);
    // A failure prints the seed, the round and the system itself, so it can be repeated without
    // running the earlier rounds.
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + text);
    RunOptions r;
    r.prime = prime;
    r.first_block = first_block;
    const Outcome o = run_engine(s, r);
    EXPECT_EQ(sorted(o.polys), sorted(run_reference(s, prime, first_block, 0)));
    NQ(reset_memory)();
  }
}

TEST_F(NQ_SUITE(F4), BlockOrderEliminatesFirstBlock) {
  // The first two cases have implicit equations that can be found by hand. Eliminating t from
  // x=t^2, y=t^3 gives x^3-y^2, and eliminating s and t from x=s*t, y=s^2, z=t^2 gives x^2-y*z.
  // first_block counts the variables to eliminate, which must come first in the list.
  struct Case {
    const char *name;
    System s;
    uint32_t first_block;
  } cases[] = {
      {"cuspidal-cubic", sys({"t", "x", "y"}, {"x-t^2", "y-t^3"}), 1},
      {"two-parameters", sys({"s", "t", "x", "y", "z"}, {"x-s*t", "y-s^2", "z-t^2"}), 2},
      {"katsura-3-first-two", poly_builder::katsura(3), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The whole basis in the block order.
    RunOptions r;
    r.first_block = c.first_block;
    Outcome o = run_engine(c.s, r);
    EXPECT_EQ(sorted(o.polys), sorted(run_reference(c.s, P, c.first_block, 0)));
    NQ(reset_memory)();
    // The elimination flag keeps the basis of the elimination ideal.
    r.elim = 1;
    o = run_engine(c.s, r);
    // The reference computes in the same block order and then drops every polynomial containing
    // one of the first first_block variables. In an elimination order, what remains is a basis of
    // the elimination ideal.
    EXPECT_EQ(sorted(o.polys), sorted(run_reference(c.s, P, c.first_block, c.first_block)));
    // Without this check two empty lists would compare as equal and the case would prove nothing.
    EXPECT_GT(o.count, 0);
    NQ(reset_memory)();
  }
}

TEST_F(NQ_SUITE(F4), BlockArgumentRestrictsDrlBasis) {
  // first_block stays 0 on both sides. The block argument therefore selects polynomials free of x
  // from the plain DRL basis, and no elimination order takes part in the computation.
  const System s = sys({"x", "y", "z"}, {"x^2+y+z-1", "x+y^2+z-1", "x+y+z^2-1"});
  RunOptions r;
  r.block = 1;
  const Outcome o = run_engine(s, r);
  EXPECT_EQ(sorted(o.polys), sorted(run_reference(s, P, 0, 1)));
  // A block beyond the variables keeps only the constants: none here.
  NQ(reset_memory)();
  r.block = 9;
  EXPECT_EQ(run_engine(s, r).count, 0);
}

TEST_F(NQ_SUITE(F4), Katsura4ModularRunGivesItsThirteenPolynomials) {
  // The modular replay run: residues modulo 65521, terms in entry order.
  const System s = sys({"x1", "x2", "x3", "x4", "x5"}, {
                                                           "2*x2*x3+2*x2*x5+2*x1*x4+65520*x4",
                                                           "2*x2*x3+65520*x2+2*x4*x5+2*x3*x4+2*x1*x2",
                                                           "x2^2+2*x1*x3+2*x2*x4+2*x3*x5+65520*x3",
                                                           "65520+2*x5+2*x4+2*x3+2*x2+x1",
                                                           "2*x2^2+65520*x1+2*x5^2+2*x4^2+2*x3^2+x1^2",
                                                       });
  const Outcome o = run_engine(s);
  // Leading exponents in the engine's own order, which is not sorted away here: total degrees fall
  // from 5 for x5^5 to 1 for x1. A change in the order of the results fails this test even when
  // the basis itself is right.
  const std::vector<std::vector<uint32_t>> leading = {
      {0, 0, 0, 0, 5}, {0, 1, 0, 0, 3}, {0, 0, 1, 0, 3}, {0, 0, 0, 1, 3}, {0, 1, 0, 2, 0},
      {0, 0, 0, 3, 0}, {0, 1, 0, 1, 1}, {0, 0, 0, 2, 1}, {0, 2, 0, 0, 0}, {0, 1, 1, 0, 0},
      {0, 0, 2, 0, 0}, {0, 0, 1, 1, 0}, {1, 0, 0, 0, 0},
  };
  // An ASSERT, because the loop below indexes thirteen entries of the outcome.
  ASSERT_EQ(o.count, 13);
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(o.polys[i]);
    EXPECT_EQ(o.terms[i][0].exps, leading[i]);
    // The basis is reduced, so each leading coefficient has been normalised to 1.
    EXPECT_EQ(o.terms[i][0].coeff, 1u);
  }
  EXPECT_EQ(sorted(o.polys), sorted(run_reference(s, P, 0, 0)));
}

// ---- edge cases of the loop ----

TEST_F(NQ_SUITE(F4), NoInputReturnsZeroWithoutTime) {
  // With no polynomials the call returns early but still reports the restriction requested by
  // block 1. The message is compared as a whole, which works because run_engine clears the
  // captured text just before the call.
  const System s = sys({"x", "y"}, {});
  RunOptions r;
  r.block = 1;
  r.verbose = true;
  const Outcome o = run_engine(s, r);
  EXPECT_EQ(o.count, 0);
  EXPECT_EQ(o.time, -1.0);
  EXPECT_EQ(test_host::messages(), "\nRestriction a 0 pols\n");
}

TEST_F(NQ_SUITE(F4), SmallInputs) {
  // Each expected basis has one element, so no sorting is needed. The first case is divided by its
  // leading coefficient: 2*x^2+4*x*y+6 becomes x^2+2*x*y+3. The two orders of x^2 and x^3 check
  // that the result does not depend on which input comes first.
  struct Case {
    const char *name;
    System s;
    std::vector<std::string> expected;
  } cases[] = {
      {"one input made monic", sys({"x", "y"}, {"2*x^2+4*x*y+6"}), {"x^2+2*x*y+3"}},
      {"x^2 then x^3", sys({"x"}, {"x^2", "x^3"}), {"x^2"}},
      {"x^3 then x^2", sys({"x"}, {"x^3", "x^2"}), {"x^2"}},
      {"zero polynomial ignored", sys({"x", "y"}, {"", "x*y-1"}), {"x*y+65520"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_engine(c.s).polys, c.expected);
    NQ(reset_memory)();
  }
}

TEST_F(NQ_SUITE(F4), ConstantInIdeal) {
  // The ideal contains 1: x*(x*y-1) = x^2*y-x together with x^2 gives x, and x with x*y-1 gives 1.
  // By default the result is then the single polynomial 1, reported with dimension -1.
  const System s = sys({"x", "y"}, {"x*y-1", "x^2", "y^2+x"});
  Outcome o = run_engine(s);
  EXPECT_EQ(o.polys, std::vector<std::string>{"1"});
  EXPECT_NE(test_host::captured().find("\n#C Dimension: -1, Degree: -1\n"), std::string::npos);
  EXPECT_GE(o.time, 0.0);
  NQ(reset_memory)();

  test_host::clear();
  // With this switch the constant no longer replaces the basis. The other polynomials are kept,
  // the constant is added as the last result, and the dimension line is not printed.
  NQ(want_ignore_cste) = 1;
  o = run_engine(s);
  ASSERT_GE(o.count, 2);
  EXPECT_EQ(o.polys.back(), "1");
  EXPECT_NE(test_host::captured().find("!"), std::string::npos);
  EXPECT_EQ(test_host::captured().find("#C Dimension"), std::string::npos);
}

TEST_F(NQ_SUITE(F4), IgnoredConstantNeedsRoomInResults) {
  // constant_result is called directly, since filling a basis up to its capacity through real
  // input would be costly. With capacity-1 results the constant takes the last place and the count
  // becomes the capacity; with a full array there is no place left and the process exits.
  poly_builder::start_modp_run(P, {"x"});
  Norq_Dpol one = poly_builder::make_modp_poly("1", {"x"});
  std::vector<Dpol *> results(basis_capacity, one);
  NQ(want_ignore_cste) = 1;
  EXPECT_EQ(constant_result(results.data(), basis_capacity - 1, one), basis_capacity);
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // The message is a regular expression, which is why the parentheses are escaped.
  EXPECT_EXIT(constant_result(results.data(), basis_capacity, one), testing::ExitedWithCode(3),
              "Not enough memory to store the result \\(base\\) !");
}

TEST_F(NQ_SUITE(F4), StopBeforeTheCallReturnsZero) {
  // The hook raises the semaphore from inside the run. The missing Matrix message shows that the
  // stop takes effect before the first matrix, and the Collect message shows that the loop still
  // leaves through its collecting stage.
  test_host::set_interrupt_hook([] { NQ(stop_immediately_semaphore) = 1; });
  RunOptions r;
  r.verbose = true;
  const Outcome o = run_engine(poly_builder::cyclic(4), r);
  EXPECT_EQ(o.count, 0);
  EXPECT_EQ(test_host::captured().find("Mingbasis2"), std::string::npos);
  EXPECT_EQ(test_host::captured().find("Matrix"), std::string::npos);
  EXPECT_NE(test_host::captured().find("Collect "), std::string::npos);
}

TEST_F(NQ_SUITE(F4), ProgressMessages) {
  // Both switches are needed for the full set of messages: very quiet off here, and verbose in the
  // options.
  NQ(want_very_quiet) = 0;
  RunOptions r;
  r.verbose = true;
  const Outcome o = run_engine(sys({"x", "y"}, {"x^2+y^2-1", "x*y-2"}), r);
  // The leading terms x^2 and x*y have lcm x^2*y of degree 3, which is the [3] expected below.
  // Their S-polynomial y*(x^2+y^2-1) - x*(x*y-2) = y^3+2*x-y is new, which makes three polynomials
  // to collect.
  ASSERT_EQ(o.count, 3);
  const std::string &t = test_host::captured();
  for (const char *piece : {"[3]", "\nMatrix ", "{", "Collect 3 pols\n", "[<-]", "Mingbasis2\n"})
    EXPECT_NE(t.find(piece), std::string::npos) << piece << " in " << t;
  // Degree messages come before the collect line, the inter-reduction after it.
  EXPECT_LT(t.find("[3]"), t.find("Collect "));
  EXPECT_LT(t.find("Collect "), t.find("[<-]"));
}

TEST_F(NQ_SUITE(F4), QuietRunWritesOnlyStatisticsAndMingbasis) {
  // Same system as in ProgressMessages, but with the default options: the matrix and collect lines
  // disappear, while the brace of the statistics and the Mingbasis2 line remain.
  run_engine(sys({"x", "y"}, {"x^2+y^2-1", "x*y-2"}));
  const std::string &t = test_host::captured();
  EXPECT_EQ(t.find("Matrix"), std::string::npos);
  EXPECT_EQ(t.find("Collect"), std::string::npos);
  EXPECT_NE(t.find("Mingbasis2\n"), std::string::npos);
  EXPECT_NE(t.find("{"), std::string::npos);
}

TEST_F(NQ_SUITE(F4), VerboseDegreePrintsNewPolynomials) {
  // Set before the run starts. Degree 3 is where this system gains its new polynomial y^3+2*x-y,
  // so there is something to print at that degree.
  setenv("VERBOSE", "3", 1);
  run_engine(sys({"x", "y"}, {"x^2+y^2-1", "x*y-2"}));
  EXPECT_NE(test_host::captured().find("Base f"), std::string::npos) << test_host::captured();
}

// Rows left unexpanded (the host's no-expand switch) are not reduced by the elimination: the call stops
// before it reads one as codes.
TEST_F(NQ_SUITE(F4), UnexpandedRowsAreRefusedByTheElimination) {
  // TearDown does not restore this switch, so a test that sets it has to put it back itself. The
  // child process of EXPECT_EXIT inherits the value 1.
  NQ(no_expand) = 1;
  EXPECT_EXIT(run_engine(poly_builder::katsura(3)), testing::ExitedWithCode(3), "code <> CODE_LZW");
  NQ(no_expand) = 0;
}

TEST_F(NQ_SUITE(F4), DegreeAbove127IsFatal) {
  // Both inputs are within the limit, with degrees 100 and 29. The pair is not: the lcm of x^100
  // and x*y^28 is x^100*y^28, of degree 128.
  const System s = sys({"x", "y"}, {"x^100-1", "x*y^28-1"});
  EXPECT_EXIT(run_engine(s), testing::ExitedWithCode(3),
              "You should recompile with BIGNNI=1 \\(degree =128\\)");
}

TEST_F(NQ_SUITE(F4), RowsOfAStepMustFitTheReductorTable) {
  // 70 quadrics x0*xi + xi^2: 2415 pairs of degree 3 with distinct lcms, 4830 rows for a table of 4096.
  System s;
  // Variables x0 to x70, one more than the polynomials, because x0 is shared by all the leading
  // terms.
  for (int i = 0; i <= 70; ++i)
    s.vars.push_back("x" + std::to_string(i));
  for (int i = 1; i <= 70; ++i)
    s.polys.push_back("x0*x" + std::to_string(i) + "+x" + std::to_string(i) + "^2");
  RunOptions r;
  // The smallest index the engine accepts; 4095 is already refused when the hash prime is chosen.
  // Each of the 2415 pairs contributes two rows, hence the 4830.
  r.index = 4096;
  EXPECT_EXIT(run_engine(s, r), testing::ExitedWithCode(3), "Not enough room for the rows of the step");
}

// ---- symbolic preprocessing, matrix construction, renormalisation ----

class NQ_SUITE(Symbolic) : public NQ_SUITE(F4) {
protected:
  std::vector<std::string> vars{"x", "y", "z"};
  // The base SetUp comes first because it resets the engine's memory, which would wipe the run and
  // the relative arrays started here. Verbose is on so that the matrix message can be captured.
  void SetUp() override {
    NQ_SUITE(F4)::SetUp();
    poly_builder::start_modp_run(P, vars, 0, true);
    start_relative_arrays();
  }
  // Builds a polynomial ready for symbolic preprocessing: set_hash fills the header word of each
  // monomial, from which the table lookups start. The hash depends on the current prime, so the
  // run must already be started.
  Dpol *poly(const std::string &text) {
    Dpol *p = poly_builder::make_modp_poly(text, vars);
    set_hash(p);
    return p;
  }
  // Symbolic preprocessing of rows against the reducers, without the elimination; returns the count it
  // leaves (0: no matrix was solved).
  uint32_t preprocess_only(std::vector<Dpol *> &rows, std::vector<Dpol *> &reducers) {
    // A non-zero starting value makes it visible that symbolic_reduction has written the count.
    uint32_t count = 100;
    // Skips the elimination, so the matrix rows and the monomial table stay available for
    // inspection after the call. The flag is global and has to go back to 0 for the tests that
    // solve the matrix.
    bypass_linear_algebra = 1;
    symbolic_reduction(static_cast<uint32_t>(rows.size()), reducers.data(),
                       static_cast<uint32_t>(reducers.size()), rows.data(), &count, 0);
    bypass_linear_algebra = 0;
    return count;
  }
  // n rows without multiplier, all to be reduced.
  void prepare(uint32_t n) {
    // To be called before each preprocessing, since both arrays are indexed by row and would keep
    // entries of an earlier one. A test that needs a multiplier sets it afterwards, over the null
    // pointer stored here.
    reset_relative_Expos();
    reset_relative_CBoolean();
    for (uint32_t j = 0; j < n; ++j) {
      set_relative_Expos(j, nullptr);
      set_relative_CBoolean(j, 1);
    }
  }
};

TEST_F(NQ_SUITE(Symbolic), SetHashWritesTheTableHash) {
  Dpol *p = poly_builder::make_modp_poly("x^2*y+3*z-1", vars);
  set_hash(p);
  // Word 0 of a monomial is its hash and the exponents start at word 1, which explains the +1
  // throughout these tests.
  for (uint32_t t = 0; t < p->n; ++t)
    EXPECT_EQ(p->monomials[t][0], hash_Expos(p->monomials[t] + 1));
}

TEST_F(NQ_SUITE(Symbolic), RenormDividesCommonPowerOnlyInAutomaticMode) {
  // Terms x*h^2 and y^2*h: the common power of the homogenising slot is h.
  Dpol *p = poly("x^2*y+x+y^2");
  want_automatique = 0;
  nb_of_renormed = 0;
  renorm_poly(p); // x^2*y has no power of h: nothing
  EXPECT_EQ(nb_of_renormed, 0u);
  // Make every term of p carry h: drop the leading term.
  p->monomials++;
  // The leading term is dropped by moving the start of the arrays and lowering the term count.
  // What remains is y^2*h and x*h^2, both divisible by h.
  p->coeffs[0]++;
  p->n--;
  // If renorm_poly stored new monomials, this pointer would change. With automatic mode off it
  // stays the same, and the counter alone records that the polynomial could be divided.
  uint64_t *before = p->monomials[0];
  renorm_poly(p);
  EXPECT_EQ(nb_of_renormed, 1u);
  EXPECT_EQ(p->monomials[0], before);
  want_automatique = 1;
  renorm_poly(p);
  // In automatic mode the division is carried out and the counter does not move.
  EXPECT_EQ(nb_of_renormed, 1u);
  for (uint32_t t = 0; t < p->n; ++t) {
    // Dividing by h changes the exponents, so the header hashes must be recomputed or later
    // lookups would start from a wrong slot. The total degree falls from 3 to 2.
    EXPECT_EQ(p->monomials[t][0], hash_Expos(p->monomials[t] + 1));
    EXPECT_EQ(TotalDegree(p->monomials[t] + 1), 2u);
  }
  // y^2*h and x*h^2 became y^2 and x*h.
  EXPECT_EQ(extraire_Expos(p->monomials[0] + 1, nb_of_affine_variables), 0u);
  EXPECT_EQ(extraire_Expos(p->monomials[1] + 1, nb_of_affine_variables), 1u);
  want_automatique = 0;
}

TEST_F(NQ_SUITE(Symbolic), MatrixShapeFromReductors) {
  // The input row x*y+z^2 alone gives one row and two columns. In the last case the reducer z^2-z,
  // homogenised to z^2-z*h, adds one row for the column z^2 and one new column z*h, hence 2 x 3.
  struct Case {
    const char *name;
    std::vector<std::string> table;
    const char *message;
  } cases[] = {
      // Without reductors only the input row forms the matrix.
      {"empty table", {}, "\nMatrix 1 x 2 x 1: "},
      // x*y is the input row's own leading monomial: no reducer row for it.
      {"leading column", {"x*y-z^2"}, "\nMatrix 1 x 2 x 1: "},
      // z^2 gets a reducer row, whose tail brings the column z*h (h the homogenising variable).
      {"tail column", {"z^2-z"}, "\nMatrix 2 x 3 x 1: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test_host::clear();
    std::vector<Dpol *> table;
    for (const std::string &t : c.table)
      table.push_back(poly(t));
    std::vector<Dpol *> rows(8, nullptr);
    rows[0] = poly("x*y+z^2");
    prepare(1);
    uint32_t count = 100;
    ZoneMark mark;
    // Saved after the polynomials of the case are built, so restoring it gives back what the
    // reduction took without touching them.
    NQ(save_GC_state)(&mark);
    symbolic_reduction(1, table.data(), static_cast<uint32_t>(table.size()), rows.data(), &count, 0);
    NQ(restore_GC_state)(&mark);
    EXPECT_NE(test_host::captured().find(c.message), std::string::npos) << test_host::captured();
    EXPECT_EQ(count, 1u);
  }
}

TEST_F(NQ_SUITE(Symbolic), FirstDividingReductorIsChosen) {
  // The leading terms z^2 and z both divide the tail monomial z^2, so the position in the table is
  // what decides between them. The loop runs both orders to rule out a choice by degree or by age.
  Dpol *a = poly("z^2-z");
  Dpol *b = poly("z-1");
  for (int order = 0; order < 2; ++order) {
    std::vector<Dpol *> table = order == 0 ? std::vector<Dpol *>{a, b} : std::vector<Dpol *>{b, a};
    std::vector<Dpol *> rows{poly("x*y+z^2")};
    prepare(1);
    EXPECT_EQ(preprocess_only(rows, table), 0u);
    // Row 0 is the input row; row 1 is the reducer brought in for z^2. It keeps a link to its
    // source and is not marked as a new element.
    EXPECT_EQ(get_relative_MatrixRow(1)->source, table[0]);
    EXPECT_EQ(get_relative_MatrixRow(1)->row->serial, table[0]->serial);
    EXPECT_EQ(get_relative_MatrixRow(1)->row->new_element, 0u);
  }
}

TEST_F(NQ_SUITE(Symbolic), NoRowsGiveEmptyMatrix) {
  uint32_t count = 100;
  // Null arrays are accepted together with zero lengths. The count must still be written, here
  // from 100 to 0.
  symbolic_reduction(0, nullptr, 0, nullptr, &count, 0);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(test_host::captured().find("\nMatrix 0 x 0 x 0: "), std::string::npos);
}

TEST_F(NQ_SUITE(Symbolic), MatrixRowsAreCodedByPosition) {
  // y * (x^2 + x*y + y^2): three consecutive columns x^2*y > x*y^2 > y^3 (and nothing else).
  std::vector<Dpol *> rows{poly("x^2+x*y+y^2")};
  prepare(1);
  Expos *y = NQ(assign_expos)(std::vector<int32_t>{0, 1, 0}.data(), 3);
  // Replaces the null multiplier stored by prepare, so the row enters the matrix as y times the
  // polynomial. This must happen before the preprocessing, which enters the product's monomials in
  // the table.
  set_relative_Expos(0, y);
  std::vector<Dpol *> none;
  preprocess_only(rows, none);
  MonomialTable *table = NQ(ptr_Base_Exposants);
  ASSERT_EQ(Max_Code(table), 3u);
  LzwRow *matrix[2];
  relative_construire_Matrix(matrix, 1, 3, 1, table);
  const LzwRow *row = matrix[0];
  EXPECT_EQ(row->kind, CODE_LZW);
  // Columns count from 0 and the leading monomial has the highest one. The reversed number is N
  // minus the column, here 3 - 2 = 1.
  EXPECT_EQ(row->rev_lead, 1u); // leading column 2 of 3
  EXPECT_EQ(row->length, 3u);
  EXPECT_EQ(row->header_flag, 1u);
  EXPECT_EQ(row->to_reduce, 1u);
  ASSERT_EQ(row->code_count, 1u);
  EXPECT_EQ(row->codes[0], 0x82); // a run of two after the leading term
  EXPECT_EQ(row->coeffs[0], rows[0]->coeffs[0]);

  // The matrix is built a second time from the same preprocessing. Without expansion the row
  // carries its multiplier and the number of source terms, 3, instead of position codes.
  NQ(no_expand) = 1;
  relative_construire_Matrix(matrix, 1, 3, 1, table);
  NQ(no_expand) = 0;
  EXPECT_EQ(matrix[0]->kind, CODE_UNEXPANDED);
  EXPECT_EQ(matrix[0]->code_count, 3u);
  EXPECT_EQ(matrix[0]->multiplier, y);
}

TEST_F(NQ_SUITE(Symbolic), PivotRowsOfANarrowModularMatrixHoldTheirColumns) {
  // The tail term x*y^2 of the row is reduced by x * (y^2 + x*z + z^2): that pivot row's terms after the
  // leading one are x^2*z and x*z^2.
  std::vector<Dpol *> reducers{poly("y^2+x*z+z^2")};
  std::vector<Dpol *> rows{poly("x^3+x*y^2")};
  prepare(1);
  preprocess_only(rows, reducers);
  MonomialTable *table = NQ(ptr_Base_Exposants);
  const uint32_t N = Max_Code(table);
  // The four columns are x^3 > x*y^2 > x^2*z > x*z^2. The first two come from the input row and
  // the last two from the tail of the reducer multiplied by x.
  ASSERT_EQ(N, 4u);
  LzwRow *matrix[2];
  relative_construire_Matrix(matrix, 2, N, 1, table);
  const LzwRow *pivot = matrix[1];
  ASSERT_EQ(pivot->to_reduce, 0u);
  EXPECT_EQ(matrix[0]->kind, CODE_LZW);
  ASSERT_EQ(pivot->kind, CODE_COLUMNS);
  ASSERT_EQ(pivot->code_count, 2u);
  // Reversed columns increase along a row, so the terms after the leading one have larger numbers
  // than rev_lead, in strictly rising order.
  EXPECT_GT(pivot->columns[0], pivot->rev_lead);
  EXPECT_GT(pivot->columns[1], pivot->columns[0]);
  // Reversed column c holds the monomial of column N - c.
  for (const char *term : {"x^2*z", "x*z^2"}) {
    const Expos *want = poly(term)->monomials[0] + 1;
    uint32_t found = 0;
    // Counts matches instead of stopping at the first, so a monomial stored twice fails as well as
    // a missing one.
    for (uint32_t t = 0; t < 2; ++t)
      found += comp_Expos(column_monomial(table, N - pivot->columns[t]) + 1, want) == 0;
    EXPECT_EQ(found, 1u) << term;
  }
}

// ---- the input builder ----

TEST(NQ_SUITE(PolyBuilder), ParsesTermsAndRejectsUnknownNames) {
  const std::vector<std::string> v{"x1", "x2", "x3"};
  std::vector<poly_builder::Term> t;
  std::string error;
  // Terms are kept in input order and are not combined. Coefficients stay strings, so they may
  // exceed any machine integer, and a term with a bare minus sign gets -1. Repeated factors add
  // up: x2*x2 has exponent 2.
  ASSERT_TRUE(poly_builder::parse_poly("3*x1^2*x2 - 5*x3 + 7 - x2*x2", v, &t, &error)) << error;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].coeff, "3");
  EXPECT_EQ(t[0].exps, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(t[1].coeff, "-5");
  EXPECT_EQ(t[2].coeff, "7");
  EXPECT_EQ(t[2].exps, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(t[3].coeff, "-1");
  EXPECT_EQ(t[3].exps, (std::vector<int32_t>{0, 2, 0}));
  // One rejected input for each rule: an unknown name, a power without exponent, two factors
  // without an operator, and parentheses.
  for (const char *bad : {"x4+1", "x1^", "x1 x2", "2*(x1)"})
    EXPECT_FALSE(poly_builder::parse_poly(bad, v, &t, &error)) << bad;
  EXPECT_EQ(poly_builder::residue("-1", 65521), 65520u);
  // A number of 30 digits does not fit in 64 bits, so residue has to reduce it without converting
  // it to a machine integer first.
  EXPECT_EQ(poly_builder::residue("123456789012345678901234567891", 65521), 16978u);
}

TEST(NQ_SUITE(PolyBuilder), SystemsFromText) {
  poly_builder::System s;
  std::string error;
  // Comment lines and blank lines are skipped, the first remaining line names the variables, and
  // each later line is a polynomial. A comma at the end of a line is dropped.
  ASSERT_TRUE(poly_builder::parse_system("# a comment\nx, y\n\nx^2-y\ny^2-1,\n", &s, &error)) << error;
  EXPECT_EQ(s.vars, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s.polys, (std::vector<std::string>{"x^2-y", "y^2-1"}));
  // Fails because z is not among the names on the variable line.
  EXPECT_FALSE(poly_builder::parse_system("x y\nx+z\n", &s, &error));
  EXPECT_EQ(poly_builder::cyclic(3).polys,
            (std::vector<std::string>{"x1+x2+x3", "x1*x2+x2*x3+x3*x1", "x1*x2*x3-1"}));
  EXPECT_EQ(poly_builder::katsura(2).polys.size(), 3u);
  EXPECT_EQ(poly_builder::katsura(2).polys.back(), "x1+2*x2+2*x3-1");
}

} // namespace

#else

namespace {

TEST(NQ_SUITE(PolyBuilder), IntegerInputCombinesTerms) {
  const std::vector<std::string> v{"x", "y"};
  const char *const names[] = {"x", "y"};
  NQ(reset_memory)();
  // The engine has to be set up before a polynomial can be built: memory first, then the
  // coefficient domain and the variables.
  NQ(init_urgent)(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  NQ(init)(1, 0, 0, stdout);
  NQ(reset_coeffs)(1);
  NQ(reset_expos)(0, 2, names);
  Norq_int_Dpol_INT p = poly_builder::make_int_poly("2*x-3*x+5*y-5*y+123456789012345678901*y^2", v);
  // 2*x-3*x combines to -x and 5*y-5*y cancels, so two of the three monomials remain. y^2 comes
  // first, having the higher degree.
  ASSERT_EQ(NQ(nb_terms)(p), 2u);
  char digits[64];
  // The value has 21 digits and does not fit in 64 bits, so it is compared as decimal text. The
  // second coefficient is small enough for mpz_get_si.
  EXPECT_EQ(std::string(mpz_get_str(digits, 10, &p->coeffs[0])), "123456789012345678901");
  EXPECT_EQ(mpz_get_si(&p->coeffs[1]), -1);
  NQ(reset_memory)();
}

} // namespace

#endif
