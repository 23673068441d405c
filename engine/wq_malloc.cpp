// System allocator wrapper.
#include "engine/wq_malloc.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Large requests (zone blocks, pool chunks) are carved upward out of one range of addresses reserved once
// per process. A zone reuses a recorded block only when it starts above the block in use: blocks from the
// system allocator come at falling addresses (fresh mappings grow downward), so a zone that was rewound
// took a fresh block at nearly every block change, and a call touched new memory at every step. Carved
// upward, the blocks of a call keep their order.
//
// Released memory is handed back lazily: the system takes the pages when it needs them, and until then
// the next call writes to them without a page fault (a fault costs more than the zeroing of its page).
// Huge pages are not asked for: their zeroing cost more than the faults they save.
//
// Carved memory is a reservation of its size: only the pages a problem writes are faulted and count in its
// resident memory. Tables sized from a host's bounds are carved and mostly never written, so nothing is
// made present because it was carved; a zone that fills makes present only the window it is filling.
constexpr uint64_t large_request = uint64_t{1} << 19;
// Addresses only: nothing is committed until carved.
constexpr uint64_t range_bytes = uint64_t{1} << 38;
// The read-write part of the range grows by this much at a time; it never shrinks (its pages do).
constexpr uint64_t granule = uint64_t{1} << 21;
constexpr uint64_t page = 4096;

// Header of a carved piece, at its start; the caller's memory follows it.
struct Piece {
  Piece *below;   // the piece carved before it, null for the first one
  uint64_t bytes; // the whole piece, a multiple of the page
  bool released;  // freed while a piece above it was still in use
};
constexpr uint64_t header = 64;
static_assert(sizeof(Piece) <= header);

struct Range {
  char *base = nullptr;      // granule-aligned start; null until first used
  char *written = nullptr;   // end of the memory above the top that has not been handed back
  bool unavailable = false;  // the reservation failed: the system allocator serves everything
  char *top = nullptr;       // end of the topmost piece
  char *committed = nullptr; // end of the read-write part
  Piece *last = nullptr;     // the topmost piece, null when none
};
Range range;

