// Zones of the multi-modular coefficients: allocation and its messages, saved states, zone sets and
// the sliding compaction. Every test works in a zone set of its own, swapped in for its duration.
#include "pelk/runtime/vgf_zones.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pelk/runtime/VGF.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_test.h"

namespace {

class Zones : public testing::Test {
protected:
  void SetUp() override {
    init_VGF();
    saved_size_ = size_of_vectors;
    saved_quiet_ = want_quiet;
    saved_log_ = log_output;
    want_quiet = 0;
    log_output = std::fopen("/dev/null", "w");
    // Zones are never given back: each test's table stays reachable for the rest of the process (a
    // static that is never destroyed, so that the leak check at exit still sees it).
    static auto *tables = new std::vector<std::vector<char *>>;
    tables->emplace_back(zone_table_size_VGF, nullptr);
    creat_alloc_Implement_VGF(zone_table_size_VGF, 0, tables->back().data(), &outer_);
    std::fclose(log_output);
    // The allocator continues in the empty set; outer_ keeps the process's set.
    swap_with_State(&outer_);
    capture();
  }
  void TearDown() override {
    swap_with_State(&outer_);
    std::fclose(log_output);
    std::free(text_);
    log_output = saved_log_;
    want_quiet = saved_quiet_;
    set_VGF(saved_size_);
  }
  // What the log received since the last call.
  std::string log() {
    std::fflush(log_output);
    std::string t(text_, size_);
    std::fclose(log_output);
    std::free(text_);
    capture();
    return t;
  }

