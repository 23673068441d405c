// The multi-modular driver: the integer build's groebner entry.
//
// Zones during a call: a step computes in zone 1 and the elimination builds its polynomials in zone 2;
// the step's internal inputs and result array are made in zone 2 as well, so that they are still intact
// when zone 1 is rewound before the lifting. Results, their monomials and lifted coefficients go to
// zone 3; the images of unlifted results are slid to zone 1's mark, and zones 1 and 2 exchange roles at
// the end of every step, so those images survive the next step's computation. The degree-order basis a
// change of ordering keeps is lifted the same way, and its copies reduced for a later batch are made in
// zone 2 with the inputs.
#include "engine/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/basis.h"
#include "engine/batch_residues.h"
#include "engine/bignum.h"
#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/compute_modes.h"
#include "engine/elimination.h"
#include "engine/entry_checks.h"
#include "engine/f4_loop.h"
#include "engine/f4_loop_int.h"
#include "engine/hash_table.h"
#include "engine/inputs.h"
#include "engine/lifting.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pools.h"
#include "engine/primes.h"
#include "engine/recorder.h"
#include "engine/results.h"
#include "engine/row_arith.h"
#include "engine/symbolic.h"
#include "engine/trace.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

bool driver_reuses_basis = true;
int want_mingbasis = 0;
int want_add_equations = 0;
int want_radical_strateg1 = 0;

extern "C" {
int NQ(debug_norq) = 0;
}

