// Hilbert series of monomial ideals: numerators, dimension and degree against answers kept from an
// independent system (fixtures/hilbert_cases.txt, made by fixtures/make_hilbert_fixtures.py), the
// library entry through its C signature, the closed forms of small ideals, the printers and pools, and
// seeded random zero-dimensional ideals against a count of standard monomials.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/server/each_build/server_test.h"

namespace {

using namespace PELK_SERVER_NS;
using Exps = std::vector<std::vector<unsigned>>;
using Coeffs = std::vector<long long>;

// Fixture records, hand-written tables and seeded random ideals all enter as plain exponent
// vectors. Leads narrows these to the build's exponent width, and from there they go either
// through compute, which drives the staircase and series functions directly, or through the C
// entries, which take the number of variables from library state. Series come back as linked cells
// that dense turns into coefficient vectors, so comparisons do not depend on the pools. Cell-level
// tests initialise a pool before taking cells from it. Checks that end the process or start the
// library run in child processes.
struct FixtureCase {
  std::string name;
  unsigned n = 0;
  Exps gens;
  Coeffs num1, num2;
  int dim = 0, mult = 0;
};

// A line holds one key and its values. "case" opens a record and the other keys fill the latest
// one, so "case" has to come before them. Blank lines and unknown keys are passed over, and a file
// that cannot be opened gives an empty vector.
std::vector<FixtureCase> read_fixtures() {
  std::ifstream in(PELK_TEST_GOLDEN_DIR "/../fixtures/hilbert_cases.txt");
  std::vector<FixtureCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "case") {
      cases.emplace_back();
      words >> cases.back().name;
    } else if (key == "n") {
      words >> cases.back().n;
    } else if (key == "gen") {
      cases.back().gens.emplace_back();
      // Extraction fails at the end of the line and ends the loop, so "gen 2 0 1" gives {2, 0, 1}.
      for (unsigned e; words >> e;)
        cases.back().gens.back().push_back(e);
    } else if (key == "num1" || key == "num2") {
      Coeffs &c = key == "num1" ? cases.back().num1 : cases.back().num2;
      for (long long v; words >> v;)
        c.push_back(v);
    } else if (key == "dim") {
      words >> cases.back().dim;
    } else if (key == "mult") {
      words >> cases.back().mult;
    }
  }
  return cases;
}

// Drops zeros at the high end, so that size - 1 is the degree: {1, 0, -1, 0} becomes {1, 0, -1},
// of degree 2. The zero series becomes empty, with -1 in place of a degree.
Coeffs trimmed(Coeffs c) {
  while (!c.empty() && c.back() == 0)
    c.pop_back();
  return c;
}

// The series as a dense coefficient vector, index = degree.
Coeffs dense(univarpoly *p) {
  Coeffs c;
  // The first cell is a header that carries no term, so reading starts at p->next. A null pointer
  // and a header alone both give the empty vector.
  if (p)
    for (univarpoly *t = p->next; t; t = t->next) {
      // Terms are sparse: a term of degree 300 grows the vector to 301 entries, and the gaps stay
      // 0.
      if (c.size() <= t->deg)
        c.resize(t->deg + 1, 0);
      c[t->deg] = t->coef;
    }
  return trimmed(c);
}

// Sets the library-wide number of variables. The C entries get no such argument, so this must run
// before them; compute passes n along itself.
void set_variables(unsigned n) {
#if PELK_VGF
  set_nb_var_BigDexp(n);
#else
  set_nb_var_DRLDRL(n, n);
#endif
}

struct Result {
  Coeffs num, reduced;
  int dim = 0, deg = 0;
  int horizontal = 0, vertical = 0;
};

// The exponent vectors in the build's width, as the engine hands them over: one pointer per monomial.
struct Leads {
  // The pointers refer to the buffers held in raw of the same object. A Leads must therefore
  // outlive the call that reads it, and a copy would still point into its source.
  std::vector<std::vector<StairExponent>> raw;
  std::vector<const StairExponent *> pointers;
  explicit Leads(const Exps &gens) {
    for (const auto &g : gens)
      raw.emplace_back(g.begin(), g.end());
    for (const auto &r : raw)
      pointers.push_back(r.data());
  }
  const StairExponent *const *data() const { return pointers.data(); }
  unsigned size() const { return unsigned(pointers.size()); }
};

