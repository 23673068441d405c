// Allocation zones with mark and release.
#include "engine/zones.h"

#include <cinttypes>
#include <cstring>
#include <utility>

#include "engine/blocks.h"
#include "engine/messages.h"
#include "engine/shared_pool.h"
#include "engine/wq_malloc.h"

namespace NORQ_NS {

ZoneSlot zone_cur{nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 1};
ZoneSlot zone_2{nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 2};
ZoneSlot zone_3{nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 3};
uint32_t dynamic_max_garbages = 3000;
uint32_t zone_memory_allocated = 0;

void *free_list_Expos = nullptr;
void *free_list_List_Expos = nullptr;
void *free_list_Crit = nullptr;
UnlinkedCells unlinked_Expos{nullptr, nullptr};
UnlinkedCells unlinked_List_Expos{nullptr, nullptr};
UnlinkedCells unlinked_Crit{nullptr, nullptr};

bool block_tables_made = false;
bool var_names_cleared = false;

namespace {

// Block sizes are 32-bit and a block is 64 bytes larger than the request that sized it.
constexpr uint64_t max_zone_request = (uint64_t{1} << 32) - 64;
// Block tables of more entries than this many times 3000 are refused.
constexpr int32_t max_memory_factor = 100000;

[[noreturn]] void zone_request_too_large(uint64_t n) {
  NQ(Fatal)("Request too large for a zone block (%" PRIu64 ")\n", n);
}

uintptr_t addr(const char *p) { return reinterpret_cast<uintptr_t>(p); }

// No more block can be registered: the tables do not exist yet (limit 0) or are full.
bool tables_exhausted(const ZoneSlot &z) {
  return z.cur_garbages < 0 || static_cast<uint32_t>(z.cur_garbages) >= z.limit_garbages;
}

void rewind(ZoneSlot &z, const ZoneMark &mark) {
  z.cur_garbages = static_cast<int32_t>(mark.count);
  z.bignum_tas = mark.tas;
  z.bot_bignum_tas = mark.bot;
}

// Takes the last recorded block of another slot when it is a spare that fits and lies above the current
// block end.
bool take_spare(ZoneSlot &from, uint64_t n, const char *bug) {
  ZoneSlot &z = zone_cur;
  if (from.cur_garbages >= from.max_garbages)
    return false;
  const int32_t last = from.max_garbages - 1;
  char *block = from.all_garbages[last];
  const uint32_t size = from.zone_memory_size[last];
  if (n > size || addr(block) <= addr(z.bot_bignum_tas))
    return false;
  char *old_end = z.bot_bignum_tas;
  --from.max_garbages;
  update_all_garbages(block, size);
  if (addr(z.bignum_tas) < addr(old_end))
    NQ(Fatal)("%s", bug);
  return true;
}

// Moves the current zone to another block able to hold n bytes.
void next_block(uint64_t n) {
  ZoneSlot &z = zone_cur;
  if (z.cur_garbages < z.max_garbages) {
    char *block = z.all_garbages[z.cur_garbages];
    const uint32_t size = z.zone_memory_size[z.cur_garbages];
    if (n <= size && addr(block) > addr(z.bot_bignum_tas)) {
      z.bignum_tas = block;
      z.bot_bignum_tas = block + size;
      ++z.cur_garbages;
      return;
    }
  }
  if (take_spare(zone_2, n, "Bug2\n"))
    return;
  if (take_spare(zone_3, n, "Bug3\n"))
    return;
  if (tables_exhausted(z)) {
    z.bot_bignum_tas = nullptr;
    NQ(Output)(" Total number of malloc: %u\n", count_Norq_xmalloc);
    NQ(Fatal)("Not enough memory in alloc (%d,%d)!\n", static_cast<int>(n), z.cur_garbages);
  }
  update_all_garbages(NQ(give_block_memory)(), zone_memory_allocated);
}

template <typename T> T *block_table(uint32_t entries) {
  return static_cast<T *>(xmalloc_aligned(uint64_t{entries} * sizeof(T), 3, 8));
}

void reset_slot(ZoneSlot &z, uint32_t id) {
  z = ZoneSlot{nullptr, nullptr, 0, 0, dynamic_max_garbages, nullptr, nullptr, id};
}

} // namespace

extern "C" {

void NQ(swap_zone)(void) { std::swap(zone_cur, zone_2); }

void NQ(swap_zone3)(void) { std::swap(zone_cur, zone_3); }

void NQ(save_GC_state)(ZoneMark *mark) { *mark = mark_of(zone_cur); }

void NQ(restore_GC_state)(const ZoneMark *mark) { rewind(zone_cur, *mark); }

void NQ(save_gb_state_z3)(ZoneMark *mark) { *mark = mark_of(zone_3); }

void NQ(restore_gb_state_z3)(const ZoneMark *mark) { rewind(zone_3, *mark); }

void NQ(restore_gb_state_z2)(const ZoneMark *mark) { rewind(zone_2, *mark); }

void NQ(save_gb_state2)(ZoneMark *mark1, ZoneMark *mark2) {
  *mark1 = mark_of(zone_cur);
  *mark2 = mark_of(zone_2);
}

void NQ(restore_gb_state2)(const ZoneMark *mark1, const ZoneMark *mark2) {
  rewind(zone_cur, *mark1);
  rewind(zone_2, *mark2);
}

void NQ(restore_destroy_gb_state)(const ZoneMark *mark) {
  NQ(restore_GC_state)(mark);
  if (zone_cur.bignum_tas != nullptr && addr(zone_cur.bignum_tas) < addr(zone_cur.bot_bignum_tas))
    std::memset(zone_cur.bignum_tas, 0, zone_cur.bot_bignum_tas - zone_cur.bignum_tas);
}

void *NQ(alloc_internal)(uint64_t n) {
  if (n >= max_zone_request)
    zone_request_too_large(n);
  ZoneSlot &z = zone_cur;
  if (zone_memory_allocated <= n) {
    zone_memory_allocated = static_cast<uint32_t>(n + 64);
    NQ(Output)("INCREASE HEAP %d\n", static_cast<int>(zone_memory_allocated));
    const int size = static_cast<int>(zone_memory_allocated);
    if (tables_exhausted(z))
      NQ(Fatal)("Not enough memory in alloc (%d,%d) NEW!\n", size, z.cur_garbages);
    update_all_garbages(NQ(give_block_memory)(), zone_memory_allocated);
  }
  for (bool moved = false;; moved = true) {
    // A request that would end exactly at the block end goes to the next block.
    const uintptr_t p = addr(z.bignum_tas);
    const uintptr_t end = addr(z.bot_bignum_tas);
    if (p < end && n < end - p) {
      z.bignum_tas += n;
      // The top entered a new window, or a block past the zone's first, by a small step, as a zone that
      // fills does: the rest of the window is made present before the zone writes into it. A zone still in
      // its first block may be a small problem's, which writes a few pages of it. A large request may be a
      // reservation written sparsely; what follows it is not known to be written soon.
      if (((moved && z.cur_garbages > 1) || (p ^ (p + n)) >= wq_fill_window) && n < wq_fill_window / 8)
        wq_fill_ahead(z.bignum_tas, z.bot_bignum_tas);
      return reinterpret_cast<void *>(p);
    }
    next_block(n);
  }
}

void *NQ(alloc64)(uint64_t n) {
  if (n >= max_zone_request)
    zone_request_too_large(n);
  const uint64_t ask = n % 8 == 0 ? n + 16 : n + 20;
  return align_up(static_cast<char *>(NQ(alloc_internal)(ask)), 16);
}

void *NQ(alloc)(uint64_t n) { return NQ(alloc64)(n); }

void NQ(realloca)(void *, uint64_t new_size, uint64_t old_size) {
  ZoneSlot &z = zone_cur;
  if (new_size > old_size)
    NQ(Fatal)("Aie dans realloc ou erreur impossible !\n");
  // The shrunk allocation must start and end inside the current block.
  const uint64_t rounded = (new_size + 7) & ~uint64_t{7};
  const uintptr_t tas = addr(z.bignum_tas);
  const uintptr_t start =
      z.cur_garbages > 0 && z.all_garbages != nullptr ? addr(z.all_garbages[z.cur_garbages - 1]) : tas;
  if (old_size > tas - start || rounded > addr(z.bot_bignum_tas) - (tas - old_size))
    NQ(Fatal)("Aie dans realloc ou erreur impossible !\n");
  z.bignum_tas = z.bignum_tas - old_size + rounded;
}

void NQ(restore_memory_obj_0)(void) {
  free_list_Expos = nullptr;
  unlinked_Expos = UnlinkedCells{nullptr, nullptr};
}

void NQ(restore_memory_obj_1)(void) {
  free_list_List_Expos = nullptr;
  unlinked_List_Expos = UnlinkedCells{nullptr, nullptr};
}

void NQ(reset_memory_internal)(int k) {
  if (k == 0) {
    NQ(free_memory)();
    NQ_OTHER(reset_memory_internal)(1);
  }
  restore_memory_obj();
  block_tables_made = false;
  var_names_cleared = false;
  reset_slot(zone_cur, 1);
  reset_slot(zone_2, 2);
  reset_slot(zone_3, 3);
  // Whatever the pool held is gone, big blocks included.
  forget_big_memory();
  // No zone of this build refers to its blocks any more; blocks still in the pool may serve the other
  // build.
  give_up_blocks();
  if constexpr (Traits::is_int) {
    buf_malloc_cur = nullptr;
    buf_malloc_lim = nullptr;
    pseudo_share_memory_cur = 0;
    pseudo_share_memory_min = 0;
  }
}

} // extern "C"

void see_short_state() {}

void discard_above_top(const ZoneSlot &z) {
  if (z.all_garbages == nullptr || z.cur_garbages <= 0)
    return;
  if (addr(z.bignum_tas) < addr(z.bot_bignum_tas))
    wq_discard(z.bignum_tas, static_cast<uint64_t>(z.bot_bignum_tas - z.bignum_tas));
}

ZoneMark mark_of(const ZoneSlot &z) {
  return ZoneMark{static_cast<uint32_t>(z.cur_garbages), z.bignum_tas, z.bot_bignum_tas};
}

void update_all_garbages(char *block, uint32_t size) {
  ZoneSlot &z = zone_cur;
  // A spare after the current block moves to position max_garbages: both must stay inside the tables.
  const int64_t limit = z.limit_garbages;
  if (int64_t{z.cur_garbages} + 1 >= limit || int64_t{z.max_garbages} + 1 >= limit) {
    const int id = static_cast<int>(z.cur_id_garbage);
    NQ(Fatal)("Limit for allocations (%d-->%d): in update_all_garbages [NEW_MSG] !\n", id, int(limit));
  }
  z.bignum_tas = block;
  if (z.all_garbages == nullptr)
    NQ(Fatal)("var all_garbages not set !\n");
  if (z.cur_garbages < z.max_garbages) {
    // The recorded block in the way becomes a spare. It lies past the zone's top, so nothing in it is
    // live; a spare below the blocks in use is seldom reached again, and its pages would stay resident
    // for nothing at every step that passes it by.
    char *spare = z.all_garbages[z.cur_garbages];
    wq_discard(spare, z.zone_memory_size[z.cur_garbages]);
    z.all_garbages[z.max_garbages] = spare;
    z.zone_memory_size[z.max_garbages] = z.zone_memory_size[z.cur_garbages];
  }
  z.all_garbages[z.cur_garbages] = block;
  z.zone_memory_size[z.cur_garbages] = size;
  ++z.cur_garbages;
  z.bot_bignum_tas = block + size;
  ++z.max_garbages;
}

void restore_memory_obj() {
  NQ(restore_memory_obj_0)();
  NQ(restore_memory_obj_1)();
  free_list_Crit = nullptr;
  unlinked_Crit = UnlinkedCells{nullptr, nullptr};
}

void reassign_array_String(char ***table, char **new_table) {
  if (*table != nullptr)
    std::memcpy(new_table, *table, sizeof(char *) * dynamic_max_garbages);
  *table = new_table;
}

void reassign_array_UI32(uint32_t **table, uint32_t *new_table) {
  if (*table != nullptr)
    std::memcpy(new_table, *table, sizeof(uint32_t) * dynamic_max_garbages);
  *table = new_table;
}

void create_block_tables() {
  if (block_tables_made)
    return;
  for (ZoneSlot *z : {&zone_cur, &zone_2, &zone_3}) {
    z->all_garbages = block_table<char *>(dynamic_max_garbages);
    z->zone_memory_size = block_table<uint32_t>(dynamic_max_garbages);
    z->limit_garbages = dynamic_max_garbages;
  }
  block_tables_made = true;
}

void enlarge_block_tables(int32_t m) {
  if (m == 0)
    return;
  if (m < 0 || m > max_memory_factor)
    NQ(Fatal)("Bad _memory value %d for the block tables (1 to %d)\n", m, max_memory_factor);
  const uint32_t capacity = static_cast<uint32_t>(m) * 3000;
  // Smaller tables could not hold what the zones recorded; tables of the same size would only be copies
  // that stay allocated until the reset, made anew by every groebner call.
  if (capacity <= dynamic_max_garbages)
    return;
  if (block_tables_made) {
    for (ZoneSlot *z : {&zone_cur, &zone_2, &zone_3}) {
      reassign_array_String(&z->all_garbages, block_table<char *>(capacity));
      reassign_array_UI32(&z->zone_memory_size, block_table<uint32_t>(capacity));
    }
  }
  dynamic_max_garbages = capacity;
  for (ZoneSlot *z : {&zone_cur, &zone_2, &zone_3})
    z->limit_garbages = capacity;
}

} // namespace NORQ_NS
