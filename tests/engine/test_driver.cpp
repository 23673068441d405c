#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <gmpxx.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/coeffs.h"
#include "engine/driver.h"
#include "engine/elimination.h"
#include "engine/f4_loop.h"
#include "engine/f4_loop_int.h"
#include "engine/inputs.h"
#include "engine/matrix.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/primes.h"
#include "engine/row_arith.h"
#include "engine/trace.h"
#include "engine/zones.h"
#include "tests/support/poly_builder.h"
#include "tests/support/ref_buchberger.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

using namespace NORQ_NS;
using poly_builder::ModTerm;
using poly_builder::System;

namespace {

// ---- reduction trace ----

class NQ_SUITE(Trace) : public testing::Test {
protected:
  void SetUp() override {
    saved_write = simul_write;
    context_vectorize = 0;
    NQ(want_ignore_simulin) = 0;
    simul_write = 1;
    NQ(reset_simulation)();
  }
  void TearDown() override {
    context_vectorize = 0;
    NQ(want_ignore_simulin) = 0;
    simul_write = saved_write;
    NQ(reset_simulation)();
  }
  int saved_write = 1;
};

TEST_F(NQ_SUITE(Trace), EntriesAreReadBackInOrder) {
  simul_out("+", 12);
  simul_out("*", 0);
  context_vectorize = 2; // only the first prime writes
  simul_out("+", 99);
  context_vectorize = 0;
  // Nor does the final inter-reduction, which never reads it back: its entries would shift what a second
  // basis computation of the same step replays.
  NQ(want_ignore_simulin) = 1;
  simul_out("+", 44);
  NQ(want_ignore_simulin) = 0;
  simul_out("+", 3);
  ASSERT_NE(simul_string, nullptr);
  EXPECT_STREQ(simul_string, "+12*+3");

  simul_write = 0;
  NQ(reset_simulation)();
  EXPECT_EQ(next_syz_non_zero(), 12u);
  context_vectorize = 1; // the other primes get the value last read, without moving
  EXPECT_EQ(next_syz_non_zero(), 12u);
  context_vectorize = 0;
  EXPECT_EQ(next_syz_non_zero(), 0u);
  NQ(want_ignore_simulin) = 1;
  EXPECT_EQ(next_syz_non_zero(), 1u);
  NQ(want_ignore_simulin) = 0;
  EXPECT_EQ(next_syz_non_zero(), 3u);
  EXPECT_EQ(next_syz_non_zero(), 1u) << "exhausted";
  EXPECT_EQ(next_syz_non_zero(), 1u);
}

TEST_F(NQ_SUITE(Trace), ReaderSkipsForeignCharactersAndTakesCode64ForAVanishedRow) {
  simul_out("x", 0); // allocates
  std::strcpy(simul_string, "x@ +7z*+40");
  simul_write = 0;
  NQ(reset_simulation)();
  const uint32_t expected[] = {0, 7, 0, 40, 1};
  for (uint32_t e : expected)
    EXPECT_EQ(next_syz_non_zero(), e);
}

TEST_F(NQ_SUITE(Trace), RewindWhileWritingClearsTheTrace) {
  simul_out("+", 5);
  NQ(reset_simulation)();
  EXPECT_EQ(simul_string_index, 0u);
  EXPECT_EQ(simul_string[0], '\0');
  EXPECT_EQ(simul_string[1], '\0');
}

TEST_F(NQ_SUITE(Trace), HooksSkipRecordedVanishingRowsAndWarnOnceOnBadLengths) {
  // Writing pass: one kept row, one vanished row.
  EXPECT_FALSE(trace_row_vanishes());
  trace_row_kept(17);
  EXPECT_FALSE(trace_row_vanishes());
  trace_row_vanished();
  EXPECT_STREQ(simul_string, "+17*");
  // Replay: the second row is known to vanish; a kept row of another length is a bad prime (once).
  simul_write = 0;
  NQ(reset_simulation)();
  test_host::clear();
  EXPECT_FALSE(trace_row_vanishes());
  trace_row_kept(16);
  EXPECT_TRUE(trace_row_vanishes());
  EXPECT_FALSE(trace_row_vanishes()) << "exhausted trace: reduce normally";
  trace_row_kept(9);
  const std::string &out = test_host::captured();
  const size_t first = out.find("(Mesg 2)");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("(Mesg 2)", first + 1), std::string::npos);
  EXPECT_STREQ(simul_string, "+17*") << "nothing written while replaying";
}

TEST_F(NQ_SUITE(Trace), SideTableGivesTheVanishedRowsOfEachMatrixToItsReplay) {
  const uint64_t dropped_before = trace_rows_dropped;
  uint32_t n = 7;
  // First batch. Matrix A: 5 rows selected, reduced in the order 3, 0, 4, 1; rows 0 and 1 vanish.
  EXPECT_EQ(open_matrix_trace(5, &n), nullptr) << "nothing is dropped while writing";
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(matrix_fates_wanted());
  trace_row_kept(5);
  trace_row_vanished();
  trace_row_kept(7);
  trace_row_vanished();
  const uint32_t order_a[] = {3, 0, 4, 1};
  note_matrix_fates(order_a, 4);
  close_matrix_trace();
  EXPECT_FALSE(matrix_fates_wanted());
  // Matrix B: its fates do not match its entries (three rows, two entries): never dropped from.
  open_matrix_trace(3, &n);
  trace_row_vanished();
  trace_row_kept(2);
  const uint32_t order_b[] = {0, 1, 2};
  note_matrix_fates(order_b, 3);
  close_matrix_trace();
  // Matrix C: two rows, the second vanishes.
  open_matrix_trace(2, &n);
  trace_row_kept(4);
  trace_row_vanished();
  const uint32_t order_c[] = {0, 1};
  note_matrix_fates(order_c, 2);
  close_matrix_trace();
  ASSERT_STREQ(simul_string, "+5*+7**+2+4*");

  struct Replay {
    const char *name;
    bool drops_rows;
    uint32_t selected_c; // row count of matrix C in the replay
    bool c_dropped;
  } replays[] = {
      {"matching", true, 2, true}, {"row count differs", true, 3, false}, {"switched off", false, 2, false}};
  for (const Replay &r : replays) {
    SCOPED_TRACE(r.name);
    trace_drops_rows = r.drops_rows;
    simul_write = 0;
    NQ(reset_simulation)();
    test_host::clear();
    // A: rows 3 and 4 remain and read the kept entries; their lengths count other columns now, which says
    // nothing about the prime.
    const uint32_t *drop = open_matrix_trace(5, &n);
    if (r.drops_rows) {
      ASSERT_NE(drop, nullptr);
      EXPECT_EQ(std::vector<uint32_t>(drop, drop + n), (std::vector<uint32_t>{0, 1}));
      EXPECT_FALSE(trace_row_vanishes());
      trace_row_kept(3);
      EXPECT_FALSE(trace_row_vanishes());
      trace_row_kept(6);
    } else {
      EXPECT_EQ(drop, nullptr);
      for (bool vanishes : {false, true, false, true})
        EXPECT_EQ(trace_row_vanishes(), vanishes);
    }
    close_matrix_trace();
    EXPECT_EQ(simul_string_index, 6u) << "past A's entries";
    // B: the full path, entry by entry.
    EXPECT_EQ(open_matrix_trace(3, &n), nullptr);
    EXPECT_TRUE(trace_row_vanishes());
    EXPECT_FALSE(trace_row_vanishes());
    trace_row_kept(2);
    close_matrix_trace();
    // C: its only remaining row reads "+4", and the trailing vanished entry is passed over.
    drop = open_matrix_trace(r.selected_c, &n);
    EXPECT_EQ(drop != nullptr, r.c_dropped);
    if (drop != nullptr) {
      EXPECT_EQ(std::vector<uint32_t>(drop, drop + n), (std::vector<uint32_t>{1}));
      EXPECT_FALSE(trace_row_vanishes());
      trace_row_kept(4);
      close_matrix_trace();
      EXPECT_EQ(simul_string_index, 12u);
    }
    EXPECT_EQ(test_host::captured().find("(Mesg 2)"), std::string::npos);
  }
  trace_drops_rows = true;
  EXPECT_EQ(trace_rows_dropped - dropped_before, 3u + 2u) << "two matching replays of A, one of C";
  // A new first batch forgets the table.
  simul_write = 1;
  NQ(reset_simulation)();
  simul_write = 0;
  NQ(reset_simulation)();
  EXPECT_EQ(open_matrix_trace(5, &n), nullptr);
}