namespace {

inline uint32_t even(uint32_t n) { return n + (n & 1); }

// Runs f with zone 3 current.
template <class F> void in_zone3(F f) {
  NQ(swap_zone3)();
  f();
  NQ(swap_zone3)();
}

// Runs f with zone 2 current.
template <class F> void in_zone2(F f) {
  NQ(swap_zone)();
  f();
  NQ(swap_zone)();
}

// The two consistency failures between steps end the process directly.
[[noreturn]] void inconsistent(const char *fmt, uint32_t a, uint32_t b) {
  std::fprintf(stderr, fmt, a, b);
  std::fflush(stderr);
  std::exit(3);
}

// A result record for the internal result r, in the current zone: header words, term count and
// monomial pointers of r; coefficients zero.
Dpol_INT *new_result(const Dpol *r) {
  const uint32_t room = even(r->n);
  auto *p = static_cast<Dpol_INT *>(
      NQ(alloc)(sizeof(Dpol_INT) + uint64_t{room} * sizeof(INT) + uint64_t{room} * sizeof(uint64_t *)));
  p->serial = r->serial;
  p->new_element = r->new_element;
  p->reserved = r->reserved;
  p->input_mark = r->input_mark;
  p->lifted = 0;
  p->spare[0] = p->spare[1] = 0;
  p->n = r->n;
  p->monomials = reinterpret_cast<uint64_t **>(p->coeffs + room);
  for (uint32_t t = 0; t < r->n; ++t) {
    set_INT_zero(&p->coeffs[t]);
    p->monomials[t] = r->monomials[t];
  }
  return p;
}

// Computation of one step on the internal inputs; returns the result count.
uint32_t compute(const sNORQ_Comp_Desc &desc, Dpol **inputs, uint32_t count, Dpol **results, double *time) {
  want_radical_strateg1 = 0;
  const uint32_t nb = static_cast<uint32_t>(desc._nb);
  switch (desc._compute) {
  case NORQ_COMPUTE_GBASIS: {
    want_eliminated = desc._force_elim != 0;
    const uint32_t n = gbasis(inputs, count, results, time);
    want_eliminated = 0;
    return n;
  }
  case NORQ_COMPUTE_NOP:
    for (uint32_t i = 0; i < count; ++i)
      results[i] = inputs[i];
    return count;
  case NORQ_COMPUTE_GBASIS_NF:
    want_add_equations = 0;
    return gbasis_universal_cmd(inputs + nb, count - nb, results, inputs, nb, time, 1, 1, 0);
  case NORQ_COMPUTE_GBASIS_NF_RECOMPUTE:
    want_add_equations = 1;
    return gbasis_universal_cmd(inputs + nb, count - nb, results, inputs, nb, time, 1, 1, 1);
  case NORQ_COMPUTE_RADICAL_STRATEG2:
    want_radical_strateg1 = 1;
    NQ(Output)("call gbasis_universal_cmd\n");
    return gbasis_universal_cmd(inputs, count - nb, results, inputs + (count - nb), nb, time, 1, 0, 1);
  default: {
    // Codes 2 to 5, and 8 as code 5 under the radical strategy.
    const int c = desc._compute;
    want_radical_strateg1 = c == NORQ_COMPUTE_RADICAL_STRATEG1;
    const int square_free =
        c == NORQ_COMPUTE_RRFORM_SQFR || c == NORQ_COMPUTE_MINPOLY_SQFR || want_radical_strateg1;
    const int minpoly_only =
        c == NORQ_COMPUTE_MINPOLY || c == NORQ_COMPUTE_MINPOLY_SQFR || want_radical_strateg1;
    return gbasis_universal_cmd(inputs, count, results, nullptr, 0, time, square_free, minpoly_only, 1);
  }
  }
}

struct Lifting {
  INT M, c1, c2;       // accumulated modulus and merging constants (zone 3)
  INT L;               // common denominator of a paired result
  uint32_t word_bound; // reconstruction bound of the later steps
  uint32_t previous;   // result count of the step before
  uint32_t lifted;     // results lifted after the step
  bool all;            // every result lifted
};

// After a lifting call made at the mark of the current zone: the lifted coefficients (and L) were written
// into zone 3, and the current zone gets back to the mark; the images of a polynomial that does not lift
// are what the call wrote in the current zone, from the mark on, and stay there. (Its temporaries lie
// outside the zones; only GMP's own scratch for numbers of thousands of limbs may come before the images,
// until the zone is rewound.)
void keep_coefficients(bool lifted, const ZoneMark &mark) {
  if (lifted)
    NQ(restore_GC_state)(&mark);
}

// The one-term constant before a paired result takes the common denominator.
void set_denominator(Dpol_INT **results, uint32_t i, const INT &L) {
  if (i > 0 && results[i - 1]->n >= 1)
    results[i - 1]->coeffs[0] = L;
}

// Every lifted result other than the paired ones, and the kept basis, is checked against primes left out of
// its reconstruction (the held primes of a later step, or a step of its own) before the call ends or the
// basis is reused, and a disagreement starts the lifting again: they take the chained acceptance. Paired
// results are taken unchecked and keep to the symmetric bound.
//
// The caller has rewound zone 3, and has already moved the monomials into it when `slid`.
void lift_first(Lifting &lf, Dpol **found, uint32_t n, Dpol_INT **results, bool pairing, bool slid = false) {
  if (!slid)
    in_zone3([&] { glisser_expos_Dpols(found, n); });
  for (uint32_t i = 0; i < n; ++i) {
    Dpol *r = found[i];
    INT *L = pairing && (i & 1) ? &lf.L : nullptr;
    Dpol_INT *res = nullptr;
    in_zone3([&] { res = new_result(r); });
    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    const bool ok = lift_first_batch(L, res->coeffs, r->coeffs, r->n, !pairing, LiftedInto::zone3) != 0;
    res->lifted = ok;
    keep_coefficients(ok, mark);
    results[i] = res;
    if (ok) {
      ++lf.lifted;
      if (L != nullptr)
        set_denominator(results, i, *L);
    } else {
      lf.all = false;
    }
  }
  if (!lf.all)
    in_zone3([&] { lf.M = NQ(copy_INT)(NQ(product_of_primes)); });
  lf.previous = n;
}

// Merges the batch into the unlifted results and lifts what it can; the last `held` primes of the batch
// are left out of the reconstructions (the images take them all), so that they can check them. The caller
// has rewound zone 3 and checked the results against the stored ones.
void lift_later(Lifting &lf, Dpol **found, uint32_t n, Dpol_INT **results, bool pairing, uint32_t held) {
  INT lift_modulus{};
  in_zone3([&] {
    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    const INT P = NQ(product_of_primes);
    // Each survivor slides down to the mark, which then moves past it.
    auto keep = [&mark](INT *x) {
      NQ(restore_GC_state)(&mark);
      NQ(glisser_INT1)(x);
      NQ(save_GC_state)(&mark);
    };
    lf.c1 = NQ(mult_INT)(P, NQ(inv_mod_INT)(P, lf.M));
    keep(&lf.c1);
    lf.c2 = NQ(mult_INT)(lf.M, NQ(inv_mod_INT)(lf.M, P));
    keep(&lf.c2);
    if (held != 0) {
      lift_modulus = NQ(mult_INT)(lf.M, prime_product(0, NQ(vectorize) - held));
      keep(&lift_modulus);
    }
    lf.M = NQ(mult_INT)(lf.M, P);
    keep(&lf.M);
    // The value bound (word bound 0), with the margin of one prime: the word bound keeps some 200 bits
    // below it, which costs a whole further batch where the coefficients are just short of it, and it
    // does not exist below five limbs.
    lf.word_bound = 0;
    NQ(Stderr)("Compute_upper bound %u\n", lf.word_bound);
  });
  for (uint32_t i = 0; i < n; ++i) {
    Dpol_INT *res = results[i];
    if (res->lifted) {
      ++lf.lifted;
      continue;
    }
    INT *L = pairing && (i & 1) ? &lf.L : nullptr;
    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    const bool ok =
        upgrade_below(L, res->coeffs, found[i]->coeffs, res->n, lf.M, held != 0 ? &lift_modulus : nullptr,
                      lf.word_bound, lf.c1, lf.c2, !pairing, LiftedInto::zone3) != 0;
    res->lifted = ok;
    keep_coefficients(ok, mark);
    if (ok) {
      ++lf.lifted;
      if (L != nullptr) {
        NQ(see_INT)(*L);
        NQ(Output)("\n");
        set_denominator(results, i, *L);
      }
    } else {
      lf.all = false;
    }
  }
}

constexpr uint32_t no_difference = UINT32_MAX, other_term_count = UINT32_MAX - 1;

// Where a stored result and a step's result part: the first term whose monomial differs, other_term_count
// when their term counts differ, no_difference when they agree.
uint32_t first_difference(const Dpol_INT *a, const Dpol *b) {
  if (a->n != b->n)
    return other_term_count;
  const uint32_t words = sz_Expos / sizeof(uint64_t);
  for (uint32_t t = 0; t < a->n; ++t)
    if (std::memcmp(a->monomials[t] + 1, b->monomials[t] + 1, (words - 1) * sizeof(uint64_t)) != 0)
      return t;
  return no_difference;
}

// A prime of the batch that divides a nonzero coefficient of the polys among their first `terms` terms, or
// 0: modulo it a poly loses a term.
uint32_t prime_dividing(Dpol_INT *const *polys, uint32_t count, uint32_t terms) {
  const uint32_t *primes = NQ(Primes);
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t t = 0; t < polys[i]->n && t < terms; ++t) {
      const INT &c = polys[i]->coeffs[t];
      if (c._mp_size == 0)
        continue;
      for (uint32_t j = 0; j < NQ(vectorize); ++j)
        if (mpz_fdiv_ui(&c, primes[j]) == 0)
          return primes[j];
    }
  return 0;
}

