// The F4 main loop and the modular groebner entry point.
#include "engine/f4_loop.h"

#include <cstdlib>

#include "engine/basis.h"
#include "engine/coeffs.h"
#include "engine/elimination.h"
#include "engine/entry_checks.h"
#include "engine/f4_loop_int.h"
#include "engine/hash_table.h"
#include "engine/matrix.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/pools.h"
#include "engine/recorder.h"
#include "engine/relative_arrays.h"
#include "engine/results.h"
#include "engine/row_arith.h"
#include "engine/symbolic.h"
#include "engine/trace.h"
#include "engine/zones.h"

namespace NORQ_NS {

int want_mingbasis_strong = 1;
int aggressive_tab[aggressive_tab_size] = {};

extern "C" {
int NQ(want_ignore_cste) = 0;
int NQ(want_very_quiet) = 1;
int NQ(want_ignore_simulin) = 0;
}

namespace {

// Largest degree of a step: every monomial formed must fit its exponent slots.
constexpr uint32_t max_step_degree = Traits::max_input_exponent;
// The loop runs at most this many steps.
constexpr uint32_t max_steps = 1000000000;

inline const Expos *lm(const Dpol *p) { return p->monomials[0] + 1; }

// Order of the inputs: decreasing degree of the leading monomial, then increasing leading monomial
// (comp_Expos), then decreasing serial. True when a must come after b.
bool input_after(const Dpol *a, const Dpol *b) {
  const uint32_t da = TotalDegree(lm(a)), db = TotalDegree(lm(b));
  if (da != db)
    return da < db;
  if (int c = comp_Expos(lm(a), lm(b)))
    return c > 0;
  return a->serial < b->serial;
}

// Shell sort of the inputs (gaps count/2 halved down to 1, insertion by gap).
void sort_inputs(Dpol **p, uint32_t n) {
  for (uint32_t gap = n / 2; gap > 0; gap /= 2)
    for (uint32_t i = gap; i < n; ++i)
      for (int64_t j = int64_t{i} - gap; j >= 0 && input_after(p[j], p[j + gap]); j -= gap) {
        Dpol *t = p[j];
        p[j] = p[j + gap];
        p[j + gap] = t;
      }
}

// The rows of a step are written into the reductor table after its len reductors.
inline void check_row_room(uint32_t len, uint64_t rows) {
  if (uint64_t{len} + rows >= norq_max_index)
    NQ(Fatal)
  ("Not enough room for the rows of the step in the table of reductors (MAX_INDEX=%u) !\n", norq_max_index);
}

// Rows of one group of pairs sharing an lcm: without multiplier first, then with one; each kind by
// increasing serial. The multipliers move with their rows.
bool row_after(const Dpol *a, const Expos *ma, const Dpol *b, const Expos *mb) {
  if ((ma == nullptr) != (mb == nullptr))
    return ma != nullptr;
  return a->serial > b->serial;
}

void sort_group(Dpol **rows, uint32_t g) {
  for (uint32_t gap = g / 2; gap > 0; gap /= 2)
    for (uint32_t i = gap; i < g; ++i)
      for (int64_t j = int64_t{i} - gap;
           j >= 0 && row_after(rows[j], get_relative_Expos(static_cast<uint32_t>(j)), rows[j + gap],
                               get_relative_Expos(static_cast<uint32_t>(j + gap)));
           j -= gap) {
        Dpol *t = rows[j];
        rows[j] = rows[j + gap];
        rows[j + gap] = t;
        swap_relative_Expos(static_cast<uint32_t>(j), static_cast<uint32_t>(j + gap));
      }
}

// Selects the rows of the step of degree d from the head of the pair list into rows[0 ..]. Pairs with
// one lcm form a group; a polynomial met twice in a group is one row; the first row of each sorted group
// is its pivot. Returns the number of rows; *list becomes the first pair not consumed.
uint32_t select_rows(Crit **list, uint32_t d, Dpol **rows, uint32_t len) {
  reset_relative_Expos();
  reset_relative_Indexes();
  reset_relative_Crit();
  reset_relative_CBoolean();
  uint32_t total = 0;
  uint32_t consumed = 0;
  Crit *p = *list;
  while (p != nullptr && p->degree == d) {
    const Expos *L = p->lcm;
    Dpol **group = rows + total;
    uint32_t g = 0;
    auto add_row = [&](Dpol *f, Expos *m) {
      check_row_room(len, uint64_t{total} + g);
      group[g] = f;
      set_relative_Expos(g, m);
      set_relative_CBoolean(g, 1);
      set_relative_Indexes(g, f->serial);
      ++g;
    };
    // A polynomial already in the group is not added again; its multiplier goes back to the pool.
    auto join = [&](Dpol *f, Expos *m) {
      for (uint32_t r = 0; r < g; ++r)
        if (get_relative_Indexes(r) == f->serial) {
          NQ(kill_Expos)(m);
          return;
        }
      add_row(f, m);
    };
    set_relative_Crit(consumed++, p);
    add_row(p->p1, p->mult1);
    add_row(p->p2, p->mult2);
    Crit *q = p->next;
    while (q != nullptr && q->degree == d && eq_Expos(q->lcm, L) && limit_crit_pairs(total)) {
      set_relative_Crit(consumed++, q);
      join(q->p1, q->mult1);
      q->p1 = nullptr;
      join(q->p2, q->mult2);
      q->p2 = nullptr;
      q = q->next;
    }
    sort_group(group, g);
    set_relative_CBoolean(0, 0);
    add_relative_CBoolean(g);
    add_relative_Expos(g);
    total += g;
    p = q;
    if (p != nullptr && p->degree == d && !limit_crit_pairs(total))
      break;
  }
  *list = p;
  // The consumed cells go back to the pool; their monomials stay with the rows.
  for (uint32_t i = 0; i < consumed; ++i)
    kill_Crit_cell(get_relative_Crit(i));
  reset_relative_Expos();
  reset_relative_CBoolean();
  return total;
}

// Basis statistics of a step: entries made by the steps whose leading monomial has degree 1 to 4.
[[maybe_unused]] void step_statistics(Dpol *const *basis, uint32_t n) {
  int c[5] = {};
  for (uint32_t i = 0; i < n; ++i)
    if (basis[i]->new_element) {
      const uint32_t deg = TotalDegree(lm(basis[i]));
      if (deg >= 1 && deg <= 4)
        ++c[deg];
    }
  NQ(Stderr)("{%d", c[1]);
  NQ(Stderr)(",%d", c[2]);
  NQ(Stderr)(",%d", c[3]);
  NQ(Stderr)(",%d", c[4]);
  NQ(Stderr)("}");
}

// Minimal basis of results[0 .. n-1], packed to the front; returns its size.
uint32_t minimal_basis(Dpol **results, uint32_t n) {
  // First pass, from the last: an entry goes unless a later kept entry's LM divides its LM.
  int64_t w = int64_t{n} - 1;
  for (int64_t k = int64_t{n} - 1; k >= 0; --k) {
    const uint32_t kept = static_cast<uint32_t>(int64_t{n} - w - 1);
    if (!is_reducible(results[k], results + w + 1, kept))
      results[w--] = results[k];
  }
  const uint32_t kept = static_cast<uint32_t>(int64_t{n} - w - 1);
  for (uint32_t i = 0; i < kept; ++i)
    results[i] = results[w + 1 + i];
  // Second pass, from the first: an entry goes when an earlier staying entry's LM divides its LM.
  uint32_t m = 0;
  for (uint32_t i = 0; i < kept; ++i)
    if (!is_reducible(results[i], results, m))
      results[m++] = results[i];
  return m;
}

// Final inter-reduction of the minimal basis, dehomogenised; returns the size of the reduced basis. With
// steps_start, the zone 2 mark taken before the first step, the reduced basis is written over what the
// steps left there: every polynomial a step made is dead once the matrix of the basis is reduced, and the
// copy beside them would double the basis at the process's peak.
uint32_t inter_reduce(Dpol **results, uint32_t m, Dpol **table, uint32_t len, const ZoneMark *steps_start) {
  Dpol **rows = table + len;
  reset_relative_Expos();
  reset_relative_Indexes();
  reset_relative_Crit();
  reset_relative_CBoolean();
  check_row_room(len, m);
  uint32_t room = norq_max_index - len - m;
  const uint32_t homogenising = nb_of_affine_variables;
  for (uint32_t k = 0; k < m; ++k) {
    Dpol *b = results[k];
    for (uint32_t t = 0; t < b->n; ++t)
      NQ(ranger_Expos)(b->monomials[t] + 1, 0, homogenising);
    set_hash(b);
    rows[k] = b;
    set_relative_CBoolean(k, 1);
    set_relative_Expos(k, nullptr);
    set_relative_Indexes(k, b->serial);
  }
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  if (!NQ(want_quiet))
    NQ(Output)("[<-]");
  NQ(Stderr)("Mingbasis2\n");
  use_strong_order = 1;
  NQ(want_ignore_simulin) = 1;
  results_over_zone2 = steps_start;
  symbolic_reduction(m, results, m, rows, &room, 0);
  results_over_zone2 = nullptr;
  NQ(want_ignore_simulin) = 0;
  NQ(restore_GC_state)(&mark);
  for (uint32_t k = 0; k < room; ++k)
    results[k] = rows[k];
  return room;
}

// The pair list of a replay that stops following its record: the inputs, and the steps marked so far with
// their entries, as the loop would have kept it. Each step took every pair of its degree, the lowest; the
// basis is rebuilt along the way in results, *n its size.
Crit *pairs_of_entries(PairTrace &pairs, Dpol **results, uint32_t *n) {
  pairs.leave();
  // The marks of the pair order for these entries were written from the record.
  pair_order_silent = true;
  const auto &entries = pairs.entries();
  const auto &marks = pairs.marks();
  const uint32_t count = static_cast<uint32_t>(entries.size());
  Crit *list = nullptr;
  uint32_t size = 0;
  auto enter = [&](uint32_t i) {
    Dpol *h = entries[i];
    if (size > 0)
      list = update_pairs(list, h, results, size);
    size = updatF(size > 0 ? lm(h) : nullptr, h, results, size, basis_capacity);
  };
  const uint32_t inputs_end = marks.empty() ? count : marks[0].first;
  for (uint32_t i = 0; i < inputs_end; ++i)
    enter(i);
  for (size_t s = 0; s < marks.size(); ++s) {
    while (list != nullptr && list->degree == marks[s].degree)
      list = kill_deep_Crit(list);
    const uint32_t end = s + 1 < marks.size() ? marks[s + 1].first : count;
    for (uint32_t i = marks[s].first; i < end; ++i)
      enter(i);
  }
  pair_order_silent = false;
  *n = size;
  return list;
}

} // namespace

uint32_t constant_result(Dpol **results, uint32_t n, Dpol *h) {
  if (NQ(want_ignore_cste)) {
    if (n >= basis_capacity)
      NQ(Fatal)("Not enough memory to store the result (base) !%s", "\n");
    NQ(Stderr)("!");
    results[n] = h;
    return n + 1;
  }
  results[0] = h;
  NQ(Infos)("\n#C Dimension: -1, Degree: -1\n");
  return 1;
}

// Over 100 lines: the input set-up, the degree steps and the wrap-up share the pair set and the replay state.
uint32_t f4_loop(Dpol **inputs, uint32_t count, Dpol **results, double *time, double start, bool *constant) {
  *constant = false;
  for (uint32_t i = 0; i < count; ++i)
    inputs[i]->input_mark = 1;
  // A polynomial without terms adds nothing to the ideal: such inputs go to the end, unsorted.
  uint32_t live = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (inputs[i]->n != 0) {
      Dpol *t = inputs[live];
      inputs[live++] = inputs[i];
      inputs[i] = t;
    }
  sort_inputs(inputs, live);
  for (uint32_t i = 0; i < live; ++i)
    set_hash(inputs[i]);

  const char *verbose_text = std::getenv("VERBOSE");
  const uint32_t verbose =
      verbose_text != nullptr ? static_cast<uint32_t>(std::strtol(verbose_text, nullptr, 10)) : 0;

  // Zone 2 receives the polynomials of the steps from here on. The integer build's driver says whether its
  // caller keeps any of them.
  const ZoneMark steps_start = mark_of(zone_2);
#if NORQ_INT
  const ZoneMark *reusable_steps = steps_disposable ? &steps_start : nullptr;
#else
  const ZoneMark *reusable_steps = &steps_start;
#endif

  uint32_t n = 0;
  Crit *list = nullptr;
  PairTrace pairs(inputs, live);
  // The pairs of entry h with the basis; a replay only writes the marks the first batch's update wrote.
  auto update = [&](Dpol *h) {
    if (pairs.replaying()) {
      pairs.reprint();
      return;
    }
    const uint64_t marks = pair_order_marks;
    list = update_pairs(list, h, results, n);
    pairs.printed(pair_order_marks - marks);
  };
  for (uint32_t i = 0; i < live; ++i) {
    Dpol *h = inputs[i];
    monic_d(h);
    pairs.admit(h);
    if (i > 0)
      update(h);
    n = updatF(i > 0 ? lm(h) : nullptr, h, results, n, basis_capacity);
  }

  Dpol **table = static_cast<Dpol **>(NQ(alloc)(uint64_t{norq_max_index} * sizeof(Dpol *)));
  uint32_t len = 0;
  start_relative_arrays();
  reductors(table, &len, results, n, norq_max_index);

  // A replay follows its record while it can; the pairs then give the steps.
  auto more_steps = [&] {
    if (pairs.replaying()) {
      const PairTrace::Next next = pairs.next_step();
      if (next != PairTrace::Next::leave)
        return next == PairTrace::Next::step;
      list = pairs_of_entries(pairs, results, &n);
    }
    return list != nullptr && list->degree <= Dlim;
  };
  uint32_t step = 1;
  bool running = more_steps();
  while (running) {
    if (NQ(stop_immediately)())
      break;
    const uint32_t d = pairs.replaying() ? pairs.step_degree() : list->degree;
    if (d > max_step_degree)
      NQ(Fatal)("You should recompile with BIGNNI=1 (degree =%u)\n", d);
    if (!NQ(want_very_quiet) || want_pipe2)
      NQ(Infos)("[%u]", d);

    Dpol **rows = table + len;
    uint32_t total;
    if (pairs.replaying()) {
      total = pairs.step_rows();
      if (total > 0)
        check_row_room(len, total - 1);
      pairs.select(rows);
    } else {
      total = select_rows(&list, d, rows, len);
      pairs.selected(d, rows, total);
    }
    uint32_t m = norq_max_index - len - total;

    ZoneMark mark;
    NQ(save_GC_state)(&mark);
    bypass_linear_algebra = 0;
    // The integer build reads the table up to degree 999 only.
    constexpr uint32_t table_degrees = Traits::is_int ? aggressive_tab_size - 2 : aggressive_tab_size - 1;
    NQ(want_aggressive2) =
        NQ(want_aggressive) && d <= table_degrees ? aggressive_tab[d] : static_cast<int>(norq_max_index);
#if NORQ_INT
    // A replay leaves out the rows the first batch saw vanish: neither their terms nor the reducers only
    // they need enter the matrix.
    uint32_t dropped = 0;
    if (const uint32_t *drop = open_matrix_trace(total, &dropped))
      for (uint32_t i = 0; i < dropped; ++i)
        rows[drop[i]] = nullptr;
#endif
    symbolic_reduction(total, table, len, rows, &m, 0);
#if NORQ_INT
    close_matrix_trace();
#endif
    NQ(restore_GC_state)(&mark);

    if (verbose != 0 && verbose == d) {
      NQ(Output)("\n");
      for (uint32_t k = 0; k < m; ++k) {
        if (rows[k]->new_element)
          NQ(Output)("Base ");
        NQ(see_Dpol)(rows[k]);
        NQ(Output)("\n");
      }
    }

    for (uint32_t k = 0; k < m; ++k) {
      Dpol *h = rows[k];
      if (!h->new_element)
        continue;
      if (is_null_Expos(lm(h))) {
        *constant = true;
        const uint32_t result_count = constant_result(results, n, h);
        if (time != nullptr)
          *time = NQ(cpu)() - start;
        return result_count;
      }
      if (!pairs.admit(h))
        list = pairs_of_entries(pairs, results, &n);
      update(h);
      n = updatF(lm(h), h, results, n, basis_capacity);
    }
    reductors(table, &len, rows, m, norq_max_index);
    if constexpr (!Traits::is_int)
      step_statistics(results, n);

    running = more_steps() && ++step <= max_steps;
  }
  if (!pairs.replaying() && (list == nullptr || list->degree > Dlim))
    pairs.ended();

#if NORQ_INT
  if (want_eliminated)
    n = restriction(results, n);
#endif
  NQ(Infos)("\n");
  uint32_t m = minimal_basis(results, n);
  if (!NQ(want_very_quiet))
    NQ(Output_string)("\n");
  if (!NQ(want_quiet))
    NQ(Output)("Collect %u pols\n", m);

  if (!NQ(stop_immediately)() && want_mingbasis_strong)
    m = inter_reduce(results, m, table, len, reusable_steps);

  if (time != nullptr)
    *time = NQ(cpu)() - start;
  NQ(info_count_lzw)();
  return NQ(stop_immediately)() ? 0 : m;
}

extern "C" {

#if !NORQ_INT
int NQ(groebner)(Dpol **inputs, uint32_t count, Dpol **results, int strong, int block, double *time, int bk0,
                 int pas0, int elim, sNORQ_Comp_Desc *descriptor) {
  (void)bk0;
  (void)pas0;
  record_groebner(inputs, count, results, strong, block, elim, descriptor);
  check_groebner_arguments(inputs, count, results);
  sNORQ_Comp_Desc none = {};
  const sNORQ_Comp_Desc *desc = descriptor != nullptr ? descriptor : &none;
  restore_memory_obj();
  want_mingbasis_strong = 1;
  nb_of_renormed = 0;
  want_automatique = 0;
  if (desc->_memory != 0)
    enlarge_block_tables(desc->_memory);
  if (desc->_index != 0) {
    set_max_index(desc->_index);
    new_current_Table();
  }
  const double start = NQ(cpu)();
  uint32_t found = 0;
  if (count != 0) {
    bool constant;
    found = f4_loop(inputs, count, results, time, start, &constant);
  }
  // Blocks beyond the variables eliminate them all (and are not read past the exponents).
  auto clamp = [](uint32_t b) { return b < nb_of_affine_variables ? b : nb_of_affine_variables; };
  if (block != 0) {
    const uint32_t saved = var_second_block;
    var_second_block = clamp(static_cast<uint32_t>(block));
    found = restriction(results, found);
    var_second_block = saved;
  }
  if (elim != 0)
    found = restriction(results, found);
  return static_cast<int>(found);
}
#endif
// The integer build's groebner entry is the multi-modular driver (engine/driver.cpp).

} // extern "C"

} // namespace NORQ_NS
