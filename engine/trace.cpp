// Reduction trace and modular products of the integer build.
#include "engine/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/elimination.h"
#include "engine/f4_loop.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/pools.h"
#include "engine/relative_arrays.h"
#include "engine/row_arith.h"

namespace NORQ_NS {

#if NORQ_INT

int simul_write = 1;
uint32_t simul_string_index = 0;
uint32_t MAXI_SIMUL = 0;
char *simul_string = nullptr;

namespace {

uint32_t memo_last_syz = 0;
// The answer read for the row being reduced, if any.
bool read_for_row = false;
uint32_t read_answer = 0;
bool bad_prime_warned = false;

// One matrix of the side table: its selection size, its entries in the trace, and its rows that vanished
// (drops[first_drop ..], increasing). Usable once its fates were noted and matched its entries.
struct MatrixRecord {
  uint32_t selected;
  uint32_t trace_from;
  uint32_t trace_to;
  uint32_t first_drop;
  uint32_t drop_count;
  bool usable;
};

std::vector<MatrixRecord> records;
std::vector<uint32_t> drops;
// Next record a replay reads.
uint32_t record_cursor = 0;
constexpr uint32_t no_record = UINT32_MAX;
// The record of the matrix being built, and whether it is being written or its rows were dropped.
uint32_t open_record = no_record;
bool recording = false;
bool skipping_vanished = false;

// Code of the character the reader also takes for a vanished row.
constexpr char vanished_alias = 64;

void allocate_trace() {
  if (MAXI_SIMUL == 0)
    MAXI_SIMUL = NQ(max_index)();
  simul_string = static_cast<char *>(std::calloc(uint64_t{MAXI_SIMUL} + 1, 1));
  if (simul_string == nullptr)
    NQ(Fatal)("Cannot allocate simul_string\n");
}

void put(char c) {
  if (simul_string_index >= MAXI_SIMUL)
    NQ(Fatal)("Array <simul> is too small (increase this value)\n");
  simul_string[simul_string_index++] = c;
}

} // namespace

void simul_out(const char *text, uint32_t n) {
  // The final inter-reduction neither reads the trace nor writes it: an entry written there would never
  // be read, and the next basis computation of the same step would replay entries shifted by it.
  if (context_vectorize != 0 || simul_write != 1 || NQ(want_ignore_simulin))
    return;
  if (simul_string == nullptr)
    allocate_trace();
  for (const char *c = text; *c != '\0'; ++c)
    put(*c);
  if (n != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", n);
    for (const char *c = digits; *c != '\0'; ++c)
      put(*c);
  }
  simul_string[simul_string_index] = '\0';
}

uint32_t next_syz_non_zero() {
  if (NQ(want_ignore_simulin))
    return 1;
  if (context_vectorize != 0)
    return memo_last_syz;
  if (simul_string == nullptr) {
    memo_last_syz = 1;
    return 1;
  }
  uint32_t i = simul_string_index;
  for (; i < MAXI_SIMUL && simul_string[i] != '\0'; ++i) {
    const char c = simul_string[i];
    if (c == '*' || c == vanished_alias) {
      simul_string_index = i + 1;
      memo_last_syz = 0;
      return 0;
    }
    if (c == '+') {
      uint32_t v = 0;
      ++i;
      for (; i < MAXI_SIMUL && simul_string[i] >= '0' && simul_string[i] <= '9'; ++i)
        v = 10 * v + static_cast<uint32_t>(simul_string[i] - '0');
      simul_string_index = i;
      memo_last_syz = v;
      return v;
    }
  }
  memo_last_syz = 1;
  return 1;
}

void rewind_simulation() { simul_string_index = 0; }

bool trace_replayed() { return simul_write == 0 && NQ(want_ignore_simulin) == 0; }

bool trace_row_vanishes() {
  read_for_row = false;
  if (!trace_replayed())
    return false;
  read_for_row = true;
  // The rows that vanished were dropped: their entries are passed over (a read that does not move, for
  // another prime of the batch, ends the loop).
  uint32_t at;
  do {
    at = simul_string_index;
    read_answer = next_syz_non_zero();
  } while (skipping_vanished && read_answer == 0 && simul_string_index != at);
  return read_answer == 0;
}

void trace_row_kept(uint32_t length) {
  // A recorded length counts the columns up to the leading one: without the dropped rows' columns it is
  // another number, and says nothing about the prime.
  if (read_for_row && read_answer != 0 && read_answer != length && !bad_prime_warned && !skipping_vanished) {
    bad_prime_warned = true;
    NQ(Stderr)("Bad prime p=%u (Mesg 2)\n", NQ(Prime));
  }
  read_for_row = false;
  simul_out("+", length);
}

void trace_row_vanished() {
  read_for_row = false;
  simul_out("*", 0);
}

uint64_t trace_rows_dropped = 0;
bool trace_drops_rows = true;

// Why a replay that drops the rows which vanished in the first batch makes the same new rows. A dropped
// row vanished in the first batch: it lay in the span of the pivots and of the rows reduced before it, and
// the full replay does no arithmetic on it either. Then:
// - Only rows that were reduced are dropped, never a pivot: the first row of each selected group (never
//   reduced, no entry) stays, and it has the group's lcm, the leading monomial of every row of the group,
//   as leading monomial. The columns the selection marks as having a pivot are the same.
// - A column's reducer is the first divisor in the table, whichever row brought the column in: the
//   columns the remaining rows reach, with their reducers, are those of the full matrix, in the same
//   relative order; the rows keep their relative order in the elimination (fresh serials still increase).
// - The elimination makes a row a pivot only when it keeps a leading term: a row that vanished never
//   reduced another. Each remaining row is reduced by the same pivots (reducers, selected pivots or
//   earlier kept rows) in the same order, with or without the dropped rows and the columns only they
//   reached.
// Every remaining row was kept in the first batch and reads its own entry: the reader passes over the
// entries of the dropped rows, which lie between them in elimination order.
const uint32_t *open_matrix_trace(uint32_t selected, uint32_t *n) {
  *n = 0;
  open_record = no_record;
  recording = false;
  skipping_vanished = false;
  if (NQ(want_ignore_simulin) != 0)
    return nullptr;
  if (simul_write == 1) {
    open_record = static_cast<uint32_t>(records.size());
    recording = true;
    records.push_back(MatrixRecord{selected, simul_string_index, simul_string_index,
                                   static_cast<uint32_t>(drops.size()), 0, false});
    return nullptr;
  }
  if (record_cursor >= records.size())
    return nullptr;
  const uint32_t k = record_cursor++;
  const MatrixRecord &r = records[k];
  if (!trace_drops_rows || !r.usable || r.drop_count == 0 || r.selected != selected ||
      r.trace_from != simul_string_index || NQ(want_aggressive) != 0)
    return nullptr;
  open_record = k;
  skipping_vanished = true;
  *n = r.drop_count;
  trace_rows_dropped += r.drop_count;
  return drops.data() + r.first_drop;
}

bool matrix_fates_wanted() { return recording; }

void note_matrix_fates(const uint32_t *order, uint32_t n) {
  if (!recording)
    return;
  MatrixRecord &r = records[open_record];
  // The entries this matrix wrote, one per row reduced, in the order the rows were reduced.
  uint32_t entries = 0;
  for (uint32_t i = r.trace_from; i < simul_string_index; ++i) {
    const char c = simul_string[i];
    if (c != '*' && c != '+')
      continue;
    if (c == '*' && entries < n)
      drops.push_back(order[entries]);
    ++entries;
  }
  r.trace_to = simul_string_index;
  if (entries != n) {
    drops.resize(r.first_drop);
    return;
  }
  std::sort(drops.begin() + r.first_drop, drops.end());
  r.drop_count = static_cast<uint32_t>(drops.size() - r.first_drop);
  r.usable = true;
}

void close_matrix_trace() {
  if (open_record != no_record) {
    MatrixRecord &r = records[open_record];
    if (skipping_vanished)
      simul_string_index = r.trace_to;
    else if (recording)
      r.trace_to = simul_string_index;
  }
  open_record = no_record;
  recording = false;
  skipping_vanished = false;
}

uint64_t pair_steps_replayed = 0;
uint64_t pair_replays_left = 0;
bool trace_replays_pairs = true;

namespace {

// One run of the F4 main loop: the variable layout it ran under, its inputs' age order (input_orders
// [first_order ..], the input positions by increasing serial), the leading monomials of its entries
// (lm_words[first_lm ..], one monomial per entry) and its steps.
struct PairRun {
  uint32_t second_block;
  uint32_t variables;
  uint32_t words;
  uint32_t live;
  uint32_t first_order;
  uint64_t first_lm;
  uint32_t entries;
  uint32_t first_step;
  uint32_t steps;
  bool usable;
  bool complete;
  bool quiet;          // the engine was quiet: the pair order wrote nothing
  uint64_t first_mark; // entry_marks[first_mark ..]: the marks each entry's pair update wrote
};

// A step: its degree, its rows (pair_rows[first_row ..]) and the entries made before it.
struct PairStep {
  uint32_t degree;
  uint32_t first_row;
  uint32_t rows;
  uint32_t entries_before;
};

// A selected row: the entry it multiplies, its multiplier (mult_words[multiplier ..], or none) and flag.
struct PairRow {
  uint32_t entry;
  uint8_t flag;
  uint64_t multiplier;
};

constexpr uint64_t no_multiplier = UINT64_MAX;

std::vector<PairRun> pair_runs;
std::vector<PairStep> pair_steps;
std::vector<PairRow> pair_rows;
// Leading monomials of the entries, and multipliers of the rows.
std::vector<uint64_t> lm_words;
std::vector<uint64_t> mult_words;
std::vector<uint32_t> input_orders;
std::vector<uint32_t> entry_marks;
// Next record a replay reads.
uint32_t pair_cursor = 0;
constexpr uint32_t no_run = UINT32_MAX;

// Input positions by increasing serial (the age order the pairs read).
std::vector<uint32_t> age_order(Dpol *const *inputs, uint32_t live) {
  std::vector<uint32_t> order(live);
  for (uint32_t i = 0; i < live; ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [inputs](uint32_t a, uint32_t b) { return delta_index_poly(inputs[a], inputs[b]) < 0; });
  return order;
}

} // namespace

PairTrace::PairTrace(Dpol *const *inputs, uint32_t live) : run_(no_run), live_(live) {
  if (NQ(want_ignore_simulin) != 0)
    return;
  const uint32_t words = nb_of_blocks_of_variables;
  const std::vector<uint32_t> order = age_order(inputs, live);
  if (simul_write == 1) {
    // Two inputs of one serial would make the entries of a row ambiguous.
    bool distinct = true;
    for (uint32_t i = 1; i < live && distinct; ++i)
      distinct = inputs[order[i - 1]]->serial != inputs[order[i]]->serial;
    run_ = static_cast<uint32_t>(pair_runs.size());
    writing_ = true;
    pair_runs.push_back(PairRun{
        var_second_block, nb_of_affine_variables, words, live, static_cast<uint32_t>(input_orders.size()),
        lm_words.size(), 0, static_cast<uint32_t>(pair_steps.size()), 0, distinct && NQ(want_aggressive) == 0,
        false, NQ(want_quiet) != 0, entry_marks.size()});
    input_orders.insert(input_orders.end(), order.begin(), order.end());
    return;
  }
  if (pair_cursor >= pair_runs.size())
    return;
  const PairRun &r = pair_runs[pair_cursor++];
  if (!trace_replays_pairs || !r.usable || NQ(want_aggressive) != 0 || r.quiet != (NQ(want_quiet) != 0) ||
      r.second_block != var_second_block || r.variables != nb_of_affine_variables || r.words != words ||
      r.live != live || r.entries < live ||
      !std::equal(order.begin(), order.end(), input_orders.begin() + r.first_order))
    return;
  for (uint32_t i = 0; i < live; ++i)
    if (!eq_Expos(leading_expos(inputs[i]), lm_words.data() + r.first_lm + uint64_t{i} * words))
      return;
  run_ = pair_cursor - 1;
  replay_ = true;
  entries_.reserve(r.entries);
}

uint32_t PairTrace::entry_limit() const {
  const PairRun &r = pair_runs[run_];
  const uint32_t started = static_cast<uint32_t>(marks_.size());
  return started < r.steps ? pair_steps[r.first_step + started].entries_before : r.entries;
}

bool PairTrace::admit(Dpol *h) {
  if (writing_) {
    PairRun &r = pair_runs[run_];
    if (!entry_of_serial_.emplace(h->serial, written_).second)
      r.usable = false;
    ++written_;
    r.entries = written_;
    const Expos *m = leading_expos(h);
    lm_words.insert(lm_words.end(), m, m + r.words);
    entry_marks.push_back(0);
    return true;
  }
  if (!replay_)
    return true;
  const PairRun &r = pair_runs[run_];
  const uint32_t k = static_cast<uint32_t>(entries_.size());
  if (k >= entry_limit() || !eq_Expos(leading_expos(h), lm_words.data() + r.first_lm + uint64_t{k} * r.words))
    return false;
  entries_.push_back(h);
  return true;
}

PairTrace::Next PairTrace::next_step() {
  const PairRun &r = pair_runs[run_];
  const uint32_t started = static_cast<uint32_t>(marks_.size());
  if (entries_.size() != entry_limit())
    return Next::leave;
  if (started == r.steps)
    return r.complete ? Next::ended : Next::leave;
  marks_.push_back(Mark{pair_steps[r.first_step + started].degree, static_cast<uint32_t>(entries_.size())});
  return Next::step;
}

void PairTrace::printed(uint64_t marks) {
  if (writing_ && written_ > 0)
    entry_marks[pair_runs[run_].first_mark + written_ - 1] = static_cast<uint32_t>(marks);
}

void PairTrace::reprint() const {
  if (!replay_ || entries_.empty())
    return;
  for (uint32_t i = entry_marks[pair_runs[run_].first_mark + entries_.size() - 1]; i > 0; --i)
    NQ(Output)("#");
}

uint32_t PairTrace::step_degree() const { return marks_.back().degree; }

uint32_t PairTrace::step_rows() const {
  return pair_steps[pair_runs[run_].first_step + marks_.size() - 1].rows;
}

void PairTrace::select(Dpol **rows) {
  const PairRun &r = pair_runs[run_];
  const PairStep &s = pair_steps[r.first_step + marks_.size() - 1];
  reset_relative_Expos();
  reset_relative_Indexes();
  reset_relative_Crit();
  reset_relative_CBoolean();
  for (uint32_t j = 0; j < s.rows; ++j) {
    const PairRow &w = pair_rows[s.first_row + j];
    rows[j] = entries_[w.entry];
    Expos *m = nullptr;
    if (w.multiplier != no_multiplier) {
      m = NQ(new_Expos)();
      std::memcpy(m, mult_words.data() + w.multiplier, uint64_t{r.words} * sizeof(Expos));
    }
    set_relative_Expos(j, m);
    set_relative_CBoolean(j, w.flag);
  }
  ++pair_steps_replayed;
}

void PairTrace::selected(uint32_t d, Dpol *const *rows, uint32_t total) {
  if (!writing_)
    return;
  PairRun &r = pair_runs[run_];
  pair_steps.push_back(PairStep{d, static_cast<uint32_t>(pair_rows.size()), total, written_});
  ++r.steps;
  for (uint32_t j = 0; j < total; ++j) {
    const auto at = entry_of_serial_.find(rows[j]->serial);
    if (at == entry_of_serial_.end()) {
      // Not an entry of this run: nothing of the run can be replayed.
      r.usable = false;
      writing_ = false;
      return;
    }
    const Expos *m = get_relative_Expos(j);
    uint64_t words_at = no_multiplier;
    if (m != nullptr) {
      words_at = mult_words.size();
      mult_words.insert(mult_words.end(), m, m + r.words);
    }
    pair_rows.push_back(PairRow{at->second, get_relative_CBoolean(j), words_at});
  }
}

void PairTrace::ended() {
  if (writing_)
    pair_runs[run_].complete = true;
}

void PairTrace::leave() {
  if (!replay_)
    return;
  replay_ = false;
  ++pair_replays_left;
}

namespace {

// a[i] += x[i] * c for i < n (x[i] and c residues) on accumulators of 64 bits: a sum that wraps past 2^64
// gets 2^64 mod p (wrap) back, which cannot wrap again as the wrapped sum is below the product and a
// product is below 2^64 - 2^32. So a[i] stays congruent modulo p however many products it takes.
using AddMultiple = void (*)(uint64_t *a, const uint32_t *x, uint32_t n, uint64_t c, uint64_t wrap);

void add_multiple(uint64_t *a, const uint32_t *x, uint32_t n, uint64_t c, uint64_t wrap) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t prod = x[i] * c;
    const uint64_t sum = a[i] + prod;
    a[i] = sum + (sum < prod ? wrap : 0);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void add_multiple_avx512(uint64_t *a, const uint32_t *x, uint32_t n,
                                                            uint64_t c, uint64_t wrap) {
  const __m512i cc = _mm512_set1_epi64(static_cast<long long>(c));
  const __m512i ww = _mm512_set1_epi64(static_cast<long long>(wrap));
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i xi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
    const __m512i prod = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_cvtepu32_epi64(0xFF, xi), cc);
    const __m512i sum = _mm512_add_epi64(_mm512_loadu_si512(a + i), prod);
    _mm512_storeu_si512(a + i, _mm512_mask_add_epi64(sum, _mm512_cmplt_epu64_mask(sum, prod), sum, ww));
  }
  add_multiple(a + i, x + i, n - i, c, wrap);
}