// Leaves p out of the batches of the rest of the call.
void ban_prime(uint32_t p) {
  if (banned_primes.size() >= driver_max_unlucky)
    NQ(Fatal)("Bad prime number bp=%u\n", p);
  banned_primes.push_back(p);
}

// Takes the batch at offset_primes, leaving out the primes that divide a coefficient of an input, or a
// leading coefficient of the lifted basis the batch reduces (basis_n polys): the common denominator of a
// basis element over the rationals, with which its reduction means nothing.
void take_batch(uint32_t batch, Dpol_INT *const *inputs, uint32_t count, Dpol_INT *const *basis,
                uint32_t basis_n) {
  for (;;) {
    if (!batch_fits_table(offset_primes, batch + static_cast<uint32_t>(banned_primes.size())))
      NQ(Fatal)("Pas fait max_step !\n");
    internal_reset_coeffs(batch);
    uint32_t bad = prime_dividing(inputs, count, UINT32_MAX);
    if (bad == 0)
      bad = prime_dividing(basis, basis_n, 1);
    if (bad == 0)
      return;
    NQ(Stderr)("Bad prime number bp=%u\n", bad);
    ban_prime(bad);
  }
}

// Whether the lifted results agree with the images of primes first .. first + count - 1 of the current
// batch: the same term counts and monomials (unless compared already: the lifting reuses the memory of
// the images' monomials), and every lifted coefficient, reduced modulo such a prime, proportional to that
// prime's residues (the residues are monic, the lifted coefficients share a denominator). The primes go
// by pairs: a coefficient is reduced once modulo the product of two, below 2^64.
bool lifted_results_agree(Dpol_INT *const *results, Dpol *const *found, uint32_t n, uint32_t first,
                          uint32_t count, bool monomials) {
  std::vector<Modulus> mods;
  for (uint32_t j = first; j < first + count; ++j)
    mods.emplace_back(NQ(Primes)[j]);
  for (uint32_t i = 0; i < n; ++i) {
    const Dpol_INT *a = results[i];
    const Dpol *b = found[i];
    if (monomials && first_difference(a, b) != no_difference)
      return false;
    if (a->n == 0)
      continue;
    for (uint32_t j = 0; j < count; j += 2) {
      const Modulus &m0 = mods[j], &m1 = mods[j + 1 < count ? j + 1 : j];
      const uint64_t product = j + 1 < count ? uint64_t{m0.p} * m1.p : m0.p;
      const Residue *r0 = b->coeffs[first + j], *r1 = b->coeffs[first + (j + 1 < count ? j + 1 : j)];
      const uint64_t lead = mpz_fdiv_ui(&a->coeffs[0], product);
      const uint64_t c0 = m0.reduce64(lead), c1 = m1.reduce64(lead);
      if (c0 == 0 || c1 == 0 || r0[0] == 0 || r1[0] == 0)
        return false;
      for (uint32_t t = 1; t < a->n; ++t) {
        const uint64_t c = mpz_fdiv_ui(&a->coeffs[t], product);
        if (m0.reduce64(m0.reduce64(c) * r0[0]) != m0.reduce64(uint64_t{r0[t]} * c0) ||
            m1.reduce64(m1.reduce64(c) * r1[0]) != m1.reduce64(uint64_t{r1[t]} * c1))
          return false;
      }
    }
  }
  return true;
}

