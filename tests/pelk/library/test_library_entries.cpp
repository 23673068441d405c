// The multi-modular library entries through their C signatures, on arrays shaped as the engine's
// (an 8-byte header, then one 16-bit exponent per variable; one residue array per prime): the
// exchange both ways, normal forms against reduced bases computed by an independent system
// (fixtures/normal_form_cases.txt, made by fixtures/make_normal_form_fixture.sing) and the report
// of primes at which a leading coefficient vanishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pelk_entries.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/GFC.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

constexpr unsigned nvars = 4;
// Record words: the header, then room for eight exponents, of which the last four lie past the
// variables and must stay as the caller left them.
constexpr unsigned record_words = 3;
constexpr uint64_t header_mark = 0x1122334455667788ull;
constexpr uint16_t slack_mark = 0xBEEF;

using Exps = std::vector<unsigned>;
using Residues = std::vector<uint32_t>;
struct Term {
  Exps e;
  Residues r; // one per prime given
};
using Poly = std::vector<Term>;

// A polynomial as the engine holds it.
struct EnginePoly {
  std::vector<std::vector<uint64_t>> records;
  std::vector<uint64_t *> monomials;
  std::vector<std::vector<uint32_t>> residues;
  std::vector<uint32_t *> coeffs;

  EnginePoly(unsigned terms, unsigned k) : records(terms), residues(k, std::vector<uint32_t>(terms + 1, 0)) {
    for (auto &r : records) {
      r.assign(record_words, 0);
      r[0] = header_mark;
      for (unsigned s = nvars; s < 4 * (record_words - 1); ++s)
        slots(r.data())[s] = slack_mark;
      monomials.push_back(r.data());
    }
    for (auto &a : residues)
      coeffs.push_back(a.data());
  }
  explicit EnginePoly(const Poly &p, unsigned k) : EnginePoly(unsigned(p.size()), k) {
    for (unsigned t = 0; t < p.size(); ++t) {
      for (unsigned i = 0; i < nvars; ++i)
        slots(monomials[t])[i] = uint16_t(p[t].e[i]);
      for (unsigned j = 0; j < k; ++j)
        residues[j][t] = p[t].r[j];
    }
  }
  static uint16_t *slots(uint64_t *record) { return reinterpret_cast<uint16_t *>(record + 1); }
  Poly terms(unsigned n, unsigned k) const {
    Poly p;
    for (unsigned t = 0; t < n; ++t) {
      Term term;
      for (unsigned i = 0; i < nvars; ++i)
        term.e.push_back(slots(monomials[t])[i]);
      for (unsigned j = 0; j < k; ++j)
        term.r.push_back(residues[j][t]);
      p.push_back(term);
    }
    return p;
  }
  bool records_untouched_outside_exponents() const {
    for (const auto &r : records) {
      if (r[0] != header_mark)
        return false;
      for (unsigned s = nvars; s < 4 * (record_words - 1); ++s)
        if (slots(const_cast<uint64_t *>(r.data()))[s] != slack_mark)
          return false;
    }
    return true;
  }
};

Pelk_List receive(Pelk_List list, const Poly &p, unsigned k) {
  EnginePoly e(p, k);
  return Pelk_receive_Poly_multi_VGF(list, e.monomials.data(), e.coeffs.data(), int32_t(p.size()), k);
}

// The first polynomial of list, fetched as the engine does; list moves to the rest.
Poly fetch(Pelk_List &list, unsigned k) {
  const uint32_t n = Pelk_size_Poly_VGF(list);
  EnginePoly e(n, k);
  list = Pelk_send_Poly_multi_VGF(list, e.monomials.data(), e.coeffs.data(), n, k);
  EXPECT_TRUE(e.records_untouched_outside_exponents());
  return e.terms(n, k);
}

class LibraryEntries : public testing::Test {
protected:
  void SetUp() override {
    saved_malloc = Pelk_int_Pelk_malloc;
    Pelk_int_Pelk_malloc = dmp_support::keeping_malloc;
    saved_quiet = want_quiet;
    saved_vectorize = want_set_vectorize;
    want_quiet = 1;
    api_DMP__BigDexp__VGF::init_();
    ASSERT_EQ(Pelk_set_vars_VGF(nvars, nvars), 1);
  }
  void TearDown() override {
    Pelk_int_Pelk_malloc = saved_malloc;
    want_quiet = saved_quiet;
    // Setting the prime vector records its width among the options; later suites expect the start value.
    want_set_vectorize = saved_vectorize;
  }
  Pelk_malloc_function saved_malloc;
  int saved_quiet;
  int saved_vectorize;
};

const uint32_t three_primes[] = {32003, 65521, 2147483629};