__attribute__((target("avx2"))) void add_multiple_avx2(uint64_t *a, const uint32_t *x, uint32_t n, uint64_t c,
                                                       uint64_t wrap) {
  const __m256i cc = _mm256_set1_epi64x(static_cast<long long>(c));
  const __m256i ww = _mm256_set1_epi64x(static_cast<long long>(wrap));
  const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i xi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i));
    auto *ai = reinterpret_cast<__m256i *>(a + i);
    const __m256i prod = _mm256_mul_epu32(_mm256_cvtepu32_epi64(xi), cc);
    const __m256i sum = _mm256_add_epi64(_mm256_loadu_si256(ai), prod);
    const __m256i wrapped = _mm256_cmpgt_epi64(_mm256_xor_si256(prod, sign), _mm256_xor_si256(sum, sign));
    _mm256_storeu_si256(ai, _mm256_add_epi64(sum, _mm256_and_si256(wrapped, ww)));
  }
  add_multiple(a + i, x + i, n - i, c, wrap);
}
#endif

// The kernel of a family the processor runs under the limit: the AVX-512 one, the AVX2 one or the plain one.
template <class Kernel> Kernel widest_kernel(Kernel avx512, Kernel avx2, Kernel plain) {
  switch (lane_kernel_in_use()) {
  case 2:
    return avx512;
  case 1:
    return avx2;
  default:
    return plain;
  }
}