  Garbage_State outer_;

private:
  void capture() {
    text_ = nullptr, size_ = 0;
    log_output = open_memstream(&text_, &size_);
  }
  char *text_ = nullptr;
  size_t size_ = 0;
  uint32_t saved_size_ = 1;
  int saved_quiet_ = 0;
  FILE *saved_log_ = nullptr;
};

bool in_zone(const void *p, int32_t zone) {
  const char *c = static_cast<const char *>(p);
  return c >= all_garbages[zone] && c < all_garbages[zone] + zone_size_VGF;
}

TEST_F(Zones, FirstZoneIsSilentTheSecondIsAnnounced) {
  EXPECT_EQ(is_reset_state_VGF(), 1);
  char *a = alloc_Implement_VGF(4);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(is_reset_state_VGF(), 0);
  EXPECT_EQ(cur_garbages, 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // The zone never ends exactly full: 4 + 999996 bytes go to a second zone.
  char *b = alloc_Implement_VGF(999996);
  EXPECT_TRUE(in_zone(b, 1));
  EXPECT_EQ(b, all_garbages[1]);
  EXPECT_EQ(cur_garbages, 2);
  EXPECT_EQ(max_garbages, 2);
  EXPECT_EQ(lost_bignum, 999996u);
  const std::string text = log();
  EXPECT_EQ(text.rfind("\n>>> Extend Memory (VGF) ", 0), 0u) << text;
  EXPECT_NE(text.find(" 2 alloc:1000000\n"), std::string::npos) << text;
  want_quiet = 1;
  alloc_Implement_VGF(999996);
  EXPECT_EQ(log(), "");
}

TEST_F(Zones, RequestsOfAMillionBytesGoOutsideTheZones) {
  char *inside = alloc_Implement_VGF(999999);
  EXPECT_TRUE(in_zone(inside, 0));
  EXPECT_EQ(log(), "");
  char *outside = alloc_Implement_VGF(1000000);
  EXPECT_EQ(log(), "#C Warning: 1000000 >= 1000000 !!\n");
  EXPECT_EQ(cur_garbages, 1);
  EXPECT_FALSE(in_zone(outside, 0));
  std::memset(outside, 1, 1000000);
  keep_reachable(outside);
}

TEST_F(Zones, RestoreKeepsTheZonesForReuse) {
  alloc_Implement_VGF(100);
  Garbage_State s;
  save_gb_state_VGF(&s);
  for (int i = 0; i < 5; ++i)
    alloc_Implement_VGF(400000);
  EXPECT_EQ(cur_garbages, 3);
  restore_gb_state_VGF(&s);
  EXPECT_EQ(cur_garbages, 1);
  EXPECT_EQ(max_garbages, 3);
  log();
  for (int i = 0; i < 5; ++i)
    alloc_Implement_VGF(400000);
  EXPECT_EQ(max_garbages, 3);
  EXPECT_EQ(log(), "");
  Garbage_State full;
  full_save_gb_state_VGF(&full);
  EXPECT_EQ(full.max, 3);
  restore_State(&full);
  EXPECT_EQ(full.cur, 0);
  EXPECT_EQ(full.top, nullptr);
  EXPECT_EQ(full.max, 3);
  full_restore_gb_state_VGF(&full);
  EXPECT_EQ(alloc_Implement_VGF(8), all_garbages[0]);
}

TEST_F(Zones, FreeZonesMoveBetweenSets) {
  alloc_Implement_VGF(8);
  limit_garbages = max_garbages + 2;
  std::vector<char> memory(3 * zone_size_VGF);
  char *spare_table[3];
  Garbage_State record;
  creat_alloc_Implement_VGF(3, 10, 3 * zone_size_VGF, spare_table, &record, memory.data());
  EXPECT_NE(log().find("\n*** Creat Memory with 3 zone "), std::string::npos);
  tranfert_free_State(&record);
  EXPECT_EQ(record.max, 1);
  EXPECT_EQ(max_garbages, 3);
  EXPECT_EQ(all_garbages[1], memory.data() + 2 * zone_size_VGF);
  EXPECT_EQ(all_garbages[2], memory.data() + zone_size_VGF);
  EXPECT_FATAL(creat_alloc_Implement_VGF(3, 10, 3 * zone_size_VGF + 1, spare_table, &record, memory.data()),
               "In creat_alloc_Implement_VGF 3000001 must be a product of 3");
  EXPECT_FATAL(creat_alloc_Implement_VGF(3, 10, 3 * 999999, spare_table, &record, memory.data()),
               "You must give a zone of at least 3\\*1000000 bytes");
  EXPECT_FATAL(creat_alloc_Implement_VGF(10, 999999, spare_table, &record, memory.data()),
               "You must give a zone of at least 1000000 bytes");
  // The free zones taken over are used before any new block.
  limit_garbages = zone_table_size_VGF;
  EXPECT_EQ(alloc_Implement_VGF(999995), memory.data() + 2 * zone_size_VGF);
}

TEST_F(Zones, SwapZoneExchangesTheSets) {
  set_VGF(2);
  VGF one = new_Implement_VGF();
  VGF two = new_Implement_VGF_2();
  const int32_t id1 = gb_cur_id_garbage, id2 = gb_cur_id_garbage2;
  char *top1 = gb_bignum_tas, *top2 = gb_bignum_tas2;
  swap_zone();
  EXPECT_EQ(gb_bignum_tas, top2);
  EXPECT_EQ(gb_bignum_tas2, top1);
  EXPECT_EQ(gb_cur_id_garbage, id2);
  swap_zone();
  EXPECT_EQ(gb_cur_id_garbage, id1);
  reset_zone2();
  EXPECT_EQ(cur_garbages2, 1);
  EXPECT_EQ(gb_bignum_tas2, all_garbages2[0]);
  EXPECT_NE(one.v, two.v);
}

TEST_F(Zones, CompactionPacksSurvivorsFromTheTopInOrder) {
  set_VGF(3);
  VGF keep_below = new_Implement_VGF();
  set_ui_VGF(keep_below, 9);
  Garbage_State s;
  save_gb_state_VGF(&s);
  char *const top = gb_bignum_tas;
  VGF v[4];
  for (uint32_t i = 0; i < 4; ++i) {
    alloc_Implement_VGF(20 + 4 * i);
    v[i] = new_Implement_VGF();
    set_ui_VGF(v[i], 100 + i);
  }
  VGF shared = v[2];
  restore_gb_state_VGF(&s);
  VGF *handles[] = {&v[3], &v[0], &shared, &keep_below, &v[2], &v[1]};
  const int32_t runs = Nb_glisser_VGF();
  compacteur_glissant(6, handles, 0);
  EXPECT_EQ(Nb_glisser_VGF(), runs + 1);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(reinterpret_cast<char *>(v[i].v), top + 12 * i) << i;
    EXPECT_EQ(v[i][0], 100 + i);
    EXPECT_EQ(v[i][2], 100 + i);
  }
  EXPECT_EQ(shared.v, v[2].v);
  EXPECT_EQ(keep_below[1], 9u);
  EXPECT_EQ(gb_bignum_tas, top + 48);
  compacteur_glissant(0, handles, 0);
  EXPECT_EQ(Nb_glisser_VGF(), runs + 1);
}

// Random vectors, junk and nested saved states over several zones; after each restore the handles
// still wanted (several of them sharing one vector, some below the restored position, some in the
// spare set) are compacted and must all keep their values.
TEST_F(Zones, CompactionKeepsEverySurvivingValue) {
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  set_VGF(7);
  // The first zones come from one block in decreasing address order: table order is not address order.
  // Residue vectors are word-aligned: every request here is a multiple of 4 bytes.
  std::vector<char> memory(6 * zone_size_VGF);
  char *spare_table[6];
  Garbage_State record;
  creat_alloc_Implement_VGF(6, 6, 6 * zone_size_VGF, spare_table, &record, memory.data());
  tranfert_free_State(&record);
  ASSERT_EQ(max_garbages, 6);
  struct Live {
    VGF h;
    uint32_t tag;
  };
  std::vector<Live> live;
  std::vector<Garbage_State> marks;
  std::vector<size_t> live_at_mark;
  uint32_t next_tag = 1;
  const auto fill = [](VGF h, uint32_t tag) {
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      h[i] = tag * 1000 + i;
  };
  const auto holds = [](VGF h, uint32_t tag) {
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      if (h[i] != tag * 1000 + i)
        return false;
    return true;
  };
  for (int step = 0; step < 3000; ++step) {
    const unsigned action = static_cast<unsigned>(rng() % 100);
    if (action < 55) {
      VGF h = rng() % 10 == 0 ? new_Implement_VGF_2() : new_Implement_VGF();
      fill(h, next_tag);
      live.push_back({h, next_tag++});
      if (rng() % 4 == 0)
        live.push_back(live.back()); // a second handle on the same vector
    } else if (action < 80) {
      alloc_Implement_VGF(
          static_cast<uint32_t>(rng() % 3 == 0 ? 4 * (25000 + rng() % 75000) : 4 * (1 + rng() % 50)));
    } else if (action < 90 || marks.empty()) {
      marks.emplace_back();
      save_gb_state_VGF(&marks.back());
      live_at_mark.push_back(live.size());
    } else {
      // Back to a random mark: drop some of what came after it, compact the rest.
      const size_t m = static_cast<size_t>(rng() % marks.size());
      restore_gb_state_VGF(&marks[m]);
      std::vector<Live> kept(live.begin(), live.begin() + static_cast<long>(live_at_mark[m]));
      for (size_t i = live_at_mark[m]; i < live.size(); ++i)
        if (rng() % 3 != 0 || (i > 0 && live[i].h.v == live[i - 1].h.v && rng() % 2 == 0))
          kept.push_back(live[i]);
      live = kept;
      marks.resize(m);
      live_at_mark.resize(m);
      std::vector<VGF *> handles;
      for (Live &l : live)
        handles.push_back(&l.h);
      std::vector<uint32_t *> before;
      for (const Live &l : live)
        before.push_back(l.h.v);
      compacteur_glissant(static_cast<uint32_t>(handles.size()), handles.data(), 0);
      for (size_t i = 0; i < live.size(); ++i) {
        ASSERT_TRUE(holds(live[i].h, live[i].tag)) << "step " << step << " handle " << i;
        // Handles on one vector still share it.
        if (i > 0 && before[i] == before[i - 1]) {
          ASSERT_EQ(live[i].h.v, live[i - 1].h.v);
        }
      }
    }
  }
  // Whatever is allocated now lands above every survivor.
  for (int i = 0; i < 2000; ++i)
    set_ui_VGF(new_Implement_VGF(), 0);
  for (size_t i = 0; i < live.size(); ++i)
    ASSERT_TRUE(holds(live[i].h, live[i].tag)) << i;
  EXPECT_GT(max_garbages, 3);
}

TEST_F(Zones, CompactionIntoTheSpareSet) {
  set_VGF(2);
  VGF a = new_Implement_VGF(), b = new_Implement_VGF();
  set_ui_VGF(a, 1);
  set_ui_VGF(b, 2);
  VGF c = a;
  VGF *handles[] = {&a, &b, &c};
  compacteur_glissant_zone2(3, handles);
  EXPECT_EQ(a.v, c.v);
  EXPECT_EQ(a[1], 1u);
  EXPECT_EQ(b[0], 2u);
  EXPECT_TRUE(in_zone(a.v, 0) == false);
}

TEST_F(Zones, Diagnostics) {
  set_VGF(1);
  alloc_Implement_VGF(1000);
  log();
  how_much_BigNum_VGF();
  // 1000000 - 1000 free bytes plus three vectors' room: no whole zone.
  EXPECT_EQ(log(), "BIGNUMS(VGF): nb garbages= 1, taille gb= 1000000, libre = 0 gb + 999012\n");
}

} // namespace
