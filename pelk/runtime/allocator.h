// The runtime's source of long-lived memory (coefficient zones, pool blocks, buffers). Memory from it
// is never given back. With PELKBIGMEM set it serves requests out of a few very large chunks.
#pragma once

typedef void *(*Pelk_malloc_function)(unsigned);

// One per server build (multi-modular, single-prime); both start as internal_Pelk_malloc, and a host
// may replace them.
extern Pelk_malloc_function Pelk_int_Pelk_malloc;
extern Pelk_malloc_function Pelk_Pelk_malloc;

// n bytes, 16-byte aligned in big-memory mode; none when the system refuses a new chunk.
void *internal_Pelk_malloc(unsigned n);