// The whole computation from raw exponent vectors (not necessarily minimal).
Result compute(unsigned n, const Exps &gens) {
  const Leads leads(gens);
  cogen *s = mingbasis_of_monomials(leads.data(), leads.size(), n);
  PK(init_Objet_Hilb_Poly)();
  // Left at 0, start_Hilbert would write its timings and split counts to the standard output.
  want_quiet = 1;
  Result r;
  univarpoly *reduced = nullptr;
  // Returns the full numerator N and fills the other three by reference: N = reduced *
  // (1-T)^(n-dim), and deg is reduced at T = 1. For x^2, y^2 in two variables N is 1-2T^2+T^4,
  // reduced is 1+2T+T^2, dim is 0 and deg is 4.
  univarpoly *num = PK(start_Hilbert)(s, n, reduced, r.dim, r.deg);
  r.num = dense(num);
  r.reduced = dense(reduced);
  // The split counters are globals, so they are copied before another run can change them.
  r.horizontal = PK(pourf_h);
  r.vertical = PK(pourf_v);
  return r;
}

// The library entry as the engine calls it.
struct EntryResult {
  int numdeg = 0, dim = 0;
  Coeffs out;
};
// Clears want_quiet first and expects 1 afterwards, because the entry is to silence the library by
// itself. A return value of 1 is expected in all uses here, even when the array is too small.
EntryResult call_entry(unsigned n, const Exps &gens, unsigned capacity = 65525) {
  set_variables(n);
  const Leads leads(gens);
  // The filler makes a slot that numdeg covers but the entry did not write show up as 12345 in the
  // comparison.
  std::vector<int> out(capacity, 12345);
  EntryResult e;
  want_quiet = 0;
#if PELK_VGF
  EXPECT_EQ(1, Pelk_compute_Hilbert_VGF(out.data(), capacity, leads.data(), leads.size(), &e.numdeg, &e.dim));
#else
  EXPECT_EQ(1, Pelk_compute_Hilbert_GFC(out.data(), capacity, leads.data(), leads.size(), &e.numdeg, &e.dim));
#endif
  EXPECT_EQ(1, want_quiet);
  // numdeg is a degree and not a count, hence the <=. With -1 nothing is copied.
  for (int i = 0; i <= e.numdeg; ++i)
    e.out.push_back(out[size_t(i)]);
  return e;
}

TEST(SERVER_SUITE(Hilbert), MatchesKeptAnswersOfAnIndependentSystem) {
  const std::vector<FixtureCase> cases = read_fixtures();
  // Without a minimum, a fixture file that was not found would leave the loop empty and the test
  // would pass.
  ASSERT_GE(cases.size(), 30u);
  for (const FixtureCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = compute(c.n, c.gens);
    EXPECT_EQ(trimmed(c.num1), r.num);
    EXPECT_EQ(trimmed(c.num2), r.reduced);
    EXPECT_EQ(c.dim, r.dim);
    EXPECT_EQ(c.mult, r.deg);

    const EntryResult e = call_entry(c.n, c.gens);
    EXPECT_EQ(int(trimmed(c.num2).size()) - 1, e.numdeg);
    // The entry writes ints. For values in that range the two casts change nothing: -2 goes
    // through 0xFFFFFFFE and comes back as -2.
    Coeffs expected32;
    for (long long v : trimmed(c.num2))
      expected32.push_back(static_cast<int>(static_cast<uint32_t>(v)));
    EXPECT_EQ(expected32, e.out);
    EXPECT_EQ(c.dim, e.dim);
  }
}

