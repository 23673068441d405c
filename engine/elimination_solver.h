// The working state of one sparse elimination and its operations on rows: decoding, reduction by the
// pivots for one prime, in batches by the known pivots, and for every prime of a batch in the wide lanes,
// the probe, and the back substitution. Private to the elimination (see elimination_kernels.h).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/basis.h"
#include "engine/coeffs.h"
#include "engine/elimination_kernels.h"
#include "engine/f4_loop.h"
#include "engine/messages.h"
#include "engine/rows_to_polys.h"
#include "engine/trace.h"
#include "engine/zones.h"

namespace NORQ_NS {
namespace {

// Tail of a row in the reversed-column frame: the columns of its terms after the leading one.
struct Decoded {
  const uint32_t *cols = nullptr; // null until decoded
  uint32_t n = 0;                 // terms after the leading one
  uint32_t last = 0;              // last reversed column reached (the leading one for a single term)
#if NORQ_INT
  // The tail's coefficients woven, chunk by chunk of the primes (see woven_tail); null until the row is
  // first added. A row takes new coefficients only with a new tail, which clears it.
  const Residue *woven = nullptr;
#endif
};

// A known pivot row as the batches read it, by its leading column.
struct KnownPivot {
  const void *cols; // uint16_t or uint32_t by the matrix width; null until first used
  const Residue *coeffs;
  uint32_t n;
  uint32_t last;
  const Residue *coeffs1; // the second prime's (integer build)
};

// Working state of one call.
struct Solver {
  LzwRow **rows;
  uint32_t R, N;
  const MonomialTable *table; // the columns
  int32_t *pivot; // by reversed column
  Acc *acc;       // by reversed column, all zero between rows
  Decoded *dec;   // by row index
  uint32_t *scratch_pos;
  Residue *scratch_coeffs;
  bool vanished_by_trace; // the last reduction() took the row's vanishing from the trace
  int32_t *known;    // by reversed column: the matrix pivot row in force for every row reaching it, or -1
  KnownPivot *kp;    // by reversed column, where known is set
  Acc *lanes;        // batch accumulators, lane i of column c at c * batch_lanes + i; zero between batches

#if NORQ_INT
  // Accumulators of the first L primes of the batch, lane i of reversed column c at c * L + i; all zero
  // between rows.
  struct LaneSet {
    uint64_t *acc;
    uint32_t L;            // stride
    uint32_t first, count; // the primes in the lanes
    bool probe;            // lanes of a row of the probe batch
  };
  uint32_t P, S;       // primes of the batch, lane stride of the wide accumulators
  Modulus *mods;       // by prime
  LanePrimes *lane_primes; // by chunk of prime_chunk primes (the chunk's first prime on the padding lanes)
  // The lane operations on the wide lanes: 2 with 8-lane vectors, 1 with 4-lane vectors, 0 plain (the
  // lanes of a probe batch are always plain).
  int reducer;
  CollectKernel collect_kernel;
  uint64_t *wrap;      // by lane: 2^64 - p^2 modulo 2^64, zero on padding lanes
  uint64_t *mult;      // by lane: multipliers of the pivot row being added, zero on padding lanes
  LaneSet wide;        // a chunk of at most prime_chunk primes of the batch (L = S)
  bool probing;        // the rows are first reduced by the first prime or two, in batches (the probe)
  // A probe by the first prime alone is tentative: a prime found to disagree is not reported, and the
  // matrix is solved again with the two-prime probe, which tells which prime to blame.
  bool tentative;
  uint32_t probe_primes, probe_stride, probe_rows; // primes, lanes by column, rows of a probe batch
  // Rows of the probe batch, all zero between batches, and the kernel that adds a pivot row to them.
  uint64_t *batch_lanes;
  ProbeKernel probe_add;
  uint64_t *probe_wrap; // by batch lane
  uint32_t *open_cols;  // columns of the probe batch without a known pivot, increasing
  uint32_t open_count, open_reach; // their number, and the last column the batch reached
  SpreadKernel spread_add; // adds a pivot row for every prime
  const Residue **from;    // by lane: the coefficient arrays of that row
  // Woven tails by the first prime's coefficient array and the tail's length (open addressing): the pivot
  // rows of one polynomial share its arrays, so they share one woven copy.
  struct Woven {
    const Residue *of;
    const Residue *x;
    uint32_t n;
  };
  Woven *woven;
  uint64_t woven_mask; // slots - 1
  Residue *gathered;   // residues collected by gather(), prime i of term t at i * plane + t
  uint32_t plane;
  uint32_t *kept_pos;  // positions of the gathered terms (relative to the leading column)
  uint32_t *chunk_pos; // positions of the terms gathered for the current chunk
  Dpol **made;         // by row index: the polynomial holding its final coefficients, or null
#endif

