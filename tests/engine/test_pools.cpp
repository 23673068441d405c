/*
 * Tests the engine's node pools, which cut blocks of zone 3 into fixed-size cells, and the list
 * routines whose nodes come from them. A cell is taken from the free list first, then from the
 * untouched rest of the current block, and a new block is carved when both have run out. The
 * fixture resets the engine's memory and recreates the block tables before each test, because the
 * pools are global state. The list tests hang small keyed records on pool nodes and check the
 * resulting order through their ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "engine/monomials.h"
#include "engine/pools.h"
#include "engine/zones.h"

using namespace NORQ_NS;

namespace {

class NQ_SUITE(Pools) : public testing::Test {
protected:
  // The block tables are created only after the memory reset, the same order that the last sort
  // test repeats by hand. The cell size is then set to 8 + 8 * 2 = 24 bytes, which the expected
  // sizes below rely on.
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_sz_Expos = sz_Expos;
    sz_Expos = 8 + 8 * 2;
  }
  void TearDown() override {
    sz_Expos = saved_sz_Expos;
    // The sentinel is a pool node, so the reset that follows would leave this global pointing at
    // released memory.
    z_List_Expos = nullptr;
    NQ(reset_memory_internal)(0);
  }
  // True when p lies in one of the blocks in use of zone 3.
  static bool in_zone3(const void *p) {
    const char *c = static_cast<const char *>(p);
    // Each block is a half-open range: its first byte counts as inside, the byte just past its
    // size does not.
    for (int32_t k = 0; k < zone_3.cur_garbages; k++)
      if (c >= zone_3.all_garbages[k] && c < zone_3.all_garbages[k] + zone_3.zone_memory_size[k])
        return true;
    return false;
  }
  decltype(sz_Expos) saved_sz_Expos{};
};

// A list element for the order tests: sorted by key, id tells equal keys apart.
struct Item {
  int key;
  int id;
};

// The sort takes a plain function as its predicate, so the count of comparisons has to live
// outside it. A test that reads the count sets it to zero first.
long predicate_calls = 0;

// The comparison is strict: for equal keys it returns 0 in both directions. The tests of stable
// order depend on this, since a tie must not look like "before".
int key_before(void *x, void *y) {
  predicate_calls++;
  return static_cast<Item *>(x)->key < static_cast<Item *>(y)->key;
}

// Builds the list from the last item backwards, so that pushing at the head ends in the order of
// the vector. The nodes point into the vector, which must therefore outlive the list and not be
// resized. An empty vector gives a null list.
List_Expos make_list(std::vector<Item> &items) {
  List_Expos head = nullptr;
  // The index is unsigned, so it is compared with 0 before it is decremented; a size of 0 ends the
  // loop at once instead of wrapping round.
  for (size_t i = items.size(); i-- > 0;) {
    List_Expos n = NQ(new_List_Expos)();
    n->datum = &items[i];
    n->next = head;
    head = n;
  }
  return head;
}

std::vector<int> ids_of(List_Expos l) {
  std::vector<int> ids;
  for (; l != nullptr; l = l->next)
    ids.push_back(static_cast<Item *>(l->datum)->id);
  return ids;
}

// The first word of each free cell holds the address of the next one. With five cells of 40 bytes
// the links run from offset 0 to 40, 80, 120 and 160, and the cell at 160 ends the chain with
// null. A request for zero cells returns null.
TEST_F(NQ_SUITE(Pools), GenerateLinksCellsOfOneBlock) {
  const uint32_t size = 40;
  char *first = static_cast<char *>(NQ(generate)(5, size, "Test"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  EXPECT_TRUE(in_zone3(first));
  EXPECT_EQ(zone_cur.cur_id_garbage, 1u); // zone 3 is put back
  for (uint32_t j = 0; j < 4; j++)
    EXPECT_EQ(*reinterpret_cast<char **>(first + j * size), first + (j + 1) * size);
  EXPECT_EQ(*reinterpret_cast<char **>(first + 4 * size), nullptr);
  EXPECT_EQ(NQ(generate)(0, size, "Test"), nullptr);
}

// Runs the same steps on each pool through a pair of functions that take and give a cell. Taking
// as many cells as a block holds must yield adjacent addresses and add one block to the total; one
// more take must add a second block of the same size. A block costs its cells plus 8 bytes.
TEST_F(NQ_SUITE(Pools), PoolsCarveBlocksOfTheirSizeAndReuseFreedCells) {
  struct Case {
    const char *name;
    void *(*take)();
    void (*give)(void *);
    uint32_t cells;
    uint64_t size;
  };
  const Case cases[] = {
      {"Expos", [] { return static_cast<void *>(NQ(new_Expos)()); },
       [](void *c) { EXPECT_EQ(NQ(kill_Expos)(static_cast<uint64_t *>(c)), 0); }, Expos_cells_per_block,
       uint64_t(8 + 8 * 2)},
      {"List_Expos", [] { return static_cast<void *>(NQ(new_List_Expos)()); },
       [](void *c) { NQ(kill_List_Expos)
                     (static_cast<List_Expos>(c)); }, List_Expos_cells_per_block, 16},
      {"Crit", [] { return new_Crit_cell(); }, [](void *c) { kill_Crit_cell(c); }, Crit_cells_per_block, 56},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The total is shared by the pools, so each case measures its own growth from here.
    uint64_t total = total_pool_alloc;
    char *first = static_cast<char *>(c.take());
    EXPECT_TRUE(in_zone3(first));
    EXPECT_EQ(total_pool_alloc - total, c.cells * c.size + 8);
    char *prev = first;
    for (uint32_t j = 1; j < c.cells; j++) {
      char *cell = static_cast<char *>(c.take());
      ASSERT_EQ(cell, prev + c.size) << j;
      prev = cell;
    }
    EXPECT_EQ(total_pool_alloc - total, c.cells * c.size + 8); // one block so far
    char *next_block = static_cast<char *>(c.take());
    // The second block may lie on either side of the first, so both directions are accepted.
    EXPECT_TRUE(next_block < first || next_block >= prev + c.size);
    EXPECT_EQ(total_pool_alloc - total, 2 * (c.cells * c.size + 8));
    // Freed cells come back last in, first out.
    c.give(first);
    c.give(prev);
    EXPECT_EQ(c.take(), prev);
    EXPECT_EQ(c.take(), first);
  }
  // Killing a null cell must return 0 and leave the head of the free list as it was.
  char *before = static_cast<char *>(free_list_Expos);
  EXPECT_EQ(NQ(kill_Expos)(nullptr), 0);
  EXPECT_EQ(free_list_Expos, before);
}

TEST_F(NQ_SUITE(Pools), ANewBlockIsWrittenOnlyAsFarAsItsCellsAreTaken) {
  // Zone 3 memory where the next critical-pair block will lie, filled with a mark.
  const uint64_t block = uint64_t{Crit_cells_per_block} * Crit_cell_size + 8;
  // Drops the free cells and the rest of the current block, so that the next take has to carve a
  // new block, here over the marked bytes.
  restore_memory_obj();
  ZoneMark mark;
  // The mark is saved before the allocation and restored after the fill: the space becomes free
  // again while its bytes keep the 0xa5 pattern. The two swaps make zone 3 current just for the
  // allocation.
  NQ(save_gb_state_z3)(&mark);
  NQ(swap_zone3)();
  auto *filled = static_cast<unsigned char *>(NQ(alloc64)(block));
  NQ(swap_zone3)();
  std::memset(filled, 0xa5, block);
  NQ(restore_gb_state_z3)(&mark);

  auto *first = static_cast<unsigned char *>(new_Crit_cell());
  auto *second = static_cast<unsigned char *>(new_Crit_cell());
  ASSERT_GE(first, filled);
  // The block need not start exactly at the marked address, so a shift of less than 64 bytes is
  // accepted.
  ASSERT_LT(first, filled + 64);
  EXPECT_EQ(second, first + Crit_cell_size);
  const unsigned char *rest = second + Crit_cell_size,
                      *end = first + uint64_t{Crit_cells_per_block} * Crit_cell_size;
  // Linking all cells in advance would overwrite the first word of each cell, and the count of
  // marked bytes would then fall short.
  EXPECT_EQ(std::count(rest, end, 0xa5), end - rest) << "cells not taken were written";
  // The cells not taken still come next, in address order, before a new block.
  const uint64_t total = total_pool_alloc;
  EXPECT_EQ(new_Crit_cell(), rest);
  EXPECT_EQ(total_pool_alloc, total);
}

// Cells freed just before would normally be handed out again first. Once the pools are emptied
// that must not happen, as those addresses may by then belong to something else.
TEST_F(NQ_SUITE(Pools), EmptiedFreeListsAreNotReused) {
  uint64_t *e = NQ(new_Expos)();
  List_Expos l = NQ(new_List_Expos)();
  void *p = new_Crit_cell();
  NQ(kill_Expos)(e);
  NQ(kill_List_Expos)(l);
  kill_Crit_cell(p);
  uint64_t total = total_pool_alloc;
  restore_memory_obj();
  EXPECT_NE(NQ(new_Expos)(), e);
  EXPECT_NE(NQ(new_List_Expos)(), l);
  EXPECT_NE(new_Crit_cell(), p);
  // Each pool carved a new block.
  EXPECT_EQ(total_pool_alloc - total, (Expos_cells_per_block * uint64_t(sz_Expos) + 8) +
                                          (List_Expos_cells_per_block * 16ull + 8) +
                                          (Crit_cells_per_block * 56ull + 8));
}

// Killing a node returns its successor, so a list is released by feeding the result back in until
// it is null. For four nodes that takes four calls.
TEST_F(NQ_SUITE(Pools), KillingEachNodeGivesBackTheList) {
  std::vector<Item> items{{1, 0}, {2, 1}, {3, 2}, {4, 3}};
  List_Expos l = make_list(items);
  std::vector<List_Expos> nodes;
  for (List_Expos n = l; n != nullptr; n = n->next)
    nodes.push_back(n);
  int calls = 0;
  while (l != nullptr) {
    l = NQ(kill_List_Expos)(l);
    calls++;
  }
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(NQ(kill_List_Expos)(nullptr), nullptr);
  // The last node given back is the first taken.
  for (size_t i = nodes.size(); i-- > 0;)
    EXPECT_EQ(NQ(new_List_Expos)(), nodes[i]);
}

TEST_F(NQ_SUITE(Pools), SentinelLinksToItself) {
  List_Expos z = NQ(init_Objet_List_Expos)();
  EXPECT_EQ(z->next, z);
  EXPECT_EQ(z_List_Expos, z);
}

// The calls with a null argument come first, because the last append changes the first list in
// place and returns its head.
TEST_F(NQ_SUITE(Pools), AppendLinksSecondAfterFirst) {
  std::vector<Item> a_items{{0, 0}, {0, 1}};
  std::vector<Item> b_items{{0, 2}};
  List_Expos a = make_list(a_items);
  List_Expos b = make_list(b_items);
  EXPECT_EQ(NQ(append_List_Expos)(nullptr, nullptr), nullptr);
  EXPECT_EQ(NQ(append_List_Expos)(nullptr, b), b);
  EXPECT_EQ(NQ(append_List_Expos)(a, nullptr), a);
  EXPECT_EQ(ids_of(a), (std::vector<int>{0, 1}));
  EXPECT_EQ(NQ(append_List_Expos)(a, b), a);
  EXPECT_EQ(ids_of(a), (std::vector<int>{0, 1, 2}));
}

// Inserts a single node into a sorted list. The node is the first argument, yet on a tie it goes
// behind the nodes already there: 2 put into 1, 2, 2, 3 gives the ids 0, 1, 2, 100, 3.
TEST_F(NQ_SUITE(Pools), MergeInsertsAfterEqualNodes) {
  struct Case {
    const char *what;
    std::vector<int> keys; // the sorted list
    int key;               // the node inserted (id 100)
    std::vector<int> ids;  // resulting order
  };
  const Case cases[] = {
      {"empty list", {}, 5, {100}},
      {"new head", {1, 2}, 0, {100, 0, 1}},
      {"equal to head", {1, 1, 2}, 1, {0, 1, 100, 2}},
      {"among equals", {1, 2, 2, 3}, 2, {0, 1, 2, 100, 3}},
      {"at the end", {1, 2}, 7, {0, 1, 100}},
      {"equal to last", {1, 2}, 2, {0, 1, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Item> items;
    for (size_t i = 0; i < c.keys.size(); i++)
      items.push_back({c.keys[i], int(i)});
    List_Expos q = make_list(items);
    Item extra{c.key, 100};
    List_Expos p = NQ(new_List_Expos)();
    p->datum = &extra;
    p->next = nullptr;
    List_Expos r = NQ(merge_boolean_List_Expos)(p, q, key_before);
    EXPECT_EQ(ids_of(r), c.ids);
  }
}

TEST_F(NQ_SUITE(Pools), SortIsStableAndMatchesAReference) {
  NQ(init_Objet_List_Expos)();
  std::mt19937 rng(20240611u);
  const size_t sizes[] = {0, 1, 2, 3, 5, 8, 17, 64, 100, 1000, 4099};
  for (size_t n : sizes) {
    for (int round = 0; round < 3; round++) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " round=" << round);
      std::vector<Item> items(n);
      // Round 0 draws keys from 0 to 2, round 1 from 0 to n, and round 2 gives every item key 0,
      // where a stable sort must keep the input order.
      const int range = round == 0 ? 3 : round == 1 ? int(n) + 1 : 1; // many ties, few ties, all equal
      for (size_t i = 0; i < n; i++)
        items[i] = {int(rng() % range), int(i)};
      std::vector<Item> expected = items;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Item &x, const Item &y) { return x.key < y.key; });
      std::vector<int> expected_ids;
      for (const Item &it : expected)
        expected_ids.push_back(it.id);

      predicate_calls = 0;
      List_Expos l = NQ(trier_boolean_List_Expos)(make_list(items), key_before);
      EXPECT_EQ(ids_of(l), expected_ids);
      long log2n = 0;
      // Finds the smallest power of two not below n, which bounds the comparisons of a merge sort:
      // n = 100 gives 7 and at most 700 calls, while n = 0 and n = 1 allow none.
      while ((size_t(1) << log2n) < n)
        log2n++;
      EXPECT_LE(predicate_calls, long(n) * log2n);
      // Sorting the sorted list changes nothing.
      l = NQ(trier_boolean_List_Expos)(l, key_before);
      EXPECT_EQ(ids_of(l), expected_ids);
      while (l != nullptr)
        l = NQ(kill_List_Expos)(l);
    }
  }
}

// The sort may borrow a node from the pool while it works. A node not returned would leave the
// count of free nodes one lower than before.
TEST_F(NQ_SUITE(Pools), SortGivesItsHeadNodeBack) {
  std::vector<Item> items{{3, 0}, {1, 1}, {2, 2}};
  List_Expos l = make_list(items);
  // Nodes the pool hands out before a new block: its free list and the unlinked rest of its block.
  auto free_nodes = [] {
    size_t k = static_cast<size_t>(unlinked_List_Expos.end - unlinked_List_Expos.next) / sizeof(sList_Expos);
    for (void *n = free_list_List_Expos; n != nullptr; n = *static_cast<void **>(n))
      ++k;
    return k;
  };
  const size_t before = free_nodes();
  l = NQ(trier_boolean_List_Expos)(l, key_before);
  EXPECT_EQ(free_nodes(), before);
  EXPECT_EQ(ids_of(l), (std::vector<int>{1, 2, 0}));
}

// The sort does not depend on a sentinel that a memory reset has left dangling.
TEST_F(NQ_SUITE(Pools), SortAfterMemoryResetNeedsNoNewSentinel) {
  // The sentinel is set up and then lost in the reset, and is deliberately not made again before
  // the sort. Keys 2, 1, 2, 0 must still give the ids 3, 1, 0, 2.
  NQ(init_Objet_List_Expos)();
  NQ(reset_memory_internal)(0);
  create_block_tables();
  std::vector<Item> items{{2, 0}, {1, 1}, {2, 2}, {0, 3}};
  List_Expos l = NQ(trier_boolean_List_Expos)(make_list(items), key_before);
  EXPECT_EQ(ids_of(l), (std::vector<int>{3, 1, 0, 2}));
}

} // namespace
