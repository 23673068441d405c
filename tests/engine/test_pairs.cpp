#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/basis.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/pairs.h"
#include "engine/pools.h"
#include "engine/zones.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

using test_session::Slots;

// Cells a pool hands out before it carves a new block: its free list and the unlinked rest of its block.
size_t free_cells(void *list, const UnlinkedCells &unlinked, size_t cell_size) {
  size_t k = static_cast<size_t>(unlinked.end - unlinked.next) / cell_size;
  for (void *c = list; c != nullptr; c = *static_cast<void **>(c))
    ++k;
  return k;
}
size_t free_expos() { return free_cells(free_list_Expos, unlinked_Expos, sz_Expos); }
size_t free_crit() { return free_cells(free_list_Crit, unlinked_Crit, Crit_cell_size); }

class NQ_SUITE(Pairs) : public test_session::LayoutTest {
protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // One block of each pool, so that free-list lengths measure what the pair code takes and gives.
    NQ(kill_Expos)(NQ(new_Expos)());
    kill_Crit_cell(new_Crit_cell());
    init_Objet_Crit();
  }
  void TearDown() override {
    z_Crit = nullptr;
    LayoutTest::TearDown();
  }

  // A new variable layout changes the monomial size: the cells of the old size are abandoned.
  static void relayout(uint32_t first_block, uint32_t vars) {
    set_variable_layout(first_block, vars - first_block);
    restore_memory_obj();
    NQ(kill_Expos)(NQ(new_Expos)());
    kill_Crit_cell(new_Crit_cell());
  }

  // A bare vector from the pool.
  static Expos *bare(const Slots &m) {
    Expos *e = NQ(new_Expos)();
    set_null_Expos(e);
    for (uint32_t s = 0; s < m.size(); ++s)
      NQ(ranger_Expos)(e, m[s], s);
    return e;
  }

  static Slots full(Slots m) {
    m.resize(nb_of_variables);
    return m;
  }

  // "a-b c-d": the serials of each pair of the list.
  static std::string describe(const Crit *c) {
    std::string s;
    for (; c != nullptr; c = c->next)
      s += (s.empty() ? "" : " ") + std::to_string(c->p1->serial) + "-" + std::to_string(c->p2->serial);
    return s;
  }

  // A pair made by hand for the order tests; p1 and p2 only carry the serial that names the pair.
  Crit *pair(uint32_t degree, const Slots &lcm, std::optional<Slots> mult1, uint32_t name) {
    Crit *c = NQ(new_Crit)();
    c->degree = degree;
    c->lcm = bare(lcm);
    c->mult1 = mult1 ? bare(*mult1) : nullptr;
    c->mult2 = nullptr;
    c->p1 = c->p2 = lm(name, {});
    c->next = nullptr;
    return c;
  }
  static Crit *chain(std::vector<Crit *> v) {
    for (size_t i = 0; i + 1 < v.size(); ++i)
      v[i]->next = v[i + 1];
    if (!v.empty())
      v.back()->next = nullptr;
    return v.empty() ? nullptr : v.front();
  }
};

TEST_F(NQ_SUITE(Pairs), MakeCrit1FillsLcmDegreeAndMultipliers) {
  struct Case {
    Slots p, q;
    bool made;
    Slots lcm;
    uint32_t degree;
    Slots mult1, mult2; // empty: none
  };
  const Case cases[] = {
      {{2, 1}, {1, 3}, true, {2, 3, 0, 0}, 5, {0, 2, 0, 0}, {1, 0, 0, 0}},
      {{1}, {2, 1}, true, {2, 1, 0, 0}, 3, {1, 1, 0, 0}, {}},
      {{0, 1, 0, 1}, {1}, true, {1, 1, 0, 1}, 3, {1, 0, 0, 0}, {0, 1, 0, 1}}, // the homogenising slot counts
      {{0, 0, 2}, {0, 0, 2}, true, {0, 0, 2, 0}, 2, {}, {}},
      {{}, {}, false, {}, 0, {}, {}}, // lcm 1: degree 0 is outside the window
  };
  uint32_t serial = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << serial);
    Dpol *p = lm(serial++, c.p), *q = lm(serial++, c.q);
    const size_t expos_before = free_expos(), crit_before = free_crit();
    Crit *k = NQ(make_Crit1)(p, q);
    ASSERT_EQ(k != nullptr, c.made);
    if (k != nullptr) {
      EXPECT_EQ(k->degree, c.degree);
      EXPECT_EQ(slots(k->lcm), c.lcm);
      EXPECT_EQ(slots(k->mult1), c.mult1);
      EXPECT_EQ(slots(k->mult2), c.mult2);
      EXPECT_EQ(k->p1, p);
      EXPECT_EQ(k->p2, q);
      k->next = nullptr;
      EXPECT_EQ(kill_deep_Crit(k), nullptr);
    }
    // Every monomial and cell taken went back.
    EXPECT_EQ(free_expos(), expos_before);
    EXPECT_EQ(free_crit(), crit_before);
  }
}