TEST_F(LibraryEntries, ReceiveThenSendGivesTermsInOrderAndCombined) {
  Pelk_set_Coeffs_VGF(3, three_primes);
  const struct {
    const char *what;
    Poly in;
    unsigned k;
    Poly out;
  } cases[] = {
      {"increasing order comes back decreasing",
       {{{0, 0, 0, 1}, {1, 2, 3}}, {{0, 1, 0, 0}, {4, 5, 6}}, {{2, 0, 0, 0}, {7, 8, 9}}},
       3,
       {{{2, 0, 0, 0}, {7, 8, 9}}, {{0, 1, 0, 0}, {4, 5, 6}}, {{0, 0, 0, 1}, {1, 2, 3}}}},
      // Degree first, then the smaller power of the last variable.
      {"graded reverse lexicographic order",
       {{{0, 0, 1, 1}, {1, 1, 1}},
        {{1, 0, 0, 1}, {2, 2, 2}},
        {{0, 2, 0, 0}, {3, 3, 3}},
        {{0, 0, 0, 3}, {4, 4, 4}}},
       3,
       {{{0, 0, 0, 3}, {4, 4, 4}},
        {{0, 2, 0, 0}, {3, 3, 3}},
        {{1, 0, 0, 1}, {2, 2, 2}},
        {{0, 0, 1, 1}, {1, 1, 1}}}},
      {"equal monomials add up per prime, residues reduced",
       {{{1, 1, 0, 0}, {32000, 65520, 5}},
        {{1, 1, 0, 0}, {10, 3, 2147483628}},
        {{0, 0, 0, 0}, {32003, 1, 1}}},
       3,
       {{{1, 1, 0, 0}, {7, 2, 4}}, {{0, 0, 0, 0}, {0, 1, 1}}}},
      {"fewer residues than primes leave the rest zero",
       {{{0, 0, 2, 0}, {11, 12}}},
       2,
       {{{0, 0, 2, 0}, {11, 12, 0}}}},
      // Out of place after a decreasing run, then cancelling the run's last term: what follows must
      // still land at the end of the terms left.
      {"a term out of order among decreasing ones",
       {{{2, 0, 0, 0}, {1, 1, 1}},
        {{0, 0, 1, 0}, {1, 2, 3}},
        {{1, 1, 0, 0}, {2, 2, 2}},
        {{0, 0, 1, 0}, {32002, 65519, 2147483626}},
        {{0, 0, 0, 1}, {4, 4, 4}},
        {{0, 0, 0, 0}, {5, 5, 5}}},
       3,
       {{{2, 0, 0, 0}, {1, 1, 1}},
        {{1, 1, 0, 0}, {2, 2, 2}},
        {{0, 0, 0, 1}, {4, 4, 4}},
        {{0, 0, 0, 0}, {5, 5, 5}}}},
      {"terms cancelling at every prime vanish",
       {{{3, 0, 0, 0}, {1, 1, 1}}, {{3, 0, 0, 0}, {32002, 65520, 2147483628}}, {{0, 0, 0, 1}, {5, 5, 5}}},
       3,
       {{{0, 0, 0, 1}, {5, 5, 5}}}},
  };
  for (const auto &c : cases) {
    Pelk_List l = receive(nullptr, c.in, c.k);
    Poly got = fetch(l, 3);
    EXPECT_EQ(l, nullptr) << c.what;
    ASSERT_EQ(got.size(), c.out.size()) << c.what;
    for (size_t t = 0; t < got.size(); ++t) {
      EXPECT_EQ(got[t].e, c.out[t].e) << c.what << ", term " << t;
      EXPECT_EQ(got[t].r, c.out[t].r) << c.what << ", term " << t;
    }
  }
}

TEST_F(LibraryEntries, ListOrderSizesAndCountsPastTheEnd) {
  Pelk_set_Coeffs_VGF(1, three_primes);
  const Poly p1 = {{{1, 0, 0, 0}, {1}}};
  const Poly p2 = {{{0, 1, 0, 0}, {2}}, {{0, 0, 0, 0}, {3}}};
  const Poly empty;
  Pelk_List l = receive(receive(receive(nullptr, p1, 1), empty, 1), p2, 1);
  // Each receive goes in front: p2, empty, p1.
  EXPECT_EQ(Pelk_size_Poly_VGF(l), 2u);
  EXPECT_EQ(fetch(l, 1).size(), 2u);
  EXPECT_EQ(Pelk_size_Poly_VGF(l), 0u);
  EXPECT_TRUE(fetch(l, 1).empty());
  // A count past the end writes the terms there are and leaves the other records alone.
  EnginePoly e(3, 1);
  Pelk_List rest = Pelk_send_Poly_multi_VGF(l, e.monomials.data(), e.coeffs.data(), 3, 1);
  EXPECT_EQ(rest, nullptr);
  EXPECT_EQ(e.terms(1, 1)[0].e, (Exps{1, 0, 0, 0}));
  EXPECT_EQ(e.terms(3, 1)[1].e, (Exps{0, 0, 0, 0}));
  EXPECT_EQ(e.residues[0][1], 0u);
  EXPECT_TRUE(e.records_untouched_outside_exponents());
  EXPECT_EQ(Pelk_size_Poly_VGF(nullptr), UINT32_MAX);
}

