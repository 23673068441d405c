// The generic distributed polynomial, the same cases on its three instantiations: pools, lists,
// copies, order and sorts, headed polynomials, equality and hashing. Orders are checked against
// plain exponent-vector references written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using Exps = std::vector<unsigned>;

// Slow references on exponent vectors: 1 when a is the greater monomial, -1 when b is, 0 when equal.
int ref_lex(const Exps &a, const Exps &b, size_t from = 0, size_t to = SIZE_MAX) {
  // The first variable that differs decides. The length is taken from a alone, so b must have at
  // least as many entries; the tests compare vectors of equal length.
  for (size_t i = from; i < std::min(to, a.size()); ++i)
    if (a[i] != b[i])
      return a[i] > b[i] ? 1 : -1;
  return 0;
}

// Graded reverse lexicographic on variables [from, to), x_from > ... > x_(to-1).
int ref_grevlex(const Exps &a, const Exps &b, size_t from, size_t to) {
  // Total degree over the range comes first; only equal degrees reach the variable-by-variable
  // step.
  unsigned da = 0, db = 0;
  for (size_t i = from; i < to; ++i)
    da += a[i], db += b[i];
  if (da != db)
    return da > db ? 1 : -1;
  // Scans from the last variable back, and the smaller exponent wins. For xz against y^2, both of
  // degree 2, z is 1 against 0, so y^2 is greater. The test-then-decrement form visits to-1 down
  // to from without the unsigned index wrapping below zero in a comparison.
  for (size_t i = to; i-- > from;)
    if (a[i] != b[i])
      return a[i] < b[i] ? 1 : -1;
  return 0;
}

// Coefficients with several residues where the domain has them.
struct VgfCoefs : dmp_support::VgfDomain {
  // Consecutive residues starting at v: with three residues make(1) is (1, 2, 3), the vector whose
  // hash is given below. Distinct residues also let the tests tell a made coefficient from the
  // constant one, which has 1 in its last place.
  static VGF make(unsigned v) {
    VGF c = new_Implement_VGF();
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      c[i] = v + i;
    return c;
  }
  static unsigned last_residue(VGF c) { return c[size_of_vectors - 1]; }
  // Changes the last residue in place: every term sharing the handle sees it.
  static void bump(VGF &c) { c[size_of_vectors - 1] += 1; }
  // Hash of the constant 1 of this domain with seed 0 (Hash_VGF of the vector (1, 2, 3) plus the
  // monomial hash 0).
  static unsigned hash_of_vector_123() { return (((1u * 256 + 2) % 16777213u) * 256 + 3) % 16777213u; }
};

// The same interface for a domain whose coefficient is a plain number. bump changes only the
// variable it is given, because there is no storage behind a handle to share.
struct GfcCoefs : dmp_support::GfcDomain {
  static uint32_t make(unsigned v) { return v; }
  static unsigned last_residue(uint32_t c) { return c; }
  static void bump(uint32_t &c) { c += 1; }
  static unsigned hash_of_vector_123() { return 1; }
};

// A chain of monomials (x = x0, y = x1, z = x2, w = x4) and its order under comp_.
struct OrderCase {
  // chain is the input order and sorted the expected result, greatest monomial first. Trailing
  // zero exponents are left out here and filled in by the test that uses the cases.
  std::vector<Exps> chain, sorted;
};
// X3 is x cubed, not the variable x3. X2W9 reaches index 4, so the cases need at least five
// variables.
const Exps X{1}, Y{0, 1}, Z{0, 0, 1}, ONE{}, X2{2}, Y2{0, 2}, XY{1, 1}, XZ{1, 0, 1}, Y3{0, 3}, XZ2{1, 0, 2},
    X3{3}, X2W9{2, 0, 0, 0, 9};

// One graded reverse lexicographic order over all the variables. Degree decides first, so y^2
// comes before x, and on equal degrees y^2 comes before xz because it has no z.
struct BigDexpVGF : dmp_support::On<api_DMP__BigDexp__VGF, VgfCoefs> {
  static std::vector<OrderCase> order_cases() {
    return {
        {{Y2, X2, XY}, {X2, XY, Y2}}, {{XZ, Y2}, {Y2, XZ}}, {{ONE, X}, {X, ONE}}, {{X, Y2, XY}, {XY, Y2, X}}};
  }
  static int ref_order(const Exps &a, const Exps &b) { return ref_grevlex(a, b, 0, a.size()); }
};

// Pure lexicographic order, where degree plays no part: x comes before y^2, and xz before y^2,
// because each has the larger exponent of x.
struct BigLexpVGF : dmp_support::On<api_DMP__BigLexp__VGF, VgfCoefs> {
  static std::vector<OrderCase> order_cases() {
    return {
        {{Y2, X2, XY}, {X2, XY, Y2}}, {{Y2, XZ}, {XZ, Y2}}, {{ONE, X}, {X, ONE}}, {{X, Y2, XY}, {XY, X, Y2}}};
  }
  static int ref_order(const Exps &a, const Exps &b) { return ref_lex(a, b); }
};

struct DRLDRLGFC : dmp_support::On<api_DMP__DRLDRL__GFC, GfcCoefs> {
  // Blocks {x, y} and {z, x3, w}: the first block decides before the second.
  static std::vector<OrderCase> order_cases() {
    // x^2*w^9 has total degree 11 but only 2 in the first block, so x^3 with 3 there comes first.
    // In the same way xy (2 in the first block) comes before xz^2 (1).
    return {
        {{X, Y2, XY}, {XY, Y2, X}}, {{XZ, Y2}, {Y2, XZ}}, {{X2W9, X3}, {X3, X2W9}}, {{XZ2, XY}, {XY, XZ2}}};
  }
  static int ref_order(const Exps &a, const Exps &b) {
    // Five variables split into 2 and 3. With a single variable the first block takes it and the
    // second comparison runs over an empty range, which gives 0.
    const size_t b1 = a.size() > 1 ? a.size() / 2 : 1;
    int c = ref_grevlex(a, b, 0, std::min(b1, a.size()));
    return c ? c : ref_grevlex(a, b, b1, a.size());
  }
};

// A decimal NORQ_TEST_SEED replaces the fixed seed, so that a failing random run can be repeated.
// Text that is not a number gives seed 0, as strtoul returns 0 for it.
unsigned test_seed() {
  const char *s = std::getenv("NORQ_TEST_SEED");
  return s ? unsigned(std::strtoul(s, nullptr, 10)) : 20261217u;
}