// The degree-order basis of a change of ordering, lifted across the steps as the results are. Once it has
// lifted and primes it was not lifted with agree with it, a later batch takes it reduced modulo its primes
// instead of running F4 again: the basis over the rationals is the same at every batch, only the results
// need more primes.
struct BasisReuse {
  bool on = false;    // the code keeps its basis, and the lifting of the basis has not failed
  bool ready = false; // lifted and checked: later batches reduce it
  Lifting lf{};
  std::vector<Dpol_INT *> lifted; // the lifted records, in zone 3: integers over each one's denominator
};

// Lifts the basis the step kept (found[0 .. n-1]) into br after the step's batch of k primes, `held` of them
// held out of the reconstruction. A basis that lifted before the step is checked against every prime of
// it; one that lifts at the step, against the held primes. A basis that differs from the stored one in
// shape, or that a check contradicts, is given up: the later batches run F4. At step 0 the caller has
// moved its monomials into zone 3 together with the results'.
void lift_basis(BasisReuse &br, uint32_t s, Dpol **found, uint32_t n, uint32_t k, uint32_t held) {
  if (n == 0) {
    br.on = false;
    return;
  }
  if (s == 0) {
    br.lifted.assign(n, nullptr);
    br.lf.all = true;
    lift_first(br.lf, found, n, br.lifted.data(), false, true);
    return;
  }
  bool same = n == br.lifted.size();
  for (uint32_t i = 0; same && i < n; ++i)
    same = first_difference(br.lifted[i], found[i]) == no_difference;
  if (!same) {
    br.on = false;
    return;
  }
  if (br.lf.all) {
    br.ready = lifted_results_agree(br.lifted.data(), found, n, 0, k, false);
  } else {
    br.lf.all = true;
    br.lf.lifted = 0;
    lift_later(br.lf, found, n, br.lifted.data(), false, held);
    // Not lifted yet, or lifted with every prime: the next batch checks it.
    if (!br.lf.all || held == 0)
      return;
    br.ready = lifted_results_agree(br.lifted.data(), found, n, k - held, held, false);
  }
  br.on = br.ready;
  if (br.ready)
    NQ(Stderr)("Basis of %u polys lifted: later batches reduce it\n", n);
}

} // namespace

bool batch_fits_table(uint32_t offset, uint32_t batch) {
  return uint64_t{offset} + batch <= max_offset_primes();
}