AddMultiple add_multiple_kernel() {
#if defined(__x86_64__)
  return widest_kernel(add_multiple_avx512, add_multiple_avx2, add_multiple);
#else
  return add_multiple;
#endif
}

// Montgomery reduction for R = 2^32: t R^(-1) mod p for t < p^2 (p odd, below 2^32; neg_inv = -1/p mod
// 2^32). t + m p is a multiple of 2^32 but may pass 2^64, so its halves are added apart: the low halves sum
// to 0 when t's low half is 0, to 2^32 otherwise.
inline uint64_t redc(uint64_t t, uint64_t p, uint64_t neg_inv) {
  const uint64_t m = (t * neg_inv) & 0xffffffffu;
  const uint64_t r = (t >> 32) + ((m * p) >> 32) + ((t & 0xffffffffu) != 0);
  return r >= p ? r - p : r;
}

// next = (x row + c F) R^(-1) below degree d, with c = -row[d - 1]: the next power of x times row modulo
// the monic x^d + F, scaled by R^(-1). Residues in, residues out.
using ShiftRow = void (*)(uint32_t *next, const uint32_t *row, const uint32_t *F, uint32_t d, uint64_t c,
                          uint64_t p, uint64_t neg_inv);

void shift_row_tail(uint32_t *next, const uint32_t *row, const uint32_t *F, uint32_t from, uint32_t d,
                    uint64_t c, uint64_t p, uint64_t neg_inv) {
  for (uint32_t i = from; i < d; ++i)
    next[i] = static_cast<uint32_t>(redc((i == 0 ? 0 : row[i - 1]) + c * F[i], p, neg_inv));
}

