// Long-lived allocations.
#include "pelk/runtime/allocator.h"

#include <cstdlib>

#include "pelk/runtime/messages.h"

Pelk_malloc_function Pelk_int_Pelk_malloc = internal_Pelk_malloc;
Pelk_malloc_function Pelk_Pelk_malloc = internal_Pelk_malloc;

namespace {

constexpr unsigned CHUNK_SIZE = 102100000;
constexpr int MAX_CHUNKS = 1000;
// Every served block keeps the alignment malloc gives.
constexpr unsigned ALIGNMENT = 16;

bool started = false;
bool big_memory = false;
char *chunk_next[MAX_CHUNKS];
unsigned chunk_left[MAX_CHUNKS];
int chunk_count = 0;

bool new_chunk() {
  char *memory = static_cast<char *>(std::malloc(CHUNK_SIZE));
  if (memory == nullptr)
    return false;
  chunk_next[chunk_count] = memory;
  chunk_left[chunk_count] = CHUNK_SIZE;
  ++chunk_count;
  return true;
}

void *serve(int chunk, unsigned n) {
  void *block = chunk_next[chunk];
  chunk_next[chunk] += n;
  chunk_left[chunk] -= n;
  return block;
}

} // namespace

void *internal_Pelk_malloc(unsigned n) {
  if (!started) {
    started = true;
    if (std::getenv("PELKBIGMEM") != nullptr) {
      Stderr("Use Big Memory from pelk !\n");
      big_memory = true;
      if (!new_chunk())
        Fatal("fail to init Pelk_xmalloc\n");
    }
  }
  if (!big_memory)
    return std::malloc(n);
  // Rounded up so that the next block stays aligned; a request near 2^32 keeps its size and is refused
  // below as too big.
  unsigned size = n > CHUNK_SIZE ? n : (n + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
  for (int i = 0; i < chunk_count; ++i)
    if (chunk_left[i] > size)
      return serve(i, size);
  if (chunk_count == MAX_CHUNKS)
    Fatal("Maximum of big allocation is %u\n", static_cast<unsigned>(MAX_CHUNKS));
  if (n > CHUNK_SIZE)
    Fatal("%u is too big (limit is %u)\n", n, CHUNK_SIZE);
  if (!new_chunk())
    return nullptr;
  return serve(chunk_count - 1, size);
}