TEST_F(NQ_SUITE(Pairs), GenerateCritPutsTheOlderFirstAndReversesTheBasis) {
  Dpol *basis[] = {lm(1, {1}), lm(5, {0, 1}), lm(3, {0, 0, 1}), lm(7, {})};
  Dpol *h = lm(4, {1, 1});
  EXPECT_EQ(NQ(generate_Crit)(h, basis, 0), nullptr);
  EXPECT_EQ(NQ(generate_Crit)(h, basis, -2), nullptr);
  Crit *list = NQ(generate_Crit)(h, basis, 4);
  EXPECT_EQ(describe(list), "4-7 3-4 4-5 1-4");
  kill_all_Crit(list);

  // Two constants make no pair; the list skips it.
  Dpol *one = lm(9, {});
  list = NQ(generate_Crit)(one, basis, 4);
  EXPECT_EQ(describe(list), "3-9 5-9 1-9");
  kill_all_Crit(list);
}

TEST_F(NQ_SUITE(Pairs), CompCritOrdersByDegreeLcmThenFirstMultiplier) {
  // Over x, y, z with no first block the lcms of one degree compare in reverse lexicographic order.
  struct Case {
    uint32_t dx;
    Slots lx;
    std::optional<Slots> mx;
    uint32_t dy;
    Slots ly;
    std::optional<Slots> my;
    int expected;
    const char *output; // when not quiet
  };
  const Case cases[] = {
      {2, {2}, {}, 3, {1, 2}, {}, -1, ""},               // lower degree first
      {3, {1, 2}, {}, 2, {2}, {}, 1, ""},                // degree compared unsigned
      {2, {1, 1}, {}, 2, {0, 0, 2}, {}, -1, ""},         // x*y greater than z^2: first
      {2, {0, 0, 2}, {}, 2, {1, 1}, {}, 1, ""},          //
      {2, {1, 1}, {{1}}, 2, {1, 1}, {}, -1, ""},         // a missing first multiplier goes last
      {2, {1, 1}, {}, 2, {1, 1}, {{1}}, 1, "#"},         // ... and says so
      {2, {1, 1}, {}, 2, {1, 1}, {}, 0, ""},             //
      {2, {1, 1}, {{1}}, 2, {1, 1}, {{0, 1}}, -1, ""},   // larger first multiplier first
      {2, {1, 1}, {{0, 1}}, 2, {1, 1}, {{1}}, 1, ""},    //
      {2, {1, 1}, {{0, 1}}, 2, {1, 1}, {{0, 1}}, 0, ""}, // equal keys
      {3, {1, 1, 0, 1}, {}, 3, {1, 1, 1}, {}, 1, ""},    // the homogenising slot is the last revlex slot
  };
  for (int quiet = 0; quiet <= 1; ++quiet) {
    NQ(want_quiet) = quiet;
    int k = 0;
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "case " << k++ << " quiet " << quiet);
      Crit *x = pair(c.dx, c.lx, c.mx, 1), *y = pair(c.dy, c.ly, c.my, 2);
      test_host::clear();
      EXPECT_EQ(comp_Crit(x, y), c.expected);
      EXPECT_EQ(test_host::captured(), quiet ? "" : c.output);
      kill_deep_Crit(x);
      kill_deep_Crit(y);
    }
  }
}

