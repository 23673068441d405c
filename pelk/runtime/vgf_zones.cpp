// Zones of the multi-modular coefficients: allocation, states and diagnostics. The compaction of the
// vectors, which knows their size, is in VGF.cpp.
#include "pelk/runtime/vgf_zones.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/date.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

// Serves coefficient storage by advancing a pointer through large zones, and falls back to the
// slow paths here when the current zone cannot hold a request. A slow path first reuses a zone
// already obtained, between cur and max, and only then asks for a new block. Saving and restoring
// a position therefore releases everything allocated since in one step, while the zones stay in
// the table for reuse. The names such as gb_bignum_tas are references into zone_set1_VGF, so
// replacing the contents of that set redirects the ordinary allocator at once.
ZoneSet_VGF zone_set1_VGF = {{0, 0, 0, zone_table_size_VGF, nullptr, nullptr, nullptr}, 1};
ZoneSet_VGF zone_set2_VGF = {{0, 0, 0, zone_table_size_VGF, nullptr, nullptr, nullptr}, 2};
int32_t count_glisser_VGF = 0;
int enable_slide_VGF = 0;

namespace {

char **new_zone_table() {
  char **table = static_cast<char **>(std::calloc(zone_table_size_VGF, sizeof(char *)));
  if (table == nullptr)
    Fatal("Pas assez de memoire pour les tables de zones (VGF)!\n");
  return table;
}

} // namespace

// Can be called repeatedly: a set that already has a table, including one supplied by a caller,
// keeps it.
void init_Implement_VGF() {
  if (all_garbages == nullptr)
    all_garbages = new_zone_table();
  if (all_garbages2 == nullptr)
    all_garbages2 = new_zone_table();
}

char *give_block_memory() {
  char *raw = static_cast<char *>(Pelk_int_Pelk_malloc(zone_size_VGF + 8));
  if (raw == nullptr)
    return nullptr;
  // Rounds up to a multiple of 8: a remainder of 3 adds 5, and the outer % 8 turns 8 into 0 for an
  // aligned address. The shift is at most 7, which the 8 extra bytes cover. The result may differ
  // from the allocated pointer, so it must not be used to release the block.
  return raw + (8 - reinterpret_cast<uintptr_t>(raw) % 8) % 8;
}

// Step to the next zone of a set and serve n bytes from its start: a free zone when there is one,
// else a new block.
static char *next_zone_VGF(ZoneSet_VGF &z, uint32_t n, bool spare) {
  Garbage_State &s = z.s;
  if (s.table == nullptr)
    init_Implement_VGF();
  // The unused tail of the zone being left is counted for the working set only. Before the first
  // zone both pointers are null and add 0.
  if (!spare)
    s.lost += static_cast<uint32_t>(s.end - s.top);
  char *start;
  // Zones left over from an earlier restore or reset come first, so a new block is requested only
  // when cur equals max.
  if (s.cur < s.max) {
    start = s.table[s.cur++];
  } else {
    start = s.cur < s.limit
                ? (spare ? static_cast<char *>(Pelk_int_Pelk_malloc(zone_size_VGF)) : give_block_memory())
                : nullptr;
    if (start == nullptr) {
      s.end = nullptr;
      if (spare)
        Fatal("Pas assez de memoire dans l'initialisation de la zone2!\n");
      Fatal("Pas assez de memoire pour les entiers (%d,%d)!\n", static_cast<int>(n), s.cur);
    }
    s.table[s.cur++] = start;
    if (s.cur > 1 && want_quiet == 0) {
      Output(spare ? "\n>>> Extend Memory(2nd) (VGF) " : "\n>>> Extend Memory (VGF) ");
      show_date(log_output);
      if (spare)
        Output(" %d alloc %u\n", s.cur, zone_size_VGF);
      else
        Output(" %u alloc:%u\n", static_cast<uint32_t>(s.cur), zone_size_VGF);
    }
    // The working set stops when it reaches its limit, not when it passes it: with 10000 slots,
    // obtaining the zone that makes cur 10000 ends here. The spare set may fill its last slot.
    if (!spare && s.cur >= s.limit)
      Fatal("Limit for allocations: %u in VGF !\n", static_cast<uint32_t>(s.limit));
    s.max = s.cur;
  }
  s.end = start + zone_size_VGF;
  // The request is taken from the front at once: n = 48 leaves 999952 bytes between top and end.
  s.top = start + n;
  return start;
}

