// Allocation zones with mark and release: bump allocation in three zones (current slot, slot 2,
// slot 3), marks, zone exchange and the memory reset of a build.
#pragma once

#include "engine/build.h"

namespace NORQ_NS {

// A saved zone position.
struct ZoneMark {
  uint32_t count; // block count
  char *tas;      // bump pointer
  char *bot;      // block end
};

// The eight values describing one zone; the build keeps three (current slot, slot 2, slot 3).
struct ZoneSlot {
  char *bignum_tas;
  char *bot_bignum_tas;
  int32_t cur_garbages;
  int32_t max_garbages;
  uint32_t limit_garbages;
  char **all_garbages;
  uint32_t *zone_memory_size;
  uint32_t cur_id_garbage;
};

extern ZoneSlot zone_cur, zone_2, zone_3;
// Capacity of every block table (3000 until a groebner call asks for more; survives resets).
extern uint32_t dynamic_max_garbages;
// Block size of the build's fresh zone blocks; only grows.
extern uint32_t zone_memory_allocated;

extern "C" {
void NQ(swap_zone)(void);
void NQ(swap_zone3)(void);
void NQ(save_GC_state)(ZoneMark *mark);
void NQ(restore_GC_state)(const ZoneMark *mark);
void NQ(save_gb_state_z3)(ZoneMark *mark);
void NQ(restore_gb_state_z3)(const ZoneMark *mark);
void NQ(restore_gb_state_z2)(const ZoneMark *mark);
void NQ(save_gb_state2)(ZoneMark *mark1, ZoneMark *mark2);
void NQ(restore_gb_state2)(const ZoneMark *mark1, const ZoneMark *mark2);
void NQ(restore_destroy_gb_state)(const ZoneMark *mark);
void *NQ(alloc_internal)(uint64_t n);
void *NQ(alloc64)(uint64_t n);
void *NQ(alloc)(uint64_t n);
void NQ(realloca)(void *address, uint64_t new_size, uint64_t old_size);
void NQ(reset_memory_internal)(int k);
// The other build's reset (a reset with argument 0 resets both builds).
void NQ_OTHER(reset_memory_internal)(int k);
void NQ(restore_memory_obj_0)(void);
void NQ(restore_memory_obj_1)(void);
}

// Free-list heads of the Expos, List_Expos and critical-pair pools; the reset empties them.
extern void *free_list_Expos;
extern void *free_list_List_Expos;
extern void *free_list_Crit;

// The cells of a pool's newest block that were never handed out, [next, end): a block is written only as
// far as its cells are used. Emptied with the pool's free list.
struct UnlinkedCells {
  char *next;
  char *end;
};
extern UnlinkedCells unlinked_Expos;
extern UnlinkedCells unlinked_List_Expos;
extern UnlinkedCells unlinked_Crit;

// First-use flags cleared by the reset: the block tables exist (init_urgent makes them once per reset),
// and the variable names were cleared (init clears them once per reset).
extern bool block_tables_made;
extern bool var_names_cleared;

void see_short_state();
// Hands back the pages of z's current block above its top: what a rewind left there is dead, and a zone
// that grows again faults them in as it writes. The spare blocks are kept: the next batch fills them again
// before its peak, and handing them back only made it fault every page of them a second time (a fifth
// more CPU for the rational katsura-10 with the engine's own bound, for no lower peak).
void discard_above_top(const ZoneSlot &z);
// The position of z, as a save of it would record it.
ZoneMark mark_of(const ZoneSlot &z);
void update_all_garbages(char *block, uint32_t size);
void restore_memory_obj();
void reassign_array_String(char ***table, char **new_table);
void reassign_array_UI32(uint32_t **table, uint32_t *new_table);

// Creates the six block tables with dynamic_max_garbages entries unless block_tables_made, and sets
// block_tables_made; called by init_urgent.
void create_block_tables();
// Re-makes the block tables with m * 3000 entries (descriptor _memory, m > 0); a capacity no larger than
// the current one keeps the current tables. Called by the groebner entries.
void enlarge_block_tables(int32_t m);

} // namespace NORQ_NS
