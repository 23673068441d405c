// The elimination for the active prime, row by row: decoding, reduction by the pivots, the new rows' results
// and their back substitution.
#include "engine/elimination_solver.h"

namespace NORQ_NS {
namespace elim {

// The header declares this noreturn, so it relies on Fatal not coming back.
void not_in_codes() { NQ(Fatal)("code <> CODE_LZW"); }

// Picks the decoding by the row's kind and keeps the result in dec[j]. The dense flag is not
// looked at, so callers must deal with dense rows first, as add_pivot and tail_columns do.
const Decoded &Solver::decoded(uint32_t j) {
  Decoded &d = dec[j];
  if (d.cols != nullptr)
    return d;
  const LzwRow *row = rows[j];
  if (row->kind == CODE_UNEXPANDED)
    return expanded(j);
  if (row->kind == CODE_COLUMNS) {
    // For this kind code_count is the length of the tail alone: columns has no entry for the
    // leading term.
    const uint32_t n = row->code_count;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    for (uint32_t t = 0; t < n; ++t)
      cols[t] = row->columns[t];
    d = Decoded{cols, n, n == 0 ? row->rev_lead : cols[n - 1]};
    return d;
  }
  const uint32_t n = lzw_term_count(row->codes, row->code_count) - 1;
  // The extra 4 bytes are needed even for a long tail: decode_lzw writes n + 1 positions, the
  // leading one included.
  auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
  const uint32_t base = row->rev_lead;
  // decode_lzw writes the leading position 0 first; the shift below overwrites it.
  [[maybe_unused]] const uint32_t count = decode_lzw(row->codes, row->code_count, cols) - 1;
  assert(count == n);
  // Going up, each entry is read before it is overwritten. With base 20, positions 0, 3, 7 become
  // columns 23, 27.
  for (uint32_t k = 0; k < n; ++k)
    cols[k] = base + cols[k + 1];
  d.cols = cols;
  d.n = n;
  d.last = n == 0 ? base : cols[n - 1];
  return d;
}

// source_terms[0] is the leading term and is skipped. A zero code_count is handled apart because
// the unsigned subtraction would wrap. last comes from the final entry, so the terms must run by
// increasing reversed column.
const Decoded &Solver::expanded(uint32_t j) {
  const LzwRow *row = rows[j];
  const uint32_t n = row->code_count == 0 ? 0 : row->code_count - 1;
  auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
  const uint32_t hm = static_cast<uint32_t>(row->multiplier_hash);
  for (uint32_t t = 0; t < n; ++t)
    cols[t] = N - find_code(hm, row->multiplier, row->source_terms[t + 1], table);
  dec[j] = Decoded{cols, n, n == 0 ? row->rev_lead : cols[n - 1]};
  return dec[j];
}

// m is the negated residue of the cleared column, so the caller must zero that column itself. A
// dense tail is one run of columns and needs no decoding.
uint32_t Solver::add_pivot(uint32_t j, uint64_t m) {
  const LzwRow *row = rows[j];
  const Residue *c = row->coeffs[context_vectorize] + 1;
  if (row->dense != 0) {
    add_scaled_dense(acc + row->rev_lead + 1, c, row->length - 1, m);
    return row->rev_lead + row->length - 1;
  }
  const Decoded &d = decoded(j);
  add_scaled_at(acc, d.cols, c, d.n, m);
  return d.last;
}

// Stores rather than adds, so acc must be zero on entry.
uint32_t Solver::spread(const LzwRow *row) {
  const Residue *c = row->coeffs[context_vectorize];
  const uint32_t base = row->rev_lead;
  if (row->dense != 0) {
    for (uint32_t i = 0; i < row->length; ++i)
      acc[base + i] = c[i];
    return base + row->length - 1;
  }
  const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
  for (uint32_t t = 0; t < n; ++t)
    acc[base + scratch_pos[t]] = c[t];
  return base + scratch_pos[n - 1];
}

// Works in two stages: the first moves the leading column on until no earlier row has a pivot
// there, the second clears the tail. Columns without an earlier pivot keep unreduced sums, which
// collect() reduces later.
uint32_t Solver::eliminate(uint32_t k, uint32_t last) {
  LzwRow *row = rows[k];
  const Modulus mod(NQ(Prime));
  const uint32_t p = mod.p;
  uint32_t q = row->rev_lead;
  for (;;) {
    const int32_t j = pivot[q];
    if (j < 0 || static_cast<uint32_t>(j) >= k)
      break;
    const uint32_t v = mod(acc[q]);
    acc[q] = 0;
    if (v != 0)
      last = std::max(last, add_pivot(static_cast<uint32_t>(j), p - v));
    // The search starts after the addition, with last already extended, so terms brought in by the
    // pivot row are seen. A result past last means that nothing is left.
    const uint32_t c = next_nonzero(acc, q + 1, last, mod);
    if (c > last) {
      row->rev_lead = 0;
      row->length = 0;
      row->coeffs[context_vectorize] = nullptr;
      return UINT32_MAX;
    }
    // Moving the lead from column 10 to 14 takes 4 off the length.
    row->length -= c - q;
    row->rev_lead = c;
    q = c;
  }
  pivot[q] = static_cast<int32_t>(k);
  // Tail: every column after the leading one that has an earlier pivot is eliminated, in order.
  for (uint32_t c = q + 1; c <= last; ++c) {
    const int32_t j = pivot[c];
    if (j < 0 || static_cast<uint32_t>(j) >= k)
      continue;
    const uint32_t v = mod(acc[c]);
    acc[c] = 0;
    if (v != 0)
      last = std::max(last, add_pivot(static_cast<uint32_t>(j), p - v));
  }
  return last;
}

uint32_t Solver::collect(uint32_t q, uint32_t last) {
  return collect_residues<true>(acc, q, last, Modulus(NQ(Prime)), Keep::nonzero, nullptr, 0, scratch_coeffs,
                                scratch_pos);
}

// The copy is needed because the scratch array is used again for the next row. A one-term row
// keeps its coefficient when want_no_renorm_cste is set.
Residue *Solver::monic_copy(uint32_t count) {
  auto *c = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * sizeof(Residue)));
  std::memcpy(c, scratch_coeffs, uint64_t{count} * sizeof(Residue));
  if (!(count == 1 && NQ(want_no_renorm_cste) != 0))
    NQ(monic_d)(c, count, 0);
  return c;
}

