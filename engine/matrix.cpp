// Matrix construction, monomial hash codes of polynomials, renormalisation of new polynomials.
#include "engine/matrix.h"

#include <algorithm>

#include "engine/coeffs.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/pools.h"
#include "engine/relative_arrays.h"
#include "engine/rows.h"
#include "engine/symbolic.h"
#include "engine/zones.h"

namespace NORQ_NS {

extern "C" {
int NQ(no_expand) = 0;
}

void relative_construire_Matrix(LzwRow **rows, uint32_t nrows, uint32_t ncols, uint32_t /*nred*/,
                                const MonomialTable *table) {
  // Scratch positions, one per column: no row has more terms than the matrix has columns.
  uint32_t *positions = static_cast<uint32_t *>(NQ(alloc)((uint64_t{ncols} + 1) * sizeof(uint32_t)));
  const uint32_t nprimes = NQ(vectorize);
  const bool unexpanded = NQ(no_expand) != 0;
  // Modular build: the pivot rows of a narrow matrix in the form the batches read (see CODE_COLUMNS).
  const bool columns_form = !Traits::is_int && !unexpanded && ncols <= UINT16_MAX;
  for (uint32_t i = 0; i < nrows; ++i) {
    const MatrixRow d = *get_relative_MatrixRow(i);
    const Dpol *src = d.source;
    const Expos *m = d.multiplier;
    const uint32_t hm = d.multiplier_hash;
    uint64_t *const *mons = src->monomials;
    const uint32_t lead = find_code(hm, m, mons[0], table);

    LzwRow *row = new_LzwRow();
    if (NQ(stop_immediately)())
      return;
    const Dpol *header = d.row;
    row->serial = header->serial;
    row->rev_lead = ncols - lead;
    row->length = lead + 1;
    row->header_flag = header->new_element;
    row->input_flag = header->input_mark;
    row->to_reduce = (header->new_element != 0 || header->input_mark != 0) ? 1 : 0;
    row->dense = 0;
    row->kind = unexpanded ? CODE_UNEXPANDED : CODE_LZW;
    // The multiplier leaves the coefficients unchanged: the row shares the source's arrays.
    for (uint32_t k = 0; k < nprimes; ++k)
      row->coeffs[k] = src->coeffs[k];
    rows[i] = row;

    const uint32_t n = src->n;
    // Integer build: a pivot row stays unexpanded until the elimination first adds it, then reads its
    // columns from the table at once; with the trace many are never added.
    if (unexpanded || (Traits::is_int && row->to_reduce == 0)) {
      row->kind = CODE_UNEXPANDED;
      row->code_count = n;
      row->source_terms = src->monomials;
      row->multiplier = m;
      row->multiplier_hash = hm;
      continue;
    }
    if (n < 2) {
      row->codes = nullptr;
      row->code_count = 0;
      continue;
    }
    // Terms decrease and columns increase, so the positions increase along the row.
    positions[0] = 0;
    for (uint32_t t = 1; t < n; ++t)
      positions[t] = lead - find_code(hm, m, mons[t], table);
    if (columns_form && row->to_reduce == 0) {
      row->kind = CODE_COLUMNS;
      row->columns = static_cast<uint16_t *>(NQ(alloc64)(uint64_t{n - 1} * sizeof(uint16_t)));
      for (uint32_t t = 1; t < n; ++t)
        row->columns[t - 1] = static_cast<uint16_t>(row->rev_lead + positions[t]);
      row->code_count = n - 1;
      continue;
    }
    uint32_t code_count, byte_count;
    row->codes = compress_lzw(positions, n, &code_count, &byte_count);
    row->code_count = code_count;
  }
}

void set_hash(Dpol *p) {
  for (uint32_t t = 0, n = p->n; t < n; ++t) {
    uint64_t *h = p->monomials[t];
    if (h != nullptr)
      h[0] = hash_Expos(h + 1);
  }
}

namespace {

// Slot-wise minimum of two exponent words (no slot reaches its top bit).
inline uint64_t min_word(uint64_t x, uint64_t y) {
  constexpr uint64_t H = slot_top_mask;
  // Top bit of a slot of (x | H) - y stays set exactly where x >= y.
  const uint64_t ge = ((x | H) - y) & H;
  const uint64_t take_y = (ge >> (slot_bits - 1)) * slot_value_mask;
  return (y & take_y) | (x & ~take_y);
}

} // namespace

void renorm_poly(Dpol *p) {
  const uint32_t words = nb_of_blocks_of_variables;
  const uint32_t n = p->n;
  if (n == 0)
    return;
  // g = slot-wise minimum of the terms, in a scratch cell of the pool.
  Expos *g = NQ(new_Expos)();
  const Expos *lead = p->monomials[0] + 1;
  for (uint32_t w = 0; w < words; ++w)
    g[w] = lead[w];
  auto release = [g] { NQ(kill_Expos)(g); };
  for (uint32_t t = 1; t < n; ++t) {
    if (is_null_Expos(g)) {
      release();
      return;
    }
    const Expos *a = p->monomials[t] + 1;
    for (uint32_t w = 0; w < words; ++w)
      g[w] = min_word(g[w], a[w]);
  }
  if (is_null_Expos(g)) {
    release();
    return;
  }
  // Keep only the extra slots: g is the common power of the homogenising variable.
  for (uint32_t s = 0; s < nb_of_affine_variables; ++s)
    NQ(ranger_Expos)(g, 0, s);
  if (is_null_Expos(g)) {
    release();
    return;
  }
  if (want_automatique == 0) {
    ++nb_of_renormed;
    release();
    return;
  }
  // The old monomials may be shared with the monomial table: every term gets a new one.
  for (uint32_t t = 0; t < n; ++t) {
    const Expos *a = p->monomials[t] + 1;
    uint64_t *h = NQ(new_Expos)();
    for (uint32_t w = 0; w < words; ++w)
      h[1 + w] = a[w] - g[w];
    h[0] = hash_Expos(h + 1);
    p->monomials[t] = h;
  }
  release();
}

} // namespace NORQ_NS
