// Exact layouts, order examples and the per-variable operations of the three monomial types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/policies.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

TEST(MonomialLayouts, BigDexpWordsAndSlots) {
  struct Case {
    unsigned n, words;
  };
  // A degree lane and one 16-bit lane per variable, four lanes to a word, give n / 4 + 1 words: 3
  // variables fill one word exactly, 4 start a second, 7 fill it and 8 start a third. No variables
  // means no words, not even for the degree.
  for (const Case c : {Case{0, 0}, Case{3, 1}, Case{4, 2}, Case{7, 2}, Case{8, 3}}) {
    set_nb_var_BigDexp(c.n);
    EXPECT_EQ(internal_nb_dbl_block_BigDexp, c.words) << c.n;
    EXPECT_EQ(size_memory_buf_BigDexp(), 2 * c.n);
  }
  set_nb_var_BigDexp(3);
  // x0^2*x2: degree, then variables 2, 1, 0 from the top.
  EXPECT_EQ(mono<BigDexpPolicy>({2, 0, 1})[0], 0x0003000100000002ull);
  const auto x0x2 = mono<BigDexpPolicy>({1, 0, 1}), x1x2 = mono<BigDexpPolicy>({0, 1, 1});
  const auto x0sq = mono<BigDexpPolicy>({2, 0, 0});
  // Both have degree 2, so the last differing variable decides and the smaller exponent wins: x1
  // has 0 against 1 here, x2 has 0 against 1 in the next line.
  EXPECT_EQ(compare_BigDexp(x0x2.data(), x1x2.data()), 1);
  EXPECT_EQ(compare_BigDexp(x0sq.data(), x0x2.data()), 1);
  // rev_greater: the larger word counts as greater at equal degree, the larger degree always.
  EXPECT_EQ(rev_greater_BigDexp(x0x2.data(), x1x2.data()), -1);
  const auto x0 = mono<BigDexpPolicy>({1, 0, 0});
  EXPECT_EQ(rev_greater_BigDexp(x0x2.data(), x0.data()), 1);
  EXPECT_EQ(lex_greater_BigDexp(x0x2.data(), x1x2.data()), 1);
  EXPECT_EQ(greater2_BigDexp(x0x2.data(), x1x2.data()), -1);
  const auto a = mono<BigDexpPolicy>({2, 1, 0}), b = mono<BigDexpPolicy>({1, 1, 0});
  // The first argument is the multiple and the second the divisor: {2, 1, 0} covers {1, 1, 0},
  // whereas {1, 1, 0} lacks the second x0 that x0sq needs.
  EXPECT_TRUE(is_sub_BigDexp(a.data(), b.data()));
  EXPECT_FALSE(is_sub_BigDexp(b.data(), x0sq.data()));
}

TEST(MonomialLayouts, BigLexpLanes) {
  set_nb_var_BigLexp(5);
  // This type has no degree lane, so five exponents take (5 - 1) / 4 + 1 = 2 words, and variable 4
  // sits alone at the top of the second.
  EXPECT_EQ(internal_nb_dbl_block_BigLexp, 2u);
  const auto x4 = mono<BigLexpPolicy>({0, 0, 0, 0, 7});
  EXPECT_EQ(x4[0], 0u);
  EXPECT_EQ(x4[1], uint64_t{7} << 48);
  const auto m = mono<BigLexpPolicy>({1, 2, 3, 4, 5});
  EXPECT_EQ(m[0], 0x0001000200030004ull);
  // Variable 0 occupies the highest lane, so its exponent 1 outweighs 1000 in variable 1. The two
  // reversed comparisons give the opposite sign for the same pair.
  const auto x0 = mono<BigLexpPolicy>({1, 0, 0, 0, 0}), x1 = mono<BigLexpPolicy>({0, 1000, 0, 0, 0});
  EXPECT_EQ(lex_greater_BigLexp(x0.data(), x1.data()), 1);
  EXPECT_EQ(rev_greater_BigLexp(x0.data(), x1.data()), -1);
  EXPECT_EQ(greater2_BigLexp(x0.data(), x1.data()), -1);
  // Mirror: variable i takes the exponent of variable n-1-i, spare lanes stay 0.
  auto r = m;
  mirror_BigLexp(r.data());
  EXPECT_EQ(r, mono<BigLexpPolicy>({5, 4, 3, 2, 1}));
  EXPECT_EQ(r[1] & 0x0000FFFFFFFFFFFFull, 0u);
  // With no variables there are no words to read, so null pointers are valid here: the comparison
  // finds equality, the monomial counts as the unit and has no main variable.
  set_nb_var_BigLexp(0);
  EXPECT_EQ(internal_nb_dbl_block_BigLexp, 0u);
  EXPECT_EQ(lex_greater_BigLexp(nullptr, nullptr), 0);
  EXPECT_TRUE(null_BigLexp(nullptr));
  EXPECT_EQ(mainVariable_BigLexp(nullptr), -1);
}

