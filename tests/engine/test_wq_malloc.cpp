#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/build.h"
#include "engine/shared_pool.h"
#include "engine/wq_malloc.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"

#include <sys/mman.h>

namespace {

using namespace NORQ_NS;

#if !NORQ_INT
// The allocator exists once per process: these tests run once.

// KiB of memory the process holds: resident, less what the system may take back at will.
long held_kib() {
  std::FILE *f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr)
    return -1;
  long rss = -1, lazy = 0, v = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "Rss: %ld", &v) == 1)
      rss = v;
    else if (std::sscanf(line, "LazyFree: %ld", &v) == 1)
      lazy = v;
  }
  std::fclose(f);
  return rss < 0 ? -1 : rss - lazy;
}

constexpr uint64_t large = 3u << 20;

TEST(WqMalloc, LargeRequestsRiseAndTheirMemoryGoesBackWhateverTheReleaseOrder) {
  // Orders in which four large requests are released.
  const std::vector<std::vector<int>> orders = {{3, 2, 1, 0}, {0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}};
  char *first = nullptr;
  for (const std::vector<int> &order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    std::vector<char *> p;
    for (int i = 0; i < 4; ++i) {
      p.push_back(static_cast<char *>(wq_malloc(large + 1000 * i)));
      ASSERT_NE(p.back(), nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p.back()) % 16, 0u);
      if (i > 0) {
        EXPECT_GE(p[i], p[i - 1] + large + 1000 * (i - 1)) << "above the one before, not overlapping it";
      }
      std::memset(p.back(), 0x5a, large + 1000 * i);
    }
    // Every round starts where the first did: the earlier rounds released all their addresses.
    if (first == nullptr)
      first = p[0];
    EXPECT_EQ(p[0], first);
    for (size_t k = 0; k < order.size(); ++k) {
      const int i = order[k];
      const long before = held_kib();
      wq_free(p[i], 0);
      // Under a piece still in use, released at once (the system's accounting of lazily released pages
      // may lag by a few pages); the top is kept, up to a bound checked below.
      bool under = false;
      for (size_t l = k + 1; l < order.size(); ++l)
        under = under || order[l] > i;
      if (under) {
        EXPECT_GE(before - held_kib(), static_cast<long>(large / 1024) * 3 / 4) << "piece " << i;
      }
      for (size_t l = k + 1; l < order.size(); ++l) {
        const int j = order[l];
        EXPECT_EQ(p[j][0], 0x5a);
        EXPECT_EQ(p[j][large + 1000 * j - 1], 0x5a) << "a piece still in use is untouched";
      }
    }
  }
  // Beyond the memory kept above the top, a released request goes back.
  const uint64_t huge = wq_kept_above_top + 8 * large;
  char *h = static_cast<char *>(wq_malloc(huge));
  ASSERT_NE(h, nullptr);
  std::memset(h, 0x5a, huge);
  const long before = held_kib();
  wq_free(h, 0);
  EXPECT_GE(before - held_kib(), static_cast<long>(8 * large / 1024) * 3 / 4);
  // Small requests are the system allocator's.
  void *small = wq_malloc(100);
  ASSERT_NE(small, nullptr);
  std::memset(small, 1, 100);
  wq_free(small, 100);
}

