// Storage of the multi-modular coefficients: bump allocation in zones of 1000000 bytes, two zone
// sets (the working set 1 and the spare set 2), saved states, and the sliding compaction that moves
// the vectors still in use down into the space a state restore released.
#pragma once

#include <cstdint>

inline constexpr uint32_t zone_size_VGF = 1000000;
inline constexpr int32_t zone_table_size_VGF = 10000;

// A saved allocator position (a zone set without its diagnostic number).
struct Garbage_State {
  int32_t cur;   // zones in use; the current zone is table[cur - 1]
  int32_t max;   // zones obtained; table[cur .. max-1] are free zones to reuse
  uint32_t lost; // bytes abandoned at the ends of zones
  int32_t limit; // capacity of the table
  char *top;     // next free byte of the current zone; null when no zone was ever taken
  char **table;  // zone starts
  char *end;     // end of the current zone
};

struct ZoneSet_VGF {
  Garbage_State s;
  int32_t id; // shown in diagnostics ("Z1")
};

// Set 1 and set 2. swap_zone exchanges them whole.
extern ZoneSet_VGF zone_set1_VGF;
extern ZoneSet_VGF zone_set2_VGF;

// The allocator's variables under their own names.
inline char **&all_garbages = zone_set1_VGF.s.table;
inline int32_t &cur_garbages = zone_set1_VGF.s.cur;
inline int32_t &max_garbages = zone_set1_VGF.s.max;
inline int32_t &limit_garbages = zone_set1_VGF.s.limit;
inline char *&gb_bignum_tas = zone_set1_VGF.s.top;
inline char *&bot_bignum_tas = zone_set1_VGF.s.end;
inline uint32_t &lost_bignum = zone_set1_VGF.s.lost;
inline int32_t &gb_cur_id_garbage = zone_set1_VGF.id;
inline char **&all_garbages2 = zone_set2_VGF.s.table;
inline int32_t &cur_garbages2 = zone_set2_VGF.s.cur;
inline int32_t &max_garbages2 = zone_set2_VGF.s.max;
inline int32_t &limit_garbages2 = zone_set2_VGF.s.limit;
inline char *&gb_bignum_tas2 = zone_set2_VGF.s.top;
inline char *&bot_bignum_tas2 = zone_set2_VGF.s.end;
inline int32_t &gb_cur_id_garbage2 = zone_set2_VGF.id;

// Runs of the sliding compactor.
extern int32_t count_glisser_VGF;
// Read and cleared by the normal-form code around its compactions.
extern int enable_slide_VGF;

void init_Implement_VGF();
// Slow paths of the allocators: a new zone, or (set 1) a request over 999999 bytes.
char *alloc_Implement_VGF_slow(uint32_t n);
char *alloc_Implement_VGF_2_slow(uint32_t n);

// n bytes from the current zone of a set; a zone never ends exactly full.
inline char *bump_VGF(Garbage_State &s, uint32_t n) {
  char *old = s.top;
  if (static_cast<uint64_t>(s.end - old) > n) {
    s.top = old + n;
    return old;
  }
  return nullptr;
}
inline char *alloc_Implement_VGF(uint32_t n) {
  char *p = n < zone_size_VGF ? bump_VGF(zone_set1_VGF.s, n) : nullptr;
  return p != nullptr ? p : alloc_Implement_VGF_slow(n);
}
inline char *alloc_Implement_VGF_2(uint32_t n) {
  char *p = bump_VGF(zone_set2_VGF.s, n);
  return p != nullptr ? p : alloc_Implement_VGF_2_slow(n);
}
char *give_block_memory();

// States of set 1.
void save_gb_state_VGF(Garbage_State *state);
void restore_gb_state_VGF(const Garbage_State *state);
void export_save_gb_state(Garbage_State &state);
void export_restore_gb_state(const Garbage_State &state);
void full_save_gb_state_VGF(Garbage_State *state);
void full_restore_gb_state_VGF(const Garbage_State *state);
void swap_with_State(Garbage_State *state);
void restore_State(Garbage_State *state);
void tranfert_free_State(Garbage_State *state);
int is_reset_state_VGF();
void creat_alloc_Implement_VGF(uint32_t count, int32_t limit, uint32_t size, char **table,
                               Garbage_State *state, char *memory);
void creat_alloc_Implement_VGF(int32_t limit, uint32_t size, char **table, Garbage_State *state,
                               char *memory);
void creat_alloc_Implement_VGF(int32_t limit, uint32_t size, char **table, Garbage_State *state);
void swap_zone();
void reset_zone2();

int32_t Nb_glisser_VGF();

// Diagnostics.
void info_gb_state_VGF(const Garbage_State *state);
void info_gb_state_VGF();
void info_GC_VGF();
void debug_Zone_VGF();
void force_tozero_heap();
void Pelk_rechercher_pointer(const void *p);
