// Hooks that the host of the engine provides (the replay program, or the unit-test host).
#pragma once

#include <cstddef>

extern "C" {

// Every formatted engine message, no newline added.
void info_Maple(const char *text);
// Fatal messages; neither is expected to return.
void Norq_error_Maple(const char *text);
void Norq_int_error_Maple(const char *text);
// Polled before every reading of the stop flag; may set it.
void Norq_checkInterrupt(void);
void Norq_int_checkInterrupt(void);

using norq_gmp_alloc_fn = void *(*)(size_t);
using norq_gmp_realloc_fn = void *(*)(void *, size_t, size_t);
using norq_gmp_free_fn = void (*)(void *, size_t);
void Norq_push_gmp_alloc_fnct(norq_gmp_alloc_fn alloc, norq_gmp_realloc_fn realloc_fn, norq_gmp_free_fn free_fn);
void Norq_pop_gmp_alloc_fnct(void);

}