  // Back substitution: eliminate(l's leading column lc, l, &last) for every later row l the row reaches
  // (last is the last column it reaches, and grows as rows are added). A later row only meets zeros at
  // the other later rows' leading columns, so their order does not matter; they come by increasing
  // column, and stop past the row's reach. Returns the last column reached.
  template <class Eliminate>
  uint32_t by_later_rows(const uint32_t *later, uint32_t m, uint32_t last, Eliminate &&eliminate) {
    for (uint32_t t = 0; t < m; ++t) {
      const uint32_t l = later[t];
      const uint32_t lc = rows[l]->rev_lead;
      if (lc > last)
        break;
      eliminate(lc, l, &last);
    }
    return last;
  }

  const Decoded &decoded(uint32_t j) {
    Decoded &d = dec[j];
    if (d.cols != nullptr)
      return d;
    const LzwRow *row = rows[j];
    if (row->kind == CODE_UNEXPANDED)
      return expanded(j);
    const uint32_t n = lzw_term_count(row->codes, row->code_count) - 1;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    const uint32_t base = row->rev_lead;
    // decode_lzw writes the leading position 0 first; the shift below overwrites it.
    [[maybe_unused]] const uint32_t count = decode_lzw(row->codes, row->code_count, cols) - 1;
    assert(count == n);
    for (uint32_t k = 0; k < n; ++k)
      cols[k] = base + cols[k + 1];
    d.cols = cols;
    d.n = n;
    d.last = n == 0 ? base : cols[n - 1];
    return d;
  }

  // The tail of unexpanded row j, its terms' columns found in the table: reversed column N - code.
  const Decoded &expanded(uint32_t j) {
    const LzwRow *row = rows[j];
    const uint32_t n = row->code_count == 0 ? 0 : row->code_count - 1;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    const uint32_t hm = static_cast<uint32_t>(row->multiplier_hash);
    for (uint32_t t = 0; t < n; ++t)
      cols[t] = N - find_code(hm, row->multiplier, row->source_terms[t + 1], table);
    dec[j] = Decoded{cols, n, n == 0 ? row->rev_lead : cols[n - 1]};
    return dec[j];
  }

