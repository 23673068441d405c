// Sparse elimination of one F4 matrix.
//
// Internally the accumulator row is indexed by reversed column (N - column), so that a row and the pivots
// added to it share one frame and nothing moves when the leading term advances. Pivot rows are decoded
// once, on first use, into arrays of reversed columns; every row then tracks the last column it can
// reach, so the scans stop there instead of at column 0.
//
// Modular build, one prime: the rows to reduce go in batches whose accumulators are interleaved by
// column, so that one term of a pivot row updates one contiguous group. A batch is first reduced as a
// whole by the known pivots (the pivot rows of the matrix in force at their column, and the new rows of
// earlier batches); its rows are then finished one by one by the new rows of the batch before them. A
// row fully reduced by a set of pivots does not depend on the order they were subtracted in, so the
// rows come out as from the row-by-row elimination.
//
// Integer build, a batch of primes: a row is reduced for several primes in one pass, their accumulators
// side by side in 64-bit lanes (see the kernels), so that the columns, the pivots and the scans are shared;
// a prime that disagrees with the first one about a leading column ends the call (unlucky_prime). Before a
// trace exists most rows vanish: the first prime decides that, in batches of rows reduced together by the
// known pivots as in the modular build, and the rows it drops are checked for the second prime at the end,
// all at once; should they fail, the first two primes decide row by row.
#include "engine/elimination.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/elimination_solver.h"
#include "engine/zones.h"

namespace NORQ_NS {

uint32_t global_dim_M = 0;
const ZoneMark *results_over_zone2 = nullptr;
int lane_kernel_limit = 2;
uint32_t unlucky_prime = 0;
uint32_t probe_retries = 0;

int lane_kernel_in_use() {
#if defined(__x86_64__)
  if (lane_kernel_limit >= 2 && __builtin_cpu_supports("avx512f"))
    return 2;
  if (lane_kernel_limit >= 1 && __builtin_cpu_supports("avx2"))
    return 1;
#endif
  return 0;
}

extern "C" {
int NQ(want_state_percent) = 1;
int NQ(want_aggressive) = 0;
int NQ(want_aggressive2) = 0;
int NQ(want_no_renorm_cste) = 0;
FILE *NQ(xwindow_bus) = nullptr;
}

using namespace elim;

namespace {

bool deja_vu = false;
uint64_t xwindow_counter = 0;
uint64_t percent_counter = 0;

// Closes the display pipe at end of file; true while it is open.
bool display_open() {
  if (NQ(xwindow_bus) == nullptr)
    return false;
  if (std::feof(NQ(xwindow_bus))) {
    pclose(NQ(xwindow_bus));
    NQ(xwindow_bus) = nullptr;
    return false;
  }
  return true;
}

// The first rows to reduce from row k on, at most cap of them, into out; returns their number.
uint32_t next_rows(LzwRow *const *rows, uint32_t R, uint32_t k, uint32_t *out, uint32_t cap) {
  uint32_t n = 0;
  for (uint32_t i = k; i < R && n < cap; ++i)
    if (rows[i]->to_reduce != 0)
      out[n++] = i;
  return n;
}

template <class T> T *zone_array(uint64_t n) { return static_cast<T *>(NQ(alloc64)(n * sizeof(T))); }

#if NORQ_INT
// Accumulators of the integer build's reductions, all zero between rows and between calls, kept from one
// call to the next: clearing a fresh array per matrix cost as much as a good part of the reduction.
std::vector<uint64_t> wide_lanes;
// Residues collected from the accumulators.
std::vector<Residue> gathered_lanes;

uint64_t *zeroed_lanes(std::vector<uint64_t> &lanes, uint64_t n) {
  if (lanes.size() < n)
    lanes.resize(n, 0);
  return lanes.data();
}

// The next call probes with the first two primes (it solves again a matrix the first prime alone failed).
bool probe_by_two_primes = false;
#endif

// Rows of one batch of the modular reduction: one cache line of accumulators per column.
constexpr uint32_t batch_lanes = 8;

// The host's interrupt hook is asked once every this many rows reduced or back-substituted.
constexpr uint32_t poll_interval = 8;

// How the reduction of the rows ended.
enum class Pass { done, stopped, again };

// Allocates the state every strategy shares; the pivot rows take their leading columns.
void prepare_solver(Solver &s, LzwRow **rows, uint32_t R, uint32_t N, MonomialTable *table) {
  s.rows = rows;
  s.R = R;
  s.N = N;
  s.table = table;
  s.pivot = zone_array<int32_t>(uint64_t{N} + 2);
  std::fill(s.pivot, s.pivot + N + 1, -1);
  s.acc = zone_array<Acc>(uint64_t{N} + 1);
  std::memset(static_cast<void *>(s.acc), 0, (uint64_t{N} + 1) * sizeof(Acc));
  s.dec = zone_array<Decoded>(R);
  for (uint32_t k = 0; k < R; ++k)
    s.dec[k] = Decoded{};
  s.scratch_pos = zone_array<uint32_t>(uint64_t{N} + 1);
  s.scratch_coeffs = zone_array<Residue>(uint64_t{N} + 1);
}

// The known pivots and their decoded rows, for the strategies that reduce rows in batches.
void prepare_known(Solver &s) {
  const uint32_t N = s.N;
  s.known = zone_array<int32_t>(uint64_t{N} + 1);
  s.find_known();
  s.kp = zone_array<KnownPivot>(uint64_t{N} + 1);
  std::memset(static_cast<void *>(s.kp), 0, (uint64_t{N} + 1) * sizeof(KnownPivot));
}

// Modular build, several primes: every row reduced on its own for the active prime.
struct RowByRow {
  Solver &s;

