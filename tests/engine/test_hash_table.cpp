// Monomial hash table: choice of the prime, the linear hash, find-or-enter with and without multiplier,
// collisions and the full-table and missing-monomial failures, clearing between steps.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/hash_table.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/pools.h"
#include "engine/zones.h"

using namespace NORQ_NS;

namespace {

// Number of exponent slots packed into one 64-bit word. Each slot is 64/spw bits wide, and the
// hash test below uses 2 to that power as its base.
constexpr uint32_t spw = Traits::slots_per_word;

// The tests change the prime, the bound, the current table and the variable layout, which are
// globals of the engine. SetUp saves them and TearDown puts them back, with a memory reset on both
// sides, so tables made in a test are not carried over.
class NQ_SUITE(HashTable) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_prime_ = norq_hash_prime;
    saved_index_ = norq_max_index;
    saved_table_ = NQ(ptr_Base_Exposants);
    // TearDown reads these values back by position, so the two lists must keep the same order.
    saved_layout_ = {var_second_block,          nb_of_affine_variables, nb_of_variables,
                     nb_of_blocks_of_variables, max_nb_of_variables,    sz_Expos};
    set_variable_layout(0, 5);
  }
  void TearDown() override {
    norq_hash_prime = saved_prime_;
    norq_max_index = saved_index_;
    NQ(ptr_Base_Exposants) = saved_table_;
    var_second_block = saved_layout_[0];
    nb_of_affine_variables = real_nb_of_affine_variables = saved_layout_[1];
    nb_of_variables = saved_layout_[2];
    nb_of_blocks_of_variables = saved_layout_[3];
    max_nb_of_variables = saved_layout_[4];
    sz_Expos = saved_layout_[5];
    NQ(reset_memory_internal)(0);
  }

  // A table of p slots made current and cleared.
  static MonomialTable *table_of(uint32_t p) {
    // The prime is set first because it fixes the number of slots of the table made next. Values
    // such as 5 or 7 give tables small enough to predict each probe by hand.
    norq_hash_prime = p;
    return new_current_Table();
  }
  // A monomial with header holding the slots, its header set to the given code (its hash by default).
  static Expos *with_header(const std::vector<uint32_t> &slots, int64_t code = -1) {
    // The header is the word just before the exponents, so h[0] is the code and h+1 the monomial.
    // Passing a code forces the home slot whatever the exponents are, which is how the tests
    // create collisions; the default is the real hash under the current prime.
    Expos *h = zero_Expos() - 1;
    for (uint32_t i = 0; i < slots.size(); ++i)
      NQ(ranger_Expos)(h + 1, slots[i], i);
    h[0] = code < 0 ? hash_Expos(h + 1) : static_cast<uint64_t>(code);
    return h;
  }
  static std::vector<uint32_t> slots_of(const Expos *a) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; i <= max_nb_of_variables; ++i)
      s.push_back(extraire_Expos(a, i));
    return s;
  }
  // Finds the cell by address and not by content, so a stored copy of h would not count. The cells
  // point to the exponents, one word past the header. UINT32_MAX means that no slot holds it.
  static uint32_t slot_holding(const MonomialTable *t, const Expos *h) {
    for (uint32_t s = 0; s < norq_hash_prime; ++s)
      if (cell_of(t, s).monomial == h + 1)
        return s;
    return UINT32_MAX;
  }

  uint32_t saved_prime_ = 0, saved_index_ = 0;
  MonomialTable *saved_table_ = nullptr;
  std::vector<uint32_t> saved_layout_;
};

TEST_F(NQ_SUITE(HashTable), PrimeFollowsThePowerOfTwoTable) {
  // Each prime serves bounds up to its own value: 4721 still gets 4721, while 4722 moves on to
  // 9431. The last two rows show the end of the range, where the prime stays at 2469606199
  // although the bound is larger.
  struct Case {
    uint32_t max_index, prime;
  };
  const Case cases[] = {
      {4096, 4721},
      {4721, 4721},
      {4722, 9431},
      {8191, 9431},
      {8192, 9431},
      {50000, 75367},
      {75367, 75367},
      {75368, 150743},
      {100000, 150743},
      {1000000, 1205891},
      {1u << 30, 1234803133u},
      {2147483647u, 2469606199u},
      {2147483648u, 2469606199u},
      {4294967295u, 2469606199u},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hash_prime_for(c.max_index), c.prime) << "MAX_INDEX " << c.max_index;
}