// References to the support code's own objects: the tests read the blocks handed to the pools from
// the first and set the misalignment of later blocks through the second.
std::vector<char *> &blocks_given = dmp_support::given_blocks();
unsigned &block_offset = dmp_support::block_offset();
// Stands in for the allocator in the out-of-memory test; the null return is the whole point.
void *failing_malloc(unsigned) { return nullptr; }

// Common ground for the three instantiations. P supplies the polynomial interface, the coefficient
// helpers and the reference order, and the static helpers below translate between exponent vectors
// and pool records. Pools and settings are static to an instantiation, so a test that changes them
// has to put them back.
template <class P> class DmpTest : public ::testing::Test {
protected:
  using A = typename P::A;
  using T = typename A::Term;
  using L = typename A::List;
  using LL = typename A::ListList;
  using S = typename A::Stats;
  using M = typename A::I::M;
  // Five is the smallest number that holds the exponents of X2W9, and it gives the block order two
  // blocks of different sizes, 2 and 3.
  static constexpr unsigned nvars = 5;

  void SetUp() override {
    // Saved before any set-up call and restored in TearDown, as tests switch it to see the pool
    // messages.
    saved_quiet = want_quiet;
    A::init_();
    P::setup();
    P::set_vars(nvars);
    want_quiet = 1;
  }
  void TearDown() override { want_quiet = saved_quiet; }
  dmp_support::AllocatorHooks hooks;
  int saved_quiet;

  // A new term cell with the given exponents and coefficient, linked before next.
  static T *term(const Exps &e, typename A::Coef c, T *next = nullptr) {
    // A cell from the pool may still hold an earlier monomial, so it is set to the monomial one
    // before the listed exponents go in. An exponent not listed is therefore 0, and an empty
    // vector gives the constant monomial.
    T *t = A::new_();
    M::one(A::Degree_(t));
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(A::Degree_(t), e[i], i);
    t->coef = c;
    t->next = next;
    return t;
  }
  // The result has nvars entries whatever was passed to term(), so a shorter vector must be padded
  // before it is compared with this one.
  static Exps exps(T *t) {
    Exps e(nvars);
    for (unsigned i = 0; i < nvars; ++i)
      e[i] = M::get(A::Degree_(t), i);
    return e;
  }
  // The polynomial sum of c_i * x^e_i, terms in the given order.
  static T *poly(const std::vector<Exps> &terms, unsigned first_coef = 1) {
    // Built from the last term back, so each new cell goes in front and the chain ends in the
    // given order. Nothing is sorted. The coefficients are made from first_coef, first_coef + 1
    // and so on, which keeps the terms distinguishable.
    T *p = nullptr;
    for (size_t i = terms.size(); i-- > 0;)
      p = term(terms[i], P::make(first_coef + unsigned(i)), p);
    return p;
  }
  static std::vector<Exps> monomials(T *p) {
    std::vector<Exps> r;
    for (; p; p = p->next)
      r.push_back(exps(p));
    return r;
  }
  // Also built from the back. Null entries are allowed and stand for empty polynomials; the list
  // nodes hold the pointers passed in, not copies.
  static L *list(std::initializer_list<T *> ps) {
    L *l = nullptr;
    for (auto it = std::rbegin(ps); it != std::rend(ps); ++it)
      l = A::cons_List_(*it, l);
    return l;
  }
  static std::vector<T *> elements(L *l) {
    std::vector<T *> r;
    for (; l; l = l->next)
      r.push_back(l->poly);
    return r;
  }
  // These count by walking the free lists, so the difference between two calls is the number of
  // records returned or taken in between.
  static unsigned free_terms() { return A::size_(A::root_()); }
  static unsigned free_nodes() { return A::size_List_(A::root_List_()); }
  static unsigned free_list_nodes() { return A::size_List_List_(A::root_List_List_()); }
  // Rebuilds the term pool from a fresh block (the word count must change for a rebuild).
  static void fresh_term_pool() {
    // Thirteen variables need a different word count from five, so both calls rebuild the pool,
    // and the second leaves it at the size the tests use.
    P::set_vars(nvars + 8);
    P::set_vars(nvars);
  }
};

using Instantiations = ::testing::Types<BigDexpVGF, BigLexpVGF, DRLDRLGFC>;
// Each TYPED_TEST below runs once for each of the three types, with TypeParam naming the current
// one.
TYPED_TEST_SUITE(DmpTest, Instantiations);

// ---- Pools -------------------------------------------------------------------------------------

TYPED_TEST(DmpTest, TermPoolGrowthLinksTheLastFreeCellIntoTheNewBlock) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // A block starting 8 bytes off a 16-byte boundary must have its first cell moved up, and the
  // lost space costs one whole cell: 49999 instead of 50000.
  struct Case {
    unsigned offset;
    unsigned cells_in_first_block;
  };
  for (Case c : {Case{0, 50000}, Case{8, 49999}}) {
    SCOPED_TRACE(c.offset);
    block_offset = c.offset;
    // The offset applies to blocks handed out after it is set, so the pool has to be rebuilt
    // before anything is measured.
    this->fresh_term_pool();
    const size_t blocks = blocks_given.size();
    ASSERT_EQ(A::stat_gb_(), 1u);
    const unsigned stride = dmp::Pool<T>::stride();
    EXPECT_EQ(stride % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(A::root_()) % 16, 0u);
    // One cell of the block is the sort sentinel.
    const unsigned free = c.cells_in_first_block - 1;
    EXPECT_EQ(this->free_terms(), free);
    T *prev = nullptr;
    // Takes all free cells but one. Each cell's next must name the cell that is handed out after
    // it, and up to here no second block may be requested.
    for (unsigned i = 0; i + 1 < free; ++i) {
      T *t = A::new_();
      if (prev) {
        ASSERT_EQ(prev->next, t);
      }
      prev = t;
    }
    EXPECT_EQ(A::stat_gb_(), 1u);
    // Taking the last free cell makes the pool grow at once, before the cell is returned. That is
    // what lets its next point at the first cell of the new block instead of at nothing.
    T *last = A::new_();
    EXPECT_EQ(prev->next, last);
    EXPECT_EQ(A::stat_gb_(), 2u);
    ASSERT_EQ(blocks_given.size(), blocks + 1);
    EXPECT_EQ(last->next, A::root_());
    // Bytes skipped at the start of the new block: 8 for offset 8, none for an aligned block.
    EXPECT_EQ(reinterpret_cast<char *>(A::root_()) - blocks_given.back(), c.offset ? 16 - c.offset : 0);
    EXPECT_EQ(A::new_(), last->next);
    // The pool outlives the loop and the test, so the offset is cleared and the pool rebuilt on an
    // aligned block for whatever runs next.
    block_offset = 0;
    this->fresh_term_pool();
  }
}

