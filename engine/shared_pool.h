// The allocation pool shared by both engine builds (one per process): small requests are carved out of
// chunks of 1000000 bytes, larger ones go to the system directly; every chunk and large request is
// remembered (up to 1000 entries) and given back at once by the memory reset. Also the cross-build table
// through which one build can take over a zone block that the other build made.
#pragma once

#include <cstdint>

// Requests below this size are carved out of chunks of this size.
inline constexpr uint64_t norq_pool_chunk = 1000000;
// Entries of the release tables.
inline constexpr int32_t norq_pool_entries = 1000;
// Entries of the cross-build block table.
inline constexpr int32_t norq_share_entries = 32;

// One zone block made by one build, which the other build may take over once the maker has given it up.
struct PseudoShareEntry {
  uint32_t size;    // size of the pool allocation: block size plus 8
  char *block;      // address from the pool, before alignment
  uint8_t modp;     // made by the modular build
  uint8_t integer;  // made by the integer build
  uint8_t given_up; // the maker's zones were reset: it holds nothing the maker still uses
};

// Carving position and end of the running chunk; both null when no chunk is being carved.
extern char *buf_malloc_cur;
extern char *buf_malloc_lim;

extern PseudoShareEntry pseudo_share_memory[norq_share_entries];
extern int32_t pseudo_share_memory_cur;
extern int32_t pseudo_share_memory_min;

extern "C" {
extern void *Norq_malloc_mem[norq_pool_entries];
extern uint64_t Norq_malloc_mem_sz[norq_pool_entries];
extern int32_t Norq_malloc_cur;

// Memory from the shared pool; null when the system has none.
void *Norq_malloc(uint64_t n);
// Carving step of Norq_malloc: *recorded is 0 for a carve from the running chunk, otherwise the size of
// the new system allocation (a new chunk, or the request itself).
void *Norq_buf_malloc(uint64_t n, uint64_t *recorded);
// Releases every remembered entry, and forgets the running chunk and the cross-build table; returns 0.
int Norq_malloc_reset(void);
// Releases the shared pool; returns 1.
int Norq_int_free_memory(void);
// The modular build's name for the same release.
int Norq_free_memory(void);
}
