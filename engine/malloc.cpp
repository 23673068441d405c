// Shared pool of both engine builds.
#include "engine/shared_pool.h"

#include "engine/wq_malloc.h"

char *buf_malloc_cur = nullptr;
char *buf_malloc_lim = nullptr;

PseudoShareEntry pseudo_share_memory[norq_share_entries];
int32_t pseudo_share_memory_cur = 0;
int32_t pseudo_share_memory_min = 0;

extern "C" {

void *Norq_malloc_mem[norq_pool_entries];
uint64_t Norq_malloc_mem_sz[norq_pool_entries];
int32_t Norq_malloc_cur = 0;

void *Norq_buf_malloc(uint64_t n, uint64_t *recorded) {
  if (n >= norq_pool_chunk) {
    *recorded = n;
    return wq_malloc(n);
  }
  // A carve must end strictly before the chunk end.
  if (buf_malloc_cur != nullptr && n < static_cast<uint64_t>(buf_malloc_lim - buf_malloc_cur)) {
    char *p = buf_malloc_cur;
    buf_malloc_cur += n;
    *recorded = 0;
    return p;
  }
  char *chunk = static_cast<char *>(wq_malloc(norq_pool_chunk));
  *recorded = norq_pool_chunk;
  if (chunk == nullptr) {
    buf_malloc_cur = buf_malloc_lim = nullptr;
    return nullptr;
  }
  buf_malloc_cur = chunk + n;
  buf_malloc_lim = chunk + norq_pool_chunk;
  return chunk;
}

void *Norq_malloc(uint64_t n) {
  uint64_t recorded = 0;
  void *p = Norq_buf_malloc(n, &recorded);
  if (p == nullptr || recorded == 0)
    return p;
  // Past the last entry an allocation is kept for the rest of the process.
  if (Norq_malloc_cur < norq_pool_entries) {
    Norq_malloc_mem[Norq_malloc_cur] = p;
    Norq_malloc_mem_sz[Norq_malloc_cur] = recorded;
    ++Norq_malloc_cur;
  }
  return p;
}

int Norq_malloc_reset(void) {
  for (int32_t i = Norq_malloc_cur - 1; i >= 0; --i)
    wq_free(Norq_malloc_mem[i], Norq_malloc_mem_sz[i]);
  Norq_malloc_cur = 0;
  // The running chunk and the blocks of the cross-build table were just released.
  buf_malloc_cur = buf_malloc_lim = nullptr;
  pseudo_share_memory_cur = 0;
  return 0;
}

int Norq_int_free_memory(void) {
  Norq_malloc_reset();
  return 1;
}

int Norq_free_memory(void) { return Norq_int_free_memory(); }

} // extern "C"