TEST_F(NQ_SUITE(Trace), FullTraceIsFatal) {
  simul_out("+", 1);
  simul_string_index = MAXI_SIMUL - 1;
  EXPECT_EXIT(simul_out("+", 5), testing::ExitedWithCode(3), "Array <simul> is too small");
}

// ---- modular products ----

class NQ_SUITE(Pprime) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    offset_primes = 0;
    internal_reset_coeffs(3);
  }
  void TearDown() override {
    offset_primes = 0;
    NQ(reset_memory_internal)(0);
  }
};

// A * B mod (x^d + F) mod p in big integers: the product of degree 2d - 2, then x^e = -(F - x^d) x^(e-d)
// from the top down.
std::vector<uint32_t> schoolbook_product_mod(const std::vector<uint32_t> &F, const std::vector<uint32_t> &A,
                                             const std::vector<uint32_t> &B, uint32_t p) {
  const uint32_t d = static_cast<uint32_t>(F.size());
  std::vector<mpz_class> prod(2 * d, 0);
  for (uint32_t i = 0; i < d; ++i)
    for (uint32_t j = 0; j < d; ++j)
      prod[i + j] += mpz_class(A[i]) * B[j];
  for (uint32_t e = 2 * d - 1; e >= d; --e) {
    const mpz_class c = prod[e] % p;
    prod[e] = 0;
    for (uint32_t i = 0; i < d; ++i)
      prod[e - d + i] -= c * F[i];
  }
  std::vector<uint32_t> out(d);
  for (uint32_t i = 0; i < d; ++i) {
    mpz_class r = prod[i] % p;
    if (r < 0)
      r += p;
    out[i] = static_cast<uint32_t>(r.get_ui());
  }
  return out;
}

TEST_F(NQ_SUITE(Pprime), SmallCases) {
  const uint32_t p = NQ(Primes)[1];
  uint32_t out[2];
  const uint32_t a1[] = {123456789}, b1[] = {987654321}, f1[] = {5};
  NQ(Pprime)(1, f1, a1, b1, out, 1);
  EXPECT_EQ(out[0], static_cast<uint32_t>(uint64_t{123456789} * 987654321 % p));
  EXPECT_EQ(NQ(Prime), p) << "prime k is left active";
  const uint32_t x[] = {0, 1};
  const uint32_t x2[] = {0, 0};
  NQ(Pprime)(1, x2, x, x, out, 2);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
  const uint32_t x2m1[] = {p - 1, 0};
  NQ(Pprime)(1, x2m1, x, x, out, 2);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 0u);
}

TEST_F(NQ_SUITE(Pprime), MatchesSchoolbookProductModuloF) {
  NORQ_TEST_SEED_TRACE(seed, 20261217);
  std::mt19937 rng(seed);
  const int limit = lane_kernel_limit;
  // Lengths around the vector widths, and all-(p - 1) inputs where nearly every sum wraps past 2^64 and the
  // shifted powers of B reach their largest values.
  for (int kernel : {0, 1, 2}) {
    lane_kernel_limit = kernel;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t p = NQ(Primes)[k];
      for (uint32_t d : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u, 40u, 67u})
        for (bool extreme : {false, true}) {
          SCOPED_TRACE(testing::Message() << "seed " << seed << " kernel " << kernel << " prime " << k
                                          << " d " << d << (extreme ? " all p-1" : ""));
          std::vector<uint32_t> F(d), A(d), B(d), out(d);
          for (uint32_t i = 0; i < d; ++i) {
            F[i] = extreme ? p - 1 : rng() % p;
            A[i] = extreme || i % 3 == 0 ? p - 1 : rng() % p;
            B[i] = extreme || i % 4 == 1 ? p - 1 : i % 5 == 2 ? 0 : rng() % p;
          }
          NQ(Pprime)(k, F.data(), A.data(), B.data(), out.data(), d);
          EXPECT_EQ(out, schoolbook_product_mod(F, A, B, p));
          // Several products by one B share its powers: each must still be its own product whatever the
          // others are (all zero, nonzero only below degree 2, all p - 1, random).
          for (uint32_t count : {2u, 9u}) {
            std::vector<std::vector<uint32_t>> H(count, std::vector<uint32_t>(d)), shared(count);
            std::vector<const uint32_t *> h(count);
            std::vector<uint32_t *> o(count);
            for (uint32_t i = 0; i < count; ++i) {
              for (uint32_t e = 0; e < d; ++e)
                H[i][e] = i % 4 == 0   ? 0
                          : i % 4 == 1 ? (e < 2 ? rng() % p : 0)
                          : i % 4 == 2 ? p - 1
                                       : rng() % p;
              shared[i].assign(d, 0xdeadbeef);
              h[i] = H[i].data();
              o[i] = shared[i].data();
            }
            products_mod(k, F.data(), B.data(), h.data(), o.data(), count, d);
            for (uint32_t i = 0; i < count; ++i)
              EXPECT_EQ(shared[i], schoolbook_product_mod(F, H[i], B, p))
                  << "count " << count << " product " << i;
          }
        }
    }
  }
  lane_kernel_limit = limit;
}

// ---- the driver ----

struct IntTerm {
  std::string coeff;
  std::vector<uint32_t> exps;
};
using IntPoly = std::vector<IntTerm>;

struct RunOptions {
  int pas0 = -1;
  int bk0 = 0;
  int strong = 1;
  int block = 0;
  int elim = 0;
  uint32_t first_block = 0;
  sNORQ_Comp_Desc desc{1, 0, 0, 0, 50000, 0, 0};
  bool loud = false; // the host asks for every message (the engine is not quiet)
};

std::vector<std::string> names_store;
std::vector<const char *> name_ptrs;