// The merge sort of the pair list as a plain procedure on a vector: passes of run length 1, 2, 4, ...,
// each merging neighbouring runs with the head of the second run first on a tie.
std::vector<Crit *> reference_sort(std::vector<Crit *> v, Crit_order cmp) {
  for (size_t n = 1; n < v.size(); n += n) {
    std::vector<Crit *> out;
    for (size_t k = 0; k < v.size(); k += 2 * n) {
      size_t a = k, ae = std::min(k + n, v.size()), b = ae, be = std::min(k + 2 * n, v.size());
      while (a < ae && b < be)
        out.push_back(cmp(v[a], v[b]) < 0 ? v[a++] : v[b++]);
      out.insert(out.end(), v.begin() + a, v.begin() + ae);
      out.insert(out.end(), v.begin() + b, v.begin() + be);
    }
    v = out;
  }
  return v;
}

TEST_F(NQ_SUITE(Pairs), TrierCritPutsTheLaterRunFirstOnTies) {
  // Equal keys: every merge takes the second run's head first, so the list comes out reversed.
  for (uint32_t count : {2u, 3u, 4u, 5u, 7u}) {
    std::vector<Crit *> v;
    std::string reversed;
    for (uint32_t i = 1; i <= count; ++i) {
      v.push_back(pair(2, {1, 1}, {{1}}, i));
      reversed = std::to_string(i) + "-" + std::to_string(i) + (i == 1 ? "" : " ") + reversed;
    }
    const size_t crit_before = free_crit();
    Crit *sorted = trier_Crit(chain(v), comp_Crit);
    EXPECT_EQ(describe(sorted), reversed) << count;
    EXPECT_EQ(free_crit(), crit_before); // the head cell went back
    kill_all_Crit(sorted);
  }
  EXPECT_EQ(trier_Crit(nullptr, comp_Crit), nullptr);
  Crit *one = pair(2, {1, 1}, {}, 1);
  EXPECT_EQ(trier_Crit(one, comp_Crit), one);
  EXPECT_EQ(one->next, nullptr);
  kill_deep_Crit(one);
}

TEST_F(NQ_SUITE(Pairs), TrierCritFollowsTheBottomUpMergeOnRandomLists) {
  const uint32_t seed = 20240611;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  for (int round = 0; round < 60; ++round) {
    const uint32_t count = 1 + rng() % 40;
    std::vector<Crit *> v;
    for (uint32_t i = 1; i <= count; ++i) {
      // Few distinct keys, so that ties are frequent.
      const uint32_t d = 2 + rng() % 2;
      Slots l = rng() % 2 ? Slots{d - 1, 1} : Slots{0, d};
      std::optional<Slots> m;
      if (rng() % 3)
        m = rng() % 2 ? Slots{1} : Slots{0, 1};
      v.push_back(pair(d, l, m, i));
    }
    const std::vector<Crit *> expected = reference_sort(v, comp_Crit);
    Crit *sorted = trier_Crit(chain(v), comp_Crit);
    std::vector<Crit *> got;
    for (Crit *c = sorted; c != nullptr; c = c->next)
      got.push_back(c);
    ASSERT_EQ(got, expected) << "round " << round;
    kill_all_Crit(sorted);
  }
}

TEST_F(NQ_SUITE(Pairs), UpdatDKeepsExistingPairsAheadOnTies) {
  struct Case {
    std::vector<uint32_t> a_degrees, b_degrees; // the name of a pair is 10 + index (a) or 20 + index (b)
    const char *expected;
  };
  const Case cases[] = {
      {{}, {}, ""},
      {{2, 3}, {}, "10-10 11-11"},
      {{}, {2, 4}, "20-20 21-21"},
      {{2, 3}, {2, 4}, "20-20 10-10 11-11 21-21"},
      {{5}, {2, 3}, "20-20 21-21 10-10"},
      {{2, 2}, {2}, "20-20 10-10 11-11"},
  };
  for (const Case &c : cases) {
    std::vector<Crit *> a, b;
    for (size_t i = 0; i < c.a_degrees.size(); ++i)
      a.push_back(pair(c.a_degrees[i], {c.a_degrees[i]}, {}, 10 + uint32_t(i)));
    for (size_t i = 0; i < c.b_degrees.size(); ++i)
      b.push_back(pair(c.b_degrees[i], {c.b_degrees[i]}, {}, 20 + uint32_t(i)));
    Crit *merged = updatD(chain(a), chain(b));
    EXPECT_EQ(describe(merged), c.expected);
    kill_all_Crit(merged);
  }
}

