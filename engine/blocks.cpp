// Zone blocks and long-lived allocations of one build.
#include "engine/blocks.h"

#include <cinttypes>
#include <cstdlib>

#include "engine/messages.h"
#include "engine/shared_pool.h"
#include "engine/zones.h"

namespace NORQ_NS {

uint32_t count_Norq_xmalloc = 0;
uint32_t total_allocated = 0;
bool use_big_memory = false;
uint32_t cur_big_memory = 0;
uint32_t size_big_memory[max_big_memory];
char *ptr_big_memory[max_big_memory];

namespace {
bool xmalloc_started = false;

// Flags of the cross-build table: blocks this build made, and blocks it may take over.
uint8_t PseudoShareEntry::*const own_flag =
    Traits::is_int ? &PseudoShareEntry::integer : &PseudoShareEntry::modp;
uint8_t PseudoShareEntry::*const other_flag =
    Traits::is_int ? &PseudoShareEntry::modp : &PseudoShareEntry::integer;

// The caller has checked that fewer than max_big_memory big blocks exist.
char *new_big_block() {
  char *block = static_cast<char *>(CALL_MALLOC_check(big_memory_block));
  ptr_big_memory[cur_big_memory] = block;
  size_big_memory[cur_big_memory] = big_memory_block;
  ++cur_big_memory;
  total_allocated += big_memory_block / 1024;
  return block;
}
} // namespace

void *CALL_MALLOC_check(uint32_t n) {
  void *p = Norq_malloc(n);
  if (p == nullptr)
    NQ(Fatal)("Cannot allocate memory !");
  return p;
}

extern "C" char *NQ(give_block_memory)(void) {
  const uint64_t s = uint64_t{zone_memory_allocated} + 8;
  if (s > UINT32_MAX)
    NQ(Fatal)("Block size too large for a zone (%" PRIu64 ")\n", s);
  char *block = nullptr;
  // Until the other build resets its zones, each of its blocks may hold its inputs and results, which
  // stay valid for the host: only a block it has given up is taken over.
  for (int32_t i = pseudo_share_memory_min; i < pseudo_share_memory_cur; ++i) {
    const PseudoShareEntry &e = pseudo_share_memory[i];
    if (e.*other_flag && e.given_up && e.size == s) {
      block = e.block;
      for (int32_t j = i + 1; j < pseudo_share_memory_cur; ++j)
        pseudo_share_memory[j - 1] = pseudo_share_memory[j];
      --pseudo_share_memory_cur;
      break;
    }
  }
  if (block == nullptr) {
    block = static_cast<char *>(CALL_MALLOC_check(static_cast<uint32_t>(s)));
    if (pseudo_share_memory_cur < norq_share_entries) {
      PseudoShareEntry e{static_cast<uint32_t>(s), block, 0, 0, 0};
      e.*own_flag = 1;
      pseudo_share_memory[pseudo_share_memory_cur++] = e;
    }
  }
  return align_up(block, 8);
}

extern "C" void *NQ(xmalloc_spec)(uint64_t n, int) {
  if (!xmalloc_started) {
    xmalloc_started = true;
    if (std::getenv("PELKBIGMEM") != nullptr) {
      NQ(Output)("Use Big Memory !\n");
      use_big_memory = true;
      if (new_big_block() == nullptr)
        NQ(Fatal)("fail to init NORQ(xmalloc)\n");
      // The first big block is not yet used.
    }
  }
  // Sizes pass through 32 bits below: refuse rather than shorten.
  if (n > UINT32_MAX)
    NQ(Fatal)("Request too large for a long-lived allocation (%" PRIu64 ")\n", n);
  if (!use_big_memory) {
    void *p = CALL_MALLOC_check(static_cast<uint32_t>(n));
    ++count_Norq_xmalloc;
    total_allocated += static_cast<uint32_t>(n / 1024);
    return p;
  }
  for (uint32_t i = 0; i < cur_big_memory; ++i) {
    if (size_big_memory[i] > n) {
      char *p = ptr_big_memory[i];
      ptr_big_memory[i] += n;
      size_big_memory[i] -= static_cast<uint32_t>(n);
      ++count_Norq_xmalloc;
      return p;
    }
  }
  if (cur_big_memory >= max_big_memory)
    NQ(Fatal)("Maximum of big allocation is %u\n", max_big_memory);
  if (n > big_memory_block)
    NQ(Fatal)("%u is too big (limit is %u)\n", static_cast<uint32_t>(n), big_memory_block);
  char *block = new_big_block();
  const uint32_t last = cur_big_memory - 1;
  ptr_big_memory[last] = block + n;
  size_big_memory[last] = big_memory_block - static_cast<uint32_t>(n);
  ++count_Norq_xmalloc;
  return block;
}

extern "C" void *NQ(xmalloc)(uint64_t n) { return NQ(xmalloc_spec)(n, 0); }

void *xmalloc_aligned(uint64_t n, int category, uint32_t alignment) {
  return align_up(static_cast<char *>(NQ(xmalloc_spec)(n + alignment, category)), alignment);
}

void forget_big_memory() { cur_big_memory = 0; }

void give_up_blocks() {
  for (int32_t i = 0; i < pseudo_share_memory_cur; ++i)
    if (pseudo_share_memory[i].*own_flag)
      pseudo_share_memory[i].given_up = 1;
}

} // namespace NORQ_NS
