// Host hooks shared by the bench programs (each program prints messages its own way in info_Maple).
#include <cstdio>
#include <cstdlib>

#include "engine/host.h"

extern "C" {
void Norq_error_Maple(const char *text) {
  std::fputs(text, stderr);
  std::exit(3);
}
void Norq_int_error_Maple(const char *text) { Norq_error_Maple(text); }
void Norq_checkInterrupt(void) {}
void Norq_int_checkInterrupt(void) {}
void Norq_push_gmp_alloc_fnct(norq_gmp_alloc_fn, norq_gmp_realloc_fn, norq_gmp_free_fn) {}
void Norq_pop_gmp_alloc_fnct(void) {}
}
