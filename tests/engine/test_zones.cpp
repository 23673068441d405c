#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/shared_pool.h"
#include "engine/wq_malloc.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"

// Per-build view of the zone state, so that a test of one build can prepare and inspect the other build.
struct ZoneSummary {
  int32_t cur[3];
  int32_t max[3];
  uint32_t limit[3];
  uint32_t id[3];
  const void *tas[3];
  const void *tables[3];
};

#define OWN_HELPER(name) NQ_CAT(NQ_CAT(zone_test_, name), NORQ_INT)
#if NORQ_INT
#define OTHER_HELPER(name) NQ_CAT(zone_test_, name##0)
#else
#define OTHER_HELPER(name) NQ_CAT(zone_test_, name##1)
#endif

extern "C" {
void OWN_HELPER(prepare)(void);
void OWN_HELPER(summary)(ZoneSummary *out);
void OTHER_HELPER(prepare)(void);
void OTHER_HELPER(summary)(ZoneSummary *out);
void *NQ_OTHER(alloc_internal)(uint64_t n);

// Makes the block tables of this build (what init_urgent does once per reset).
void OWN_HELPER(prepare)(void) { NORQ_NS::create_block_tables(); }

void OWN_HELPER(summary)(ZoneSummary *out) {
  using namespace NORQ_NS;
  const ZoneSlot *slots[3] = {&zone_cur, &zone_2, &zone_3};
  for (int i = 0; i < 3; ++i) {
    out->cur[i] = slots[i]->cur_garbages;
    out->max[i] = slots[i]->max_garbages;
    out->limit[i] = slots[i]->limit_garbages;
    out->id[i] = slots[i]->cur_id_garbage;
    out->tas[i] = slots[i]->bignum_tas;
    out->tables[i] = slots[i]->all_garbages;
  }
}
}

namespace {

using namespace NORQ_NS;

bool operator==(const ZoneSlot &a, const ZoneSlot &b) {
  return a.bignum_tas == b.bignum_tas && a.bot_bignum_tas == b.bot_bignum_tas &&
         a.cur_garbages == b.cur_garbages && a.max_garbages == b.max_garbages &&
         a.limit_garbages == b.limit_garbages && a.all_garbages == b.all_garbages &&
         a.zone_memory_size == b.zone_memory_size && a.cur_id_garbage == b.cur_id_garbage;
}

void expect_empty(const ZoneSummary &s) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.cur[i], 0);
    EXPECT_EQ(s.max[i], 0);
    EXPECT_EQ(s.tas[i], nullptr);
    EXPECT_EQ(s.tables[i], nullptr);
    EXPECT_EQ(s.id[i], static_cast<uint32_t>(i + 1));
  }
}

// Blocks at addresses the tests choose, registered with update_all_garbages.
constexpr uint32_t arena_block = 1024;
alignas(16) char arena[32 * arena_block];
char *arena_at(int k) { return arena + k * arena_block; }

// Block size used by the tests: at least 64 KiB, whatever earlier tests grew it to.
class NQ_SUITE(Zones) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    create_block_tables();
    if (zone_memory_allocated <= 65472)
      NQ(alloc_internal)(65472);
    NQ(reset_memory_internal)(0);
    create_block_tables();
    test_host::clear();
  }
  void TearDown() override { NQ(reset_memory_internal)(0); }
};

TEST_F(NQ_SUITE(Zones), BumpAllocationIsContiguousAndAnExactEndGoesToTheNextBlock) {
  // Remaining bytes minus the request: 1 is served in the block, 0 (exact end) is not.
  for (uint64_t slack : {1u, 0u}) {
    SCOPED_TRACE(slack);
    char *p0 = static_cast<char *>(NQ(alloc_internal)(10));
    char *p1 = static_cast<char *>(NQ(alloc_internal)(22));
    EXPECT_EQ(p1, p0 + 10);
    const int32_t blocks = zone_cur.cur_garbages;
    char *tas = zone_cur.bignum_tas;
    const uint64_t rest = static_cast<uint64_t>(zone_cur.bot_bignum_tas - tas);
    char *p2 = static_cast<char *>(NQ(alloc_internal)(rest - slack));
    if (slack == 1) {
      EXPECT_EQ(p2, tas);
      EXPECT_EQ(zone_cur.cur_garbages, blocks);
    } else {
      EXPECT_NE(p2, tas);
      EXPECT_EQ(zone_cur.cur_garbages, blocks + 1);
      EXPECT_EQ(p2, zone_cur.all_garbages[blocks]);
    }
    EXPECT_LT(zone_cur.bignum_tas, zone_cur.bot_bignum_tas);
  }
}

