// Monomials: variable layout, slot access, word-wise products and divisibility, the two monomial orders
// (checked also against a slot-by-slot reference), and the operations that take pool cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/dpol.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/pools.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

constexpr uint32_t spw = Traits::slots_per_word;
constexpr uint32_t slot_max = static_cast<uint32_t>(slot_value_mask);

class NQ_SUITE(Monomials) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_ = {var_second_block, nb_of_affine_variables,    real_nb_of_affine_variables,
              nb_of_variables,  nb_of_blocks_of_variables, max_nb_of_variables,
              sz_Expos};
    saved_lexico_ = want_Lexico;
    saved_quiet_ = NQ(want_quiet);
    test_host::clear();
  }
  void TearDown() override {
    var_second_block = saved_[0];
    nb_of_affine_variables = saved_[1];
    real_nb_of_affine_variables = saved_[2];
    nb_of_variables = saved_[3];
    nb_of_blocks_of_variables = saved_[4];
    max_nb_of_variables = saved_[5];
    sz_Expos = saved_[6];
    want_Lexico = saved_lexico_;
    NQ(want_quiet) = saved_quiet_;
    NQ(reset_memory_internal)(0);
  }

  // A monomial with header from the pool holding the given slots; returns its exponents.
  static Expos *mono(const std::vector<uint32_t> &slots) {
    Expos *a = zero_Expos();
    for (uint32_t i = 0; i < slots.size(); ++i)
      NQ(ranger_Expos)(a, slots[i], i);
    return a;
  }
  // The same, homogenised to degree d through slot n = nb_of_affine_variables.
  static Expos *homog(const std::vector<uint32_t> &slots, uint32_t d) {
    Expos *a = mono(slots);
    NQ(ranger_Expos)(a, d - TotalDegree(a), nb_of_affine_variables);
    return a;
  }
  static std::vector<uint32_t> slots_of(const Expos *a) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; i <= max_nb_of_variables; ++i)
      s.push_back(extraire_Expos(a, i));
    return s;
  }

  std::vector<uint32_t> saved_;
  int32_t saved_lexico_ = 0;
  int saved_quiet_ = 0;
};

TEST_F(NQ_SUITE(Monomials), LayoutRoundsTheSlotsUpToWholeWords) {
  struct Case {
    uint32_t b, m, words;
  };
  // n + 1 slots, spw slots per word.
  const Case cases[] = {
      {0, 0, 1},       {0, spw - 1, 1},     {2, spw - 3, 1}, {0, spw, 2},
      {3, spw - 2, 2}, {1, 2 * spw - 2, 2}, {0, 2 * spw, 3}, {40, 60, (101 + spw - 1) / spw}};
  for (const Case &c : cases) {
    set_variable_layout(c.b, c.m);
    SCOPED_TRACE(std::to_string(c.b) + "+" + std::to_string(c.m));
    EXPECT_EQ(var_second_block, c.b);
    EXPECT_EQ(nb_of_affine_variables, c.b + c.m);
    EXPECT_EQ(real_nb_of_affine_variables, c.b + c.m);
    EXPECT_EQ(nb_of_variables, c.b + c.m + 1);
    EXPECT_EQ(nb_of_blocks_of_variables, c.words);
    EXPECT_EQ(max_nb_of_variables, spw * c.words - 1);
    EXPECT_EQ(sz_Expos, 8 + 8 * c.words);
  }
}

TEST_F(NQ_SUITE(Monomials), SetExposKeepsTheBlockAndReportsItUnlessQuietOrLexicographic) {
  var_second_block = 2;
  NQ(want_quiet) = 0;
  want_Lexico = 0;
  set_Expos(5);
  EXPECT_EQ(var_second_block, 2u);
  EXPECT_EQ(nb_of_variables, 6u);
  EXPECT_EQ(test_host::captured(), "Blocks 2 3\n");

  test_host::clear();
  NQ(want_quiet) = 1;
  set_Expos(5);
  EXPECT_EQ(test_host::captured(), "");

  NQ(want_quiet) = 0;
  want_Lexico = 1;
  set_Expos(7);
  EXPECT_EQ(var_second_block, 6u);
  EXPECT_EQ(nb_of_affine_variables, 7u);
  EXPECT_EQ(test_host::captured(), "");
}