TEST(MonomialLayouts, DRLDRLByteMapForSixVariablesInTwoBlocks) {
  set_nb_var_DRLDRL(6, 2);
  // Counted in 32-bit words: block 1 has a degree byte and 2 exponents, so 1 word; block 2 has a
  // degree byte and 4 exponents, so 2 words. The total of 3 is rounded up to 4 to fill whole
  // double words.
  EXPECT_EQ(internal_nb_block_block1_DRLDRL, 1u);
  EXPECT_EQ(internal_nb_block_DRLDRL, 4u);
  EXPECT_EQ(internal_nb_dbl_block_DRLDRL, 2u);
  // Byte positions count from the low end of each double word. Block 1 puts x0 and x1 at 1 and 2
  // under its degree at 3; block 2 has x3 to x5 at 4 to 6 under its degree at 7, and x2 spills to
  // 11, the top byte of the next 32-bit word.
  const unsigned expected[6] = {1, 2, 11, 4, 5, 6};
  for (unsigned i = 0; i < 6; ++i)
    EXPECT_EQ(phys_index_DRLDRL(i), expected[i]) << i;
  // Exponent i+1 for variable i: word 0 = [deg1=3, x1, x0, 0], word 1 = [deg2=18, x5, x4, x3],
  // word 2 = [x2, 0, 0, 0], word 3 = 0.
  const auto m = mono<DRLDRLPolicy>({1, 2, 3, 4, 5, 6});
  // The low half of the double word is word 0 and the high half word 1, so the top byte 0x12 is
  // the second block's degree, 3 + 4 + 5 + 6 = 18.
  EXPECT_EQ(m[0], 0x1206050403020100ull);
  EXPECT_EQ(m[1], 0x0000000003000000ull);
}

TEST(MonomialLayouts, DRLDRLOrderExamples) {
  set_nb_var_DRLDRL(4, 3); // x, y, z | w
  using P = DRLDRLPolicy;
  const auto xz2 = mono<P>({1, 0, 2, 0}), y3 = mono<P>({0, 3, 0, 0});
  // Both have degree 3 in the first block; z is the last variable that differs, and its smaller
  // exponent in y^3 makes that monomial the greater.
  EXPECT_EQ(compare_DRLDRL(xz2.data(), y3.data()), -1);
  const auto x3 = mono<P>({3, 0, 0, 0}), x2w9 = mono<P>({2, 0, 0, 9});
  // The first block decides by degree 3 against 2. The w^9 lies in the second block and is not
  // reached, although it brings the total degree to 11.
  EXPECT_EQ(compare_DRLDRL(x3.data(), x2w9.data()), 1);
  EXPECT_EQ(rev_greater_DRLDRL(x3.data(), x2w9.data()), 1);
  EXPECT_EQ(rev_greater_DRLDRL(xz2.data(), y3.data()), 1);
  // Only the first block is compared, so w^10 against w^9 does no harm.
  EXPECT_TRUE(is_block1_sub_DRLDRL(x2w9.data(), mono<P>({2, 0, 0, 10}).data()));
  EXPECT_FALSE(is_block1_sub_DRLDRL(x2w9.data(), x3.data()));
  uint64_t h[2], t[2];
  // Splits the monomial by block: h receives x^2 and t receives w^9. With this layout one double
  // word holds everything, so only index 0 is compared.
  mainDegree_DRLDRL(h, t, x2w9.data());
  EXPECT_EQ(h[0], mono<P>({2, 0, 0, 0})[0]);
  EXPECT_EQ(t[0], mono<P>({0, 0, 0, 9})[0]);
  EXPECT_EQ(totalDegree_DRLDRL(x2w9.data()), 11u);
}

