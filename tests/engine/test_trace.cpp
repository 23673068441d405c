#include <gtest/gtest.h>

#include "engine/build.h"

#if NORQ_INT

#include <functional>
#include <string>
#include <vector>

#include "engine/elimination.h"
#include "engine/f4_loop.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/pools.h"
#include "engine/relative_arrays.h"
#include "engine/trace.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;
using test_session::Slots;

namespace {

// The record of the steps of the F4 loop, driven by hand: a first batch writes three runs over the inputs
// x*y (serial 7) and y^2 (serial 3); replays read them back.
//   run 0: step of degree 3 with rows (x*y) * y pivot and (y^2) * x, entry x^2*z; step of degree 4 with
//          rows (x^2*z) * y and (x*y) * x*z; the loop then ran out of pairs.
//   run 1: no step, the loop stopped with pairs left.
//   run 2: a step selects a polynomial that never entered the basis.
class NQ_SUITE(PairTrace) : public test_session::LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    saved_write = simul_write;
    NQ(want_ignore_simulin) = 0;
    start_relative_arrays();
    simul_write = 1;
    NQ(reset_simulation)();
    record();
    simul_write = 0;
  }
  void TearDown() override {
    trace_replays_pairs = true;
    NQ(want_aggressive) = 0;
    simul_write = 1;
    NQ(reset_simulation)();
    simul_write = saved_write;
    LayoutTest::TearDown();
  }

  // A multiplier: the exponents of a one-term polynomial's monomial.
  static Expos *bare(const Slots &m) { return leading_expos(lm(0, m)); }

  struct Row {
    Dpol *p;
    Slots multiplier; // empty: none
    uint8_t flag;
  };

  // The relative arrays and rows as the selection from the pairs leaves them.
  static void write_selection(const std::vector<Row> &sel, std::vector<Dpol *> *rows) {
    reset_relative_Expos();
    reset_relative_CBoolean();
    rows->clear();
    for (uint32_t j = 0; j < sel.size(); ++j) {
      rows->push_back(sel[j].p);
      set_relative_Expos(j, sel[j].multiplier.empty() ? nullptr : bare(sel[j].multiplier));
      set_relative_CBoolean(j, sel[j].flag);
    }
  }

  void record() {
    Dpol *in[] = {lm(7, {1, 1}), lm(3, {0, 2})};
    std::vector<Dpol *> rows;
    {
      PairTrace t(in, 2);
      EXPECT_FALSE(t.replaying());
      EXPECT_TRUE(t.admit(in[0]));
      EXPECT_TRUE(t.admit(in[1]));
      write_selection({{in[0], {0, 1}, 0}, {in[1], {1}, 1}}, &rows);
      t.selected(3, rows.data(), 2);
      Dpol *e = lm(9, {2, 0, 1});
      EXPECT_TRUE(t.admit(e));
      write_selection({{e, {0, 1}, 0}, {in[0], {1, 0, 1}, 1}}, &rows);
      t.selected(4, rows.data(), 2);
      t.ended();
    }
    {
      PairTrace t(in, 2);
      t.admit(in[0]);
      t.admit(in[1]);
    }
    {
      PairTrace t(in, 2);
      t.admit(in[0]);
      t.admit(in[1]);
      write_selection({{lm(11, {1, 1}), {}, 0}, {in[1], {1}, 1}}, &rows);
      t.selected(3, rows.data(), 2);
      t.ended();
    }
  }

  // A replay's inputs: x*y and y^2 under other serials, y^2 the older.
  std::vector<Dpol *> inputs(uint32_t s0 = 17, uint32_t s1 = 13, Slots m0 = {1, 1}) {
    return {lm(s0, m0), lm(s1, {0, 2})};
  }

  static void rewind() { NQ(reset_simulation)(); }

  // The selection of the step as the replay writes it.
  static std::vector<Row> replayed_selection(PairTrace &t) {
    std::vector<Dpol *> rows(t.step_rows());
    t.select(rows.data());
    std::vector<Row> out;
    for (uint32_t j = 0; j < rows.size(); ++j)
      out.push_back({rows[j], slots(get_relative_Expos(j)), get_relative_CBoolean(j)});
    return out;
  }

  static void expect_rows(const std::vector<Row> &got, const std::vector<Row> &expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t j = 0; j < got.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "row " << j);
      EXPECT_EQ(got[j].p, expected[j].p);
      Slots m = expected[j].multiplier;
      if (!m.empty())
        m.resize(nb_of_variables);
      EXPECT_EQ(got[j].multiplier, m);
      EXPECT_EQ(got[j].flag, expected[j].flag);
    }
  }

  int saved_write = 1;
};

