// The pools of the staircase and series cells: cells handed out linked, releases and reuse, zones,
// list walks and inserts, and the merge sorts against a plain sort of the same cells on seeded random
// lists. The two pools share one table of their named members, so every check runs on both.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pelk/algo/hilbert/hilbert.h"
#include "tests/pelk/server/each_build/server_test.h"

namespace {

using namespace PELK_SERVER_NS;

// The named members of one pool, and a key stored in a field the pool never touches.
struct StairPool {
  using R = cogen;
  static void init() {
    PK(init_Objet_staircase)(3);
  }
  static int64_t key(const R *c) { return int64_t(c->lead); }
  static void set_key(R *c, int64_t k) {
    c->lead = uint64_t(k);
    c->exps()[0] = uint64_t(k) * 3;
  }
  static bool same_data(const R *a, const R *b) { return a->lead == b->lead && a->exps()[0] == b->exps()[0]; }
  static constexpr auto new_ = &PK(new_staircase);
  static constexpr auto alloc_ = &PK(alloc_staircase);
  static constexpr auto kill_ = &PK(kill_staircase);
  static constexpr auto kill_top_ = &PK(kill_top_staircase);
  static constexpr auto free_ = &PK(free_staircase);
  static constexpr auto kill_all_ = &PK(kill_all_staircase);
  static constexpr auto free_all_ = &PK(free_all_staircase);
  static constexpr auto append_ = &PK(append_staircase);
  static constexpr auto size_ = &PK(size_staircase);
  static R *rest_u(R *l, unsigned n) { return PK(rest_staircase)(l, n); }
  static R *rest_s(R *l, int n) { return PK(rest_staircase)(l, n); }
  static constexpr auto merge_boolean_ = &PK(merge_boolean_staircase);
  static constexpr auto trier_ = &PK(trier_staircase);
  static constexpr auto trier_boolean_ = &PK(trier_boolean_staircase);
  static constexpr auto creat_zone_ = &PK(creat_zone_staircase);
  static constexpr auto swap_zone_ = &PK(swap_zone_staircase);
  static constexpr auto copy_one = &PK(copy_one_staircase);
};

struct SeriesPool {
  using R = univarpoly;
  static void init() { PK(init_Objet_Hilb_Poly)(); }
  static int64_t key(const R *c) { return c->coef; }
  static void set_key(R *c, int64_t k) {
    c->coef = k;
    c->deg = uint32_t(k) + 1;
  }
  static bool same_data(const R *a, const R *b) { return a->coef == b->coef && a->deg == b->deg; }
  static constexpr auto new_ = &PK(new_Hilb_Poly);
  static constexpr auto alloc_ = &PK(alloc_Hilb_Poly);
  static constexpr auto kill_ = &PK(kill_Hilb_Poly);
  static constexpr auto kill_top_ = &PK(kill_top_Hilb_Poly);
  static constexpr auto free_ = &PK(free_Hilb_Poly);
  static constexpr auto kill_all_ = &PK(kill_all_Hilb_Poly);
  static constexpr auto free_all_ = &PK(free_all_Hilb_Poly);
  static constexpr auto append_ = &PK(append_Hilb_Poly);
  static constexpr auto size_ = &PK(size_Hilb_Poly);
  static R *rest_u(R *l, unsigned n) { return PK(rest_Hilb_Poly)(l, n); }
  static R *rest_s(R *l, int n) { return PK(rest_Hilb_Poly)(l, n); }
  static constexpr auto merge_boolean_ = &PK(merge_boolean_Hilb_Poly);
  static constexpr auto trier_ = &PK(trier_Hilb_Poly);
  static constexpr auto trier_boolean_ = &PK(trier_boolean_Hilb_Poly);
  static constexpr auto creat_zone_ = &PK(creat_zone_Hilb_Poly);
  static constexpr auto swap_zone_ = &PK(swap_zone_Hilb_Poly);
  static constexpr auto copy_one = &PK(copy_one_Hilb_Poly);
};

template <class P> class SERVER_SUITE(HilbertCellPools) : public ::testing::Test {
protected:
  using R = typename P::R;
  void SetUp() override { P::init(); }

  // A null-terminated list of fresh cells holding the keys, in order.
  static R *list_of(const std::vector<int64_t> &keys) {
    R *head = nullptr, **tail = &head;
    for (int64_t k : keys) {
      R *c = P::new_();
      P::set_key(c, k);
      *tail = c;
      tail = &c->next;
    }
    *tail = nullptr;
    return head;
  }
  static std::vector<R *> cells_of(R *l) {
    std::vector<R *> v;
    for (; l; l = l->next)
      v.push_back(l);
    return v;
  }
  static unsigned free_count() {
    unsigned n = 0;
    for (R *r = P::alloc_(); r; r = r->next)
      ++n;
    return n;
  }
};

using Pools = ::testing::Types<StairPool, SeriesPool>;
// The suite's name is pasted by the test macros: expanded to the build's name first.
#define EXPANDED_TYPED_TEST_SUITE(suite, types) TYPED_TEST_SUITE(suite, types)
#define EXPANDED_TYPED_TEST(suite, name) TYPED_TEST(suite, name)
#define CELL_POOL_TEST(name) EXPANDED_TYPED_TEST(SERVER_SUITE(HilbertCellPools), name)
EXPANDED_TYPED_TEST_SUITE(SERVER_SUITE(HilbertCellPools), Pools);

CELL_POOL_TEST(CellsComeLinkedToTheNextFreeCell) {
  using P = TypeParam;
  auto *a = P::new_();
  auto *b = P::new_();
  auto *c = P::new_();
  EXPECT_EQ(b, a->next);
  EXPECT_EQ(c, b->next);
  auto *root = P::alloc_();
  EXPECT_EQ(root, c->next);
  EXPECT_EQ(root, P::new_());
}

// kill_, kill_top_ and free_ are one release: the cell goes to the front of the free list, the next
// take returns it, and the release gives back the cell's former link.
CELL_POOL_TEST(OneCellReleasesPutTheCellFirstAndGiveItsLink) {
  using P = TypeParam;
  using R = typename P::R;
  const struct {
    const char *name;
    R *(*release)(R *);
  } releases[] = {{"kill_", P::kill_}, {"kill_top_", P::kill_top_}, {"free_", P::free_}};
  for (const auto &r : releases) {
    SCOPED_TRACE(r.name);
    R *a = P::new_();
    R *b = P::new_();
    R *other = P::new_();
    a->next = other;
    R *root = P::alloc_();
    EXPECT_EQ(other, r.release(a));
    EXPECT_EQ(a, P::alloc_());
    EXPECT_EQ(root, a->next);
    EXPECT_EQ(nullptr, r.release(nullptr));
    EXPECT_EQ(a, P::alloc_());
    EXPECT_EQ(a, P::new_());
    EXPECT_NE(b, a);
  }
}

CELL_POOL_TEST(WholeListReleasesSpliceTheListInFront) {
  using P = TypeParam;
  using R = typename P::R;
  const struct {
    const char *name;
    void (*release)(R *);
  } releases[] = {{"kill_all_", P::kill_all_}, {"free_all_", P::free_all_}};
  for (const auto &r : releases) {
    SCOPED_TRACE(r.name);
    R *l = this->list_of({1, 2, 3});
    const auto cells = this->cells_of(l);
    R *root = P::alloc_();
    const unsigned before = this->free_count();
    r.release(l);
    EXPECT_EQ(before + 3, this->free_count());
    EXPECT_EQ(cells[0], P::alloc_());
    EXPECT_EQ(root, cells[2]->next);
    r.release(nullptr);
    EXPECT_EQ(cells[0], P::alloc_());
    // Reused last released first: the list comes back in its own order.
    EXPECT_EQ(cells[0], P::new_());
    EXPECT_EQ(cells[1], P::new_());
    EXPECT_EQ(cells[2], P::new_());
  }
}

// A caller's zone becomes the free list and back: creat_zone_ cuts it into cells in address order,
// swap_zone_ exchanges it with the pool's list.
CELL_POOL_TEST(ZonesAreCutIntoCellsAndSwappedWithTheFreeList) {
  using P = TypeParam;
  using R = typename P::R;
  const unsigned stride = dmp::Pool<R>::stride();
  constexpr unsigned cells = 7;
  // One byte short of an eighth cell: the remainder holds none.
  const unsigned bytes = cells * stride + stride - 1;
  std::vector<uint64_t> zone(bytes / 8 + 1);
  char *base = reinterpret_cast<char *>(zone.data());
  R *z = P::creat_zone_(bytes, base);
  ASSERT_EQ(reinterpret_cast<R *>(base), z);
  const auto carved = this->cells_of(z);
  ASSERT_EQ(cells, carved.size());
  for (unsigned i = 0; i < cells; ++i)
    EXPECT_EQ(reinterpret_cast<R *>(base + i * stride), carved[i]) << "cell " << i;

  R *root = P::alloc_();
  R *mine = z;
  EXPECT_EQ(z, P::swap_zone_(mine));
  EXPECT_EQ(root, mine);
  EXPECT_EQ(z, P::alloc_());
  EXPECT_EQ(carved[0], P::new_());
  EXPECT_EQ(carved[1], P::new_());
  EXPECT_EQ(carved[2], P::alloc_());
  // Back to the pool's own cells; the caller keeps what is left of the zone.
  EXPECT_EQ(root, P::swap_zone_(mine));
  EXPECT_EQ(carved[2], mine);
  EXPECT_EQ(root, P::new_());
}

CELL_POOL_TEST(ListWalksAppendsAndSizes) {
  using P = TypeParam;
  using R = typename P::R;
  R *l = this->list_of({10, 11, 12});
  const auto cells = this->cells_of(l);
  EXPECT_EQ(3u, P::size_(l));
  EXPECT_EQ(0u, P::size_(nullptr));
  EXPECT_EQ(l, P::rest_u(l, 0));
  EXPECT_EQ(cells[2], P::rest_u(l, 2));
  EXPECT_EQ(nullptr, P::rest_u(l, 3));
  // The signed form stops at the end of a shorter list and takes a negative count as 0.
  const struct {
    int n;
    R *expected;
  } signed_cases[] = {{-4, l}, {0, l}, {1, cells[1]}, {3, nullptr}, {9, nullptr}};
  for (const auto &c : signed_cases)
    EXPECT_EQ(c.expected, P::rest_s(l, c.n)) << "n = " << c.n;
  EXPECT_EQ(nullptr, P::rest_s(nullptr, 2));

  R *m = this->list_of({20, 21});
  EXPECT_EQ(l, P::append_(l, nullptr));
  EXPECT_EQ(m, P::append_(nullptr, m));
  EXPECT_EQ(l, P::append_(l, m));
  EXPECT_EQ(5u, P::size_(l));
  EXPECT_EQ(m, cells[2]->next);
  P::kill_all_(l);
}

// Seeded random sorted lists: the cell lands before the first element it must precede, at the end
// when there is none, as a plain insertion into a vector of the same keys.
CELL_POOL_TEST(MergeBooleanInsertsBeforeTheFirstElementItPrecedes) {
  using P = TypeParam;
  using R = typename P::R;
  const unsigned seed = 5111;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto before = [](R *x, R *e) -> Boolean { return P::key(x) < P::key(e); };
  for (int round = 0; round < 200; ++round) {
    std::vector<int64_t> keys(rng() % 12);
    for (auto &k : keys)
      k = rng() % 8;
    std::sort(keys.begin(), keys.end());
    R *l = this->list_of(keys);
    std::vector<R *> expected = this->cells_of(l);
    R *x = P::new_();
    P::set_key(x, rng() % 10);
    x->next = nullptr;
    auto at = std::find_if(expected.begin(), expected.end(), [&](R *e) { return P::key(x) < P::key(e); });
    expected.insert(at, x);
    R *merged = P::merge_boolean_(x, l, before);
    EXPECT_EQ(expected, this->cells_of(merged)) << "round " << round;
    P::kill_all_(merged);
  }
}

// Both sorts against std::stable_sort on the same cells. With the comparator, ties put the later
// run's cell first all the way up, so equal keys end in reverse order: the stable sort of the
// reversed list. With a strict predicate the sort is stable.
CELL_POOL_TEST(SortsAgreeWithAPlainSortOfTheSameCells) {
  using P = TypeParam;
  using R = typename P::R;
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto by_key = [](R *a, R *b) { return P::key(a) < P::key(b); };
  auto cmp = [](R *a, R *b) { return P::key(a) < P::key(b) ? -1 : P::key(a) > P::key(b) ? 1 : 0; };
  auto less = [](R *a, R *b) -> Boolean { return P::key(a) < P::key(b); };
  for (int round = 0; round < 120; ++round) {
    // Past a block of 500 cells now and then; few keys, so that ties are common.
    const unsigned n = round % 20 == 19 ? 1200 + rng() % 300 : rng() % 70;
    const unsigned range = 1 + rng() % 9;
    std::vector<int64_t> keys(n);
    for (auto &k : keys)
      k = rng() % range;
    SCOPED_TRACE("round " + std::to_string(round) + ", length " + std::to_string(n));

    R *l = this->list_of(keys);
    std::vector<R *> expected = this->cells_of(l);
    std::stable_sort(expected.begin(), expected.end(), by_key);
    R *sorted = P::trier_boolean_(l, less);
    EXPECT_EQ(expected, this->cells_of(sorted));

    // Shuffled again and linked back to front: the reversed list is the shuffled vector.
    std::vector<R *> shuffled = this->cells_of(sorted);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    R *head = nullptr;
    for (R *c : shuffled) {
      c->next = head;
      head = c;
    }
    expected = shuffled;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    R *sorted_cmp = P::trier_(head, cmp);
    EXPECT_EQ(expected, this->cells_of(sorted_cmp));
    P::kill_all_(sorted_cmp);
  }
}

CELL_POOL_TEST(CopyOfOneCellIsANewCellWithTheSameDataAndLink) {
  using P = TypeParam;
  using R = typename P::R;
  R *l = this->list_of({4, 5});
  R *c = P::copy_one(l);
  EXPECT_NE(l, c);
  EXPECT_TRUE(P::same_data(l, c));
  EXPECT_EQ(l->next, c->next);
  P::set_key(c, 9);
  EXPECT_EQ(4, P::key(l));
  EXPECT_EQ(l->next, c->next);
  P::set_key(l, 7);
  EXPECT_EQ(9, P::key(c));
  P::kill_(c);
  P::kill_all_(l);
}

} // namespace