// The term order taken from the exponents themselves: per block, degree first, then the last
// differing variable, the smaller exponent making the greater monomial.
int drldrl_order_of_exponents(const std::vector<unsigned> &a, const std::vector<unsigned> &b, unsigned block1) {
  const unsigned n = unsigned(a.size());
  // A first block longer than n is cut to n, which leaves the second range empty; its degrees are
  // both 0 and the loop over it ends without a decision.
  for (const auto &[lo, hi] : {std::pair{0u, block1 < n ? block1 : n}, std::pair{block1 < n ? block1 : n, n}}) {
    unsigned da = 0, db = 0;
    for (unsigned v = lo; v < hi; ++v)
      da += a[v], db += b[v];
    if (da != db)
      return da > db ? 1 : -1;
    // Testing before the decrement lets the unsigned index run from hi - 1 down to lo without
    // wrapping, even when lo is 0.
    for (unsigned v = hi; v-- > lo;)
      if (a[v] != b[v])
        return a[v] < b[v] ? 1 : -1;
  }
  return 0;
}

// The word-at-a-time comparison against the order of the exponents, on layouts where a block starts
// on either half of a double word, with small exponents so that most pairs share a long prefix.
TEST(MonomialLayouts, DRLDRLCompareMatchesTheOrderOfExponents) {
  struct Layout {
    unsigned n, block1;
  };
  const unsigned seed = 20261218;
  std::srand(seed);
  // Block 2 starts at 32-bit word block1 / 4 + 1: for {4, 3} that is word 1, the upper half of a
  // double word, and for {9, 4} word 2, the lower half of the next.
  for (const Layout l : {Layout{1, 1}, Layout{4, 3}, Layout{6, 2}, Layout{7, 7}, Layout{9, 4}, Layout{10, 10},
                         Layout{12, 5}, Layout{13, 8}, Layout{20, 11}, Layout{31, 16}}) {
    set_nb_var_DRLDRL(l.n, l.block1);
    for (int k = 0; k < 3000; ++k) {
      std::vector<unsigned> ea(l.n), eb(l.n);
      for (unsigned v = 0; v < l.n; ++v) {
        // Exponents stay at 2 or less, so the longest block, 16 variables, reaches at most degree
        // 32 and remains well under the limit of 128.
        ea[v] = unsigned(std::rand() % 3);
        // Often equal, so that the first difference falls anywhere along the words.
        eb[v] = std::rand() % 4 == 0 ? unsigned(std::rand() % 3) : ea[v];
      }
      const auto a = mono<DRLDRLPolicy>(ea), b = mono<DRLDRLPolicy>(eb);
      const int want = drldrl_order_of_exponents(ea, eb, l.block1);
      ASSERT_EQ(compare_DRLDRL(a.data(), b.data()), want) << "seed " << seed << " n " << l.n << " block " << l.block1;
      // Swapping the arguments must flip the sign, and equal monomials must give 0 both ways.
      ASSERT_EQ(compare_DRLDRL(b.data(), a.data()), -want) << "seed " << seed << " n " << l.n;
      ASSERT_EQ(order_DRLDRL<false>(a.data(), b.data()), want) << "seed " << seed << " n " << l.n;
    }
  }
}