TEST_F(NQ_SUITE(Monomials), LexicographicLayoutWithoutVariablesHasNoFirstBlock) {
  want_Lexico = 1;
  set_Expos(0);
  // A first block of n - 1 variables would wrap to 2^32 - 1 and send the order past the exponents.
  EXPECT_EQ(var_second_block, 0u);
  Expos *one = zero_Expos(), *h = zero_Expos();
  NQ(ranger_Expos)(h, 1, 0);
  // Only the homogenising slot is left: reverse lexicographic in the first kind, degree in the second.
  EXPECT_EQ(comp_Expos(h, one), -1);
  EXPECT_EQ(comp5_Expos(h, one), 1);
}

TEST_F(NQ_SUITE(Monomials), SlotsAreWrittenTruncatedAndAddedWithoutCarry) {
  set_variable_layout(0, 2 * spw);
  Expos *a = zero_Expos();
  EXPECT_EQ(a[-1], 0u); // header cleared
  EXPECT_TRUE(is_null_Expos(a));
  for (uint32_t i : {0u, spw - 1, spw, max_nb_of_variables}) {
    NQ(ranger_Expos)(a, slot_max + 1 + 5, i); // truncated to the slot width
    EXPECT_EQ(extraire_Expos(a, i), 5u);
    NQ(ranger_add_Expos)(a, slot_max, i); // 5 + max wraps to 4, neighbours untouched
    EXPECT_EQ(extraire_Expos(a, i), 4u);
  }
  std::vector<uint32_t> expect(max_nb_of_variables + 1, 0);
  for (uint32_t i : {0u, spw - 1, spw, max_nb_of_variables})
    expect[i] = 4;
  EXPECT_EQ(slots_of(a), expect);
  // Slot i is the i-th byte or half-word in memory order.
  ExpoSlot raw[spw];
  std::memcpy(raw, a, sizeof raw);
  EXPECT_EQ(raw[spw - 1], 4u);
  EXPECT_EQ(raw[1], 0u);
  EXPECT_EQ(set_null_Expos(a), a);
  EXPECT_TRUE(is_null_Expos(a));
}

TEST_F(NQ_SUITE(Monomials), AssignExposKeepsTheLowSlotBits) {
  set_variable_layout(0, 3);
  const int32_t values[] = {3, 0, 258};
  Expos *a = NQ(assign_expos)(values, 3);
  EXPECT_EQ(extraire_Expos(a, 0), 3u);
  EXPECT_EQ(extraire_Expos(a, 1), 0u);
  EXPECT_EQ(extraire_Expos(a, 2), Traits::is_int ? 258u : 2u);
  EXPECT_EQ(extraire_Expos(a, 3), 0u);
}

TEST_F(NQ_SUITE(Monomials), SetExposFillsTheAffineSlotsOfATerm) {
  set_variable_layout(1, 2);
  uint64_t *monomials[2] = {nullptr, nullptr};
  auto *p = static_cast<Dpol *>(NQ(alloc)(sizeof(Dpol) + sizeof(Residue *)));
  p->n = 2;
  p->monomials = monomials;
  const ExpoSlot e[4] = {7, 0, 9, 99}; // the fourth is past the affine variables
  NQ(set_expos)(p, 1, e);
  ASSERT_NE(monomials[1], nullptr);
  EXPECT_EQ(slots_of(monomials[1])[0], 7u);
  EXPECT_EQ(extraire_Expos(monomials[1], 2), 9u);
  EXPECT_EQ(extraire_Expos(monomials[1], 3), 0u);
  EXPECT_EQ(monomials[0], nullptr);
}