uint32_t first_batch_size(Dpol_INT *const *inputs, uint32_t count, int pas0) {
  if (pas0 >= 0)
    return static_cast<uint32_t>(pas0);
  uint32_t w = 0;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t t = 0; t < inputs[i]->n; ++t) {
      const uint32_t s = NQ(Relative_GetLSize_Int)(inputs[i]->coeffs[t]);
      w = s > w ? s : w;
    }
  const uint64_t b = 2 * uint64_t{w} + 1;
  return b <= 7 ? 8 : static_cast<uint32_t>(b < UINT32_MAX ? b : UINT32_MAX);
}

void check_same_results(Dpol_INT *const *results, Dpol *const *found, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t t = first_difference(results[i], found[i]);
    if (t == other_term_count)
      inconsistent("Tailles incompatibles: %u %u\n", results[i]->n, found[i]->n);
    if (t != no_difference)
      inconsistent("Monomes incompatibles: polynome %u terme %u\n", i, t);
  }
}

namespace {

BatchResidues batch_residues;

} // namespace

Dpol *internal_copy(const Dpol_INT *input, bool monic, bool shared_monomials) {
  const uint32_t k = NQ(vectorize);
  const uint32_t n = input->n;
  const uint32_t room = even(n);
  const uint64_t bytes = sizeof(Dpol) + uint64_t{k} * sizeof(Residue *) +
                         uint64_t{k} * room * sizeof(Residue) + uint64_t{room} * sizeof(uint64_t *);
  auto *p = static_cast<Dpol *>(NQ(alloc64)(bytes));
  std::memset(static_cast<void *>(p), 0, sizeof(Dpol));
  p->serial = input->serial;
  p->new_element = input->new_element;
  p->reserved = input->reserved;
  p->input_mark = input->input_mark;
  p->n = n;
  auto *arrays = reinterpret_cast<Residue *>(p->coeffs + k);
  for (uint32_t j = 0; j < k; ++j)
    p->coeffs[j] = n == 0 ? nullptr : arrays + uint64_t{j} * room;
  p->monomials = reinterpret_cast<uint64_t **>(arrays + uint64_t{k} * room);
  if (shared_monomials) {
    std::copy_n(input->monomials, n, p->monomials);
  } else {
    for (uint32_t t = 0; t < n; ++t) {
      uint64_t *m = NQ(new_Expos)();
      std::memcpy(m, input->monomials[t], sz_Expos);
      p->monomials[t] = m;
    }
  }
  BatchResidues &br = batch_residues;
  br.take_batch(NQ(Primes), k);
  br.scale_by(monic && n != 0 ? &input->coeffs[0] : nullptr);
  br.reduce(input->coeffs, n, p->coeffs);
  return p;
}

namespace {

// The switches of the other files that a step of the run sets before its computation. The raw output is
// the caller's again once the step has computed; the others stay as the step left them.
class StepSwitches {
public:
  StepSwitches(bool first, int strong) : raw_(NQ(want_raw_output)) {
    NQ(want_raw_output) = 1;
    nb_of_renormed = 0;
    want_mingbasis_strong = strong;
    want_automatique = 0;
    want_pipe2 = first;
    simul_write = first;
    NQ(want_very_quiet) = !first;
    NQ(want_state_percent) = first;
  }
  ~StepSwitches() { NQ(want_raw_output) = raw_; }
  StepSwitches(const StepSwitches &) = delete;
  StepSwitches &operator=(const StepSwitches &) = delete;

private:
  int raw_;
};

// What the run does after a step.
enum class Next { step, restart, stop };

// One call of the groebner entry: batches of primes, each computed modulo its primes (a step), the results
// lifted across the steps and checked against primes the lifting did not use.
struct Run {
  const sNORQ_Comp_Desc desc;
  Dpol_INT **inputs;
  uint32_t count;
  Dpol_INT **results;
  int strong, block;
  double *time;
  bool pairing;
  bool keeps_basis;

  uint32_t batch = 0;
  uint32_t symbols = 0;
  ZoneMark z1{}, z2{}, z3{};
  // Where zone 2 began when it was last the current zone: below it lies what outlives every step, above it
  // the images the step before wrote, which the step's lifting has merged.
  ZoneMark z2_base{};
  Lifting lf{};
  BasisReuse br;
  uint32_t written = 0; // results in the caller's array
  uint32_t primes_so_far = 0;
  bool stopped = false;
  uint32_t s = 0;         // the step, 0 after every restart
  bool verifying = false; // the step checks the lifted results
  uint32_t restarts = 0;