TEST_F(LibraryEntries, SingleResidueReceiveTakesTheValueAtEveryPrime) {
  Pelk_set_Coeffs_VGF(3, three_primes);
  const Poly values = {
      {{0, 0, 0, 1}, {7}}, {{0, 0, 1, 0}, {0}}, {{1, 0, 0, 0}, {32002}}, {{0, 0, 0, 1}, {5}}};
  EnginePoly e(values, 1);
  Pelk_List l = receive(nullptr, {{{0, 1, 0, 0}, {1, 2, 3}}}, 3);
  l = Pelk_receive_Poly_VGF(l, e.monomials.data(), e.coeffs[0], int32_t(values.size()));
  // In front of the earlier one; the zero value leaves no term, the two x4 terms add up.
  ASSERT_EQ(Pelk_size_Poly_VGF(l), 2u);
  const Poly got = fetch(l, 3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].e, (Exps{1, 0, 0, 0}));
  EXPECT_EQ(got[0].r, (Residues{32002, 32002, 32002}));
  EXPECT_EQ(got[1].e, (Exps{0, 0, 0, 1}));
  EXPECT_EQ(got[1].r, (Residues{12, 12, 12}));
  const Poly earlier = fetch(l, 3);
  ASSERT_EQ(earlier.size(), 1u);
  EXPECT_EQ(earlier[0].r, (Residues{1, 2, 3}));
  EXPECT_EQ(l, nullptr);
}

using LibraryEntriesDeathTest = LibraryEntries;
TEST_F(LibraryEntriesDeathTest, MoreResiduesThanPrimesIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Pelk_set_Coeffs_VGF(2, three_primes);
  EXPECT_EXIT(receive(nullptr, {{{1, 0, 0, 0}, {1, 2, 3}}}, 3), testing::ExitedWithCode(3), "");
}

