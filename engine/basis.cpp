// The basis array, the reductor table and the polynomial tests of the F4 loop.
#include "engine/basis.h"

#include <bit>
#include <cstring>

#include "engine/messages.h"
#include "engine/pairs.h"
#include "engine/pools.h"

namespace NORQ_NS {

namespace {

// Lexicographic comparison of exponent vectors from slot 0 on: the first unequal slot decides.
// Slot 0 is the lowest slot of its word, so the lowest differing bit of a word marks that slot.
inline int lex_compare(const Expos *a, const Expos *b) {
  for (uint32_t i = 0, n = nb_of_blocks_of_variables; i < n; ++i) {
    const uint64_t d = a[i] ^ b[i];
    if (d != 0) {
      const uint32_t shift = static_cast<uint32_t>(std::countr_zero(d)) / slot_bits * slot_bits;
      return ((a[i] >> shift) & slot_value_mask) > ((b[i] >> shift) & slot_value_mask) ? 1 : -1;
    }
  }
  return 0;
}

} // namespace

uint32_t updatF(const Expos *t, Dpol *h, Dpol **basis, uint32_t n, uint32_t limit) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (!is_sub_Expos1(leading_expos(basis[i]), t))
      basis[kept++] = basis[i];
  if (kept >= limit)
    NQ(Fatal)("Not enough memory to store the result (base) !%s", "\n");
  basis[kept] = h;
  return kept + 1;
}

void reductors(Dpol **table, uint32_t *len, Dpol *const *src, uint32_t count, uint32_t max) {
  // Summed in 64 bits: a wrapped end would pass the capacity test.
  const uint64_t end = uint64_t{*len} + count;
  if (end >= max)
    NQ(Fatal)("Not enough memory for the table of reductors!\n");
  for (uint32_t i = 0; i < count; ++i)
    table[*len + i] = src[i];
  const int64_t e = static_cast<int64_t>(end);
  for (int64_t gap = e / 2; gap > 0; gap /= 2)
    for (int64_t i = gap; i < e; ++i)
      for (int64_t j = i - gap;
           j >= 0 && lex_compare(leading_expos(table[j]), leading_expos(table[j + gap])) < 0; j -= gap) {
        Dpol *x = table[j];
        table[j] = table[j + gap];
        table[j + gap] = x;
      }
  *len = static_cast<uint32_t>(end);
}

int is_reducible(const Dpol *p, Dpol *const *table, uint32_t k) {
  const Expos *a = leading_expos(p);
  const uint32_t hs = nb_of_affine_variables;
  const uint32_t hw = hs >> slot_shift;
  const uint64_t homog = slot_value_mask << ((hs & (slots_per_word - 1)) * slot_bits);
  const uint32_t n = nb_of_blocks_of_variables;
  for (uint32_t j = 0; j < k; ++j) {
    const Expos *b = leading_expos(table[j]);
    // Word-wise divisibility, the divisor's homogenising slot read as 0.
    uint32_t i = n;
    while (i-- > 0) {
      const uint64_t w = i == hw ? b[i] & ~homog : b[i];
      if ((a[i] - w) & slot_top_mask)
        break;
    }
    if (i == UINT32_MAX)
      return 1;
  }
  return 0;
}

int is_eliminated_Expos(const Expos *m, int with_header, uint32_t k) {
  if (m == nullptr || k == 0)
    return 1;
  const Expos *a = with_header == 1 ? m + 1 : m;
  const uint32_t kw = k >> slot_shift;
  for (uint32_t i = 0; i < kw; ++i)
    if (a[i] != 0)
      return 0;
  const uint64_t low = low_slots_mask(k);
  return low == 0 || (a[kw] & low) == 0 ? 1 : 0;
}

namespace {
// Keeps, in order, the polynomials whose terms are all free of the first var_second_block variables.
template <class P> uint32_t restrict_to_second_block(P **polys, uint32_t n) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    P *p = polys[i];
    uint32_t j = 0;
    while (j < p->n && is_eliminated_Expos(p->monomials[j], 1, var_second_block))
      ++j;
    if (j == p->n)
      polys[kept++] = p;
  }
  if (!NQ(want_quiet))
    NQ(Output)("\nRestriction a %u pols\n", kept);
  return kept;
}
} // namespace

uint32_t restriction(Dpol **polys, uint32_t n) { return restrict_to_second_block(polys, n); }
#if NORQ_INT
uint32_t restriction(Dpol_INT **polys, uint32_t n) { return restrict_to_second_block(polys, n); }
#endif

Dpol *coeff_Dpol(Dpol *p) {
  if (p->n < 2 || is_eliminated_Expos(p->monomials[0], 1, var_second_block))
    return nullptr;
  const Expos *first = leading_expos(p);
  uint32_t same = 1;
  while (same < p->n && equal_block1_Expos(p->monomials[same], first))
    ++same;
  if (same == p->n)
    return p;
  p->n = same;
  return same == 1 ? nullptr : p;
}

#if NORQ_INT
int is_a_power_Expos(const Expos *m, uint32_t k) {
  if (m == nullptr || k == 0)
    return 1;
  const Expos *a = m + 1;
  const uint32_t kw = k >> slot_shift;
  int nonzero = 0;
  for (uint32_t i = 0; i < kw && nonzero < 2; ++i)
    nonzero += std::popcount(nonzero_slots(a[i]));
  const uint64_t low = low_slots_mask(k);
  if (low != 0)
    nonzero += std::popcount(nonzero_slots(a[kw] & low));
  return nonzero <= 1 ? 1 : 0;
}

uint32_t homogenous_Dpol(Dpol *p) {
  uint32_t D = 0;
  for (uint32_t i = 0; i < p->n; ++i) {
    const uint32_t d = TotalDegree(p->monomials[i] + 1);
    if (d > D)
      D = d;
  }
  for (uint32_t i = 0; i < p->n; ++i) {
    const uint32_t d = TotalDegree(p->monomials[i] + 1);
    if (d == D)
      continue;
    // The monomial may be shared with other terms, other polynomials or the monomial table: the raised
    // one is a copy of its own.
    uint64_t *h = NQ(new_Expos)();
    std::memcpy(h, p->monomials[i], sz_Expos);
    NQ(ranger_add_Expos)(h + 1, D - d, nb_of_affine_variables);
    p->monomials[i] = h;
  }
  return D;
}

uint32_t length_proba(const uint32_t *words, uint32_t n) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i)
    count += words[i] != 0;
  return count;
}
#endif

extern "C" {

void NQ(mark_useless)(int, uint32_t) {}

int NQ(is_useful)(void) { return 1; }

int NQ(scheduler)(void) { return 0; }

} // extern "C"

} // namespace NORQ_NS
