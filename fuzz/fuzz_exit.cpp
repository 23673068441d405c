// The exit wrapper of the fuzz targets: exit jumps back to the armed run instead of ending the
// process.
//
// A run that ends through exit leaves what it held at that moment (a string half read, a list being
// built): a real process gives all of it back by ending. So the blocks taken while a run is armed and
// still held when it exits are marked as not leaked; the leaks of runs that return stay reported.
#include "fuzz/fuzz_exit.h"

#include <cstddef>
#include <cstdint>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

extern "C" {

std::jmp_buf *fuzz_escape = nullptr;

void __real_exit(int status);

} // extern "C"

namespace {

// Blocks taken during armed runs and not given back, by open addressing (the hooks must not
// allocate). A full table only loses the marking of the blocks it cannot hold.
constexpr size_t held_slots = size_t{1} << 16;
const volatile void *held[held_slots];

size_t slot_of(const volatile void *p) {
  return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - 16);
}

void on_malloc(const volatile void *p, size_t) {
  if (fuzz_escape == nullptr || p == nullptr)
    return;
  for (size_t i = slot_of(p), n = 0; n < held_slots; i = (i + 1) % held_slots, ++n)
    if (held[i] == nullptr) {
      held[i] = p;
      return;
    }
}

void on_free(const volatile void *p) {
  if (p == nullptr)
    return;
  for (size_t i = slot_of(p), n = 0; n < held_slots && held[i] != nullptr; i = (i + 1) % held_slots, ++n)
    if (held[i] == p) {
      // Backward shift keeps every later entry of the probe run reachable from its slot.
      size_t hole = i;
      for (size_t j = (i + 1) % held_slots; held[j] != nullptr; j = (j + 1) % held_slots) {
        const size_t home = slot_of(held[j]);
        if ((j > hole && (home <= hole || home > j)) || (j < hole && home <= hole && home > j)) {
          held[hole] = held[j];
          hole = j;
        }
      }
      held[hole] = nullptr;
      return;
    }
}

[[maybe_unused]] const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);

} // namespace

extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (std::jmp_buf *escape = fuzz_escape) {
    fuzz_escape = nullptr;
    for (const volatile void *&p : held)
      if (p != nullptr) {
        __lsan_ignore_object(const_cast<const void *>(p));
        p = nullptr;
      }
    std::longjmp(*escape, 1);
  }
  __real_exit(status);
  __builtin_unreachable();
}