TEST(MonomialLayouts, PurePowers) {
  struct Case {
    std::vector<unsigned> e;
    int var;
    unsigned exponent;
  };
  set_nb_var_DRLDRL(6, 2);
  // -1 covers both the unit monomial and a product of several variables. The third case has one
  // variable in each block, so looking at a single block would wrongly find a power.
  for (const Case &c : {Case{{0, 0, 0, 0, 0, 0}, -1, 0}, Case{{0, 0, 0, 0, 3, 0}, 4, 3},
                        Case{{1, 0, 0, 0, 0, 1}, -1, 0}, Case{{0, 5, 0, 0, 0, 0}, 1, 5}}) {
    unsigned e = 0, slow = 0;
    EXPECT_EQ(is_power_DRLDRL(mono<DRLDRLPolicy>(c.e).data(), e), c.var);
    EXPECT_EQ(slow_is_power_DRLDRL(mono<DRLDRLPolicy>(c.e).data(), slow), c.var);
    // The exponent is compared only for a pure power.
    if (c.var >= 0) {
      EXPECT_EQ(e, c.exponent);
      EXPECT_EQ(slow, c.exponent);
    }
  }
  set_nb_var_BigLexp(4);
  unsigned e = 0;
  EXPECT_EQ(is_power_BigLexp(mono<BigLexpPolicy>({0, 0, 5, 0}).data(), e), 2);
  EXPECT_EQ(e, 5u);
  EXPECT_EQ(is_power_BigLexp(mono<BigLexpPolicy>({1, 1, 0, 0}).data(), e), -1);
}

// One table of per-variable operations, run on all three types.
template <class P> void per_variable_operations(void (*layout)(unsigned)) {
  // The layout is global to the type, so it must be set before the first monomial is built or
  // P::words() is used.
  layout(5);
  const auto m = mono<P>({3, 0, 2, 2, 1});
  // The 0 ahead of the 2 makes the exponents rise, which gives 0; {3, 3, 2, 2, 1} never rises and
  // gives 1.
  EXPECT_EQ(monomial_common::is_sym_orbit<P>(m.data()), 0);
  EXPECT_EQ(monomial_common::is_sym_orbit<P>(mono<P>({3, 3, 2, 2, 1}).data()), 1);
  unsigned e = 0;
  // The result counts variables from 1, so the variable at index 2 is reported as 3, and the unit
  // monomial gives -1.
  EXPECT_EQ(monomial_common::mainVariable<P>(mono<P>({0, 0, 4, 0, 0}).data(), e), 3);
  EXPECT_EQ(e, 4u);
  EXPECT_EQ(monomial_common::mainVariable<P>(mono<P>({0, 0, 0, 0, 0}).data(), e), -1);
  EXPECT_EQ(monomial_common::is_eliminated<P>(m.data(), 0), 1);
  EXPECT_EQ(monomial_common::is_eliminated<P>(mono<P>({0, 0, 1, 0, 0}).data(), 2), 1);
  EXPECT_EQ(monomial_common::is_eliminated<P>(m.data(), 1), 0);
  auto p = m;
  const unsigned perm[5] = {4, 3, 2, 1, 0};
  monomial_common::permut<P>(p.data(), perm);
  EXPECT_EQ(p, mono<P>({1, 2, 2, 0, 3}));
  // Divisibility ignoring the divisor's last variable.
  EXPECT_TRUE(monomial_common::is_homog_sub<P>(m.data(), mono<P>({1, 0, 2, 0, 9}).data()));
  EXPECT_FALSE(monomial_common::is_homog_sub<P>(m.data(), mono<P>({1, 1, 0, 0, 0}).data()));
  // Lane by lane: a failed test leaves the lanes already visited reduced.
  auto a = m;
  // The first letter of the type's name picks the lane width: 8 bits for DRLDRL, 16 for the two
  // types whose names start with B.
  EXPECT_TRUE(monomial_common::lanes_ge < P::name[0] == 'D'
                  ? 8
                  : 16 > (a.data(), mono<P>({1, 0, 1, 1, 1}).data(), P::words()));
  EXPECT_TRUE(monomial_common::lanes_sub_and_do < P::name[0] == 'D'
                  ? 8
                  : 16 > (a.data(), mono<P>({1, 0, 1, 1, 1}).data(), P::words()));
  // The degree lanes are subtracted along with the exponents, 8 - 4 = 4, and so still match a
  // monomial built from the remaining exponents.
  EXPECT_EQ(a, mono<P>({2, 0, 1, 1, 0}));
  std::vector<unsigned> out(5);
  monomial_common::out_memory<P>(out.data(), m.data());
  EXPECT_EQ(out, (std::vector<unsigned>{3, 0, 2, 2, 1}));
  auto z = m;
  // Scaling every lane doubles the degree too, from 8 to 16, which is what the rebuilt monomial
  // holds.
  monomial_common::scale_lanes<P::name[0] == 'D' ? 8 : 16>(z.data(), 2, P::words());
  EXPECT_EQ(z, mono<P>({6, 0, 4, 4, 2}));
}