TYPED_TEST(DmpTest, TakingAndReturningRecords) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // kill_ then new_ gives the same record back, for every pool.
  T *t = A::new_();
  // kill_ returns the record that followed the killed one, so a caller can walk a chain while
  // returning it. A freshly taken cell already links to the head of the free list, so putting it
  // back leaves its next unchanged.
  T *successor = A::kill_(t);
  EXPECT_EQ(successor, t->next);
  EXPECT_EQ(A::root_(), t);
  EXPECT_EQ(A::new_(), t);
  auto *l = A::new_List_();
  A::kill_top_List_(l);
  EXPECT_EQ(A::new_List_(), l);
  auto *ll = A::new_List_List_();
  A::free_List_List_(ll);
  EXPECT_EQ(A::new_List_List_(), ll);
  auto *s = A::new_Statistiques_();
  A::kill_Statistiques_(s);
  EXPECT_EQ(A::new_Statistiques_(), s);
  EXPECT_EQ(A::kill_(nullptr), nullptr);

  // kill_all_ of a chain of k cells, then k takes: the chain's cells in chain order.
  T *chain = this->poly({{1}, {2}, {3}, {4}});
  std::vector<T *> cells;
  for (T *c = chain; c; c = c->next)
    cells.push_back(c);
  // The chain comes back out in its own order, first cell first. Returning the cells one at a time
  // from the front would hand them out reversed.
  A::kill_all_(chain);
  for (T *c : cells)
    EXPECT_EQ(A::new_(), c);
  // The retaken cells are still linked to each other, and the last one links into the free list.
  // Cutting that link turns them into a proper chain, so that free_all_ stops at its end.
  cells.back()->next = nullptr;
  A::free_all_(cells[0]);

  EXPECT_EQ(A::size_(static_cast<T *>(nullptr)), 0u);
  T *p = this->poly({{1}, {2}});
  EXPECT_EQ(A::append_(nullptr, p), p);
  EXPECT_EQ(A::append_(p, nullptr), p);
  EXPECT_EQ(A::rest_(p, 0u), p);
  // A count of zero or less skips nothing.
  EXPECT_EQ(A::rest_(p, -3), p);
  EXPECT_EQ(A::rest_(p, 1), p->next);
  T *q = this->poly({{3}});
  // append_ links q onto the end of p itself, so p now owns the cells of q. The single
  // kill_all_(p) at the end returns all three; returning q as well would put its cell on the free
  // list twice.
  EXPECT_EQ(A::append_(p, q), p);
  EXPECT_EQ(A::size_(p), 3u);
  EXPECT_EQ(A::rest_(p, 2u), q);
  A::kill_all_(p);
}

TYPED_TEST(DmpTest, StatisticsLineOfAFreshPool) {
  using A = typename TestFixture::A;
  struct Case {
    std::string pool;
    void (*build)();
    int (*how_much)();
    unsigned element;
  };
  // The last column is the record size in bytes that the printed line must show for each pool.
  const Case cases[] = {
      {"List_", A::init_Objet_List_, A::how_much_List_, 16},
      {"List_List_", A::init_Objet_List_List_, A::how_much_List_List_, 16},
      {"Statistiques_", A::init_Objet_Statistiques_, A::how_much_Statistiques_, 24},
  };
  for (const Case &c : cases) {
    c.build();
    int free = -1;
    std::string line = capture_log([&] { free = c.how_much(); });
    // 500 records in the block less the one kept as the sort sentinel. As no whole block is free,
    // the line reports 0 blocks and a rest of 499, and the rest is also the return value.
    EXPECT_EQ(free, 499);
    EXPECT_EQ(line, "Nb block " + c.pool + A::name + " = 1, Nb elts par block= 500, taille elt= " +
                        std::to_string(c.element) + ",\n libre = 0 block(s) + 499\n");
  }
  // The term pool prints the unrounded cell size.
  this->fresh_term_pool();
  std::string line = capture_log([] { A::how_much_(); });
  // 16 bytes plus 8 for each exponent word. Three words, say, would print 40, although cells are
  // laid out on a stride that is a multiple of 16, so at least 48.
  const std::string element = std::to_string(16 + 8 * A::I::M::words());
  EXPECT_NE(line.find(std::string("Nb block ") + A::name + " = 1, Nb elts par block= 50000, taille elt= " +
                      element + ",\n libre = 0 block(s) + 49999\n"),
            std::string::npos)
      << line;
}

TYPED_TEST(DmpTest, GrowthMessagesFollowQuietAndOnlyTheTermPoolSpeaks) {
  using A = typename TestFixture::A;
  want_quiet = 0;
  std::string loud = capture_log([this] { this->fresh_term_pool(); });
  EXPECT_NE(loud.find(std::string("\n>>> Extend Memory (") + A::name + ") "), std::string::npos) << loud;
  EXPECT_NE(loud.find(" 1 alloc:"), std::string::npos) << loud;
  // want_quiet is still 0 here, so the silence comes from these pools themselves and not from the
  // setting.
  std::string lists = capture_log([] {
    A::gb_List_();
    A::gb_Statistiques_();
  });
  EXPECT_EQ(lists, "");
  want_quiet = 1;
  EXPECT_EQ(capture_log([this] { this->fresh_term_pool(); }), "");
}

TYPED_TEST(DmpTest, AllocatorFailureIsFatalWithThePoolsName) {
  using A = typename TestFixture::A;
  // The statement runs in a child process, so the replaced allocator and log stream do not reach
  // later tests. The log goes to stderr because that is where EXPECT_EXIT looks for the message.
  // 8000 octets are 500 nodes of 16 bytes.
  EXPECT_EXIT(
      {
        log_output = stderr;
        TypeParam::hook() = failing_malloc;
        A::gb_List_List_();
      },
      ::testing::ExitedWithCode(3),
      std::string("Pas assez de memoire dans gb_List_List_") + A::name + " pour 8000 octets");
}