TEST(SERVER_SUITE(Hilbert), SmallIdealsAndTheirSplits) {
  struct Case {
    const char *name;
    unsigned n;
    Exps gens;
    Coeffs num, reduced;
    int dim, deg, horizontal, vertical;
  };
  // For "x2 xy", 1-2T^2+T^3 = (1-T)(1+T-T^2): one factor 1-T leaves n - 1 = 1 as the dimension,
  // and 1+1-1 = 1 is the degree. The triangle xy, xz, yz needs one horizontal split, and the
  // disjoint pair xy, zw one vertical split. An empty list and the ideal holding 1 give the same
  // answer: no terms, dimension 0, degree 0.
  const Case cases[] = {
      {"pure powers", 3, {{2, 0, 0}, {0, 3, 0}}, {1, 0, -1, -1, 0, 1}, {1, 2, 2, 1}, 1, 6, 0, 0},
      {"xy", 2, {{1, 1}}, {1, 0, -1}, {1, 1}, 1, 2, 0, 0},
      {"x2 y2", 2, {{2, 0}, {0, 2}}, {1, 0, -2, 0, 1}, {1, 2, 1}, 0, 4, 0, 0},
      {"x2 xy", 2, {{2, 0}, {1, 1}}, {1, 0, -2, 1}, {1, 1, -1}, 1, 1, 0, 0},
      {"xy xz yz", 3, {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}}, {1, 0, -3, 2}, {1, 2}, 1, 3, 1, 0},
      {"xy zw", 4, {{1, 1, 0, 0}, {0, 0, 1, 1}}, {1, 0, -2, 0, 1}, {1, 2, 1}, 2, 4, 0, 1},
      {"x2 and a divisible copy", 2, {{2, 0}, {3, 1}, {0, 1}, {2, 0}}, {1, -1, -1, 1}, {1, 1}, 0, 2, 0, 0},
      {"monomial 1", 2, {{0, 0}, {1, 0}}, {}, {}, 0, 0, 0, 0},
      {"empty", 3, {}, {}, {}, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = compute(c.n, c.gens);
    EXPECT_EQ(c.num, r.num);
    EXPECT_EQ(c.reduced, r.reduced);
    EXPECT_EQ(c.dim, r.dim);
    EXPECT_EQ(c.deg, r.deg);
    // The expected counts are per run: "xy zw" wants 0 horizontal splits right after a case that
    // made 1, so the counters may not accumulate.
    EXPECT_EQ(c.horizontal, r.horizontal);
    EXPECT_EQ(c.vertical, r.vertical);
  }
}