TEST_F(NQ_SUITE(HashTable), BoundBelow4096IsFatal) {
  // The smallest bound with a prime is 4096. The exit happens in the child process of EXPECT_EXIT,
  // so the globals of this process keep their values.
  EXPECT_EXIT(hash_prime_for(4095), testing::ExitedWithCode(3),
              "Cannot find corresponding prime for MAX_INDEX=4095\n");
  EXPECT_EXIT(set_max_index(1), testing::ExitedWithCode(3),
              "Cannot find corresponding prime for MAX_INDEX=1\n");
}

TEST_F(NQ_SUITE(HashTable), DescriptorIndexSetsTheBoundAndThePrime) {
  set_max_index(50000);
  EXPECT_EQ(norq_max_index, 50000u);
  EXPECT_EQ(norq_hash_prime, 75367u);
  set_max_index(1000000);
  EXPECT_EQ(norq_hash_prime, 1205891u);
  // The largest table that a zone can hold (about 3.7 GB); only its prime is chosen here.
  set_max_index(154350409);
  // This bound is itself one of the primes, so it is used unchanged: 154350410 entries of 24 bytes
  // and a 16-byte header stay below 4 GiB.
  EXPECT_EQ(norq_hash_prime, 154350409u);
  // Sizes are counted in 64 bits: 2469606200 entries of 24 bytes.
  EXPECT_EQ(table_bytes(2469606199u), 16 + uint64_t{2469606200u} * 24);
}

TEST_F(NQ_SUITE(HashTable), NegativeOrTooLargeIndexIsFatal) {
  EXPECT_EXIT(set_max_index(-1), testing::ExitedWithCode(3), "MAX_INDEX=-1 is negative !\n");
  EXPECT_EXIT(set_max_index(INT32_MIN), testing::ExitedWithCode(3), "MAX_INDEX=-2147483648 is negative !\n");
  // One more than the largest accepted bound selects the next prime, about twice as large:
  // 7408818784 = 16 + 308700782 * 24. The size is computed from the prime and not from the bound.
  EXPECT_EXIT(set_max_index(154350410), testing::ExitedWithCode(3),
              "MAX_INDEX=154350410 is too large: a monomial table of 7408818784 bytes !\n");
  EXPECT_EXIT(set_max_index(INT32_MAX), testing::ExitedWithCode(3),
              "MAX_INDEX=2147483647 is too large: a monomial table of 59270548816 bytes !\n");
  // The same guard where the table is allocated.
  norq_hash_prime = 2469606199u;
  // Here the prime is set by hand, past the check of set_max_index, so the allocation has to
  // refuse it on its own.
  EXPECT_EXIT(dynamic_Table_de_Recherche(), testing::ExitedWithCode(3), "is too large");
}