void shift_row(uint32_t *next, const uint32_t *row, const uint32_t *F, uint32_t d, uint64_t c, uint64_t p,
               uint64_t neg_inv) {
  shift_row_tail(next, row, F, 0, d, c, p, neg_inv);
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void shift_row_avx512(uint32_t *next, const uint32_t *row,
                                                         const uint32_t *F, uint32_t d, uint64_t c,
                                                         uint64_t p, uint64_t neg_inv) {
  shift_row_tail(next, row, F, 0, 1, c, p, neg_inv);
  const __m512i cc = _mm512_set1_epi64(static_cast<long long>(c));
  const __m512i pp = _mm512_set1_epi64(static_cast<long long>(p));
  const __m512i nn = _mm512_set1_epi64(static_cast<long long>(neg_inv));
  const __m512i low = _mm512_set1_epi64(0xffffffff);
  const __m512i one = _mm512_set1_epi64(1);
  uint32_t i = 1;
  for (; i + 8 <= d; i += 8) {
    const __m512i r0 =
        _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + i - 1)));
    const __m512i f =
        _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(F + i)));
    const __m512i t = _mm512_add_epi64(r0, _mm512_maskz_mul_epu32(0xFF, f, cc));
    const __m512i mp = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_mul_epu32(0xFF, t, nn), pp);
    __m512i r = _mm512_add_epi64(_mm512_maskz_srli_epi64(0xFF, t, 32), _mm512_maskz_srli_epi64(0xFF, mp, 32));
    r = _mm512_mask_add_epi64(r, _mm512_test_epi64_mask(t, low), r, one);
    r = _mm512_mask_sub_epi64(r, _mm512_cmpge_epu64_mask(r, pp), r, pp);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(next + i), _mm512_maskz_cvtepi64_epi32(0xFF, r));
  }
  shift_row_tail(next, row, F, i, d, c, p, neg_inv);
}

