// Matrix rows back to engine polynomials.
#include "engine/rows_to_polys.h"

#include <cstring>

#include "engine/coeffs.h"
#include "engine/messages.h"

namespace NORQ_NS {

Dpol *row_poly(const LzwRow *row, uint32_t n) {
  Dpol *p = new_Dpol(n);
  p->serial = row->serial;
  p->new_element = row->header_flag;
  p->reserved = row->to_reduce;
  p->input_mark = row->input_flag;
  return p;
}

void set_row_monomials(Dpol *p, const LzwRow *row, const MonomialTable *table, uint32_t L) {
  uint64_t **mono = p->monomials;
  uint32_t k = 0;
  // Positions grow while columns shrink: with L = 9 and positions 0, 1, 2, 5 the terms take
  // columns 9, 8, 7 and 4. The stored pointers refer to the table's own monomials, which must
  // outlive p.
  mono[k++] = column_monomial(table, L);
  walk_codes(row->codes, row->code_count, [&](uint32_t q) { mono[k++] = column_monomial(table, L - q); });
}

extern "C" {

Dpol *NQ(clone_lzw_ALGO_Dpol)(const LzwRow *row, const MonomialTable *table, uint32_t L) {
  const uint32_t n = lzw_term_count(row->codes, row->code_count);
  Dpol *p = row_poly(row, n);
  set_row_monomials(p, row, table, L);
  // Coefficients already lie in code order, leading one first, so they match the monomials without
  // rearranging.
  for (uint32_t i = 0; i < NQ(vectorize); ++i)
    std::memcpy(p->coeffs[i], row->coeffs[i], uint64_t{n} * sizeof(Residue));
  return p;
}

Dpol *NQ(clone_ALGO_Dpol)(const LzwRow *row, const MonomialTable *table, uint32_t L) {
  const uint32_t m = row->length;
  const uint32_t primes = NQ(vectorize);
  const Residue *c0 = row->coeffs[0];
  // With a single prime, c1 is null and the first prime alone decides which terms exist.
  const Residue *c1 = primes >= 2 ? row->coeffs[1] : nullptr;
  // Terms: the positions where the first or the second prime has a nonzero coefficient.
  uint32_t n = 0;
  bool differ = false;
  for (uint32_t i = 0; i < m; ++i) {
    const bool z0 = c0[i] == 0;
    const bool z1 = c1 == nullptr ? z0 : c1[i] == 0;
    differ |= z0 != z1;
    n += z0 && z1 ? 0 : 1;
  }
  // A zero under just one of the two primes leaves the term's status open. Two primes cannot
  // settle it; with more, a third that is nonzero where both vanish is fatal, as that term would
  // be lost.
  if (differ) {
    if (primes == 2)
      NQ(Fatal)("Impossible de conclure !\n");
    for (uint32_t i = 0; i < m; ++i)
      if (c0[i] == 0 && c1[i] == 0 && row->coeffs[2][i] != 0)
        NQ(Fatal)("impossible de corriger !\n");
  }
  Dpol *p = row_poly(row, n);
  uint32_t k = 0;
  for (uint32_t i = 0; i < m; ++i) {
    // This must remain the same test as in the counting loop, or k would not end at the n terms
    // allocated.
    if (c0[i] == 0 && (c1 == nullptr || c1[i] == 0))
      continue;
    p->monomials[k] = column_monomial(table, L - i);
    // A prime whose coefficient is zero here still stores it, which keeps index k on the same
    // monomial in each array.
    for (uint32_t j = 0; j < primes; ++j)
      p->coeffs[j][k] = row->coeffs[j][i];
    ++k;
  }
  return p;
}

} // extern "C"

} // namespace NORQ_NS