TEST_F(NQ_SUITE(HashTable), HashIsHornerOverAllSlotsAndLinear) {
  const uint32_t seed = 99;
  std::mt19937 rng(seed);
  // More than two words of slots, so the hash has to carry on correctly from one word to the next.
  set_variable_layout(1, 2 * spw + 1);
  const uint64_t base = uint64_t{1} << (64 / spw);
  for (uint32_t p : {4721u, 59999u, 75367u, 1205891u, 2469606199u}) {
    norq_hash_prime = p;
    // Exponents up to 15 keep each sum at 30 or less, so adding two packed monomials cannot carry
    // into the neighbouring slot.
    std::uniform_int_distribution<uint32_t> e(0, 15);
    for (int round = 0; round < 200; ++round) {
      std::vector<uint32_t> sm(max_nb_of_variables + 1), se(max_nb_of_variables + 1);
      for (uint32_t i = 0; i <= max_nb_of_variables; ++i) {
        sm[i] = e(rng);
        se[i] = e(rng);
      }
      Expos *m = with_header(sm) + 1, *t = with_header(se) + 1;
      // Horner's rule from slot 0 upwards, written out slot by slot as the reference: slots 1, 0,
      // 2 give ((1*base + 0)*base + 2) mod p. Reducing at each step keeps the products within 64
      // bits.
      uint64_t h = sm[0] % p;
      for (uint32_t i = 1; i <= max_nb_of_variables; ++i)
        h = (h * base + sm[i]) % p;
      ASSERT_EQ(hash_Expos(m), h) << "seed " << seed << " P " << p;
      Expos *mt = zero_Expos();
      add_Expos(mt, m, t);
      // The hash of a product is the sum of the two hashes modulo p. This lets a lookup find the
      // home slot from two headers without forming the product. The sum is taken in 64 bits
      // because for the largest prime it can exceed 32.
      ASSERT_EQ(hash_Expos(mt), (uint64_t{hash_Expos(m)} + hash_Expos(t)) % p)
          << "seed " << seed << " P " << p;
    }
  }
}

TEST_F(NQ_SUITE(HashTable), ProductEnteredOnceThenFoundAlsoWithoutMultiplier) {
  MonomialTable *t = table_of(75367);
  EXPECT_EQ(NQ(ptr_Base_Exposants), t);
  Expos *m = with_header({1, 0, 2});
  Expos *h = with_header({0, 3, 0, 1});
  uint32_t code = 99, code2 = 99;
  Expos *got = nullptr, *got2 = nullptr;
  // Returns 1 for a monomial that was not in the table and 0 for one that was. The product here is
  // {1,0,2} + {0,3,0,1} = {1,3,2,1}, and codes are given out from 0.
  EXPECT_EQ(NQ(get_code)(static_cast<uint32_t>(m[0]), m + 1, h, t, &code, &got), 1);
  EXPECT_EQ(code, 0u);
  // The product is stored as a monomial of its own, so the term h stays untouched and can be
  // multiplied again.
  ASSERT_NE(got, h);
  EXPECT_EQ(got[0], hash_Expos(got + 1)); // the new monomial's header is its home slot
  EXPECT_EQ(slots_of(got + 1), slots_of(with_header({1, 3, 2, 1}) + 1));
  EXPECT_EQ(NQ(get_code)(static_cast<uint32_t>(m[0]), m + 1, h, t, &code2, &got2), 0);
  EXPECT_EQ(code2, code);
  EXPECT_EQ(got2, got);
  // The same monomial built separately, entered without multiplier, finds the product's entry.
  Expos *same = with_header({1, 3, 2, 1});
  EXPECT_EQ(NQ(get_code)(0, nullptr, same, t, &code2, &got2), 0);
  EXPECT_EQ(code2, code);
  EXPECT_EQ(got2, got);
  // Without multiplier a new monomial is stored itself, not copied.
  EXPECT_EQ(NQ(get_code)(0, nullptr, h, t, &code2, &got2), 1);
  EXPECT_EQ(code2, 1u);
  // The table now points to the caller's own monomial, which must stay alive and unchanged as long
  // as the entry is in use.
  EXPECT_EQ(got2, h);
  EXPECT_EQ(cell_of(t, static_cast<uint32_t>(h[0])).monomial, h + 1);
  // slot_of_code links a code back to its slot, so the entries can be visited without scanning the
  // table.
  EXPECT_EQ(t->slot_of_code[1], static_cast<uint32_t>(h[0]));
  EXPECT_EQ(Max_Code(t), 2u);
}