TEST_F(NQ_SUITE(Pairs), Crit2DropsThePairsTheNewLeadingMonomialMakesRedundant) {
  // t = x*y (homogenising slot 0) against pairs (f, g).
  struct Case {
    Slots f, g;
    bool redundant;
  };
  const Case cases[] = {
      {{2}, {0, 2}, true},           // t divides x^2 y^2 and shares it with neither
      {{2, 1}, {0, 0, 1}, true},     // x^2 y z
      {{2}, {0, 1}, false},          // lcm(t, x^2) is the lcm x^2 y
      {{0, 0, 1}, {1}, false},       // t does not divide x z
      {{2}, {0, 1, 0, 1}, true},     // the homogenising slot takes part: lcm x^2 y h
      {{2, 0, 0, 1}, {0, 2}, true},  // x^2 y^2 h
      {{1, 0, 0, 1}, {0, 1}, false}, // lcm x y h: lcm(t, y) = x y, lcm(t, x h) = x y h = lcm
  };
  const Expos *t = leading_expos(lm(100, {1, 1}));
  std::vector<Dpol *> polys;
  for (const Case &c : cases) {
    polys.push_back(lm(uint32_t(polys.size() + 1), c.f));
    polys.push_back(lm(uint32_t(polys.size() + 1), c.g));
  }
  const size_t expos_before = free_expos();
  std::vector<Crit *> v;
  std::string kept;
  uint32_t serial = 1;
  for (const Case &c : cases) {
    Dpol *f = polys[serial - 1], *g = polys[serial];
    Crit *k = NQ(make_Crit1)(f, g);
    ASSERT_NE(k, nullptr);
    v.push_back(k);
    const bool expected = c.redundant;
    EXPECT_EQ(crit2(t, k->lcm, leading_expos(f), leading_expos(g)), expected ? 1 : 0) << serial;
    if (!expected)
      kept += (kept.empty() ? "" : " ") + std::to_string(serial) + "-" + std::to_string(serial + 1);
    serial += 2;
  }
  Crit *list = crit2onLPC(t, chain(v));
  EXPECT_EQ(describe(list), kept);
  kill_all_Crit(list);
  EXPECT_EQ(free_expos(), expos_before); // the dropped pairs gave their monomials back
  EXPECT_EQ(crit2onLPC(t, nullptr), nullptr);
}

TEST_F(NQ_SUITE(Pairs), DisjointTestsCoprimalityOutsideTheHomogenisingSlot) {
  struct Case {
    uint32_t vars; // number of variables; the homogenising slot is slot `vars`
    Slots a, b;
    int disjoint;
  };
  const Case cases[] = {
      {3, {1}, {0, 1}, 1},
      {3, {1, 0, 0, 2}, {0, 1, 0, 1}, 1}, // both carry the homogenising variable
      {3, {1, 1}, {0, 1, 1}, 0},
      {3, {}, {0, 0, 1}, 1},
      {3, {0, 0, 3}, {0, 0, 1, 1}, 0},
      // Nine variables: the homogenising slot lies in the second word of the modular build.
      {9, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 1},
      {9, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 0},
      {9, {0, 0, 0, 0, 0, 0, 0, 5}, {1, 0, 0, 0, 0, 0, 0, 1}, 0},
  };
  uint32_t serial = 1;
  for (const Case &c : cases) {
    relayout(0, c.vars);
    Crit *k = NQ(make_Crit1)(lm(serial, c.a), lm(serial + 1, c.b));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Disjoint(k), c.disjoint) << "case " << serial / 2;
    kill_deep_Crit(k);
    serial += 2;
  }
}