  // Reduces row k; returns the last column it reaches, or UINT32_MAX when it vanished.
  uint32_t reduce(uint32_t k, bool *agreed) {
    *agreed = true;
    const uint32_t last = s.reduction(k);
    if (last != UINT32_MAX)
      s.compact_result1(k, last);
    return last;
  }
  void kept(uint32_t) {}
  void back_substitute(uint32_t j, const uint32_t *later, uint32_t m) { s.backward_global(j, later, m); }
  Dpol *polynomial(uint32_t k) const {
    const LzwRow *row = s.rows[k];
    return NQ(clone_lzw_ALGO_Dpol)(row, s.table, s.N - row->rev_lead);
  }
};

// Modular build, one prime: the rows to reduce go in batches reduced together by the known pivots, then
// finished one by one.
struct Batched : RowByRow {
  const bool narrow;
  uint32_t batch[batch_lanes], lane_last[batch_lanes];
  uint32_t batch_size = 0, batch_next = 0; // rows of the current batch, index of the next one to finish

  explicit Batched(Solver &solver) : RowByRow{solver}, narrow(solver.N <= UINT16_MAX) {
    prepare_known(s);
    const uint64_t lanes_bytes = (uint64_t{s.N} + 1) * batch_lanes * sizeof(Acc);
    const auto at = reinterpret_cast<uintptr_t>(NQ(alloc64)(lanes_bytes + 64));
    s.lanes = reinterpret_cast<Acc *>((at + 63) & ~uintptr_t{63});
    std::memset(static_cast<void *>(s.lanes), 0, lanes_bytes);
  }

  uint32_t reduce(uint32_t k, bool *agreed) {
    *agreed = true;
    if (batch_next == batch_size) {
      batch_size = next_rows(s.rows, s.R, k, batch, batch_lanes);
      batch_next = 0;
      if (narrow)
        s.reduce_known<batch_lanes, uint16_t>(batch, batch_size, lane_last);
      else
        s.reduce_known<batch_lanes, uint32_t>(batch, batch_size, lane_last);
    }
    assert(batch[batch_next] == k);
    s.take_lane<batch_lanes>(batch_next, s.rows[k]->rev_lead, lane_last[batch_next]);
    const uint32_t last = s.eliminate(k, lane_last[batch_next]);
    ++batch_next;
    if (last != UINT32_MAX)
      s.compact_result1(k, last);
    return last;
  }
  void kept(uint32_t k) { s.register_new(k); }
};

#if NORQ_INT
// Integer build: every prime of the batch at once in the wide lanes, after a probe by the first prime or
// two where most rows are expected to vanish.
struct AllPrimes {
  Solver &s;
  uint32_t probe_batch[probe_lanes], probe_last[probe_lanes];
  uint32_t probe_size = 0, probe_next = 0;
  // What a tentative probe changes, for solving again: the rows to reduce as they came (by row index,
  // null for the pivot rows) and the trace's position.
  LzwRow **before = nullptr;
  uint64_t row_bytes = 0;
  uint32_t trace_at = 0;