TEST_F(NQ_SUITE(HashTable), CollisionsProbeDownwardAndMarkThePassedSlot) {
  struct Case {
    // Two monomials with the same forced home in a table of 7 slots. The second goes to the slot
    // below, 3 to 2, and from slot 0 it wraps around to slot 6.
    uint32_t home, second_slot;
  };
  for (const Case c : {Case{3, 2}, Case{0, 6}}) {
    SCOPED_TRACE("home " + std::to_string(c.home));
    MonomialTable *t = table_of(7);
    Expos *a = with_header({1}, c.home), *b = with_header({2}, c.home);
    uint32_t code;
    Expos *got;
    ASSERT_EQ(NQ(get_code)(0, nullptr, a, t, &code, &got), 1);
    EXPECT_EQ(cell_of(t, c.home).passed, 0u);
    ASSERT_EQ(NQ(get_code)(0, nullptr, b, t, &code, &got), 1);
    EXPECT_EQ(slot_holding(t, b), c.second_slot);
    // The mark is set on the slot that a probe stepped over, not on the one where it ended. It
    // tells later lookups that a monomial homed here may be stored elsewhere.
    EXPECT_EQ(cell_of(t, c.home).passed, 1u);
    EXPECT_EQ(cell_of(t, c.second_slot).passed, 0u);
    cell_of(t, c.home).column = 10;
    cell_of(t, c.second_slot).column = 20;
    EXPECT_EQ(NQ(find_code)(0, nullptr, a, t), 10u); // after a comparison at the home slot
    EXPECT_EQ(NQ(find_code)(0, nullptr, b, t), 20u);
    // A slot never passed over answers without comparing: any monomial homed there gets its column.
    const uint32_t other = (c.home + 4) % 7;
    ASSERT_EQ(NQ(get_code)(0, nullptr, with_header({3}, other), t, &code, &got), 1);
    cell_of(t, other).column = 30;
    // The monomial {4} was never entered, yet it gets column 30. find_code therefore may be asked
    // only for monomials already entered in the table; it is not a membership test.
    EXPECT_EQ(find_code(0, nullptr, with_header({4}, other), t), 30u);
  }
}

TEST_F(NQ_SUITE(HashTable), MultiplierHomeSlotIsTheSumOfCodesModuloP) {
  MonomialTable *t = table_of(7);
  Expos *m = with_header({1}, 5), *h = with_header({2}, 4);
  // (5 + 4) mod 7 = 2.
  EXPECT_EQ(home_slot(5, m + 1, h), 2u);
  norq_hash_prime = 2469606199u; // the sum exceeds 32 bits
  // 2469606198 + 2469606190 = 4939212388 is above 2^32, and subtracting the prime once gives
  // 2469606189. A sum in 32 bits would wrap and give another slot.
  EXPECT_EQ(home_slot(2469606198u, m + 1, with_header({2}, 2469606190u)), 2469606189u);
  // The table was made with 7 slots, so the prime has to match it again before the table is used.
  norq_hash_prime = 7;
  uint32_t code;
  Expos *got;
  ASSERT_EQ(NQ(get_code)(5, m + 1, h, t, &code, &got), 1);
  EXPECT_EQ(got[0], 2u);
  EXPECT_EQ(cell_of(t, 2).monomial, got + 1);
}

TEST_F(NQ_SUITE(HashTable), FullTableIsFatalAfterTheSecondWrap) {
  // Fills a table of 5 slots without a collision: the monomial {k} has its home at slot (home + k)
  // % 5 and gets code k.
  auto fill = [](uint32_t home) {
    MonomialTable *t = table_of(5);
    uint32_t code;
    Expos *got;
    for (uint32_t k = 0; k < 5; ++k)
      NQ(get_code)(0, nullptr, with_header({k}, (home + k) % 5), t, &code, &got);
    EXPECT_EQ(Max_Code(t), 5u);
    return t;
  };
  MonomialTable *t = fill(2);
  Expos *extra = with_header({9}, 3);
  uint32_t code;
  Expos *got;
  // The monomial {9} is not present, so probing meets neither a match nor an empty slot. The
  // number in brackets tells the two paths apart: 3 without multiplier, 1 with one.
  EXPECT_EXIT(NQ(get_code)(0, nullptr, extra, t, &code, &got), testing::ExitedWithCode(3),
              "Sorry the size of the matrix is too big !\\[3\\]\n");
  Expos *m = with_header({0, 1}, 1);
  EXPECT_EXIT(NQ(get_code)(1, m + 1, extra, t, &code, &got), testing::ExitedWithCode(3),
              "Sorry the size of the matrix is too big !\\[1\\]\n");
  // A monomial already present is still found in a full table, also past slot 0.
  t = fill(0);
  // {4} is stored in slot 4 but is looked up from slot 2. The search goes 2, 1, 0, wraps once and
  // finds it in 4. Treating the first wrap as a full table would lose such entries.
  EXPECT_EQ(NQ(get_code)(0, nullptr, with_header({4}, 2), t, &code, &got), 0);
  EXPECT_EQ(code, 4u);
}