TEST_F(NQ_SUITE(Pairs), CritBackonD1DropsMultiplesOfNoLowerDegree) {
  // r = x*y, d = 3.
  struct Item {
    uint32_t degree;
    Slots lcm;
    bool kept;
  };
  const Item items[] = {
      {2, {1, 1}, true},        // degree below d
      {3, {2, 1}, false},       //
      {3, {0, 2, 1}, true},     // not a multiple
      {4, {1, 1, 1, 1}, false}, //
      {5, {1, 0, 4}, true},     //
      {5, {1, 1, 0, 3}, false}, //
  };
  std::vector<Crit *> v;
  std::string kept;
  uint32_t name = 1;
  for (const Item &i : items) {
    v.push_back(pair(i.degree, i.lcm, {}, name));
    if (i.kept)
      kept += (kept.empty() ? "" : " ") + std::to_string(name) + "-" + std::to_string(name);
    ++name;
  }
  Expos *r = bare({1, 1});
  Crit *list = critBackonD1(3, r, chain(v));
  EXPECT_EQ(describe(list), kept);
  kill_all_Crit(list);
  NQ(kill_Expos)(r);
}

// The new pairs of h against the basis, sorted, filtered by critBackEtrangeronLPC.
struct BackCase {
  const char *name;
  Slots h;
  std::vector<Slots> basis; // serials 1, 2, ...; h is the newest
  const char *sorted;       // the sorted new pairs
  const char *kept;
};

TEST_F(NQ_SUITE(Pairs), CritBackEtrangeronLPCKeepsOrDropsByPosition) {
  const BackCase cases[] = {
      // lcm x y for both; (y, x) is coprime and sorts first (its first multiplier is x, the other's none):
      // it drops its successor and, being the last of the walk, stays.
      {"first coprime", {1}, {{0, 1}, {1, 1}}, "1-10 2-10", "1-10"},
      // lcm x^2 y^2 for three pairs, none coprime: first multipliers x, y, x y: only the last stays.
      {"three of one lcm", {2, 2}, {{1, 2}, {2, 1}, {1, 1}}, "1-10 2-10 3-10", "3-10"},
      // A coprime last pair is dropped.
      {"coprime last", {1}, {{0, 1}}, "1-10", ""},
      // The pair of lcm x y (degree 2) ends its run and removes the pair of lcm x^2 y (degree 3).
      {"run end removes multiples", {1}, {{2, 1}, {1, 1}, {1, 0, 2}}, "2-10 1-10 3-10", "2-10 3-10"},
      // A coprime pair ending a run still removes the multiples of its lcm, then goes.
      {"coprime run end", {1}, {{2, 1}, {0, 1}, {1, 0, 2}}, "2-10 1-10 3-10", "3-10"},
  };
  for (const BackCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Dpol *> basis;
    for (size_t i = 0; i < c.basis.size(); ++i)
      basis.push_back(lm(uint32_t(i + 1), c.basis[i]));
    Dpol *h = lm(10, c.h);
    Crit *sorted = trier_Crit(NQ(generate_Crit)(h, basis.data(), int32_t(basis.size())), comp_Crit);
    EXPECT_EQ(describe(sorted), c.sorted);
    Crit *kept = critBackEtrangeronLPC(sorted);
    EXPECT_EQ(describe(kept), c.kept);
    kill_all_Crit(kept);
  }
  EXPECT_EQ(critBackEtrangeronLPC(nullptr), nullptr);
  EXPECT_EQ(limit_crit_pairs(0), 1);
  EXPECT_EQ(limit_crit_pairs(123456), 1);
}

TEST_F(NQ_SUITE(Pairs), UpdatePairsYieldsNothingForACoprimeLeadingMonomial) {
  Dpol *basis[4] = {lm(1, {1}), lm(2, {0, 1})};
  Crit *list = update_pairs(nullptr, basis[1], basis, 1);
  EXPECT_EQ(describe(list), ""); // x and y are coprime
  uint32_t n = updatF(leading_expos(basis[1]), basis[1], basis, 1, 4);
  Dpol *h = lm(3, {0, 0, 1});
  list = update_pairs(list, h, basis, n);
  EXPECT_EQ(describe(list), "");
}

