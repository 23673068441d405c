// System allocator wrapper: the lowest layer under the engine's shared pool. Compiled once per process.
#pragma once

#include <cstddef>
#include <cstdint>

// System allocation of n bytes, aligned to 16; null when the system has none. Large requests come at
// increasing addresses while every earlier one is still in use.
void *wq_malloc(uint64_t n);
// Releases a wq_malloc allocation; the size is not consulted. The pages of a large request are handed
// back (the system takes them when it needs them), its addresses once every large request made after
// it is released as well. Released memory just above the highest request in use is kept as it is, up
// to wq_kept_above_top bytes: the next call writes over it at no cost, where pages handed back, even
// lazily, cost a fault or a dirtying assist per page when they are written again.
void wq_free(void *address, uint64_t size);
inline constexpr uint64_t wq_kept_above_top = uint64_t{64} << 20;
// Sets n bytes at address to zero. The whole pages of carved memory among them are handed back instead of
// written: they read as zero and fault in only where they are written again, so that a table sized for
// large problems costs a small one the pages it uses only.
void wq_zero(void *address, uint64_t n);
// Hands back the whole pages of carved memory inside [address, address + n); their contents are lost and
// they count in the resident memory again only where they are written. Anything else is left as it is.
void wq_discard(void *address, uint64_t n);
// Makes present the pages from top to the end of top's window of wq_fill_window bytes, no further than end,
// in one system call instead of a fault per page at first write. Meant for a zone whose top has just
// entered a new window: what is made present ahead of use stays within a window of what the zone has
// written (a window of 1 MiB cut the system time of the rational katsura-10 by half, for under 1 MiB of
// peak at katsura-10 modulo a prime; 2 MiB, or one window more, cost 2 to 5 MiB). A window made present
// whole is not asked for again until pages of it are handed back. Nothing happens outside carved memory or
// where the system cannot do it.
void wq_fill_ahead(char *top, char *end);
inline constexpr uint64_t wq_fill_window = uint64_t{1} << 20;
// Nothing to reset: the range of large requests empties as they are released.
void wq_reset_malloc(void);
// Plain system allocation for the reduction-trace writer; never released by the engine.
void *zmalloc(uint32_t n);
