// Weak stand-ins for the runtime's allocator hooks and date writer, so that the polynomial objects
// link before the runtime's own definitions do; a strong definition replaces each of them.
#include <cstdlib>
#include <ctime>

#include "pelk/runtime/dmp/runtime_deps.h"

namespace {
void *standin_malloc(unsigned n) { return std::malloc(n); }
} // namespace

__attribute__((weak)) Pelk_malloc_function Pelk_int_Pelk_malloc = standin_malloc;
__attribute__((weak)) Pelk_malloc_function Pelk_Pelk_malloc = standin_malloc;

__attribute__((weak)) void show_date(FILE *stream) {
  char text[1000];
  std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S", std::localtime(&now));
  std::fputs(text, stream);
}
