// Reduction trace of the integer build: the first batch of primes records the fate of every row the
// elimination reduces (vanished, or kept a leading term at a given length); later batches replay it and
// skip the rows known to vanish. Also the product of two univariate polynomials modulo a monic one for
// one prime of the batch. The modular build has neither: its entries return at once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// What follows a step of a replay of the F4 loop (see PairTrace).
enum class PairNext { step, ended, leave };
// Where a step of the F4 loop starts in the sequence of its basis entries, and its degree.
struct PairMark {
  uint32_t degree;
  uint32_t first;
};

extern "C" {
// Rewinds the trace; while it is being written the buffer is also cleared.
void NQ(reset_simulation)(void);
// out = A * B mod F for prime k of the batch (d residues each, least significant first; F stands for the
// monic x^d + F[d-1] x^(d-1) + ... + F[0]). Leaves prime k active.
void NQ(Pprime)(uint32_t k, const uint32_t *F, const uint32_t *A, const uint32_t *B, uint32_t *out,
                uint32_t d);
}

#if NORQ_INT

// out[i] = H[i] * G mod F for i < count, for prime k of the batch (d residues each, as for NQ(Pprime)); out
// is written once every input is read. The powers x^e G mod F are built once for all the products, which then
// cost one pass over d residues per nonzero coefficient of H[i]. Leaves prime k active.
void products_mod(uint32_t k, const uint32_t *F, const uint32_t *G, const uint32_t *const *H,
                  uint32_t *const *out, uint32_t count, uint32_t d);

// 1 while the trace is written (first step of a driver run), 0 while it is replayed.
extern int simul_write;
// Read and write position.
extern uint32_t simul_string_index;
// Capacity of the trace in characters, fixed at its first entry.
extern uint32_t MAXI_SIMUL;
// The trace (null until its first entry).
extern char *simul_string;

// Appends text, followed by n in decimal when n is not 0; only for the first prime of the batch while
// writing.
void simul_out(const char *text, uint32_t n);
// The next entry: 0 for a row that vanished, the recorded length otherwise; for the other primes of the
// batch the value last read; 1 when the trace is ignored or exhausted.
uint32_t next_syz_non_zero();
// Position back to 0 (first elimination of the process).
void rewind_simulation();

// True while the elimination reads the trace.
bool trace_replayed();

// Hooks of the elimination, for the active prime. Before the reduction of a row: true when the trace
// says it vanishes. After a row kept its leading term at length `length`, and after one vanished.
bool trace_row_vanishes();
void trace_row_kept(uint32_t length);
void trace_row_vanished();

// Side table of the trace: for every matrix of the F4 main loop, in the order the loop builds them, the
// rows of its selection (indices into what symbolic_reduction receives) that vanished in the first batch.
// A replay drops them before the symbolic preprocessing. Rewound and, while writing, cleared with the trace
// by NQ(reset_simulation).
//
// Before the symbolic preprocessing of a matrix of `selected` rows. Writing: opens the matrix's record.
// Replaying: when the record matches (same row count, the trace at the matrix's first entry, no aggressive
// elimination), the sorted indices of the rows to drop, their number in *n; the reader then passes over the
// dropped rows' entries. Null, *n = 0, when nothing is to be dropped.
const uint32_t *open_matrix_trace(uint32_t selected, uint32_t *n);
// True while a record is open for writing: the symbolic preprocessing then reports the fates.
bool matrix_fates_wanted();
// After the elimination of the open matrix, writing: order[i] is the selection index of the i-th row the
// elimination reduced, for the n rows reduced.
void note_matrix_fates(const uint32_t *order, uint32_t n);
// After the symbolic preprocessing; a replay that dropped rows moves past the matrix's entries.
void close_matrix_trace();

// Rows dropped by replays since the process started (never reset: readers take differences).
extern uint64_t trace_rows_dropped;
// Replays drop the rows known to vanish (tests turn it off to compare with the full path).
extern bool trace_drops_rows;