void start_int_run(const std::vector<std::string> &vars, uint32_t first_block, bool loud = false) {
  names_store = vars;
  name_ptrs.clear();
  for (const std::string &n : names_store)
    name_ptrs.push_back(n.c_str());
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(loud ? 0 : 1, loud ? 0 : 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  const uint32_t n = static_cast<uint32_t>(vars.size());
  Norq_int_reset_expos(first_block, n - first_block, name_ptrs.data());
}

IntPoly export_int(Norq_int_Dpol_INT p, uint32_t nvars) {
  const uint32_t n = Norq_int_nb_terms(p);
  std::vector<uint32_t> exps(size_t{nvars} * n + 1);
  mpz_srcptr *c = Norq_int_export_poly_INT_gmp(nvars, n, exps.data(), p);
  IntPoly out;
  for (uint32_t t = 0; t < n; ++t)
    out.push_back({mpz_class(c[t]).get_str(), std::vector<uint32_t>(exps.begin() + size_t{nvars} * t,
                                                                    exps.begin() + size_t{nvars} * (t + 1))});
  return out;
}

// "2*x^2*y-3": coefficient then monomial; a negative coefficient brings its own sign.
std::string text_of(const IntPoly &p, const std::vector<std::string> &vars) {
  std::string s;
  for (const IntTerm &t : p) {
    std::string mono;
    for (size_t k = 0; k < vars.size(); ++k)
      if (t.exps[k] != 0)
        mono += "*" + vars[k] + (t.exps[k] == 1 ? "" : "^" + std::to_string(t.exps[k]));
    std::string c = t.coeff;
    if (!mono.empty() && (c == "1" || c == "-1"))
      c.pop_back();
    else if (mono.empty() && c.empty())
      c = "1";
    if (!s.empty() && c[0] != '-')
      s += "+";
    s += c + (c.empty() || c == "-" ? mono.substr(1) : mono);
  }
  return s;
}

struct IntOutcome {
  int count = 0;
  double time = -1;
  std::vector<IntPoly> polys;
  std::vector<uint32_t> lifted;
  std::string messages;
};

IntOutcome run_int(const System &s, const RunOptions &r = {}) {
  start_int_run(s.vars, r.first_block, r.loud);
  std::vector<Norq_int_Dpol_INT> inputs;
  for (const std::string &t : s.polys)
    inputs.push_back(poly_builder::make_int_poly(t, s.vars));
  std::vector<Norq_int_Dpol_INT> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc = r.desc;
  test_host::clear();
  IntOutcome o;
  o.count = Norq_int_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), r.strong,
                              r.block, &o.time, r.bk0, r.pas0, r.elim, &desc);
  o.messages = test_host::captured();
  for (int i = 0; i < o.count; ++i) {
    o.polys.push_back(export_int(results[i], static_cast<uint32_t>(s.vars.size())));
    o.lifted.push_back(results[i]->lifted);
  }
  return o;
}

std::vector<std::string> texts(const IntOutcome &o, const std::vector<std::string> &vars) {
  std::vector<std::string> v;
  for (const IntPoly &p : o.polys)
    v.push_back(text_of(p, vars));
  std::sort(v.begin(), v.end());
  return v;
}

// Canonical text of a polynomial modulo p: terms by decreasing exponent vector.
std::string mod_text(std::vector<ModTerm> terms, const std::vector<std::string> &vars) {
  std::sort(terms.begin(), terms.end(), [](const ModTerm &a, const ModTerm &b) { return a.exps > b.exps; });
  return poly_builder::modp_poly_text(terms, vars);
}

