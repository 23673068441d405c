// Zone blocks and long-lived allocations of one build. The block provider hands a zone a fresh block of
// the build's block size, or takes over one of exactly that size that the other build made; the
// long-lived allocator serves tables that live until the memory reset, optionally out of big blocks.
// Both draw on the shared pool (engine/shared_pool.h).
#pragma once

#include "engine/build.h"

namespace NORQ_NS {

// Size of one big block of the big-memory mode, and the most big blocks a build makes.
inline constexpr uint32_t big_memory_block = 102100000;
inline constexpr uint32_t max_big_memory = 1000;

extern "C" {
// A block of at least the build's block size, aligned to 8: a fresh one, or one of exactly that size that
// the other build made and has given up.
char *NQ(give_block_memory)(void);
// Long-lived allocation of n bytes; the category has no effect on the allocation.
void *NQ(xmalloc_spec)(uint64_t n, int category);
void *NQ(xmalloc)(uint64_t n);
}

// Norq_malloc(n); a null result is fatal.
void *CALL_MALLOC_check(uint32_t n);
// A long-lived allocation of n bytes at an address aligned to `alignment` (a power of two): the pool
// carves without aligning.
void *xmalloc_aligned(uint64_t n, int category, uint32_t alignment);

// p moved up to the next multiple of alignment (a power of two).
inline char *align_up(char *p, uintptr_t alignment) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return p + (((a + alignment - 1) & ~(alignment - 1)) - a);
}

// Count of long-lived allocations.
extern uint32_t count_Norq_xmalloc;
// KiB of long-lived allocations served directly, plus one big block's worth per big block made.
extern uint32_t total_allocated;
extern bool use_big_memory;
extern uint32_t cur_big_memory;
extern uint32_t size_big_memory[max_big_memory];
extern char *ptr_big_memory[max_big_memory];

// The pool released the big blocks: later long-lived allocations start new ones.
void forget_big_memory();
// The build's zones were reset: the blocks it made and recorded in the cross-build table may go to the
// other build.
void give_up_blocks();

} // namespace NORQ_NS