// A zone that moves to its next block by a small request fills it from there on: the rest of the first
// window is made present in one call, as for a window the top enters inside a block.
TEST_F(NQ_SUITE(Zones), SmallRequestOpeningABlockMakesTheRestOfItsWindowPresent) {
  constexpr uintptr_t page = 4096;
  NQ(alloc_internal)(uint64_t{2} << 20);
  const uint64_t rest = static_cast<uint64_t>(zone_cur.bot_bignum_tas - zone_cur.bignum_tas);
  NQ(alloc_internal)(rest - 1);
  const int32_t blocks = zone_cur.cur_garbages;
  char *p = static_cast<char *>(NQ(alloc_internal)(100));
  ASSERT_EQ(zone_cur.cur_garbages, blocks + 1);
  const uintptr_t top = reinterpret_cast<uintptr_t>(p) + 100;
  const uintptr_t from = (top + page - 1) / page * page;
  const uintptr_t to = std::min((top / wq_fill_window + 1) * wq_fill_window,
                                reinterpret_cast<uintptr_t>(zone_cur.bot_bignum_tas) / page * page);
  ASSERT_GT(to, from);
  std::vector<unsigned char> v((to - from) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void *>(from), to - from, v.data()), 0);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](unsigned char b) { return (b & 1) == 0; }), 0);
}

TEST_F(NQ_SUITE(Zones), GrowingRequestRaisesTheBlockSizeForLaterBlocksOnly) {
  const uint32_t before = zone_memory_allocated;
  NQ(alloc_internal)(8);
  ASSERT_EQ(zone_cur.zone_memory_size[0], before);
  EXPECT_EQ(test_host::captured(), "");

  char *p = static_cast<char *>(NQ(alloc_internal)(before));
  EXPECT_EQ(zone_memory_allocated, before + 64);
  EXPECT_EQ(test_host::captured(), "INCREASE HEAP " + std::to_string(before + 64) + "\n");
  EXPECT_EQ(zone_cur.cur_garbages, 2);
  EXPECT_EQ(zone_cur.zone_memory_size[0], before);
  EXPECT_EQ(zone_cur.zone_memory_size[1], before + 64);
  EXPECT_EQ(p, zone_cur.all_garbages[1]);

  // The block size survives a reset.
  NQ(reset_memory_internal)(0);
  EXPECT_EQ(zone_memory_allocated, before + 64);
}

TEST(NQ_SUITE(ZonesFreshProcess), FirstAllocationFixesTheBlockSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts a new process
  struct Case {
    bool tables;
    bool aligned;
    uint64_t size;
    const char *expected;
  } cases[] = {
      {true, false, 100, "^INCREASE HEAP 164\n164 1\n$"},
      {true, true, 96, "^INCREASE HEAP 176\n176 1\n$"},  // alloc64 asks 16 bytes more
      {true, true, 100, "^INCREASE HEAP 184\n184 1\n$"}, // and 20 for a size not a multiple of 8
      {false, false, 100, "^Not enough memory in alloc \\(164,0\\) NEW!\n$"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          if (c.tables)
            create_block_tables();
          if (c.aligned)
            NQ(alloc64)(c.size);
          else
            NQ(alloc_internal)(c.size);
          std::fprintf(stderr, "%s%u %d\n", test_host::captured().c_str(), zone_memory_allocated,
                       zone_cur.cur_garbages);
          std::exit(0);
        },
        testing::ExitedWithCode(c.tables ? 0 : 3), c.expected);
  }
}

TEST_F(NQ_SUITE(Zones), Alloc64ReturnsSixteenAlignedRoomForEverySize) {
  std::vector<uint64_t> sizes;
  for (uint64_t n = 0; n <= 70; ++n)
    sizes.push_back(n);
  for (uint64_t n : {127u, 1000u, 4093u, 30000u})
    sizes.push_back(n);
  for (int round = 0; round < 3; ++round) {
    for (uint64_t n : sizes) {
      SCOPED_TRACE(n);
      char *r = static_cast<char *>(NQ(alloc64)(n));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
      // The room lies inside what the zone handed out.
      EXPECT_LE(r + n, zone_cur.bignum_tas);
      EXPECT_LE(zone_cur.bignum_tas, zone_cur.bot_bignum_tas);
      std::memset(r, 0x5a, n);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(NQ(alloc)(n)) % 16, 0u);
    }
  }
}