TEST_F(NQ_SUITE(Monomials), ProductAndEquality) {
  set_variable_layout(0, 2 * spw + 1);
  Expos *m = mono({1, 2, 0, 3});
  Expos *e = mono({0, 5, 7});
  NQ(ranger_Expos)(m, 9, max_nb_of_variables);
  NQ(ranger_Expos)(e, 1, spw);
  Expos *d = zero_Expos();
  add_Expos(d, m, e);
  std::vector<uint32_t> expect = slots_of(m);
  for (uint32_t i = 0; i <= max_nb_of_variables; ++i)
    expect[i] += extraire_Expos(e, i);
  EXPECT_EQ(slots_of(d), expect);
  EXPECT_TRUE(NQ(eq_Expos3)(d, m, e));
  EXPECT_TRUE(NQ(eq_Expos3)(d, e, m));
  EXPECT_FALSE(NQ(eq_Expos3)(d, m, m));
  EXPECT_FALSE(eq_Expos(d, m));
  Expos *d2 = mono(expect);
  EXPECT_TRUE(eq_Expos(d, d2));
  NQ(ranger_add_Expos)(d2, 1, max_nb_of_variables); // differs only in the last word
  EXPECT_FALSE(eq_Expos(d, d2));
  EXPECT_FALSE(NQ(eq_Expos3)(d2, m, e));
}

TEST_F(NQ_SUITE(Monomials), DivisibilityTestsEveryWordWithTheSlotTopMask) {
  // Three words: a's slots all 3 (its degree stays far below the bound).
  set_variable_layout(0, 3 * spw - 1);
  Expos *a = mono(std::vector<uint32_t>(3 * spw, 3));
  // b = a with one slot changed by delta (b divides a exactly when delta <= 0).
  struct Case {
    uint32_t slot;
    int delta;
  };
  const Case cases[] = {
      {0, 1},       {spw - 1, 1},  {spw, 1},          {2 * spw - 1, 1}, {3 * spw - 1, 1},
      {spw - 1, 0}, {spw - 1, -3}, {3 * spw - 1, -1}, {spw / 2, 1},     {spw / 2, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " delta " + std::to_string(c.delta));
    Expos *b = mono(std::vector<uint32_t>(3 * spw, 3));
    NQ(ranger_Expos)(b, 3 + c.delta, c.slot);
    const int divides = c.delta <= 0;
    EXPECT_EQ(is_sub_Expos1(a, b), divides);
    Expos *q = zero_Expos();
    set_null_Expos(q);
    std::fill(q, q + nb_of_blocks_of_variables, ~uint64_t{0});
    EXPECT_EQ(NQ(is_sub_in_place_Expos)(a, b, q), divides);
    const uint32_t fail_word = c.slot / spw;
    for (uint32_t w = 0; w < nb_of_blocks_of_variables; ++w) {
      if (divides || w < fail_word)
        EXPECT_EQ(q[w], a[w] - b[w]) << "word " << w;
      else
        EXPECT_EQ(q[w], ~uint64_t{0}) << "word " << w << " written past the failing word";
    }
  }
  // A borrow out of a failing slot does not hide the failure, and 1 divides everything.
  Expos *b = mono({4});
  Expos *c = mono({0, 1});
  EXPECT_FALSE(is_sub_Expos1(c, b));
  Expos *one = zero_Expos();
  EXPECT_TRUE(is_sub_Expos1(a, one));
  EXPECT_TRUE(is_sub_Expos1(one, one));
  EXPECT_FALSE(is_sub_Expos1(one, a));
}

