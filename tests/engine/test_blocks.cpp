#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/blocks.h"
#include "engine/build.h"
#include "engine/shared_pool.h"
#include "engine/wq_malloc.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"

#define OWN_HELPER(name) NQ_CAT(NQ_CAT(blocks_test_, name), NORQ_INT)
#if NORQ_INT
#define OTHER_HELPER(name) NQ_CAT(blocks_test_, name##0)
#else
#define OTHER_HELPER(name) NQ_CAT(blocks_test_, name##1)
#endif

extern "C" {
uint32_t OWN_HELPER(block_size)(void);
void OWN_HELPER(grow)(uint32_t size);
uint32_t OTHER_HELPER(block_size)(void);
void OTHER_HELPER(grow)(uint32_t size);
void OTHER_HELPER(give_up)(void);
char *NQ_OTHER(give_block_memory)(void);
char *Norq_give_block_memory(void);
char *Norq_int_give_block_memory(void);
void Norq_reset_memory_internal(int k);
void *NQ_OTHER(xmalloc)(uint64_t n);

uint32_t OWN_HELPER(block_size)(void) { return NORQ_NS::zone_memory_allocated; }

// Grows this build's block size to exactly `size` (at least 64 above the current one).
void OWN_HELPER(grow)(uint32_t size) {
  NORQ_NS::create_block_tables();
  NORQ_NS::NQ(alloc_internal)(size - 64);
}

void OWN_HELPER(give_up)(void) { NORQ_NS::give_up_blocks(); }
}

