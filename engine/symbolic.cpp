// Symbolic preprocessing of one F4 step.
#include "engine/symbolic.h"

#include <algorithm>

#include "engine/elimination.h"
#include "engine/hash_table.h"
#include "engine/matrix.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/pools.h"
#include "engine/relative_arrays.h"
#include "engine/rows.h"
#include "engine/trace.h"
#include "engine/zones.h"

namespace NORQ_NS {

int use_strong_order = 0;
int bypass_linear_algebra = 0;
uint32_t nb_of_renormed = 0;
int want_automatique = 0;

namespace {

// Column states, indexed by code.
constexpr int32_t has_reducer = 1;
constexpr int32_t not_yet_reduced = 0;
constexpr int32_t no_reducer = -1;

template <typename T> T *zone_array(uint64_t n) { return static_cast<T *>(NQ(alloc)(n * sizeof(T))); }

// Divisibility pre-filter: a 64-bit mask of thresholds on the exponents, bit (i * width + j) set when
// slot i exceeds j. When b divides a, the mask of b is contained in the mask of a, so a reducer whose
// mask is not contained in the column's mask is skipped without a word-wise test.
struct DivMask {
  uint32_t slots;
  uint32_t width;

  DivMask() {
    slots = std::min<uint32_t>(nb_of_variables, 64);
    width = std::min<uint32_t>(8, std::max<uint32_t>(1, 64 / std::max<uint32_t>(slots, 1)));
    slots = std::min<uint32_t>(slots, 64 / width);
  }

  uint64_t of(const Expos *a) const {
    uint64_t m = 0;
    for (uint32_t i = 0; i < slots; ++i) {
      const uint32_t e = std::min(extraire_Expos(a, i), width);
      m |= ((uint64_t{1} << e) - 1) << (i * width);
    }
    return m;
  }
};

// Hash code of a multiplier; 0 for none.
inline uint32_t multiplier_hash(const Expos *m) { return m == nullptr ? 0 : hash_Expos(m); }

// The row header of a matrix row: a polynomial without terms carrying the row's flag. A pivot or
// reducer row takes the serial of its source, a row to be reduced keeps its fresh (younger) serial.
inline Dpol *row_header(const Dpol *source, uint8_t flag) {
  Dpol *h = new_Dpol(0);
  h->new_element = flag;
  if (flag == 0)
    h->serial = source->serial;
  return h;
}

inline void check_row_limits(uint32_t index, uint32_t room, int first_kind) {
  if (index >= norq_max_index)
    NQ(Fatal)
  ("Sorry max number of columns is set to %u in norq linear algebra package (%d) !%s", norq_max_index,
   first_kind, "\n");
  if (index >= room)
    NQ(Fatal)
  ("Sorry max number of columns is set to %u in norq linear algebra package (%d) !%s", room, first_kind + 1,
   "\n");
}

struct ColumnKey {
  const Expos *monomial;
  uint32_t slot;
  uint32_t cell; // index of the slot's cell
};

// Sorts the codes by monomial, increasing; column u is the u-th smallest monomial. The monomials of a
// table are distinct and both orders are total on them, so the result does not depend on the sort.
void number_columns(MonomialTable *table, bool strong) {
  HashEntry *entries = table->entries;
  const uint32_t n = Max_Code(table);
  ColumnKey *keys = zone_array<ColumnKey>(n + 1);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t s = table->slot_of_code[k];
    const HashEntry &e = cell_of(table, s);
    keys[k] = {e.monomial, s, static_cast<uint32_t>(&e - entries)};
  }
  if (strong) {
    std::sort(keys, keys + n,
              [](const ColumnKey &a, const ColumnKey &b) { return comp5_Expos(a.monomial, b.monomial) < 0; });
  } else if (nb_of_blocks_of_variables == 1 && var_second_block == 0) {
    // One exponent word, no first block: reverse lexicographic is the word order reversed.
    std::sort(keys, keys + n,
              [](const ColumnKey &a, const ColumnKey &b) { return a.monomial[0] > b.monomial[0]; });
  } else {
    std::sort(keys, keys + n,
              [](const ColumnKey &a, const ColumnKey &b) { return comp_Expos(a.monomial, b.monomial) < 0; });
  }
  for (uint32_t u = 0; u < n; ++u) {
    entries[keys[u].cell].column = u;
    table->slot_of_code[u] = keys[u].slot;
  }
}

#if NORQ_INT
// The elimination left the rows in the order it reduced them. The selection index of each row it reduced,
// found by its serial among serial[0 .. count-1] (increasing), goes to the trace in that order.
void note_fates(LzwRow *const *matrix, uint32_t nr, const uint32_t *serial, const uint32_t *row,
                uint32_t count) {
  uint32_t *order = zone_array<uint32_t>(uint64_t{count} + 1);
  uint32_t n = 0;
  for (uint32_t k = 0; k < nr; ++k) {
    if (matrix[k]->to_reduce == 0)
      continue;
    const uint32_t *at = std::lower_bound(serial, serial + count, matrix[k]->serial);
    if (at == serial + count || *at != matrix[k]->serial || n == count)
      return;
    order[n++] = row[at - serial];
  }
  note_matrix_fates(order, n);
}
#endif

} // namespace

