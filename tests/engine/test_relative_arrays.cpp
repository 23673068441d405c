/*
 * Exercises growable arrays made of chunks that double in size, so that elements stay in place
 * when an array grows. For each element type, a count of chunks, a table of sizes and a table of
 * addresses describe the storage, and an origin is added to the index given to get, set and swap.
 * Storing past the end adds chunks, while reading, swapping or moving the origin past the end
 * exits with status 3. This state is global, so the fixture rebuilds it around each test.
 */
#include <gtest/gtest.h>

#include "engine/relative_arrays.h"
#include "engine/zones.h"

using namespace NORQ_NS;

namespace {

// Gives each test fresh arrays. The MatrixRow array is started by the test that uses it.
class NQ_SUITE(RelativeArrays) : public testing::Test {
protected:
  void SetUp() override {
    // Memory is reset first, so that the tables and first chunks created next belong to the new
    // state.
    NQ(reset_memory_internal)(0);
    create_block_tables();
    start_relative_arrays();
  }
  void TearDown() override {
    // Leave no state pointing into released zones.
    current_Expos = current_Indexes = current_Crit = current_CBoolean = current_MatrixRow = 0;
    relative_ptr_Expos = relative_ptr_Indexes = relative_ptr_Crit = relative_ptr_CBoolean = 0;
    relative_ptr_MatrixRow = 0;
    // Released last, once the counts and origins above are zero and no array claims a chunk any
    // more.
    NQ(reset_memory_internal)(0);
  }
};

// Chunk k holds 1024 * 2^k elements. Storing at 1024, one past the first chunk, adds a second of
// 2048 that covers 1024 to 3071.
TEST_F(NQ_SUITE(RelativeArrays), ChunksDoubleAndLocateWalksThem) {
  EXPECT_EQ(current_Indexes, 1u);
  EXPECT_EQ(size_relative_Indexes[0], 1024u);
  set_relative_Indexes(1024, 7);
  ASSERT_EQ(current_Indexes, 2u);
  EXPECT_EQ(size_relative_Indexes[1], 2048u);

  struct Case {
    uint64_t index;
    int found;
    uint32_t chunk;
    uint64_t offset;
  };
  // The rows sit on both sides of each chunk border; 3072 is the first index beyond the two chunks
  // and must not be found.
  const Case cases[] = {
      {0, 1, 0, 0}, {1023, 1, 0, 1023}, {1024, 1, 1, 0}, {3071, 1, 1, 2047}, {3072, 0, 0, 0},
  };
  for (const Case &c : cases) {
    uint32_t chunk = 99;
    uint64_t offset = 99;
    ASSERT_EQ(indices_Indexes(c.index, &chunk, &offset), c.found) << c.index;
    if (c.found) {
      EXPECT_EQ(chunk, c.chunk) << c.index;
      EXPECT_EQ(offset, c.offset) << c.index;
    }
  }
  set_relative_Indexes(3072, 9);
  ASSERT_EQ(current_Indexes, 3u);
  EXPECT_EQ(size_relative_Indexes[2], 4096u);
  EXPECT_EQ(get_relative_Indexes(1024), 7u);
  EXPECT_EQ(get_relative_Indexes(3072), 9u);
}

TEST_F(NQ_SUITE(RelativeArrays), FarStoreAddsAllChunksAndNothingMoves) {
  for (uint32_t i = 0; i < 1024; i++)
    set_relative_Indexes(i, i * 3);
  // Growing must add chunks without moving old ones, because callers may hold addresses into them.
  uint32_t *first_chunk = abs_ptr_Indexes[0];
  set_relative_Indexes(1000000, 42);
  // Nine chunks hold 1024 * 511 = 523264 elements, too few for index 1000000; ten hold 1047552.
  EXPECT_EQ(current_Indexes, 10u); // the first ten chunks hold 1024 * 1023 elements
  EXPECT_EQ(abs_ptr_Indexes[0], first_chunk);
  for (uint32_t i = 0; i < 1024; i++)
    ASSERT_EQ(get_relative_Indexes(i), i * 3);
  EXPECT_EQ(get_relative_Indexes(1000000), 42u);

  // A reset keeps the chunks and brings the origin back.
  add_relative_CBoolean(5);
  reset_relative_Indexes();
  reset_relative_CBoolean();
  EXPECT_EQ(current_Indexes, 10u);
  EXPECT_EQ(relative_ptr_CBoolean, 0u);
}

TEST_F(NQ_SUITE(RelativeArrays), OriginMovesTheFront) {
  uint64_t words[3000];
  for (uint32_t i = 0; i < 3000; i++)
    set_relative_Expos(i, &words[i]);
  // Moving the origin to 1500 turns index 0 into absolute index 1500. A second move adds to the
  // first, giving 1600, so index 10 then reads element 1610.
  add_relative_Expos(1500);
  EXPECT_EQ(get_relative_Expos(0), &words[1500]);
  add_relative_Expos(100);
  EXPECT_EQ(get_relative_Expos(10), &words[1610]);
  // Storing after the move writes at the absolute index origin + i.
  set_relative_Expos(0, &words[0]);
  uint32_t chunk;
  uint64_t offset;
  // The locate function takes an absolute index and ignores the origin: 1600 lies in chunk 1 at
  // offset 1600 - 1024 = 576.
  ASSERT_TRUE(indices_Expos(1600, &chunk, &offset));
  EXPECT_EQ(abs_ptr_Expos[chunk][offset], &words[0]);

  for (uint32_t i = 0; i < 8; i++)
    set_relative_CBoolean(i, uint8_t(i));
  add_relative_CBoolean(3);
  EXPECT_EQ(get_relative_CBoolean(0), 3);
  // The origin may reach the end of the chunks, not pass it.
  add_relative_CBoolean(1024 - 3);
  // 3 + 1021 = 1024, exactly the size of the single chunk.
  EXPECT_EQ(relative_ptr_CBoolean, 1024u);
}

TEST_F(NQ_SUITE(RelativeArrays), SwapExchangesElements) {
  uint64_t a = 1, b = 2;
  set_relative_Expos(3, &a);
  set_relative_Expos(2000, &b);
  // The two elements lie in different chunks, 3 in the first and 2000 in the second at offset 976.
  swap_relative_Expos(3, 2000);
  EXPECT_EQ(get_relative_Expos(3), &b);
  EXPECT_EQ(get_relative_Expos(2000), &a);
}

TEST_F(NQ_SUITE(RelativeArrays), MatrixRowRecordsAreStoredWhole) {
  start_relative_MatrixRow();
  EXPECT_EQ(current_MatrixRow, 1u);
  EXPECT_EQ(size_relative_MatrixRow[0], 1024u);
  uint64_t mult[2] = {0, 0};
  // The two row addresses are made up; they are stored and compared, not followed.
  MatrixRow r{reinterpret_cast<Dpol *>(0x10), reinterpret_cast<Dpol *>(0x20), mult, 12345};
  set_relative_MatrixRow(1500, r);
  MatrixRow *got = get_relative_MatrixRow(1500);
  EXPECT_EQ(got->row, r.row);
  EXPECT_EQ(got->source, r.source);
  EXPECT_EQ(got->multiplier, mult);
  EXPECT_EQ(got->multiplier_hash, 12345u);
  // A new step forgets the chunks.
  start_relative_MatrixRow();
  EXPECT_EQ(current_MatrixRow, 1u);
  uint32_t chunk;
  uint64_t offset;
  // Index 1500 needs a second chunk, and the restart left one.
  EXPECT_FALSE(indices_MatrixRow(1500, &chunk, &offset));
}

TEST_F(NQ_SUITE(RelativeArrays), CritArrayHoldsPairAddresses) {
  int pairs[3];
  for (uint32_t i = 0; i < 3; i++)
    set_relative_Crit(i, &pairs[i]);
  for (uint32_t i = 0; i < 3; i++)
    EXPECT_EQ(get_relative_Crit(i), &pairs[i]);
}

// Chunk sizes and absolute indices are 64-bit: chunk 22 (2^32 elements) and origin + index beyond 2^32
// are located, not wrapped. The chunks are only described, never touched.
TEST_F(NQ_SUITE(RelativeArrays), LocateDoesNotWrapAt32Bits) {
  current_Crit = 23;
  for (uint32_t k = 0; k < 23; k++) {
    size_relative_Crit[k] = uint64_t(1024) << k;
    abs_ptr_Crit[k] = nullptr;
  }
  uint32_t chunk;
  uint64_t offset;
  // Chunks 0 to 21 hold 1024 * (2^22 - 1) = 2^32 - 1024 elements. Chunk 22 alone has 2^32, a size
  // that would become 0 in 32 bits and make the chunk look empty.
  const uint64_t before22 = (uint64_t(1) << 32) - 1024; // chunks 0..21
  ASSERT_TRUE(indices_Crit(before22 + 5, &chunk, &offset));
  EXPECT_EQ(chunk, 22u);
  EXPECT_EQ(offset, 5u);
  ASSERT_TRUE(indices_Crit(before22 - 1, &chunk, &offset));
  EXPECT_EQ(chunk, 21u);
  EXPECT_EQ(offset, (uint64_t(1024) << 21) - 1);
  current_Crit = 0;
}

using NQ_SUITE(RelativeArraysDeathTest) = NQ_SUITE(RelativeArrays);

TEST_F(NQ_SUITE(RelativeArraysDeathTest), BadIndicesAreFatal) {
  // One chunk exists, so 1024 is the first bad index; a read does not extend the array as a store
  // does.
  EXPECT_EXIT(get_relative_Indexes(1024), testing::ExitedWithCode(3),
              "Illegal access get_relative_ Indexes\n");
  EXPECT_EXIT(get_relative_Expos(5000), testing::ExitedWithCode(3), "Illegal access get_relative_ Expos\n");
  EXPECT_EXIT(swap_relative_Expos(0, 1024), testing::ExitedWithCode(3),
              "Illegal access in swap_relative_Expos\n");
  EXPECT_EXIT(add_relative_Expos(1025), testing::ExitedWithCode(3), "Illegal add_relative_ Expos\n");
  // The first move is legal; the limit applies to the sum, 1000 + 25 = 1025.
  EXPECT_EXIT(
      {
        add_relative_CBoolean(1000);
        add_relative_CBoolean(25);
      },
      testing::ExitedWithCode(3), "Illegal add_relative_ CBoolean\n");
}

// The 32nd chunk is refused before anything is written past the tables.
TEST_F(NQ_SUITE(RelativeArraysDeathTest), ThirtySecondChunkIsFatal) {
  static uint32_t tiny[31];
  // Fakes a full table of 31 chunks with one element each, since real doubling chunks would need
  // far too much memory.
  current_Indexes = 31;
  for (uint32_t k = 0; k < 31; k++) {
    size_relative_Indexes[k] = 1;
    abs_ptr_Indexes[k] = &tiny[k];
  }
  // Index 30 is the last one that fits; 31 would need another chunk.
  set_relative_Indexes(30, 5);
  EXPECT_EQ(tiny[30], 5u);
  EXPECT_EXIT(set_relative_Indexes(31, 1), testing::ExitedWithCode(3),
              "Cannot extend Indexes data type cur=31>=31\n");
  // The faked chunks are static variables, so they are dropped before the fixture resets memory.
  current_Indexes = 0;
}

} // namespace