TEST_F(NQ_SUITE(PairTrace), AMatchingReplayTakesEveryStepFromTheRecord) {
  const uint64_t replayed = pair_steps_replayed, left = pair_replays_left;
  std::vector<Dpol *> in = inputs();
  PairTrace t(in.data(), 2);
  ASSERT_TRUE(t.replaying());
  EXPECT_TRUE(t.admit(in[0]));
  EXPECT_TRUE(t.admit(in[1]));
  ASSERT_EQ(t.next_step(), PairTrace::Next::step);
  EXPECT_EQ(t.step_degree(), 3u);
  expect_rows(replayed_selection(t), {{in[0], {0, 1}, 0}, {in[1], {1}, 1}});
  Dpol *e = lm(21, {2, 0, 1});
  EXPECT_TRUE(t.admit(e));
  ASSERT_EQ(t.next_step(), PairTrace::Next::step);
  EXPECT_EQ(t.step_degree(), 4u);
  expect_rows(replayed_selection(t), {{e, {0, 1}, 0}, {in[0], {1, 0, 1}, 1}});
  EXPECT_EQ(t.next_step(), PairTrace::Next::ended);
  EXPECT_TRUE(t.replaying());
  EXPECT_EQ(pair_steps_replayed - replayed, 2u);
  EXPECT_EQ(pair_replays_left, left);
}

