// The working state of one sparse elimination and its operations on rows: decoding, reduction by the
// pivots for one prime, in batches by the known pivots, and for every prime of a batch in the wide lanes,
// the probe, and the back substitution, defined by concern in elimination_rows.cpp (one prime, row by
// row), elimination_known.cpp (batches reduced by the known pivots) and elimination_lanes.cpp (every prime
// of the batch at once). Private to the elimination's sources.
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
namespace elim {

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
  // Of a pivot row of the matrix, uint16_t or uint32_t by the matrix width, null until first used; of a
  // new row, uint32_t.
  const void *cols;
  const Residue *coeffs;
  uint32_t n;
  uint32_t last;
  const Residue *coeffs1; // the second prime's (integer build)
};

// Working state of one call.
// Stops the call: a row the elimination reduces or back-substitutes is not in codes.
[[noreturn]] void not_in_codes();

struct Solver {
  LzwRow **rows;
  uint32_t R, N;
  const MonomialTable *table; // the columns
  int32_t *pivot;             // by reversed column
  Acc *acc;                   // by reversed column, all zero between rows
  Decoded *dec;               // by row index
  uint32_t *scratch_pos;
  Residue *scratch_coeffs;
  bool vanished_by_trace; // the last reduction() took the row's vanishing from the trace
  int32_t *known; // by reversed column: the matrix pivot row in force for every row reaching it, or -1
  KnownPivot *kp; // by reversed column, where known is set
  Acc *lanes;     // batch accumulators, lane i of column c at c * batch_lanes + i; zero between batches

#if NORQ_INT
  // Accumulators of the first L primes of the batch, lane i of reversed column c at c * L + i; all zero
  // between rows.
  struct LaneSet {
    uint64_t *acc;
    uint32_t L;            // stride
    uint32_t first, count; // the primes in the lanes
    bool probe;            // lanes of a row of the probe batch
  };
  uint32_t P, S;           // primes of the batch, lane stride of the wide accumulators
  Modulus *mods;           // by prime
  LanePrimes *lane_primes; // by chunk of prime_chunk primes (the chunk's first prime on the padding lanes)
  // The lane operations on the wide lanes: 2 with 8-lane vectors, 1 with 4-lane vectors, 0 plain (the
  // lanes of a probe batch are always plain).
  int reducer;
  CollectKernel collect_kernel;
  uint64_t *wrap; // by lane: 2^64 - p^2 modulo 2^64, zero on padding lanes
  uint64_t *mult; // by lane: multipliers of the pivot row being added, zero on padding lanes
  LaneSet wide;   // a chunk of at most prime_chunk primes of the batch (L = S)
  bool probing;   // the rows are first reduced by the first prime or two, in batches (the probe)
  // A probe by the first prime alone is tentative: a prime found to disagree is not reported, and the
  // matrix is solved again with the two-prime probe, which tells which prime to blame.
  bool tentative;
  uint32_t probe_primes, probe_stride, probe_rows; // primes, lanes by column, rows of a probe batch
  // Rows of the probe batch, all zero between batches, and the kernel that adds a pivot row to them.
  uint64_t *batch_lanes;
  ProbeKernel probe_add;
  uint64_t *probe_wrap;            // by batch lane
  uint32_t *open_cols;             // columns of the probe batch without a known pivot, increasing
  uint32_t open_count, open_reach; // their number, and the last column the batch reached
  SpreadKernel spread_add;         // adds a pivot row for every prime
  const Residue **from;            // by lane: the coefficient arrays of that row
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

  const Decoded &decoded(uint32_t j);

  // The tail of unexpanded row j, its terms' columns found in the table: reversed column N - code.
  const Decoded &expanded(uint32_t j);

  // acc += m * (row j without its leading term); returns the last column touched.
  uint32_t add_pivot(uint32_t j, uint64_t m);

  // Spreads row k for the active prime; returns the last column it reaches.
  uint32_t spread(const LzwRow *row);

  // Reduces row k for the active prime by the pivots of rows before it. Returns the last column reached
  // with the row's leading column moved on (rev_lead, length), or UINT32_MAX when the row vanished (its
  // coefficient pointer for the active prime is then cleared).
  uint32_t reduction(uint32_t k) { return eliminate(k, spread(rows[k])); }

  // The rest of reduction(), acc holding row k up to column last.
  uint32_t eliminate(uint32_t k, uint32_t last);

#if NORQ_INT
  // True when the lanes a[0 .. n-1] all hold zero (the lanes past them are zero as well).
  static bool lanes_clear(const uint64_t *a, uint32_t n) {
    uint64_t raw = 0;
    for (uint32_t i = 0; i < n; ++i)
      raw |= a[i];
    return raw == 0;
  }

  // Tail of row j in the reversed-column frame, dense rows included.
  const Decoded &tail_columns(uint32_t j);

  // Reduces every lane of column c and clears it; the multipliers that cancel them go to mult. False when
  // every lane is zero.
  bool take_column(const LaneSet &w, uint32_t c);

  // Reduces every lane of column c in place; true when one is not zero.
  bool settle_column(const LaneSet &w, uint32_t c);

  // acc += mult * (row j without its leading term); returns the last column touched. A row of the probe
  // batch takes the probing primes alone.
  uint32_t add_pivot_lanes(const LaneSet &w, uint32_t j);

  // The tail coefficients of row j (decoded) woven for the kernels, chunk after chunk of the primes: term t,
  // lane i of a chunk at t * S + i. A pivot row is most often added for many rows: woven at its first
  // addition, it then gives one group of lanes per term. The padding lanes repeat the chunk's first prime
  // (they take no multiple).
  const Residue *woven_tail(uint32_t j);