// The multi-modular side gives its coefficients only as residue vectors.
TEST_F(LibraryEntriesDeathTest, SingleResidueSendsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Pelk_set_Coeffs_VGF(1, three_primes);
  Pelk_List l = receive(nullptr, {{{1, 0, 0, 0}, {1}}}, 1);
  EnginePoly e(1, 1);
  const struct {
    Pelk_List (*send)(Pelk_List, uint64_t *const *, uint32_t *, int32_t);
    const char *message;
  } cases[] = {
      {Pelk_send_Poly_VGF, "^#error \\(fatal\\):  in Pelk_send_Poly need multi \\(2\\) !\n"},
      {Pelk_send_Poly_lex_VGF, "^#error \\(fatal\\):  in Pelk_send_Poly need multi !\n"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(
        {
          log_output = stderr;
          c.send(l, e.monomials.data(), e.coeffs[0], 1);
        },
        testing::ExitedWithCode(3), c.message);
}

// Start-up changes process-wide settings: checked in a child process of its own.
TEST(LibraryEntriesStartDeathTest, StartUpSetsTheLibrarysOptionsAndStreams) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start_and_check = [] {
    human_user = 1;
    want_quiet = want_pipe = want_fortran = 0;
    want_pipe2 = 1;
    Pelk_urgent_init_VGF();
    Pelk_urgent_init_GFC();
    const bool ok = human_user == 0 && want_quiet == 1 && want_pipe == 1 && want_pipe2 == 0 &&
                    want_fortran == 1 && axiom_output == log_output && pelk_stderr == stderr &&
                    Pelk_set_vars_GFC(3, 2) == 1 && Pelk_set_vars_VGF(3, 3) == 1;
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(start_and_check(), testing::ExitedWithCode(0), "");
}

// ---- normal forms against the reference ----

using Keyed = std::map<Exps, Residues>;

struct Reference {
  std::vector<uint32_t> primes;
  // Per role (B basis, T target, N normal form), per index: monomial -> residue per prime.
  std::map<char, std::vector<Keyed>> polys;
};

Reference read_reference() {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/fixtures/normal_form_cases.txt");
  Reference ref;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    char role;
    words >> role;
    if (role == 'P') {
      uint32_t p;
      words >> p;
      ref.primes.push_back(p);
      continue;
    }
    unsigned index;
    long long c;
    Exps e(nvars);
    words >> index >> c;
    for (unsigned &x : e)
      words >> x;
    const long long p = ref.primes.back();
    auto &list = ref.polys[role];
    if (list.size() <= index)
      list.resize(index + 1);
    Residues &r = list[index][e];
    r.resize(3, 0);
    r[ref.primes.size() - 1] = uint32_t((c % p + p) % p);
  }
  return ref;
}

Poly as_poly(const Keyed &k) {
  Poly p;
  for (const auto &[e, r] : k)
    p.push_back({e, r});
  return p;
}

TEST_F(LibraryEntries, NormalFormsByReducedBasesMatchTheReference) {
  const Reference ref = read_reference();
  ASSERT_EQ(ref.primes.size(), 3u);
  Pelk_set_Coeffs_VGF(3, ref.primes.data());
  const auto &basis = ref.polys.at('B'), &targets = ref.polys.at('T'), &expected = ref.polys.at('N');
  ASSERT_FALSE(basis.empty());
  ASSERT_EQ(targets.size(), expected.size());
  Pelk_List B = nullptr, T = nullptr;
  for (const Keyed &b : basis)
    B = receive(B, as_poly(b), 3);
  for (const Keyed &t : targets)
    T = receive(T, as_poly(t), 3);
  Pelk_List R = Pelk_normalForm_VGF(T, B);
  // T held the targets in reverse; the pairs follow T's order.
  for (size_t i = targets.size(); i-- > 0;) {
    Keyed got;
    for (const Term &t : fetch(R, 3))
      got[t.e] = t.r;
    EXPECT_EQ(got, expected[i]) << "normal form of target " << i;
    const Poly multiplier = fetch(R, 3);
    ASSERT_EQ(multiplier.size(), 1u);
    EXPECT_EQ(multiplier[0].e, Exps(nvars, 0));
    EXPECT_EQ(multiplier[0].r, (Residues{1, 1, 1}));
  }
  EXPECT_EQ(R, nullptr);
  uint32_t positions[3];
  EXPECT_EQ(Pelk_unlucky_primes_VGF(positions, 3), 0u);
}

// Each target times (x4 + 3)(x1 + 2x2 + 5), divided back by both divisors before its normal form.
TEST_F(LibraryEntries, UnivariateEntryDividesByEveryDivisorFirst) {
  const Reference ref = read_reference();
  Pelk_set_Coeffs_VGF(3, ref.primes.data());
  const std::vector<Keyed> divisors = {
      {{{0, 0, 0, 1}, {1, 1, 1}}, {{0, 0, 0, 0}, {3, 3, 3}}},
      {{{1, 0, 0, 0}, {1, 1, 1}}, {{0, 1, 0, 0}, {2, 2, 2}}, {{0, 0, 0, 0}, {5, 5, 5}}},
  };
  auto times = [&](const Keyed &a, const Keyed &b) {
    Keyed r;
    for (const auto &[ea, ra] : a)
      for (const auto &[eb, rb] : b) {
        Exps e(nvars);
        for (unsigned i = 0; i < nvars; ++i)
          e[i] = ea[i] + eb[i];
        Residues &c = r[e];
        c.resize(3, 0);
        for (unsigned j = 0; j < 3; ++j)
          c[j] = uint32_t((c[j] + uint64_t(ra[j]) * rb[j]) % ref.primes[j]);
      }
    return r;
  };
  Pelk_List B = nullptr, T = nullptr, D = nullptr;
  for (const Keyed &b : ref.polys.at('B'))
    B = receive(B, as_poly(b), 3);
  for (const Keyed &t : ref.polys.at('T'))
    T = receive(T, as_poly(times(times(t, divisors[0]), divisors[1])), 3);
  for (const Keyed &d : divisors)
    D = receive(D, as_poly(d), 3);
  testing::internal::CaptureStderr();
  Pelk_List R = Pelk_univ_normalForm_VGF(T, B, D);
  const std::string log = testing::internal::GetCapturedStderr();
  // Degrees before and after: the last target (first in T) has degree 4 + 2, then 4.
  EXPECT_EQ(log.substr(0, log.find('\n') + 1), "Take NF of deg 6 --> 4 \n");
  const auto &expected = ref.polys.at('N');
  for (size_t i = expected.size(); i-- > 0;) {
    Keyed got;
    for (const Term &t : fetch(R, 3))
      got[t.e] = t.r;
    EXPECT_EQ(got, expected[i]) << "normal form of target " << i;
    EXPECT_EQ(fetch(R, 3).size(), 1u);
  }
}

// ---- unlucky primes ----

uint32_t power(uint64_t b, uint64_t e, uint64_t p) {
  uint64_t r = 1;
  for (b %= p; e; e >>= 1, b = b * b % p)
    if (e & 1)
      r = r * b % p;
  return uint32_t(r);
}

TEST_F(LibraryEntries, VanishingLeadingCoefficientReportsItsPrimeAndTheOthersGoOn) {
  const uint32_t primes[] = {101, 103, 107};
  const struct {
    const char *what;
    Residues lead; // leading coefficient of 3*x1 + 2 at each prime, as received
    std::vector<uint32_t> unlucky;
  } cases[] = {
      {"every prime sound", {3, 3, 3}, {}},
      {"middle prime", {3, 0, 3}, {1}},
      {"first and last", {0, 3, 0}, {0, 2}},
  };
  for (const auto &c : cases) {
    Pelk_set_Coeffs_VGF(3, primes);
    // Reduce x1^2 + 1 by lead*x1 + 2: at a sound prime p the normal form is 1 + 4/9.
    Pelk_List B = receive(nullptr, {{{1, 0, 0, 0}, c.lead}, {{0, 0, 0, 0}, {2, 2, 2}}}, 3);
    Pelk_List T = receive(nullptr, {{{2, 0, 0, 0}, {1, 1, 1}}, {{0, 0, 0, 0}, {1, 1, 1}}}, 3);
    Pelk_List R = Pelk_normalForm_VGF(T, B);
    const Poly nf = fetch(R, 3);
    ASSERT_FALSE(nf.empty()) << c.what;
    const Term &last = nf.back();
    EXPECT_EQ(last.e, Exps(nvars, 0)) << c.what;
    for (uint32_t j = 0; j < 3; ++j) {
      bool marked = false;
      for (uint32_t u : c.unlucky)
        marked = marked || u == j;
      if (!marked) {
        EXPECT_EQ(last.r[j], (1 + 4 * uint64_t(power(9, primes[j] - 2, primes[j]))) % primes[j])
            << c.what << ", prime " << primes[j];
      }
    }
    uint32_t positions[3] = {99, 99, 99};
    const uint32_t n = Pelk_unlucky_primes_VGF(positions, 3);
    EXPECT_EQ(std::vector<uint32_t>(positions, positions + n), c.unlucky) << c.what;
    // The room given bounds what is written.
    if (c.unlucky.size() > 1) {
      uint32_t one[1] = {99};
      EXPECT_EQ(Pelk_unlucky_primes_VGF(one, 1), 1u);
      EXPECT_EQ(one[0], c.unlucky[0]);
    }
  }
  // A new prime vector forgets the report.
  Pelk_set_Coeffs_VGF(3, primes);
  uint32_t positions[3];
  EXPECT_EQ(Pelk_unlucky_primes_VGF(positions, 3), 0u);
}

// ---- change of ordering ----

// A polynomial with integer coefficients, the same at every prime: (exponents, coefficient).
using IntPoly = std::vector<std::pair<Exps, int64_t>>;
// Monomial -> residue per prime.
using ByMonomial = std::map<Exps, Residues>;

Poly at_primes(const IntPoly &p, const uint32_t *primes, unsigned k) {
  Poly out;
  for (const auto &[e, c] : p) {
    Residues r;
    for (unsigned j = 0; j < k; ++j)
      r.push_back(uint32_t((c % int64_t(primes[j]) + int64_t(primes[j])) % int64_t(primes[j])));
    out.push_back({e, r});
  }
  return out;
}

// The lexicographic results of a change of ordering, sorted, each fetched as the engine fetches them.
std::vector<ByMonomial> fetch_lex(Pelk_List list, int32_t count, unsigned k) {
  std::vector<ByMonomial> out;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t n = Pelk_size_Poly_VGF(list);
    EnginePoly e(n, k);
    list = Pelk_send_Poly_multi_lex_VGF(list, e.monomials.data(), e.coeffs.data(), n, k);
    ByMonomial m;
    for (const Term &t : e.terms(n, k))
      m[t.e] = t.r;
    out.push_back(m);
  }
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace

// Bases of two ideals in shape position for x4, given to both change-of-ordering entries one after the
// other so that the basis shape stays (the same terms again), changes and comes back: monic reduced
// bases, read in place from the arrays, and forms the arrays entry hands to the general path (a leading
// coefficient other than one, a tail term that is not standard, a product x4 m that a leading monomial
// divides strictly). The lexicographic bases are worked out by hand from the solutions, x1 = 1, x2 = 2 and x3
// = x4^2 with x4 in {0, 1, 2} or in {0, 1, 2, 3}.
TEST_F(LibraryEntries, ChangeOfOrderingFromArraysAcrossBasisShapes) {
  const uint32_t *primes = three_primes;
  const IntPoly x1 = {{{1, 0, 0, 0}, 1}, {{0, 0, 0, 0}, -1}}, x2 = {{{0, 1, 0, 0}, 1}, {{0, 0, 0, 0}, -2}};
  const IntPoly x3 = {{{0, 0, 1, 0}, 1}, {{0, 0, 0, 2}, -1}};
  const IntPoly square = {{{0, 0, 0, 2}, 1}, {{0, 0, 1, 0}, -1}};
  const std::vector<IntPoly> three_points = {x1,
                                             x2,
                                             {{{0, 0, 2, 0}, 1}, {{0, 0, 1, 0}, -7}, {{0, 0, 0, 1}, 6}},
                                             {{{0, 0, 1, 1}, 1}, {{0, 0, 1, 0}, -3}, {{0, 0, 0, 1}, 2}},
                                             square};
  const std::vector<IntPoly> three_points_lex = {{{{0, 0, 0, 3}, 1}, {{0, 0, 0, 2}, -3}, {{0, 0, 0, 1}, 2}},
                                                 x3};
  // x4 times x3 x4 is a multiple of x4^2 - x3 without being its leading monomial.
  const std::vector<IntPoly> four_points = {
      x1, x2, {{{0, 0, 2, 0}, 1}, {{0, 0, 1, 1}, -6}, {{0, 0, 1, 0}, 11}, {{0, 0, 0, 1}, -6}}, square};
  const std::vector<IntPoly> four_points_lex = {
      {{{0, 0, 0, 4}, 1}, {{0, 0, 0, 3}, -6}, {{0, 0, 0, 2}, 11}, {{0, 0, 0, 1}, -6}}, x3};
  std::vector<IntPoly> not_monic = three_points;
  for (auto &[e, c] : not_monic[2])
    c *= 2;
  std::vector<IntPoly> not_reduced = three_points;
  // x3 x4 - 3 x3 + 2 x4 + (x4^2 - x3): the tail holds the leading monomial x4^2.
  not_reduced[3] = {{{0, 0, 1, 1}, 1}, {{0, 0, 0, 2}, 1}, {{0, 0, 1, 0}, -4}, {{0, 0, 0, 1}, 2}};
  struct Case {
    const char *what;
    const std::vector<IntPoly> &basis, &lex;
  };
  const Case cases[] = {{"three points", three_points, three_points_lex},
                        {"three points, the same terms again", three_points, three_points_lex},
                        {"four points", four_points, four_points_lex},
                        {"three points, not monic", not_monic, three_points_lex},
                        {"three points, not reduced", not_reduced, three_points_lex},
                        {"three points again", three_points, three_points_lex},
                        {"four points again", four_points, four_points_lex}};
  for (const Case &c : cases) {
    std::vector<ByMonomial> expected;
    for (const IntPoly &p : c.lex) {
      ByMonomial m;
      for (const Term &t : at_primes(p, primes, 3))
        m[t.e] = t.r;
      expected.push_back(m);
    }
    std::sort(expected.begin(), expected.end());
    for (bool arrays : {false, true}) {
      Pelk_set_vars_VGF(nvars, nvars);
      Pelk_set_Coeffs_VGF(3, primes);
      std::vector<EnginePoly> engine;
      for (const IntPoly &p : c.basis)
        engine.emplace_back(at_primes(p, primes, 3), 3);
      int32_t count = -1;
      Pelk_List L;
      if (arrays) {
        std::vector<uint64_t *const *> monomials;
        std::vector<uint32_t *const *> coeffs;
        std::vector<int32_t> sizes;
        for (const EnginePoly &e : engine) {
          monomials.push_back(e.monomials.data());
          coeffs.push_back(e.coeffs.data());
          sizes.push_back(int32_t(e.monomials.size()));
        }
        L = Pelk_fast_changer_order_arrays_VGF(monomials.data(), coeffs.data(), sizes.data(),
                                               uint32_t(engine.size()), 3, &count, 0, 0, -1);
      } else {
        Pelk_List B = nullptr;
        for (const EnginePoly &e : engine)
          B = Pelk_receive_Poly_multi_VGF(B, e.monomials.data(), e.coeffs.data(), int32_t(e.monomials.size()),
                                          3);
        L = Pelk_fast_changer_order_VGF(B, &count, 0, 0, -1);
      }
      EXPECT_EQ(fetch_lex(L, count, 3), expected) << c.what << (arrays ? " from arrays" : " from a list");
      uint32_t positions[3];
      EXPECT_EQ(Pelk_unlucky_primes_VGF(positions, 3), 0u) << c.what;
    }
  }
}

// ---- a long series of requests ----

namespace {

struct Footprint {
  int32_t zones;
  const char *top;
  unsigned free_terms, term_blocks, free_cells, cell_blocks;
  bool operator==(const Footprint &) const = default;
};
Footprint footprint() {
  using A = api_DMP__BigDexp__VGF;
  return {
      cur_garbages,      gb_bignum_tas, A::size_(A::root_()), A::stat_gb_(), A::size_List_(A::root_List_()),
      A::stat_gb_List_()};
}

// One request as the engine makes it: variables, primes, basis and targets in, normal forms out.
// Returns the coefficient-zone bytes the request had used just before its last result was fetched.
size_t one_request(const Reference &ref) {
  const char *start = nullptr;
  Pelk_set_vars_VGF(nvars, nvars);
  start = gb_bignum_tas;
  Pelk_set_Coeffs_VGF(3, ref.primes.data());
  Pelk_List B = nullptr, T = nullptr;
  for (const Keyed &b : ref.polys.at('B'))
    B = receive(B, as_poly(b), 3);
  for (const Keyed &t : ref.polys.at('T'))
    T = receive(T, as_poly(t), 3);
  Pelk_List R = Pelk_normalForm_VGF(T, B);
  size_t used = 0;
  for (size_t i = 2 * ref.polys.at('T').size(); i-- > 0;) {
    if (i == 0)
      used = size_t(gb_bignum_tas - start);
    fetch(R, 3);
  }
  EXPECT_EQ(R, nullptr);
  return used;
}

} // namespace

TEST_F(LibraryEntries, ThousandNormalFormRequestsLeaveZonesAndPoolsAsTheyWere) {
  const Reference ref = read_reference();
  // The first request may grow the pools to their working size.
  const size_t used = one_request(ref);
  const Footprint start = footprint();
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(one_request(ref), used) << "request " << i;
  const Footprint end = footprint();
  EXPECT_EQ(end, start) << "zones " << start.zones << " -> " << end.zones << ", zone top moved by "
                        << (end.top - start.top) << " bytes, free term cells " << start.free_terms << " -> "
                        << end.free_terms << ", free list cells " << start.free_cells << " -> "
                        << end.free_cells;
  EXPECT_GT(used, 0u);
  std::printf("coefficient-zone bytes used by one request and given back at its end: %zu\n", used);
}

// The single-prime side's entries, on lists made as the receives make them (each in front).

TEST(LibraryEntriesSinglePrime, PairsFollowTheTargetsList) {
  using G = api_DMP__DRLDRL__GFC;
  G::init_();
  Pelk_set_vars_GFC(2, 2);
  set_module_GFC(65521);
  auto poly = [](std::initializer_list<std::pair<uint32_t, std::vector<uint16_t>>> terms) {
    G::Term *p = nullptr;
    for (const auto &[c, e] : terms)
      p = G::add__dd(p, G::monom_raw_(e.data(), c));
    return p;
  };
  auto received = [](std::initializer_list<G::Term *> in_order) {
    G::List *l = nullptr;
    for (G::Term *p : in_order)
      l = G::cons_List_(p, l);
    return reinterpret_cast<Pelk_List>(l);
  };
  auto constants = [](Pelk_List r) {
    std::vector<uint32_t> out;
    for (auto *l = reinterpret_cast<G::List *>(r); l; l = l->next) {
      EXPECT_TRUE(l->poly == nullptr || l->poly->next == nullptr) << "a constant or zero";
      out.push_back(l->poly ? l->poly->coef : 0);
    }
    return out;
  };
  // {x - 1, y - 2}; x^2 received first, then y: the pairs of y come first.
  auto basis = [&] {
    return received({poly({{1, {1, 0}}, {65520, {0, 0}}}), poly({{1, {0, 1}}, {65519, {0, 0}}})});
  };
  EXPECT_EQ(constants(Pelk_normalForm_GFC(received({poly({{1, {2, 0}}}), poly({{1, {0, 1}}})}), basis())),
            (std::vector<uint32_t>{2, 1, 1, 1}));
  // A zero normal form keeps its place: twice as many elements as targets.
  EXPECT_EQ(
      constants(Pelk_normalForm_GFC(received({poly({{1, {1, 0}}, {65520, {0, 0}}}), nullptr}), basis())),
      (std::vector<uint32_t>{0, 1, 0, 1}));
  testing::internal::CaptureStderr();
  const auto univ = constants(Pelk_univ_normalForm_GFC(received({poly({{1, {0, 3}}})}), basis(), nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 26), "Take NF of deg 3 --> 3 \npo");
  EXPECT_EQ(univ, (std::vector<uint32_t>{8, 1}));
  // No change of ordering on this side, whatever the basis.
  int32_t count = 7;
  EXPECT_EQ(nullptr, Pelk_fast_changer_order_GFC(basis(), &count));
  EXPECT_EQ(-1, count);
  set_module_GFC(DEFAULT_MODULE_GFC);
}

namespace {

class LibraryEntriesSinglePrimeExchange : public testing::Test {
protected:
  using G = api_DMP__DRLDRL__GFC;
  void SetUp() override {
    saved_vectorize = want_set_vectorize;
    G::init_();
    ASSERT_EQ(Pelk_set_vars_GFC(nvars, nvars), 1);
  }
  void TearDown() override {
    set_module_GFC(DEFAULT_MODULE_GFC);
    want_set_vectorize = saved_vectorize;
  }
  // The first polynomial of list through a single-residue send; list moves to the rest.
  static Poly fetch(Pelk_List &list, bool lex) {
    const int32_t n = Pelk_size_Poly_GFC(list);
    if (n < 0) {
      ADD_FAILURE() << "fetch from the empty list";
      return {};
    }
    EnginePoly e(unsigned(n), 1);
    list = (lex ? Pelk_send_Poly_lex_GFC : Pelk_send_Poly_GFC)(list, e.monomials.data(), e.coeffs[0], n);
    EXPECT_TRUE(e.records_untouched_outside_exponents());
    return e.terms(unsigned(n), 1);
  }
  int saved_vectorize;
};

TEST_F(LibraryEntriesSinglePrimeExchange, SettingTheCoefficientsInstallsTheFirstPrime) {
  const uint32_t primes[] = {32003, 65521};
  set_module_GFC(DEFAULT_MODULE_GFC);
  EXPECT_EQ(Pelk_set_Coeffs_GFC(2, primes), 1);
  EXPECT_EQ(prime_GFC(), 32003u);
  EXPECT_EQ(want_set_vectorize, 2);
  EXPECT_EQ(Pelk_set_Coeffs_GFC(5, primes), 2);
  EXPECT_EQ(want_set_vectorize, 5);
}

TEST_F(LibraryEntriesSinglePrimeExchange, ReceivesThenSendsGiveTheListReversedTermsDecreasing) {
  const uint32_t prime[] = {32003};
  Pelk_set_Coeffs_GFC(1, prime);
  // Increasing order, one monomial twice, one residue not reduced.
  const Poly p1 = {{{0, 0, 0, 1}, {1}}, {{0, 1, 0, 0}, {32004}}, {{2, 0, 0, 0}, {7}}, {{0, 1, 0, 0}, {5}}};
  // Two residue arrays: the second must not be read; one term is zero modulo the prime.
  const Poly p2 = {{{0, 0, 1, 1}, {3, 901}},
                   {{1, 1, 1, 1}, {32003, 902}},
                   {{1, 0, 0, 1}, {4, 903}},
                   {{0, 2, 0, 0}, {32005, 904}},
                   {{0, 0, 0, 3}, {6, 905}}};
  EnginePoly e1(p1, 1), e2(p2, 2);
  Pelk_List l = Pelk_receive_Poly_GFC(nullptr, e1.monomials.data(), e1.coeffs[0], int32_t(p1.size()));
  l = Pelk_receive_Poly_multi_GFC(l, e2.monomials.data(), e2.coeffs.data(), int32_t(p2.size()), 2);
  l = Pelk_receive_Poly_GFC(l, nullptr, nullptr, -1);

  // The last received, the zero polynomial, comes first; a send of no term writes nothing.
  EXPECT_EQ(Pelk_size_Poly_GFC(l), 0);
  EnginePoly untouched(1, 1);
  untouched.residues[0][0] = 77;
  l = Pelk_send_Poly_GFC(l, untouched.monomials.data(), untouched.coeffs[0], 0);
  EXPECT_EQ(untouched.residues[0][0], 77u);
  EXPECT_EQ(untouched.terms(1, 1)[0].e, Exps(nvars, 0));
  EXPECT_TRUE(untouched.records_untouched_outside_exponents());

  // Degree first, then the smaller power of the last variable.
  EXPECT_EQ(Pelk_size_Poly_GFC(l), 4);
  const Poly second = fetch(l, true);
  const Poly second_expected = {
      {{0, 0, 0, 3}, {6}}, {{0, 2, 0, 0}, {2}}, {{1, 0, 0, 1}, {4}}, {{0, 0, 1, 1}, {3}}};
  ASSERT_EQ(second.size(), second_expected.size());
  for (size_t t = 0; t < second.size(); ++t) {
    EXPECT_EQ(second[t].e, second_expected[t].e) << "term " << t;
    EXPECT_EQ(second[t].r, second_expected[t].r) << "term " << t;
  }

  const Poly first = fetch(l, false);
  const Poly first_expected = {{{2, 0, 0, 0}, {7}}, {{0, 1, 0, 0}, {6}}, {{0, 0, 0, 1}, {1}}};
  ASSERT_EQ(first.size(), first_expected.size());
  for (size_t t = 0; t < first.size(); ++t) {
    EXPECT_EQ(first[t].e, first_expected[t].e) << "term " << t;
    EXPECT_EQ(first[t].r, first_expected[t].r) << "term " << t;
  }
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(Pelk_size_Poly_GFC(nullptr), -1);
}

TEST_F(LibraryEntriesSinglePrimeExchange, MultiResidueSendsWriteNothingAndGiveNull) {
  const Poly p = {{{1, 0, 0, 0}, {2}}, {{0, 0, 0, 0}, {3}}};
  EnginePoly in(p, 1);
  Pelk_List l = Pelk_receive_Poly_GFC(nullptr, in.monomials.data(), in.coeffs[0], 2);
  for (auto send : {Pelk_send_Poly_multi_GFC, Pelk_send_Poly_multi_lex_GFC}) {
    EnginePoly out(2, 2);
    for (auto &a : out.residues)
      a.assign(a.size(), 77);
    EXPECT_EQ(send(l, out.monomials.data(), out.coeffs.data(), 2, 2), nullptr);
    EXPECT_EQ(out.terms(2, 2)[0].e, Exps(nvars, 0));
    EXPECT_EQ(out.terms(2, 2)[1].r, (Residues{77, 77}));
    EXPECT_TRUE(out.records_untouched_outside_exponents());
    // The polynomial is still whole in its cell.
    EXPECT_EQ(Pelk_size_Poly_GFC(l), 2);
  }
}

} // namespace