TEST_F(NQ_SUITE(HashTable), MissingMonomialInFindCodeIsFatal) {
  MonomialTable *t = table_of(5);
  uint32_t code;
  Expos *got;
  NQ(get_code)(0, nullptr, with_header({1}, 2), t, &code, &got);
  // Also needed for the failure below: without the mark on slot 2, find_code would return its
  // column for the absent monomial without comparing.
  NQ(get_code)(0, nullptr, with_header({2}, 2), t, &code, &got); // passes slot 2
  Expos *absent = with_header({3}, 2);
  EXPECT_EXIT(NQ(find_code)(0, nullptr, absent, t), testing::ExitedWithCode(3),
              "Erreur impossible dans find_code1\n");
  // A multiplier with zero exponents and code 0 leaves both the monomial and its home slot as they
  // are, so the same search is made through the path with a multiplier.
  Expos *m = with_header({0}, 0);
  EXPECT_EXIT(NQ(find_code)(0, m + 1, absent, t), testing::ExitedWithCode(3),
              "Erreur impossible dans find_code !\n");
  // Fills the three remaining slots: {4} goes to 4, {5} to 0, and {6}, finding 1, 0 and 4 taken,
  // ends in 3. With no empty slot left to end the search, find_code has to notice that it is going
  // round, and reports another message.
  for (uint32_t k = 4; k < 7; ++k)
    NQ(get_code)(0, nullptr, with_header({k}, k % 5), t, &code, &got);
  ASSERT_EQ(Max_Code(t), 5u);
  EXPECT_EXIT(NQ(find_code)(0, nullptr, absent, t), testing::ExitedWithCode(3),
              "Boucle infinie, impossible dans find_code1 !\n");
  EXPECT_EXIT(NQ(find_code)(0, m + 1, absent, t), testing::ExitedWithCode(3),
              "Boucle infinie, erreur impossible dans find_code !\n");
}

TEST_F(NQ_SUITE(HashTable), CodesInArrivalOrderAndClearingBetweenSteps) {
  set_max_index(50000);
  MonomialTable *t = new_current_Table();
  const uint32_t seed = 4242;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> e(0, 3);
  std::vector<Expos *> mults, terms;
  for (int i = 0; i < 30; ++i) {
    std::vector<uint32_t> sm(5), st(5);
    for (uint32_t k = 0; k < 5; ++k) {
      sm[k] = e(rng);
      st[k] = e(rng);
    }
    mults.push_back(with_header(sm));
    terms.push_back(with_header(st));
  }
  // The second step repeats the first on the same table after clearing, so leftover entries, marks
  // or codes would show up as wrong results.
  for (int step = 0; step < 2; ++step) {
    // The expected contents, keyed by exponents: a product met for the first time must get the
    // next code, and a repeated one the code and monomial stored earlier. The 900 products of 30
    // multipliers and 30 terms may coincide.
    std::map<std::vector<uint32_t>, uint32_t> reference;
    std::map<uint32_t, Expos *> monomial_of;
    for (Expos *m : mults)
      for (Expos *h : terms) {
        Expos prod[4] = {};
        add_Expos(prod, m + 1, h + 1);
        const std::vector<uint32_t> key = slots_of(prod);
        uint32_t code;
        Expos *got;
        const int fresh = NQ(get_code)(static_cast<uint32_t>(m[0]), m + 1, h, t, &code, &got);
        auto it = reference.find(key);
        if (it == reference.end()) {
          ASSERT_EQ(fresh, 1) << "seed " << seed;
          ASSERT_EQ(code, reference.size()) << "seed " << seed;
          reference.emplace(key, code);
          monomial_of[code] = got;
        } else {
          ASSERT_EQ(fresh, 0) << "seed " << seed;
          ASSERT_EQ(code, it->second) << "seed " << seed;
          ASSERT_EQ(got, monomial_of[code]) << "seed " << seed;
        }
        ASSERT_EQ(slots_of(got + 1), key);
      }
    EXPECT_EQ(Max_Code(t), reference.size());
    // Columns written through the code-to-slot links are what find_code returns.
    for (uint32_t k = 0; k < Max_Code(t); ++k)
      cell_of(t, t->slot_of_code[k]).column = 7 * k + 1;
    for (Expos *m : mults)
      for (Expos *h : terms) {
        Expos prod[4] = {};
        add_Expos(prod, m + 1, h + 1);
        ASSERT_EQ(NQ(find_code)(static_cast<uint32_t>(m[0]), m + 1, h, t), 7 * reference[slots_of(prod)] + 1);
      }
    clear_Table_codes(t);
    EXPECT_EQ(Max_Code(t), 0u);
    // Each slot is scanned, since a mark left on a slot that looks empty would still change later
    // lookups.
    for (uint32_t s = 0; s < norq_hash_prime; ++s) {
      ASSERT_EQ(cell_of(t, s).monomial, nullptr) << "slot " << s;
      ASSERT_EQ(cell_of(t, s).passed, 0u) << "slot " << s;
    }
  }
}