TEST_F(NQ_SUITE(Zones), SwapsExchangeSlotsAndTwiceAreTheIdentity) {
  NQ(alloc_internal)(40);
  struct Case {
    void (*swap)(void);
    ZoneSlot *slot;
    uint32_t id;
  } cases[] = {{NQ(swap_zone), &zone_2, 2}, {NQ(swap_zone3), &zone_3, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const ZoneSlot cur = zone_cur;
    c.swap();
    EXPECT_EQ(zone_cur.cur_id_garbage, c.id);
    EXPECT_EQ(c.slot->cur_id_garbage, 1u);
    EXPECT_TRUE(*c.slot == cur);
    char *p = static_cast<char *>(NQ(alloc_internal)(16));
    EXPECT_EQ(p, zone_cur.all_garbages[0]); // first block of that zone
    EXPECT_TRUE(*c.slot == cur);            // zone 1 untouched
    const ZoneSlot other = zone_cur;
    c.swap();
    c.swap();
    EXPECT_TRUE(zone_cur == other);
    c.swap();
    EXPECT_TRUE(zone_cur == cur);
    EXPECT_EQ(zone_cur.cur_id_garbage, 1u);
    EXPECT_EQ(zone_2.cur_id_garbage, 2u);
    EXPECT_EQ(zone_3.cur_id_garbage, 3u);
  }
}

TEST_F(NQ_SUITE(Zones), MarksRewindTheirSlotOnly) {
  NQ(alloc_internal)(8);
  NQ(swap_zone)();
  NQ(alloc_internal)(8);
  NQ(swap_zone)();
  NQ(swap_zone3)();
  NQ(alloc_internal)(8);
  NQ(swap_zone3)();

  ZoneMark m1, m2, m3;
  NQ(save_gb_state2)(&m1, &m2);
  NQ(save_gb_state_z3)(&m3);
  EXPECT_EQ(m1.tas, zone_cur.bignum_tas);
  EXPECT_EQ(m1.count, 1u);
  EXPECT_EQ(m2.tas, zone_2.bignum_tas);
  EXPECT_EQ(m3.bot, zone_3.bot_bignum_tas);

  // Move every zone on, through a second block in zone 1.
  const uint64_t rest = static_cast<uint64_t>(zone_cur.bot_bignum_tas - zone_cur.bignum_tas);
  NQ(alloc_internal)(rest);
  for (void (*swap)(void) : {NQ(swap_zone), NQ(swap_zone3)}) {
    swap();
    NQ(alloc_internal)(100);
    swap();
  }
  ASSERT_EQ(zone_cur.cur_garbages, 2);

  const ZoneSlot z3_moved = zone_3;
  NQ(restore_gb_state2)(&m1, &m2);
  EXPECT_EQ(zone_cur.bignum_tas, m1.tas);
  EXPECT_EQ(zone_cur.bot_bignum_tas, m1.bot);
  EXPECT_EQ(zone_cur.cur_garbages, 1);
  EXPECT_EQ(zone_cur.max_garbages, 2); // the second block stays recorded as a spare
  EXPECT_EQ(zone_2.bignum_tas, m2.tas);
  EXPECT_TRUE(zone_3 == z3_moved);
  NQ(restore_gb_state_z3)(&m3);
  EXPECT_EQ(zone_3.bignum_tas, m3.tas);

  ZoneMark m;
  NQ(save_GC_state)(&m);
  NQ(alloc_internal)(50);
  NQ(restore_GC_state)(&m);
  EXPECT_EQ(zone_cur.bignum_tas, m.tas);

  // restore_gb_state_z2 rewinds slot 2 from a mark taken while that zone was current.
  NQ(swap_zone)();
  NQ(save_GC_state)(&m);
  NQ(alloc_internal)(50);
  NQ(swap_zone)();
  NQ(restore_gb_state_z2)(&m);
  EXPECT_EQ(zone_2.bignum_tas, m.tas);
}

TEST_F(NQ_SUITE(Zones), RestoreDestroyClearsTheRestOfTheBlock) {
  ZoneMark m;
  char *kept = static_cast<char *>(NQ(alloc_internal)(8));
  std::memset(kept, 0x77, 8);
  NQ(save_GC_state)(&m);
  char *p = static_cast<char *>(NQ(alloc_internal)(4000));
  std::memset(p, 0xff, 4000);
  std::memset(zone_cur.bignum_tas, 0xee, zone_cur.bot_bignum_tas - zone_cur.bignum_tas);
  NQ(restore_destroy_gb_state)(&m);
  EXPECT_EQ(zone_cur.bignum_tas, m.tas);
  for (const char *q = m.tas; q < m.bot; ++q)
    ASSERT_EQ(*q, 0) << (q - m.tas);
  EXPECT_EQ(p, m.tas);
  EXPECT_EQ(kept[7], 0x77); // before the mark: kept
}

// Zone 1 with blocks at chosen addresses: `order` lists arena indexes registered in turn, then the zone is
// returned to a mark after the first of them.
void record_blocks(std::initializer_list<int> order) {
  ZoneMark first{};
  bool saved = false;
  for (int k : order) {
    update_all_garbages(arena_at(k), arena_block);
    if (!saved) {
      NQ(save_GC_state)(&first);
      saved = true;
    }
  }
  NQ(restore_GC_state)(&first);
}

// Gives slot 2 or 3 one spare block at a chosen address.
void give_spare(void (*swap)(void), int k) {
  swap();
  ZoneMark start;
  NQ(save_GC_state)(&start);
  update_all_garbages(arena_at(k), arena_block);
  NQ(restore_GC_state)(&start);
  swap();
}

TEST_F(NQ_SUITE(Zones), RewoundZoneReusesItsRecordedBlocksInOrder) {
  record_blocks({0, 2, 4});
  const int32_t entries = Norq_malloc_cur;
  const char *carving = buf_malloc_cur;
  std::vector<char *> first, second;
  for (std::vector<char *> *run : {&first, &second}) {
    ZoneMark m = {1, arena_at(0), arena_at(0) + arena_block};
    NQ(restore_GC_state)(&m);
    for (int i = 0; i < 3; ++i)
      run->push_back(static_cast<char *>(NQ(alloc_internal)(600)));
  }
  const std::vector<char *> expected = {arena_at(0), arena_at(2), arena_at(4)};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(zone_cur.max_garbages, 3);
  EXPECT_EQ(Norq_malloc_cur, entries); // no fresh block
  EXPECT_EQ(buf_malloc_cur, carving);
}

TEST_F(NQ_SUITE(Zones), BlockBelowTheCurrentEndBecomesASpareAndIsReplaced) {
  // Zone 1 recorded: [4, 0, 16]; block 0 lies below the end of block 4.
  struct Case {
    void (*swap)(void); // slot offering a spare at arena index 8, or none
    ZoneSlot *slot;
  } cases[] = {{NQ(swap_zone), &zone_2}, {NQ(swap_zone3), &zone_3}, {nullptr, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.slot == &zone_2 ? "slot 2" : c.slot == &zone_3 ? "slot 3" : "fresh");
    NQ(reset_memory_internal)(0);
    create_block_tables();
    record_blocks({4, 0, 16});
    if (c.swap)
      give_spare(c.swap, 8);
    NQ(alloc_internal)(600);
    char *p = static_cast<char *>(NQ(alloc_internal)(600));
    EXPECT_EQ(zone_cur.cur_garbages, 2);
    EXPECT_EQ(zone_cur.max_garbages, 4);
    EXPECT_EQ(zone_cur.all_garbages[0], arena_at(4));
    EXPECT_EQ(zone_cur.all_garbages[1], p);
    EXPECT_EQ(zone_cur.all_garbages[3], arena_at(0)); // moved to the end as a spare
    EXPECT_EQ(zone_cur.zone_memory_size[3], arena_block);
    if (c.slot) {
      EXPECT_EQ(p, arena_at(8));
      EXPECT_EQ(c.slot->max_garbages, 0);
      // Block 16 starts above block 8's end: used next.
      EXPECT_EQ(NQ(alloc_internal)(600), arena_at(16));
    } else {
      EXPECT_EQ(zone_cur.zone_memory_size[1], zone_memory_allocated);
      const auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(arena);
      EXPECT_TRUE(at < base || at >= base + sizeof arena);
    }
  }
}

// A recorded block that a fresh one replaces lies past the zone's top: it holds nothing, and its pages go
// back to the system instead of staying resident in a spare.
TEST_F(NQ_SUITE(Zones), ABlockMadeASpareHandsItsPagesBack) {
  constexpr uint32_t bytes = 1u << 20;
  char *recorded = static_cast<char *>(wq_malloc(bytes));
  char *fresh = static_cast<char *>(wq_malloc(bytes));
  ASSERT_NE(recorded, nullptr);
  ASSERT_NE(fresh, nullptr);
  update_all_garbages(recorded, bytes);
  std::memset(recorded, 1, bytes);
  const ZoneMark before{0, nullptr, nullptr};
  NQ(restore_GC_state)(&before);
  update_all_garbages(fresh, bytes);
  ASSERT_EQ(zone_cur.all_garbages[0], fresh);
  ASSERT_EQ(zone_cur.all_garbages[1], recorded);
  constexpr uintptr_t page = 4096;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(recorded) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(recorded) + bytes) / page * page;
  std::vector<unsigned char> v((to - from) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void *>(from), to - from, v.data()), 0);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](unsigned char b) { return (b & 1) != 0; }), 0);
  NQ(reset_memory_internal)(0);
  wq_free(fresh, bytes);
  wq_free(recorded, bytes);
}