// Position 0 is the leading term and is left out of the tail: q = 5 with positions 0, 2, 6 gives
// columns 7, 11. count must be at least 1. rev_lead is not set here, so it must already equal q
// for the new codes to be read correctly.
void Solver::install_positions(uint32_t j, uint32_t q, const uint32_t *pos, uint32_t count) {
  LzwRow *row = rows[j];
  auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{count} * sizeof(uint32_t)));
  for (uint32_t t = 1; t < count; ++t)
    cols[t - 1] = q + pos[t];
  dec[j] = Decoded{cols, count - 1, q + pos[count - 1]};
  uint32_t bytes = 0;
  row->codes = compress_lzw(pos, count, &row->code_count, &bytes);
  row->length = N - q + 1;
  row->dense = 0;
  row->kind = CODE_LZW;
}

void Solver::compact_result1(uint32_t k, uint32_t last) {
  const uint32_t q = rows[k]->rev_lead;
  const uint32_t count = collect(q, last);
  rows[k]->coeffs[0] = monic_copy(count);
  install_positions(k, q, scratch_pos, count);
}

// Reads dec[j] and dec[l] without decoding, so both rows must have had their positions installed.
// d refers to the entry that install_positions replaces, so that call comes last.
void Solver::backward_global(uint32_t j, const uint32_t *later, uint32_t m) {
  LzwRow *row = rows[j];
  const uint32_t q = row->rev_lead;
  if (row->kind != CODE_LZW)
    not_in_codes();
  const Modulus mod(NQ(Prime));
  const Decoded &d = dec[j];
  const Residue *c = row->coeffs[0];
  acc[q] = c[0];
  for (uint32_t t = 0; t < d.n; ++t)
    acc[d.cols[t]] = c[t + 1];
  const uint32_t last = by_later_rows(later, m, d.last, [&](uint32_t lc, uint32_t l, uint32_t *reach) {
    const uint32_t v = mod(acc[lc]);
    acc[lc] = 0;
    if (v != 0) {
      const Decoded &dl = dec[l];
      add_scaled_at(acc, dl.cols, rows[l]->coeffs[0] + 1, dl.n, mod.p - v);
      *reach = std::max(*reach, dl.last);
    }
  });
  const uint32_t count = collect(q, last);
  auto *kept = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * sizeof(Residue)));
  std::memcpy(kept, scratch_coeffs, uint64_t{count} * sizeof(Residue));
  // The copy is not scaled: the later rows lead after q, so the leading coefficient is unchanged.
  row->coeffs[0] = kept;
  install_positions(j, q, scratch_pos, count);
}

// i is an index into the batch; what is kept and printed is the prime itself.
void Solver::note_unlucky(uint32_t i) {
  unlucky_prime = NQ(Primes)[i];
  NQ(Stderr)("Bad prime number bp=%u\n", unlucky_prime);
  context(0);
}

} // namespace elim
} // namespace NORQ_NS
