// Batches of rows reduced together by the known pivots (the pivot rows of the matrix, and the new rows of
// earlier batches), one cache line of accumulators per column.
#include "engine/elimination_solver.h"

namespace NORQ_NS {
namespace elim {

// Starts from the pivot table and withdraws an entry when a row still to be reduced leads in the
// same column and comes before the pivot. With pivot[c] = 9, a pending row 5 leading at c sets
// known[c] to -1; with pivot[c] = 3 the entry stays.
void Solver::find_known() {
  std::memcpy(known, pivot, (uint64_t{N} + 1) * sizeof(int32_t));
  for (uint32_t k = 0; k < R; ++k) {
    const uint32_t c = rows[k]->rev_lead;
    if (rows[k]->to_reduce != 0 && known[c] > static_cast<int32_t>(k))
      known[c] = -1;
  }
}

// Lane i of column c is lanes[c * L + i]. The rows are stored by plain assignment, so the lanes
// must be zero on entry; columns without a known pivot keep their values until take_lane moves
// them out.
template <uint32_t L, class Col>
void Solver::reduce_known(const uint32_t *batch, uint32_t nb, uint32_t *lane_last) {
  const LaneKernel<L, Col> kernel = lane_kernel<L, Col>();
  // A new row of an earlier batch is read from its decoded tail (see register_new).
  const LaneKernel<L, uint32_t> wide_kernel = lane_kernel<L, uint32_t>();
  const Modulus mod(NQ(Prime));
  const uint32_t p = mod.p;
  uint32_t lo = UINT32_MAX, hi = 0;
  for (uint32_t i = 0; i < nb; ++i) {
    const LzwRow *row = rows[batch[i]];
    const Residue *c = row->coeffs[0];
    const uint32_t base = row->rev_lead;
    Acc *a = lanes + i;
    if (row->dense != 0) {
      for (uint32_t t = 0; t < row->length; ++t)
        a[uint64_t{base + t} * L] = c[t];
      lane_last[i] = base + row->length - 1;
    } else {
      const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
      for (uint32_t t = 0; t < n; ++t)
        a[uint64_t{base + scratch_pos[t]} * L] = c[t];
      // Positions are relative to the lead and the last one is read unconditionally, so a row
      // needs at least one entry.
      lane_last[i] = base + scratch_pos[n - 1];
    }
    lo = std::min(lo, base);
    hi = std::max(hi, lane_last[i]);
  }
  // Ascending order matters: a pivot's tail lies right of its lead, so a cancelled column is not
  // filled again. The bound hi can grow during the sweep.
  for (uint32_t c = lo; c <= hi; ++c) {
    const int32_t j = known[c];
    if (j < 0)
      continue;
    Acc *a = lanes + uint64_t{c} * L;
    Acc raw = 0;
    for (uint32_t i = 0; i < L; ++i)
      raw |= a[i];
    if (raw == 0)
      continue;
    uint32_t m[L];
    uint32_t any = 0;
    // The pivot's lead counts as 1 and is not stored in its tail, so the lane is cleared directly.
    // For p = 7 and residue 3 the multiplier is 4, as 3 + 4 = 7.
    for (uint32_t i = 0; i < L; ++i) {
      const uint32_t v = mod(a[i]);
      a[i] = 0;
      m[i] = v == 0 ? 0 : p - v;
      any |= v;
    }
    if (any == 0)
      continue;
    // Built on first use and kept for later batches. This may overwrite scratch_pos, which the
    // loading loop no longer needs.
    KnownPivot &d = kp[c];
    if (d.cols == nullptr)
      d = known_pivot<Col>(static_cast<uint32_t>(j));
    if (rows[j]->to_reduce != 0)
      wide_kernel(lanes, static_cast<const uint32_t *>(d.cols), d.coeffs, d.n, m);
    else
      kernel(lanes, static_cast<const Col *>(d.cols), d.coeffs, d.n, m);
    hi = std::max(hi, d.last);
    for (uint32_t i = 0; i < nb; ++i)
      if (m[i] != 0)
        lane_last[i] = std::max(lane_last[i], d.last);
  }
}

// Makes a reduced row available to later batches. The tail is borrowed from dec[k], which must
// therefore outlive its use here.
void Solver::register_new(uint32_t k) {
  const Decoded &e = dec[k];
  const uint32_t q = rows[k]->rev_lead;
  KnownPivot d{e.cols, rows[k]->coeffs[0] + 1, e.n, e.last, nullptr};
  if constexpr (Traits::is_int)
    d.coeffs1 = rows[k]->coeffs[1] + 1;
  assert(known[q] < 0);
  known[q] = static_cast<int32_t>(k);
  kp[q] = d;
}

template <class Col> KnownPivot Solver::known_pivot(uint32_t j) {
  const LzwRow *row = rows[j];
  const uint32_t base = row->rev_lead;
  KnownPivot d{nullptr, row->coeffs[0] + 1, 0, base, nullptr};
  if (row->dense != 0) {
    d.n = row->length - 1;
    // The extra bytes keep the request nonzero when the tail is empty.
    auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{d.n} * sizeof(Col) + 4));
    for (uint32_t t = 0; t < d.n; ++t)
      cols[t] = static_cast<Col>(base + 1 + t);
    d.cols = cols;
    d.last = base + d.n;
    return d;
  }
  if (row->kind == CODE_COLUMNS) {
    // Read in place: only a narrow matrix has this form.
    assert((std::is_same_v<Col, uint16_t>));
    d.cols = row->columns;
    d.n = row->code_count;
    d.last = d.n == 0 ? base : uint32_t{row->columns[d.n - 1]};
    return d;
  }
  // The decoded count includes the lead, hence the minus one and the index t + 1 below.
  d.n = decode_lzw(row->codes, row->code_count, scratch_pos) - 1;
  auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{d.n} * sizeof(Col) + 4));
  for (uint32_t t = 0; t < d.n; ++t)
    cols[t] = static_cast<Col>(base + scratch_pos[t + 1]);
  d.cols = cols;
  d.last = base + scratch_pos[d.n];
  return d;
}

// Both ends are inclusive; entries beyond the range would remain in the lane for the next batch.
template <uint32_t L> void Solver::take_lane(uint32_t i, uint32_t from, uint32_t to) {
  for (uint32_t c = from; c <= to; ++c) {
    Acc &x = lanes[uint64_t{c} * L + i];
    acc[c] = x;
    x = 0;
  }
}

template void Solver::reduce_known<8, uint16_t>(const uint32_t *, uint32_t, uint32_t *);
template void Solver::reduce_known<8, uint32_t>(const uint32_t *, uint32_t, uint32_t *);
template void Solver::take_lane<8>(uint32_t, uint32_t, uint32_t);

} // namespace elim
} // namespace NORQ_NS