TEST_F(NQ_SUITE(Zones), ReallocaShrinksTheLatestAllocation) {
  char *p = static_cast<char *>(NQ(alloc_internal)(100));
  NQ(realloca)(p, 10, 100);
  EXPECT_EQ(zone_cur.bignum_tas, p + 16);
  char *q = static_cast<char *>(NQ(alloc64)(64));
  char *end = zone_cur.bignum_tas;
  NQ(realloca)(q, 64, 64);
  EXPECT_EQ(zone_cur.bignum_tas, end);
  NQ(realloca)(q, 21, 64);
  EXPECT_EQ(zone_cur.bignum_tas, end - 64 + 24);
}

TEST_F(NQ_SUITE(Zones), FatalConditionsStopWithTheirMessages) {
  struct Case {
    const char *name;
    void (*run)();
    const char *message;
  } cases[] = {
      {"realloca larger",
       [] {
         char *p = static_cast<char *>(NQ(alloc_internal)(100));
         NQ(realloca)(p, 101, 100);
       },
       "^Aie dans realloc ou erreur impossible !\n$"},
      {"realloca past the block start",
       [] {
         NQ(alloc_internal)(8);
         NQ(realloca)(nullptr, 0, uint64_t{zone_memory_allocated} * 4);
       },
       "^Aie dans realloc ou erreur impossible !\n$"},
      {"no tables after a reset",
       [] {
         NQ(reset_memory_internal)(0);
         NQ(alloc_internal)(1);
       },
       "^var all_garbages not set !\n$"},
      {"zone request of 2^32-64", [] { NQ(alloc_internal)
                                       ((uint64_t{1} << 32) - 64); },
       "^Request too large for a zone block \\(4294967232\\)\n$"},
      {"alloc64 of the largest size", [] { NQ(alloc64)
                                           (UINT64_MAX); },
       "^Request too large for a zone block \\(18446744073709551615\\)\n$"},
      {"block size beyond 32 bits", [] { NQ(alloc_internal)
                                         ((uint64_t{1} << 32) - 65); },
       "^Block size too large for a zone \\(4294967303\\)\n$"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(3), c.message);
  }
}