TYPED_TEST(DmpTest, TermPoolIsRebuiltOnlyWhenTheWordCountChanges) {
  using A = typename TestFixture::A;
  // Used as a mark: the same pointer afterwards means the pool was left alone, another one means
  // it was rebuilt.
  auto *z = A::z_();
  TypeParam::set_vars(TestFixture::nvars);
  EXPECT_EQ(A::z_(), z);
  this->fresh_term_pool();
  EXPECT_NE(A::z_(), z);
  EXPECT_EQ(A::z_()->next, A::z_());
  EXPECT_EQ(A::last_Objet_(), A::I::M::words());
}

TYPED_TEST(DmpTest, CreatZoneCarvesACallersBuffer) {
  using A = typename TestFixture::A;
  using S = typename TestFixture::S;
  alignas(16) static char buffer[24 * 10 + 8];
  struct Case {
    unsigned bytes;
    unsigned records;
  };
  // Only whole 24-byte records count: 240 bytes hold 10, 47 hold 1 with 23 left over, and 23 hold
  // none.
  for (Case c : {Case{240, 10}, Case{47, 1}, Case{23, 0}}) {
    S *first = A::creat_zone_Statistiques_(c.bytes, buffer);
    EXPECT_EQ(A::size_Statistiques_(first), c.records) << c.bytes;
  }
  // Term cells start on a 16-byte boundary, one cell fewer when the buffer has to be moved up.
  const unsigned stride = dmp::Pool<typename TestFixture::T>::stride();
  alignas(16) static char cells[4096 + 16];
  std::string said;
  typename TestFixture::T *aligned = nullptr, *moved = nullptr;
  said = capture_log([&] {
    aligned = A::creat_zone_(4 * stride, cells);
    // Starting 8 bytes past a boundary, the first cell moves up by 8, which leaves 4 strides less
    // 8 bytes and so room for three whole cells.
    moved = A::creat_zone_(4 * stride, cells + 8);
  });
  EXPECT_EQ(A::size_(aligned), 4u);
  EXPECT_EQ(A::size_(moved), 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 16, 0u);
  // The carving is reported even though SetUp has set want_quiet to 1.
  EXPECT_NE(said.find(std::string("alloc:") + std::to_string(4 * stride) + " octets\n"), std::string::npos);

  // swap_zone_ installs a caller's chain as the free list and hands back the old one.
  S *head = A::creat_zone_Statistiques_(240, buffer);
  S *const original = A::root_Statistiques_();
  // The argument is exchanged in place: the call returns the new head of the free list, and head
  // then holds the old one, which the caller needs to undo the swap.
  EXPECT_EQ(A::swap_zone_Statistiques_(head), reinterpret_cast<S *>(buffer));
  EXPECT_EQ(head, original);
  EXPECT_EQ(A::alloc_Statistiques_(), reinterpret_cast<S *>(buffer));
  EXPECT_EQ(A::new_Statistiques_(), reinterpret_cast<S *>(buffer));
  // Puts the pool's own free list back. Without this, later tests would take their records from
  // this static buffer.
  A::swap_zone_Statistiques_(head);
  EXPECT_EQ(A::root_Statistiques_(), original);
}

// ---- Lists -------------------------------------------------------------------------------------

TYPED_TEST(DmpTest, ListOperationsShareThePolynomialsAndLeaveTheirArguments) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  using L = typename TestFixture::L;
  T *p = this->poly({{1}}), *q = this->poly({{2}}), *r = this->poly({{3}});
  using V = std::vector<T *>;

  EXPECT_EQ(A::concat_List_(nullptr, nullptr), nullptr);
  L *pq = this->list({p, q});
  L *c = A::concat_List_(nullptr, pq);
  EXPECT_EQ(this->elements(c), (V{p, q}));
  // The result must have nodes of its own even when one argument is empty; only the polynomials
  // are shared with pq.
  for (L *n = c; n; n = n->next)
    EXPECT_TRUE(n != pq && n != pq->next);
  L *rr = this->list({r});
  L *pqr = A::concat_List_(pq, rr);
  EXPECT_EQ(this->elements(pqr), (V{p, q, r}));
  EXPECT_EQ(this->elements(pq), (V{p, q}));
  EXPECT_EQ(this->elements(rr), (V{r}));

  L *rev = A::reverse_List_(pqr);
  EXPECT_EQ(this->elements(rev), (V{r, q, p}));
  EXPECT_EQ(this->elements(pqr), (V{p, q, r}));

  struct EltCase {
    int index;
    T *expected;
  };
  // Positions count from 1. An index below 1 gives the first element, and one past the end gives
  // null: with three elements, -2, 0 and 1 all give p, and 4 gives nothing.
  for (EltCase e :
       {EltCase{-2, p}, EltCase{0, p}, EltCase{1, p}, EltCase{2, q}, EltCase{3, r}, EltCase{4, nullptr}})
    EXPECT_EQ(A::elt_List_(pqr, e.index), e.expected) << e.index;
  EXPECT_EQ(A::elt_List_(nullptr, 1), nullptr);

  // delete_ removes the same pointer only and returns the removed nodes to the pool.
  T *p_copy = A::copy_(p);
  // Counted before the list is built: building takes four nodes and delete_List_ gives back the
  // two that held p, so the net change is two.
  const unsigned before = this->free_nodes();
  L *d = A::delete_List_(p, this->list({p, q, p_copy, p}));
  EXPECT_EQ(this->elements(d), (V{q, p_copy}));
  EXPECT_EQ(this->free_nodes(), before - 2);
  EXPECT_EQ(A::delete_List_(p, this->list({p})), nullptr);

  // -1 means no list at all, while 0 means a list whose first polynomial is empty, so a caller can
  // tell the two apart.
  EXPECT_EQ(A::size_first_List_(nullptr), -1);
  EXPECT_EQ(A::size_first_List_(this->list({nullptr, p})), 0);
  EXPECT_EQ(A::size_first_List_(pqr), 1);
  EXPECT_EQ(A::first_List_(rev), r);
  EXPECT_EQ(A::rest_List_(rev), rev->next);
  EXPECT_EQ(A::safe_rest_List_(nullptr), nullptr);

  // Lists of lists behave the same.
  auto *LLa = A::cons_List_List_(pq, A::cons_List_List_(rr, nullptr));
  auto *LLr = A::reverse_List_List_(LLa);
  EXPECT_EQ(LLr->list, rr);
  EXPECT_EQ(LLr->next->list, pq);
  EXPECT_EQ(A::elt_List_List_(LLa, 2), rr);
  // pq is matched by its address, as in the list form. LLr has nodes of its own and is not
  // affected by the removal.
  LLa = A::delete_List_List_(pq, LLa);
  EXPECT_EQ(A::size_List_List_(LLa), 1u);
}