TEST(SERVER_SUITE(Hilbert), EntryReportsZeroSeriesAndTooSmallArrays) {
  // The ideal of the monomial 1 has the zero series, reported as degree -1 and dimension 0.
  const EntryResult one = call_entry(2, {{0, 0}});
  EXPECT_EQ(-1, one.numdeg);
  EXPECT_EQ(0, one.dim);

  const EntryResult small = call_entry(2, {{2, 0}, {0, 1}});
  EXPECT_EQ(1, small.numdeg);
  EXPECT_EQ((Coeffs{1, 1}), small.out);

  testing::internal::CaptureStderr();
  // The series 1+T needs two slots and gets one. The failure shows as a message on stderr and as
  // numdeg -1, the same value that the zero series gives.
  const EntryResult tight = call_entry(2, {{2, 0}, {0, 1}}, 1);
  EXPECT_EQ("Array too small in coerce_Hilbert\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(-1, tight.numdeg);
  EXPECT_EQ(0, tight.dim);
}

// Degrees of the series pass 255 in the single-prime build too: x^120 y^120 z^120 with the pure powers.
TEST(SERVER_SUITE(Hilbert), DegreesAbove255AreKept) {
  const Result r = compute(3, {{120, 120, 120}, {127, 0, 0}, {0, 127, 0}, {0, 0, 127}});
  ASSERT_FALSE(r.num.empty());
  // The numerator is (1-T^127)^3 - T^360 (1-T^7)^3. The two T^381 terms cancel, which leaves
  // -3T^374 on top, and T^360 has the coefficient -1.
  EXPECT_EQ(374u, r.num.size() - 1);
  EXPECT_EQ(-1, r.num[360]);
  EXPECT_EQ(0, r.dim);
  // The box of the pure powers holds 127^3 monomials. Those divisible by x^120 y^120 z^120 have
  // all three exponents from 120 to 126, which takes away 7^3.
  EXPECT_EQ(127 * 127 * 127 - 7 * 7 * 7, r.deg);
}

// Points the global log_output at a memory stream while body runs. The old stream is put back
// before log is destroyed, so body has to return normally.
template <class Body> std::string capture_log(Body body) {
  runtime_test::MemStream log;
  FILE *saved = log_output;
  log_output = log.get();
  body();
  log_output = saved;
  return log.text();
}

// Builds a series in the library's form, a header cell followed by the terms in the order given.
// The series pool must be initialised first, and callers list the degrees in ascending order.
univarpoly *series_of(const std::vector<std::pair<uint32_t, int64_t>> &terms) {
  univarpoly *head = PK(new_Hilb_Poly)(), *last = head;
  head->deg = 0;
  head->coef = 0;
  for (auto [d, c] : terms) {
    last = last->next = PK(new_Hilb_Poly)();
    last->deg = d;
    last->coef = c;
  }
  // A fresh cell comes linked to the next free cell, so without this the series would run on into
  // the free list.
  last->next = nullptr;
  return head;
}

TEST(SERVER_SUITE(Hilbert), PrintsSeriesAsTheMainsShowThem) {
  PK(init_Objet_Hilb_Poly)();
  // A coefficient of 1 or -1 is printed as a sign alone unless it is the constant term, and T^1 is
  // printed as T: {1, -1}, {2, 3} gives "-T+3*T^2".
  const struct {
    std::vector<std::pair<uint32_t, int64_t>> terms;
    const char *text;
  } cases[] = {
      {{{0, 1}, {2, -2}, {3, 1}}, "1-2*T^2+T^3"},     {{{1, -1}, {2, 3}}, "-T+3*T^2"},
      {{{1, 1}, {2, -1}, {300, 5}}, "T-T^2+5*T^300"}, {{{1, 4}, {3, -7}, {4, 1}}, "4*T-7*T^3+T^4"},
      {{{0, -3}, {1, 1}, {2, 2}}, "-3+T+2*T^2"},      {{}, "\n0\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.text, capture_log([&] { PK(affiche_Hilbert)(series_of(c.terms)); }));
  // A null series prints like a header without terms.
  EXPECT_EQ("\n0\n", capture_log([] { PK(affiche_Hilbert)(nullptr); }));
}

TEST(SERVER_SUITE(Hilbert), WritesSeriesOnAChannel) {
  using runtime_test::words;
  PK(init_Objet_Hilb_Poly)();
  // The reply starts with the two integers passed along, here 3 and 7. A term is then a tag, its
  // degree, and its coefficient as an integer item, -2 being sent as 0xFFFFFFFE. The last term has
  // a tag of its own, which marks the end, and a series without terms is the single word nil.
  const unsigned int_item = 16, sup = 51, last_sup = 52, nil = 8;
  const struct {
    std::vector<std::pair<uint32_t, int64_t>> terms;
    runtime_test::Bytes sent;
  } cases[] = {
      {{{0, 1}, {2, -2}, {300, 1}},
       words({int_item, 3, int_item, 7, sup, 0, int_item, 1, sup, 2, int_item, 0xFFFFFFFEu, last_sup, 300,
              int_item, 1})},
      {{}, words({int_item, 3, int_item, 7, nil})},
  };
  for (const auto &c : cases) {
    runtime_test::Capture capture;
    BUS bus(capture.write_end());
    PK(out_Hilb_Poly)(bus, series_of(c.terms), 3, 7);
    bus.flush();
    EXPECT_EQ(c.sent, capture.bytes());
  }
}

// The numerator of the ideal (x_1, ..., x_n) is (1-T)^n: exact while its middle coefficient fits 64 bits
// (n = 66), the reduced numerator 1. Past a limit the run stops and says which, rather than wrap: the
// numerator's 64-bit coefficients, the multiplicity as an int, and the 32-bit integers of the engine's
// array and of the protocol's items.
TEST(SERVER_SUITE(Hilbert), CoefficientsAreExactUpToTheirLimitAndFatalPastIt) {
  const auto linear = [](unsigned n) {
    Exps gens(n, std::vector<unsigned>(n, 0));
    for (unsigned i = 0; i < n; ++i)
      gens[i][i] = 1;
    return gens;
  };
  const unsigned n = 66;
  const Result r = compute(n, linear(n));
  // An ASSERT, since the loop below indexes r.num up to n.
  ASSERT_EQ(n + 1, r.num.size());
  long long binomial = 1;
  for (unsigned k = 0; k <= n; ++k) {
    EXPECT_EQ(k % 2 ? -binomial : binomial, r.num[k]) << "T^" << k;
    // C(n,k+1) = C(n,k)(n-k)/(k+1), with the quotient and the remainder multiplied separately
    // because the plain product would overflow near the middle. The second division is exact: for
    // n = 5, k = 2, 10 gives 3*3 + 1*3/3 = 10.
    if (k < n)
      binomial = binomial / (k + 1) * (n - k) + binomial % (k + 1) * (n - k) / (k + 1);
  }
  EXPECT_EQ(Coeffs{1}, r.reduced);
  EXPECT_EQ(0, r.dim);
  EXPECT_EQ(1, r.deg);

  // The messages are regular expressions matched against the child's stderr, which is why ^ is
  // escaped in them.
  const struct {
    const char *name;
    std::function<void()> run;
    const char *message;
  } cases[] = {
      {"(1-T)^67", [&] { compute(67, linear(67)); }, "a coefficient of the numerator passes the signed 64-bit limit"},
      {"(1-T)^255", [&] { compute(255, linear(255)); },
       "a coefficient of the numerator passes the signed 64-bit limit"},
      {"product",
       [] {
         PK(init_Objet_Hilb_Poly)();
         // 4 times 2^62 is 2^64, past the largest signed value 2^63 - 1.
         simple_mul_Hilb_Poly_d(series_of({{0, 1}, {1, int64_t{1} << 62}}), 1, 4);
       },
       "a product of coefficients of the numerator passes the signed 64-bit limit"},
      {"multiplicity 255^5", [] { compute(5, {{255, 0, 0, 0, 0}, {0, 255, 0, 0, 0}, {0, 0, 255, 0, 0},
                                              {0, 0, 0, 255, 0}, {0, 0, 0, 0, 255}}); },
       "the degree 1078203909375 passes the signed 32-bit limit of its output"},
      {"engine array",
       [] {
         PK(init_Objet_Hilb_Poly)();
         // Degree 2 fits the four slots, so it is the value 2^31, one more than an int holds, that
         // stops the run.
         int values[4];
         PK(coerce_Hilbert)(values, 4, series_of({{0, 1}, {2, int64_t{1} << 31}}));
       },
       "the coefficient 2147483648 of T\\^2 passes the signed 32-bit limit of its output"},
      {"protocol item",
       [] {
         PK(init_Objet_Hilb_Poly)();
         runtime_test::Capture capture;
         BUS bus(capture.write_end());
         // The shift binds before the or, giving 8589934592 + 5. The low 32 bits are just 5, so a
         // silent cut would send a believable wrong number.
         PK(out_Hilb_Poly)(bus, series_of({{1, int64_t{1} << 33 | 5}}), 3, 7);
       },
       "the coefficient 8589934597 of T\\^1 passes the signed 32-bit limit of its output"},
  };
  // The library reports through log_output, while EXPECT_EXIT looks at stderr. The assignment
  // happens in the child, so the parent's stream is left as it was.
  for (const auto &c : cases)
    EXPECT_EXIT((log_output = stderr, c.run()), ::testing::ExitedWithCode(3), c.message) << c.name;
}

TEST(SERVER_SUITE(Hilbert), DebugPrinterShowsLeadAndWords) {
  PK(init_Objet_staircase)(3);
  cogen *a = PK(new_staircase_mox)(), *b = PK(new_staircase_mox)();
  // Bit 16 of lead is set, yet 5 is expected, so the printer shows just a lower part of lead. The
  // exponent word is printed in hexadecimal, 0x20001 as 20001.
  a->lead = 0x10005;
  a->exps()[0] = 0x20001;
  a->next = b;
  // The exponents of b are not set here: the expected 0 relies on new_staircase_mox handing out a
  // cell whose exponent word is zero.
  b->lead = 2;
  b->next = nullptr;
  const char *expected = " ,<5,[ 20001]> ,<2,[ 0]>\n";
  EXPECT_EQ(expected, capture_log([&] { PK(affiche_staircase)(a); }));
  PK(kill_all_staircase)(a);
}

TEST(SERVER_SUITE(Hilbert), SeriesPoolGrowsByBlocksOf500) {
  PK(init_Objet_Hilb_Poly)();
  PK(init_Objet_Hilb_Poly)();
  EXPECT_EQ(1, PK(stat_gb_Hilb_Poly));
  // After 498 takes one block is still enough, and the 499th take brings the second, which pins
  // the exact point of growth. The repeated initialisation above must not add a block either.
  for (int i = 0; i < 498; ++i)
    PK(new_Hilb_Poly)();
  EXPECT_EQ(1, PK(stat_gb_Hilb_Poly));
  PK(new_Hilb_Poly)();
  EXPECT_EQ(2, PK(stat_gb_Hilb_Poly));

  set_variables(5);
  PK(init_Objet_staircase)(5);
  // The count is compared with itself after a second initialisation for the same number of
  // variables, so its absolute value does not matter.
  const int blocks = PK(stat_gb_staircase);
  PK(init_Objet_staircase)(5);
  EXPECT_EQ(blocks, PK(stat_gb_staircase));
}

// Zero-dimensional ideals: the reduced numerator is the count of standard monomials per degree.
TEST(SERVER_SUITE(Hilbert), RandomZeroDimensionalIdealsCountStandardMonomials) {
  unsigned seed = 20;
  if (const char *env = std::getenv("NORQ_TEST_SEED"))
    seed = unsigned(std::strtoul(env, nullptr, 10));
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 40; ++round) {
    const unsigned n = 1 + rng() % 4;
    Exps gens;
    std::vector<unsigned> box(n);
    for (unsigned i = 0; i < n; ++i) {
      // A pure power of each variable makes the ideal zero-dimensional and bounds the monomials
      // that have to be searched.
      box[i] = 1 + rng() % 6;
      std::vector<unsigned> e(n, 0);
      e[i] = box[i];
      gens.push_back(e);
    }
    // Adds 0 to 11 further generators inside the box. They may be redundant, or even the monomial
    // 1, in which case no monomial is standard and the expected series is empty.
    for (unsigned k = rng() % 12; k-- > 0;) {
      std::vector<unsigned> e(n);
      for (unsigned i = 0; i < n; ++i)
        e[i] = rng() % (box[i] + 1);
      gens.push_back(e);
    }
    Coeffs expected;
    std::vector<unsigned> m(n, 0);
    for (;;) {
      bool standard = true;
      // A monomial is standard when no generator divides it, that is, when each generator has some
      // exponent larger than that of m.
      for (const auto &g : gens) {
        bool divides = true;
        for (unsigned i = 0; i < n && divides; ++i)
          divides = g[i] <= m[i];
        standard = standard && !divides;
      }
      if (standard) {
        unsigned d = 0;
        for (unsigned e : m)
          d += e;
        if (expected.size() <= d)
          expected.resize(d + 1, 0);
        ++expected[d];
      }
      unsigned i = 0;
      // Counts like an odometer with the first variable fastest: for box {1, 2} it visits 00, 10,
      // 01, 11, 02, 12. When the last digit wraps, i reaches n and the search ends. Exponents
      // equal to box[i] are visited too, but the pure power rules them out.
      while (i < n && ++m[i] > box[i])
        m[i++] = 0;
      if (i == n)
        break;
    }
    const Result r = compute(n, gens);
    EXPECT_EQ(trimmed(expected), r.reduced) << "round " << round;
    EXPECT_EQ(0, r.dim) << "round " << round;
  }
}

} // namespace

namespace {

// The timings and split counts go to the standard output only when verbose and not quiet.
TEST(SERVER_SUITE(Hilbert), TalksOnlyWhenNotQuiet) {
  // The ideal that needs exactly one horizontal split, so the counts in the message are known. The
  // timings vary and are not compared.
  const Exps gens = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (int quiet : {1, 0}) {
    const Leads leads(gens);
    cogen *s = mingbasis_of_monomials(leads.data(), leads.size(), 3);
    PK(init_Objet_Hilb_Poly)();
    want_quiet = quiet;
    univarpoly *reduced = nullptr;
    int dim = 0, deg = 0;
    testing::internal::CaptureStdout();
    PK(start_Hilbert)(s, 3, reduced, dim, deg);
    const std::string said = testing::internal::GetCapturedStdout();
    // Puts the global back to quiet so that later tests do not print.
    want_quiet = 1;
    if (quiet)
      EXPECT_EQ("", said);
    else
      EXPECT_NE(std::string::npos, said.find("\n1 horizontal splits of staircase were done\n"
                                             "\n0 vertical splits of staircase were done\n"));
  }
}

} // namespace

#include "engine/pelk_entries.h"

namespace {

// The list forms take the leading terms of real polynomials, as the decomposition and the mains hand
// them over. Library start-up changes process-wide settings: each check runs in a child of its own.
#if PELK_VGF
using ListApi = api_DMP__BigDexp__VGF;
void start_library(unsigned n) {
  Pelk_urgent_init_VGF();
  Pelk_set_vars_VGF(n, n);
  const uint32_t prime = 65521;
  Pelk_set_Coeffs_VGF(1, &prime);
}
#else
using ListApi = api_DMP__DRLDRL__GFC;
void start_library(unsigned n) {
  Pelk_urgent_init_GFC();
  Pelk_set_vars_GFC(n, n);
}
#endif

// A polynomial from (exponents, coefficient) terms; a null entry in a list stands for zero.
ListApi::Term *poly(const std::vector<std::pair<std::vector<uint16_t>, uint32_t>> &terms) {
  ListApi::Term *p = nullptr;
  for (const auto &[e, c] : terms)
    p = ListApi::add__dd(p, ListApi::monom_raw_(e.data(), c));
  return p;
}

ListApi::List *list_of(const std::vector<ListApi::Term *> &polys) {
  ListApi::List *l = nullptr;
  // cons_List_ puts its element in front, so going from the back keeps the vector's order. The
  // test i-- > 0 ends the loop without an unsigned index going below zero.
  for (size_t i = polys.size(); i-- > 0;)
    l = ListApi::cons_List_(polys[i], l);
  return l;
}

struct ListCase {
  const char *name;
  unsigned n;
  std::vector<std::vector<std::pair<std::vector<uint16_t>, uint32_t>>> polys;
  Coeffs reduced;
  int dim, deg;
};

TEST(SERVER_SUITE(Hilbert), ListFormsReadTheLeadingTerms) {
  // In this style the child runs the test program afresh, so the library is started in a new
  // process and not in a copy of one that earlier tests have used.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ListCase cases[] = {
      // x^2 + y, y^2 + x: leading x^2 and y^2.
      {"two squares", 2, {{{{2, 0}, 1}, {{0, 1}, 1}}, {{{0, 2}, 1}, {{1, 0}, 1}}}, {1, 2, 1}, 0, 4},
      // x^3*y is a multiple of x^2: a basis that is not reduced gives the same ideal.
      {"not minimal", 2, {{{{2, 0}, 1}, {{0, 0}, 1}}, {{{3, 1}, 1}, {{1, 0}, 1}}, {{{0, 3}, 1}}}, {1, 2, 2, 1}, 0, 6},
      // A zero polynomial has no leading term.
      {"zero skipped", 3, {{{{1, 1, 0}, 1}}, {}, {{{1, 0, 1}, 1}}, {{{0, 1, 1}, 1}}}, {1, 2}, 1, 3},
      // A constant: the unit ideal, zero series.
      {"unit", 2, {{{{2, 0}, 1}}, {{{0, 0}, 5}}}, {}, 0, 0},
  };
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto check = [&] {
      start_library(c.n);
      std::vector<ListApi::Term *> polys;
      for (const auto &p : c.polys)
        polys.push_back(poly(p));
      ListApi::List *l = list_of(polys);
      univarpoly *reduced = nullptr;
      // The value -7 tells an output that was not written from a real 0, which the unit ideal
      // gives for both.
      int dim = -7, deg = -7;
      PK(compute_Hilbert)(l, reduced, dim, deg);
      int fdim = -7, fdeg = -7;
      // Reads the same list again, so compute_Hilbert must leave it usable.
      PK(hilbertFunction)(l, fdim, fdeg);
      int ndim = -7, ndeg = -7;
      // With a null list both outputs are expected to stay untouched.
      PK(hilbertFunction)(nullptr, ndim, ndeg);
      const bool ok = dense(reduced) == c.reduced && dim == c.dim && deg == c.deg && fdim == c.dim &&
                      fdeg == c.deg && ndim == -7 && ndeg == -7;
      if (!ok)
        std::fprintf(stderr, "dim %d deg %d / %d %d\n", dim, deg, fdim, fdeg);
      std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
  }
}

TEST(SERVER_SUITE(Hilbert), StaircaseFollowsListOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [] {
    start_library(3);
    ListApi::List *l = list_of({poly({{{0, 0, 4}, 1}}), nullptr, poly({{{2, 1, 0}, 3}, {{0, 0, 1}, 1}})});
    PK(init_Objet_staircase)(3);
    cogen *s = PK(create_stairs)(l);
    // The null entry gives no cell, so three entries make two cells. They stay in list order: z^4,
    // of degree 4, comes before x^2*y, of degree 3.
    const bool ok = s && s->next && !s->next->next && PK(size_staircase)(s) == 2;
    std::vector<unsigned> got;
    // Exponents are packed several to a word: the quotient selects the word and the remainder the
    // lane within it.
    for (cogen *c = s; c; c = c->next)
      for (unsigned i = 0; i < 3; ++i)
        got.push_back(StairLanes::get(c->exps()[i / stair_lanes_per_word], i % stair_lanes_per_word));
    // x^2*y + z against z^4: 3 before 4, whatever the variables.
    ListApi::List *third = l->next->next;
    const bool order = PK(compare_polys)(third, l) == -1 && PK(compare_polys)(l, third) == 1 &&
                       PK(compare_polys)(l, l) == 0;
    std::exit(ok && order && got == std::vector<unsigned>{0, 0, 4, 2, 1, 0} ? 0 : 1);
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// The degree entry gives what the series entry's numerator says at T = 1.
TEST(SERVER_SUITE(Hilbert), DegreeEntryAgreesWithKeptAnswers) {
  std::vector<FixtureCase> cases = read_fixtures();
  FixtureCase small;
  small.name = "x^2, y";
  small.n = 2;
  // The standard monomials are 1 and x, hence multiplicity 2.
  small.gens = {{2, 0}, {0, 1}};
  small.dim = 0;
  small.mult = 2;
  cases.push_back(small);
  for (const FixtureCase &c : cases) {
    SCOPED_TRACE(c.name);
    set_variables(c.n);
    const Leads leads(c.gens);
    int deg = -7, dim = -7;
    want_quiet = 0;
#if PELK_VGF
    EXPECT_EQ(1, Pelk_compute_Degree_VGF(leads.data(), leads.size(), &deg, &dim));
#else
    EXPECT_EQ(1, Pelk_compute_Degree_GFC(leads.data(), leads.size(), &deg, &dim));
#endif
    EXPECT_EQ(1, want_quiet);
    EXPECT_EQ(c.dim, dim);
    EXPECT_EQ(c.mult, deg);
  }
}

} // namespace

namespace {

// Keeps the terms just as they are linked, so a zero, repeated or misplaced term would show, which
// dense could hide.
std::vector<std::pair<uint32_t, int64_t>> terms_of(univarpoly *p) {
  std::vector<std::pair<uint32_t, int64_t>> t;
  for (univarpoly *c = p ? p->next : nullptr; c; c = c->next)
    t.emplace_back(c->deg, c->coef);
  return t;
}

TEST(SERVER_SUITE(Hilbert), InsertLeavesItsSecondSeries) {
  PK(init_Objet_Hilb_Poly)();
  univarpoly *a = series_of({{0, 1}, {2, -2}, {5, 1}});
  univarpoly *b = series_of({{1, 4}, {2, 2}, {7, -1}});
  // Adds b into a. At T^2, -2 + 2 cancels and the term disappears instead of staying with
  // coefficient 0. The cells of b are left alone, so b can be added again below.
  PK(inserer)(a, b);
  EXPECT_EQ((std::vector<std::pair<uint32_t, int64_t>>{{0, 1}, {1, 4}, {5, 1}, {7, -1}}), terms_of(a));
  EXPECT_EQ((std::vector<std::pair<uint32_t, int64_t>>{{1, 4}, {2, 2}, {7, -1}}), terms_of(b));
  // Taken after inserer, so that the difference measures old_add_Hilb_Poly_dd alone. That call
  // gives up the cells of b, header included, and b may not be used afterwards.
  const int free_before = PK(how_much_Hilb_Poly)();
  PK(old_add_Hilb_Poly_dd)(a, b);
  EXPECT_EQ((std::vector<std::pair<uint32_t, int64_t>>{{0, 1}, {1, 8}, {2, 2}, {5, 1}, {7, -2}}), terms_of(a));
  // b's four cells come back; the term of degree 2 took one new cell.
  EXPECT_EQ(free_before + 3, PK(how_much_Hilb_Poly)());
}

// What the Hilbert reply writes reads back as the numerator over (1-T)^n.
TEST(SERVER_SUITE(Hilbert), ReplyReadsBackAsTheFullNumerator) {
  const struct {
    unsigned n;
    Exps gens;
  } cases[] = {{2, {{2, 0}, {0, 2}}}, {3, {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}}}, {4, {{1, 1, 0, 0}, {0, 0, 1, 1}}},
               {2, {{0, 0}}}};
  for (const auto &c : cases) {
    const Result r = compute(c.n, c.gens);
    // The reader is handed just the channel, so the power of 1-T it restores depends on the
    // library's number of variables, which must match the case.
    set_variables(c.n);
    int fds[2];
    // One thread writes the whole reply and then reads it, so the reply has to fit in the pipe's
    // buffer, as these short series do.
    ASSERT_EQ(0, pipe(fds));
    {
      BUS out(fds[1]);
      PK(init_Objet_Hilb_Poly)();
      std::vector<std::pair<uint32_t, int64_t>> terms;
      for (size_t d = 0; d < r.reduced.size(); ++d)
        if (r.reduced[d])
          terms.emplace_back(uint32_t(d), r.reduced[d]);
      // Sends the reduced numerator with the dimension, from which the reader rebuilds the full
      // one. For xy, xz, yz that is 1+2T with dimension 1, and (1+2T)(1-T)^2 = 1-3T^2+2T^3.
      PK(out_Hilb_Poly)(out, series_of(terms), r.dim, r.deg);
      out.flush();
    }
    // With the write end closed, a reader that wants more than was sent meets the end of the data
    // instead of waiting forever.
    close(fds[1]);
    BUS in(fds[0]);
    univarpoly *back = PK(in_Hilb_Poly)(in);
    EXPECT_EQ(r.num, dense(back)) << c.n;
    close(fds[0]);
  }
}

} // namespace