__attribute__((target("avx2"))) void shift_row_avx2(uint32_t *next, const uint32_t *row, const uint32_t *F,
                                                    uint32_t d, uint64_t c, uint64_t p, uint64_t neg_inv) {
  shift_row_tail(next, row, F, 0, 1, c, p, neg_inv);
  const __m256i cc = _mm256_set1_epi64x(static_cast<long long>(c));
  const __m256i pp = _mm256_set1_epi64x(static_cast<long long>(p));
  const __m256i below = _mm256_set1_epi64x(static_cast<long long>(p - 1));
  const __m256i nn = _mm256_set1_epi64x(static_cast<long long>(neg_inv));
  const __m256i low = _mm256_set1_epi64x(0xffffffff);
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  uint32_t i = 1;
  for (; i + 4 <= d; i += 4) {
    const __m256i r0 = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i - 1)));
    const __m256i f = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(F + i)));
    const __m256i t = _mm256_add_epi64(r0, _mm256_mul_epu32(f, cc));
    const __m256i mp = _mm256_mul_epu32(_mm256_mul_epu32(t, nn), pp);
    __m256i r = _mm256_add_epi64(_mm256_srli_epi64(t, 32), _mm256_srli_epi64(mp, 32));
    const __m256i low_zero = _mm256_cmpeq_epi64(_mm256_and_si256(t, low), _mm256_setzero_si256());
    r = _mm256_add_epi64(r, _mm256_andnot_si256(low_zero, one));
    // r is below 2p < 2^33: the signed comparison is exact.
    r = _mm256_sub_epi64(r, _mm256_and_si256(_mm256_cmpgt_epi64(r, below), pp));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(next + i),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(r, evens)));
  }
  shift_row_tail(next, row, F, i, d, c, p, neg_inv);
}
#endif

