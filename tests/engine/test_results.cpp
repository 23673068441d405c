/*
 * Checks the engine's result side: exporting terms into caller buffers, printing polynomials and
 * monomials, small service calls and the memory reset. The base fixture starts a run over three
 * variables, zeroes the print flags and resets memory after the test, so the helpers that build
 * polynomials must be called inside a running test. Output is read back through the test host's
 * capture buffer, which keeps growing until it is cleared; hence the clears between prints. Part
 * of the tests exist for one build alone, selected by NORQ_INT, and the lifting tests derive from
 * the base fixture to install two primes of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "engine/coeffs.h"
#include "engine/dpol.h"
#include "engine/hash_table.h"
#include "engine/inputs.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/results.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/ref_buchberger.h"
#include "tests/support/test_host.h"

namespace NORQ_NS {
// The other build's prime array, which the memory reset of this build must drop.
extern "C" uint32_t *NQ_OTHER(Primes);
} // namespace NORQ_NS

using namespace NORQ_NS;

namespace {

using test_session::Term;
// Fills output buffers before a call, so that a slot the engine left alone can be told from one it
// set to zero.
constexpr uint32_t poison = 0xDEADBEEF;
const char *const names3[] = {"x1", "x2", "x3"};

class NQ_SUITE(Results) : public testing::Test {
protected:
  void SetUp() override {
    // The three names fix the number of variables for the run; the helper below passes the same 3
    // to set_expos2, so the two must change together.
    test_session::start_run(0, 3, names3);
    NQ(want_mods) = 0;
    NQ(want_raw_output) = 0;
    test_host::clear();
  }
  void TearDown() override {
#if NORQ_INT
    // ResultsLift points Primes at its own static array and shrinks the batch to 2. Both are
    // undone before the reset, so reset_memory does not run with the test's array installed.
    NQ(Primes) = nullptr;
    NQ(vectorize) = NQ(maxi_vectorize) = 5;
#endif
    NQ(reset_memory)();
  }
};

// A finished host polynomial, terms in the order given (already decreasing).
HostPoly *make_poly(const std::vector<Term> &terms) {
  HostPoly *p = test_session::make_unfinished_poly(terms);
  // A host polynomial is usable once this has run. Finishing also drops terms with a zero
  // coefficient, so a zero cannot be passed in through the term list.
  NQ(full_sort_poly2)(p);
  return p;
}

// A finished polynomial with residue arrays: residues[i][k] for term i and prime k.
Dpol *make_residue_poly(const std::vector<std::vector<int32_t>> &expos,
                        const std::vector<std::vector<uint32_t>> &residues) {
  // The two swaps bracket the allocation alone; filling and sorting happen after the second one.
  // Keep them paired.
  NQ(swap_zone3)();
  Dpol *p = new_Dpol(static_cast<uint32_t>(expos.size()));
  NQ(swap_zone3)();
  for (uint32_t i = 0; i < expos.size(); ++i) {
    NQ(set_expos2)(reinterpret_cast<HostPoly *>(p), i, expos[i].data(), 3);
    // A bare pointer goes in with no length, so residues[i] needs one value for each active prime.
    // That is why the export test lists five per term, the batch size that TearDown also puts
    // back.
    NQ(set_coeff)(p, i, residues[i].data());
  }
  NQ(sort_poly)(p);
  return p;
}

std::string printed(void (*print)(Dpol *), Dpol *p) {
  // Cleared first, so the returned text holds this one print and nothing left from earlier output.
  test_host::clear();
  print(p);
  return test_host::captured();
}

TEST_F(NQ_SUITE(Results), ExportPolyChecksTheCountAndPadsExtraSlots) {
  Dpol *empty = make_residue_poly({}, {});
  uint32_t ex[8] = {poison, poison}, co[2] = {poison, poison};
  // A count of 0 matches the empty polynomial, so the call succeeds and still writes nothing.
  EXPECT_EQ(NQ(export_poly)(3, 0, ex, co, empty), 1);
  EXPECT_EQ(ex[0], poison);
  EXPECT_EQ(co[0], poison);
  EXPECT_EQ(NQ(export_poly)(3, -1, ex, co, empty), -1);

  // x1^2 + 3*x3 (x3 homogenised with exponent 1), exported with 6 slots per term.
  Dpol *p = make_residue_poly({{2, 0, 0}, {0, 0, 1}}, {{1, 1, 1, 1, 1}, {3, 3, 3, 3, 3}});
  // The count 1 disagrees with the two terms, which must be noticed before writing: ex has 8
  // slots, while two terms at 6 slots each would take 12.
  EXPECT_EQ(NQ(export_poly)(6, 1, ex, co, p), -1);
  std::vector<uint32_t> exps(12, poison), coeffs(2, poison);
  ASSERT_EQ(NQ(export_poly)(6, 2, exps.data(), coeffs.data(), p), 1);
  // Six slots per term: the three variables, then the homogenising exponent, then zero padding.
  // The second term x3 has degree 1 against a top degree of 2, so its fourth slot is 2 - 1 = 1.
  const std::vector<uint32_t> want = {2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(exps, want);
  EXPECT_EQ(coeffs, (std::vector<uint32_t>{1, 3}));
  std::vector<uint32_t> two(4, poison);
  ASSERT_EQ(NQ(export_poly)(2, 2, two.data(), coeffs.data(), p), 1);
  // With 2 slots per term the exponents are cut after x2, so x3 comes out as 0, 0 with no error.
  EXPECT_EQ(two, (std::vector<uint32_t>{2, 0, 0, 0}));
}

TEST_F(NQ_SUITE(Results), GetExposChecksItsIndex) {
  HostPoly *p = make_poly({{"4", {1, 2, 0}}});
  ExpoSlot out[4] = {9, 9, 9, 9};
  // Index 1 is one past the single term; the call reports -1 and leaves out as it was.
  EXPECT_EQ(NQ(get_expos)(p, 1, out), -1);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(NQ(get_expos)(p, 0, out), 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 0);
  // Three variables fill three slots, so the fourth keeps its 9: the homogenising exponent is not
  // handed out here.
  EXPECT_EQ(out[3], 9);
  EXPECT_EQ(NQ(nb_terms)(p), 1u);
}

TEST_F(NQ_SUITE(Results), SeeExpos2NamesSlotsAndHomogenisingSlot) {
  // The top degree is 4, and lower terms are filled up with the extra variable, printed as "?". So
  // x2 gains ?^3 and the constant becomes ?^4, while x1^3*x3 needs no filling.
  HostPoly *p = make_poly({{"1", {3, 0, 1}}, {"1", {0, 1, 0}}, {"1", {0, 0, 0}}});
  struct Case {
    const uint64_t *m;
    // Tells the printer whether m points at the header word (1) or at the exponents just behind it
    // (0); the last case skips the header by hand and must print the same text as the first.
    int header;
    const char *text;
  } cases[] = {
      {p->monomials[0], 1, "x1^3*x3"},
      {p->monomials[1], 1, "x2*?^3"},
      {p->monomials[2], 1, "?^4"},
      {p->monomials[0] + 1, 0, "x1^3*x3"},
  };
  for (const Case &c : cases) {
    test_host::clear();
    see_Expos2(c.m, c.header);
    EXPECT_EQ(test_host::captured(), c.text);
  }
  Expos zero[4] = {};
  test_host::clear();
  see_Expos(zero);
  EXPECT_EQ(test_host::captured(), "1");
}

TEST_F(NQ_SUITE(Results), SeeExposTableFollowsCodes) {
  HostPoly *p = make_poly({{"1", {1, 1, 0}}, {"1", {0, 0, 2}}});
  MonomialTable *t = NQ(ptr_Base_Exposants);
  uint32_t code;
  Expos *held;
  for (uint32_t i = 0; i < 2; ++i) {
    // The header word receives the hash of the exponents behind it before get_code is given the
    // monomial.
    p->monomials[i][0] = hash_Expos(p->monomials[i] + 1);
    NQ(get_code)(0, nullptr, p->monomials[i], t, &code, &held);
  }
  test_host::clear();
  // Codes start at 0 in order of entry, so code 1 is x3^2. The call with 4 and 4 prints the first
  // monomial, x1*x2, and code 2 lies past the two entries and prints nothing.
  NQ(see_Expos_Table)(1, t);
  NQ(see_local_Expos)(4, t, 4);
  NQ(see_Expos_Table)(2, t);
  EXPECT_EQ(test_host::captured(), "x3^2x1*x2");
}

TEST_F(NQ_SUITE(Results), DisplayTabDomInRawForm) {
  const uint32_t v[] = {1, 2, 65520};
  NQ(want_raw_output) = 1;
  display_tab_Dom(v, 3);
  // Raw form prints residues unsigned and puts a space after the last value too.
  EXPECT_EQ(test_host::captured(), "<1 2 65520 >");
}

TEST_F(NQ_SUITE(Results), SmallServices) {
  EXPECT_EQ(NQ(internal_version)(), Traits::internal_version);
  EXPECT_EQ(NQ(version), Traits::internal_version);
  EXPECT_EQ(NQ(want_full_lift)(), 1);
  EXPECT_EQ(NQ(listOfPrimes)(), NQ(Primes));
  EXPECT_EQ(NQ(size_memory_coeff)(), 8 * NQ(vectorize));
  EXPECT_EQ(NQ(max_index)(), norq_max_index);
  char buffer[64];
  const size_t n = NQ(recompute)(buffer, sizeof buffer);
  EXPECT_EQ(n, std::strlen(buffer));
  EXPECT_TRUE(
      std::regex_match(buffer, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d")))
      << buffer;
  // Four bytes cannot hold the text, and the return value 0 reports that instead of a truncated
  // string.
  EXPECT_EQ(NQ(recompute)(buffer, 4), 0u);
  // log replaces the engine's output stream, so the old one is kept and put back for the tests
  // that follow.
  FILE *saved = NQ(output);
  NQ(log)(stderr);
  EXPECT_EQ(NQ(output), stderr);
  NQ(log)(saved);
}

TEST_F(NQ_SUITE(Results), ResetMemoryResetsBothBuildsAndSerials) {
  make_poly({{"1", {1, 0, 0}}});
  // Building a polynomial has used up serials, so a count above 0 here makes the 0 after the reset
  // meaningful.
  EXPECT_GT(get_new_symb(0), 0u);
  NQ(reset_memory)();
  EXPECT_EQ(get_new_symb(0), 0u);
  EXPECT_EQ(zone_cur.all_garbages, nullptr);
  EXPECT_EQ(NQ(ptr_Base_Exposants), nullptr);
  EXPECT_EQ(NQ(Primes), nullptr);
  // The other build's memory went too: its pointers into it are dropped.
  uint32_t stale = 7;
  // A non-null address is planted so the check proves that the reset clears the pointer, not that
  // it was null already.
  NQ_OTHER(Primes) = &stale;
  NQ(reset_memory)();
  EXPECT_EQ(NQ_OTHER(Primes), nullptr);
  // EXPECT_EQ carries on after a failure, so the pointer to this local is cleared by hand before
  // the local goes out of scope.
  NQ_OTHER(Primes) = nullptr;
}

#if !NORQ_INT
TEST_F(NQ_SUITE(Results), SeeDpolWritesResiduesWithOrWithoutSigns) {
  struct Case {
    int mods;
    std::vector<Term> terms;
    std::string text;
  } cases[] = {
      {0, {{"65520", {1, 0, 0}}, {"2", {0, 1, 0}}}, "65520*x1+2*x2"},
      {1, {{"65520", {1, 0, 0}}, {"2", {0, 1, 0}}}, "-x1+2*x2"},
      {1, {{"40000", {1, 0, 0}}, {"1", {0, 0, 1}}}, "-25521*x1+x3"},
      {0, {{"40000", {1, 0, 0}}, {"1", {0, 0, 0}}}, "40000*x1+?"},
      {1, {{"32760", {2, 0, 0}}, {"32761", {0, 0, 0}}}, "32760*x1^2+-32760*?^2"},
      {0, {{"7", {0, 0, 0}}}, "7*1"},
  };
  // With want_mods set, residues above half the prime print as negatives: 40000 - 65521 = -25521,
  // and 65520 becomes -1, shown as a bare minus sign. 32760 is the largest that stays positive;
  // 32761 turns into -32760 and keeps the joining plus, giving "+-32760".
  for (const Case &c : cases) {
    NQ(want_mods) = c.mods;
    HostPoly *p = make_poly(c.terms);
    // Printing resets this flag, so it is set again on every pass and checked to be 0 afterwards.
    NQ(want_small) = 1;
    EXPECT_EQ(printed(NQ(see_Dpol), p), "f" + std::to_string(p->serial) + " = " + c.text);
    EXPECT_EQ(NQ(want_small), 0);
  }
  HostPoly *empty = make_poly({});
  EXPECT_EQ(printed(NQ(see_Dpol), empty), "f" + std::to_string(empty->serial) + " = 0");
}

TEST_F(NQ_SUITE(Results), DisplayTabDomIsAlwaysRawInTheModularBuild) {
  const uint32_t v[] = {3};
  // want_raw_output is still 0 from SetUp, and the raw brackets appear all the same.
  display_tab_Dom(v, 1);
  EXPECT_EQ(test_host::captured(), "<3 >");
}
#else
TEST_F(NQ_SUITE(Results), GmpExportHandsOutTheCoefficients) {
  HostPoly *p = make_poly({{"-18446744073709551617", {1, 0, 0}}, {"5", {0, 1, 0}}});
  uint32_t ex[6];
  // The count 1 does not match the two terms, and the mismatch is reported by a null pointer.
  EXPECT_EQ(static_cast<const void *>(NQ(export_poly_INT_gmp)(3, 1, ex, p)), nullptr);
  mpz_srcptr *c = NQ(export_poly_INT_gmp)(3, 2, ex, p);
  ASSERT_TRUE(c != nullptr);
  // The returned pointers refer to the polynomial's own coefficients, not to copies, so they are
  // of use no longer than p is.
  EXPECT_EQ(static_cast<const void *>(c[0]), static_cast<const void *>(&p->coeffs[0]));
  EXPECT_EQ(mpz_cmp_si(c[1], 5), 0);
  EXPECT_EQ(ex[0], 1u);
  EXPECT_EQ(ex[4], 1u);
  uint32_t one[3] = {poison, poison, poison};
  // Term indices start at 0, so 2 is out of range for two terms: null comes back and the exponent
  // buffer is untouched.
  EXPECT_EQ(static_cast<const void *>(NQ(export_monom_INT)(2, 3, one, p)), nullptr);
  EXPECT_EQ(one[0], poison);
  EXPECT_EQ(static_cast<const void *>(NQ(export_monom_INT)(1, 3, one, p)),
            static_cast<const void *>(&p->coeffs[1]));
  EXPECT_EQ(one[1], 1u);
}

TEST_F(NQ_SUITE(Results), RawExportWidthsAndBufferChecks) {
  HostPoly *p = make_poly({{"-5", {1, 0, 0}}, {"18446744073709551615", {0, 1, 0}}, {"7", {0, 0, 1}}});
  uint32_t ex[9], width = 0;
  std::vector<uint32_t> buffer(10, poison);
  EXPECT_EQ(NQ(export_poly_INT)(3, 2, ex, buffer.data(), buffer.data() + 10, p, &width), -1);
  // The widest coefficient, 2^64 - 1, takes two words, plus one sign word: width 3, so 9 words for
  // three terms. Room for exactly 9 is refused, because the end must lie strictly beyond the last
  // word written.
  EXPECT_EQ(NQ(export_poly_INT)(3, 3, ex, buffer.data(), buffer.data() + 9, p, &width), -2);
  EXPECT_EQ(width, 0u);
  // An end that lies before the start counts as too little room.
  EXPECT_EQ(NQ(export_poly_INT)(3, 3, ex, buffer.data() + 9, buffer.data(), p, &width), -2);
  ASSERT_EQ(NQ(export_poly_INT)(3, 3, ex, buffer.data(), buffer.data() + 10, p, &width), 1);
  EXPECT_EQ(width, 3u);
  // Each coefficient is a sign word, all ones for negative and 1 for positive, then the magnitude
  // with its low word first, padded with zeros to the common width.
  const std::vector<uint32_t> want = {0xFFFFFFFFu, 5, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 7, 0, poison};
  EXPECT_EQ(buffer, want);

  uint32_t mon[3];
  std::vector<uint32_t> small(3, poison);
  // Refused with -1: the index 3 past the end, the index -1, and a third argument of 2 where 3 is
  // expected. Then a valid request with 3 words of room gets -2, as 4 are needed.
  EXPECT_EQ(NQ(export_poly_mon_INT)(3, 3, 3, mon, small.data(), small.data() + 3, p, &width), -1);
  EXPECT_EQ(NQ(export_poly_mon_INT)(-1, 3, 3, mon, small.data(), small.data() + 3, p, &width), -1);
  EXPECT_EQ(NQ(export_poly_mon_INT)(0, 3, 2, mon, small.data(), small.data() + 3, p, &width), -1);
  EXPECT_EQ(NQ(export_poly_mon_INT)(0, 3, 3, mon, small.data(), small.data() + 3, p, &width), -2);
  std::vector<uint32_t> enough(4, poison);
  ASSERT_EQ(NQ(export_poly_mon_INT)(0, 3, 3, mon, enough.data(), enough.data() + 4, p, &width), 1);
  // The width comes from the whole polynomial: -5 alone would fit in two words, yet it is padded
  // to 3.
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(enough, (std::vector<uint32_t>{0xFFFFFFFFu, 5, 0, poison}));
  EXPECT_EQ(mon[0], 1u);

  // Zero: +1 then zeros, width 1. (Finishing drops zero terms: the coefficient is cleared afterwards.)
  HostPoly *z = make_poly({{"5", {1, 0, 0}}});
  set_INT_zero(&z->coeffs[0]);
  std::vector<uint32_t> zb(2, poison);
  ASSERT_EQ(NQ(export_poly_INT)(3, 1, ex, zb.data(), zb.data() + 2, z, &width), 1);
  EXPECT_EQ(width, 1u);
  EXPECT_EQ(zb[0], 1u);
  HostPoly *empty = make_poly({});
  // Even with no terms to write, one word of room is required; equal start and end pointers give
  // -2.
  EXPECT_EQ(NQ(export_poly_INT)(3, 0, ex, zb.data(), zb.data() + 1, empty, &width), 1);
  EXPECT_EQ(NQ(export_poly_INT)(3, 0, ex, zb.data(), zb.data(), empty, &width), -2);
}

TEST_F(NQ_SUITE(Results), SeeDpolIntWritesSignedIntegers) {
  HostPoly *p = make_poly({{"3", {2, 0, 0}},
                           {"1", {1, 1, 0}},
                           {"-1", {0, 2, 0}},
                           {"-7", {0, 0, 2}},
                           {"123456789012345678901", {0, 0, 0}}});
  NQ(want_small) = 1;
  NQ(see_Dpol_INT)(p);
  // A coefficient of -1 is printed as a space and a minus sign, while -7 follows directly without
  // a space. The constant carries ?^2 because the top degree is 2.
  EXPECT_EQ(test_host::captured(), "3*x1^2+x1*x2 -x2^2-7*x3^2+123456789012345678901*?^2");
  EXPECT_EQ(NQ(want_small), 0);
  test_host::clear();
  see_Dpol_INT(make_poly({}));
  EXPECT_EQ(test_host::captured(), "0");
}

// Two primes of the batch for the printers that lift.
class NQ_SUITE(ResultsLift) : public NQ_SUITE(Results) {
protected:
  void SetUp() override {
    // The base fixture must start the run first; the two primes and the batch size are then put
    // over what it set up, and the inherited TearDown removes them.
    NQ_SUITE(Results)::SetUp();
    NQ(Primes) = primes;
    NQ(vectorize) = NQ(maxi_vectorize) = 2;
  }
  // Residues of num/den modulo both primes.
  static std::vector<uint32_t> residues(long num, long den) {
    std::vector<uint32_t> r;
    for (uint32_t p : primes) {
      // The % operator keeps the sign of num, so p is added to bring the residue into 0 .. p-1: -3
      // becomes p - 3.
      const long long n = ((num % (long long)p) + p) % p;
      const uint32_t inv = ref_gb::inv_mod(static_cast<uint32_t>(den % p), p);
      // The product can come close to 2^64, beyond a signed long long, hence the wider type. For
      // 1/2 and p = 4294967291 the result is (p + 1) / 2 = 2147483646.
      r.push_back(static_cast<uint32_t>((unsigned __int128)n * inv % p));
    }
    return r;
  }
  static uint32_t primes[2];
};
uint32_t NQ_SUITE(ResultsLift)::primes[2] = {4294967291u, 4294967279u};

TEST_F(NQ_SUITE(ResultsLift), SeeDpolRawAndLifted) {
  const std::vector<uint32_t> a = residues(1, 2), b = residues(-3, 1), c = residues(5, 1);
  Dpol *p = make_residue_poly({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {a, b, c});
  const std::string head = "f" + std::to_string(p->serial) + " = ";
  NQ(want_raw_output) = 1;
  EXPECT_EQ(printed(NQ(see_Dpol), p), head + "<" + std::to_string(a[0]) + " " + std::to_string(a[1]) +
                                          ">*x1+<" + std::to_string(b[0]) + " " + std::to_string(b[1]) +
                                          ">*x2+<5 5>*x3");
  NQ(want_raw_output) = 0;
  // The same residues, once raw output is off, are lifted back to fractions; a real fraction gets
  // parentheses, an integer does not.
  EXPECT_EQ(printed(NQ(see_Dpol), p), head + "(1/2)*x1-3*x2+5*x3");
  // Half the product of the primes does not reconstruct.
  const uint32_t half[] = {primes[0] / 2 + 7, primes[1] / 3};
  Dpol *q = make_residue_poly({{1, 0, 0}, {0, 1, 0}}, {{half[0], half[1]}, c});
  bad_output = 0;
  // The failed coefficient is replaced by NYA, the remaining terms are still printed, and
  // bad_output records the failure.
  EXPECT_EQ(printed(NQ(see_Dpol), q), "f" + std::to_string(q->serial) + " = NYA*x1+5*x2");
  EXPECT_EQ(bad_output, 1);

  // In this mode a failed lift suppresses the whole body, and the pending text is dropped
  // unprinted. When all coefficients lift, the pending text comes out between the "f... = " head
  // and the body.
  want_secure = 1;
  bad_output = 0;
  pending_display_text = "pending";
  EXPECT_EQ(printed(NQ(see_Dpol), q), "f" + std::to_string(q->serial) + " = ");
  EXPECT_EQ(pending_display_text, nullptr);
  EXPECT_EQ(bad_output, 1);
  pending_display_text = "[";
  EXPECT_EQ(printed(NQ(see_Dpol), p), head + "[(1/2)*x1-3*x2+5*x3");
  want_secure = 0;
}

TEST_F(NQ_SUITE(ResultsLift), DisplayTabDomAndDom) {
  const std::vector<uint32_t> v = residues(-2, 3);
  display_tab_Dom(v.data(), 2);
  EXPECT_EQ(test_host::captured(), "(-2/3)");
  // Values beyond the active primes are not lifted against primes that do not exist.
  test_host::clear();
  const uint32_t longer[] = {v[0], v[1], 12345};
  display_tab_Dom(longer, 3);
  EXPECT_EQ(test_host::captured(), "(-2/3)");
  test_host::clear();
  // Without raw output, 1 prints nothing and returns 0, so the caller can leave out a factor of
  // one; the captured "41" is the 4 from the next call followed by the raw 1.
  EXPECT_EQ(see_Dom(1), 0);
  EXPECT_EQ(see_Dom(4), 1);
  NQ(want_raw_output) = 1;
  EXPECT_EQ(see_Dom(1), 1);
  EXPECT_EQ(test_host::captured(), "41");
}

TEST_F(NQ_SUITE(ResultsLift), DisplayUnivFromTheHighestPower) {
  // 2*t^3 - t^2 + (1/2)*t + 1, stride 4: values[k + j * 4].
  const long nums[4] = {1, 1, -1, 2}, dens[4] = {1, 2, 1, 1};
  uint32_t values[8];
  for (uint32_t k = 0; k < 4; ++k) {
    const std::vector<uint32_t> r = residues(nums[k], dens[k]);
    // k is the power of t, and the second prime's residues start one stride, 4 values, further on.
    values[k] = r[0];
    values[k + 4] = r[1];
  }
  display_univ(values, 3, 4, 2, "t", nullptr);
  EXPECT_EQ(test_host::captured(), "2*t^3-t^2+(1/2)*t+1");
  // Only the first prime's residue of the t coefficient is cleared; values[5] stays nonzero, and
  // the term still disappears from the output.
  values[1] = 0;
  HostPoly *m = make_poly({{"1", {0, 1, 0}}});
  test_host::clear();
  display_univ(values, 3, 4, 2, "t", m->monomials[0]);
  // With a monomial given, it is appended to every term, and the constant keeps its explicit 1 as
  // "1*x2".
  EXPECT_EQ(test_host::captured(), "2*t^3*x2-t^2*x2+1*x2");
}
#endif

} // namespace