TYPED_TEST(DmpTest, KillAllReturnsContentsAndNodes) {
  using A = typename TestFixture::A;
  auto *L1 = this->list({this->poly({{1}, {0, 1}}), this->poly({{2}})});
  auto *L2 = this->list({this->poly({{3}}), this->poly({{4}, {0, 4}, {0, 0, 4}})});
  auto *LL = A::cons_List_List_(L1, A::cons_List_List_(L2, nullptr));
  // Counted after everything is built, so the differences below are exactly what is returned: 2 +
  // 1 + 1 + 3 = 7 terms, 2 + 2 = 4 nodes and 2 outer nodes.
  const unsigned terms = this->free_terms(), nodes = this->free_nodes(), lnodes = this->free_list_nodes();
  A::kill_all_List_List_(LL);
  EXPECT_EQ(this->free_terms(), terms + 7);
  EXPECT_EQ(this->free_nodes(), nodes + 4);
  EXPECT_EQ(this->free_list_nodes(), lnodes + 2);

  // free_all_ returns the nodes only.
  auto *p = this->poly({{1}});
  // The same polynomial sits in the list twice. free_all_List_ may be used on such a list because
  // it leaves the terms alone; p is returned once, by kill_all_ at the end.
  auto *l = this->list({p, p});
  const unsigned t2 = this->free_terms(), n2 = this->free_nodes();
  A::free_all_List_(l);
  EXPECT_EQ(this->free_terms(), t2);
  EXPECT_EQ(this->free_nodes(), n2 + 2);
  A::kill_all_List_(nullptr);
  A::kill_all_(p);
}

// ---- Copies ------------------------------------------------------------------------------------

TYPED_TEST(DmpTest, CopiesAreIndependentExceptTheSharedTailOfCopyOne) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  T *p = this->poly({{2}, {1, 1}, {0, 0, 1}});
  // An independent twin of p. Comparing p with it later shows whether changing a copy has altered
  // p itself.
  T *same = this->poly({{2}, {1, 1}, {0, 0, 1}});
  T *c = A::copy_(p);
  EXPECT_EQ(A::copy_(nullptr), nullptr);
  ASSERT_EQ(A::size_(c), 3u);
  EXPECT_TRUE(A::eq_(c, p));
  for (T *s = p, *d = c; s; s = s->next, d = d->next) {
    EXPECT_NE(s, d);
    // A vector coefficient is a handle, so a copy that took over the handle would change p here as
    // well. The comparison with same below would then fail.
    TypeParam::bump(d->coef);
  }
  EXPECT_TRUE(A::eq_(p, same));
  EXPECT_FALSE(A::eq_(c, p));
  EXPECT_EQ(this->monomials(c), this->monomials(p));

  // Only the leading cell and its coefficient are new; everything from p->next on is the same
  // chain. The change made through p->next below is therefore visible through one, and the tail
  // must not be returned through both.
  T *one = A::copy_one_(p);
  EXPECT_EQ(one->next, p->next);
  EXPECT_EQ(this->exps(one), this->exps(p));
  TypeParam::bump(one->coef);
  EXPECT_TRUE(A::eq_(p, same));
  TypeParam::bump(p->next->coef);
  EXPECT_EQ(TypeParam::last_residue(one->next->coef), TypeParam::last_residue(p->next->coef));

  T *unit = A::one_();
  EXPECT_TRUE(A::constante_(unit));
  EXPECT_EQ(unit->next, nullptr);
  EXPECT_TRUE(A::eq_(unit, A::skel_(this->poly({{}}))));

  // skel_: same monomials, coefficient one, a storage of its own per term.
  T *sk = A::skel_(p);
  EXPECT_EQ(this->monomials(sk), this->monomials(p));
  EXPECT_EQ(TypeParam::last_residue(sk->coef), 1u);
  TypeParam::bump(sk->coef);
  EXPECT_EQ(TypeParam::last_residue(sk->next->coef), 1u);
}

TYPED_TEST(DmpTest, ListCopiesCopyEveryPolynomial) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  T *p = this->poly({{1}, {0, 1}}), *q = this->poly({{0, 0, 2}});
  auto *l = this->list({p, q});
  auto *cl = A::copy_List_(l);
  // Unlike concat_List_, copying a list also copies its polynomials: equal contents at different
  // addresses.
  auto got = this->elements(cl);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0] != p && A::eq_(got[0], p));
  EXPECT_TRUE(got[1] != q && A::eq_(got[1], q));
  EXPECT_EQ(A::copy_all_List_(nullptr), nullptr);

  // The second element is an empty list, which must survive the copy as an element and not be
  // dropped.
  auto *LL = A::cons_List_List_(l, A::cons_List_List_(nullptr, nullptr));
  auto *cLL = A::copy_all_List_List_(LL);
  ASSERT_EQ(A::size_List_List_(cLL), 2u);
  EXPECT_NE(cLL->list, l);
  // Equal hashes from the same seed stand in for comparing the lists polynomial by polynomial.
  EXPECT_EQ(A::Hash_List_(cLL->list, 5), A::Hash_List_(l, 5));
  EXPECT_EQ(cLL->next->list, nullptr);
  EXPECT_EQ(A::Hash_List_List_(cLL, 9), A::Hash_List_List_(LL, 9));
}