TEST_F(NQ_SUITE(Zones), RegisteringStopsBeforeTheTablesAreFull) {
  const uint32_t limit = zone_cur.limit_garbages;
  const std::string message = "^Limit for allocations \\(1-->" + std::to_string(limit) +
                              "\\): in update_all_garbages \\[NEW_MSG\\] !\n$";
  // Without spares the block count reaches the limit.
  EXPECT_EXIT(
      {
        for (uint32_t i = 0; i < limit; ++i)
          update_all_garbages(arena_at(i % 4), arena_block);
      },
      testing::ExitedWithCode(3), message);
  // With spares the spare moved to the end would leave the tables.
  auto with_spares = [limit] {
    for (uint32_t i = 0; i + 2 < limit; ++i)
      update_all_garbages(arena_at(i % 4), arena_block);
    ZoneMark m = {1, arena_at(0), arena_at(0) + arena_block};
    NQ(restore_GC_state)(&m);
    update_all_garbages(arena_at(8), arena_block);
    if (zone_cur.max_garbages != static_cast<int32_t>(limit) - 1)
      std::exit(1);
    update_all_garbages(arena_at(9), arena_block);
  };
  EXPECT_EXIT(with_spares(), testing::ExitedWithCode(3), message);
}

// Child body: enlarging copies the recorded entries; a capacity no larger keeps the tables; the capacity
// survives a reset. Exits 0 when all holds.
void enlarge_and_check() {
  record_blocks({0, 2, 4});
  char **old_table = zone_cur.all_garbages;
  const int32_t m = static_cast<int32_t>(dynamic_max_garbages / 3000) + 1;
  const uint32_t capacity = static_cast<uint32_t>(m) * 3000;
  enlarge_block_tables(m);
  bool ok = dynamic_max_garbages == capacity && zone_cur.all_garbages != old_table &&
            zone_2.limit_garbages == capacity && zone_3.limit_garbages == capacity &&
            zone_cur.all_garbages[2] == arena_at(4) && zone_cur.zone_memory_size[1] == arena_block &&
            reinterpret_cast<uintptr_t>(zone_cur.all_garbages) % 8 == 0 &&
            reinterpret_cast<uintptr_t>(zone_3.zone_memory_size) % 8 == 0;
  char **kept = zone_cur.all_garbages;
  const int32_t entries = Norq_malloc_cur;
  const char *carving = buf_malloc_cur;
  // Neither a smaller nor the same capacity makes new tables.
  enlarge_block_tables(1);
  enlarge_block_tables(m);
  ok = ok && zone_cur.all_garbages == kept && dynamic_max_garbages == capacity &&
       Norq_malloc_cur == entries && buf_malloc_cur == carving;
  NQ(reset_memory_internal)(0);
  ok = ok && zone_cur.limit_garbages == capacity;
  std::exit(ok ? 0 : 1);
}