TEST_F(NQ_SUITE(PairTrace), ARunThatDiffersAtItsStartKeepsItsPairs) {
  struct Case {
    const char *name;
    std::function<void()> change; // made before the run opens
    uint32_t s0, s1;
    Slots m0;
    uint32_t live;
  } cases[] = {
      {"matching", [] {}, 17, 13, {1, 1}, 2},
      {"other leading monomial", [] {}, 17, 13, {1, 0, 1}, 2},
      {"other age order", [] {}, 13, 17, {1, 1}, 2},
      {"fewer inputs", [] {}, 17, 13, {1, 1}, 1},
      {"replays switched off", [] { trace_replays_pairs = false; }, 17, 13, {1, 1}, 2},
      {"aggressive elimination", [] { NQ(want_aggressive) = 1; }, 17, 13, {1, 1}, 2},
      {"quietness differs from the record", [] { NQ(want_quiet) = 0; }, 17, 13, {1, 1}, 2},
      {"other variables",
       [] {
         // Monomials of another size: the pool cells of the old size are abandoned.
         set_variable_layout(0, 4);
         restore_memory_obj();
       },
       17, 13, {1, 1}, 2},
      {"first block", [] { set_variable_layout(1, 2); }, 17, 13, {1, 1}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    c.change();
    std::vector<Dpol *> in = inputs(c.s0, c.s1, c.m0);
    {
      PairTrace t(in.data(), c.live);
      EXPECT_EQ(t.replaying(), std::string(c.name) == "matching");
    }
    trace_replays_pairs = true;
    NQ(want_aggressive) = 0;
    NQ(want_quiet) = 1;
    if (nb_of_affine_variables != 3) {
      set_variable_layout(0, 3);
      restore_memory_obj();
    }
    set_variable_layout(0, 3);
  }
  // The first batch of a new call forgets the record.
  simul_write = 1;
  rewind();
  simul_write = 0;
  rewind();
  std::vector<Dpol *> in = inputs();
  PairTrace t(in.data(), 2);
  EXPECT_FALSE(t.replaying());
}

// The marks "#" the pair order writes for a host that asks for every message: recorded by entry, and
// written again by a replay in the place of each entry's pair update.
TEST_F(NQ_SUITE(PairTrace), AReplayWritesTheMarksOfThePairOrderInTheirPlace) {
  NQ(want_quiet) = 0;
  simul_write = 1;
  rewind();
  Dpol *in[] = {lm(7, {1, 1}), lm(3, {0, 2})};
  std::vector<Dpol *> rows;
  {
    PairTrace t(in, 2);
    t.admit(in[0]);
    t.admit(in[1]);
    t.printed(2);
    write_selection({{in[0], {0, 1}, 0}, {in[1], {1}, 1}}, &rows);
    t.selected(3, rows.data(), 2);
    t.admit(lm(9, {2, 0, 1}));
    t.printed(1);
    t.ended();
  }
  simul_write = 0;
  rewind();
  std::vector<Dpol *> again = inputs();
  PairTrace t(again.data(), 2);
  ASSERT_TRUE(t.replaying());
  std::vector<std::string> written;
  auto entry = [&](Dpol *h) {
    test_host::clear();
    EXPECT_TRUE(t.admit(h));
    t.reprint();
    written.push_back(test_host::captured());
  };
  entry(again[0]);
  entry(again[1]);
  ASSERT_EQ(t.next_step(), PairTrace::Next::step);
  replayed_selection(t);
  entry(lm(21, {2, 0, 1}));
  EXPECT_EQ(written, (std::vector<std::string>{"", "##", "#"}));
  NQ(want_quiet) = 1;
}

TEST_F(NQ_SUITE(PairTrace), EntriesThatDifferFromTheRecordEndTheReplay) {
  struct Case {
    const char *name;
    std::vector<Slots> entries; // the step's entries, in order
    size_t taken;               // of them, those that follow the record
  } cases[] = {
      {"other entry", {{1, 0, 2}}, 0},
      {"entry missing", {}, 0},
      {"entry beyond the record", {{2, 0, 1}, {0, 0, 3}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rewind();
    const uint64_t left = pair_replays_left;
    std::vector<Dpol *> in = inputs();
    PairTrace t(in.data(), 2);
    ASSERT_TRUE(t.replaying());
    t.admit(in[0]);
    t.admit(in[1]);
    ASSERT_EQ(t.next_step(), PairTrace::Next::step);
    replayed_selection(t);
    bool followed = true;
    for (size_t i = 0; i < c.entries.size() && followed; ++i) {
      followed = t.admit(lm(30 + static_cast<uint32_t>(i), c.entries[i]));
      EXPECT_EQ(followed, i < c.taken) << "entry " << i;
    }
    if (followed) {
      EXPECT_EQ(t.next_step(), PairTrace::Next::leave);
    }
    // What the loop rebuilds its pairs from: the inputs, the step begun and its entries taken.
    EXPECT_EQ(t.entries().size(), 2 + c.taken);
    EXPECT_EQ(t.entries()[1], in[1]);
    ASSERT_EQ(t.marks().size(), 1u);
    EXPECT_EQ(t.marks()[0].degree, 3u);
    EXPECT_EQ(t.marks()[0].first, 2u);
    t.leave();
    EXPECT_FALSE(t.replaying());
    EXPECT_EQ(pair_replays_left - left, 1u);
  }
}

TEST_F(NQ_SUITE(PairTrace), RecordsThatStopShortOrNameStrangersAreNotFollowedToTheEnd) {
  std::vector<Dpol *> in = inputs();
  {
    PairTrace run0(in.data(), 2);
    EXPECT_TRUE(run0.replaying());
  }
  {
    // The loop stopped with pairs left: the replay follows the inputs, then goes back to the pairs.
    PairTrace run1(in.data(), 2);
    ASSERT_TRUE(run1.replaying());
    run1.admit(in[0]);
    run1.admit(in[1]);
    EXPECT_EQ(run1.next_step(), PairTrace::Next::leave);
  }
  {
    PairTrace run2(in.data(), 2);
    EXPECT_FALSE(run2.replaying());
  }
  PairTrace beyond(in.data(), 2);
  EXPECT_FALSE(beyond.replaying()) << "no fourth run was recorded";
}

} // namespace

#endif