  // acc += m * (row j without its leading term); returns the last column touched.
  uint32_t add_pivot(uint32_t j, uint64_t m) {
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

  // Spreads row k for the active prime; returns the last column it reaches.
  uint32_t spread(const LzwRow *row) {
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

  // Reduces row k for the active prime by the pivots of rows before it. Returns the last column reached
  // with the row's leading column moved on (rev_lead, length), or UINT32_MAX when the row vanished (its
  // coefficient pointer for the active prime is then cleared).
  uint32_t reduction(uint32_t k) { return eliminate(k, spread(rows[k])); }

  // The rest of reduction(), acc holding row k up to column last.
  uint32_t eliminate(uint32_t k, uint32_t last) {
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
      const uint32_t c = next_nonzero(acc, q + 1, last, mod);
      if (c > last) {
        row->rev_lead = 0;
        row->length = 0;
        row->coeffs[context_vectorize] = nullptr;
        return UINT32_MAX;
      }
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

#if NORQ_INT
  // True when the lanes a[0 .. n-1] all hold zero (the lanes past them are zero as well).
  static bool lanes_clear(const uint64_t *a, uint32_t n) {
    uint64_t raw = 0;
    for (uint32_t i = 0; i < n; ++i)
      raw |= a[i];
    return raw == 0;
  }

  // Tail of row j in the reversed-column frame, dense rows included.
  const Decoded &tail_columns(uint32_t j) {
    // A pivot row met again is known by its decoded tail alone: its record is not read.
    if (dec[j].cols != nullptr)
      return dec[j];
    const LzwRow *row = rows[j];
    if (row->dense == 0)
      return decoded(j);
    const uint32_t n = row->length - 1;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    for (uint32_t t = 0; t < n; ++t)
      cols[t] = row->rev_lead + 1 + t;
    dec[j] = Decoded{cols, n, row->rev_lead + n};
    return dec[j];
  }

  // Reduces every lane of column c and clears it; the multipliers that cancel them go to mult. False when
  // every lane is zero.
  bool take_column(const LaneSet &w, uint32_t c) {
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

  // Reduces every lane of column c in place; true when one is not zero.
  bool settle_column(const LaneSet &w, uint32_t c) {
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

  // acc += mult * (row j without its leading term); returns the last column touched. A row of the probe
  // batch takes the probing primes alone.
  uint32_t add_pivot_lanes(const LaneSet &w, uint32_t j) {
    const Decoded &d = tail_columns(j);
    if (w.probe) {
      const Residue *c0 = rows[j]->coeffs[0] + 1;
      if (probe_primes == 2)
        add_primes_at<2>(w.acc, probe_stride, d.cols, c0, rows[j]->coeffs[1] + 1, d.n, mult, wrap);
      else
        add_primes_at<1>(w.acc, probe_stride, d.cols, c0, nullptr, d.n, mult, wrap);
      return d.last;
    }
    const Residue *x = d.woven != nullptr ? d.woven : woven_tail(j);
    spread_add(w.acc, d.cols, x + uint64_t{w.first / prime_chunk} * d.n * S, d.n, mult, wrap + w.first, S);
    return d.last;
  }

  // The tail coefficients of row j (decoded) woven for the kernels, chunk after chunk of the primes: term t,
  // lane i of a chunk at t * S + i. A pivot row is most often added for many rows: woven at its first
  // addition, it then gives one group of lanes per term. The padding lanes repeat the chunk's first prime
  // (they take no multiple).
  const Residue *woven_tail(uint32_t j) {
    Decoded &d = dec[j];
    Residue *const *c = rows[j]->coeffs;
    if (P == 1)
      return d.woven = c[0] + 1;
    uint64_t h = ((reinterpret_cast<uintptr_t>(c[0]) >> 4) * 0x9E3779B97F4A7C15u) >> 20;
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

  // Spreads row k into the lanes; returns the last column it reaches.
  uint32_t spread_lanes(const LaneSet &w, uint32_t k) {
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

  // Column q of row k (spread up to *last) on the way to its leading column: eliminated by the pivot of a
  // row before k, or else reduced; true when it is the leading column (a nonzero lane, no such pivot).
  bool leads_at(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last) {
    const int32_t j = pivot[q];
    if (j < 0 || static_cast<uint32_t>(j) >= k)
      return settle_column(w, q);
    if (take_column(w, q))
      *last = std::max(*last, add_pivot_lanes(w, static_cast<uint32_t>(j)));
    return false;
  }

  // Reduces row k (spread up to *last) by the pivots of rows before it, from column q on, until a column
  // without such a pivot holds a nonzero lane; returns that column (its lanes reduced), or UINT32_MAX when
  // the row vanished.
  uint32_t leading_lanes(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last) {
    for (; q <= *last; ++q)
      if (leads_at(w, k, q, last))
        return q;
    return UINT32_MAX;
  }

  void clear_lanes(const LaneSet &w, uint32_t from, uint32_t last) {
    std::memset(w.acc + uint64_t{from} * w.L, 0, (uint64_t{last} - from + 1) * w.L * sizeof(uint64_t));
  }

  // Whether row k vanishes for the probing primes: the rows that do are many before a trace exists, and
  // need not be reduced for the other primes. The row is finished in its lanes of the probe batch (row r,
  // reduced there up to column lane_last by the known pivots), which it leaves clear. The known pivots
  // left it nonzero in the open columns alone, and the new rows of the batch, reduced by every known
  // pivot, bring nothing to the other columns: only the open columns are visited up to the batch's reach,
  // then every column beyond it.
  bool probe_vanishes(uint32_t k, uint32_t r, uint32_t lane_last) {
    const LaneSet w{batch_lanes + probe_primes * r, probe_stride, 0, probe_primes, true};
    uint32_t last = lane_last;
    uint32_t q = UINT32_MAX;
    const uint32_t *c = std::lower_bound(open_cols, open_cols + open_count, rows[k]->rev_lead);
    for (const uint32_t *end = open_cols + open_count; c != end && *c <= last; ++c)
      if (leads_at(w, k, *c, &last)) {
        q = *c;
        break;
      }
    if (q == UINT32_MAX && last > open_reach)
      q = leading_lanes(w, k, open_reach + 1, &last);
    if (q == UINT32_MAX)
      return true;
    for (uint32_t c = q; c <= last; ++c)
      for (uint32_t i = 0; i < probe_primes; ++i)
        w.acc[uint64_t{c} * probe_stride + i] = 0;
    return false;
  }

  // Reduces the rows batch[0 .. nb-1] (nb <= Lanes / Primes) for the first Primes primes by the known pivot
  // rows, row r in lanes Primes * r + i; sets lane_last[r] to the last column row r may hold. The columns
  // it reaches without a known pivot are listed in open_cols, in order.
  template <uint32_t Primes, uint32_t Lanes>
  void reduce_known_probe(const uint32_t *batch, uint32_t nb, uint32_t *lane_last) {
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
        const uint64_t v = l < Primes * nb ? mods[l % Primes].reduce64(a[l]) : 0;
        a[l] = 0;
        m[l] = v == 0 ? 0 : mods[l % Primes].p - v;
        any |= v;
      }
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
        if (touched != 0)
          lane_last[r] = std::max(lane_last[r], d.last);
      }
    }
    open_reach = hi;
  }

  // Whether the rows the first prime alone found vanishing (before[k]: row k as it came) lie, modulo the
  // second prime, in the span of the pivot rows and the new rows: a random combination of them (local
  // generator, seeded by the matrix) is reduced by those rows and must leave nothing. A combination of rows
  // not all in that span passes with probability below 1/p. Span is what the skipped rows need, here and
  // in the replays that skip them for every prime: the new rows of a prime are the reduced echelon basis
  // of what all its rows span beyond the pivot rows, so rows in the span of the others change nothing
  // whether they are reduced or not. The kept rows' leading columns were compared for every prime already.
  // a: N + 1 accumulators, zero, left zero.
  bool vanished_rows_in_span(LzwRow *const *before, uint64_t *a) {
    const Modulus &mod = mods[1];
    uint64_t x = 0x9E3779B97F4A7C15u ^ (uint64_t{N} << 32 | R);
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t k = 0; k < R; ++k) {
      if (rows[k]->to_reduce == 0 || rows[k]->coeffs[0] != nullptr)
        continue;
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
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

  void vanish(LzwRow *row) {
    row->rev_lead = 0;
    row->length = 0;
    for (uint32_t i = 0; i < P; ++i)
      row->coeffs[i] = nullptr;
  }

  // Makes the primes first .. first + count - 1 of the batch those of the wide lanes.
  void set_chunk(uint32_t first) {
    wide.first = first;
    wide.count = std::min(prime_chunk, P - first);
    // Padding lanes stay zero: they take no multiple of a pivot row.
    for (uint32_t i = wide.count; i < S; ++i)
      mult[i] = 0;
  }

  // Row k for every prime of the batch, reduced by the pivots of rows before it, chunk by chunk of the
  // primes. Returns the number of terms gathered (see gather()), or UINT32_MAX when the row vanished;
  // *agreed is false when the primes disagree about its leading column (the prime that loses it is noted
  // as unlucky; the first prime when it is the one without the term).
  uint32_t reduce_lanes(uint32_t k, bool *agreed, uint32_t r, uint32_t lane_last) {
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
        loser = q < q0 ? 0 : first;
      } else {
        const uint64_t *lead = wide.acc + uint64_t{q} * S;
        for (uint32_t i = 0; i < wide.count && loser == UINT32_MAX; ++i)
          if (lead[i] == 0)
            loser = first == 0 && lead[0] == 0 ? 0 : first + i;
      }
      if (loser != UINT32_MAX) {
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

  // Collects the columns q .. last where a prime of the chunk has a nonzero residue, clearing the lanes,
  // into gathered (prime i's residue of term t at i * plane + t) and kept_pos (positions relative to q),
  // merged with the count terms of the chunks before; returns the new count. A term that vanishes for
  // some primes only keeps its position, with zeros for those primes.
  uint32_t gather(uint32_t q, uint32_t last, uint32_t count) {
    const uint32_t first = wide.first, primes = wide.count;
    uint32_t *pos = first == 0 ? kept_pos : chunk_pos;
    const uint32_t n = collect_kernel(wide.acc, S, reducer == 0 ? primes : S, q, last, lane_primes[first / prime_chunk],
                               primes, gathered + uint64_t{first} * plane, plane, pos);
    if (first == 0 || (n == count && std::memcmp(pos, kept_pos, uint64_t{n} * sizeof(uint32_t)) == 0))
      return n;
    // The chunk has terms at other positions: both sides move to the union, from the back.
    uint32_t *u = scratch_pos;
    const uint32_t total =
        static_cast<uint32_t>(std::set_union(kept_pos, kept_pos + count, pos, pos + n, u) - u);
    auto widen = [&](uint32_t i, const uint32_t *had, uint32_t m) {
      Residue *g = gathered + uint64_t{i} * plane;
      for (uint32_t t = total, h = m; t-- > 0;)
        g[t] = h > 0 && had[h - 1] == u[t] ? g[--h] : 0;
    };
    for (uint32_t i = 0; i < first; ++i)
      widen(i, kept_pos, count);
    for (uint32_t i = first; i < first + primes; ++i)
      widen(i, pos, n);
    std::memcpy(kept_pos, u, uint64_t{total} * sizeof(uint32_t));
    return total;
  }

  // Row j takes the count gathered terms at leading column q: one coefficient array per prime (monic when
  // asked) and new codes. The arrays are to[0 .. P-1] (room for count residues each), or new ones from the
  // current zone when to is null.
  void store_gathered(uint32_t j, uint32_t q, uint32_t count, bool monic, Residue *const *to = nullptr) {
    LzwRow *row = rows[j];
    Residue *arrays = nullptr;
    if (to == nullptr)
      arrays = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * P * sizeof(Residue)));
    for (uint32_t i = 0; i < P; ++i) {
      const Residue *from = gathered + uint64_t{i} * plane;
      Residue *c = to == nullptr ? arrays + uint64_t{count} * i : to[i];
      const uint64_t lead = from[0];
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

  // Back substitution of row j by the later new rows (increasing leading column in the reversed frame),
  // every prime at once.
  void backward_lanes(uint32_t j, const uint32_t *later, uint32_t m) {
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
    store_gathered(j, q, count, false, p->coeffs);
    made[j] = p;
  }
#endif

  // A row to reduce that comes before every pivot row of its leading column keeps that column (reduction()
  // breaks there), and the rows after it are reduced there by the new row instead.
  void find_known() {
    std::memcpy(known, pivot, (uint64_t{N} + 1) * sizeof(int32_t));
    for (uint32_t k = 0; k < R; ++k) {
      const uint32_t c = rows[k]->rev_lead;
      if (rows[k]->to_reduce != 0 && known[c] > static_cast<int32_t>(k))
        known[c] = -1;
    }
  }

  // Reduces the rows batch[0 .. nb-1] (nb <= L) by the known pivot rows, lane i holding batch[i]; sets
  // lane_last[i] to the last column lane i may hold.
  template <uint32_t L, class Col>
  void reduce_known(const uint32_t *batch, uint32_t nb, uint32_t *lane_last) {
    const LaneKernel<L, Col> kernel = lane_kernel<L, Col>();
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
        lane_last[i] = base + scratch_pos[n - 1];
      }
      lo = std::min(lo, base);
      hi = std::max(hi, lane_last[i]);
    }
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
      for (uint32_t i = 0; i < L; ++i) {
        const uint32_t v = mod(a[i]);
        a[i] = 0;
        m[i] = v == 0 ? 0 : p - v;
        any |= v;
      }
      if (any == 0)
        continue;
      KnownPivot &d = kp[c];
      if (d.cols == nullptr)
        d = known_pivot<Col>(static_cast<uint32_t>(j));
      kernel(lanes, static_cast<const Col *>(d.cols), d.coeffs, d.n, m);
      hi = std::max(hi, d.last);
      for (uint32_t i = 0; i < nb; ++i)
        if (m[i] != 0)
          lane_last[i] = std::max(lane_last[i], d.last);
    }
  }

  // New row k (done) becomes a known pivot for the batches after its own.
  template <class Col> void register_new(uint32_t k) {
    const Decoded &e = dec[k];
    const uint32_t q = rows[k]->rev_lead;
    KnownPivot d{e.cols, rows[k]->coeffs[0] + 1, e.n, e.last, nullptr};
    if constexpr (Traits::is_int)
      d.coeffs1 = rows[k]->coeffs[1] + 1;
    if constexpr (!std::is_same_v<Col, uint32_t>) {
      auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{e.n} * sizeof(Col) + 4));
      for (uint32_t t = 0; t < e.n; ++t)
        cols[t] = static_cast<Col>(e.cols[t]);
      d.cols = cols;
    }
    assert(known[q] < 0);
    known[q] = static_cast<int32_t>(k);
    kp[q] = d;
  }

  // Decodes known pivot row j (a pivot row of the matrix; the batches alone read it).
  template <class Col> KnownPivot known_pivot(uint32_t j) {
    const LzwRow *row = rows[j];
    const uint32_t base = row->rev_lead;
    KnownPivot d{nullptr, row->coeffs[0] + 1, 0, base, nullptr};
    if (row->dense != 0) {
      d.n = row->length - 1;
      auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{d.n} * sizeof(Col) + 4));
      for (uint32_t t = 0; t < d.n; ++t)
        cols[t] = static_cast<Col>(base + 1 + t);
      d.cols = cols;
      d.last = base + d.n;
      return d;
    }
    d.n = decode_lzw(row->codes, row->code_count, scratch_pos) - 1;
    auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{d.n} * sizeof(Col) + 4));
    for (uint32_t t = 0; t < d.n; ++t)
      cols[t] = static_cast<Col>(base + scratch_pos[t + 1]);
    d.cols = cols;
    d.last = base + scratch_pos[d.n];
    return d;
  }

  // Moves lane i (columns from .. to) into acc and clears it.
  template <uint32_t L> void take_lane(uint32_t i, uint32_t from, uint32_t to) {
    for (uint32_t c = from; c <= to; ++c) {
      Acc &x = lanes[uint64_t{c} * L + i];
      acc[c] = x;
      x = 0;
    }
  }

  // Collects the nonzero residues of columns q .. last into scratch (positions relative to q) and clears
  // them.
  uint32_t collect(uint32_t q, uint32_t last) {
    return collect_residues<true>(acc, q, last, Modulus(NQ(Prime)), Keep::nonzero, nullptr, 0, scratch_coeffs,
                                  scratch_pos);
  }

  Residue *monic_copy(uint32_t count) {
    auto *c = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * sizeof(Residue)));
    std::memcpy(c, scratch_coeffs, uint64_t{count} * sizeof(Residue));
    if (!(count == 1 && NQ(want_no_renorm_cste) != 0))
      NQ(monic_d)(c, count, 0);
    return c;
  }

  // Installs positions (relative to the leading column q) as row j's decoded tail and byte codes.
  void install_positions(uint32_t j, uint32_t q, const uint32_t *pos, uint32_t count) {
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

  // Row k kept its leading term: a monic coefficient array, new codes.
  void compact_result1(uint32_t k, uint32_t last) {
    const uint32_t q = rows[k]->rev_lead;
    const uint32_t count = collect(q, last);
    rows[k]->coeffs[0] = monic_copy(count);
    install_positions(k, q, scratch_pos, count);
  }

  // Back substitution of row j by the later new rows new_rows[0 .. m-1] (increasing leading column in
  // the reversed frame).
  void backward_global(uint32_t j, const uint32_t *later, uint32_t m) {
    LzwRow *row = rows[j];
    const uint32_t q = row->rev_lead;
    if (row->kind != CODE_LZW)
      NQ(Fatal)("code <> CODE_LZW");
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
    row->coeffs[0] = kept;
    install_positions(j, q, scratch_pos, count);
  }

  void note_unlucky(uint32_t i) {
    unlucky_prime = NQ(Primes)[i];
    NQ(Stderr)("Bad prime number bp=%u\n", unlucky_prime);
    context(0);
  }
};

} // namespace
} // namespace NORQ_NS