TYPED_TEST(DmpTest, CopyOfStatisticsChainsFreshRecords) {
  using A = typename TestFixture::A;
  using S = typename TestFixture::S;
  S *a = A::new_Statistiques_(), *b = A::new_Statistiques_();
  a->info[0] = 11, a->info[1] = 12, a->next = b;
  // A record fresh from the pool still links into the free list, so the end of the chain has to be
  // set by hand; otherwise the copy would run on into free records.
  b->info[0] = 21, b->info[1] = 22, b->next = nullptr;
  S *c = A::copy_Statistiques_(a);
  ASSERT_EQ(A::size_Statistiques_(c), 2u);
  EXPECT_TRUE(c != a && c != b && c->next != a && c->next != b);
  EXPECT_EQ(c->info[0], 11u);
  EXPECT_EQ(c->next->info[1], 22u);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(A::copy_Statistiques_(nullptr), nullptr);

  S *one = A::copy_one_Statistiques_(a);
  EXPECT_EQ(one->next, b);
  EXPECT_EQ(one->info[1], 12u);
}

// ---- Order and sorts ---------------------------------------------------------------------------

TYPED_TEST(DmpTest, TermSortFollowsTheInstantiationsOrder) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  const unsigned seed = test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 40; ++round) {
    // Between 1 and 40 terms with five exponents from 0 to 3. So small a range makes equal degrees
    // common and lets the same monomial occur twice.
    std::vector<Exps> ms(1 + rng() % 40);
    for (Exps &e : ms) {
      e.resize(TestFixture::nvars);
      for (unsigned &x : e)
        x = rng() % 4;
    }
    T *p = this->poly(ms);
    // The sort relinks the cells it is given, so p need not be the head any more; from here on the
    // chain is held through sorted.
    T *sorted = A::trier_(p, A::comp_);
    std::vector<Exps> want = ms;
    std::stable_sort(want.begin(), want.end(),
                     [](const Exps &a, const Exps &b) { return TypeParam::ref_order(a, b) > 0; });
    std::vector<Exps> got = this->monomials(sorted);
    ASSERT_EQ(got.size(), want.size());
    // Compared monomial by monomial through the reference order, not by coefficient: the places of
    // terms with the same monomial are not fixed by this test.
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(TypeParam::ref_order(got[i], want[i]), 0) << "position " << i;

    // comp_rev_ gives the reverse order, comp_lex_ increasing lexicographic order.
    sorted = A::trier_(sorted, A::comp_rev_);
    got = this->monomials(sorted);
    for (size_t i = 1; i < got.size(); ++i)
      ASSERT_LE(TypeParam::ref_order(got[i - 1], got[i]), 0);
    sorted = A::trier_(sorted, A::comp_lex_);
    got = this->monomials(sorted);
    for (size_t i = 1; i < got.size(); ++i)
      ASSERT_LE(ref_lex(got[i - 1], got[i]), 0);
    A::kill_all_(sorted);
  }
}

TYPED_TEST(DmpTest, TermOrderExamplesOfEachInstantiation) {
  using A = typename TestFixture::A;
  // The example constants leave out trailing zeros, while monomials() gives vectors of nvars
  // entries, and vector equality needs the same length.
  auto pad = [](Exps e) {
    e.resize(TestFixture::nvars);
    return e;
  };
  for (const OrderCase &c : TypeParam::order_cases()) {
    auto *sorted = A::trier_(this->poly(c.chain), A::comp_);
    std::vector<Exps> want;
    for (const Exps &e : c.sorted)
      want.push_back(pad(e));
    EXPECT_EQ(this->monomials(sorted), want);
    A::kill_all_(sorted);
  }
}

TYPED_TEST(DmpTest, ComparatorsSignsAndListForms) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // x0^2 is greater than x1 in all three orders, and lexicographically.
  T *big = this->poly({{2}}), *small = this->poly({{0, 1}});
  // The same monomial as big with another coefficient; the comparators must call them equal.
  T *big2 = this->term({2}, TypeParam::make(77));
  // -1 when the first argument is the greater monomial, the opposite sign from the reference
  // functions above. Sorting puts the smaller result first, which is why comp_ gives decreasing
  // order.
  EXPECT_EQ(A::comp_(big, small), -1);
  EXPECT_EQ(A::comp_(small, big), 1);
  EXPECT_EQ(A::comp_(big, big2), 0);
  EXPECT_EQ(A::comp_rev_(big, small), 1);
  // Here 1 means greater, so sorting with comp_lex_ gives increasing order, unlike comp_.
  EXPECT_EQ(A::comp_lex_(big, small), 1);
  EXPECT_EQ(A::comp2_(big, small), 1);
  auto *lb = this->list({big}), *ls = this->list({small});
  EXPECT_EQ(A::comp_List_(lb, ls), -1);
  EXPECT_EQ(A::comp_rev_List_(lb, ls), 1);
  // In a headed list the polynomial proper starts behind the header, and these comparisons must
  // give the order of the bodies. comp2_ changes sign with its argument type: 1 for the greater
  // bare term, but -1 for the list with the greater body.
  auto *hb = this->list({A::link_one_(big)}), *hs = this->list({A::link_one_(small)});
  EXPECT_EQ(A::comp_garb_List_(hb, hs), -1);
  EXPECT_EQ(A::comp2_(hb, hs), -1);
  EXPECT_EQ(A::comp2_(hs, hb), 1);
  // Only the leading term counts: 2 + 1 + 4 = 7. The second term is there to show that it is not
  // added.
  T *lead = this->poly({{2, 1, 0, 0, 4}, {1}});
  EXPECT_EQ(A::totalDegree(lead), 7);
  EXPECT_EQ(A::totalDegree_(lead), 7);
  EXPECT_EQ(A::totalDegree(nullptr), 0);
  EXPECT_EQ(A::totalDegree_(nullptr), 0);
  EXPECT_EQ(A::size(static_cast<T *>(nullptr)), 0);
  // Not a term count: lead has two terms and still gives 1.
  EXPECT_EQ(A::size(lead), 1);
  EXPECT_EQ(A::size(this->list({nullptr, lead})), 1);
  EXPECT_EQ(A::size(static_cast<typename TestFixture::L *>(nullptr)), 0);
  EXPECT_EQ(A::estime_log(this->list({lead, nullptr})), 0.0);
  // The empty polynomial counts as a constant.
  EXPECT_TRUE(A::constante_(nullptr));
  EXPECT_TRUE(A::constante_(this->poly({{}})));
  EXPECT_FALSE(A::constante_(big));
}

