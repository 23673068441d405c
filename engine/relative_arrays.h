// Relative arrays: growable arrays made of doubling chunks carved in the current zone, so that an
// element never moves once written, addressed from a movable origin so that the front of an array can be
// dropped by moving the origin.
//
// Five element types, each with its own state per build. Chunk k holds 1024 * 2^k elements; at most
// max_relative_chunks chunks exist. Indices given to store/read are relative to the origin; locate takes
// an absolute index. Chunk sizes and absolute indices are kept in 64 bits so that neither the chunk
// sizes nor the sum origin + index can wrap.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

constexpr uint32_t first_relative_chunk = 1024;
constexpr uint32_t max_relative_chunks = 31;

// One row descriptor of the symbolic preprocessing.
struct MatrixRow {
  Dpol *row;                // row polynomial
  Dpol *source;             // source polynomial
  uint64_t *multiplier;     // multiplier exponents, or null
  uint32_t multiplier_hash; // hash code of the multiplier
};

// The element types: name (also the name in messages) and element.
#define NQ_RELATIVE_TYPES(X)                                                                                 \
  X(Expos, uint64_t *)                                                                                       \
  X(Indexes, uint32_t)                                                                                       \
  X(Crit, void *)                                                                                            \
  X(CBoolean, uint8_t)                                                                                       \
  X(MatrixRow, MatrixRow)

// State of each type: chunk count, origin, chunk sizes (elements) and chunk addresses.
#define NQ_RELATIVE_STATE(NAME, T)                                                                           \
  extern uint32_t current_##NAME;                                                                            \
  extern uint32_t relative_ptr_##NAME;                                                                       \
  extern uint64_t size_relative_##NAME[max_relative_chunks + 1];                                             \
  extern T *abs_ptr_##NAME[max_relative_chunks + 1];
NQ_RELATIVE_TYPES(NQ_RELATIVE_STATE)
#undef NQ_RELATIVE_STATE

// reset: allocates chunk 0 if no chunk exists; the origin becomes 0; existing chunks stay.
void reset_relative_Expos();
void reset_relative_Indexes();
void reset_relative_Crit();
void reset_relative_CBoolean();

// locate: 1 with the chunk number and the offset in it of absolute index a, 0 beyond the last chunk.
int indices_Expos(uint64_t a, uint32_t *chunk, uint64_t *offset);
int indices_Indexes(uint64_t a, uint32_t *chunk, uint64_t *offset);
int indices_Crit(uint64_t a, uint32_t *chunk, uint64_t *offset);
int indices_CBoolean(uint64_t a, uint32_t *chunk, uint64_t *offset);
int indices_MatrixRow(uint64_t a, uint32_t *chunk, uint64_t *offset);

// store: writes at relative index i, adding chunks until the index exists (fatal beyond 31 chunks).
void set_relative_Expos(uint32_t i, uint64_t *value);
void set_relative_Indexes(uint32_t i, uint32_t value);
void set_relative_Crit(uint32_t i, void *value);
void set_relative_CBoolean(uint32_t i, uint8_t value);
void set_relative_MatrixRow(uint32_t i, const MatrixRow &value);

// read: the element at relative index i; an index outside the chunks is fatal.
uint64_t *get_relative_Expos(uint32_t i);
uint32_t get_relative_Indexes(uint32_t i);
void *get_relative_Crit(uint32_t i);
uint8_t get_relative_CBoolean(uint32_t i);
MatrixRow *get_relative_MatrixRow(uint32_t i);

// Moves the origin forward by d; fatal when it would pass the total size of the chunks.
void add_relative_Expos(uint32_t d);
void add_relative_CBoolean(uint32_t d);

// Exchanges the elements at relative indices i and j; fatal when either lies outside the chunks.
void swap_relative_Expos(uint32_t i, uint32_t j);

// Start of a computation: "Expos", "Indexes", "Crit" and "CBoolean" forget their chunks and are reset.
void start_relative_arrays();
// Start of a step: "MatrixRow" forgets its chunks and gets a new chunk 0, origin 0.
void start_relative_MatrixRow();

} // namespace NORQ_NS