  AllPrimes(Solver &solver, uint32_t flagged);

  uint32_t reduce(uint32_t k, bool *agreed) {
    uint32_t lane = 0;
    if (s.probing) {
      if (probe_next == probe_size) {
        probe_size = next_rows(s.rows, s.R, k, probe_batch, s.probe_rows);
        probe_next = 0;
        if (s.probe_primes == 2)
          s.reduce_known_probe<2, probe_lanes>(probe_batch, probe_size, probe_last);
        else
          s.reduce_known_probe<1, one_prime_lanes>(probe_batch, probe_size, probe_last);
      }
      assert(probe_batch[probe_next] == k);
      lane = probe_next++;
    }
    const uint32_t last = s.reduce_lanes(k, agreed, lane, s.probing ? probe_last[lane] : 0);
    if (last != UINT32_MAX) {
      s.store_gathered(k, s.rows[k]->rev_lead, last, true);
      if (s.probing)
        s.register_new(k);
    }
    return last;
  }
  void kept(uint32_t) {}
  void back_substitute(uint32_t j, const uint32_t *later, uint32_t m) { s.backward_lanes(j, later, m); }
  Dpol *polynomial(uint32_t k) const {
    const LzwRow *row = s.rows[k];
    Dpol *p = s.made[k];
    if (p != nullptr)
      set_row_monomials(p, row, s.table, s.N - row->rev_lead);
    else
      p = NQ(clone_lzw_ALGO_Dpol)(row, s.table, s.N - row->rev_lead);
    return p;
  }

  // A tentative probe stands when the rows it dropped lie in the span of the others.
  bool probe_confirmed() {
    if (!s.tentative)
      return true;
    auto *combination = zone_array<uint64_t>(uint64_t{s.N} + 1);
    std::memset(combination, 0, (uint64_t{s.N} + 1) * sizeof(uint64_t));
    return s.vanished_rows_in_span(before, combination);
  }