  // The step's images, in zone 2, and what it left.
  Dpol **in = nullptr, **out = nullptr, **kept = nullptr;
  uint32_t found = 0, kept_count = 0;
  uint32_t before = 0, after = 0; // allocation totals around the computation
  bool checked = false, verified = false;

  Run(const sNORQ_Comp_Desc &d, Dpol_INT **in_polys, uint32_t n, Dpol_INT **out_polys, int strong_basis,
      int first_block, double *cpu)
      : desc(d), inputs(in_polys), count(n), results(out_polys), strong(strong_basis), block(first_block),
        time(cpu), pairing(d._compute == NORQ_COMPUTE_GBASIS_NF),
        keeps_basis(driver_reuses_basis && d._compute >= NORQ_COMPUTE_RRFORM &&
                    d._compute <= NORQ_COMPUTE_MINPOLY_SQFR) {}

  bool poll() {
    if (NQ(stop_immediately)() != 0)
      stopped = true;
    return stopped;
  }

  void start(int pas0);
  void take_inputs();
  bool compute_step();
  void restrict_to_block();
  void lift_step();
  Next next_batch();
  int finish(int elim, double start_cpu);
};

// The first batch, the primes' offset and the tables, before the first step.
void Run::start(int pas0) {
  batch = first_batch_size(inputs, count, pas0);
  symbols = get_new_symb(0);
  NQ(save_gb_state2)(&z1, &z2);
  if (time != nullptr)
    *time = 0;
  banned_primes.clear();
  const uint32_t offset = choose_offset_primes(desc._off);
  NQ(Stderr)("Set offset primes to %u/%d\n", offset, static_cast<int>(max_offset_primes() / 2));
  offset_primes = offset;
  want_automatique = 1;
  if (desc._memory != 0)
    enlarge_block_tables(desc._memory);
  if (desc._index != 0) {
    set_max_index(desc._index);
    new_current_Table();
    // The new table outlives every step.
    NQ(save_gb_state2)(&z1, &z2);
  }
  z2_base = z2;
  init_Dom(1);
  NQ(Stderr)("Lin Bk ignored [NEW lib]");
  br.on = keeps_basis;
}

// The batch's primes, and the step's copies of the inputs (and of the lifted basis it reduces) in zone 2.
void Run::take_inputs() {
  if (NQ(debug_norq))
    NQ(attendre)();
  set_new_symb(symbols);
  restore_memory_obj();
  const uint32_t reduced = br.ready ? static_cast<uint32_t>(br.lifted.size()) : 0;
  take_batch(batch, inputs, count, br.lifted.data(), reduced);
  in = out = kept = nullptr;
  in_zone2([&] {
    in = static_cast<Dpol **>(NQ(alloc)((uint64_t{count} + 1) * sizeof(Dpol *)));
    out = static_cast<Dpol **>(NQ(alloc)(uint64_t{internal_results_room} * sizeof(Dpol *)));
    for (uint32_t i = 0; i < count; ++i)
      in[i] = internal_copy(inputs[i]);
    if (br.on) {
      kept = static_cast<Dpol **>(NQ(alloc)((uint64_t{basis_capacity} + 1) * sizeof(Dpol *)));
      for (uint32_t i = 0; i < reduced; ++i)
        kept[i] = internal_copy(br.lifted[i], true, true);
    }
  });
  step_basis = StepBasis{kept, basis_capacity, reduced, reduced != 0};
  primes_so_far += batch;
  NQ(Stderr)("/S:%d -> %u/", static_cast<int>(s), primes_so_far);
  want_mingbasis = 0;
}

// The computation modulo the batch. False when a prime disagreed with the others: it is banned, and the
// zones are back as before the step, for the batch again without it.
bool Run::compute_step() {
  found = kept_count = 0;
  before = after = 0;
  if (poll())
    return true;
  double step_cpu = 0;
  {
    StepSwitches switches(s == 0, strong);
    NQ(reset_simulation)();
    NQ(save_gb_state_z3)(&z3);
    before = total_allocated;
    // A kept basis is made of the loop's polynomials: only without one are they all dead after the step.
    steps_disposable = desc._compute == NORQ_COMPUTE_GBASIS && !br.on;
    found = compute(desc, in, count, out, &step_cpu);
    steps_disposable = false;
    kept_count = step_basis.n;
    step_basis = StepBasis{};
  }
  if (unlucky_prime != 0) {
    ban_prime(unlucky_prime);
    unlucky_prime = 0;
    NQ(stop_immediately_semaphore) = 0;
    NQ(restore_gb_state_z3)(&z3);
    NQ(restore_GC_state)(&z1);
    NQ(restore_gb_state_z2)(&z2);
    primes_so_far -= batch;
    return false;
  }
  if (found > Norq_MAXI_BASE)
    NQ(Fatal)("Not enough memory to store the result (base) !%s", "\n");
  after = total_allocated;
  if (time != nullptr)
    *time += step_cpu;
  return true;
}

// With a block ordering, the results that involve the first block's variables alone.
void Run::restrict_to_block() {
  if (!poll() && block != 0) {
    const uint32_t saved = var_second_block;
    const uint32_t b = static_cast<uint32_t>(block);
    // A block beyond the variables eliminates them all.
    var_second_block = b < nb_of_affine_variables ? b : nb_of_affine_variables;
    found = restriction(out, found);
    var_second_block = saved;
  }
  step_basis = StepBasis{};
  NQ(restore_GC_state)(&z1);
  NQ(Stderr)("restore Z1 ");
  NQ(re_init_Chineese_INT)();
}

// Lifts the step's images into the results, or checks the lifted results against them.
void Run::lift_step() {
  lf.lifted = 0;
  lf.all = true;
  // The step checked the lifted results against primes the lifting did not use: either a step of its
  // own, or the primes a later step held back from its lifting (they ride in the vector lanes of the
  // others almost for free, where a step of two primes costs as much as one of eight). The images take
  // every prime of the batch: held-back primes only stay out of the reconstructions.
  checked = false;
  verified = false;
  // The batch as the step left it: the library may have dropped primes from it.
  const uint32_t k = NQ(vectorize);
  const uint32_t held = !verifying && s > 0 && batch >= driver_hold_back_from && k > driver_check_primes
                            ? driver_check_primes
                            : 0;
  if (!poll()) {
    NQ(restore_gb_state_z3)(&z3);
    if (verifying) {
      checked = true;
      verified = pairing || (found == lf.previous && lifted_results_agree(results, out, found, 0, k, true));
    } else if (s == 0) {
      // The monomials of the results and of the kept basis lie in the released part of zone 3, and
      // moving one list slides its monomials down over the other's: both move in one pass.
      const bool both = br.on && !br.ready && kept_count != 0;
      if (both) {
        std::vector<Dpol *> all(out, out + found);
        all.insert(all.end(), kept, kept + kept_count);
        in_zone3([&] { glisser_expos_Dpols(all.data(), static_cast<uint32_t>(all.size())); });
      }
      lift_first(lf, out, found, results, pairing, both);
      written = found;
    } else {
      if (found != lf.previous)
        inconsistent("pas le meme nombre de polynomes %u %u\n", lf.previous, found);
      check_same_results(results, out, found);
      lift_later(lf, out, found, results, pairing, held);
      if (held != 0 && lf.all) {
        checked = true;
        verified = pairing || lifted_results_agree(results, out, found, k - held, held, false);
      }
    }
    if (br.on && !br.ready && !verifying)
      lift_basis(br, s, kept, kept_count, k, held);
    if (checked) {
      // A disagreement starts the lifting again from a first batch of every prime so far, all new.
      if (!verified) {
        NQ(Stderr)("Bad prime number bp=%u\n", NQ(Primes)[held != 0 ? k - held : 0]);
        if (++restarts > driver_max_restarts)
          NQ(Fatal)("Pas fait max_step !\n");
      }
      lf.lifted = verified ? found : 0;
    }
  }
  if (stopped || lf.all)
    NQ(Stderr)(" {done}\n");
  else
    NQ(Stderr)("{%.2f per completed}\n", 100.0 * lf.lifted / found);
}

// Exchanges the zones for the next step and chooses its batch: a check of the lifted results once they all
// lifted, a restart after a failed check, the end after a passed one.
Next Run::next_batch() {
  // The batch's copies in zone 2 are dead, and so are the images of the batch before, which the lifting
  // has merged into the current zone: the next batch computes over their pages instead of above them.
  // Held resident, the rest of the block would add to its peak the pages its own work does not reach.
  NQ(restore_gb_state_z2)(&z2_base);
  discard_above_top(zone_2);
  NQ(swap_zone)();
  z2_base = z1;
  NQ(save_gb_state2)(&z1, &z2);
  NQ(Stderr)("SWAP Z1/2 ");
  NQ(Stderr)("Memory usage (estimate):  %.3f\n", (static_cast<double>(after) - before) / 1024);

  offset_primes += batch + primes_taken_below;
  if (poll() || (checked && verified))
    return Next::stop;
  if (checked) {
    // Start again: a first batch of as many primes as all batches so far.
    verifying = false;
    batch = primes_so_far;
    lf = Lifting{};
    br = BasisReuse{};
    br.on = keeps_basis;
    return Next::restart;
  }
  if (after > driver_memory_limit)
    NQ(Stderr)("pas=%d\n", static_cast<int>(batch));
  else
    batch = primes_so_far;
  if (s + 1 > driver_max_steps)
    NQ(Fatal)("Pas fait max_step !\n");
  if (lf.all) {
    verifying = true;
    batch = driver_check_primes;
    return Next::step;
  }
  if (batch > driver_batch_cap)
    batch = driver_batch_cap;
  return Next::step;
}

// The caller's results after the last step; returns their number.
int Run::finish(int elim, double start_cpu) {
  // An elimination run outside this driver must not replay this run's trace.
  simul_write = 1;
  // Pool cells carved during the last step lie in the released part of zone 3: never hand them out.
  restore_memory_obj();
  // Stopped in the first step: the results are incomplete, as a stopped modular call.
  if (s == 0 && stopped)
    written = 0;
  if (elim != 0)
    written = restriction(results, written);
  if (time != nullptr)
    *time = NQ(cpu)() - start_cpu;
  if (zone_cur.cur_id_garbage != 1)
    NQ(swap_zone)();
  return static_cast<int>(written);
}

} // namespace

