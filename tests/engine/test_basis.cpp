/*
 * Checks the engine's operations on leading monomials and polynomial lists: inserting into a
 * basis, ordering the table of reductors, divisibility, restriction to the second variable block
 * and homogenising. Polynomials are built from short exponent lists and carry a serial number, so
 * an expected result is just a string of serials in order. With three variables the fourth
 * exponent is the homogenising slot. A test that needs another number of variables or a first
 * block changes the layout before it builds a polynomial, since a monomial's size depends on the
 * layout. Fatal paths are checked by exit status 3 and their message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/basis.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/pools.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

using test_session::Slots;

// Fixture that adds layout switching and two readable views of results: the exponents of a
// monomial and the serials of a list.
class NQ_SUITE(Basis) : public test_session::LayoutTest {
protected:
  // A new layout changes the monomial size: the pool cells of the old size are abandoned.
  static void relayout(uint32_t first_block, uint32_t vars) {
    // The second argument is the size of the second block, so relayout(1, 3) gives x | y z and
    // relayout(0, 9) leaves the first block empty.
    set_variable_layout(first_block, vars - first_block);
    restore_memory_obj();
  }

  // A monomial starts with one header word and its exponents follow, hence the + 1 here and
  // wherever a test passes exponents alone.
  static Slots slots_of(const uint64_t *header) { return slots(header + 1); }
  static std::string serials(Dpol *const *v, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
      s += (i ? " " : "") + std::to_string(v[i]->serial);
    return s;
  }
};

// Every basis entry whose leading monomial is divisible by h's is removed, the others close up in
// order and h goes last. With h = x against x^2, y, xy and x^3 z only y survives, giving "2 99".
// In the homogenising case y h divides y h^2 but not x h, so serial 1 stays.
TEST_F(NQ_SUITE(Basis), UpdatFDropsTheMultiplesOfTheNewLeadingMonomial) {
  struct Case {
    const char *name;
    std::vector<Slots> basis; // serials 1, 2, ...
    Slots h;                  // serial 99
    const char *expected;
  };
  const Case cases[] = {
      {"empty basis", {}, {1}, "99"},
      {"three multiples", {{2}, {0, 1}, {1, 1}, {3, 0, 1}}, {1}, "2 99"},
      {"a proper divisor stays", {{1}}, {2}, "1 99"},
      {"equal monomial goes", {{0, 1}, {1, 1}}, {1, 1}, "1 99"},
      {"homogenising slot counts", {{1, 0, 0, 1}, {0, 1, 0, 2}}, {0, 1, 0, 1}, "1 99"},
      {"x h^2 does not divide x h", {{1, 0, 0, 1}}, {1, 0, 0, 2}, "1 99"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dpol *basis[8];
    uint32_t n = 0;
    for (const Slots &m : c.basis) {
      basis[n] = lm(n + 1, m);
      ++n;
    }
    Dpol *h = lm(99, c.h);
    // An empty basis is passed with a null exponent pointer, so the call must not read it when
    // there is nothing to compare. The capacity is far above the five cells the largest case can
    // need and plays no part here.
    const uint32_t count = updatF(n == 0 ? nullptr : h->monomials[0] + 1, h, basis, n, 100000);
    EXPECT_EQ(serials(basis, count), c.expected);
  }
}

// Capacity counts what is left after the multiples are dropped, plus h. Here z divides neither x
// nor y, so three entries would be needed where two fit.
TEST_F(NQ_SUITE(Basis), UpdatFStopsWhenTheKeptEntriesFillTheCapacity) {
  Dpol *basis[4] = {lm(1, {1}), lm(2, {0, 1})};
  Dpol *h = lm(3, {0, 0, 1});
  // The exit happens in a child process, so basis still holds serials 1 and 2 for the calls below.
  EXPECT_EXIT(updatF(h->monomials[0] + 1, h, basis, 2, 2), testing::ExitedWithCode(3),
              "^Not enough memory to store the result \\(base\\) !\n$");
  // Room once a multiple has gone.
  Dpol *x = lm(4, {1});
  // The new x removes serial 1, which leaves y and one free cell: the result fits in the same
  // capacity of 2.
  EXPECT_EQ(updatF(x->monomials[0] + 1, x, basis, 2, 2), 2u);
  EXPECT_EQ(serials(basis, 2), "2 4");
  EXPECT_EQ(updatF(h->monomials[0] + 1, h, basis, 2, 3), 3u);
}

// Inserts random batches and checks after each one that the table is sorted and has neither lost
// nor doubled a polynomial. The two layouts, of 3 and 9 variables, give monomials of different
// lengths.
TEST_F(NQ_SUITE(Basis), ReductorsKeepTheTableLexicographicallyDecreasing) {
  const uint32_t seed = 4177;
  std::mt19937 rng(seed);
  for (uint32_t vars : {3u, 9u}) {
    relayout(0, vars);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " vars " << vars);
    std::vector<Dpol *> table(200), all;
    uint32_t len = 0;
    uint32_t serial = 1;
    while (len < 150) {
      std::vector<Dpol *> src;
      // A count of 0 occurs too and must leave the table as it was. The loop stops once 150 is
      // reached, so the length is at most 149 + 11 = 160, below the capacity of 200.
      const uint32_t count = rng() % 12;
      for (uint32_t i = 0; i < count; ++i) {
        Slots m(nb_of_variables);
        for (uint32_t &v : m)
          v = rng() % 3;
        src.push_back(lm(serial++, m));
      }
      const uint32_t before = len;
      reductors(table.data(), &len, src.data(), count, 200);
      ASSERT_EQ(len, before + count);
      all.insert(all.end(), src.begin(), src.end());
      // Exponents run only from 0 to 2, so equal monomials do turn up; the order is therefore
      // checked as not increasing rather than strictly decreasing.
      for (uint32_t i = 0; i + 1 < len; ++i)
        ASSERT_GE(slots_of(table[i]->monomials[0]), slots_of(table[i + 1]->monomials[0])) << i;
      // Both lists are sorted by pointer, which compares them as multisets whatever order the
      // table chose.
      std::vector<Dpol *> got(table.begin(), table.begin() + len), want = all;
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got, want);
    }
  }
}

// One cell always stays free: with capacity 8, 4 + 3 = 7 entries are accepted and 4 + 4 = 8 are
// fatal.
TEST_F(NQ_SUITE(Basis), ReductorsTableHoldsOneLessThanItsCapacity) {
  std::vector<Dpol *> src;
  for (uint32_t i = 0; i < 4; ++i)
    src.push_back(lm(i + 1, {i}));
  std::vector<Dpol *> table(8);
  uint32_t len = 0;
  reductors(table.data(), &len, src.data(), 2, 8);
  reductors(table.data(), &len, src.data() + 2, 2, 8);
  EXPECT_EQ(serials(table.data(), len), "4 3 2 1");
  uint32_t full = 4;
  EXPECT_EXIT(reductors(table.data(), &full, src.data(), 4, 8), testing::ExitedWithCode(3),
              "^Not enough memory for the table of reductors!\n$");
  // A length and count whose 32-bit sum wraps are refused as well.
  uint32_t huge = 0xFFFFFFFFu;
  // 0xFFFFFFFF + 2 is 1 in 32 bits, which would pass a plain comparison with the capacity.
  EXPECT_EXIT(reductors(table.data(), &huge, src.data(), 2, 8), testing::ExitedWithCode(3),
              "table of reductors");
  reductors(table.data(), &len, src.data(), 3, 8);
  EXPECT_EQ(len, 7u);
}

// Looks for a table entry among the first k whose variables all divide p's leading monomial. The
// exponent of the homogenising slot in the divisor is left out of the comparison.
TEST_F(NQ_SUITE(Basis), IsReducibleIgnoresTheDivisorsHomogenisingSlot) {
  struct Case {
    Slots p;
    std::vector<Slots> table;
    uint32_t k;
    int expected;
  };
  const Case cases[] = {
      {{2, 1}, {{0, 0, 1}, {1, 1}}, 2, 1},
      {{2, 1}, {{0, 0, 1}, {1, 1}}, 1, 0}, // only the first k entries
      {{2, 1}, {}, 0, 0},
      {{2}, {{1, 0, 0, 3}}, 1, 1},    // x h^3 reduces x^2
      {{0, 1, 0, 1}, {{0, 1}}, 1, 1}, // the reduced one keeps its homogenising slot
      {{1, 1}, {{1, 2}}, 1, 0},
  };
  int k = 0;
  for (const Case &c : cases) {
    std::vector<Dpol *> table;
    for (const Slots &m : c.table)
      table.push_back(lm(1, m));
    Dpol *p = lm(2, c.p);
    // Kept for the check after the call, which would catch a divisor whose homogenising slot was
    // altered for the comparison and not put back.
    const Slots before = table.empty() ? Slots{} : slots_of(table[0]->monomials[0]);
    EXPECT_EQ(is_reducible(p, table.data(), c.k), c.expected) << "case " << k++;
    if (!table.empty()) {
      EXPECT_EQ(slots_of(table[0]->monomials[0]), before); // the divisor is left as it was
    }
  }
  // Nine variables: the homogenising slot sits in a later word.
  relayout(0, 9);
  // The tenth exponent is now the homogenising one. The divisor needs the ninth variable: p has it
  // and is reducible without any h, while q matches h^4 but lacks that variable.
  Dpol *d = lm(1, {0, 0, 0, 0, 0, 0, 0, 0, 1, 4});
  Dpol *p = lm(2, {1, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(is_reducible(p, &d, 1), 1);
  Dpol *q = lm(3, {1, 0, 0, 0, 0, 0, 0, 0, 0, 4});
  EXPECT_EQ(is_reducible(q, &d, 1), 0);
}

// The result is 1 when the first k exponents are all zero, so k = 0 accepts any monomial. A lone
// exponent in the eighth slot passes for k = 7 and fails for k = 8.
TEST_F(NQ_SUITE(Basis), IsEliminatedLooksAtTheFirstKSlots) {
  relayout(0, 9);
  struct Case {
    Slots m;
    uint32_t k;
    int expected;
  };
  const Case cases[] = {
      {{1}, 0, 1},
      {{1}, 1, 0},
      {{0, 2}, 1, 1},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 7, 1},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 8, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 8, 1}, // k ends a word of the modular build
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 9, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 9, 1},
  };
  int n = 0;
  for (const Case &c : cases) {
    Dpol *p = lm(1, c.m);
    // The second argument tells whether the pointer starts at the header word (1) or directly at
    // the exponents (0); both forms must agree.
    EXPECT_EQ(is_eliminated_Expos(p->monomials[0], 1, c.k), c.expected) << "case " << n;
    EXPECT_EQ(is_eliminated_Expos(p->monomials[0] + 1, 0, c.k), c.expected) << "case " << n;
    ++n;
  }
  // A null monomial counts as free of the first block.
  EXPECT_EQ(is_eliminated_Expos(nullptr, 1, 3), 1);
}

// A polynomial stays only if none of its terms contains a first-block variable; the kept ones move
// to the front in their old order and their number is returned. A polynomial without terms stays
// as well.
TEST_F(NQ_SUITE(Basis), RestrictionKeepsThePolynomialsFreeOfTheFirstBlock) {
  relayout(1, 3); // x | y z
  Dpol *polys[] = {
      poly(1, {{0, 1}, {0, 0, 1}}), // y + z
      poly(2, {{1, 1}, {0, 0, 1}}), // x y + z
      poly(3, {{0, 2}, {1}}),       // y^2 + x: the last term has x
      poly(4, {}),                  // no terms
      poly(5, {{0, 0, 1, 1}}),      // z h
  };
  NQ(want_quiet) = 0;
  test_host::clear();
  EXPECT_EQ(restriction(polys, 5), 3u);
  EXPECT_EQ(serials(polys, 3), "1 4 5");
  EXPECT_EQ(test_host::captured(), "\nRestriction a 3 pols\n");

  test_host::clear();
  EXPECT_EQ(restriction(polys, 0), 0u);
  EXPECT_EQ(test_host::captured(), "\nRestriction a 0 pols\n");

  NQ(want_quiet) = 1;
  test_host::clear();
  Dpol *all[] = {poly(6, {{1}}), poly(7, {{0, 1}})};
  // With var_second_block at 0 nothing is filtered, so even the polynomial x is kept.
  var_second_block = 0;
  EXPECT_EQ(restriction(all, 2), 2u);
  EXPECT_EQ(serials(all, 2), "6 7");
  EXPECT_EQ(test_host::captured(), "");
}

// Cuts p in place after the leading terms that share one first-block monomial and returns p, or
// null if fewer than two terms remain. For x^2, x^2 h, xy, x^2 the run ends at xy, so n becomes 2
// although x^2 comes back later. With y^2 + y the leading term has no x, so the result is null and
// n is untouched.
TEST_F(NQ_SUITE(Basis), CoeffDpolKeepsTheLeadingRunOfOneFirstBlockMonomial) {
  relayout(1, 3); // x | y z
  struct Case {
    std::vector<Slots> terms;
    bool returned;
    uint32_t n_after;
  };
  const Case cases[] = {
      {{{1, 1}}, false, 1},                        // fewer than two terms
      {{{0, 2}, {0, 1}}, false, 2},                // leading monomial free of x
      {{{1, 1}, {1, 0, 1}}, true, 2},              // all terms agree on x
      {{{1, 1}, {0, 0, 1}}, false, 1},             // shortened to one term: none
      {{{2}, {2, 0, 0, 1}, {1, 1}, {2}}, true, 2}, // stops at the first that differs
  };
  int k = 0;
  for (const Case &c : cases) {
    Dpol *p = poly(1, c.terms);
    Dpol *r = coeff_Dpol(p);
    EXPECT_EQ(r, c.returned ? p : nullptr) << "case " << k;
    EXPECT_EQ(p->n, c.n_after) << "case " << k;
    ++k;
  }
}

#if NORQ_INT
// The missing degree is added to the homogenising slot: x^2 + y + 1 becomes x^2 + y h + h^2 and
// the call returns 2.
TEST_F(NQ_SUITE(Basis), HomogenousDpolLiftsEveryTermToTheLargestDegree) {
  Dpol *p = poly(1, {{2}, {0, 1}, {}}); // x^2 + y + 1
  EXPECT_EQ(homogenous_Dpol(p), 2u);
  const Slots expected[] = {{2, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 2}};
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(slots_of(p->monomials[i]), expected[i]) << i;
  // x h^2 has degree 3, so y is lifted to y h^2.
  Dpol *q = poly(2, {{1, 0, 0, 2}, {0, 1}}); // the homogenising slot counts in the degree
  EXPECT_EQ(homogenous_Dpol(q), 3u);
  EXPECT_EQ(slots_of(q->monomials[1]), (Slots{0, 1, 0, 2}));
  EXPECT_EQ(homogenous_Dpol(poly(3, {})), 0u);
}

// Raising a shared monomial in place would change q and could raise y twice through p, so a term
// that needs lifting must get its own copy.
TEST_F(NQ_SUITE(Basis), HomogenousDpolRaisesACopyOfASharedMonomial) {
  // y is shared by two terms of p and by q, as results share the monomials of the monomial table.
  Dpol *p = poly(1, {{2}, {0, 1}, {}}); // x^2 + y + 1
  Dpol *q = poly(2, {{0, 1}});
  uint64_t *y = p->monomials[1];
  q->monomials[0] = y;
  p->monomials[2] = y; // x^2 + 2y
  uint64_t *x2 = p->monomials[0];
  EXPECT_EQ(homogenous_Dpol(p), 2u);
  EXPECT_EQ(slots_of(p->monomials[1]), (Slots{0, 1, 0, 1}));
  EXPECT_EQ(slots_of(p->monomials[2]), (Slots{0, 1, 0, 1}));
  EXPECT_EQ(slots_of(y), (Slots{0, 1, 0, 0})) << "the shared monomial is left as it was";
  EXPECT_EQ(q->monomials[0], y);
  EXPECT_EQ(p->monomials[0], x2) << "a term already of the largest degree keeps its monomial";
}

// is_a_power_Expos accepts a monomial with at most one nonzero exponent among the first k slots,
// hence also the constant and a null pointer; the homogenising slot lies beyond k = 9 and does not
// count.
TEST_F(NQ_SUITE(Basis), IsAPowerAndLengthProba) {
  relayout(0, 9);
  struct Case {
    Slots m;
    uint32_t k;
    int expected;
  };
  const Case cases[] = {
      {{1, 1}, 0, 1},
      {{1, 1}, 1, 1},
      {{1, 1}, 2, 0},
      {{0, 0, 3}, 9, 1},
      {{0, 0, 0, 0, 1, 0, 0, 0, 1}, 9, 0},
      {{0, 0, 0, 0, 1, 0, 0, 0, 1}, 8, 1},
      {{}, 9, 1},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 9, 1},
  };
  int n = 0;
  for (const Case &c : cases)
    EXPECT_EQ(is_a_power_Expos(lm(1, c.m)->monomials[0], c.k), c.expected) << "case " << n++;
  EXPECT_EQ(is_a_power_Expos(nullptr, 4), 1);

  const uint32_t words[] = {0, 5, 0, 0xFFFFFFFFu, 1};
  // length_proba counts the nonzero words among the first n: 5, 0xFFFFFFFF and 1 make three.
  EXPECT_EQ(length_proba(words, 5), 3u);
  EXPECT_EQ(length_proba(words, 1), 0u);
  EXPECT_EQ(length_proba(words, 0), 0u);
}
#endif

// Messages are switched on so that an empty capture shows mark_useless to be silent by itself,
// whichever flag it gets.
TEST_F(NQ_SUITE(Basis), ExportedHooksDoNothing) {
  NQ(want_quiet) = 0;
  NQ(mark_useless)(1, 17);
  NQ(mark_useless)(0, 18);
  EXPECT_EQ(NQ(is_useful)(), 1);
  EXPECT_EQ(NQ(scheduler)(), 0);
  EXPECT_EQ(test_host::captured(), "");
}

} // namespace