// ---- a plain model of the whole pair update, on slot vectors ----

struct ModelPair {
  uint32_t s1, s2; // serials
  Slots m1, m2;    // leading monomials
  Slots lcm, mult1;
  bool has_mult1;
  uint32_t degree;
};

uint32_t degree_of(const Slots &a) {
  uint32_t d = 0;
  for (uint32_t v : a)
    d += v;
  return d;
}

// The order of the first kind slot by slot.
int model_comp_Expos(const Slots &a, const Slots &b) {
  const uint32_t B = var_second_block, N = nb_of_variables;
  if (B >= 1) {
    uint32_t da = 0, db = 0;
    for (uint32_t i = 0; i < B; ++i)
      da += a[i], db += b[i];
    if (da != db)
      return da > db ? 1 : -1;
    for (uint32_t i = B; i-- > 0;)
      if (a[i] != b[i])
        return a[i] > b[i] ? -1 : 1;
  }
  for (uint32_t i = N; i-- > B;)
    if (a[i] != b[i])
      return a[i] > b[i] ? -1 : 1;
  return 0;
}

int model_comp(const ModelPair &x, const ModelPair &y) {
  if (x.degree != y.degree)
    return x.degree > y.degree ? 1 : -1;
  if (int c = model_comp_Expos(y.lcm, x.lcm))
    return c;
  if (!y.has_mult1)
    return x.has_mult1 ? -1 : 0;
  if (!x.has_mult1)
    return 1;
  return model_comp_Expos(y.mult1, x.mult1);
}

bool model_divides(const Slots &a, const Slots &b) { // b divides a
  for (size_t i = 0; i < a.size(); ++i)
    if (b[i] > a[i])
      return false;
  return true;
}

