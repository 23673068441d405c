// Relative arrays of the five element types; one generic implementation over each type's state.
#include "engine/relative_arrays.h"

#include "engine/messages.h"
#include "engine/zones.h"

namespace NORQ_NS {

// Defines the state of the growable arrays and implements them once, in a template that works
// through references to that state. The set_ functions go through slot_for_store, which adds
// chunks until the index exists, while reads and swaps stop the run on an index outside the
// chunks. Moving the origin changes what relative index 0 means without touching the elements. The
// start_ functions must run when the zone holding the chunks is renewed, since the chunk addresses
// kept here would otherwise point into memory given back.
#define NQ_RELATIVE_STATE(NAME, T)                                                                           \
  uint32_t current_##NAME = 0;                                                                               \
  uint32_t relative_ptr_##NAME = 0;                                                                          \
  uint64_t size_relative_##NAME[max_relative_chunks + 1];                                                    \
  T *abs_ptr_##NAME[max_relative_chunks + 1];
NQ_RELATIVE_TYPES(NQ_RELATIVE_STATE)
#undef NQ_RELATIVE_STATE

namespace {

// A view on the global state of one type.
template <typename T> struct Relative {
  const char *name;
  // References, so a view returned by value still changes the global count and origin.
  uint32_t &current;
  uint32_t &origin;
  uint64_t *sizes;
  T **chunks;

  // Capacity of the chunks in elements, counted from absolute index 0 and not from the origin.
  uint64_t total() const {
    uint64_t n = 0;
    for (uint32_t k = 0; k < current; k++)
      n += sizes[k];
    return n;
  }

  // Walks the chunks, with base the absolute index of the first element of chunk k. For a = 3000,
  // chunk 0 ends at 1023, so base becomes 1024 and the result is chunk 1, offset 1976.
  int locate(uint64_t a, uint32_t *chunk, uint64_t *offset) const {
    uint64_t base = 0;
    for (uint32_t k = 0; k < current; k++) {
      if (a < base + sizes[k]) {
        *chunk = k;
        *offset = a - base;
        return 1;
      }
      base += sizes[k];
    }
    return 0;
  }

  void add_chunk() {
    if (current >= max_relative_chunks)
      NQ(Fatal)("Cannot extend %s data type cur=%d>=%d\n", name, (int)current, (int)max_relative_chunks);
    // Doubling keeps the chunk count logarithmic, which keeps the linear walk in locate short.
    uint64_t n = current == 0 ? first_relative_chunk : 2 * sizes[current - 1];
    chunks[current] = static_cast<T *>(NQ(alloc)(n * sizeof(T)));
    sizes[current] = n;
    current++;
  }

  void reset() {
    if (current == 0)
      add_chunk();
    origin = 0;
  }

  // Frees nothing: the old addresses stay in the table, but a count of 0 hides them.
  void forget() {
    current = 0;
    origin = 0;
  }

  // The new slots are not cleared. Storing at 5000 with origin 0 and no chunk adds 1024, 2048 and
  // 4096 elements, then lands in chunk 2 at offset 1928.
  T *slot_for_store(uint32_t i) {
    uint64_t a = uint64_t(i) + origin;
    uint32_t k;
    uint64_t off;
    while (!locate(a, &k, &off))
      add_chunk();
    return &chunks[k][off];
  }

  // The test is against allocated chunks, not written elements, so reading a slot that was not yet
  // stored is not detected.
  T *slot_for_read(uint32_t i) const {
    uint32_t k;
    uint64_t off;
    if (!locate(uint64_t(i) + origin, &k, &off))
      NQ(Fatal)("Illegal access get_relative_ %s\n", name);
    return &chunks[k][off];
  }

  void add(uint32_t d) {
    uint64_t o = uint64_t(origin) + d;
    // An origin equal to the total is allowed: the array is then empty at the front, and the next
    // store adds a chunk. The second test protects the narrowing to 32 bits below.
    if (o > total() || o > UINT32_MAX)
      NQ(Fatal)("Illegal add_relative_ %s\n", name);
    origin = static_cast<uint32_t>(o);
  }

  void swap(uint32_t i, uint32_t j) {
    uint32_t ki, kj;
    uint64_t oi, oj;
    // Both places are found before anything is written; equal indices leave the element unchanged.
    if (!locate(uint64_t(i) + origin, &ki, &oi) || !locate(uint64_t(j) + origin, &kj, &oj))
      NQ(Fatal)("Illegal access in swap_relative_%s\n", name);
    T t = chunks[ki][oi];
    chunks[ki][oi] = chunks[kj][oj];
    chunks[kj][oj] = t;
  }
};

#define NQ_RELATIVE_VIEW(NAME, T)                                                                            \
  Relative<T> rel_##NAME() {                                                                                 \
    return {#NAME, current_##NAME, relative_ptr_##NAME, size_relative_##NAME, abs_ptr_##NAME};               \
  }
NQ_RELATIVE_TYPES(NQ_RELATIVE_VIEW)
#undef NQ_RELATIVE_VIEW

} // namespace

void reset_relative_Expos() { rel_Expos().reset(); }
void reset_relative_Indexes() { rel_Indexes().reset(); }
void reset_relative_Crit() { rel_Crit().reset(); }
void reset_relative_CBoolean() { rel_CBoolean().reset(); }

int indices_Expos(uint64_t a, uint32_t *chunk, uint64_t *offset) {
  return rel_Expos().locate(a, chunk, offset);
}
int indices_Indexes(uint64_t a, uint32_t *chunk, uint64_t *offset) {
  return rel_Indexes().locate(a, chunk, offset);
}
int indices_Crit(uint64_t a, uint32_t *chunk, uint64_t *offset) {
  return rel_Crit().locate(a, chunk, offset);
}
int indices_CBoolean(uint64_t a, uint32_t *chunk, uint64_t *offset) {
  return rel_CBoolean().locate(a, chunk, offset);
}
int indices_MatrixRow(uint64_t a, uint32_t *chunk, uint64_t *offset) {
  return rel_MatrixRow().locate(a, chunk, offset);
}

void set_relative_Expos(uint32_t i, uint64_t *value) { *rel_Expos().slot_for_store(i) = value; }
void set_relative_Indexes(uint32_t i, uint32_t value) { *rel_Indexes().slot_for_store(i) = value; }
void set_relative_Crit(uint32_t i, void *value) { *rel_Crit().slot_for_store(i) = value; }
void set_relative_CBoolean(uint32_t i, uint8_t value) { *rel_CBoolean().slot_for_store(i) = value; }
void set_relative_MatrixRow(uint32_t i, const MatrixRow &value) {
  *rel_MatrixRow().slot_for_store(i) = value;
}

uint64_t *get_relative_Expos(uint32_t i) { return *rel_Expos().slot_for_read(i); }
uint32_t get_relative_Indexes(uint32_t i) { return *rel_Indexes().slot_for_read(i); }
void *get_relative_Crit(uint32_t i) { return *rel_Crit().slot_for_read(i); }
uint8_t get_relative_CBoolean(uint32_t i) { return *rel_CBoolean().slot_for_read(i); }
// Gives the address inside the chunk, so the caller can change the row in place; later growth does
// not move it.
MatrixRow *get_relative_MatrixRow(uint32_t i) { return rel_MatrixRow().slot_for_read(i); }

void add_relative_Expos(uint32_t d) { rel_Expos().add(d); }
void add_relative_CBoolean(uint32_t d) { rel_CBoolean().add(d); }

void swap_relative_Expos(uint32_t i, uint32_t j) { rel_Expos().swap(i, j); }

void start_relative_arrays() {
  auto e = rel_Expos();
  auto x = rel_Indexes();
  auto c = rel_Crit();
  auto b = rel_CBoolean();
  // Forgetting must come before the reset, because reset keeps existing chunks and allocates just
  // when the count is 0.
  e.forget();
  x.forget();
  c.forget();
  b.forget();
  e.reset();
  x.reset();
  c.reset();
  b.reset();
}

void start_relative_MatrixRow() {
  auto m = rel_MatrixRow();
  m.forget();
  m.add_chunk();
}

} // namespace NORQ_NS