TEST(MonomialLayouts, PerVariableOperations) {
  per_variable_operations<BigDexpPolicy>([](unsigned n) { set_nb_var_BigDexp(n); });
  per_variable_operations<BigLexpPolicy>([](unsigned n) { set_nb_var_BigLexp(n); });
  per_variable_operations<DRLDRLPolicy>([](unsigned n) { set_nb_var_DRLDRL(n, 2); });
}

TEST(MonomialLayouts, VariableCountsAndBlocks) {
  // Cleared first so that a value inherited from the environment cannot supply the missing block
  // length.
  unsetenv("PELKBLOCK");
  EXPECT_FATAL(set_nb_var_DRLDRL(3, 0),
               "You must specify the length of the first block for an elimination order 3 blk=-1");
  // A block length of 0 is looked up in PELKBLOCK, which makes the call that was fatal above
  // succeed.
  setenv("PELKBLOCK", "2", 1);
  set_nb_var_DRLDRL(3, 0);
  EXPECT_EQ(internal_nb_var_block1_DRLDRL, 2u);
  unsetenv("PELKBLOCK");
  // A single variable needs no block length: 0 is accepted here with PELKBLOCK unset.
  set_nb_var_DRLDRL(1, 0);
  EXPECT_EQ(internal_nb_var_block1_DRLDRL, 0u);
  set_nb_var_DRLDRL(3, 5); // block 2 holds only its degree byte
  // A first block of 5 takes 5 / 4 + 1 = 2 words, the second block 1, and 3 is rounded up to 4.
  EXPECT_EQ(internal_nb_block_DRLDRL, 4u);
  EXPECT_FATAL(set_nb_var_DRLDRL(2001, 1), "Too many variables for DRLDRL: 2001 \\(at most 2000\\)");
  EXPECT_FATAL(set_nb_var_BigDexp(2001), "Too many variables for BigDexp: 2001");
  // This count lies above the signed 32-bit range, so it must be compared and printed as unsigned
  // to give this message.
  EXPECT_FATAL(set_nb_var_BigLexp(4000000000u), "Too many variables for BigLexp: 4000000000");
  // The limit itself is accepted: 2000 / 4 + 1 = 501 words.
  set_nb_var_BigDexp(2000);
  EXPECT_EQ(internal_nb_dbl_block_BigDexp, 501u);
}

TEST(MonomialLayouts, StubsAreFatal) {
  set_nb_var_BigDexp(3);
  set_nb_var_DRLDRL(3, 1);
  // Three variables need one double word in either type, so four leave room to spare.
  uint64_t m[4] = {};
  unsigned v = 0;
  EXPECT_FATAL(mirror_BigDexp(m), "Cas non traite dans mirror !");
  EXPECT_FATAL(mirror_DRLDRL(m), "Cas non traite dans mirror !");
  EXPECT_FATAL(mainVariable_BigDexp(m, v), "Pas fait mainVariable_BigDexp !");
  EXPECT_FATAL(mainVariable_DRLDRL(m, v), "Pas fait mainVariable_DRLDRL !");
  EXPECT_FATAL(mainDegree_BigDexp(m, m, m), "Pas fait mainDegree_BigDexp");
  EXPECT_FATAL(mainDegree_BigLexp(m, m, m), "Pas fait mainDegree_BigLexp");
  EXPECT_FATAL(permut_fast_DRLDRL(m, m, nullptr), "permut_fast_DRLDRL not implemented");
}

} // namespace