// Calls every pair equal, which shows what a sort does with ties alone.
template <class N> int tie(N *, N *) { return 0; }
template <class N> Boolean never(N *, N *) { return 0; }
// Strictly smaller, so two records with equal keys do not ask to be swapped; the stability check
// depends on that.
template <class S> Boolean smaller_key(S *a, S *b) { return a->info[0] < b->info[0]; }

TYPED_TEST(DmpTest, SortTies) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  using L = typename TestFixture::L;
  using S = typename TestFixture::S;
  using V = std::vector<T *>;
  // Even and odd lengths, so that halves of equal and of unequal size both occur if the list is
  // split.
  for (unsigned n : {2u, 4u, 5u, 7u}) {
    V ps;
    for (unsigned i = 0; i < n; ++i)
      ps.push_back(this->poly({{i}}));
    L *l = nullptr;
    for (unsigned i = n; i-- > 0;)
      l = A::cons_List_(ps[i], l);
    // An all-zero comparator reverses; a never-true predicate keeps the order.
    l = A::trier_List_(l, tie<L>);
    // The reversed list is then passed to the boolean sort, which must leave it alone, so both
    // checks expect the same reversed order.
    EXPECT_EQ(this->elements(l), V(ps.rbegin(), ps.rend())) << n;
    l = A::trier_boolean_List_(l, never<L>);
    EXPECT_EQ(this->elements(l), V(ps.rbegin(), ps.rend())) << n;
  }
  // Sorting nothing or one record takes nothing from the pool.
  T *single = this->poly({{1}});
  // The head of the free list serves as a mark: it stays the same if the sort takes no record and
  // returns none.
  T *root = A::root_();
  EXPECT_EQ(A::trier_(nullptr, A::comp_), nullptr);
  EXPECT_EQ(A::trier_(single, A::comp_), single);
  EXPECT_EQ(A::root_(), root);

  // The boolean sort is stable: records of equal keys keep their order.
  const unsigned keys[] = {3, 1, 3, 0, 1, 3, 2, 0, 1};
  std::vector<S *> recs;
  S *chain = nullptr;
  for (unsigned k : keys) {
    S *s = A::new_Statistiques_();
    s->info[0] = k;
    recs.push_back(s);
  }
  for (size_t i = recs.size(); i-- > 0;)
    recs[i]->next = chain, chain = recs[i];
  chain = A::trier_boolean_Statistiques_(chain, smaller_key<S>);
  // A list of pointers, so comparing it with the result tells records of equal key apart;
  // comparing the keys alone would not show a lost order.
  std::vector<S *> want = recs;
  std::stable_sort(want.begin(), want.end(), [](S *a, S *b) { return a->info[0] < b->info[0]; });
  std::vector<S *> got;
  for (S *s = chain; s; s = s->next)
    got.push_back(s);
  EXPECT_EQ(got, want);

  // merge_boolean_ inserts before the first record it must precede; into nothing it leaves x alone.
  S *x = A::new_Statistiques_();
  x->info[0] = 2;
  // A marker value, never followed. It shows that merging into an empty chain does not write
  // x->next, so a caller who wants x to end a chain must clear the link.
  x->next = reinterpret_cast<S *>(0x10);
  EXPECT_EQ(A::merge_boolean_Statistiques_(x, nullptr, smaller_key<S>), x);
  EXPECT_EQ(x->next, reinterpret_cast<S *>(0x10));
  // The key 2 already in the chain does not have to follow x, as 2 < 2 is false, so x goes behind
  // it and before the first 3.
  chain = A::merge_boolean_Statistiques_(x, chain, smaller_key<S>);
  unsigned prev = 0, count = 0;
  for (S *s = chain; s; s = s->next, ++count) {
    EXPECT_LE(prev, s->info[0]);
    prev = unsigned(s->info[0]);
    if (s == x) {
      EXPECT_EQ(s->next->info[0], 3u);
    }
  }
  // The nine keys and x make ten records, so none was lost or linked in twice.
  EXPECT_EQ(count, std::size(keys) + 1);
}

// ---- Headed polynomials ------------------------------------------------------------------------

TYPED_TEST(DmpTest, HeadedPolynomialsSerialsFindAndInsert) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // gensym_ gives access to the serial counter itself. Setting it to 0 makes the next two headers
  // 1 and 2, whatever ran before.
  A::gensym_() = 0;
  T *p = this->poly({{0, 2}}), *q = this->poly({{3}}), *r = this->poly({{1}});
  T *hp = A::link_one_(p), *hq = A::link_one_(q);
  EXPECT_EQ(hp->stats->serial, 1u);
  EXPECT_EQ(hq->stats->serial, 2u);
  EXPECT_EQ(hp->next, p);
  // An explicit serial does not advance the counter, which stays at 2.
  T *hr = A::link_one_(r, 40);
  EXPECT_EQ(A::gensym_(), 2u);

  // Inserted as 2, 40, 1 and expected as 1, 2, 40: without a comparator the list is kept by
  // increasing serial, wherever the new header has to go.
  auto *l = A::insert_(hq, nullptr);
  l = A::insert_(hr, l);
  l = A::insert_(hp, l);
  EXPECT_EQ(this->elements(l), (std::vector<T *>{hp, hq, hr}));
  EXPECT_EQ(A::find_(2, l), hq);
  EXPECT_EQ(A::find_(7, l), nullptr);
  // A header without a body. Serial 7 is missing from l, so finding it shows that the second list
  // is searched when the first has no match.
  auto *other = this->list({A::link_one_(nullptr, 7)});
  EXPECT_EQ(A::find_(7, l, other), other->poly);
  EXPECT_EQ(A::find_(40, l, other), hr);

  // With comp_ the list keeps increasing order of the bodies' leading terms.
  auto *byc = A::insert_(hq, nullptr, A::comp_);
  byc = A::insert_(hp, byc, A::comp_);
  byc = A::insert_(hr, byc, A::comp_);
  auto got = this->elements(byc);
  ASSERT_EQ(got.size(), 3u);
  // comp_ gives 1 when its second argument is greater, so a result of at least 0 means the bodies
  // do not decrease along the list.
  EXPECT_GE(A::comp_(got[0]->next, got[1]->next), 0);
  EXPECT_GE(A::comp_(got[1]->next, got[2]->next), 0);

  // kill_ of a header gives the body back.
  EXPECT_EQ(A::kill_(hp), p);
  A::no_sentinelle_();
  EXPECT_EQ(A::have_sentinelle(), 0);
  // The flag is static, so the test ends by switching it on again.
  A::sentinelle_();
  EXPECT_EQ(A::have_sentinelle(), 1);
}