extern "C" {

int NQ(groebner)(Dpol_INT **inputs, uint32_t count, Dpol_INT **results, int strong, int block, double *time,
                 int bk0, int pas0, int elim, sNORQ_Comp_Desc *descriptor) {
  record_groebner(inputs, count, results, strong, block, elim, descriptor);
  check_groebner_arguments(inputs, count, results);
  (void)bk0;
  if (descriptor == nullptr)
    NQ(Fatal)("Norq interface error: no computation descriptor\n");
  const sNORQ_Comp_Desc desc = *descriptor;
  const double start = NQ(cpu)();
  if (desc._compute < NORQ_COMPUTE_GBASIS || desc._compute > NORQ_COMPUTE_NOP)
    NQ(Fatal)("Unknown computation code %d\n", desc._compute);
  const bool uses_nb = desc._compute == NORQ_COMPUTE_GBASIS_NF ||
                       desc._compute == NORQ_COMPUTE_GBASIS_NF_RECOMPUTE ||
                       desc._compute == NORQ_COMPUTE_RADICAL_STRATEG2;
  if (uses_nb && (desc._nb < 0 || static_cast<uint32_t>(desc._nb) > count))
    NQ(Fatal)("Bad number of target polynomials _nb=%d for %u polynomials\n", desc._nb, count);
  if (desc._compute == NORQ_COMPUTE_NOP && count > Norq_MAXI_BASE)
    NQ(Fatal)("Not enough memory to store the result (base) !%s", "\n");
  if (pas0 == 0)
    NQ(Fatal)("Norq interface error: a batch of primes cannot be empty (pas0=0)\n");

  Run run(desc, inputs, count, results, strong, block, time);
  run.start(pas0);
  for (;;) {
    run.take_inputs();
    // A banned prime: the same step again, on the batch without it.
    if (!run.compute_step())
      continue;
    run.restrict_to_block();
    run.lift_step();
    const Next next = run.next_batch();
    if (next == Next::stop)
      break;
    run.s = next == Next::restart ? 0 : run.s + 1;
  }
  return run.finish(elim, start);
}

} // extern "C"

#endif

} // namespace NORQ_NS