TEST_F(NQ_SUITE(Monomials), DivisibilityAgreesWithSlotComparisonAtTheTopOfTheRange) {
  // Exponents up to the largest the bound allows (127 or 32767), where a wrong mask would fail.
  set_variable_layout(0, 2 * spw - 1);
  const uint32_t top = Traits::max_input_exponent;
  const uint32_t seed = 20240611;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> pick(0, 3);
  const uint32_t near[] = {0, 1, top - 1, top};
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint32_t> sa(2 * spw), sb(2 * spw);
    bool divides = true;
    for (uint32_t i = 0; i < 2 * spw; ++i) {
      sa[i] = near[pick(rng)];
      sb[i] = near[pick(rng)];
      divides = divides && sb[i] <= sa[i];
    }
    Expos *a = mono(sa), *b = mono(sb);
    ASSERT_EQ(is_sub_Expos1(a, b), divides ? 1 : 0) << "seed " << seed << " round " << round;
    Expos q[8];
    ASSERT_EQ(NQ(is_sub_in_place_Expos)(a, b, q), divides ? 1 : 0) << "seed " << seed;
    NQ(kill_Expos)(a - 1);
    NQ(kill_Expos)(b - 1);
  }
}

TEST_F(NQ_SUITE(Monomials), QuotientCellIsGivenBackWhenTheQuotientIsOne) {
  set_variable_layout(0, 3);
  Expos *a = mono({2, 1, 0, 1});
  Expos *b = mono({1, 1, 0, 1});
  Expos *q = nil_or_sub_Expos(a, b);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(slots_of(q), slots_of(mono({1})));
  // a / a: null, and the pool hands out next the cell it would have handed out before the call.
  uint64_t *probe = NQ(new_Expos)();
  NQ(kill_Expos)(probe);
  EXPECT_EQ(nil_or_sub_Expos(a, a), nullptr);
  EXPECT_EQ(NQ(new_Expos)(), probe);
}

TEST_F(NQ_SUITE(Monomials), LcmIsTheSlotWiseMaximumOverTheWholeSlotRange) {
  set_variable_layout(0, 2);
  Expos *q = NQ(lcm_Expos)(mono({2, 1}), mono({1, 3}));
  EXPECT_EQ(extraire_Expos(q, 0), 2u);
  EXPECT_EQ(extraire_Expos(q, 1), 3u);
  EXPECT_EQ(extraire_Expos(q, 2), 0u);

  set_variable_layout(0, 2 * spw - 1);
  const uint32_t seed = 7;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> any(0, slot_max);
  const uint32_t edges[] = {0, 1, slot_max / 2, slot_max / 2 + 1, slot_max - 1, slot_max};
  for (int round = 0; round < 1000; ++round) {
    std::vector<uint32_t> sa(2 * spw), sb(2 * spw), mx(2 * spw);
    for (uint32_t i = 0; i < 2 * spw; ++i) {
      sa[i] = round % 2 ? any(rng) : edges[any(rng) % 6];
      sb[i] = round % 2 ? any(rng) : edges[any(rng) % 6];
      mx[i] = std::max(sa[i], sb[i]);
    }
    Expos *l = NQ(lcm_Expos)(mono(sa), mono(sb));
    ASSERT_EQ(slots_of(l), mx) << "seed " << seed << " round " << round;
  }
}

TEST_F(NQ_SUITE(Monomials), TotalDegreeOfAHomogenisedTermIsThePolynomialDegree) {
  set_variable_layout(2, 2 * spw);
  Expos *a = homog({1, 0, 2, 0, 3}, 11);
  EXPECT_EQ(TotalDegree(a), 11u);
  EXPECT_EQ(extraire_Expos(a, nb_of_affine_variables), 5u);
  EXPECT_EQ(TotalDegree(nullptr), 0u);
  EXPECT_EQ(first_block_degree(a), 1u);
#if !NORQ_INT
  EXPECT_EQ(RestrictTotalDegree(a), 1u);
  EXPECT_EQ(RestrictTotalDegree(nullptr), 0u);
  var_second_block = 0;
  EXPECT_EQ(RestrictTotalDegree(a), 0u);
#endif
}