// ---- Equality and hashing ----------------------------------------------------------------------

TYPED_TEST(DmpTest, EqualityAndHash) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  T *p = this->poly({{1, 1}, {0, 0, 1}});
  // Starts with all of p and then has one more term. It is compared in both directions, so a chain
  // that ends early is noticed on either side.
  T *longer = this->poly({{1, 1}, {0, 0, 1}, {}});
  T *other_coef = this->poly({{1, 1}, {0, 0, 1}});
  TypeParam::bump(other_coef->next->coef);
  struct Case {
    T *a, *b;
    int equal;
  };
  for (Case c : {Case{nullptr, nullptr, 1}, Case{p, nullptr, 0}, Case{nullptr, p, 0}, Case{p, A::copy_(p), 1},
                 Case{p, longer, 0}, Case{longer, p, 0}, Case{p, other_coef, 0}})
    EXPECT_EQ(A::eq_(c.a, c.b), c.equal);

  EXPECT_EQ(A::Hash_(nullptr, 7), 7u);
  EXPECT_EQ(A::Hash_List_(nullptr, 7), 7u);
  // The constant with coefficient (1, 2, 3) (or 1): monomial hash 0, the coefficient's own hash.
  T *c = this->poly({{}});
  // Traced for the vector: (1 * 256 + 2) * 256 + 3 = 66051, plus 7 * 256 = 1792, gives 67843. For
  // the plain coefficient 1 the result is 1 + 1792 = 1793.
  EXPECT_EQ(A::Hash_(c, 7), (TypeParam::hash_of_vector_123() % 16777213u + 7 * 256) % 16777213u);
  // The running value is taken modulo 2^32 before each reduction: a seed near the modulus shows it.
  using M = typename A::I::M;
  using C = typename A::I::C;
  // 16777212 * 256 = 4294966272, just 1024 below 2^32, so a reduced term hash of 1024 or more
  // wraps. The 64-bit variable with the explicit masks repeats that 32-bit wrap before each
  // remainder.
  uint64_t h = 16777212;
  for (T *t = p; t; t = t->next) {
    const uint64_t term_hash = (uint64_t(M::Hash(A::Degree_(t), 0)) + C::hash(t->coef, 0)) & 0xffffffffu;
    h = ((term_hash % 16777213u + h * 256) & 0xffffffffu) % 16777213u;
  }
  EXPECT_EQ(A::Hash_(p, 16777212), h);
  EXPECT_EQ(A::Hash_(p, 3), A::Hash_(A::copy_(p), 3));
  EXPECT_NE(A::Hash_(p, 3), A::Hash_(other_coef, 3));
}

// ---- Set-up ------------------------------------------------------------------------------------

TYPED_TEST(DmpTest, MaxCoefFromTheEnvironmentFallsBackToTheDefault) {
  using A = typename TestFixture::A;
  struct Case {
    const char *text;
    unsigned expected;
  };
  // Only a usable positive number replaces the default of 600000; unset, non-numeric, zero,
  // negative and too large texts all fall back to it.
  for (Case c : {Case{"1000", 1000}, Case{nullptr, 600000}, Case{"abc", 600000}, Case{"0", 600000},
                 Case{"-5", 600000}, Case{"99999999999", 600000}}) {
    // Each case runs in a child process, so the environment variable and the reset flag do not
    // leak into the other cases. initialised is cleared because init_ has already run in SetUp,
    // and the exit status carries the result back.
    EXPECT_EXIT(
        {
          if (c.text)
            setenv("PELK_MAX_COEF", c.text, 1);
          else
            unsetenv("PELK_MAX_COEF");
          dmp::State<typename A::I>::initialised = false;
          A::init_();
          std::exit(A::MAX_COEF_() == c.expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (c.text ? c.text : "unset");
  }
}

TYPED_TEST(DmpTest, InformationAndNames) {
  using A = typename TestFixture::A;
  using M = typename A::I::M;
  using C = typename A::I::C;
  char buffer[64];
  // The first %s takes the exponent type's name and the second the coefficient type's name.
  A::fill_(buffer, sizeof buffer, "%s/%s");
  EXPECT_EQ(std::string(buffer), std::string(M::name) + "/" + C::name);
  const std::string m = M::name, c = C::name;
  // The text is never handed to a formatter: other directives stay as written, and the write stops
  // at the buffer's size.
  struct Case {
    // size includes the terminating zero, so 4 leaves room for three characters. A third %s has no
    // name left and stays as written, %% becomes a single %, and a lone % at the end is kept.
    const char *format;
    unsigned size;
    std::string expected;
  } cases[] = {
      {"<%s|%s|%s %d %n 100%%>", 64, "<" + m + "|" + c + "|%s %d %n 100%>"},
      {"%s/%s", 4, (m + "/" + c).substr(0, 3)},
      {"ab%s", 3, "ab"},
      {"%", 8, "%"},
      {"", 8, ""},
  };
  for (const Case &k : cases) {
    char out[80];
    // The filler makes an overrun visible: out[k.size] is the first byte beyond the allowed size
    // and must still be '#'.
    std::memset(out, '#', sizeof out);
    A::fill_(out, k.size, k.format);
    EXPECT_EQ(std::string(out), k.expected) << k.format << " " << k.size;
    EXPECT_EQ(out[k.size], '#') << k.format << " " << k.size;
  }
  // With size 0 there is no room even for the terminating zero, so nothing may be written.
  char untouched = '#';
  A::fill_(&untouched, 0, "%s");
  EXPECT_EQ(untouched, '#');
  const std::string name = A::name;
  EXPECT_EQ(name, std::string("DMP__") + M::name + "__" + C::name);
  std::string info = capture_log([] { A::inter_info_(); });
  // rfind with position 0 can match only at the start, so this checks that the text begins with
  // the given words.
  EXPECT_EQ(info.rfind("Polynomes(" + name + ") a coef ", 0), 0u) << info;
  EXPECT_NE(info.find("package " + name + " non actif ou pas d'infos !\n"), std::string::npos) << info;
  EXPECT_EQ(A::print_coef_(0), 1);
  EXPECT_EQ(A::print_coef_(1), 0);
}

} // namespace
