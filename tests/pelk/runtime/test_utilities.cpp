// Shell sorts against a plain reference sort, the string hash, file-name helpers and the long-lived
// allocator.
#include "pelk/runtime/utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "runtime_support.h"

namespace {

// The tag is the item's starting position, which tells items with equal keys apart after a sort.
struct Item {
  int key;
  int tag;
};

// Three-way order as the first two sorts expect it: negative, zero or positive. Comparing instead
// of subtracting cannot overflow.
int compare_keys(Item *a, Item *b) { return a->key < b->key ? -1 : a->key > b->key ? 1 : 0; }
// The third sort takes a yes-or-no order instead: true when a may stand before b, which includes
// equal keys.
Boolean keys_in_order(Item *a, Item *b) { return a->key <= b->key; }

// The seed is fixed by default so that runs repeat. NORQ_TEST_SEED replaces it, read as a decimal
// number; text that does not start with a number gives 0.
unsigned test_seed() {
  const char *text = std::getenv("NORQ_TEST_SEED");
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20261217u;
}

// Insertion sort on the keys: the slow reference.
std::vector<int> reference_keys(std::vector<int> keys) {
  // Before each round the first i keys are already sorted; the new key moves left while its
  // neighbour is strictly greater.
  for (size_t i = 1; i < keys.size(); ++i)
    for (size_t j = i; j > 0 && keys[j - 1] > keys[j]; --j)
      std::swap(keys[j - 1], keys[j]);
  return keys;
}

TEST(Sorts, AllThreeSortAscendingLikeTheReference) {
  unsigned seed = test_seed();
  std::mt19937 random(seed);
  for (int n : {0, 1, 2, 3, 4, 5, 13, 14, 40, 41, 100, 257}) {
    std::vector<Item> items(static_cast<size_t>(n));
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) {
      // Only 17 different keys are drawn, so from 18 items on there must be duplicates.
      items[i] = {static_cast<int>(random() % 17), i};
      keys.push_back(items[i].key);
    }
    std::vector<int> expected = reference_keys(keys);
    for (int sort = 0; sort < 3; ++sort) {
      // The sorts reorder pointers and leave the items in place, so rebuilding this array gives
      // each of the three the same unsorted input.
      std::vector<Item *> pointers;
      for (Item &item : items)
        pointers.push_back(&item);
      if (sort == 0)
        shell_sort(pointers.data(), n, compare_keys);
      else if (sort == 1)
        improved_shell_sort(pointers.data(), n, compare_keys);
      else
        shell_boolean_sort(pointers.data(), n, keys_in_order);
      std::vector<int> got;
      for (Item *p : pointers)
        got.push_back(p->key);
      // Only the keys are compared, since the order among equal items is not promised. The seed in
      // the message lets a failure be repeated.
      EXPECT_EQ(got, expected) << "sort " << sort << " n " << n << " seed " << seed;
    }
  }
}

// Shell's gaps move equal items past each other: the order among equals is the gaps' doing.
TEST(Sorts, ShellSortIsNotStable) {
  Item items[4] = {{1, 0}, {1, 1}, {0, 2}, {0, 3}};
  Item *pointers[4] = {&items[0], &items[1], &items[2], &items[3]};
  shell_sort(pointers, 4, compare_keys);
  // gap 2 swaps positions 0/2 and 1/3; gap 1 leaves equal neighbours alone.
  EXPECT_EQ(pointers[0]->tag, 2);
  EXPECT_EQ(pointers[1]->tag, 3);
  EXPECT_EQ(pointers[2]->tag, 0);
  EXPECT_EQ(pointers[3]->tag, 1);
}

// Plain 64-bit reference of the hash.
unsigned reference_hash(const std::string &text) {
  // A char counts as signed, so bytes from 0x80 up are subtracted. "ab" gives 97 * 256 + 98 =
  // 24930. For a first byte 0xff the sum is -1, which becomes 4294967295 modulo 2^32 and then 767
  // modulo 16777213.
  uint64_t h = 0;
  for (char c : text)
    h = ((h * 256 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)))) %
         (1ull << 32)) %
        16777213;
  return static_cast<unsigned>(h);
}

