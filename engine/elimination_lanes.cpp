// The integer build's elimination: every prime of the batch at once in the wide lanes, the probe by the
// first prime or two, and the back substitution of the new rows.
#include "engine/elimination_solver.h"

namespace NORQ_NS {
namespace elim {

#if NORQ_INT

// Answers from dec[j] when the tail was decoded before, hands coded rows to decoded(), and writes
// out a dense tail itself, since decoded() does not look at the dense flag. A dense row at
// rev_lead 10 with length 4 gives columns 11, 12, 13 and last 13.
const Decoded &Solver::tail_columns(uint32_t j) {
  // A pivot row met again is known by its decoded tail alone: its record is not read.
  if (dec[j].cols != nullptr)
    return dec[j];
  const LzwRow *row = rows[j];
  if (row->dense == 0)
    return decoded(j);
  const uint32_t n = row->length - 1;
  // The 4 extra bytes keep the request above zero when the tail is empty: a non-null cols is what
  // marks the row as decoded.
  auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
  for (uint32_t t = 0; t < n; ++t)
    cols[t] = row->rev_lead + 1 + t;
  dec[j] = Decoded{cols, n, row->rev_lead + n};
  return dec[j];
}

// Probe lanes go to the plain kernel with w.count lanes, because the lanes beside them belong to
// other rows of the probe batch and the vector kernels are given a full S lanes.
bool Solver::take_column(const LaneSet &w, uint32_t c) {
  uint64_t *a = w.acc + uint64_t{c} * w.L;
  const LanePrimes &lp = lane_primes[w.first / prime_chunk];
  switch (w.probe ? 0 : reducer) {
#if defined(__x86_64__)
  case 2:
    return Avx512Lanes::take(a, S, lp, mult);
  case 1:
    return Avx2Lanes::take(a, S, lp, mult);
#endif
  default:
    return PlainLanes::take(a, w.count, lp, mult);
  }
}

// Chooses the kernel as take_column does, but the column keeps its residues, which suits a column
// that may turn out to lead the row.
bool Solver::settle_column(const LaneSet &w, uint32_t c) {
  uint64_t *a = w.acc + uint64_t{c} * w.L;
  const LanePrimes &lp = lane_primes[w.first / prime_chunk];
  switch (w.probe ? 0 : reducer) {
#if defined(__x86_64__)
  case 2:
    return Avx512Lanes::settle(a, S, lp);
  case 1:
    return Avx2Lanes::settle(a, S, lp);
#endif
  default:
    return PlainLanes::settle(a, w.count, lp);
  }
}

// Uses the multipliers that the preceding take_column left in mult, so nothing may overwrite them
// in between. The leading term is skipped because that column is already cleared, which is exact
// only for a pivot row whose leading coefficient is 1.
uint32_t Solver::add_pivot_lanes(const LaneSet &w, uint32_t j) {
  const Decoded &d = tail_columns(j);
  if (w.probe) {
    const Residue *c0 = rows[j]->coeffs[0] + 1;
    if (probe_primes == 2)
      add_primes_at<2>(w.acc, probe_stride, d.cols, c0, rows[j]->coeffs[1] + 1, d.n, mult, wrap);
    else
      add_primes_at<1>(w.acc, probe_stride, d.cols, c0, nullptr, d.n, mult, wrap);
    return d.last;
  }
  // The woven copy holds whole chunks one after another: with S = 8 and a tail of 5 terms, the
  // second chunk starts 40 residues in.
  const Residue *x = d.woven != nullptr ? d.woven : woven_tail(j);
  spread_add(w.acc, d.cols, x + uint64_t{w.first / prime_chunk} * d.n * S, d.n, mult, wrap + w.first, S);
  return d.last;
}

// A tail is looked up by the address of its first coefficient array and its length, and woven only
// if absent. The address stands for the contents, so those arrays must stay in place unchanged
// while the table is in use.
const Residue *Solver::woven_tail(uint32_t j) {
  Decoded &d = dec[j];
  Residue *const *c = rows[j]->coeffs;
  // With a single prime the coefficient array already holds one residue per term in order, so it
  // serves as its own woven form.
  if (P == 1)
    return d.woven = c[0] + 1;
  uint64_t h = ((reinterpret_cast<uintptr_t>(c[0]) >> 4) * 0x9E3779B97F4A7C15u) >> 20;
  // Linear probing ends at a match or at an empty slot, so the table must keep at least one slot
  // free. After the break, h still points at that empty slot, and the new copy is entered there.
  for (;; ++h) {
    const Woven &v = woven[h & woven_mask];
    if (v.of == c[0] && v.n == d.n)
      return d.woven = v.x;
    if (v.of == nullptr)
      break;
  }
  const uint32_t n = d.n;
  const uint64_t chunk_size = uint64_t{n} * S;
  const uint64_t chunks = (P + prime_chunk - 1) / prime_chunk;
  // Aligned on a cache line: two terms of a full chunk per line.
  const auto at = reinterpret_cast<uintptr_t>(NQ(alloc64)(chunks * chunk_size * sizeof(Residue) + 64));
  // Rounding up moves the start by at most 63 bytes, which the 64 extra bytes of the request
  // cover.
  auto *x = reinterpret_cast<Residue *>((at + 63) & ~uintptr_t{63});
  for (uint32_t first = 0; first < P; first += prime_chunk) {
    const uint32_t count = std::min(prime_chunk, P - first);
    for (uint32_t i = 0; i < S; ++i)
      from[i] = c[first + (i < count ? i : 0)] + 1;
    Residue *to = x + first / prime_chunk * chunk_size;
#if defined(__x86_64__)
    if (S == 8 && lane_kernel_in_use() >= 1) {
      weave8(to, from, n);
      continue;
    }
#endif
    for (uint32_t t = 0; t < n; ++t)
      for (uint32_t i = 0; i < S; ++i)
        to[uint64_t{t} * S + i] = from[i][t];
  }
  woven[h & woven_mask] = Woven{c[0], x, n};
  return d.woven = x;
}

// Terms are stored, not added, so the lanes must be zero on entry. Positions count from rev_lead
// and increase, so the last one gives the reach; the row needs at least one term.
uint32_t Solver::spread_lanes(const LaneSet &w, uint32_t k) {
  const LzwRow *row = rows[k];
  const uint32_t base = row->rev_lead;
  Residue *const *c = row->coeffs + w.first;
  if (row->dense != 0) {
    for (uint32_t t = 0; t < row->length; ++t)
      for (uint32_t i = 0; i < w.count; ++i)
        w.acc[uint64_t{base + t} * w.L + i] = c[i][t];
    return base + row->length - 1;
  }
  const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
  for (uint32_t t = 0; t < n; ++t)
    for (uint32_t i = 0; i < w.count; ++i)
      w.acc[uint64_t{base + scratch_pos[t]} * w.L + i] = c[i][t];
  return base + scratch_pos[n - 1];
}

bool Solver::leads_at(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last) {
  const int32_t j = pivot[q];
  // A pivot from row k itself counts as none. This matters in the later chunks of a row:
  // reduce_lanes records k as the pivot of its leading column during the first chunk, and that
  // column must still be recognised as leading.
  if (j < 0 || static_cast<uint32_t>(j) >= k)
    return settle_column(w, q);
  if (take_column(w, q))
    *last = std::max(*last, add_pivot_lanes(w, static_cast<uint32_t>(j)));
  return false;
}

uint32_t Solver::leading_lanes(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last) {
  // The bound is read again on each turn because an added pivot row can reach further. Columns
  // passed over are left zero, so after a return only columns from q on still hold anything.
  for (; q <= *last; ++q)
    if (leads_at(w, k, q, last))
      return q;
  return UINT32_MAX;
}

void Solver::clear_lanes(const LaneSet &w, uint32_t from, uint32_t last) {
  std::memset(w.acc + uint64_t{from} * w.L, 0, (uint64_t{last} - from + 1) * w.L * sizeof(uint64_t));
}

bool Solver::probe_vanishes(uint32_t k, uint32_t r, uint32_t lane_last) {
  const LaneSet w{batch_lanes + probe_primes * r, probe_stride, 0, probe_primes, true};
  uint32_t last = lane_last;
  uint32_t q = UINT32_MAX;
  // The open columns belong to the whole batch, so those before this row's own leading column are
  // skipped.
  const uint32_t *c = std::lower_bound(open_cols, open_cols + open_count, rows[k]->rev_lead);
  for (const uint32_t *end = open_cols + open_count; c != end && *c <= last; ++c)
    if (leads_at(w, k, *c, &last)) {
      q = *c;
      break;
    }
  // New pivot rows can carry the row past the reach of the batch, where no open columns were
  // listed.
  if (q == UINT32_MAX && last > open_reach)
    q = leading_lanes(w, k, open_reach + 1, &last);
  if (q == UINT32_MAX)
    return true;
  // Columns before q are already zero. Only this row's lanes are cleared, as the rest of each
  // column may still hold other rows of the batch.
  for (uint32_t c = q; c <= last; ++c)
    for (uint32_t i = 0; i < probe_primes; ++i)
      w.acc[uint64_t{c} * probe_stride + i] = 0;
  return false;
}

// One sweep by increasing column reduces the whole batch: a known pivot column is cleared in all
// rows at once, and the tail added for it touches only columns still ahead. hi grows with those
// tails, so the sweep also covers what they bring in.
template <uint32_t Primes, uint32_t Lanes>
void Solver::reduce_known_probe(const uint32_t *batch, uint32_t nb, uint32_t *lane_last) {
  uint32_t lo = UINT32_MAX, hi = 0;
  for (uint32_t r = 0; r < nb; ++r) {
    const LzwRow *row = rows[batch[r]];
    const uint32_t base = row->rev_lead;
    uint64_t *a = batch_lanes + Primes * r;
    if (row->dense != 0) {
      for (uint32_t t = 0; t < row->length; ++t)
        for (uint32_t i = 0; i < Primes; ++i)
          a[uint64_t{base + t} * Lanes + i] = row->coeffs[i][t];
      lane_last[r] = base + row->length - 1;
    } else {
      const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
      for (uint32_t t = 0; t < n; ++t)
        for (uint32_t i = 0; i < Primes; ++i)
          a[uint64_t{base + scratch_pos[t]} * Lanes + i] = row->coeffs[i][t];
      lane_last[r] = base + scratch_pos[n - 1];
    }
    lo = std::min(lo, base);
    hi = std::max(hi, lane_last[r]);
  }
  uint64_t m[Lanes];
  open_count = 0;
  for (uint32_t c = lo; c <= hi; ++c) {
    const int32_t j = known[c];
    if (j < 0) {
      open_cols[open_count++] = c;
      continue;
    }
    uint64_t *a = batch_lanes + uint64_t{c} * Lanes;
    if (lanes_clear(a, Primes * nb))
      continue;
    uint64_t any = 0;
    for (uint32_t l = 0; l < Lanes; ++l) {
      // Lanes alternate by prime within a row: with two primes, lane 5 is row 2, second prime. The
      // multiplier is the negated residue, so residue 3 for p = 7 gives 4. Unused lanes get 0.
      const uint64_t v = l < Primes * nb ? mods[l % Primes].reduce64(a[l]) : 0;
      a[l] = 0;
      m[l] = v == 0 ? 0 : mods[l % Primes].p - v;
      any |= v;
    }
    // Raw sums can be nonzero and still be multiples of their primes; then there is nothing to
    // add.
    if (any == 0)
      continue;
    // A pivot row is read through kp alone: its record is not met again.
    KnownPivot &d = kp[c];
    if (d.cols == nullptr) {
      const Decoded &e = tail_columns(static_cast<uint32_t>(j));
      d = KnownPivot{e.cols, rows[j]->coeffs[0] + 1, e.n, e.last, rows[j]->coeffs[1] + 1};
    }
    probe_add(batch_lanes, static_cast<const uint32_t *>(d.cols), d.coeffs, d.coeffs1, d.n, m, probe_wrap);
    hi = std::max(hi, d.last);
    for (uint32_t r = 0; r < nb; ++r) {
      uint64_t touched = 0;
      for (uint32_t i = 0; i < Primes; ++i)
        touched |= m[Primes * r + i];
      // A row that took no multiple keeps its shorter reach, which shortens its walk in
      // probe_vanishes.
      if (touched != 0)
        lane_last[r] = std::max(lane_last[r], d.last);
    }
  }
  open_reach = hi;
}

// With no vanished row, lo stays above hi, the sweep is skipped and the answer is true. At least
// two primes are needed, since mods[1], coeffs[1] and wrap + 1 are read.
bool Solver::vanished_rows_in_span(LzwRow *const *before, uint64_t *a) {
  const Modulus &mod = mods[1];
  uint64_t x = 0x9E3779B97F4A7C15u ^ (uint64_t{N} << 32 | R);
  uint32_t lo = UINT32_MAX, hi = 0;
  for (uint32_t k = 0; k < R; ++k) {
    // A row that was to be reduced but has no first coefficient array has vanished; its terms are
    // therefore taken from before[k].
    if (rows[k]->to_reduce == 0 || rows[k]->coeffs[0] != nullptr)
      continue;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The factor lies in 1 .. p - 1, so no row drops out of the combination.
    const uint64_t f = 1 + x % (mod.p - 1);
    const LzwRow *row = before[k];
    const Residue *c = row->coeffs[1];
    const uint32_t base = row->rev_lead;
    uint32_t n = row->length;
    if (row->dense != 0)
      for (uint32_t t = 0; t < n; ++t)
        scratch_pos[t] = t;
    else
      n = decode_lzw(row->codes, row->code_count, scratch_pos);
    for (uint32_t t = 0; t < n; ++t) {
      uint64_t &y = a[base + scratch_pos[t]];
      y = mod.reduce64(y + c[t] * f);
    }
    lo = std::min(lo, base);
    hi = std::max(hi, base + scratch_pos[n - 1]);
  }
  for (uint32_t q = lo; q <= hi; ++q) {
    const uint64_t v = mod.reduce64(a[q]);
    a[q] = 0;
    if (v == 0)
      continue;
    const int32_t j = pivot[q];
    if (j < 0) {
      // Columns up to q are already zero, so clearing the rest up to hi leaves a all zero on
      // failure too.
      std::memset(a + q + 1, 0, (uint64_t{hi} - q) * sizeof(uint64_t));
      return false;
    }
    const uint64_t m = mod.p - v;
    const Decoded &d = tail_columns(static_cast<uint32_t>(j));
    add_primes_at<1>(a, 1, d.cols, rows[j]->coeffs[1] + 1, nullptr, d.n, &m, wrap + 1);
    hi = std::max(hi, d.last);
  }
  return true;
}

// The null coefficient arrays are how vanished_rows_in_span later recognises the row.
void Solver::vanish(LzwRow *row) {
  row->rev_lead = 0;
  row->length = 0;
  for (uint32_t i = 0; i < P; ++i)
    row->coeffs[i] = nullptr;
}

void Solver::set_chunk(uint32_t first) {
  wide.first = first;
  wide.count = std::min(prime_chunk, P - first);
  // Padding lanes stay zero: they take no multiple of a pivot row.
  for (uint32_t i = wide.count; i < S; ++i)
    mult[i] = 0;
}

// The first chunk decides whether the row vanishes and which column leads; each later chunk
// spreads the row again for its own primes and must find the same column. gather empties the lanes
// between chunks.
uint32_t Solver::reduce_lanes(uint32_t k, bool *agreed, uint32_t r, uint32_t lane_last) {
  LzwRow *row = rows[k];
  *agreed = true;
  // A row that vanished in the first batch vanishes again: no arithmetic.
  vanished_by_trace = trace_row_vanishes();
  if (vanished_by_trace) {
    row->length = 0;
    for (uint32_t i = 0; i < P; ++i)
      row->coeffs[i] = nullptr;
    return UINT32_MAX;
  }
  if (probing && probe_vanishes(k, r, lane_last)) {
    vanish(row);
    trace_row_vanished();
    return UINT32_MAX;
  }
  const uint32_t base = row->rev_lead;
  uint32_t q0 = 0, count = 0;
  for (uint32_t first = 0; first < P; first += prime_chunk) {
    set_chunk(first);
    // The previous chunk left rev_lead at the new leading column, while the stored positions count
    // from the old one.
    row->rev_lead = base;
    uint32_t last = spread_lanes(wide, k);
    const uint32_t q = leading_lanes(wide, k, base, &last);
    if (first == 0 && q == UINT32_MAX) {
      vanish(row);
      trace_row_vanished();
      return UINT32_MAX;
    }
    uint32_t loser = UINT32_MAX;
    if (first > 0 && q != q0) {
      // With q0 = 12, a chunk leading at 9 shows that the first prime lost a term there, so prime
      // 0 is noted. A chunk leading at 15, or vanishing (q is UINT32_MAX), lost column 12, so its
      // own first prime is noted.
      loser = q < q0 ? 0 : first;
    } else {
      const uint64_t *lead = wide.acc + uint64_t{q} * S;
      for (uint32_t i = 0; i < wide.count && loser == UINT32_MAX; ++i)
        if (lead[i] == 0)
          loser = first == 0 && lead[0] == 0 ? 0 : first + i;
    }
    if (loser != UINT32_MAX) {
      // A vanished chunk has left its lanes zero already; otherwise they must be emptied before
      // the next row uses them.
      if (q != UINT32_MAX)
        clear_lanes(wide, q, last);
      if (!tentative)
        note_unlucky(loser);
      *agreed = false;
      return UINT32_MAX;
    }
    if (first == 0) {
      q0 = q;
      row->length -= q - base;
      pivot[q] = static_cast<int32_t>(k);
      trace_row_kept(row->length);
    }
    row->rev_lead = q0;
    // Tail: every column after the leading one that has an earlier pivot is eliminated, in order.
    for (uint32_t c = q + 1; c <= last; ++c) {
      const int32_t j = pivot[c];
      if (j >= 0 && static_cast<uint32_t>(j) < k && take_column(wide, c))
        last = std::max(last, add_pivot_lanes(wide, static_cast<uint32_t>(j)));
    }
    count = gather(q, last, count);
  }
  return count;
}

uint32_t Solver::gather(uint32_t q, uint32_t last, uint32_t count) {
  const uint32_t first = wide.first, primes = wide.count;
  uint32_t *pos = first == 0 ? kept_pos : chunk_pos;
  const uint32_t n =
      collect_kernel(wide.acc, S, reducer == 0 ? primes : S, q, last, lane_primes[first / prime_chunk],
                     primes, gathered + uint64_t{first} * plane, plane, pos);
  // Equal positions need no merge: the new residues already sit at the right index in their
  // planes.
  if (first == 0 || (n == count && std::memcmp(pos, kept_pos, uint64_t{n} * sizeof(uint32_t)) == 0))
    return n;
  // The chunk has terms at other positions: both sides move to the union, from the back.
  uint32_t *u = scratch_pos;
  const uint32_t total =
      static_cast<uint32_t>(std::set_union(kept_pos, kept_pos + count, pos, pos + n, u) - u);
  // Spreads one prime's residues over the union in place. Going from the back, a residue moves to
  // its own index or a higher one, so none is overwritten before it is read. With positions 0, 2
  // and a union of 0, 1, 2, residues a, b become a, 0, b.
  auto widen = [&](uint32_t i, const uint32_t *had, uint32_t m) {
    Residue *g = gathered + uint64_t{i} * plane;
    for (uint32_t t = total, h = m; t-- > 0;)
      g[t] = h > 0 && had[h - 1] == u[t] ? g[--h] : 0;
  };
  for (uint32_t i = 0; i < first; ++i)
    widen(i, kept_pos, count);
  for (uint32_t i = first; i < first + primes; ++i)
    widen(i, pos, n);
  // kept_pos may change only now, since widen reads it as the old positions of the earlier primes.
  std::memcpy(kept_pos, u, uint64_t{total} * sizeof(uint32_t));
  return total;
}

void Solver::store_gathered(uint32_t j, uint32_t q, uint32_t count, bool monic, Residue *const *to) {
  LzwRow *row = rows[j];
  Residue *arrays = nullptr;
  if (to == nullptr)
    arrays = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * P * sizeof(Residue)));
  for (uint32_t i = 0; i < P; ++i) {
    const Residue *from = gathered + uint64_t{i} * plane;
    Residue *c = to == nullptr ? arrays + uint64_t{count} * i : to[i];
    const uint64_t lead = from[0];
    // Each prime has its own leading residue, which must be nonzero to have an inverse: for p = 7
    // and a lead of 3 the factor is 5, as 15 leaves 1. A one-term row stays unscaled when
    // want_no_renorm_cste is set.
    if (monic && lead != 1 && !(count == 1 && NQ(want_no_renorm_cste) != 0)) {
      const Modulus &mod = mods[i];
      const uint64_t u = inv_Dom(static_cast<uint32_t>(lead), mod.p);
      switch (reducer) {
#if defined(__x86_64__)
      case 2:
        Avx512Lanes::scale(from, c, count, u, mod.p, mod.magic);
        break;
      case 1:
        Avx2Lanes::scale(from, c, count, u, mod.p, mod.magic);
        break;
#endif
      default:
        PlainLanes::scale(from, c, count, u, mod.p, mod.magic);
      }
    } else {
      std::memcpy(c, from, uint64_t{count} * sizeof(Residue));
    }
    row->coeffs[i] = c;
  }
  install_positions(j, q, kept_pos, count);
}