// Side table of the steps: for every run of the F4 main loop, in the order of the runs, the leading
// monomials of the polynomials that entered its basis, in order, and for every step the rows it selected
// (entry numbers into that sequence, multipliers, flags). The criteria that keep or drop pairs read only
// leading monomials and the age order of the basis, and the rows of a step come from the pairs alone: a
// run whose inputs and entries have the recorded leading monomials selects the recorded rows, so a replay
// takes them from the record and keeps no pair list. Entries are checked as they come; at the first that
// differs (a prime of the replay disagrees with the first batch, another sequence of runs) the loop
// rebuilds the pair list from the entries so far and goes on with it. The marks the pair order writes when
// the engine is not quiet are recorded by entry and written again in their place. Rewound with the trace
// and, while writing, cleared with it.
class PairTrace {
public:
  using Next = PairNext;
  using Mark = PairMark;

  // Opens the record of a run on its sorted inputs[0 .. live-1] (writing), or takes the next record
  // (replaying): it is followed when it matches the inputs, the variable layout and the quietness are the
  // same, the loop is not aggressive, and replays are on.
  PairTrace(Dpol *const *inputs, uint32_t live);
  PairTrace(const PairTrace &) = delete;
  PairTrace &operator=(const PairTrace &) = delete;

  bool replaying() const { return replay_; }
  // h enters the basis. Replaying: false, and h is not taken, when it is not the recorded entry.
  bool admit(Dpol *h);
  // Replaying, before a step: step when the record has the next one (its degree and rows follow), ended
  // when the first batch's loop ended there with no pair left, leave when the entries so far are not the
  // recorded ones or the record stops short.
  Next next_step();
  uint32_t step_degree() const;
  uint32_t step_rows() const;
  // Replaying: the rows of the step into rows[0 ..], their multipliers (fresh from the pool) and flags into
  // the relative arrays, as the selection from the pairs leaves them.
  void select(Dpol **rows);
  // Writing: the step of degree d selected rows[0 .. total-1], multipliers and flags in the relative arrays.
  void selected(uint32_t d, Dpol *const *rows, uint32_t total);
  // Writing: the loop ended with no pair left.
  void ended();
  // The replay stops; the loop rebuilds its pairs from the entries and marks so far.
  void leave();
  // Writing: the pair update of the last entry wrote marks "#" (see pair_order_marks).
  void printed(uint64_t marks);
  // Replaying, in place of the last entry's pair update: writes the marks it wrote in the first batch.
  void reprint() const;
  uint32_t inputs() const { return live_; }
  const std::vector<Dpol *> &entries() const { return entries_; }
  const std::vector<Mark> &marks() const { return marks_; }

private:
  uint32_t entry_limit() const;

  uint32_t run_;
  uint32_t live_;
  bool writing_ = false;
  bool replay_ = false;
  uint32_t written_ = 0; // entries recorded
  std::vector<Dpol *> entries_;
  std::vector<Mark> marks_;
  std::unordered_map<uint32_t, uint32_t> entry_of_serial_;
};

// Steps whose rows a replay took from the record, and replays that went back to their pairs (never reset:
// readers take differences).
extern uint64_t pair_steps_replayed;
extern uint64_t pair_replays_left;
// Replays take the rows of their steps from the record (tests turn it off to compare with the full path).
extern bool trace_replays_pairs;

#else

// The modular build keeps its pair list at every step.
class PairTrace {
public:
  using Next = PairNext;
  using Mark = PairMark;
  PairTrace(Dpol *const *, uint32_t) {}
  static constexpr bool replaying() { return false; }
  static constexpr bool admit(Dpol *) { return true; }
  static Next next_step() { return Next::leave; }
  static uint32_t step_degree() { return 0; }
  static uint32_t step_rows() { return 0; }
  static void select(Dpol **) {}
  static void selected(uint32_t, Dpol *const *, uint32_t) {}
  static void ended() {}
  static void leave() {}
  static void printed(uint64_t) {}
  static void reprint() {}
  static uint32_t inputs() { return 0; }
  static const std::vector<Dpol *> &entries() {
    static const std::vector<Dpol *> none;
    return none;
  }
  static const std::vector<Mark> &marks() {
    static const std::vector<Mark> none;
    return none;
  }
};

#endif

} // namespace NORQ_NS