ShiftRow shift_row_kernel() {
#if defined(__x86_64__)
  return widest_kernel(shift_row_avx512, shift_row_avx2, shift_row);
#else
  return shift_row;
#endif
}

} // namespace

void products_mod(uint32_t k, const uint32_t *F, const uint32_t *G, const uint32_t *const *H,
                  uint32_t *const *out, uint32_t count, uint32_t d) {
  context(k);
  if (d == 0 || count == 0)
    return;
  const Modulus m(NQ(Prime));
  const uint64_t p = m.p;
  // -1/p mod 2^32 by Newton's iteration: each step doubles the bits of the inverse (p is odd).
  uint32_t inv = m.p;
  for (int i = 0; i < 5; ++i)
    inv *= 2 - m.p * inv;
  const uint64_t neg_inv = static_cast<uint32_t>(0u - inv);
  const uint64_t radix = (uint64_t{1} << 32) % p;
  // The highest power of x any H has.
  uint32_t top = 0;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t e = d; e-- > top;)
      if (H[i][e] != 0) {
        top = e;
        break;
      }
  // Grow only: the rational forms call this once per prime with the same d.
  static std::vector<uint64_t> acc;
  static std::vector<uint32_t> rows;
  acc.assign(uint64_t{count} * d, 0);
  rows.resize(2 * uint64_t{d});
  uint32_t *row = rows.data(), *next = rows.data() + d;
  std::memcpy(row, G, uint64_t{d} * sizeof *row);
  const AddMultiple add = add_multiple_kernel();
  const ShiftRow shift = shift_row_kernel();
  // row holds x^e G mod F scaled by R^(-e), so H[i][e] enters scaled by R^e (power).
  uint64_t power = 1;
  for (uint32_t e = 0; e <= top; ++e) {
    if (e > 0) {
      const uint64_t lead = row[d - 1];
      shift(next, row, F, d, lead == 0 ? 0 : p - lead, p, neg_inv);
      std::swap(row, next);
    }
    for (uint32_t i = 0; i < count; ++i)
      if (H[i][e] != 0) {
        const uint64_t c = m.reduce64(H[i][e] * power);
        if (c != 0)
          add(acc.data() + uint64_t{i} * d, row, d, c, m.wrap);
      }
    power = m.reduce64(power * radix);
  }
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t x = 0; x < d; ++x)
      out[i][x] = static_cast<uint32_t>(m.reduce64(acc[uint64_t{i} * d + x]));
}

#endif

extern "C" {

#if NORQ_INT
void NQ(reset_simulation)(void) {
  simul_string_index = 0;
  record_cursor = 0;
  open_record = no_record;
  recording = false;
  skipping_vanished = false;
  pair_cursor = 0;
  if (simul_write != 0) {
    records.clear();
    drops.clear();
    pair_runs.clear();
    pair_steps.clear();
    pair_rows.clear();
    lm_words.clear();
    mult_words.clear();
    input_orders.clear();
    entry_marks.clear();
  }
  if (simul_write != 0 && simul_string != nullptr)
    std::memset(simul_string, 0, MAXI_SIMUL / 4 * 4);
}

void NQ(Pprime)(uint32_t k, const uint32_t *F, const uint32_t *A, const uint32_t *B, uint32_t *out,
                uint32_t d) {
  products_mod(k, F, B, &A, &out, 1, d);
}
#else
void NQ(reset_simulation)(void) {}

void NQ(Pprime)(uint32_t, const uint32_t *, const uint32_t *, const uint32_t *, uint32_t *, uint32_t) {}
#endif

} // extern "C"

} // namespace NORQ_NS