  // Puts the rows and the trace back as they came and asks the two-prime probe of the next pass.
  void undo(ZoneMark *mark) {
    for (uint32_t k = 0; k < s.R; ++k)
      if (before[k] != nullptr)
        std::memcpy(s.rows[k], before[k], row_bytes);
    simul_string_index = trace_at;
    if (simul_string != nullptr)
      simul_string[trace_at] = '\0';
    NQ(restore_GC_state)(mark);
    probe_by_two_primes = true;
    ++probe_retries;
  }
};

AllPrimes::AllPrimes(Solver &solver, uint32_t flagged) : s(solver) {
  const uint32_t N = s.N, R = s.R;
  s.P = NQ(vectorize);
  s.spread_add = prime_kernel(std::min(s.P, prime_chunk), &s.S);
  s.mods = static_cast<Modulus *>(NQ(alloc64)(uint64_t{s.P} * sizeof(Modulus)));
  // Room for the padding lanes of the last chunk.
  const uint32_t lanes = s.P + s.S;
  s.wrap = zone_array<uint64_t>(lanes);
  s.mult = zone_array<uint64_t>(s.S);
  for (uint32_t i = 0; i < lanes; ++i) {
    const uint64_t p = i < s.P ? NQ(Primes)[i] : 0;
    if (i < s.P)
      new (&s.mods[i]) Modulus(static_cast<uint32_t>(p));
    s.wrap[i] = 0 - p * p;
    if (i < s.S)
      s.mult[i] = 0;
  }
  s.wide = {zeroed_lanes(wide_lanes, (uint64_t{N} + 1) * s.S), s.S, 0, 0, false};
  const uint32_t chunks = (s.P + prime_chunk - 1) / prime_chunk;
  s.lane_primes = zone_array<LanePrimes>(chunks);
  bool vector_primes = s.P > 0;
  for (uint32_t g = 0; g < chunks; ++g)
    for (uint32_t i = 0; i < prime_chunk; ++i) {
      const Modulus &mod = s.mods[g * prime_chunk + (g * prime_chunk + i < s.P ? i : 0)];
      s.lane_primes[g].p[i] = mod.p;
      s.lane_primes[g].magic[i] = mod.magic;
      vector_primes = vector_primes && LanePrimes::fits(mod.p);
    }
  s.reducer = 0;
  s.collect_kernel = collect_columns<PlainLanes>;
#if defined(__x86_64__)
  if (vector_primes && lane_kernel_in_use() == 2 && s.S == 8) {
    s.reducer = 2;
    s.collect_kernel = collect_columns_avx512;
  } else if (vector_primes && lane_kernel_in_use() >= 1 && s.S % 4 == 0) {
    s.reducer = 1;
    s.collect_kernel = collect_columns_avx2;
  }
#endif
  // Before a trace exists, most rows vanish: they are found by the first two primes, rows in batches. The
  // final inter-reduction (the trace ignored) reduces a basis, whose rows keep their leading terms: there
  // the two primes would only repeat part of the full pass.
  s.probing = s.P > 2 && !trace_replayed() && NQ(want_ignore_simulin) == 0;
  // The first prime alone decides, tentatively: the rows it finds vanishing are checked for the second
  // prime all at once, after the elimination (vanished_rows_in_span), and a failure of any kind solves
  // the matrix again with the first two primes deciding row by row, which reports what to blame.
  s.probe_primes = probe_by_two_primes ? 2 : 1;
  probe_by_two_primes = false;
  s.tentative = s.probing && s.probe_primes == 1;
  s.probe_stride = s.probe_primes == 2 ? probe_lanes : one_prime_lanes;
  s.probe_rows = s.probe_stride / s.probe_primes;
  if (s.probing) {
    prepare_known(s);
    s.batch_lanes = zone_array<uint64_t>((uint64_t{N} + 1) * s.probe_stride);
    std::memset(s.batch_lanes, 0, (uint64_t{N} + 1) * s.probe_stride * sizeof(uint64_t));
    s.probe_add =
        s.probe_primes == 2 ? probe_kernel_of<2, probe_lanes>() : probe_kernel_of<1, one_prime_lanes>();
    s.open_cols = zone_array<uint32_t>(uint64_t{N} + 1);
    s.probe_wrap = zone_array<uint64_t>(s.probe_stride);
    for (uint32_t l = 0; l < s.probe_stride; ++l)
      s.probe_wrap[l] = s.wrap[l % s.probe_primes];
  }
  row_bytes = sizeof(LzwRow) + uint64_t{s.P} * sizeof(Residue *);
  trace_at = simul_string_index;
  if (s.tentative) {
    before = zone_array<LzwRow *>(R);
    char *copies = zone_array<char>(flagged * row_bytes);
    for (uint32_t k = 0; k < R; ++k) {
      before[k] = nullptr;
      if (s.rows[k]->to_reduce == 0)
        continue;
      before[k] = reinterpret_cast<LzwRow *>(copies);
      std::memcpy(copies, s.rows[k], row_bytes);
      copies += row_bytes;
    }
  }
  s.from = zone_array<const Residue *>(s.S);
  {
    // At most one entry per row, the table at most half full.
    uint64_t slots = 16;
    while (slots < 2 * uint64_t{R})
      slots *= 2;
    s.woven = zone_array<Solver::Woven>(slots);
    std::fill(s.woven, s.woven + slots, Solver::Woven{nullptr, nullptr, 0});
    s.woven_mask = slots - 1;
  }
  s.plane = N + 1;
  if (gathered_lanes.size() < uint64_t{s.plane} * s.P)
    gathered_lanes.resize(uint64_t{s.plane} * s.P);
  s.gathered = gathered_lanes.data();
  s.kept_pos = zone_array<uint32_t>(uint64_t{N} + 1);
  s.chunk_pos = zone_array<uint32_t>(uint64_t{N} + 1);
  s.made = zone_array<Dpol *>(R);
  std::fill(s.made, s.made + R, nullptr);
}
#endif

// Reduces every row to reduce, in order, by the strategy; the rows that keep a leading term go to new_rows
// (*n_new of them). Stops at the host's request, or when the primes disagree about a row.
template <class Strategy>
Pass reduce_rows(Strategy &st, uint32_t to_reduce, uint32_t *new_rows, uint32_t *n_new) {
  Solver &s = st.s;
  bool aggressive_stopped = false;
  int32_t aggressive_counter = 0;
  uint32_t processed = 0;
  for (uint32_t k = 0; k < s.R; ++k) {
    LzwRow *row = s.rows[k];
    if (row->to_reduce == 0)
      continue;
    if (processed % poll_interval == 0 && NQ(stop_immediately)())
      return Pass::stopped;
    if (aggressive_stopped) {
      if constexpr (Traits::is_int)
        NQ(Output)("*");
      continue;
    }
    const double percent = to_reduce == 0 ? 100.0 : 100.0 * processed / to_reduce;
    if (display_open() && ++xwindow_counter % 10 == 0) {
      std::fprintf(NQ(xwindow_bus), "%.3f\n", percent);
      std::fflush(NQ(xwindow_bus));
    }
    if (NQ(want_state_percent) != 0 && ++percent_counter % 64 == 0)
      NQ(Stderr)("%.1f%%/", percent);
    ++processed;

    // A prime that disagrees with the others about the row ends the call (see unlucky_prime).
    bool agreed = true;
    const uint32_t last = st.reduce(k, &agreed);
    if (!agreed)
      return Pass::again;
    if (last != UINT32_MAX) {
      NQ(mark_useless)(1, row->serial);
      new_rows[(*n_new)++] = k;
      aggressive_counter = 0;
      st.kept(k);
    } else {
      if (NQ(want_aggressive) != 0) {
        if (aggressive_counter >= NQ(want_aggressive2)) {
          aggressive_stopped = true;
          if constexpr (!Traits::is_int)
            NQ(Stderr)("/%d/", static_cast<int>(k));
        } else {
          ++aggressive_counter;
        }
      }
      NQ(mark_useless)(0, row->serial);
    }
  }
  return Pass::done;
}

// Back substitution of the new rows and their polynomials, built in the other zone, into results; returns
// their number, or nothing when the host stops the call.
template <class Strategy>
uint32_t finish_rows(Strategy &st, uint32_t *new_rows, uint32_t n_new, Dpol **results) {
  LzwRow *const *rows = st.s.rows;
  // Largest leading monomial first.
  std::sort(new_rows, new_rows + n_new, [rows](uint32_t a, uint32_t b) {
    if (rows[a]->rev_lead != rows[b]->rev_lead)
      return rows[a]->rev_lead < rows[b]->rev_lead;
    return rows[a]->serial > rows[b]->serial;
  });

  // The rows are reduced: nothing reads the polynomials they came from any more. The integer build's back
  // substitution makes each row's polynomial as it finishes it.
  if (results_over_zone2 != nullptr)
    NQ(restore_gb_state_z2)(results_over_zone2);
  context(NQ(vectorize) - 1);
  for (uint32_t j = n_new - 1; j-- > 0;) {
    if ((n_new - 1 - j) % poll_interval == 0 && NQ(stop_immediately)())
      return 0;
    st.back_substitute(new_rows[j], new_rows + j + 1, n_new - 1 - j);
  }

  NQ(swap_zone)();
  uint32_t count = 0;
  for (uint32_t t = 0; t < n_new; ++t) {
    Dpol *p = st.polynomial(new_rows[t]);
    if (p != nullptr)
      results[count++] = p;
  }
  NQ(swap_zone)();
  if (NQ(want_state_percent) != 0)
    NQ(Stderr)("100%%/");
  return count;
}

// One pass of the elimination by the strategy, after the shared preparation. *again is set when the pass
// undid itself and the matrix is to be solved again.
template <class Strategy>
uint32_t run_strategy(Strategy &st, ZoneMark *mark, uint32_t to_reduce, uint32_t *new_rows, Dpol **results,
                      bool *again) {
  uint32_t n_new = 0;
  const Pass pass = reduce_rows(st, to_reduce, new_rows, &n_new);
  if (pass == Pass::stopped) {
    NQ(restore_GC_state)(mark);
    return 0;
  }
  if (pass == Pass::again) {
#if NORQ_INT
    if (st.s.tentative) {
      st.undo(mark);
      *again = true;
      return 0;
    }
#endif
    NQ(stop_immediately_semaphore) = 1;
    NQ(restore_GC_state)(mark);
    return 0;
  }
#if NORQ_INT
  if (!st.probe_confirmed()) {
    st.undo(mark);
    *again = true;
    return 0;
  }
#else
  (void)again;
#endif

  if (display_open()) {
    std::fprintf(NQ(xwindow_bus), "ok\n");
    std::fflush(NQ(xwindow_bus));
  }

  if (n_new == 0) {
    if (NQ(want_state_percent) != 0)
      NQ(Stderr)("100%%/");
    NQ(restore_GC_state)(mark);
    return 0;
  }
  const uint32_t count = finish_rows(st, new_rows, n_new, results);
  NQ(restore_GC_state)(mark);
  return count;
}

// One attempt at the matrix; *again is set when a tentative probe failed and the rows were put back.
uint32_t solve_once(LzwRow **rows, uint32_t R, uint32_t N, uint32_t to_reduce, Dpol **results,
                    MonomialTable *table, bool *again) {
  ZoneMark mark;
  NQ(save_GC_state)(&mark);

  // Smallest leading monomial first; on one leading column by serial, so that pivot rows come first.
  std::stable_sort(rows, rows + R, [](const LzwRow *a, const LzwRow *b) {
    if (a->rev_lead != b->rev_lead)
      return a->rev_lead > b->rev_lead;
    return a->serial < b->serial;
  });

  const bool first_call = !deja_vu;
  if (first_call) {
    context(0);
#if NORQ_INT
    rewind_simulation();
#endif
  }

  Solver s{};
  prepare_solver(s, rows, R, N, table);
  uint32_t flagged = 0;
  for (uint32_t k = 0; k < R; ++k) {
    flagged += rows[k]->to_reduce != 0 ? 1 : 0;
    // A row left unexpanded (the host's no-expand switch) is reduced from nothing but codes; only the
    // integer build reads an unexpanded pivot row, through the table.
    if (rows[k]->kind == CODE_UNEXPANDED && (rows[k]->to_reduce != 0 || !Traits::is_int))
      not_in_codes();
  }
  assert(flagged <= to_reduce);
  auto *new_rows = zone_array<uint32_t>(uint64_t{flagged} + 1);
  if (first_call) {
    NQ(Stderr)("COMPACT_NEW_LINES=%d BACKWARD=%d\n", 1, 1);
    deja_vu = true;
  }
  global_dim_M = N;
  // An accumulator takes at most one product per row before it is reduced (the batched lanes as well).
  for (uint32_t i = 0; i < NQ(vectorize); ++i)
    assert(uint64_t{R} + 1 <= Modulus(NQ(Primes)[i]).max_adds);

  for (uint32_t k = R; k-- > 0;)
    if (rows[k]->to_reduce == 0)
      s.pivot[rows[k]->rev_lead] = static_cast<int32_t>(k);

  if (display_open()) {
    std::fprintf(NQ(xwindow_bus), "Mat %ux%u\n", R, N);
    std::fflush(NQ(xwindow_bus));
  }

  context(0);
#if NORQ_INT
  AllPrimes st(s, flagged);
  return run_strategy(st, &mark, to_reduce, new_rows, results, again);
#else
  if (NQ(vectorize) == 1) {
    Batched st(s);
    return run_strategy(st, &mark, to_reduce, new_rows, results, again);
  }
  RowByRow st{s};
  return run_strategy(st, &mark, to_reduce, new_rows, results, again);
#endif
}

} // namespace

extern "C" {

uint32_t NQ(LINEAR_solve)(LzwRow **rows, uint32_t R, uint32_t N, uint32_t to_reduce, Dpol **results,
                          MonomialTable *table) {
  // A tentative probe that fails puts everything back; the next pass probes by two primes and cannot fail
  // that way again.
  for (;;) {
    bool again = false;
    const uint32_t count = solve_once(rows, R, N, to_reduce, results, table, &again);
    if (!again)
      return count;
  }
}

} // extern "C"

} // namespace NORQ_NS
