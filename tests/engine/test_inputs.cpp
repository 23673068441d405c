/*
 * Tests how the engine takes its input: start-up checks, choice of primes, variable layout, and
 * polynomials filled term by term and then finished. Before each test the fixture starts a run on
 * three variables, and afterwards it resets the engine's memory, since zones, serial counter and
 * mode flags are globals that all calls share. A polynomial is created, given coefficients and
 * exponents, then homogenised and usually sorted by a finishing call, after which its monomials
 * are read one cell further on. Fatal errors are checked as exits with code 3. Several
 * expectations depend on whether the build uses integer or modular coefficients.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/coeffs.h"
#include "engine/dpol.h"
#include "engine/hash_table.h"
#include "engine/inputs.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

using test_session::coeff_bytes;
using test_session::expo_bytes;
using test_session::start_run;
using test_session::Term;
constexpr int32_t max_exp = Traits::max_input_exponent;
const char *const names3[] = {"x1", "x2", "x3"};

// Reads a coefficient as a long. The integer build goes through mpz_get_si, so it is exact only
// for values that fit a long; the modular build reads the first residue array.
long coefficient(const HostPoly *p, uint32_t i) {
#if NORQ_INT
  return mpz_get_si(&p->coeffs[i]);
#else
  return p->coeffs[0][i];
#endif
}

// The result is unfinished: its terms stand as given, and its monomial pointers lead straight to
// the exponents. Pass it to full_sort_poly2 before reading it with the + 1 offset used on finished
// polynomials.
HostPoly *make_poly(const std::vector<Term> &terms) { return test_session::make_unfinished_poly(terms); }

// Tells whether an address lies in one of zone 3's blocks. Each block is a half-open range, so the
// address just past its end does not count.
bool in_zone3(const void *p) {
  const char *c = static_cast<const char *>(p);
  for (int32_t k = 0; k < zone_3.cur_garbages; k++)
    if (c >= zone_3.all_garbages[k] && c < zone_3.all_garbages[k] + zone_3.zone_memory_size[k])
      return true;
  return false;
}

class NQ_SUITE(Inputs) : public testing::Test {
protected:
  // Captured output is cleared before the run starts, so a test that compares output must clear it
  // again just before the call it checks, as the layout test does.
  void SetUp() override {
    test_host::clear();
    start_run(0, 3, names3);
  }
  void TearDown() override { NQ(reset_memory)(); }
};

// Each row passes the checks that earlier rows fail, which pins their order: coefficient width,
// capacity, exponent width, ordering. The ordering must match exactly, as a prefix, a longer
// string, lower case and null are each refused. Messages are regular expressions, hence the
// escaped parentheses, and the closing newline keeps DRL from matching a longer name.
TEST_F(NQ_SUITE(Inputs), InitUrgentChecksInOrderAreFatal) {
  constexpr uint32_t other_coeff = Traits::is_int ? 2 : 4;
  constexpr uint32_t other_expo = Traits::is_int ? 1 : 2;
  const std::string coeff_msg = Traits::is_int ? "Pelk compiled for 16 bits and Norq for 32 bits !"
                                               : "Pelk compiled for 32 bits and Norq for 16 bits !";
  const std::string expo_msg = Traits::is_int
                                   ? "Maple interface compiled for 8 bits and Norq for 16 bits in LIBMODE=2!"
                                   : "Maple interface compiled for 16 bits and Norq for 8 bits in LIBMODE=1!";
  struct Case {
    uint32_t coeff, expo;
    const char *ordering;
    uint32_t capacity;
    std::string message;
  } cases[] = {
      // every check fails: the coefficient width is reported first
      {other_coeff, other_expo, "DRL", 5, "Coefficients \\(Dom\\): " + coeff_msg},
      {coeff_bytes, other_expo, "DRL", 99999, "MAXI_BASE=100000 in Norq and 99999 in PELK"},
      {coeff_bytes, other_expo, "DRL", 100000, "Exponents: " + expo_msg},
      {coeff_bytes, expo_bytes, "DRL", 100000, "elimination ordering and Pelk for DRL\n"},
      {coeff_bytes, expo_bytes, "DRLDRLX", 100000, "elimination ordering and Pelk for DRLDRLX\n"},
      {coeff_bytes, expo_bytes, "drldrl", 100000, "elimination ordering and Pelk for drldrl\n"},
      {coeff_bytes, expo_bytes, nullptr, 100000, "elimination ordering and Pelk for \\(null\\)"},
  };
  // EXPECT_EXIT runs the call in a child process, so the exit and any state it changed do not
  // reach the next case.
  for (const Case &c : cases)
    EXPECT_EXIT(NQ(init_urgent)(c.coeff, c.expo, c.ordering, c.capacity, 0), testing::ExitedWithCode(3),
                c.message)
        << c.message;
}

// A second start-up must reuse the zone's block table, checked by pointer identity, yet replace
// the monomial table by a new one whose Max_Code is 0.
TEST_F(NQ_SUITE(Inputs), InitUrgentKeepsTablesAndMakesANewHashTable) {
  char **tables = zone_cur.all_garbages;
  MonomialTable *table = NQ(ptr_Base_Exposants);
  ASSERT_NE(table, nullptr);
  NQ(init_urgent)(coeff_bytes, expo_bytes, "DRLDRL", 100000, 0);
  EXPECT_EQ(zone_cur.all_garbages, tables);
  EXPECT_NE(NQ(ptr_Base_Exposants), table);
  EXPECT_EQ(Max_Code(NQ(ptr_Base_Exposants)), 0u);
  EXPECT_EQ(NQ(want_quiet), 1);
  EXPECT_EQ(want_pipe2, 1);
  EXPECT_EQ(NQ(output), stdout);
}

// Pipe mode is on when either of the first two arguments is nonzero, and is stored as 0 or 1. The
// other two values are kept as passed: {3, 2, 7} gives pipe 1, pipe2 2 and chinese 7.
TEST_F(NQ_SUITE(Inputs), InitSetsModesAndASelfLinkedPairSentinel) {
  struct Case {
    uint32_t first, pipe2, chinese;
    int pipe, pipe2_out;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}, {0, 1, 0, 1, 1}, {3, 2, 7, 1, 2}};
  FILE *log = stderr;
  for (const Case &c : cases) {
    // These three flags are set to the opposite of what init should leave, so the checks below
    // pass only if init really writes them.
    want_secure = 1;
    NQ(want_small) = 0;
    NQ(want_lift) = 0;
    NQ(init)(c.first, c.pipe2, c.chinese, log);
    EXPECT_EQ(want_pipe, c.pipe);
    EXPECT_EQ(NQ(want_quiet), c.pipe);
    EXPECT_EQ(want_pipe2, c.pipe2_out);
    EXPECT_EQ(NQ(want_chinese_only), static_cast<int>(c.chinese));
    EXPECT_EQ(want_secure, 0);
    EXPECT_EQ(NQ(want_small), 1);
    EXPECT_EQ(NQ(want_lift), 1);
    EXPECT_EQ(NQ(output), log);
    ASSERT_NE(z_Crit, nullptr);
    // A node that is its own successor is an empty circular list, so a walk that stops on
    // returning to the sentinel ends at once.
    EXPECT_EQ(z_Crit->next, z_Crit);
  }
  // Names survive a repeated init; they are cleared once per reset.
  EXPECT_STREQ(Liste_variables[1], "x2");
}

#if !NORQ_INT
// Three primes are passed but the batch size stays 1. The expected constants equal 10^6 and 2^32
// reduced modulo the prime: 1000000 - 15 * 65521 = 17185, and 2^16 leaves 15, so 2^32 leaves 15 *
// 15 = 225. For the prime 3 both are 1.
TEST_F(NQ_SUITE(Inputs), ResetCoeffsUsesTheFirstPrimeOnly) {
  const uint32_t pr[] = {65521, 3, 5};
  NQ(reset_coeffs)(3, pr);
  EXPECT_EQ(NQ(vectorize), 1u);
  EXPECT_EQ(NQ(Primes)[0], 65521u);
  EXPECT_TRUE(in_zone3(NQ(Primes)));
  EXPECT_EQ(modulo6, 17185u);
  EXPECT_EQ(modulo32, 225u);
  const uint32_t small[] = {3};
  NQ(reset_coeffs)(1, small);
  EXPECT_EQ(modulo6, 1u);
  EXPECT_EQ(modulo32, 1u);
}

// The values fail for different reasons: 65535 is in range but divisible by 3, while 65537 and
// 4294967291 are prime but too large. 65521, used elsewhere, is the largest prime below 2^16.
TEST_F(NQ_SUITE(Inputs), ResetCoeffsRejectsWhatIsNotASmallOddPrime) {
  for (uint32_t p : {0u, 1u, 2u, 4u, 65535u, 65536u, 65537u, 4294967291u}) {
    const uint32_t pr[] = {p};
    EXPECT_EXIT(NQ(reset_coeffs)(1, pr), testing::ExitedWithCode(3), "should be a prime in \\[3, 65535\\]")
        << p;
  }
  const uint32_t pr[] = {65521};
  EXPECT_EXIT(NQ(reset_coeffs)(0, pr), testing::ExitedWithCode(3), "no prime given");
}

// Negative values must land in [0, p) too: -1 becomes 65520. For 2147483647, 2^31 leaves 15 *
// 32768 - 7 * 65521 = 32873, so one less gives 32872.
TEST_F(NQ_SUITE(Inputs), SetCoeffI32ReducesModuloThePrime) {
  struct Case {
    int32_t value;
    uint32_t stored;
  } cases[] = {{65537, 16}, {65520, 65520}, {65521, 0},         {0, 0},
               {-1, 65520}, {131043, 1},    {2147483647, 32872}};
  Dpol *p = NQ(creat_poly)(1);
  for (const Case &c : cases) {
    NQ(set_coeff_I32)(p, 0, c.value);
    EXPECT_EQ(p->coeffs[0][0], c.stored) << c.value;
  }
}
#else
TEST_F(NQ_SUITE(Inputs), ResetCoeffsTakesTheBatchSize) {
  NQ(reset_coeffs)(8);
  EXPECT_EQ(NQ(vectorize), 8u);
  EXPECT_EQ(NQ(maxi_vectorize), 8u);
  EXPECT_EQ(NQ(numberOfPrimes)(), 8u);
  EXPECT_EQ(NQ(size_memory_coeff)(), 64u);
  // The first batch is taken at once: eight distinct primes readable through the inspection entry.
  const uint32_t *primes = NQ(listOfPrimes)();
  ASSERT_NE(primes, nullptr);
  EXPECT_EQ(primes, NQ(Primes));
  for (uint32_t k = 1; k < 8; ++k)
    EXPECT_NE(primes[k], primes[k - 1]) << k;
  EXPECT_EXIT(NQ(reset_coeffs)(0), testing::ExitedWithCode(3), "no prime given");
}

TEST_F(NQ_SUITE(Inputs), GmpCoefficientsAreCopiedIntoZone3) {
  Dpol_INT *p = NQ(creat_poly)(3);
  mpz_t z;
  mpz_init_set_str(z, "-123456789012345678901234567890", 10);
  NQ(set_coeff_gmp)(p, 1, z);
  mpz_add_ui(z, z, 1);
  // Terms 0 and 2 have not been set yet, so this relies on creat_poly leaving each coefficient a
  // valid zero.
  EXPECT_EQ(mpz_cmp_ui(&p->coeffs[0], 0), 0);
  EXPECT_EQ(mpz_cmp_ui(&p->coeffs[2], 0), 0);
  mpz_sub_ui(z, z, 1);
  EXPECT_EQ(mpz_cmp(&p->coeffs[1], z), 0);
  // The limbs themselves must lie in zone 3, not in the buffer owned by z, which mpz_clear
  // releases at the end.
  EXPECT_TRUE(in_zone3(p->coeffs[1]._mp_d));
  mpz_set_ui(z, 0);
  NQ(set_coeff_gmp)(p, 2, z);
  EXPECT_EQ(mpz_sgn(&p->coeffs[2]), 0);
  mpz_clear(z);
}

// The first word carries only the sign: negative means minus, zero or positive means plus. The
// rest is the magnitude in 32-bit words, least significant first, read as unsigned, so {-1, 0, 1}
// is -(2^32). A sign word alone is zero, and high zero words must be dropped for the value to
// compare equal to 0.
TEST_F(NQ_SUITE(Inputs), RawCoefficientsBuildSignedIntegers) {
  struct Case {
    std::vector<int32_t> words;
    const char *value;
  } cases[] = {
      {{-1, 5}, "-5"},
      {{7, 5}, "5"},
      {{0, 5}, "5"},
      {{1}, "0"},
      {{1, 0, 0, 0}, "0"},
      {{-1, 0, 1}, "-4294967296"},
      {{1, static_cast<int32_t>(4102029312u)}, "4102029312"},
      {{1, 1, 2, 3}, "55340232229718589441"}, // 1 + 2 * 2^32 + 3 * 2^64
  };
  Dpol_INT *p = NQ(creat_poly)(1);
  mpz_t want;
  mpz_init(want);
  for (const Case &c : cases) {
    NQ(set_coeff_raw)(p, 0, c.words.data(), static_cast<uint32_t>(c.words.size()));
    mpz_set_str(want, c.value, 10);
    EXPECT_EQ(mpz_cmp(&p->coeffs[0], want), 0) << c.value;
    // GMP requires the number of limbs in use, whose sign is the number's sign, not to exceed the
    // number allocated.
    EXPECT_LE(std::abs(p->coeffs[0]._mp_size), p->coeffs[0]._mp_alloc);
  }
  mpz_clear(want);
  EXPECT_EXIT(NQ(set_coeff_raw)(p, 0, nullptr, 0), testing::ExitedWithCode(3), "raw coefficient of 0 words");
}
#endif

TEST_F(NQ_SUITE(Inputs), ResetExposSetsLayoutAndNames) {
  const char *const names[] = {"a", "b", "c", "d", "e"};
  NQ(init)(0, 0, 0, stdout);
  // Cleared after init so that only the output of reset_expos is compared.
  test_host::clear();
  NQ(reset_expos)(2, 3, names);
  EXPECT_EQ(test_host::captured(), "Blocks 2 3\n");
  EXPECT_EQ(var_second_block, 2u);
  EXPECT_EQ(nb_of_affine_variables, 5u);
  // One more than the 2 + 3 named variables: the extra one is the homogenising variable, which is
  // listed last under the name "?".
  EXPECT_EQ(nb_of_variables, 6u);
  // The block count follows the exponent width: six 16-bit exponents need two blocks, where six
  // 8-bit ones fit in one.
  EXPECT_EQ(nb_of_blocks_of_variables, Traits::is_int ? 2u : 1u);
  EXPECT_EQ(current_id_vars, 5u);
  // These compare pointers, not text: the names are kept by reference, so the caller's strings
  // must outlive their use by the engine.
  EXPECT_EQ(Liste_variables[4], names[4]);
  EXPECT_EQ(internal_id_vars[0], names[0]);
  EXPECT_STREQ(Liste_variables[5], "?");
  // With pipe mode on the engine is quiet, so the same call prints no "Blocks" line.
  NQ(init)(1, 0, 0, stdout);
  test_host::clear();
  NQ(reset_expos)(0, 3, names3);
  EXPECT_EQ(test_host::captured(), "");
  // Null names are enough here because the count is checked before any name is read.
  EXPECT_EXIT(NQ(reset_expos)(0, 5001, nullptr), testing::ExitedWithCode(3), "5001 variables, at most 5000");
  // 4294967295 + 2 wraps to 1 in 32 bits, so a check on the wrapped sum alone would let this
  // through.
  EXPECT_EXIT(NQ(reset_expos)(4294967295u, 2, nullptr), testing::ExitedWithCode(3), "at most 5000");
}

TEST_F(NQ_SUITE(Inputs), CreatPolyZeroesTheHeaderOverDirtyMemory) {
  // Dirty the zone-3 memory that the next polynomial will take.
  ZoneMark mark;
  // The swap makes zone 3 the current zone so that alloc draws from it; the second swap puts the
  // zones back. Restoring the mark gives the bytes back without clearing them, so the next
  // polynomial starts on 0xAB.
  NQ(swap_zone3)();
  NQ(save_GC_state)(&mark);
  std::memset(NQ(alloc)(4096), 0xAB, 4096);
  NQ(restore_GC_state)(&mark);
  NQ(swap_zone3)();
  // An argument of 0 reads the serial counter without advancing it, so the next polynomial gets
  // before + 1.
  const uint32_t before = get_new_symb(0);
  HostPoly *p = NQ(creat_poly)(3);
  EXPECT_TRUE(in_zone3(p));
  EXPECT_EQ(p->serial, before + 1);
  EXPECT_EQ(p->new_element, 0u);
  EXPECT_EQ(p->reserved, 0u);
  EXPECT_EQ(p->input_mark, 0u);
#if NORQ_INT
  EXPECT_EQ(p->lifted, 0u);
  EXPECT_EQ(p->spare[0] | p->spare[1], 0u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(mpz_sgn(&p->coeffs[i]), 0);
#else
  EXPECT_EQ(p->spare[0] | p->spare[2], 0u);
  EXPECT_EQ(p->spare[1], residue_arrays_mark);
#endif
  EXPECT_EQ(p->n, 3u);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(p->monomials[i], nullptr);
  // A polynomial without terms still uses up a serial.
  EXPECT_EQ(NQ(creat_poly)(0)->serial, before + 2);
}

TEST_F(NQ_SUITE(Inputs), EmptyDpolHasNoCoefficientArrays) {
  NQ(swap_zone3)();
  Dpol *p = new_Dpol(0);
  NQ(swap_zone3)();
  EXPECT_EQ(p->n, 0u);
  for (uint32_t k = 0; k < NQ(vectorize); ++k)
    EXPECT_EQ(p->coeffs[k], nullptr);
  EXPECT_NE(p->monomials, nullptr);
}

// Serials order polynomials by creation: a has 1 and b has 2, so their difference is -1. Setting
// the counter to 40 makes the next serial 41.
TEST_F(NQ_SUITE(Inputs), SerialsRestartAfterAMemoryReset) {
  NQ(creat_poly)(1);
  EXPECT_GT(get_new_symb(0), 0u);
  start_run(0, 3, names3);
  EXPECT_EQ(get_new_symb(0), 0u);
  HostPoly *a = NQ(creat_poly)(1);
  HostPoly *b = NQ(creat_poly)(1);
  EXPECT_EQ(a->serial, 1u);
  EXPECT_EQ(delta_index_poly(reinterpret_cast<Dpol *>(a), reinterpret_cast<Dpol *>(b)), -1);
  EXPECT_EQ(set_new_symb(40), 40u);
  EXPECT_EQ(NQ(creat_poly)(0)->serial, 41u);
}

// Both a single exponent and the total degree may reach max_exp itself; one more is fatal. The
// split case gets there as (max_exp - 1) + 1.
TEST_F(NQ_SUITE(Inputs), SetExpos2BoundsExponentsAndTotalDegree) {
  HostPoly *p = NQ(creat_poly)(2);
  const int32_t top[] = {max_exp, 0, 0};
  NQ(set_expos2)(p, 0, top, 3);
  EXPECT_EQ(extraire_Expos(p->monomials[0], 0), static_cast<uint32_t>(max_exp));
  const int32_t split[] = {max_exp - 1, 0, 1};
  NQ(set_expos2)(p, 1, split, 3);
  EXPECT_EQ(TotalDegree(p->monomials[1]), static_cast<uint32_t>(max_exp));

  const std::string bound = "power products should be < " + std::to_string(max_exp);
  struct Case {
    std::vector<int32_t> e;
    std::string message;
  } cases[] = {
      {{max_exp + 1, 0, 0}, bound + "$"},
      {{0, -1, 0}, bound + " and not negative \\(-1\\)"},
      {{0, 0, -2147483647 - 1}, "not negative"},
      {{max_exp, 1, 0}, bound + " in total degree"},
      {{max_exp, max_exp, max_exp}, bound + " in total degree"},
      {{0, 0, 0, 0}, "4 exponents for 3 variables"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(NQ(set_expos2)(p, 0, c.e.data(), static_cast<uint32_t>(c.e.size())),
                testing::ExitedWithCode(3), c.message)
        << c.message;
  EXPECT_EXIT(NQ(set_expos2)(p, 2, top, 3), testing::ExitedWithCode(3), "term 2 of a polynomial of 2 terms");
}

TEST_F(NQ_SUITE(Inputs), FullSortPoly2HomogenisesAndSorts) {
  const char *const xy[] = {"x1", "x2"};
  start_run(0, 2, xy);
  // x2 + x1^2: homogeneous of degree 2 after x2 gets the homogenising exponent 1.
  HostPoly *p = make_poly({{"5", {0, 1}}, {"7", {2, 0}}});
  // Returns the common degree and raises the monomials in place. They are still unfinished here,
  // so exponents are read without the + 1. Index 2 is the homogenising slot, as this run has two
  // variables.
  EXPECT_EQ(renormalize_input(p->monomials, p->n), 2u);
  // Already homogeneous: a second pass changes nothing.
  EXPECT_EQ(extraire_Expos(p->monomials[0], 2), 1u);
  EXPECT_EQ(extraire_Expos(p->monomials[1], 2), 0u);
  HostPoly *q = make_poly({{"5", {0, 1}}, {"7", {2, 0}}});
  NQ(full_sort_poly2)(q);
  // Finishing leaves one cell in front of the exponents, hence the + 1. The term 7*x1^2 now comes
  // first, though it was given second.
  EXPECT_EQ(extraire_Expos(q->monomials[0] + 1, 0), 2u);
  EXPECT_EQ(extraire_Expos(q->monomials[0] + 1, 2), 0u);
  EXPECT_EQ(coefficient(q, 0), 7);
  EXPECT_EQ(extraire_Expos(q->monomials[1] + 1, 1), 1u);
  EXPECT_EQ(extraire_Expos(q->monomials[1] + 1, 2), 1u);
  EXPECT_EQ(coefficient(q, 1), 5);
}

TEST_F(NQ_SUITE(Inputs), FullSortPoly2OrdersRandomPolynomialsKeepingTheirCoefficients) {
  const unsigned seed = 20240611;
  std::mt19937 rng(seed);
  for (int round = 0; round < 30; ++round) {
    const uint32_t n = 1 + rng() % 40;
    std::vector<Term> terms;
    std::vector<std::vector<int32_t>> seen;
    // Repeated exponents are skipped, since equal monomials would be added together and lose their
    // coefficients. Each exponent has 6 values, giving 216 monomials for at most 40 terms, so the
    // loop ends.
    while (terms.size() < n) {
      std::vector<int32_t> e = {int32_t(rng() % 6), int32_t(rng() % 6), int32_t(rng() % 6)};
      if (std::find(seen.begin(), seen.end(), e) != seen.end())
        continue;
      seen.push_back(e);
      // Coefficients run 1, 2, 3 and so on, so that after sorting a coefficient minus 1 is the
      // index of the original term. They stay far below the prime, so reduction leaves them alone.
      terms.push_back({std::to_string(1 + terms.size()), e});
    }
    HostPoly *p = make_poly(terms);
    NQ(full_sort_poly2)(p);
    uint32_t degree = 0;
    for (const Term &t : terms)
      degree = std::max<uint32_t>(degree, t.e[0] + t.e[1] + t.e[2]);
    for (uint32_t i = 0; i < n; ++i) {
      const Expos *a = p->monomials[i] + 1;
      EXPECT_EQ(TotalDegree(a), degree) << "seed " << seed;
      const Term &t = terms[coefficient(p, i) - 1];
      for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(extraire_Expos(a, k), static_cast<uint32_t>(t.e[k])) << "seed " << seed;
      if (i + 1 < n) {
        // Strictly greater, not merely ordered: a finished polynomial holds no monomial twice.
        EXPECT_GT(comp5_Expos(a, p->monomials[i + 1] + 1), 0) << "seed " << seed;
      }
    }
  }
}

// A finished polynomial as "coefficient[x1,x2,x3]" terms in its order; "0" when it has no term.
std::string finished_text(const HostPoly *p) {
  if (p->n == 0)
    return "0";
  std::string s;
  for (uint32_t i = 0; i < p->n; ++i) {
    const Expos *a = p->monomials[i] + 1;
#if NORQ_INT
    char *digits = mpz_get_str(nullptr, 10, &p->coeffs[i]);
    std::string c = digits;
    void (*free_fn)(void *, size_t);
    // mpz_get_str allocates through whichever allocator GMP currently has installed, so the string
    // must go back through the matching free function, with its length plus the final zero byte as
    // size.
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    free_fn(digits, c.size() + 1);
#else
    std::string c = std::to_string(p->coeffs[0][i]);
#endif
    s += (i > 0 ? " " : "") + c + "[" + std::to_string(extraire_Expos(a, 0)) + "," +
         std::to_string(extraire_Expos(a, 1)) + "," + std::to_string(extraire_Expos(a, 2)) + "]";
  }
  return s;
}

// Zero is judged after reduction, so the builds may differ. The coefficients 1, 1 and -7 add up to
// -5, stored as 65521 - 5 = 65516 in the modular build; 65520 + 1 vanishes there but stays 65521
// over the integers. When no term is left the polynomial has n = 0 and prints as "0".
TEST_F(NQ_SUITE(Inputs), SortingDropsZeroTermsAndCombinesEqualMonomials) {
  struct Case {
    const char *what;
    std::vector<Term> terms;
    const char *modp, *integer; // finished, homogenising slot not shown
  } cases[] = {
    {"zero leading coefficient", {{"0", {2, 0, 0}}, {"3", {0, 1, 0}}}, "3[0,1,0]", "3[0,1,0]"},
    {"the prime as leading coefficient",
     {{"65521", {2, 0, 0}}, {"3", {0, 1, 0}}},
     "3[0,1,0]",
     "65521[2,0,0] 3[0,1,0]"},
    {"a multiple of the prime in the tail",
     {{"1", {2, 0, 0}}, {"-131042", {0, 1, 0}}, {"4", {0, 0, 0}}},
     "1[2,0,0] 4[0,0,0]",
     "1[2,0,0] -131042[0,1,0] 4[0,0,0]"},
    {"every coefficient zero", {{"0", {1, 0, 0}}, {"0", {0, 0, 0}}}, "0", "0"},
    {"equal monomials are added",
     {{"2", {1, 0, 0}}, {"1", {0, 1, 0}}, {"3", {1, 0, 0}}},
     "5[1,0,0] 1[0,1,0]",
     "5[1,0,0] 1[0,1,0]"},
    {"three copies apart",
     {{"1", {1, 1, 0}}, {"1", {0, 0, 2}}, {"1", {1, 1, 0}}, {"-7", {1, 1, 0}}},
     "65516[1,1,0] 1[0,0,2]",
     "-5[1,1,0] 1[0,0,2]"},
    {"a sum of zero goes", {{"2", {0, 2, 0}}, {"1", {0, 0, 1}}, {"-2", {0, 2, 0}}}, "1[0,0,1]", "1[0,0,1]"},
    {"a sum vanishing modulo the prime only",
     {{"65520", {1, 0, 0}}, {"7", {0, 0, 0}}, {"1", {1, 0, 0}}},
     "7[0,0,0]",
     "65521[1,0,0] 7[0,0,0]"},
    {"extreme 32-bit values",
     {{"2147483647", {0, 0, 3}}, {"-2147483646", {0, 0, 3}}},
     "1[0,0,3]",
     "1[0,0,3]"},
    {"only copies of one monomial", {{"1", {0, 1, 1}}, {"-1", {0, 1, 1}}}, "0", "0"},
#if NORQ_INT
    {"integers of several limbs",
     {{"123456789012345678901234567890", {0, 0, 3}},
      {"-123456789012345678901234567889", {0, 0, 3}},
      {"-340282366920938463463374607431768211456", {0, 1, 0}},
      {"340282366920938463463374607431768211457", {0, 1, 0}}},
     "",
     "1[0,0,3] 1[0,1,0]"},
#endif
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostPoly *p = make_poly(c.terms);
    NQ(full_sort_poly2)(p);
    EXPECT_EQ(finished_text(p), Traits::is_int ? c.integer : c.modp);
    for (uint32_t i = 0; i + 1 < p->n; ++i)
      EXPECT_GT(comp5_Expos(p->monomials[i] + 1, p->monomials[i + 1] + 1), 0);
  }
}

// What the groebner call makes of inputs with zero and repeated terms is what it makes of the same
// inputs written plainly.
TEST_F(NQ_SUITE(Inputs), GroebnerTakesInputsWithZeroAndRepeatedTerms) {
  struct Case {
    const char *what;
    std::vector<std::vector<Term>> raw, plain;
  } cases[] = {
      {"zero leading terms",
       {{{"0", {3, 0, 0}}, {"1", {1, 1, 0}}, {"-1", {0, 0, 0}}}, {{"65521", {0, 3, 0}}, {"1", {0, 1, 1}}}},
       {{{"1", {1, 1, 0}}, {"-1", {0, 0, 0}}}, {{"65521", {0, 3, 0}}, {"1", {0, 1, 1}}}}},
      {"repeated monomials",
       {{{"1", {2, 0, 0}}, {"1", {0, 1, 0}}, {"1", {2, 0, 0}}, {"-2", {0, 1, 0}}},
        {{"3", {0, 2, 0}}, {"-1", {0, 2, 0}}, {"-1", {1, 0, 0}}, {"1", {0, 0, 1}}}},
       {{{"2", {2, 0, 0}}, {"-1", {0, 1, 0}}}, {{"2", {0, 2, 0}}, {"-1", {1, 0, 0}}, {"1", {0, 0, 1}}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got[2];
    for (int plain = 0; plain < 2; ++plain) {
      // Both forms start from a fresh run, so neither computation can lean on state left by the
      // other.
      start_run(0, 3, names3);
      std::vector<HostPoly *> inputs;
      for (const std::vector<Term> &terms : plain ? c.plain : c.raw) {
        inputs.push_back(make_poly(terms));
        NQ(full_sort_poly2)(inputs.back());
      }
      std::vector<HostPoly *> results(Norq_MAXI_BASE);
      sNORQ_Comp_Desc desc{NORQ_COMPUTE_GBASIS, 0, 0, 0, 0, 0, 0};
      double t = 0;
      const int n = NQ(groebner)(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0,
                                 &t, 0, -1, 0, &desc);
      ASSERT_GT(n, 0);
      // The results are turned into text before reset_memory below gives back the engine memory
      // they live in.
      for (int i = 0; i < n; ++i)
        got[plain].push_back(finished_text(results[i]));
      // Sorted so that the comparison does not depend on the order in which the basis elements are
      // returned.
      std::sort(got[plain].begin(), got[plain].end());
      NQ(reset_memory)();
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

TEST_F(NQ_SUITE(Inputs), FullSortPolyRaisesCopiesAndSortsEveryResidueArray) {
  NQ(swap_zone3)();
  Dpol *p = new_Dpol(3);
  NQ(swap_zone3)();
  const std::vector<std::vector<int32_t>> e = {{0, 0, 1}, {1, 1, 0}, {0, 1, 0}};
  std::vector<uint32_t> values(NQ(vectorize));
  for (uint32_t i = 0; i < 3; ++i) {
    // set_expos2 expects a HostPoly, so the cast relies on both polynomial types agreeing on the
    // fields it uses.
    NQ(set_expos2)(reinterpret_cast<HostPoly *>(p), i, e[i].data(), 3);
    // The value encodes both term and array: term 1 in array 2 holds 22. An array left out of the
    // sort, or permuted differently from the monomials, would show up below.
    for (uint32_t k = 0; k < values.size(); ++k)
      values[k] = 10 * (i + 1) + k;
    NQ(set_coeff)(p, i, values.data());
  }
  Expos *original = p->monomials[0];
  NQ(full_sort_poly)(p);
  // x3 was raised on a copy: the original monomial is untouched.
  EXPECT_EQ(TotalDegree(original), 1u);
  // Order: x1*x2 > x2*h > x3*h.
  std::vector<uint32_t> out(NQ(vectorize));
  // Terms were given as x3, x1*x2, x2 with base values 10, 20, 30, so the sorted order reads 20,
  // 30, 10.
  const uint32_t expected_first[] = {20, 30, 10};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TotalDegree(p->monomials[i] + 1), 2u);
    NQ(get_coeff)(p, i, out.data());
    for (uint32_t k = 0; k < out.size(); ++k)
      EXPECT_EQ(out[k], static_cast<Residue>(expected_first[i] + k));
  }
  EXPECT_NE(p->monomials[2] + 1, original);
}

TEST_F(NQ_SUITE(Inputs), SortPolyHomogenisesWithoutSorting) {
  NQ(swap_zone3)();
  Dpol *p = new_Dpol(2);
  NQ(swap_zone3)();
  const int32_t low[] = {0, 0, 1}, high[] = {2, 0, 0};
  NQ(set_expos2)(reinterpret_cast<HostPoly *>(p), 0, low, 3);
  NQ(set_expos2)(reinterpret_cast<HostPoly *>(p), 1, high, 3);
  Expos *first = p->monomials[0];
  NQ(sort_poly)(p);
  // Unlike full_sort_poly, sort_poly works in place: the pointer only steps back one cell, onto a
  // zero in front of the same exponents. The lower term x3 also stays first, raised to the degree
  // 2 of x1^2.
  EXPECT_EQ(p->monomials[0] + 1, first);
  EXPECT_EQ(extraire_Expos(first, 3), 1u);
  EXPECT_EQ(p->monomials[0][0], 0u);
}

TEST_F(NQ_SUITE(Inputs), FinishingAPolynomialWithATermNotSetIsFatal) {
  const int32_t x1[] = {1, 0, 0};
  // creat_poly leaves monomial pointers null, and only term 0 is filled, so finishing must notice
  // that term 1 has none instead of following the null pointer.
  HostPoly *p = NQ(creat_poly)(2);
  NQ(set_expos2)(p, 0, x1, 3);
  const char *const message = "term 1 of a polynomial of 2 terms has no monomial";
  EXPECT_EXIT(NQ(full_sort_poly2)(p), testing::ExitedWithCode(3), message);
  EXPECT_EXIT(NQ(full_sort_poly2)(nullptr), testing::ExitedWithCode(3), "no polynomial");
  NQ(swap_zone3)();
  Dpol *q = new_Dpol(2);
  NQ(swap_zone3)();
  NQ(set_expos2)(reinterpret_cast<HostPoly *>(q), 0, x1, 3);
  EXPECT_EXIT(NQ(full_sort_poly)(q), testing::ExitedWithCode(3), message);
  EXPECT_EXIT(NQ(sort_poly)(q), testing::ExitedWithCode(3), message);
}

// Valid indices are 0 to n - 1, so index 1 of a one-term polynomial is already fatal. The null
// exponents given to set_expos_d show that the index is checked before they are read.
TEST_F(NQ_SUITE(Inputs), TermIndexBeyondTheCountIsFatal) {
  NQ(swap_zone3)();
  Dpol *p = new_Dpol(1);
  NQ(swap_zone3)();
  uint32_t values[8] = {};
  EXPECT_EXIT(NQ(set_coeff)(p, 1, values), testing::ExitedWithCode(3), "term 1 of a polynomial of 1 terms");
  EXPECT_EXIT(NQ(get_coeff)(p, 5, values), testing::ExitedWithCode(3), "term 5 of");
  EXPECT_EXIT(NQ(set_expos_d)(p, 1, nullptr), testing::ExitedWithCode(3), "term 1 of");
  EXPECT_EXIT(NQ(set_coeff_I32)(p, 1, 1), testing::ExitedWithCode(3), "term 1 of");
}

} // namespace