// Slot-by-slot reference of both orders.
int reference_compare(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, uint32_t bl,
                      uint32_t nv, bool second_kind) {
  auto sum = [](const std::vector<uint32_t> &v, uint32_t lo, uint32_t hi) {
    uint32_t s = 0;
    for (uint32_t i = lo; i < hi; ++i)
      s += v[i];
    return s;
  };
  if (bl >= 1) {
    const uint32_t da = sum(a, 0, bl), db = sum(b, 0, bl);
    if (da != db)
      return da > db ? 1 : -1;
    for (uint32_t i = bl; i-- > 0;)
      if (a[i] != b[i])
        return a[i] > b[i] ? -1 : 1;
  }
  if (second_kind) {
    const uint32_t da = sum(a, bl, nv), db = sum(b, bl, nv);
    if (da != db)
      return da > db ? 1 : -1;
  }
  for (uint32_t i = nv; i-- > bl;)
    if (a[i] != b[i])
      return a[i] > b[i] ? -1 : 1;
  return 0;
}

TEST_F(NQ_SUITE(Monomials), DegreeReverseLexicographicWithoutABlock) {
  set_variable_layout(0, 3); // x, y, z, homogenising slot h
  // Degree 2: x carries h^1.
  Expos *xy = homog({1, 1, 0}, 2), *zz = homog({0, 0, 2}, 2), *xx = homog({2, 0, 0}, 2);
  Expos *yz = homog({0, 1, 1}, 2), *x = homog({1, 0, 0}, 2), *yy = homog({0, 2, 0}, 2);
  for (auto *cmp : {&comp_Expos, &comp5_Expos}) {
    EXPECT_EQ(cmp(xy, zz), 1);
    EXPECT_EQ(cmp(zz, xy), -1);
    EXPECT_EQ(cmp(xx, yz), 1);
    EXPECT_EQ(cmp(x, yy), -1);
    EXPECT_EQ(cmp(yy, x), 1);
    EXPECT_EQ(cmp(xy, xy), 0);
  }
  // Unhomogenised monomials of different degree: only the second kind compares the degree first.
  Expos *z3 = mono({0, 0, 3}), *x1 = mono({1});
  EXPECT_EQ(comp5_Expos(z3, x1), 1);
  EXPECT_EQ(comp_Expos(z3, x1), -1);
}

TEST_F(NQ_SUITE(Monomials), EliminatedBlockDominates) {
  set_variable_layout(1, 1); // x eliminated, then y
  const std::vector<std::vector<uint32_t>> with_x = {{1, 0}, {1, 5}, {2, 0}, {1, 9, 3}};
  const std::vector<std::vector<uint32_t>> without_x = {{0, 0}, {0, 1}, {0, 40}, {0, 20, 30}};
  for (const auto &a : with_x)
    for (const auto &b : without_x) {
      EXPECT_EQ(comp_Expos(mono(a), mono(b)), 1);
      EXPECT_EQ(comp5_Expos(mono(a), mono(b)), 1);
      EXPECT_EQ(comp_Expos(mono(b), mono(a)), -1);
      EXPECT_EQ(comp5_Expos(mono(b), mono(a)), -1);
    }
  // Equal monomials: 0 in both orders, equal, and each divides the other.
  Expos *a = mono({1, 9, 3}), *b = mono({1, 9, 3});
  EXPECT_EQ(comp_Expos(a, b), 0);
  EXPECT_EQ(comp5_Expos(a, b), 0);
  EXPECT_TRUE(eq_Expos(a, b));
  EXPECT_TRUE(is_sub_Expos1(a, b));
  EXPECT_TRUE(is_sub_Expos1(b, a));
}

