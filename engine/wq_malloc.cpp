// System allocator wrapper.
#include "engine/wq_malloc.h"

#include <cstdlib>

void *wq_malloc(uint64_t n) {
  if (n > SIZE_MAX)
    return nullptr;
  return std::malloc(static_cast<size_t>(n));
}

void wq_free(void *address, uint64_t) { std::free(address); }

void wq_reset_malloc(void) {}

void *zmalloc(uint32_t n) { return std::malloc(n); }