char *alloc_Implement_VGF_slow(uint32_t n) {
  // A request of 1000000 bytes or more gets a block of its own that is not entered in the table,
  // so restoring a state does not reclaim it. 999999 still fits a fresh zone, leaving one byte.
  if (n > zone_size_VGF - 1) {
    Warning("%d >= %d !!\n", static_cast<int>(n), static_cast<int>(zone_size_VGF));
    char *p = static_cast<char *>(Pelk_int_Pelk_malloc(n));
    if (p == nullptr)
      Fatal("Pas assez de memoire pour *UN* entier (%d)!\n", static_cast<int>(n));
    return p;
  }
  return next_zone_VGF(zone_set1_VGF, n, false);
}

char *alloc_Implement_VGF_2_slow(uint32_t n) { return next_zone_VGF(zone_set2_VGF, n, true); }

// Stores only the position; max, limit and table in state are left untouched, so this alone does
// not make a complete state for full_restore_gb_state_VGF.
void save_gb_state_VGF(Garbage_State *state) {
  state->cur = cur_garbages;
  state->lost = lost_bignum;
  state->top = gb_bignum_tas;
  state->end = bot_bignum_tas;
}
// Everything allocated from zones since the save becomes reusable, so no pointer to it may be
// kept. max_garbages stays as it is: going back from cur 5 to cur 2 leaves the zones in slots 2 to
// 4 free for reuse.
void restore_gb_state_VGF(const Garbage_State *state) {
  cur_garbages = state->cur;
  lost_bignum = state->lost;
  gb_bignum_tas = state->top;
  bot_bignum_tas = state->end;
}
void export_save_gb_state(Garbage_State &state) { save_gb_state_VGF(&state); }
void export_restore_gb_state(const Garbage_State &state) { restore_gb_state_VGF(&state); }
// Copies the table pointer, not the table, so the copy and set 1 share the same slots afterwards.
void full_save_gb_state_VGF(Garbage_State *state) { *state = zone_set1_VGF.s; }
void full_restore_gb_state_VGF(const Garbage_State *state) { zone_set1_VGF.s = *state; }
// The id of set 1 stays in place, unlike in swap_zone.
void swap_with_State(Garbage_State *state) { std::swap(zone_set1_VGF.s, *state); }
// Keeps table, max and limit, so the zones already obtained become free. The null top and end make
// the next allocation from this state take the slow path, which starts again at slot 0.
void restore_State(Garbage_State *state) {
  state->cur = 0;
  state->lost = 0;
  state->top = nullptr;
  state->end = nullptr;
}
// Hands the free zones of state to set 1, taking them from the end of its table, as many as set 1
// has room for. With limit 10 and max 4 in set 1, and max 5 and cur 2 in state, k is 3: slots 4, 3
// and 2 move to slots 4, 5 and 6. Zones in use by state are never moved.
void tranfert_free_State(Garbage_State *state) {
  const int32_t k = std::min(limit_garbages - max_garbages, state->max - state->cur);
  for (int32_t j = 0; j < k; ++j)
    all_garbages[max_garbages + j] = state->table[state->max - 1 - j];
  if (k > 0) {
    // Lowering max here gives up the moved zones, so that no zone is free in both tables.
    state->max -= k;
    max_garbages += k;
  }
}
int is_reset_state_VGF() { return gb_bignum_tas == nullptr ? 1 : 0; }

void creat_alloc_Implement_VGF(uint32_t count, int32_t limit, uint32_t size, char **table,
                               Garbage_State *state, char *memory) {
  // The test for zero must come first, since the remainder would otherwise divide by zero.
  if (count == 0 || size % count != 0)
    Fatal("In creat_alloc_Implement_VGF %u must be a product of %u\n", size, count);
  const uint32_t each = size / count;
  // Each part must hold a full zone, because next_zone_VGF sets the end at zone_size_VGF whatever
  // the real size: four parts of 2000000 bytes each serve 1000000.
  if (each < zone_size_VGF)
    Fatal("You must give a zone of at least %u*%u bytes\n", count, zone_size_VGF);
  for (uint32_t i = 0; i < count; ++i)
    table[i] = memory + uint64_t{i} * each;
  *state = Garbage_State{0, static_cast<int32_t>(count), 0, limit, nullptr, table, nullptr};
  Output("\n*** Creat Memory with %u zone %x (VGF) ", count,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(memory)));
  show_date(log_output);
  Output(" %u alloc:%u\n", static_cast<uint32_t>(cur_garbages), each);
}
// The single zone starts out free, with cur 0 and max 1, so the first slow allocation after the
// state is installed takes memory itself. The caller's table and memory must outlive the state.
void creat_alloc_Implement_VGF(int32_t limit, uint32_t size, char **table, Garbage_State *state,
                               char *memory) {
  if (size < zone_size_VGF)
    Fatal("You must give a zone of at least %u bytes\n", zone_size_VGF);
  table[0] = memory;
  *state = Garbage_State{0, 1, 0, limit, nullptr, table, nullptr};
  Output("\n*** Creat Memory with zone %x (VGF) ",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(memory)));
  show_date(log_output);
  Output(" %u alloc:%u\n", static_cast<uint32_t>(cur_garbages), size);
}
// Starts with no zones, so blocks are requested as needed; size is only printed.
void creat_alloc_Implement_VGF(int32_t limit, uint32_t size, char **table, Garbage_State *state) {
  *state = Garbage_State{0, 0, 0, limit, nullptr, table, nullptr};
  Output("\n*** Creat Memory (VGF) ");
  show_date(log_output);
  Output(" %u alloc:%u\n", static_cast<uint32_t>(cur_garbages), size);
}