TEST_F(NQ_SUITE(Zones), EnlargingTheTablesKeepsTheirEntries) {
  EXPECT_EXIT(enlarge_and_check(), testing::ExitedWithCode(0), "");
  for (int32_t m : {-1, 100001, 1000000, INT32_MAX}) {
    SCOPED_TRACE(m);
    EXPECT_EXIT(enlarge_block_tables(m), testing::ExitedWithCode(3),
                "^Bad _memory value " + std::to_string(m) + " for the block tables \\(1 to 100000\\)\n$");
  }
}

TEST_F(NQ_SUITE(Zones), ResetWithZeroEmptiesBothBuildsAndThePool) {
  OTHER_HELPER(prepare)();
  NQ_OTHER(alloc_internal)(100);
  NQ(alloc_internal)(100);
  free_list_Expos = free_list_List_Expos = free_list_Crit = &free_list_Crit;
  var_names_cleared = true;
  ASSERT_GT(Norq_malloc_cur, 0);

  NQ(reset_memory_internal)(0);
  ZoneSummary own, other;
  OWN_HELPER(summary)(&own);
  OTHER_HELPER(summary)(&other);
  expect_empty(own);
  expect_empty(other);
  EXPECT_EQ(own.limit[2], dynamic_max_garbages);
  EXPECT_EQ(Norq_malloc_cur, 0);
  EXPECT_EQ(buf_malloc_cur, nullptr);
  EXPECT_EQ(pseudo_share_memory_cur, 0);
  EXPECT_EQ(free_list_Expos, nullptr);
  EXPECT_EQ(free_list_List_Expos, nullptr);
  EXPECT_EQ(free_list_Crit, nullptr);
  EXPECT_FALSE(block_tables_made);
  EXPECT_FALSE(var_names_cleared);
}

TEST_F(NQ_SUITE(Zones), ResetWithOneReleasesNothing) {
  OTHER_HELPER(prepare)();
  NQ_OTHER(alloc_internal)(100);
  NQ(alloc_internal)(100);
  ZoneSummary other_before, other_after, own;
  OTHER_HELPER(summary)(&other_before);
  const int32_t entries = Norq_malloc_cur;
  const char *carving = buf_malloc_cur;
  ASSERT_GT(entries, 0);

  NQ(reset_memory_internal)(1);
  OWN_HELPER(summary)(&own);
  OTHER_HELPER(summary)(&other_after);
  expect_empty(own);
  EXPECT_EQ(std::memcmp(&other_before, &other_after, sizeof other_before), 0);
  EXPECT_EQ(Norq_malloc_cur, entries);
  if constexpr (Traits::is_int) {
    EXPECT_EQ(buf_malloc_cur, nullptr);
    EXPECT_EQ(pseudo_share_memory_cur, 0);
  } else {
    EXPECT_EQ(buf_malloc_cur, carving);
  }
}

} // namespace