// A host's large bound makes the table's slots many, not its memory: the monomials of a step cost their
// own cells, wherever the hash scatters them among the slots, and every one is still found (also after
// the cells grew).
TEST_F(NQ_SUITE(HashTable), LargeBoundCostsOnlyTheMonomialsEntered) {
  set_max_index(1000000);
  MonomialTable *t = new_current_Table();
  // The zone request of a table stored slot by slot: 28 MiB here. Its pages past the header's are handed
  // back, whatever earlier work left present there (they read as zero, as the cleared table does).
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The first page boundary after the start of the table. The page holding the header is left out,
  // because handing it back would wipe the header.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(t) / page + 1) * page;
  const uintptr_t to = reinterpret_cast<uintptr_t>(t) + table_bytes(norq_hash_prime) / page * page;
  // Done before the first monomial is entered, so the pages counted at the end are those touched
  // by the lookups below.
  ASSERT_EQ(madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED), 0);
  std::vector<Expos *> entered;
  uint32_t code;
  Expos *got;
  for (uint32_t k = 0; k < 20000; ++k) {
    // The exponents are the digits of k in base 20, which makes the 20000 monomials distinct: k =
    // 8421 = 8000 + 400 + 20 + 1 gives {1,1,1,1}. Each one must therefore be new and get code k.
    entered.push_back(with_header({k % 20, k / 20 % 20, k / 400 % 20, k / 8000}));
    ASSERT_EQ(NQ(get_code)(0, nullptr, entered.back(), t, &code, &got), 1);
    ASSERT_EQ(code, k);
  }
  for (uint32_t k = 0; k < entered.size(); ++k) {
    // Looks everything up again once all are entered, so entries made before the cells grew are
    // covered too, with the same code and the same pointer.
    ASSERT_EQ(NQ(get_code)(0, nullptr, entered[k], t, &code, &got), 0);
    ASSERT_EQ(code, k);
    ASSERT_EQ(got, entered[k]);
  }
  // mincore writes one byte per page, with the lowest bit set if the page is in memory. The length
  // is rounded up so that a partial last page has its byte.
  std::vector<unsigned char> present((to - from + page - 1) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void *>(from), to - from, present.data()), 0);
  uint32_t pages = 0;
  for (unsigned char p : present)
    pages += p & 1;
  // With pages of 4 KiB the request spans about 7000 of them. Cells stored in their slots would
  // touch most of these, since the hash scatters 20000 entries; the limit of 16 holds only if the
  // cells are kept elsewhere.
  EXPECT_LE(pages, 16u) << "of " << present.size();
}

} // namespace