// dec[j] is read directly, so the tail must be installed beforehand. The old tail and coefficients
// are read again for each chunk, so store_gathered, which replaces both, has to wait until the
// last chunk is gathered.
void Solver::backward_lanes(uint32_t j, const uint32_t *later, uint32_t m) {
  LzwRow *row = rows[j];
  const uint32_t q = row->rev_lead;
  const Decoded &d = dec[j];
  uint32_t count = 0;
  for (uint32_t first = 0; first < P; first += prime_chunk) {
    set_chunk(first);
    for (uint32_t i = 0; i < wide.count; ++i) {
      const Residue *c = row->coeffs[first + i];
      wide.acc[uint64_t{q} * S + i] = c[0];
      for (uint32_t t = 0; t < d.n; ++t)
        wide.acc[uint64_t{d.cols[t]} * S + i] = c[t + 1];
    }
    const uint32_t last = by_later_rows(later, m, d.last, [&](uint32_t lc, uint32_t l, uint32_t *reach) {
      if (take_column(wide, lc))
        *reach = std::max(*reach, add_pivot_lanes(wide, l));
    });
    count = gather(q, last, count);
  }
  // The row is final: its polynomial is made here, in the other zone, and the row reads its arrays.
  NQ(swap_zone)();
  Dpol *p = row_poly(row, count);
  NQ(swap_zone)();
  // No scaling is asked for: adding tails of rows that lead at later columns leaves the
  // coefficient at q as it was.
  store_gathered(j, q, count, false, p->coeffs);
  made[j] = p;
}

// The template's body is in this source file, so other sources can link only to the combinations
// instantiated here; a new pair of Primes and Lanes needs its own line.
template void Solver::reduce_known_probe<2, probe_lanes>(const uint32_t *, uint32_t, uint32_t *);
template void Solver::reduce_known_probe<1, one_prime_lanes>(const uint32_t *, uint32_t, uint32_t *);

#endif

} // namespace elim
} // namespace NORQ_NS