  // Spreads row k into the lanes; returns the last column it reaches.
  uint32_t spread_lanes(const LaneSet &w, uint32_t k);

  // Column q of row k (spread up to *last) on the way to its leading column: eliminated by the pivot of a
  // row before k, or else reduced; true when it is the leading column (a nonzero lane, no such pivot).
  bool leads_at(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last);

  // Reduces row k (spread up to *last) by the pivots of rows before it, from column q on, until a column
  // without such a pivot holds a nonzero lane; returns that column (its lanes reduced), or UINT32_MAX when
  // the row vanished.
  uint32_t leading_lanes(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last);

  void clear_lanes(const LaneSet &w, uint32_t from, uint32_t last);

  // Whether row k vanishes for the probing primes: the rows that do are many before a trace exists, and
  // need not be reduced for the other primes. The row is finished in its lanes of the probe batch (row r,
  // reduced there up to column lane_last by the known pivots), which it leaves clear. The known pivots
  // left it nonzero in the open columns alone, and the new rows of the batch, reduced by every known
  // pivot, bring nothing to the other columns: only the open columns are visited up to the batch's reach,
  // then every column beyond it.
  bool probe_vanishes(uint32_t k, uint32_t r, uint32_t lane_last);

  // Reduces the rows batch[0 .. nb-1] (nb <= Lanes / Primes) for the first Primes primes by the known pivot
  // rows, row r in lanes Primes * r + i; sets lane_last[r] to the last column row r may hold. The columns
  // it reaches without a known pivot are listed in open_cols, in order.
  template <uint32_t Primes, uint32_t Lanes>
  void reduce_known_probe(const uint32_t *batch, uint32_t nb, uint32_t *lane_last);

  // Whether the rows the first prime alone found vanishing (before[k]: row k as it came) lie, modulo the
  // second prime, in the span of the pivot rows and the new rows: a random combination of them (local
  // generator, seeded by the matrix) is reduced by those rows and must leave nothing. A combination of rows
  // not all in that span passes with probability below 1/p. Span is what the skipped rows need, here and
  // in the replays that skip them for every prime: the new rows of a prime are the reduced echelon basis
  // of what all its rows span beyond the pivot rows, so rows in the span of the others change nothing
  // whether they are reduced or not. The kept rows' leading columns were compared for every prime already.
  // a: N + 1 accumulators, zero, left zero.
  bool vanished_rows_in_span(LzwRow *const *before, uint64_t *a);

  void vanish(LzwRow *row);

  // Makes the primes first .. first + count - 1 of the batch those of the wide lanes.
  void set_chunk(uint32_t first);

  // Row k for every prime of the batch, reduced by the pivots of rows before it, chunk by chunk of the
  // primes. Returns the number of terms gathered (see gather()), or UINT32_MAX when the row vanished;
  // *agreed is false when the primes disagree about its leading column (the prime that loses it is noted
  // as unlucky; the first prime when it is the one without the term).
  uint32_t reduce_lanes(uint32_t k, bool *agreed, uint32_t r, uint32_t lane_last);

  // Collects the columns q .. last where a prime of the chunk has a nonzero residue, clearing the lanes,
  // into gathered (prime i's residue of term t at i * plane + t) and kept_pos (positions relative to q),
  // merged with the count terms of the chunks before; returns the new count. A term that vanishes for
  // some primes only keeps its position, with zeros for those primes.
  uint32_t gather(uint32_t q, uint32_t last, uint32_t count);

  // Row j takes the count gathered terms at leading column q: one coefficient array per prime (monic when
  // asked) and new codes. The arrays are to[0 .. P-1] (room for count residues each), or new ones from the
  // current zone when to is null.
  void store_gathered(uint32_t j, uint32_t q, uint32_t count, bool monic, Residue *const *to = nullptr);

  // Back substitution of row j by the later new rows (increasing leading column in the reversed frame),
  // every prime at once.
  void backward_lanes(uint32_t j, const uint32_t *later, uint32_t m);
#endif

  // A row to reduce that comes before every pivot row of its leading column keeps that column (reduction()
  // breaks there), and the rows after it are reduced there by the new row instead.
  void find_known();

  // Reduces the rows batch[0 .. nb-1] (nb <= L) by the known pivot rows, lane i holding batch[i]; sets
  // lane_last[i] to the last column lane i may hold.
  template <uint32_t L, class Col> void reduce_known(const uint32_t *batch, uint32_t nb, uint32_t *lane_last);

  // New row k (done) becomes a known pivot for the batches after its own, read from its decoded tail (its
  // 32-bit columns whatever the matrix width: a narrower copy would only add to the working set).
  void register_new(uint32_t k);

  // Decodes known pivot row j (a pivot row of the matrix; the batches alone read it).
  template <class Col> KnownPivot known_pivot(uint32_t j);

  // Moves lane i (columns from .. to) into acc and clears it.
  template <uint32_t L> void take_lane(uint32_t i, uint32_t from, uint32_t to);

  // Collects the nonzero residues of columns q .. last into scratch (positions relative to q) and clears
  // them.
  uint32_t collect(uint32_t q, uint32_t last);

  Residue *monic_copy(uint32_t count);

  // Installs positions (relative to the leading column q) as row j's decoded tail and byte codes.
  void install_positions(uint32_t j, uint32_t q, const uint32_t *pos, uint32_t count);

  // Row k kept its leading term: a monic coefficient array, new codes.
  void compact_result1(uint32_t k, uint32_t last);

  // Back substitution of row j by the later new rows new_rows[0 .. m-1] (increasing leading column in
  // the reversed frame).
  void backward_global(uint32_t j, const uint32_t *later, uint32_t m);

  void note_unlucky(uint32_t i);
};

} // namespace elim
} // namespace NORQ_NS