// The rational basis made monic modulo p.
std::vector<std::string> reduce_mod(const std::vector<IntPoly> &basis, uint32_t p,
                                    const std::vector<std::string> &vars) {
  std::vector<std::string> out;
  for (const IntPoly &f : basis) {
    mpz_class lc = mpz_class(f.at(0).coeff) % p;
    if (lc < 0)
      lc += p;
    EXPECT_NE(lc, 0) << "leading coefficient divisible by " << p;
    mpz_class inv;
    mpz_invert(inv.get_mpz_t(), lc.get_mpz_t(), mpz_class(p).get_mpz_t());
    std::vector<ModTerm> terms;
    for (const IntTerm &t : f) {
      mpz_class c = mpz_class(t.coeff) * inv % p;
      if (c < 0)
        c += p;
      if (c != 0)
        terms.push_back({static_cast<uint32_t>(c.get_ui()), t.exps});
    }
    out.push_back(mod_text(terms, vars));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The modular build's reduced basis of the inputs modulo p.
std::vector<std::string> modular_basis(const System &s, uint32_t p) {
  poly_builder::start_modp_run(p, s.vars);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, 50000, 0, 0};
  double t = 0;
  const int n = Norq_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0, &t,
                              0, -1, 0, &desc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.push_back(
        mod_text(poly_builder::export_modp_poly(results[i], static_cast<uint32_t>(s.vars.size())), s.vars));
  std::sort(out.begin(), out.end());
  Norq_reset_memory();
  return out;
}

constexpr uint32_t check_primes[] = {65521, 65519, 32003, 40009, 12011};

void expect_matches_modular(const System &s, const std::vector<IntPoly> &basis) {
  for (uint32_t p : check_primes) {
    SCOPED_TRACE(testing::Message() << "modulo " << p);
    EXPECT_EQ(reduce_mod(basis, p, s.vars), modular_basis(s, p));
  }
}

class NQ_SUITE(Driver) : public testing::Test {
protected:
  void SetUp() override {
    Norq_int_reset_memory();
    test_host::clear();
  }
  void TearDown() override {
    NQ(stop_immediately_semaphore) = 0;
    test_host::set_interrupt_hook(nullptr);
    Norq_int_reset_memory();
  }
};

System sys(std::vector<std::string> vars, std::vector<std::string> polys) { return {vars, polys}; }

// With the host's no-expand switch, the rows to reduce are left unexpanded: the elimination stops before
// it reads one as codes.
TEST_F(NQ_SUITE(Driver), UnexpandedRowsToReduceAreRefused) {
  Norq_int_no_expand = 1;
  EXPECT_EXIT(run_int(poly_builder::katsura(3)), testing::ExitedWithCode(3), "code <> CODE_LZW");
  Norq_int_no_expand = 0;
}

TEST_F(NQ_SUITE(Driver), KnownRationalBases) {
  struct Case {
    const char *name;
    System s;
    std::vector<std::string> expected; // integer coefficients over the common denominator, sorted
  } cases[] = {
      {"linear", sys({"x", "y"}, {"2*x-3", "3*y+1"}), {"2*x-3", "3*y+1"}},
      {"circle-line", sys({"x", "y"}, {"x^2+y^2-1", "x-y"}), {"2*y^2-1", "x-y"}},
      {"fractions", sys({"x", "y"}, {"x*y-2", "x^2-3"}), {"2*x-3*y", "3*y^2-4"}},
      {"constant", sys({"x", "y"}, {"x*y-1", "x", "y+2"}), {"1"}},
      {"monomials", sys({"x", "y", "z"}, {"7*x*y", "5*x*z", "y^3*z"}), {"x*y", "x*z", "y^3*z"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const IntOutcome o = run_int(c.s);
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(o, c.s.vars), expected);
    for (uint32_t f : o.lifted)
      EXPECT_NE(f, 0u);
    EXPECT_GE(o.time, 0.0);
    EXPECT_NE(o.messages.find(" {done}\n"), std::string::npos);
    Norq_int_reset_memory();
  }
}

TEST_F(NQ_SUITE(Driver), LargeCoefficientsTakeSeveralBatchesAndAgreeWithTheModularBuild) {
  // Coefficients of about 400 bits: batches of 10, 10 and 20 primes are needed before they lift.
  const mpz_class a = mpz_class("123456789012345678901234567890123456789") *
                      mpz_class("98765432109876543210987") *
                      mpz_class("31415926535897932384626433832795028841971693993751");
  const mpz_class b = mpz_class("27182818284590452353602874713526624977572470936999") *
                      mpz_class("1618033988749894848204586834365638117720309179805762862135");
  const System s =
      sys({"x", "y", "z"}, {a.get_str() + "*x^2-" + b.get_str() + "*y*z+x", "x*y-" + b.get_str() + "*z^2+1"});
  RunOptions r;
  r.pas0 = 10;
  const IntOutcome o = run_int(s, r);
  ASSERT_GT(o.count, 0);
  EXPECT_NE(o.messages.find("/S:1 -> 20/"), std::string::npos);
  EXPECT_NE(o.messages.find("per completed}"), std::string::npos);
  // The third batch completes the lifting and checks it with the two primes it held back from it: no
  // step of its own checks the basis.
  EXPECT_NE(o.messages.find("/S:2 -> 40/"), std::string::npos);
  EXPECT_EQ(o.messages.find("/S:3 "), std::string::npos);
  EXPECT_EQ(o.messages.find("Bad prime number"), std::string::npos);
  EXPECT_EQ(o.messages.find("(Mesg 2)"), std::string::npos);
  for (uint32_t f : o.lifted)
    EXPECT_NE(f, 0u);
  // The first batch recorded the rows' fates and the later ones read them back.
  ASSERT_NE(simul_string, nullptr);
  EXPECT_NE(std::strchr(simul_string, '*'), nullptr);
  EXPECT_NE(std::strchr(simul_string, '+'), nullptr);
  EXPECT_GT(simul_string_index, 0u);
  EXPECT_EQ(simul_write, 1) << "no replay outside the driver";
  // Other batch sizes, offsets and a recorded-only bk0 give the same basis.
  const std::vector<std::string> base = texts(o, s.vars);
  const std::vector<IntPoly> basis = o.polys;
  struct Variant {
    int pas0, bk0, off;
  } variants[] = {{-1, 0, 0}, {40, 7, 3}, {13, 0, -1}};
  for (const Variant &v : variants) {
    SCOPED_TRACE(testing::Message() << "pas0 " << v.pas0 << " bk0 " << v.bk0 << " off " << v.off);
    Norq_int_reset_memory();
    RunOptions w;
    w.pas0 = v.pas0;
    w.bk0 = v.bk0;
    w.desc._off = v.off;
    EXPECT_EQ(texts(run_int(s, w), s.vars), base);
  }
  Norq_int_reset_memory();
  expect_matches_modular(s, basis);
}

// The replay program's first input (six polynomials over x1..x6).
System replay_system() {
  auto raw = [](std::initializer_list<uint32_t> words, int sign) {
    mpz_class v = 0;
    std::vector<uint32_t> w(words);
    for (size_t i = w.size(); i-- > 0;)
      v = (v << 32) + w[i];
    return (sign < 0 ? mpz_class(-v) : v).get_str();
  };
  const std::string c0 = raw({2350322089u, 1306237158u, 272831181u, 1468426720u, 3u}, -1);
  const std::string c1 = raw({0u, 0u, 0u, 4102029312u, 3u}, 1);
  return sys(
      {"x1", "x2", "x3", "x4", "x5", "x6"},
      {"-x2*x4*x6+x3*x4*x5", "-10*x2+10*x3-9*x5^2+9*x6^2+18*x4*x5-18*x4*x6", c0 + "+" + c1 + "*x4^2",
       "-1+x4^2+x5^2+x6^2", "x1*x4+x2*x5+x3*x6",
       "1944-200*x1*x2*x4*x5-200*x1*x3*x4*x6-200*x2*x3*x5*x6-900*x1-2025*x4^2+100*x1^2+100*x2^2+100*x3^2"
       "+900*x2*x4*x5+900*x3*x4*x6-100*x1^2*x4^2+900*x1*x4^2-100*x2^2*x5^2-100*x3^2*x6^2"});
}

TEST_F(NQ_SUITE(Driver), ReplayProgramBasisOverTheRationals) {
  const System s = replay_system();
  RunOptions r;
  r.desc._index = 1000000;
  const IntOutcome o = run_int(s, r);
  ASSERT_EQ(o.count, 21);
  std::vector<std::vector<uint32_t>> leads;
  for (const IntPoly &p : o.polys)
    leads.push_back(p.at(0).exps);
  std::sort(leads.begin(), leads.end());
  std::vector<std::vector<uint32_t>> expected = {
      {0, 0, 0, 0, 0, 4}, {0, 1, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 1}, {1, 0, 0, 0, 0, 2}, {0, 1, 0, 0, 0, 2},
      {0, 0, 1, 0, 0, 2}, {0, 0, 0, 1, 0, 2}, {0, 0, 0, 0, 1, 2}, {2, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0},
      {0, 2, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0},
      {0, 0, 1, 1, 0, 0}, {0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 1, 0},
      {0, 0, 0, 0, 2, 0}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leads, expected);
  for (uint32_t f : o.lifted)
    EXPECT_NE(f, 0u);
  EXPECT_EQ(o.messages.find("(Mesg 2)"), std::string::npos);
  const std::vector<std::string> base = texts(o, s.vars);
  const std::vector<IntPoly> basis = o.polys;
  // The replay's step and block arguments change no result.
  Norq_int_reset_memory();
  RunOptions w = r;
  w.pas0 = 12;
  w.bk0 = 3;
  EXPECT_EQ(texts(run_int(s, w), s.vars), base);
  Norq_int_reset_memory();
  expect_matches_modular(s, basis);
}

TEST_F(NQ_SUITE(Driver), NopLiftsTheInputsBack) {
  const System s = sys({"x", "y"}, {"6*x^2-4*y+2", "-123456789123456789*y^3+x"});
  RunOptions r;
  r.desc._compute = NORQ_COMPUTE_NOP;
  const IntOutcome o = run_int(s, r);
  ASSERT_EQ(o.count, 2);
  EXPECT_EQ(texts(o, s.vars), (std::vector<std::string>{"-123456789123456789*y^3+x", "6*x^2-4*y+2"}));
}

TEST_F(NQ_SUITE(Driver), WeakBasisAndNoInputs) {
  // Without the final inter-reduction an input stays in the basis: it is lifted like the others.
  const System s = sys({"x", "y"}, {"x^2+y^2-1", "x-y"});
  RunOptions r;
  r.strong = 0;
  EXPECT_EQ(texts(run_int(s, r), s.vars), (std::vector<std::string>{"2*y^2-1", "x-y"}));
  Norq_int_reset_memory();
  const IntOutcome none = run_int(sys({"x"}, {}));
  EXPECT_EQ(none.count, 0);
  EXPECT_NE(none.messages.find("/S:0 -> 8/"), std::string::npos);
}

TEST_F(NQ_SUITE(Driver), EliminationKeepsThePolynomialsFreeOfTheFirstBlock) {
  const System s = sys({"x", "y"}, {"x-y^2", "x*y-2"});
  struct Case {
    const char *name;
    int elim, force, block;
  } cases[] = {{"elimination flag", 1, 0, 0}, {"force_elim", 0, 1, 0}, {"block", 0, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions r;
    r.first_block = 1;
    r.elim = c.elim;
    r.block = c.block;
    r.desc._force_elim = c.force;
    const IntOutcome o = run_int(s, r);
    EXPECT_EQ(texts(o, s.vars), std::vector<std::string>{"y^3-2"});
    Norq_int_reset_memory();
  }
}

TEST_F(NQ_SUITE(Driver), StopDuringTheFirstStepReturnsZero) {
  const System s = sys({"x", "y", "z"}, {"x^2+y+z-1", "x+y^2+z-1", "x+y+z^2-1"});
  for (long after : {0L, 3L, 10L}) {
    SCOPED_TRACE(after);
    const long base = test_host::interrupt_calls();
    test_host::set_interrupt_hook([base, after] {
      if (test_host::interrupt_calls() - base > after)
        NQ(stop_immediately_semaphore) = 1;
    });
    EXPECT_EQ(run_int(s).count, 0);
    test_host::set_interrupt_hook(nullptr);
    NQ(stop_immediately_semaphore) = 0;
    Norq_int_reset_memory();
  }
}

TEST_F(NQ_SUITE(Driver), BadRequestsAreFatal) {
  const System s = sys({"x", "y"}, {"x-1", "y-2", "x*y-2"});
  struct Case {
    const char *name;
    sNORQ_Comp_Desc desc;
    int pas0;
    const char *message;
  } cases[] = {
      {"code 0", {0, 0, 0, 0, 50000, 0, 0}, -1, "Unknown computation code 0"},
      {"code 11", {11, 0, 0, 0, 50000, 0, 0}, -1, "Unknown computation code 11"},
      {"targets beyond the inputs", {6, 4, 0, 0, 50000, 0, 0}, -1, "_nb=4 for 3 polynomials"},
      {"negative targets", {7, -1, 0, 0, 50000, 0, 0}, -1, "_nb=-1 for 3 polynomials"},
      {"empty batch", {1, 0, 0, 0, 50000, 0, 0}, 0, "pas0=0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions r;
    r.desc = c.desc;
    r.pas0 = c.pas0;
    EXPECT_EXIT(run_int(s, r), testing::ExitedWithCode(3), c.message);
  }
}

// The plain Buchberger's reduced basis of the system modulo p, as canonical texts.
std::vector<std::string> reference_basis(const System &s, uint32_t p) {
  const ref_gb::Ring ring{p, static_cast<uint32_t>(s.vars.size()), 0};
  std::vector<ref_gb::Poly> gens;
  for (const std::string &t : s.polys)
    gens.push_back(ref_gb::from_text(ring, t, s.vars));
  std::vector<std::string> out;
  for (const ref_gb::Poly &f : ref_gb::reduced_basis(ring, gens))
    out.push_back(mod_text(ref_gb::to_mod_terms(f), s.vars));
  std::sort(out.begin(), out.end());
  return out;
}

// The basis over the rationals, every result lifted, reduced modulo small primes against the reference.
void expect_matches_reference(const System &s, const IntOutcome &o) {
  for (uint32_t f : o.lifted)
    EXPECT_NE(f, 0u) << "a result left unlifted";
  for (uint32_t p : {65521u, 65519u, 40009u}) {
    SCOPED_TRACE(testing::Message() << "modulo " << p);
    EXPECT_EQ(reduce_mod(o.polys, p, s.vars), reference_basis(s, p));
  }
}

// Coefficients that one prime of the batch divides: modulo that prime a row vanishes or a term drops,
// so the prime is left out and the batch taken again without it.
TEST_F(NQ_SUITE(Driver), UnluckyPrimesAreLeftOut) {
  const std::string first = "4294967111", above = "4294967113", top = "4294967291";
  struct Case {
    const char *name;
    System s;
    int pas0;
    std::vector<std::string> expected; // sorted; empty: checked against the reference only
  } cases[] = {
      {"row vanishing for the first prime",
       sys({"x", "y", "z"}, {"x^2+y", "x^2+y+" + first + "*z"}),
       8,
       {"x^2+y", "z"}},
      {"the same with a prime neighbour",
       sys({"x", "y", "z"}, {"x^2+y", "x^2+y+" + above + "*z"}),
       8,
       {"x^2+y", "z"}},
      {"tail term vanishing for the first prime",
       sys({"x", "z"}, {"x-" + first + "*z"}),
       8,
       {"x-" + first + "*z"}},
      {"leading coefficient a multiple of the top prime", sys({"x", "y"}, {top + "*x^2+y", "x*y-1"}), -1, {}},
      {"tail coefficient a multiple of the top prime",
       sys({"x", "y", "z"}, {"x^2+" + top + "*y*z+1", "y^2-x*z", "z^2-2*x"}),
       -1,
       {}},
      {"batches of one and two primes",
       sys({"x", "y", "z"}, {"x^2+y", "x^2+y+" + top + "*z", "y*z-3"}),
       1,
       {}},
      {"", sys({"x", "y", "z"}, {"x^2+y", "x^2+y+" + top + "*z", "y*z-3"}), 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions r;
    r.pas0 = c.pas0;
    const IntOutcome o = run_int(c.s, r);
    if (!c.expected.empty()) {
      EXPECT_EQ(texts(o, c.s.vars), c.expected);
    }
    expect_matches_reference(c.s, o);
    Norq_int_reset_memory();
  }
}

// Random systems over the rationals against the plain Buchberger modulo small primes, with first batches
// of one prime (nothing lifts without a margin), two primes, and the driver's choice; the lifted bases are
// checked against primes the lifting did not use before they come back.
TEST_F(NQ_SUITE(Driver), RandomSystemsMatchReference) {
  NORQ_TEST_SEED_TRACE(seed, 20261217);
  std::mt19937 rng(seed);
  const char *const names[] = {"a", "b", "c"};
  for (int round = 0; round < 24; ++round) {
    // As many equations as variables: mostly finitely many solutions, with large rational coefficients.
    const int nvars = 2 + static_cast<int>(rng() % 2);
    const int npolys = nvars;
    const System s = ref_gb::random_system(rng, {names, names + 3}, nvars, npolys, 1000000, 3, true);
    const std::string text = ref_gb::system_text(s);
    const int pas0 = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : -1;
    SCOPED_TRACE(testing::Message() << "round " << round << " pas0 " << pas0 << ": " << text);
    RunOptions r;
    r.pas0 = pas0;
    expect_matches_reference(s, run_int(s, r));
    Norq_int_reset_memory();
  }
}

// x - c with c = r/t + Q, Q the product of the primes the second batch lifts with (those of the first
// batch and all but the 2 it holds back): modulo Q the coefficient is r/t, whose |r| t lies well below Q
// while r is beyond the symmetric bound, so the terms taken in order over their running denominator accept
// it there. Only the held primes tell it wrong: the lifting starts again with new primes, and the call
// returns c. With Q times one of the two held primes instead, the lift is wrong modulo the other alone.
TEST_F(NQ_SUITE(Driver), AWrongLiftIsCaughtByThePrimesHeldOutOfIt) {
  NORQ_TEST_SEED_TRACE(seed, 4711);
  gmp_randclass rand(gmp_randinit_default);
  rand.seed(seed);
  // The batches of 8 primes at offsets 0 and 8, as the driver takes them: it forgets the primes an
  // earlier call left out, so they are forgotten here too.
  start_int_run({"x"}, 0);
  banned_primes.clear();
  std::vector<uint32_t> batches[2];
  for (uint32_t b = 0; b < 2; ++b) {
    offset_primes = 8 * b;
    internal_reset_coeffs(8);
    batches[b].assign(NQ(Primes), NQ(Primes) + 8);
  }
  Norq_int_reset_memory();
  mpz_class Q = 1;
  for (uint32_t j = 0; j < 8; ++j)
    Q *= batches[0][j] * mpz_class(j < 6 ? batches[1][j] : 1);
  const mpz_class t = rand.get_z_bits(100) | (mpz_class(1) << 99);
  mpz_class r = rand.get_z_bits(300) | (mpz_class(1) << 299);
  while (gcd(r, t) != 1)
    ++r;
  for (const uint32_t held : {1u, batches[1][6], batches[1][7]}) {
    SCOPED_TRACE(testing::Message() << "Q times " << held);
    const mpq_class c = mpq_class(r, t) + Q * held;
    const System s = sys({"x"}, {c.get_den().get_str() + "*x-" + c.get_num().get_str()});
    RunOptions o;
    o.pas0 = 8;
    o.desc._off = 0;
    const IntOutcome got = run_int(s, o);
    ASSERT_EQ(got.count, 1);
    ASSERT_EQ(got.polys[0].size(), 2u);
    EXPECT_NE(got.lifted[0], 0u);
    EXPECT_EQ(-mpq_class(mpz_class(got.polys[0][1].coeff), mpz_class(got.polys[0][0].coeff)), c);
    EXPECT_NE(got.messages.find("Bad prime number bp=" + std::to_string(batches[1][6])), std::string::npos)
        << got.messages;
    Norq_int_reset_memory();
  }
}

TEST_F(NQ_SUITE(Driver), ABatchBeyondThePrimeTableEndsTheRun) {
  struct Case {
    uint32_t offset, batch;
    bool fits;
  } cases[] = {{0, 40000, true},
               {0, 40001, false},
               {19999, 20001, true},
               {19999, 20002, false},
               {4294967295u, 1, false}};
  for (const Case &c : cases)
    EXPECT_EQ(batch_fits_table(c.offset, c.batch), c.fits) << c.offset << " " << c.batch;
  // A coefficient of 20001 words asks a first batch of 40003 primes.
  const mpz_class huge = (mpz_class(1) << (32 * 20001 - 1)) + 1;
  EXPECT_EXIT(run_int(sys({"x"}, {huge.get_str() + "*x+1"})), testing::ExitedWithCode(3),
              "Pas fait max_step !");
}

// count empty inputs under code 10.
void run_nop_on_empty_inputs(uint32_t count) {
  start_int_run({"x"}, 0);
  std::vector<Norq_int_Dpol_INT> inputs(count);
  for (auto &p : inputs)
    p = Norq_int_creat_poly(0);
  std::vector<Norq_int_Dpol_INT> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{NORQ_COMPUTE_NOP, 0, 0, 0, 50000, 0, 0};
  double t;
  Norq_int_groebner(inputs.data(), count, results.data(), 1, 0, &t, 0, -1, 0, &desc);
}

TEST_F(NQ_SUITE(Driver), MoreResultsThanTheCallersArrayIsFatal) {
  EXPECT_EXIT(run_nop_on_empty_inputs(Norq_MAXI_BASE + 1), testing::ExitedWithCode(3),
              "Not enough memory to store the result");
}

TEST_F(NQ_SUITE(Driver), ALaterBatchWithOtherMonomialsIsNotMerged) {
  start_int_run({"x", "y"}, 0);
  Norq_int_Dpol_INT stored = poly_builder::make_int_poly("3*x^2+y", {"x", "y"});
  Norq_int_Dpol_INT same = poly_builder::make_int_poly("5*x^2-y", {"x", "y"});
  Norq_int_Dpol_INT moved = poly_builder::make_int_poly("3*x^2+x", {"x", "y"});
  Norq_int_Dpol_INT longer = poly_builder::make_int_poly("3*x^2+x+y", {"x", "y"});
  offset_primes = 0;
  internal_reset_coeffs(2);
  Dpol *found_same = internal_copy(same);
  Dpol *found_moved = internal_copy(moved);
  Dpol *found_longer = internal_copy(longer);
  Dpol_INT *results[] = {stored};
  check_same_results(results, &found_same, 1); // returns
  EXPECT_EXIT(check_same_results(results, &found_moved, 1), testing::ExitedWithCode(3),
              "Monomes incompatibles: polynome 0 terme 1");
  EXPECT_EXIT(check_same_results(results, &found_longer, 1), testing::ExitedWithCode(3),
              "Tailles incompatibles: 2 3");
}

// The coefficients of a copy made at a batch whose first and last primes are p and q: zero, one, powers of
// two at and around the 16-bit digits and the 64-bit limbs, 16-bit digits all 0xffff in more of them than a
// double sums exactly at once, the longest integer of the table of powers (64 limbs) and the shortest
// beyond it, multiples of p and q and their neighbours, and random integers of up to 2000 bits; each with
// both signs. The lead (first) is odd and short, invertible at the batches of the test (asserted there).
std::vector<mpz_class> copy_coefficients(std::mt19937 &rng, uint32_t p, uint32_t q) {
  std::vector<mpz_class> c = {(mpz_class(1) << 100) + 277, 0, 1, mpz_class("123456789012345678901234567890")};
  for (const unsigned e : {15u, 16u, 17u, 31u, 32u, 48u, 63u, 64u, 65u, 127u, 128u, 1000u, 4095u, 4096u}) {
    const mpz_class two = mpz_class(1) << e;
    c.insert(c.end(), {two - 1, two, two + 1});
  }
  c.push_back((mpz_class(1) << 4500) + 12345);
  auto random_bits = [&rng](unsigned bits) -> mpz_class {
    mpz_class x = 0;
    for (unsigned b = 0; b < bits; b += 32)
      x = (x << 32) + rng();
    return mpz_class(x >> (x.get_ui() % 7 == 0 ? 0 : rng() % 64)) % (mpz_class(1) << bits);
  };
  for (const uint32_t prime : {p, q})
    for (const unsigned bits : {0u, 32u, 200u, 1000u, 1900u}) {
      const mpz_class m = prime * (random_bits(bits) + 1);
      c.insert(c.end(), {m - 1, m, m + 1});
    }
  while (c.size() < 150)
    c.push_back(random_bits(1 + rng() % 2000));
  const size_t positive = c.size();
  for (size_t i = 1; i < positive; ++i)
    c.push_back(-c[i]);
  std::shuffle(c.begin() + 1, c.end(), rng);
  return c;
}

// Every vector kernel the processor has; batches of one prime, of fewer than eight, and ending with every
// count of lanes of eight up to more than eight; plain and monic, with fresh or shared monomials; copies of
// one term (the lead only), of a block and one term, and of more terms than are laid out at once, with
// every coefficient of copy_coefficients. Each residue is checked against GMP's.
TEST_F(NQ_SUITE(Driver), InternalCopyHoldsTheResiduesOfEveryPrime) {
  NORQ_TEST_SEED_TRACE(seed, 20261218);
  std::mt19937 rng(seed);
  start_int_run({"x", "y"}, 0);
  const int limit = lane_kernel_limit;
  for (const uint32_t k : {1u, 4u, 5u, 7u, 8u, 16u, 20u, 32u, 33u, 37u, 48u, 56u, 64u, 70u, 128u}) {
    offset_primes = 5 + k;
    internal_reset_coeffs(k);
    const std::vector<mpz_class> all = copy_coefficients(rng, NQ(Primes)[0], NQ(Primes)[k - 1]);
    for (const size_t n : {size_t{1}, size_t{17}, all.size()}) {
      // Term t of x^(n-1-t) y (t % 2): the terms stay in this order, the lead first.
      std::string text;
      for (size_t t = 0; t < n; ++t) {
        const mpz_class c = all[t] == 0 ? mpz_class(1) : all[t];
        text += (c < 0 ? "-" : "+") + mpz_class(abs(c)).get_str() + "*x^" + std::to_string(n - 1 - t) +
                (t % 2 ? "*y" : "");
      }
      Norq_int_Dpol_INT in = poly_builder::make_int_poly(text, {"x", "y"});
      ASSERT_EQ(in->n, n);
      for (size_t t = 0; t < n; ++t)
        if (all[t] == 0)
          in->coeffs[t]._mp_size = 0; // no term of an input is zero, but the residues must take it
      for (int kernel = 0; kernel <= 2; ++kernel)
        for (const bool monic : {false, true})
          for (const bool shared : {false, true}) {
            lane_kernel_limit = kernel;
            if (lane_kernel_in_use() != kernel)
              continue;
            SCOPED_TRACE(testing::Message()
                         << "kernel " << kernel << " batch " << k << " terms " << n << " monic " << monic);
            Dpol *p = internal_copy(in, monic, shared);
            ASSERT_EQ(p->n, in->n);
            EXPECT_EQ(p->serial, in->serial);
            uint32_t wrong = 0;
            for (uint32_t t = 0; t < p->n; ++t) {
              if (shared)
                EXPECT_EQ(p->monomials[t], in->monomials[t]) << "the input's monomial";
              else
                EXPECT_NE(p->monomials[t], in->monomials[t]) << "a fresh monomial";
              EXPECT_EQ(std::memcmp(p->monomials[t], in->monomials[t], sz_Expos), 0);
              for (uint32_t j = 0; j < k; ++j) {
                const uint32_t q = NQ(Primes)[j];
                mpz_class r = mpz_fdiv_ui(&in->coeffs[t], q);
                if (monic) {
                  mpz_class inverse;
                  ASSERT_NE(mpz_invert(inverse.get_mpz_t(),
                                       mpz_class(mpz_class(&in->coeffs[0]) % q).get_mpz_t(),
                                       mpz_class(q).get_mpz_t()),
                            0);
                  r = r * inverse % q;
                }
                if (p->coeffs[j][t] != r.get_ui() && wrong++ == 0)
                  ADD_FAILURE() << "term " << t << " (" << (in->coeffs[t]._mp_size < 0 ? "-" : "")
                                << mpz_sizeinbase(&in->coeffs[t], 2) << " bits) prime " << j << " (" << q
                                << "): " << p->coeffs[j][t] << " instead of " << r;
              }
            }
            EXPECT_EQ(wrong, 0u) << "wrong residues";
          }
    }
  }
  lane_kernel_limit = limit;
}

// A system run with a replay feature switched off, then on, and how much its counter grew in each run.
struct SwitchedRuns {
  IntOutcome off, on;
  uint64_t grew_off, grew_on;
};

SwitchedRuns run_switched(bool *feature, const uint64_t *counter, const System &s, const RunOptions &r) {
  SwitchedRuns w;
  *feature = false;
  uint64_t before = *counter;
  w.off = run_int(s, r);
  w.grew_off = *counter - before;
  Norq_int_reset_memory();
  *feature = true;
  before = *counter;
  w.on = run_int(s, r);
  w.grew_on = *counter - before;
  return w;
}

struct ReplayCase {
  const char *name;
  System s;
  bool reference; // the plain Buchberger takes seconds on cyclic-6
};

// Systems whose computations take several replays with batches of two primes.
std::vector<ReplayCase> replay_cases(std::mt19937 &rng) {
  const char *const names[] = {"a", "b", "c", "d"};
  return {{"katsura-5", poly_builder::katsura(5), true},
          {"katsura-6", poly_builder::katsura(6), true},
          {"cyclic-5", poly_builder::cyclic(5), true},
          {"cyclic-6", poly_builder::cyclic(6), false},
          {"random", ref_gb::random_system(rng, {names, names + 4}, 4, 3, 1000000, 4, true), true}};
}

// Replays leave out of their matrices the rows the first batch saw vanish. Batches of two primes make
// several replays; the bases must be those of the replays that keep every row, and of the reference.
TEST_F(NQ_SUITE(Driver), ReplaysWithoutTheVanishedRowsGiveTheSameBasis) {
  NORQ_TEST_SEED_TRACE(seed, 20261217);
  std::mt19937 rng(seed);
  for (const ReplayCase &c : replay_cases(rng)) {
    SCOPED_TRACE(testing::Message() << c.name << ": " << ref_gb::system_text(c.s));
    RunOptions r;
    r.pas0 = 2;
    const SwitchedRuns w = run_switched(&trace_drops_rows, &trace_rows_dropped, c.s, r);
    EXPECT_EQ(w.grew_off, 0u);
    EXPECT_GT(w.grew_on, 0u) << "no replay dropped a row";
    ASSERT_GT(w.on.count, 0);
    EXPECT_EQ(texts(w.on, c.s.vars), texts(w.off, c.s.vars));
    EXPECT_EQ(w.on.messages.find("(Mesg 2)"), std::string::npos);
    if (c.reference)
      expect_matches_reference(c.s, w.on);
    Norq_int_reset_memory();
  }
}

// Replays take the rows of their steps from the first batch's record of the selection instead of keeping
// pair lists. Batches of two primes make several replays; under codes 1 and 2, for weak and strong bases,
// the results must be those of the replays that keep their pairs, and for code 1 those of the reference.
TEST_F(NQ_SUITE(Driver), ReplaysOfTheSelectionGiveTheSameResults) {
  NORQ_TEST_SEED_TRACE(seed, 20261217);
  std::mt19937 rng(seed);
  struct Mode {
    int code;
    int strong;
  } modes[] = {{NORQ_COMPUTE_GBASIS, 1}, {NORQ_COMPUTE_GBASIS, 0}, {NORQ_COMPUTE_RRFORM, 1}};
  for (const ReplayCase &c : replay_cases(rng))
    for (const Mode &m : modes) {
      // The stand-in library's change of ordering needs shape position, and is slow beyond katsura-5.
      if (m.code == NORQ_COMPUTE_RRFORM && std::string(c.name) != "katsura-5")
        continue;
      SCOPED_TRACE(testing::Message() << c.name << " code " << m.code << " strong " << m.strong << ": "
                                      << ref_gb::system_text(c.s));
      RunOptions r;
      r.pas0 = 2;
      r.strong = m.strong;
      r.desc._compute = m.code;
      const uint64_t left = pair_replays_left;
      const SwitchedRuns w = run_switched(&trace_replays_pairs, &pair_steps_replayed, c.s, r);
      EXPECT_EQ(w.grew_off, 0u);
      EXPECT_GT(w.grew_on, 0u) << "no step was replayed";
      EXPECT_EQ(pair_replays_left, left) << "a replay went back to its pairs";
      ASSERT_GT(w.on.count, 0);
      // Same polynomials in the same order.
      ASSERT_EQ(w.on.count, w.off.count);
      for (int i = 0; i < w.on.count; ++i)
        EXPECT_EQ(text_of(w.on.polys[i], c.s.vars), text_of(w.off.polys[i], c.s.vars)) << "result " << i;
      EXPECT_EQ(w.on.messages.find("(Mesg 2)"), std::string::npos);
      if (c.reference && m.code == NORQ_COMPUTE_GBASIS && m.strong == 1)
        expect_matches_reference(c.s, w.on);
      Norq_int_reset_memory();
    }
}

// A host that asks for every message sees the same ones whether the replays take their steps from the
// record or from their pairs.
TEST_F(NQ_SUITE(Driver), ReplaysOfTheSelectionWriteTheMessagesOfThePairs) {
  NORQ_TEST_SEED_TRACE(seed, 20261217);
  std::mt19937 rng(seed);
  // What does not depend on the clock or on what the process did before: the progress percentages, the
  // heap growth and the one-time notes of the elimination go.
  const auto steady = [](const std::string &m) {
    const std::string heap = "INCREASE HEAP ", note = "COMPACT_NEW_LINES=1 BACKWARD=1\n";
    std::string out;
    for (size_t i = 0; i < m.size();) {
      if (m.compare(i, heap.size(), heap) == 0) {
        i = std::min(m.find('\n', i), m.size() - 1) + 1;
      } else if (m.compare(i, note.size(), note) == 0) {
        i += note.size();
      } else if (m.compare(i, 2, "%/") == 0) {
        while (!out.empty() && (std::isdigit(static_cast<unsigned char>(out.back())) || out.back() == '.'))
          out.pop_back();
        i += 2;
      } else {
        out += m[i++];
      }
    }
    return out;
  };
  for (const ReplayCase &c : replay_cases(rng)) {
    SCOPED_TRACE(testing::Message() << c.name << ": " << ref_gb::system_text(c.s));
    RunOptions r;
    r.pas0 = 2;
    r.loud = true;
    const SwitchedRuns w = run_switched(&trace_replays_pairs, &pair_steps_replayed, c.s, r);
    EXPECT_GT(w.grew_on, 0u) << "no step was replayed";
    ASSERT_GT(w.on.count, 0);
    EXPECT_EQ(texts(w.on, c.s.vars), texts(w.off, c.s.vars));
    EXPECT_EQ(steady(w.on.messages), steady(w.off.messages));
    Norq_int_reset_memory();
  }
}

// The basis loop of one batch of one prime on the system's inputs, as canonical texts modulo that prime.
std::vector<std::string> loop_basis(const System &s) {
  std::vector<Dpol *> in;
  for (const std::string &t : s.polys)
    in.push_back(internal_copy(poly_builder::make_int_poly(t, s.vars)));
  std::vector<Dpol *> out(basis_capacity + 1);
  double t = 0;
  const uint32_t n = gbasis(in.data(), static_cast<uint32_t>(in.size()), out.data(), &t);
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < n; ++i) {
    std::vector<ModTerm> terms;
    for (uint32_t k = 0; k < out[i]->n; ++k) {
      std::vector<uint32_t> e;
      for (uint32_t v = 0; v < s.vars.size(); ++v)
        e.push_back(extraire_Expos(out[i]->monomials[k] + 1, v));
      terms.push_back({out[i]->coeffs[0][k], e});
    }
    texts.push_back(mod_text(terms, s.vars));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// A replay whose entries part from the record goes back to a pair list rebuilt from its entries so far.
// The record is that of another system with the inputs' leading monomials (the reduction trace cleared, so
// that the rows are reduced in full): its later steps differ. The basis must be that of the loop without
// the record, and of the reference.
TEST_F(NQ_SUITE(Driver), AReplayThatPartsFromTheRecordRebuildsItsPairs) {
  const std::vector<std::string> v = {"x", "y", "z"};
  const System gives_z = sys(v, {"x^2+y", "x^2+y+z", "y^2+x*z-1", "z^2-x*y"});
  const System gives_y = sys(v, {"x^2+y", "x^2+2*y", "y^2+x*z-1", "z^2-x*y"});
  const System gives_none = sys(v, {"x^2+y", "x^2+y", "y^2+x*z-1", "z^2-x*y+3"});
  struct Case {
    const char *name;
    const System &recorded, &replayed;
  } cases[] = {{"other entry", gives_z, gives_y},
               {"entry missing", gives_z, gives_none},
               {"entry beyond the record", gives_none, gives_z}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    start_int_run(v, 0);
    offset_primes = 0;
    internal_reset_coeffs(1);
    simul_write = 1;
    NQ(reset_simulation)();
    loop_basis(c.recorded);
    simul_write = 0;
    trace_drops_rows = false;
    std::vector<std::string> got[2];
    uint64_t replayed = 0, left = 0;
    for (bool pairs : {true, false}) {
      trace_replays_pairs = pairs;
      NQ(reset_simulation)();
      simul_string[0] = '\0';
      replayed = pair_steps_replayed;
      left = pair_replays_left;
      got[pairs] = loop_basis(c.replayed);
      if (pairs) {
        EXPECT_GT(pair_steps_replayed, replayed) << "no step was replayed";
        EXPECT_EQ(pair_replays_left - left, 1u);
      }
    }
    trace_replays_pairs = true;
    trace_drops_rows = true;
    simul_write = 1;
    NQ(reset_simulation)();
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[1], reference_basis(c.replayed, NQ(Primes)[0]));
    Norq_int_reset_memory();
  }
}

TEST(NQ_SUITE(DriverBatch), FirstBatchSize) {
  Norq_int_reset_memory();
  start_int_run({"x"}, 0);
  struct Case {
    const char *coeff; // largest input coefficient; empty: no inputs
    int pas0;
    uint32_t expected;
  } cases[] = {{"", -1, 8},
               {"5", -1, 8},
               {"18446744073709551615", -1, 8},
               {"18446744073709551616", -1, 9},
               {"340282366920938463463374607431768211456", -1, 13},
               {"5", 20, 20},
               {"5", 200, 200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.coeff);
    std::vector<Norq_int_Dpol_INT> in;
    if (*c.coeff != '\0')
      in.push_back(poly_builder::make_int_poly(std::string(c.coeff) + "*x+1", {"x"}));
    EXPECT_EQ(first_batch_size(in.data(), static_cast<uint32_t>(in.size()), c.pas0), c.expected);
  }
  Norq_int_reset_memory();
}

} // namespace

#endif