TEST_F(NQ_SUITE(Monomials), BothOrdersAgreeWithASlotBySlotReference) {
  const uint32_t seed = 1234567;
  std::mt19937 rng(seed);
  // Block boundaries inside a word, on a word boundary, and past the first word.
  struct Layout {
    uint32_t b, m;
  };
  const Layout layouts[] = {{0, 2},     {0, spw - 1}, {0, 2 * spw + 3}, {1, 2},       {spw - 1, 3},
                            {spw, spw}, {spw + 1, 2}, {3, 2 * spw},     {2 * spw, 1}, {2 * spw - 1, 0}};
  for (const Layout &lay : layouts) {
    set_variable_layout(lay.b, lay.m);
    const uint32_t nv = nb_of_variables;
    for (int round = 0; round < 600; ++round) {
      // Small exponents make ties in degrees and in slots frequent.
      std::uniform_int_distribution<uint32_t> e(0, round % 3 == 0 ? 1 : 3);
      std::vector<uint32_t> sa(nv), sb(nv);
      for (uint32_t i = 0; i < nv; ++i) {
        sa[i] = e(rng);
        sb[i] = round % 5 == 0 ? sa[i] : e(rng);
      }
      if (round % 7 == 0 && nv > 1)
        sb[rng() % nv] = sa[rng() % nv];
      Expos *a = mono(sa), *b = mono(sb);
      const std::string where = "seed " + std::to_string(seed) + " layout " + std::to_string(lay.b) + "+" +
                                std::to_string(lay.m) + " round " + std::to_string(round);
      ASSERT_EQ(comp_Expos(a, b), reference_compare(sa, sb, lay.b, nv, false)) << where;
      ASSERT_EQ(comp5_Expos(a, b), reference_compare(sa, sb, lay.b, nv, true)) << where;
      ASSERT_EQ(comp5_Expos(b, a), -comp5_Expos(a, b)) << where;
      NQ(kill_Expos)(a - 1);
      NQ(kill_Expos)(b - 1);
    }
  }
}

TEST_F(NQ_SUITE(Monomials), FirstBlockCopyAndEquality) {
  struct Case {
    uint32_t b, m;
  };
  const Case cases[] = {{0, 3}, {2, 3}, {spw, 2}, {spw + 2, spw}};
  for (const Case &c : cases) {
    set_variable_layout(c.b, c.m);
    SCOPED_TRACE("block " + std::to_string(c.b));
    std::vector<uint32_t> s(nb_of_variables);
    for (uint32_t i = 0; i < s.size(); ++i)
      s[i] = i + 1;
    Expos *h = mono(s) - 1;
    Expos *d = mono(std::vector<uint32_t>(nb_of_variables, 9));
    copy_block1_Expos(d, h);
    std::vector<uint32_t> expect(max_nb_of_variables + 1, 0);
    for (uint32_t i = 0; i < c.b; ++i)
      expect[i] = i + 1;
    EXPECT_EQ(slots_of(d), expect);
    EXPECT_TRUE(equal_block1_Expos(h, d));
    // A change after the first block leaves the blocks equal; one inside it does not.
    NQ(ranger_add_Expos)(d, 1, c.b);
    EXPECT_TRUE(equal_block1_Expos(h, d));
    if (c.b > 0) {
      NQ(ranger_add_Expos)(d, 1, c.b - 1);
      EXPECT_FALSE(equal_block1_Expos(h, d));
    }
  }
}

TEST_F(NQ_SUITE(Monomials), SortAndCopyMonomialsByAddress) {
  set_variable_layout(0, 3);
  Expos *h1 = NQ(new_heap_Expos)(), *h2 = NQ(new_heap_Expos)(), *h3 = NQ(new_heap_Expos)();
  for (Expos *h : {h1, h2, h3}) {
    set_null_Expos(h + 1);
    h[0] = 0;
  }
  h2[0] = 42;
  NQ(ranger_Expos)(h2 + 1, 5, 1);
  Expos *places[6] = {h3, h1, h2, h1, h3, h2};
  Expos **refs[6];
  for (int i = 0; i < 6; ++i)
    refs[i] = &places[i];
  sort_Expos_Adresses(refs, 6);
  for (int i = 1; i < 6; ++i)
    EXPECT_LE(reinterpret_cast<uintptr_t>(*refs[i - 1]), reinterpret_cast<uintptr_t>(*refs[i]));
  Expos *place = h2;
  in_place_copy_Expos(&place);
  EXPECT_NE(place, h2);
  EXPECT_EQ(place[0], 42u);
  EXPECT_EQ(extraire_Expos(place + 1, 1), 5u);
  EXPECT_TRUE(eq_Expos(place + 1, h2 + 1));
}

} // namespace