// The ids travel with the sets, so diagnostics can show Z2 for the set now in the working
// position.
void swap_zone() { std::swap(zone_set1_VGF, zone_set2_VGF); }

// Rewinds to the start of the first zone and leaves the others free; earlier contents of set 2 may
// then be overwritten. A set that never obtained a zone is left alone.
void reset_zone2() {
  if (max_garbages2 < 1)
    return;
  cur_garbages2 = 1;
  gb_bignum_tas2 = all_garbages2[0];
  bot_bignum_tas2 = gb_bignum_tas2 + zone_size_VGF;
}

int32_t Nb_glisser_VGF() { return count_glisser_VGF; }

// Keeps the low 32 bits to match the %x formats, so a printed 64-bit address may be shortened.
static unsigned low32(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

static void list_zones(const Garbage_State &s) {
  if (s.table == nullptr)
    return;
  // Zones in use are marked with an x, free ones are not.
  for (int32_t i = 0; i < s.cur; ++i)
    Output("x %x\n", low32(s.table[i]));
  for (int32_t i = s.cur; i < s.max; ++i)
    Output("  %x\n", low32(s.table[i]));
}

void info_gb_state_VGF(const Garbage_State *state) {
  Output("limit_garbages: %d cur_garbages: %d, lost_bignum=%u, gb_bignum_tas=%x, bot_bignum_tas=%x "
         "max_garbages: %d all_garbages: %x\n",
         state->limit, state->cur, state->lost, low32(state->top), low32(state->end), state->max,
         low32(state->table));
  list_zones(*state);
}

void info_gb_state_VGF() {
  const Garbage_State &s = zone_set1_VGF.s;
  Output("limit_garbages: %d cur_garbages: %d, lost_bignum=%u, gb_bignum_tas=%x, bot_bignum_tas=%x "
         "max_garbages: %d all_garbages: %x \n",
         s.limit, s.cur, s.lost, low32(s.top), low32(s.end), s.max, low32(s.table));
  list_zones(s);
}

void info_GC_VGF() {
  // Remembered between calls to show how far top moved; nothing is printed until a non-null
  // position has been recorded.
  static char *previous = nullptr;
  if (previous != nullptr) {
    const int32_t d = static_cast<int32_t>(gb_bignum_tas - previous);
    if (d < 0)
      Stderr("*** gb_bignum_tas=%x --> %d ***\n", low32(gb_bignum_tas), d);
    else
      Stderr("gb_bignum_tas=%x --> %d\n", low32(gb_bignum_tas), d);
  }
  previous = gb_bignum_tas;
}

// Clears only unallocated space: the rest of the current zone and the free zones. Live
// coefficients are kept.
void debug_Zone_VGF() {
  Output("debug_Zone_VGF\n");
  if (gb_bignum_tas != nullptr)
    std::memset(gb_bignum_tas, 0, static_cast<size_t>(bot_bignum_tas - gb_bignum_tas));
  for (int32_t i = cur_garbages; i < max_garbages; ++i)
    std::memset(all_garbages[i], 0, zone_size_VGF);
}

// Unlike debug_Zone_VGF, leaves the free zones as they are.
void force_tozero_heap() {
  const long bytes = static_cast<long>(bot_bignum_tas - gb_bignum_tas);
  std::fprintf(stderr, "Set %ld bytes to 0!\n", bytes);
  if (gb_bignum_tas != nullptr)
    std::memset(gb_bignum_tas, 0, static_cast<size_t>(bytes));
}

void Pelk_rechercher_pointer(const void *p) {
  if (p == nullptr) {
    Stderr("\n find nil pointer !\n");
    return;
  }
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // Searches only zones in use, and reports slots counted from 1.
  for (const ZoneSet_VGF *z : {&zone_set1_VGF, &zone_set2_VGF})
    for (int32_t i = 0; z->s.table != nullptr && i < z->s.cur; ++i) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(z->s.table[i]);
      if (a >= start && a - start < zone_size_VGF + 8)
        Stderr("\nfind pointer in zone Z%d at slot %d ", z->id, i + 1);
    }
  Stderr(" [Z%d Z%d]\n", zone_set1_VGF.id, zone_set2_VGF.id);
}