uint64_t round_up(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

bool reserve() {
  if (range.base != nullptr)
    return true;
  if (range.unavailable)
    return false;
  void *r =
      mmap(nullptr, range_bytes + granule, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (r == MAP_FAILED) {
    range.unavailable = true;
    return false;
  }
  char *base = reinterpret_cast<char *>(round_up(reinterpret_cast<uintptr_t>(r), granule));
  range.base = range.top = range.committed = range.written = base;
  return true;
}

void *carve(uint64_t n) {
  if (!reserve())
    return nullptr;
  const uint64_t bytes = round_up(n + header, page);
  if (bytes > range_bytes - static_cast<uint64_t>(range.top - range.base))
    return nullptr;
  char *end = range.top + bytes;
  if (end > range.committed) {
    char *to = range.base + round_up(static_cast<uint64_t>(end - range.base), granule);
    if (mprotect(range.committed, static_cast<size_t>(to - range.committed), PROT_READ | PROT_WRITE) != 0)
      return nullptr;
    range.committed = to;
  }
  if (end > range.written)
    range.written = end;
  auto *p = reinterpret_cast<Piece *>(range.top);
  *p = Piece{range.last, bytes, false};
  range.last = p;
  range.top = end;
  return range.top - bytes + header;
}

bool carved(const void *address) {
  const char *a = static_cast<const char *>(address);
  return range.base != nullptr && a >= range.base && a < range.base + range_bytes;
}

// The fill windows of carved memory made present whole by wq_fill_ahead and not handed back since, a bit
// per window.
struct FilledWindows {
  std::vector<uint64_t> bits;
  bool has(uint64_t w) const { return w / 64 < bits.size() && (bits[w / 64] >> (w % 64) & 1) != 0; }
  void add(uint64_t w) {
    if (w / 64 >= bits.size())
      bits.resize(w / 64 + 1, 0);
    bits[w / 64] |= uint64_t{1} << (w % 64);
  }
  // Every window [p, p + n) reaches.
  void forget(const char *p, uint64_t n) {
    if (n == 0)
      return;
    const uint64_t at = static_cast<uint64_t>(p - range.base);
    for (uint64_t w = at / wq_fill_window, last = (at + n - 1) / wq_fill_window;
         w <= last && w / 64 < bits.size(); ++w)
      bits[w / 64] &= ~(uint64_t{1} << (w % 64));
  }
};
FilledWindows filled;

// Gives the pages of [p, p + n) back to the system; their contents are lost.
void give_back(char *p, uint64_t n) {
  if (n == 0)
    return;
  filled.forget(p, n);
  static bool lazy = true;
  if (lazy && madvise(p, static_cast<size_t>(n), MADV_FREE) == 0)
    return;
  lazy = false; // a kernel without lazy release
  madvise(p, static_cast<size_t>(n), MADV_DONTNEED);
}

void release(void *address) {
  auto *p = reinterpret_cast<Piece *>(static_cast<char *>(address) - header);
  if (p != range.last) {
    // Its pages go back now (the header's page stays); its addresses once it reaches the top.
    p->released = true;
    give_back(reinterpret_cast<char *>(p) + page, p->bytes - page);
    return;
  }
  range.top = reinterpret_cast<char *>(p);
  range.last = p->below;
  while (range.last != nullptr && range.last->released) {
    range.top = reinterpret_cast<char *>(range.last);
    range.last = range.last->below;
  }
  // Pieces below the top handed their pages back when released: what lies above the top and was
  // written is kept up to wq_kept_above_top, the rest handed back.
  char *keep = range.top + wq_kept_above_top;
  if (range.written > keep) {
    give_back(keep, static_cast<uint64_t>(range.written - keep));
    range.written = keep;
  }
}

} // namespace

void *wq_malloc(uint64_t n) {
  if (n > SIZE_MAX)
    return nullptr;
  if (n >= large_request)
    if (void *p = carve(n))
      return p;
  return std::malloc(static_cast<size_t>(n));
}

void wq_free(void *address, uint64_t) {
  if (carved(address))
    release(address);
  else
    std::free(address);
}

namespace {
// Hands the whole pages of carved [p, p + n), [from, to), back at once: a private anonymous page reads as
// zero until written, and counts in the resident memory again only then (MADV_FREE would promise neither).
// False when the system refused them.
bool hand_back(char *p, uint64_t n, char *&from, char *&to) {
  from = range.base + round_up(static_cast<uint64_t>(p - range.base), page);
  to = range.base + static_cast<uint64_t>(p + n - range.base) / page * page;
  if (to <= from)
    return true;
  filled.forget(from, static_cast<uint64_t>(to - from));
  return madvise(from, static_cast<size_t>(to - from), MADV_DONTNEED) == 0;
}
} // namespace

void wq_zero(void *address, uint64_t n) {
  char *p = static_cast<char *>(address);
  if (n < 2 * page || !carved(p)) {
    std::memset(p, 0, n);
    return;
  }
  char *from, *to;
  if (!hand_back(p, n, from, to))
    std::memset(from, 0, static_cast<size_t>(to - from));
  std::memset(p, 0, static_cast<size_t>(from - p));
  std::memset(to, 0, static_cast<size_t>(p + n - to));
}

void wq_discard(void *address, uint64_t n) {
  char *p = static_cast<char *>(address);
  char *from, *to;
  if (carved(p))
    hand_back(p, n, from, to);
}

void wq_fill_ahead(char *top, char *end) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23; // older headers; a kernel without it answers EINVAL
#endif
  static bool available = true;
  if (!available || !carved(top))
    return;
  const uint64_t at = static_cast<uint64_t>(top - range.base);
  const uint64_t window = at / wq_fill_window;
  // A zone rewound at every step crosses the same windows again: asking for present pages would only walk
  // them once more, at a cost in system time of the order of the faults it saves.
  if (filled.has(window))
    return;
  char *from = range.base + round_up(at, page);
  char *to = range.base + (window + 1) * wq_fill_window;
  const bool whole = to <= end;
  if (!whole)
    to = range.base + static_cast<uint64_t>(end - range.base) / page * page;
  if (to <= from)
    return;
  if (madvise(from, static_cast<size_t>(to - from), MADV_POPULATE_WRITE) != 0) {
    if (errno == EINVAL)
      available = false;
    return;
  }
  // What lies below the top in its window was written by the zone on its way there.
  if (whole)
    filled.add(window);
}

void wq_reset_malloc(void) {}

void *zmalloc(uint32_t n) { return std::malloc(n); }
