// Runtime services the pools use: the allocator hooks their blocks come from and the date of the
// growth messages.
#pragma once

#include <cstdio>

typedef void *(*Pelk_malloc_function)(unsigned);
// Multi-modular and single-prime build's allocator hooks: a block never given back, or null.
extern Pelk_malloc_function Pelk_int_Pelk_malloc;
extern Pelk_malloc_function Pelk_Pelk_malloc;
// The current local time, without a newline.
void show_date(FILE *stream);