// Over 100 lines: the input rows and the reducer rows fill one code table and one column map in one pass.
void symbolic_reduction(uint32_t nrows, Dpol *const *table, uint32_t len, Dpol **rows, uint32_t *count,
                        int /*unused*/) {
  const uint32_t room = *count;
  MonomialTable *columns = NQ(ptr_Base_Exposants);
  int32_t *state = zone_array<int32_t>(uint64_t{norq_hash_prime} + 1);
  start_relative_MatrixRow();
  // Codes and columns are valid for one matrix only.
  clear_Table_codes(columns);

  uint32_t index = 0;
  uint32_t to_reduce = 0;
  uint32_t code;
  Expos *stored;
#if NORQ_INT
  // First batch: the fresh serials of the rows to reduce (increasing with the selection index) and their
  // selection indices, to tell the trace which selected rows vanished.
  const bool fates = matrix_fates_wanted();
  uint32_t *fate_serial = fates ? zone_array<uint32_t>(uint64_t{nrows} + 1) : nullptr;
  uint32_t *fate_row = fates ? zone_array<uint32_t>(uint64_t{nrows} + 1) : nullptr;
  uint32_t fate_count = 0;
#endif

  // Rows from the input.
  for (uint32_t j = 0; j < nrows; ++j) {
    Dpol *p = rows[j];
    if (p == nullptr)
      continue;
    const uint8_t flag = get_relative_CBoolean(j);
    const Expos *m = get_relative_Expos(j);
    const uint32_t hm = multiplier_hash(m);
    if (NQ(stop_immediately)()) {
      *count = 0;
      return;
    }
    Dpol *header = row_header(p, flag);
    if (flag)
      ++to_reduce;
#if NORQ_INT
    if (fates && flag) {
      fate_serial[fate_count] = header->serial;
      fate_row[fate_count++] = j;
    }
#endif
    set_relative_MatrixRow(index, MatrixRow{header, p, const_cast<Expos *>(m), hm});
    uint64_t **mons = p->monomials;
    NQ(get_code)(hm, m, mons[0], columns, &code, &stored);
    state[code] = has_reducer;
    for (uint32_t t = 1, n = p->n; t < n; ++t)
      if (NQ(get_code)(hm, m, mons[t], columns, &code, &stored))
        state[code] = not_yet_reduced;
    check_row_limits(index, room, 1);
    ++index;
  }

  // Reducers: codes added by reducer rows are visited in turn.
  const DivMask dm;
  uint64_t *masks = zone_array<uint64_t>(uint64_t{len} + 1);
  for (uint32_t r = 0; r < len; ++r)
    masks[r] = dm.of(table[r]->monomials[0] + 1);
  for (uint32_t i = 0; i < Max_Code(columns); ++i) {
    if (state[i] != not_yet_reduced)
      continue;
    Expos *q = NQ(new_Expos)();
    if (NQ(stop_immediately)()) {
      *count = 0;
      return;
    }
    const Expos *column = cell_of(columns, columns->slot_of_code[i]).monomial;
    const uint64_t cm = dm.of(column);
    uint32_t r = 0;
    for (; r < len; ++r)
      if ((masks[r] & ~cm) == 0 && NQ(is_sub_in_place_Expos)(column, table[r]->monomials[0] + 1, q))
        break;
    if (r == len) {
      state[i] = no_reducer;
      NQ(kill_Expos)(q);
      continue;
    }
    state[i] = has_reducer;
    Dpol *reducer = table[r];
    const uint32_t hq = hash_Expos(q);
    set_relative_MatrixRow(index, MatrixRow{row_header(reducer, 0), reducer, q, hq});
    uint64_t **mons = reducer->monomials;
    for (uint32_t t = 1, n = reducer->n; t < n; ++t)
      if (NQ(get_code)(hq, q, mons[t], columns, &code, &stored))
        state[code] = not_yet_reduced;
    check_row_limits(index, room, 3);
    ++index;
  }

  const uint32_t nr = index;
  const uint32_t nc = Max_Code(columns);
  LzwRow **matrix = zone_array<LzwRow *>((uint64_t{nr} + 1) & ~uint64_t{1});

  const bool strong = use_strong_order != 0;
  use_strong_order = 0;
  number_columns(columns, strong);

  if (!bypass_linear_algebra)
    relative_construire_Matrix(matrix, nr, nc, to_reduce, columns);

  if (NQ(stop_immediately)()) {
    *count = 0;
    return;
  }
  if (!NQ(want_quiet))
    NQ(Output)("\nMatrix %u x %u x %u: ", nr, nc, to_reduce);
  if (want_pipe2)
    NQ(Stderr)("(%ux%u)", nr, nc);
  if (bypass_linear_algebra) {
    // No matrix was built: nothing to solve.
    *count = 0;
    return;
  }

  Dpol **results = zone_array<Dpol *>((uint64_t{to_reduce} + 1) & ~uint64_t{1});
  const uint32_t n = NQ(LINEAR_solve)(matrix, nr, nc, to_reduce, results, columns);
#if NORQ_INT
  if (fates && !NQ(stop_immediately)())
    note_fates(matrix, nr, fate_serial, fate_row, fate_count);
#endif

  nb_of_renormed = 0;
  for (uint32_t k = 0; k < n; ++k) {
    renorm_poly(results[k]);
    rows[k] = results[k];
  }
  if (nb_of_renormed != 0) {
    const bool several = nb_of_renormed > 1;
    want_automatique = 1;
    if (several)
      for (uint32_t k = 0; k < n; ++k)
        renorm_poly(rows[k]);
  }
  *count = n;
}

} // namespace NORQ_NS
