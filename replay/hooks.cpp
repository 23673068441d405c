// Host hooks of the replay program: messages to standard error, fatal errors end with status 3,
// no interrupts, and GMP keeps its own allocator.
#include "replay/hooks.h"

#include <cstdio>
#include <cstdlib>

#include "engine/host.h"

extern "C" {

void info_Maple(const char *text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void Norq_int_error_Maple(const char *text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::exit(3);
}

void Norq_error_Maple(const char *text) { Norq_int_error_Maple(text); }

void Norq_checkInterrupt(void) {}
void Norq_int_checkInterrupt(void) {}

void Norq_push_gmp_alloc_fnct(norq_gmp_alloc_fn, norq_gmp_realloc_fn, norq_gmp_free_fn) {}
void Norq_pop_gmp_alloc_fnct(void) {}

void Norq_nop(void) {}

} // extern "C"

void process_memory_state() {}