namespace {

using namespace NORQ_NS;

class NQ_SUITE(Blocks) : public testing::Test {
protected:
  void SetUp() override {
    NQ(reset_memory_internal)(0);
    test_host::clear();
  }
  void TearDown() override { NQ(reset_memory_internal)(0); }
};

// Whether the cross-build table holds the block behind an aligned block address.
bool recorded(const char *block) {
  const auto b = reinterpret_cast<uintptr_t>(block);
  for (int32_t i = 0; i < pseudo_share_memory_cur; ++i) {
    const auto raw = reinterpret_cast<uintptr_t>(pseudo_share_memory[i].block);
    if (raw <= b && b < raw + 8)
      return true;
  }
  return false;
}

// Both builds get the same block size; the pool and the cross-build table are emptied again.
uint32_t same_block_size() {
  const uint32_t size = std::max(OWN_HELPER(block_size)(), OTHER_HELPER(block_size)()) + 64;
  OWN_HELPER(grow)(size);
  OTHER_HELPER(grow)(size);
  NQ(reset_memory_internal)(0);
  return size;
}

TEST_F(NQ_SUITE(Blocks), BlockOfTheOtherBuildIsHandedOverOnceAtTheSameSizeOnlyWhenGivenUp) {
  const uint32_t size = same_block_size();
  ASSERT_EQ(zone_memory_allocated, size);
  ASSERT_EQ(OTHER_HELPER(block_size)(), size);

  char *theirs = NQ_OTHER(give_block_memory)();
  ASSERT_EQ(pseudo_share_memory_cur, 1);
  EXPECT_EQ(pseudo_share_memory[0].size, size + 8);
  EXPECT_EQ(Traits::is_int ? pseudo_share_memory[0].modp : pseudo_share_memory[0].integer, 1);
  EXPECT_EQ(pseudo_share_memory[0].given_up, 0);

  // The other build may still hold live data in it.
  char *kept_apart = NQ(give_block_memory)();
  EXPECT_NE(kept_apart, theirs);
  EXPECT_TRUE(recorded(theirs));
  ASSERT_EQ(pseudo_share_memory_cur, 2);

  // Given up by its maker, it is handed over once.
  OTHER_HELPER(give_up)();
  EXPECT_EQ(pseudo_share_memory[0].given_up, 1);
  EXPECT_EQ(pseudo_share_memory[1].given_up, 0) << "only the maker's own blocks";
  char *mine = NQ(give_block_memory)();
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(pseudo_share_memory_cur, 1);
  EXPECT_FALSE(recorded(theirs));

  // A build never takes back its own blocks, given up or not.
  OWN_HELPER(give_up)();
  char *first = NQ(give_block_memory)();
  EXPECT_NE(first, theirs);
  EXPECT_NE(first, kept_apart);
  EXPECT_EQ(pseudo_share_memory_cur, 2);
  EXPECT_EQ(Traits::is_int ? pseudo_share_memory[1].integer : pseudo_share_memory[1].modp, 1);

  // The other build takes over ours given up, in table order, then makes its own.
  EXPECT_EQ(NQ_OTHER(give_block_memory)(), kept_apart);
  char *other_made = NQ_OTHER(give_block_memory)();
  EXPECT_NE(other_made, first);
  EXPECT_TRUE(recorded(other_made));
  EXPECT_TRUE(recorded(first));

  // Another block size does not match the other build's block.
  OTHER_HELPER(give_up)();
  create_block_tables();
  NQ(alloc_internal)(size); // block size becomes size + 64; its block is fresh
  EXPECT_EQ(zone_memory_allocated, size + 64);
  EXPECT_NE(zone_cur.all_garbages[0], other_made);
  char *fresh = NQ(give_block_memory)();
  EXPECT_NE(fresh, other_made);
  EXPECT_TRUE(recorded(other_made));
}

TEST_F(NQ_SUITE(Blocks), BlocksAreEightAlignedAndTheTableHoldsThirtyTwo) {
  std::vector<char *> blocks;
  for (int i = 0; i < norq_share_entries; ++i) {
    Norq_malloc(3); // the pool carves without aligning
    char *b = NQ(give_block_memory)();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    const PseudoShareEntry &e = pseudo_share_memory[pseudo_share_memory_cur - 1];
    EXPECT_GE(b, e.block);
    EXPECT_LT(b, e.block + 8);
    EXPECT_EQ(e.size, zone_memory_allocated + 8);
    blocks.push_back(e.block);
  }
  ASSERT_EQ(pseudo_share_memory_cur, norq_share_entries);
  char *b33 = NQ(give_block_memory)();
  EXPECT_EQ(pseudo_share_memory_cur, norq_share_entries);
  EXPECT_FALSE(recorded(b33));
  for (int i = 0; i < norq_share_entries; ++i)
    EXPECT_EQ(pseudo_share_memory[i].block, blocks[i]);
}

TEST_F(NQ_SUITE(Blocks), LongLivedAllocationsAreCountedInKibibytes) {
  ASSERT_FALSE(use_big_memory) << "run without PELKBIGMEM";
  const uint64_t sizes[] = {0, 1, 1023, 1024, 5000, 999999, 1000000, 3000000};
  for (uint64_t n : sizes) {
    SCOPED_TRACE(n);
    const uint32_t count = count_Norq_xmalloc, total = total_allocated;
    char *p = static_cast<char *>(n % 2 ? NQ(xmalloc)(n) : NQ(xmalloc_spec)(n, 3));
    ASSERT_NE(p, nullptr);
    std::fill(p, p + n, 'x');
    EXPECT_EQ(count_Norq_xmalloc, count + 1);
    EXPECT_EQ(total_allocated, total + n / 1024);
  }
  // Zone blocks are not counted.
  const uint32_t total = total_allocated;
  NQ(give_block_memory)();
  EXPECT_EQ(total_allocated, total);
  EXPECT_NE(CALL_MALLOC_check(10), nullptr);
}

TEST_F(NQ_SUITE(Blocks), LongLivedRequestBeyondThirtyTwoBitsIsRefused) {
  for (uint64_t n : {uint64_t{1} << 32, UINT64_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_EXIT(NQ(xmalloc)(n), testing::ExitedWithCode(3),
                "^Request too large for a long-lived allocation \\(" + std::to_string(n) + "\\)\n$");
  }
}

// Child body of the big-memory test: prints what it saw, then exits 0.
void big_memory_run() {
  setenv("PELKBIGMEM", "", 1);
  char *p1 = static_cast<char *>(NQ(xmalloc)(1000));
  const uint32_t after_first = total_allocated;
  char *p2 = static_cast<char *>(NQ(xmalloc_spec)(500, 3));
  const uint32_t after_second = total_allocated;
  // Exactly the rest of the first block is not served from it.
  NQ(xmalloc)(big_memory_block - 1500);
  NQ_OTHER(xmalloc)(8);
  std::fprintf(stderr, "%s%u %u %u %d %u %u|", test_host::captured().c_str(), after_first, after_second,
               total_allocated, p2 == p1 + 1000, cur_big_memory, count_Norq_xmalloc);
  // The reset releases the big blocks; the next request starts a new one.
  NQ(reset_memory_internal)(0);
  NQ(xmalloc)(8);
  std::fprintf(stderr, "%u %u\n", cur_big_memory, total_allocated);
  std::exit(0);
}

void too_big_run() {
  setenv("PELKBIGMEM", "1", 1);
  NQ(xmalloc)(big_memory_block + 1);
}

void too_many_run() {
  setenv("PELKBIGMEM", "1", 1);
  NQ(xmalloc)(8);
  cur_big_memory = max_big_memory; // blocks 1 to 999 have no room left
  NQ(xmalloc)(big_memory_block);
}

TEST(NQ_SUITE(BlocksFreshProcess), BigMemoryModeServesFromBigBlocks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // the mode is chosen at a build's first request
  EXPECT_EXIT(big_memory_run(), testing::ExitedWithCode(0),
              "^Use Big Memory !\nUse Big Memory !\n99707 99707 199414 1 2 3\\|1 299121\n$");
  EXPECT_EXIT(too_big_run(), testing::ExitedWithCode(3), "^102100001 is too big \\(limit is 102100000\\)\n$");
  EXPECT_EXIT(too_many_run(), testing::ExitedWithCode(3), "^Maximum of big allocation is 1000\n$");
}

#if !NORQ_INT
// The shared pool exists once per process: these tests run once.

TEST_F(NQ_SUITE(Blocks), ResettingABuildsZonesGivesUpItsBlocks) {
  Norq_give_block_memory();
  Norq_int_give_block_memory();
  ASSERT_EQ(pseudo_share_memory_cur, 2);
  Norq_reset_memory_internal(1);
  EXPECT_EQ(pseudo_share_memory[0].given_up, 1);
  EXPECT_EQ(pseudo_share_memory[1].given_up, 0);
}

TEST_F(NQ_SUITE(Blocks), PoolCarvesSmallRequestsAndRemembersChunks) {
  struct Case {
    std::vector<uint64_t> requests;
    int32_t entries;                // remembered after the requests
    std::vector<uint64_t> recorded; // their sizes
    std::vector<int64_t> offsets;   // each result from the first result, -1 when elsewhere
  } cases[] = {
      {{600000, 600000}, 2, {1000000, 1000000}, {0, -1}},
      {{1000000}, 1, {1000000}, {0}},
      {{2500000}, 1, {2500000}, {0}},
      {{999999}, 1, {1000000}, {0}},
      {{999999, 1}, 2, {1000000, 1000000}, {0, -1}}, // ends exactly at the chunk end
      {{400000, 599999}, 1, {1000000}, {0, 400000}},
      {{3, 5, 0, 7}, 1, {1000000}, {0, 3, 8, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.requests.size());
    NQ(reset_memory_internal)(0);
    std::vector<char *> results;
    for (uint64_t n : c.requests)
      results.push_back(static_cast<char *>(Norq_malloc(n)));
    ASSERT_EQ(Norq_malloc_cur, c.entries);
    for (int32_t i = 0; i < c.entries; ++i)
      EXPECT_EQ(Norq_malloc_mem_sz[i], c.recorded[i]);
    for (size_t i = 0; i < results.size(); ++i) {
      if (c.offsets[i] >= 0)
        EXPECT_EQ(results[i], results[0] + c.offsets[i]) << i;
      else
        EXPECT_EQ(results[i], Norq_malloc_mem[i]) << i;
    }
  }
}

TEST_F(NQ_SUITE(Blocks), BufMallocReportsWhatItRecords) {
  uint64_t rec = 7;
  char *chunk = static_cast<char *>(Norq_buf_malloc(10, &rec));
  EXPECT_EQ(rec, 1000000u);
  EXPECT_EQ(buf_malloc_cur, chunk + 10);
  EXPECT_EQ(buf_malloc_lim, chunk + 1000000);
  EXPECT_EQ(Norq_buf_malloc(20, &rec), chunk + 10);
  EXPECT_EQ(rec, 0u);
  void *direct = Norq_buf_malloc(1000000, &rec);
  EXPECT_EQ(rec, 1000000u);
  EXPECT_EQ(buf_malloc_cur, chunk + 30); // the running chunk goes on
  wq_free(direct, rec);
  wq_free(chunk, 1000000);
  buf_malloc_cur = buf_malloc_lim = nullptr;
  wq_reset_malloc();
  void *z = zmalloc(16);
  EXPECT_NE(z, nullptr);
  std::free(z);
}

TEST_F(NQ_SUITE(Blocks), ReleaseForgetsTheRunningChunkAndTheCrossBuildTable) {
  Norq_malloc(10);
  NQ(give_block_memory)();
  ASSERT_GT(pseudo_share_memory_cur, 0);
  ASSERT_EQ(Norq_free_memory(), 1);
  // Both pointed into the memory just released: carving on, or handing that block to the other build,
  // would use freed memory.
  EXPECT_EQ(buf_malloc_cur, nullptr);
  EXPECT_EQ(buf_malloc_lim, nullptr);
  EXPECT_EQ(pseudo_share_memory_cur, 0);
  char *next = static_cast<char *>(Norq_malloc(10));
  EXPECT_EQ(Norq_malloc_cur, 1);
  EXPECT_EQ(Norq_malloc_mem[0], next);
  std::fill(next, next + 10, '\0');
}

TEST_F(NQ_SUITE(Blocks), PoolRemembersAThousandEntries) {
  std::vector<void *> got;
  for (int i = 0; i <= norq_pool_entries; ++i)
    got.push_back(Norq_malloc(1000000));
  ASSERT_EQ(Norq_malloc_cur, norq_pool_entries);
  for (int i = 0; i < norq_pool_entries; ++i)
    ASSERT_EQ(Norq_malloc_mem[i], got[i]);
  EXPECT_EQ(Norq_malloc_reset(), 0);
  EXPECT_EQ(Norq_malloc_cur, 0);
  wq_free(got.back(), 1000000); // never remembered: ours to release

  Norq_malloc(1000000);
  EXPECT_EQ(Norq_free_memory(), 1);
  EXPECT_EQ(Norq_malloc_cur, 0);
  Norq_malloc(1000000);
  EXPECT_EQ(Norq_int_free_memory(), 1);
  EXPECT_EQ(Norq_malloc_cur, 0);
}
#endif

} // namespace