// A zone that is rewound and makes the same requests again walks through the blocks it recorded, with no
// fresh block: the blocks of a call come at rising addresses, as the reuse of a recorded block requires.
TEST(WqMalloc, RewoundZoneTakesNoFreshBlockWithBlocksFromThePool) {
  test_host::clear();
  NQ(reset_memory_internal)(0);
  create_block_tables();
  // Blocks of at least 2 MiB: large requests of the pool.
  if (zone_memory_allocated < (2u << 20))
    NQ(alloc_internal)(2u << 20);
  const uint64_t part = zone_memory_allocated / 2 + 1; // one per block
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    NQ(restore_GC_state)(&mark);
    const int32_t entries = Norq_malloc_cur;
    for (int i = 0; i < 6; ++i)
      std::memset(NQ(alloc_internal)(part), round, part);
    if (round > 0) {
      EXPECT_EQ(Norq_malloc_cur, entries) << "no fresh block";
    }
    EXPECT_EQ(zone_cur.max_garbages, mark.count + 6);
  }
  NQ(reset_memory_internal)(0);
}
TEST(WqMalloc, ZeroClearsExactlyItsRangeAndHandsItsWholePagesBack) {
  constexpr uint64_t bytes = uint64_t{8} << 20;
  // Ranges by offset and length inside one written request: page-aligned or not, and one too short to
  // hold a whole page.
  struct Case {
    uint64_t from, n;
  };
  const Case cases[] = {{100, bytes - 300}, {4096, bytes - 8192}, {4000, 5000}, {0, bytes}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << ", " << c.n << " bytes");
    auto *p = static_cast<unsigned char *>(wq_malloc(bytes));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5a, bytes);
    const long held = held_kib();
    wq_zero(p + c.from, c.n);
    if (c.n > (uint64_t{6} << 20) && held >= 0) {
      EXPECT_LE(held_kib(), held - 6 * 1024);
    }
    uint64_t wrong = 0;
    for (uint64_t i = 0; i < bytes; ++i)
      wrong += p[i] != (i >= c.from && i < c.from + c.n ? 0 : 0x5a);
    EXPECT_EQ(wrong, 0u);
    wq_free(p, bytes);
  }
  // Outside the carved range: the system allocator's memory is written.
  std::vector<unsigned char> small(3 * 4096, 0x5a);
  wq_zero(small.data() + 1, small.size() - 2);
  EXPECT_EQ(small.front(), 0x5a);
  EXPECT_EQ(small.back(), 0x5a);
  EXPECT_EQ(std::count(small.begin(), small.end(), 0), static_cast<long>(small.size() - 2));
}

// Which pages of [p, p + n) are resident, one flag a page; p is page-aligned.
std::vector<bool> resident_pages(const char *p, uint64_t n) {
  std::vector<unsigned char> v((n + 4095) / 4096);
  std::vector<bool> r(v.size(), false);
  if (mincore(const_cast<char *>(p), n, v.data()) != 0)
    return r;
  for (size_t i = 0; i < v.size(); ++i)
    r[i] = (v[i] & 1) != 0;
  return r;
}

TEST(WqMalloc, FillAheadMakesPresentTheRestOfTheTopsWindowAndNothingPastItOrTheEnd) {
  constexpr uint64_t bytes = uint64_t{8} << 20;
  // The top's offset past the request's first window boundary, and where the fill must stop.
  struct Case {
    uint64_t top, end;
  };
  const Case cases[] = {{4096 * 3 + 100, bytes}, {0, bytes}, {wq_fill_window / 2, wq_fill_window / 2 + 8192}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "top +" << c.top << ", end +" << c.end);
    char *p = static_cast<char *>(wq_malloc(bytes));
    ASSERT_NE(p, nullptr);
    const uint64_t skip = wq_fill_window - reinterpret_cast<uintptr_t>(p) % wq_fill_window;
    char *window = p + skip; // a window boundary inside the request, at least a window from its end
    ASSERT_LE(skip + 2 * wq_fill_window, bytes);
    // What an earlier request left written there is kept above the top: none of it counts.
    wq_discard(p, bytes);
    wq_fill_ahead(window + c.top, window + c.end);
    const std::vector<bool> r = resident_pages(window, 2 * wq_fill_window);
    const uint64_t first = (c.top + 4095) / 4096;
    const uint64_t last = std::min(wq_fill_window, c.end) / 4096;
    uint64_t wrong = 0;
    for (uint64_t i = 0; i < r.size(); ++i)
      wrong += r[i] != (i >= first && i < last);
    EXPECT_EQ(wrong, 0u);
    wq_free(p, bytes);
  }
}

// A window made present is not asked for again until its pages are handed back; after that it is.
TEST(WqMalloc, FillAheadMakesAWindowPresentAgainAfterItWasHandedBack) {
  constexpr uint64_t bytes = uint64_t{4} << 20;
  char *p = static_cast<char *>(wq_malloc(bytes));
  ASSERT_NE(p, nullptr);
  char *window = p + (wq_fill_window - reinterpret_cast<uintptr_t>(p) % wq_fill_window);
  const auto present = [&] {
    const std::vector<bool> r = resident_pages(window, wq_fill_window);
    return static_cast<uint64_t>(std::count(r.begin(), r.end(), true));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    wq_fill_ahead(window, p + bytes);
    EXPECT_EQ(present(), wq_fill_window / 4096);
    wq_discard(window, wq_fill_window);
    EXPECT_EQ(present(), 0u);
  }
  wq_free(p, bytes);
}

#endif

} // namespace