TEST(Utilities, HashStringMatchesItsDefinition) {
  EXPECT_EQ(Hash_String(""), 0u);
  EXPECT_EQ(Hash_String("a"), 97u);
  // The last two texts hold bytes above 0x7f, where signed and unsigned characters would give
  // different hashes.
  for (const char *text : {"ab", "pelk.input", "a much longer name with blanks", "\xff\xfe\x80", "x\x90y"})
    EXPECT_EQ(Hash_String(text), reference_hash(text)) << text;
}

TEST(Utilities, FileNames) {
  // The helpers write into the caller's buffer and are given no size, so it must be large enough
  // for name, dot and extension.
  char buffer[64];
  const struct {
    const char *name, *ext, *expected;
  } ext_cases[] = {
      {"job", "input", "job.input"},
      {"job.txt", "input", "job.txt"},
      {"job", "", "job"},
      {"", "gz", ".gz"},
      {"", "", ""},
  };
  // The extension is added only to a name without a dot: "job" becomes "job.input", while
  // "job.txt" stays as it is.
  for (const auto &c : ext_cases) {
    ext_name(buffer, c.name, c.ext);
    EXPECT_STREQ(buffer, c.expected) << c.name << " " << c.ext;
  }
  // The cut is at the first dot, not the last: "base.tar.gz" gives "base" and not "base.tar".
  principale(buffer, "base.tar.gz");
  EXPECT_STREQ(buffer, "base");
  principale(buffer, "plain");
  EXPECT_STREQ(buffer, "plain");
  EXPECT_STREQ(name_of_init_file(), ".pelkrc");
  want_Maple_syntax = 1;
  EXPECT_STREQ(name_of_init_file(), ".maplerc");
  // The flag is global, so it goes back to 0 for the tests that follow.
  want_Maple_syntax = 0;
}

using AllocatorDeathTest = runtime_test::FreshProcessDeathTest;

TEST(Allocator, WithoutBigMemoryEveryRequestGoesToTheSystem) {
  // Both allocation hooks start out pointing at the same function.
  EXPECT_EQ(Pelk_int_Pelk_malloc, &internal_Pelk_malloc);
  EXPECT_EQ(Pelk_Pelk_malloc, &internal_Pelk_malloc);
  // With the variable set, the blocks would be pieces of a chunk, and the std::free calls below
  // would be invalid.
  if (std::getenv("PELKBIGMEM") != nullptr)
    GTEST_SKIP() << "PELKBIGMEM is set";
  char *a = static_cast<char *>(internal_Pelk_malloc(100));
  char *b = static_cast<char *>(internal_Pelk_malloc(100));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Writing the last byte of both blocks uses their full requested length.
  a[99] = b[99] = 1;
  std::free(a); // system memory
  std::free(b);
}

// The environment is read by the first request, so each case is a process of its own.
TEST_F(AllocatorDeathTest, BigMemoryServesFromChunks) {
  // The variable is set before the first request, which reads it. The blocks start at 0, 32, 80
  // and 112, so 128 bytes are used and 102099872 are left. That is a multiple of 16, so rounding
  // does not change the last request.
  EXPECT_EXIT(
      {
        setenv("PELKBIGMEM", "1", 1);
        char *first = static_cast<char *>(internal_Pelk_malloc(32));
        char *second = static_cast<char *>(internal_Pelk_malloc(48));
        bool ok = second == first + 32 && reinterpret_cast<uintptr_t>(first) % 16 == 0;
        // Rounded to 16: 20 bytes take 32.
        char *third = static_cast<char *>(internal_Pelk_malloc(20));
        char *fourth = static_cast<char *>(internal_Pelk_malloc(16));
        ok = ok && third == second + 48 && fourth == third + 32;
        // Exactly what is left in the chunk does not fit it: a new chunk serves it.
        unsigned left = 102100000u - 32 - 48 - 32 - 16;
        char *fill = static_cast<char *>(internal_Pelk_malloc(left));
        ok = ok && fill != nullptr && (fill < first || fill >= first + 102100000);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "Use Big Memory from pelk !\n");
}

TEST_F(AllocatorDeathTest, BigMemoryRefusesARequestAboveTheChunkSize) {
  // The request is one byte above the limit. The log goes to stderr for the matcher, and a request
  // that returned would end with status 0 instead of 3.
  EXPECT_EXIT(
      {
        log_output = stderr;
        setenv("PELKBIGMEM", "1", 1);
        internal_Pelk_malloc(102100001u);
        std::exit(0);
      },
      testing::ExitedWithCode(3), "102100001 is too big \\(limit is 102100000\\)");
}

} // namespace