Slots model_lcm(const Slots &a, const Slots &b) {
  Slots r(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    r[i] = std::max(a[i], b[i]);
  return r;
}

bool model_disjoint(const ModelPair &p) {
  for (uint32_t i = 0; i < nb_of_affine_variables; ++i)
    if (p.m1[i] != 0 && p.m2[i] != 0)
      return false;
  return true;
}

struct ModelPoly {
  uint32_t serial;
  Slots m;
};

std::vector<ModelPair> model_update(std::vector<ModelPair> list, const ModelPoly &h,
                                    const std::vector<ModelPoly> &basis) {
  std::vector<ModelPair> fresh;
  for (const ModelPoly &b : basis) {
    const bool b_first = static_cast<int32_t>(b.serial - h.serial) < 0;
    const ModelPoly &p = b_first ? b : h, &q = b_first ? h : b;
    ModelPair c{p.serial, q.serial, p.m, q.m, model_lcm(p.m, q.m), {}, false, 0};
    c.degree = degree_of(c.lcm);
    if (c.degree == 0)
      continue;
    c.mult1 = c.lcm;
    for (size_t i = 0; i < c.lcm.size(); ++i)
      c.mult1[i] -= p.m[i];
    c.has_mult1 = degree_of(c.mult1) != 0;
    fresh.insert(fresh.begin(), c);
  }
  // Sort as trier_Crit does.
  for (size_t n = 1; n < fresh.size(); n += n) {
    std::vector<ModelPair> out;
    for (size_t k = 0; k < fresh.size(); k += 2 * n) {
      size_t a = k, ae = std::min(k + n, fresh.size()), b = ae, be = std::min(k + 2 * n, fresh.size());
      while (a < ae && b < be)
        out.push_back(model_comp(fresh[a], fresh[b]) < 0 ? fresh[a++] : fresh[b++]);
      out.insert(out.end(), fresh.begin() + a, fresh.begin() + ae);
      out.insert(out.end(), fresh.begin() + b, fresh.begin() + be);
    }
    fresh = out;
  }
  // Chain criterion on the existing list.
  std::erase_if(list, [&](const ModelPair &c) {
    return model_divides(c.lcm, h.m) && model_lcm(h.m, c.m1) != c.lcm && model_lcm(h.m, c.m2) != c.lcm;
  });
  // The walk over the new pairs.
  size_t k = 0;
  while (k < fresh.size()) {
    if (k + 1 == fresh.size()) {
      if (model_disjoint(fresh[k]))
        fresh.erase(fresh.begin() + k);
      break;
    }
    if (fresh[k + 1].lcm == fresh[k].lcm) {
      if (model_disjoint(fresh[k])) {
        fresh.erase(fresh.begin() + k + 1);
        ++k;
      } else {
        fresh.erase(fresh.begin() + k);
      }
    } else {
      for (size_t j = k + 1; j < fresh.size();)
        if (fresh[j].degree >= fresh[k].degree && model_divides(fresh[j].lcm, fresh[k].lcm))
          fresh.erase(fresh.begin() + j);
        else
          ++j;
      if (model_disjoint(fresh[k]))
        fresh.erase(fresh.begin() + k);
      else
        ++k;
    }
  }
  // Merge, existing pairs first on ties.
  std::vector<ModelPair> out;
  size_t a = 0, b = 0;
  while (a < fresh.size() && b < list.size())
    out.push_back(model_comp(fresh[a], list[b]) < 0 ? fresh[a++] : list[b++]);
  out.insert(out.end(), fresh.begin() + a, fresh.end());
  out.insert(out.end(), list.begin() + b, list.end());
  return out;
}

std::string describe_model(const std::vector<ModelPair> &v) {
  std::string s;
  for (const ModelPair &c : v)
    s += (s.empty() ? "" : " ") + std::to_string(c.s1) + "-" + std::to_string(c.s2);
  return s;
}

TEST_F(NQ_SUITE(Pairs), UpdatePairsAgreesWithAPlainModel) {
  struct Layout {
    uint32_t first_block, vars, max_exponent;
  };
  const Layout layouts[] = {{0, 3, 3}, {1, 3, 2}, {0, 9, 1}, {2, 9, 1}, {0, 2, 4}};
  const uint32_t seed = 77031;
  std::mt19937 rng(seed);
  for (const Layout &layout : layouts) {
    relayout(layout.first_block, layout.vars);
    for (int run = 0; run < 6; ++run) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " vars " << layout.vars << " block "
                                      << layout.first_block << " run " << run);
      const size_t expos_start = free_expos();
      const size_t crit_start = free_crit();
      Dpol *basis[64];
      uint32_t n = 0;
      Crit *list = nullptr;
      std::vector<ModelPoly> model_basis;
      std::vector<ModelPair> model_list;
      size_t expos_polys = 0;
      // Distinct serials, not in order of arrival.
      std::vector<uint32_t> serials(30);
      for (uint32_t i = 0; i < serials.size(); ++i)
        serials[i] = 100 + i;
      std::shuffle(serials.begin(), serials.end(), rng);
      for (uint32_t serial : serials) {
        Slots m(nb_of_variables);
        for (uint32_t i = 0; i < layout.vars; ++i)
          m[i] = rng() % (layout.max_exponent + 1);
        m[layout.vars] = rng() % 3; // homogenising slot
        Dpol *h = lm(serial, m);
        ++expos_polys;
        const ModelPoly mh{serial, m};
        if (n == 0) {
          n = updatF(nullptr, h, basis, 0, 64);
          model_basis = {mh};
          continue;
        }
        list = update_pairs(list, h, basis, n);
        model_list = model_update(model_list, mh, model_basis);
        ASSERT_EQ(describe(list), describe_model(model_list)) << "after serial " << serial;
        n = updatF(leading_expos(h), h, basis, n, 64);
        std::erase_if(model_basis, [&](const ModelPoly &b) { return model_divides(b.m, m); });
        model_basis.push_back(mh);
        ASSERT_EQ(n, model_basis.size());
        for (uint32_t i = 0; i < n; ++i)
          ASSERT_EQ(basis[i]->serial, model_basis[i].serial);
      }
      // Every monomial and cell of the pairs goes back to its pool.
      kill_all_Crit(list);
      EXPECT_EQ(free_expos() + expos_polys, expos_start);
      EXPECT_EQ(free_crit(), crit_start);
    }
  }
}

} // namespace
