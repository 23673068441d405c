// Arithmetic of the generic distributed polynomial on its three instantiations: sums, products,
// scalings, constructors, reduction steps, exact quotients, gcd, monic forms, derivatives, and the
// compaction gatherers of the vector instantiations. Values are checked residue by residue against
// expectations written as integers, ownership by pool counts and storage identity, and a seeded
// randomised test compares products, sums and reduction steps with a dense reference per prime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using Exps = std::vector<unsigned>;
// A polynomial as monomial -> residues, one per prime; no zero coefficient is stored.
using Dense = std::map<Exps, std::vector<uint64_t>>;
// A term of an expected polynomial: an integer coefficient and its exponents.
struct ITerm {
  int64_t c;
  Exps e;
};

struct BigDexpVGF : dmp_support::On<api_DMP__BigDexp__VGF, dmp_support::VgfDomain> {
  static DMP__BigDexp__VGF coerce(VGF k) { return A::Coerce_from_VGF__d(k); }
};
struct BigLexpVGF : dmp_support::On<api_DMP__BigLexp__VGF, dmp_support::VgfDomain> {
  static DMP__BigLexp__VGF coerce(VGF k) { return A::Coerce_from_VGF__d(k); }
};
struct DRLDRLGFC : dmp_support::On<api_DMP__DRLDRL__GFC, dmp_support::GfcDomain> {
  static DMP__DRLDRL__GFC coerce(uint32_t k) { return A::Coerce_from_GFC__d(k); }
};

template <class P> class DmpArith : public ::testing::Test {
protected:
  using A = typename P::A;
  using T = typename A::Term;
  using L = typename A::List;
  using Coef = typename A::Coef;
  using M = typename A::I::M;
  using Word = typename A::Word;
  // The variable count of the generic polynomial's own tests, so that no pool is rebuilt.
  static constexpr unsigned nvars = 5;

  void SetUp() override {
    saved_quiet = want_quiet;
    want_quiet = 1;
    A::init_();
    P::setup();
    P::set_vars(nvars);
  }
  void TearDown() override { want_quiet = saved_quiet; }
  dmp_support::AllocatorHooks hooks;
  int saved_quiet;

  static std::vector<uint64_t> residues_of(int64_t v) { return P::residues_of(v); }
  static Coef coef(int64_t v) { return P::make(residues_of(v)); }
  static std::vector<uint64_t> residues(Coef c) { return P::residues(c); }
  static void set_mono(Word *m, const Exps &e) {
    M::one(m);
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(m, e[i], i);
  }
  // A monomial buffer the size of a term cell's.
  struct Mono {
    T *cell = A::new_();
    explicit Mono(const Exps &e) { set_mono(A::Degree_(cell), e); }
    ~Mono() { A::kill_(cell); }
    const Word *w() const { return A::Degree_(cell); }
  };
  static T *term(const Exps &e, Coef c) {
    T *t = A::new_();
    set_mono(A::Degree_(t), e);
    t->coef = c;
    t->next = nullptr;
    return t;
  }
  // Cells in any order, sorted by the instantiation's term order.
  static T *from_dense(const Dense &d) {
    T *p = nullptr;
    for (const auto &[e, r] : d) {
      T *t = term(e, P::make(r));
      t->next = p;
      p = t;
    }
    return A::trier_(p, A::comp_);
  }
  static Dense dense(const std::vector<ITerm> &terms) {
    Dense d;
    for (const ITerm &t : terms) {
      Exps e = t.e;
      e.resize(nvars);
      d[e] = residues_of(t.c);
    }
    return d;
  }
  static T *poly(const std::vector<ITerm> &terms) { return from_dense(dense(terms)); }
  static Exps exps(const T *t) { return dmp_support::exponents<A>(t, nvars); }
  // p read back; its terms must be strictly decreasing with no zero coefficient.
  static Dense read(T *p) { return dmp_support::read_back<P>(p, nvars); }
  static void expect_poly(T *p, const std::vector<ITerm> &want) { EXPECT_EQ(read(p), dense(want)); }
  static unsigned free_terms() { return A::size_(A::root_()); }
  static L *list(std::initializer_list<T *> ps) {
    L *l = nullptr;
    for (auto it = std::rbegin(ps); it != std::rend(ps); ++it)
      l = A::cons_List_(*it, l);
    return l;
  }
};

using Instantiations = ::testing::Types<BigDexpVGF, BigLexpVGF, DRLDRLGFC>;
TYPED_TEST_SUITE(DmpArith, Instantiations);

// Vector coefficients only.
template <class P> class DmpVector : public DmpArith<P> {};
using VectorInstantiations = ::testing::Types<BigDexpVGF, BigLexpVGF>;
TYPED_TEST_SUITE(DmpVector, VectorInstantiations);

const Exps one_m{}, x{1}, x2{2}, x3{3}, y{0, 1}, z{0, 0, 1}, xy{1, 1};

// ---- Sums --------------------------------------------------------------------------------------

TYPED_TEST(DmpArith, SumsMergeAndCancel) {
  struct Case {
    const char *what;
    std::vector<ITerm> p, q, sum;
  };
  const std::vector<Case> cases = {
      {"x+1 plus -x+2", {{1, x}, {1, one_m}}, {{-1, x}, {2, one_m}}, {{3, one_m}}},
      {"3x+4 plus 4x+3", {{3, x}, {4, one_m}}, {{4, x}, {3, one_m}}, {{7, x}, {7, one_m}}},
      {"interleaved", {{1, x3}, {2, x}}, {{5, x2}, {-2, x}, {1, one_m}}, {{1, x3}, {5, x2}, {1, one_m}}},
      {"zero plus q", {}, {{2, y}}, {{2, y}}},
      {"p plus zero", {{2, y}}, {}, {{2, y}}},
      {"all cancel", {{1, x2}, {-3, y}}, {{-1, x2}, {3, y}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto *p = this->poly(c.p), *q = this->poly(c.q);
    const unsigned before = this->free_terms();
    auto *s = TestFixture::A::add__dd(p, q);
    this->expect_poly(s, c.sum);
    // Every cell that is not in the sum went back to the pool; nothing was taken.
    EXPECT_EQ(this->free_terms(), before + c.p.size() + c.q.size() - c.sum.size());
    TestFixture::A::kill_all_(s);
  }
}

TYPED_TEST(DmpArith, SumKeepsTheFirstOperandsCellAndStorage) {
  using A = typename TestFixture::A;
  auto *p = this->poly({{1, x}, {1, one_m}});
  auto *constant_cell = p->next;
  const void *storage = TypeParam::storage(constant_cell->coef);
  auto *s = A::add__dd(p, this->poly({{-1, x}, {2, one_m}}));
  EXPECT_EQ(s, constant_cell);
  EXPECT_EQ(TypeParam::storage(s->coef), storage);
  this->expect_poly(s, {{3, one_m}});
  A::kill_all_(s);

  // p + (-copy of p) is zero and every cell of both comes back.
  p = this->poly({{4, x2}, {-7, y}, {1, z}, {9, one_m}});
  const unsigned before = this->free_terms();
  EXPECT_EQ(A::add__dd(p, A::neg__d(A::copy_(p))), nullptr);
  EXPECT_EQ(this->free_terms(), before + 4);
}

TYPED_TEST(DmpArith, UnionKeepsTheFirstOperandsTerm) {
  using A = typename TestFixture::A;
  auto *u = A::or__dd(this->poly({{1, x}, {2, y}}), this->poly({{5, x}, {1, z}}));
  this->expect_poly(u, {{1, x}, {2, y}, {1, z}});
  A::kill_all_(u);
}

// The vector rules: a sum that vanishes modulo one prime only stays; residues near 2^32 wrap.
TYPED_TEST(DmpVector, VectorSumsKeepPartlyZeroTermsAndWrap) {
  using A = typename TestFixture::A;
  const uint64_t p0 = TypeParam::prime(0), p1 = TypeParam::prime(1), p2 = TypeParam::prime(2);
  struct Case {
    std::vector<uint64_t> a, b, sum; // empty sum: the term is removed
  };
  const std::vector<Case> cases = {
      {{1, 0, 0}, {p0 - 1, 5, 0}, {0, 5, 0}},
      {{1, 2, 3}, {p0 - 1, p1 - 2, p2 - 3}, {}},
      {{p0 - 1, p1 - 1, p2 - 2}, {p0 - 1, p1 - 3, p2 - 2}, {p0 - 2, p1 - 4, p2 - 4}},
  };
  for (const Case &c : cases) {
    auto *s = A::add__dd(this->term(x, TypeParam::make(c.a)), this->term(x, TypeParam::make(c.b)));
    if (c.sum.empty()) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(this->residues(s->coef), c.sum);
      A::kill_all_(s);
    }
  }
}

// A zero residue meeting zeros at the other primes makes a product vanish at every prime: the
// product and the reduction step leave no such term.
TYPED_TEST(DmpVector, VectorProductsThatVanishEverywhereLeaveNoTerm) {
  using A = typename TestFixture::A;
  const std::vector<uint64_t> left = {0, 1, 0}, right = {1, 0, 1}, some = {2, 3, 4};
  auto *p = A::add__dd(this->term(x, TypeParam::make(left)), this->term(one_m, TypeParam::make(some)));
  auto *r = A::mul__dd(p, this->term(y, TypeParam::make(right)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->next, nullptr);
  EXPECT_EQ(TestFixture::exps(r), (Exps{0, 1, 0, 0, 0}));
  EXPECT_EQ(this->residues(r->coef), (std::vector<uint64_t>{2, 0, 4}));
  A::kill_all_(r);

  // g = x + 1 with tail vector (1, 0, 1); k = (0, 1, 0): the product term k*x*1 vanishes.
  auto *g = A::add__dd(this->term(x, this->coef(1)), this->term(one_m, TypeParam::make(right)));
  typename TestFixture::Mono m(x);
  r = A::reduire_monic_(A::add__dd(this->term(x2, this->coef(5)), this->term(y, this->coef(1))),
                        TypeParam::make(left), m.w(), g);
  this->expect_poly(r, {{1, y}});
  A::kill_all_(r);
  A::kill_all_(g);
}

// ---- Products and scalings ---------------------------------------------------------------------

TYPED_TEST(DmpArith, ProductsAndTheirOwnership) {
  using A = typename TestFixture::A;
  const std::vector<ITerm> a = {{1, x}, {1, one_m}}, b = {{1, x}, {-1, one_m}}, ab = {{1, x2}, {-1, one_m}};
  // mul_dd consumes both: only the product's cells stay taken.
  unsigned before = this->free_terms();
  auto *r = A::mul__dd(this->poly(a), this->poly(b));
  this->expect_poly(r, ab);
  EXPECT_EQ(this->free_terms(), before - 2);
  A::kill_all_(r);

  // mult_dd consumes its first argument only and never changes the second.
  auto *q = this->poly(b);
  const Dense q_before = this->read(q);
  r = A::mult__dd(this->poly(a), q);
  this->expect_poly(r, ab);
  EXPECT_EQ(this->read(q), q_before);
  A::kill_all_(r);
  // With a one-term second factor the first is multiplied in place.
  auto *p = this->poly(a);
  auto *three_y = this->poly({{3, y}});
  EXPECT_EQ(A::mult__dd(p, three_y), p);
  this->expect_poly(p, {{3, xy}, {3, y}});
  A::kill_all_(p);
  A::kill_all_(three_y);
  A::kill_all_(q);

  // mult leaves both arguments as they were and gives up its copies.
  p = this->poly(a);
  q = this->poly(b);
  before = this->free_terms();
  r = A::mult_(p, q);
  this->expect_poly(r, ab);
  this->expect_poly(p, a);
  this->expect_poly(q, b);
  EXPECT_EQ(this->free_terms(), before - 2);
  A::kill_all_(r);
  A::kill_all_(p);
  A::kill_all_(q);

  // A zero factor gives zero and frees the other; so does a factor whose only term is zero.
  before = this->free_terms();
  EXPECT_EQ(A::mul__dd(this->poly(a), nullptr), nullptr);
  EXPECT_EQ(A::mul__dd(nullptr, this->poly(b)), nullptr);
  EXPECT_EQ(A::mul__dd(this->poly(a), this->term(y, this->coef(0))), nullptr);
  EXPECT_EQ(this->free_terms(), before);
}

TYPED_TEST(DmpArith, ScalingsByZeroAndOne) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  const std::vector<ITerm> a = {{2, x}, {5, y}};
  T *p = this->poly(a);
  const void *storage = TypeParam::storage(p->coef);
  EXPECT_EQ(A::scal_(this->coef(1), p), p);
  this->expect_poly(p, a);
  EXPECT_EQ(A::scal_(this->coef(3), p), p);
  this->expect_poly(p, {{6, x}, {15, y}});
  EXPECT_EQ(TypeParam::storage(p->coef), storage);
  A::inv_scal_(this->coef(3), p);
  this->expect_poly(p, a);

  // scal_Monom: one leaves the term, zero returns its cell and gives the successor.
  EXPECT_EQ(A::scal_Monom_(this->coef(1), p), p);
  const unsigned before = this->free_terms();
  T *second = p->next;
  EXPECT_EQ(A::scal_Monom_(this->coef(0), p), second);
  EXPECT_EQ(this->free_terms(), before + 1);
  T *single = this->term(x, this->coef(4));
  EXPECT_EQ(A::scal_Monom_(this->coef(0), single), nullptr);

  // dec with one changes only monomials; copy_dec with one still makes new storage.
  typename TestFixture::Mono m(y);
  const void *second_storage = TypeParam::storage(second->coef);
  A::dec_(this->coef(1), m.w(), second);
  this->expect_poly(second, {{5, {0, 2}}});
  EXPECT_EQ(TypeParam::storage(second->coef), second_storage);
  T *c = A::copy_dec_(this->coef(1), m.w(), second);
  this->expect_poly(c, {{5, {0, 3}}});
  A::scal_(this->coef(2), c);
  this->expect_poly(second, {{5, {0, 2}}});
  T *cs = A::copy_scal_(this->coef(-1), second);
  this->expect_poly(cs, {{-5, {0, 2}}});
  for (T *t : {second, c, cs})
    A::kill_all_(t);
}

// ---- Constructors ------------------------------------------------------------------------------

TYPED_TEST(DmpArith, ConstructorsAndConstants) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // A constant from coefficient 0 is the zero polynomial; any other shares the handle.
  EXPECT_EQ(TypeParam::coerce(this->coef(0)), nullptr);
  auto k = this->coef(5);
  T *five = TypeParam::coerce(k);
  this->expect_poly(five, {{5, one_m}});
  EXPECT_EQ(TypeParam::storage(five->coef), TypeParam::storage(k));
  EXPECT_TRUE(A::constante_(five));
  EXPECT_TRUE(A::constante_(nullptr));
  T *x_plus_5 = A::monom_(typename TestFixture::Mono(x).w(), this->coef(1), five);
  EXPECT_FALSE(A::constante_(x_plus_5));
  this->expect_poly(x_plus_5, {{1, x}, {5, one_m}});
  A::kill_all_(x_plus_5);

  T *prod = A::monom_(typename TestFixture::Mono(x).w(), typename TestFixture::Mono(y).w(), this->coef(7));
  this->expect_poly(prod, {{7, xy}});
  T *one = A::one_();
  this->expect_poly(one, {{1, one_m}});

  T *v = A::varU(-2, 3);
  this->expect_poly(v, {{1, {0, 0, 1}}});
  EXPECT_EQ(A::varU(4, 3), nullptr);
  // An index past the variable count names no variable.
  EXPECT_EQ(A::varU(TestFixture::nvars, 100), nullptr);
  for (T *t : {prod, one, v})
    A::kill_all_(t);
}

// ---- Reduction ---------------------------------------------------------------------------------

TYPED_TEST(DmpArith, ReductionSteps) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // (x^2 + 2x + 1) by the monic x + 1: x + 1; g is untouched, p's cells are reused.
  T *g = this->poly({{1, x}, {1, one_m}});
  const Dense g_before = this->read(g);
  unsigned before = this->free_terms();
  T *r = A::reduire_(this->poly({{1, x2}, {2, x}, {1, one_m}}), g);
  this->expect_poly(r, {{1, x}, {1, one_m}});
  EXPECT_EQ(this->read(g), g_before);
  EXPECT_EQ(this->free_terms(), before - 2);
  EXPECT_EQ(A::info_string(), nullptr);
  A::kill_all_(r);

  // Non-monic reducer: (3x^2 + y) by (2x + 4): 3x^2 + y - (3/2)x(2x + 4) = -6x + y.
  T *g2 = this->poly({{2, x}, {4, one_m}});
  r = A::reduire__nonmonic(this->poly({{3, x2}, {1, y}}), g2);
  this->expect_poly(r, {{-6, x}, {1, y}});
  A::kill_all_(r);

  // Fraction-free step a*tail(p) + b*m*tail(g) with a = 2, b = -3, m = x.
  typename TestFixture::Mono m(x);
  r = A::reduire_(this->coef(2), this->poly({{3, x2}, {1, y}, {1, one_m}}), this->coef(-3), m.w(), g2);
  this->expect_poly(r, {{-12, x}, {2, y}, {2, one_m}});
  A::kill_all_(r);
  // g with one term: the step gives a*tail(p); p with one term: fresh b*m*tail(g).
  T *lone = this->poly({{2, x}});
  r = A::reduire_(this->coef(2), this->poly({{3, x2}, {1, y}}), this->coef(-3), m.w(), lone);
  this->expect_poly(r, {{2, y}});
  A::kill_all_(r);
  r = A::reduire_monic_(this->poly({{3, x2}}), this->coef(-3), m.w(), g2);
  this->expect_poly(r, {{-12, x}});
  A::kill_all_(r);
  // Every term of the remainder cancels.
  r = A::reduire_monic_(this->poly({{1, x2}, {1, x}}), this->coef(-1), m.w(), g);
  EXPECT_EQ(r, nullptr);

  EXPECT_FATAL(A::reduire_(this->poly({{3, x2}}), g2), "Reduce by a non monic polynomial !\n");
  for (T *t : {g, g2, lone})
    A::kill_all_(t);
}

TYPED_TEST(DmpArith, TopReductionByAList) {
  using A = typename TestFixture::A;
  using T = typename TestFixture::T;
  // redPo by [y - 1, x - 2] on x*y + x + y: the head is reduced until no leading term divides it.
  T *g1 = this->poly({{1, y}, {-1, one_m}}), *g2 = this->poly({{2, x}, {-4, one_m}});
  auto *l = this->list({g1, g2});
  T *r = A::redPo(this->poly({{1, xy}, {1, x}, {1, y}}), l);
  // xy + x + y -> 2x + y -> y + 4 -> 5, up to a non-zero factor in the fraction-free form.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->next, nullptr);
  EXPECT_TRUE(TestFixture::M::is_one(A::Degree_(r)));
  A::kill_all_(r);
  typename A::Coef mult;
  r = A::pseudo_redPo(this->poly({{1, xy}, {1, x}, {1, y}}), l, mult);
  this->expect_poly(r, {{5, one_m}});
  EXPECT_EQ(this->residues(mult), this->residues_of(1));
  A::kill_all_(r);
  A::kill_all_List_(l);
}

TYPED_TEST(DmpArith, ExactQuotients) {
  using A = typename TestFixture::A;
  struct Case {
    const char *what;
    std::vector<ITerm> p, d, q;
  };
  const std::vector<Case> cases = {
      {"x^2-1 by x-1", {{1, x2}, {-1, one_m}}, {{1, x}, {-1, one_m}}, {{1, x}, {1, one_m}}},
      {"2x^2+2x by 2x", {{2, x2}, {2, x}}, {{2, x}}, {{1, x}, {1, one_m}}},
      // (2x + 2)(3x^2 + x + 5): every step divides by lc = 2.
      {"non-monic, three steps",
       {{6, x3}, {8, x2}, {12, x}, {10, one_m}},
       {{2, x}, {2, one_m}},
       {{3, x2}, {1, x}, {5, one_m}}},
      {"bivariate", {{3, {1, 2}}, {-3, {0, 2}}}, {{3, x}, {-3, one_m}}, {{1, {0, 2}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto *d = this->poly(c.d);
    auto *l = this->list({d});
    auto *q = A::exquo_(this->poly(c.p), l);
    this->expect_poly(q, c.q);
    this->expect_poly(d, c.d);
    A::kill_all_(q);
    A::kill_all_List_(l);
  }
  auto *l = this->list({this->poly({{1, x}, {-1, one_m}})});
  EXPECT_FATAL(A::exquo_(this->poly({{1, x2}, {1, one_m}}), l), "Not an exact quotient !\n");
  A::kill_all_List_(l);
}

TYPED_TEST(DmpArith, GcdAndMonicForms) {
  using A = typename TestFixture::A;
  struct Case {
    const char *what;
    std::vector<ITerm> a, b, g;
  };
  const std::vector<Case> cases = {
      {"x^2-1, x^2-2x+1", {{1, x2}, {-1, one_m}}, {{1, x2}, {-2, x}, {1, one_m}}, {{1, x}, {-1, one_m}}},
      {"coprime", {{1, x2}, {1, one_m}}, {{1, x}, {-1, one_m}}, {{1, one_m}}},
      {"a, 0", {{3, x}, {6, one_m}}, {}, {{1, x}, {2, one_m}}},
      {"0, b", {}, {{2, x2}, {4, x}}, {{1, x2}, {2, x}}},
      {"0, 0", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned before = this->free_terms();
    const unsigned nodes = A::size_List_(A::root_List_());
    auto *g = A::gcd__dd(this->poly(c.a), this->poly(c.b));
    this->expect_poly(g, c.g);
    EXPECT_EQ(this->free_terms(), before - c.g.size());
    EXPECT_EQ(A::size_List_(A::root_List_()), nodes);
    A::kill_all_(g);
  }

  // hMonic: leading coefficient one, every other one divided in place; zero stays zero.
  auto *p = this->poly({{3, x}, {6, y}, {9, one_m}});
  const void *storage = TypeParam::storage(p->next->coef);
  EXPECT_EQ(A::hMonic_(p), p);
  this->expect_poly(p, {{1, x}, {2, y}, {3, one_m}});
  EXPECT_EQ(TypeParam::storage(p->next->coef), storage);
  EXPECT_EQ(A::hMonic_(nullptr), nullptr);
  EXPECT_EQ(this->residues(A::content(nullptr)), this->residues_of(1));
  auto *four_x = this->poly({{4, x}});
  EXPECT_EQ(A::scal_(A::content(four_x), four_x), four_x);
  this->expect_poly(four_x, {{1, x}});
  A::kill_all_(p);
  A::kill_all_(four_x);
}

TYPED_TEST(DmpVector, MonicFormOfAVectorWithAZeroResidueIsFatal) {
  using A = typename TestFixture::A;
  std::vector<uint64_t> r = this->residues_of(3);
  r[1] = 0;
  auto *p = this->term(x, TypeParam::make(r));
  EXPECT_FATAL(A::hMonic_(p), "not inversible for p=" + std::to_string(TypeParam::prime(1)));
  A::kill_all_(p);
}

// ---- Derivatives and leading coefficients ------------------------------------------------------

TYPED_TEST(DmpArith, DerivativesDropVanishingTerms) {
  using A = typename TestFixture::A;
  const unsigned before = this->free_terms();
  auto *d = A::differentiate_d(this->poly({{1, x3}, {1, xy}, {5, y}}), 0);
  this->expect_poly(d, {{3, x2}, {1, y}});
  EXPECT_EQ(this->free_terms(), before - 2);
  A::kill_all_(d);
  EXPECT_EQ(A::differentiate_d(this->poly({{1, y}}), TestFixture::nvars), nullptr);
  EXPECT_EQ(this->free_terms(), before);
}

// Over a small prime the derivative of x^7 is 7x^6 = 0: the term goes.
TEST(DmpArithSmallPrime, DerivativeDropsTermsThatVanishModuloThePrime) {
  using A = api_DMP__DRLDRL__GFC;
  A::init_();
  A::set_(5, 2, 0);
  ASSERT_EQ(set_module_GFC(7), 1);
  DMP__DRLDRL__GFC p = nullptr;
  for (unsigned e : {1u, 7u}) {
    auto *t = A::new_();
    dmp::Arith<A::I>::M::one(A::Degree_(t));
    dmp::Arith<A::I>::M::set(A::Degree_(t), e, 0);
    t->coef = 1;
    t->next = nullptr;
    p = A::add__dd(p, t);
  }
  auto *d = A::differentiate_d(p, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->next, nullptr);
  EXPECT_EQ(d->coef, 1u);
  EXPECT_TRUE(dmp::Arith<A::I>::M::is_one(A::Degree_(d)));
  A::kill_all_(d);
  set_module_GFC(DEFAULT_MODULE_GFC);
}

TYPED_TEST(DmpArith, LeadingCoefficientWithRespectToAVariable) {
  using A = typename TestFixture::A;
  // 2x^2*y + 4x^2 + x*y (in this order in all three term orders) with respect to x (i = 1): the
  // run 2y + 4 that shares the leading exponent of x, made monic; the third term ends the run.
  const std::vector<ITerm> terms = {{2, {2, 1}}, {4, x2}, {1, xy}};
  auto *p = this->poly(terms);
  ASSERT_EQ(TestFixture::exps(p->next), (Exps{2, 0, 0, 0, 0}));
  auto *c = A::coeff_(p, 1);
  this->expect_poly(c, {{1, y}, {2, one_m}});
  this->expect_poly(p, terms);
  A::kill_all_(c);
  auto *one = A::coeff_(p, -1);
  this->expect_poly(one, {{1, one_m}});
  A::kill_all_(one);
  EXPECT_FATAL(A::coeff_(p, 0), "no variable of index -1");
  A::kill_all_(p);
}

// Leading coefficient with respect to the first block: only the two-block monomials have blocks.
TYPED_TEST(DmpArith, LeadingCoefficientWithRespectToTheFirstBlock) {
  using A = typename TestFixture::A;
  using M = typename TestFixture::M;
  // 2x*z^2 + 4x*z + y: block 1 holds x and y in the two-block order; the run shares the part x.
  const std::vector<ITerm> terms = {{2, {1, 0, 2}}, {4, {1, 0, 1}}, {1, y}};
  auto *p = this->poly(terms);
  if (std::string(M::name) != "DRLDRL") {
    EXPECT_FATAL(A::coeff_(p), std::string("Pas fait mainDegree_") + M::name);
  } else {
    auto *c = A::coeff_(p);
    this->expect_poly(c, {{1, {0, 0, 2}}, {2, z}});
    this->expect_poly(p, terms);
    A::kill_all_(c);
  }
  A::kill_all_(p);
}

TYPED_TEST(DmpArith, GslFormFoldsMatchingTermsIntoTheHead) {
  using A = typename TestFixture::A;
  auto *q = this->poly({{1, x}, {2, one_m}});
  // 3xy + 6y + 1 against x + 2 in variable x: 6y/2 = 3 matches, so the head becomes 3y and 6y goes.
  auto *p = this->poly({{3, xy}, {6, y}, {1, one_m}});
  const unsigned before = this->free_terms();
  EXPECT_EQ(A::GSL_form(p, q, 0), p);
  this->expect_poly(p, {{3, y}, {1, one_m}});
  EXPECT_EQ(this->free_terms(), before + 1);
  A::kill_all_(p);

  // 7y/2 differs from 3: reported, and the links stay as they were.
  p = this->poly({{3, xy}, {7, y}, {1, one_m}});
  auto *second = p->next;
  FILE *saved = Fortran.stream;
  Fortran.stream = std::tmpfile();
  A::GSL_form(p, q, 0);
  std::rewind(Fortran.stream);
  char text[12] = {};
  EXPECT_EQ(std::fread(text, 1, 11, Fortran.stream), 11u);
  EXPECT_STREQ(text, "Bad case(2)");
  std::fclose(Fortran.stream);
  Fortran.stream = saved;
  EXPECT_EQ(p->next, second);
  EXPECT_EQ(TestFixture::exps(p), (Exps{0, 1, 0, 0, 0}));
  A::kill_all_(p);
  A::kill_all_(q);
}

// ---- Compaction gatherers (vector coefficients) ------------------------------------------------

// After a state restore the survivors move down to the restored top, contiguous and in the order of
// their former addresses, with their values; shared handles stay shared.
TYPED_TEST(DmpVector, SurvivorsMoveDownContiguouslyWithTheirValues) {
  using A = typename TestFixture::A;
  this->coef(0); // the zone exists before its top is read (a fresh process has none yet)
  Garbage_State state;
  save_gb_state_VGF(&state);
  char *const top = gb_bignum_tas;
  this->coef(99); // garbage below the survivors
  VGF a = this->coef(-1);
  auto *p = this->poly({{1, x2}, {2, y}, {3, one_m}});
  auto *q = this->poly({{-4, x3}, {5, z}});
  q->next->next = A::monom_(typename TestFixture::Mono(one_m).w(), p->coef); // shares p's lc
  const Dense p_values = this->read(p), q_values = this->read(q);
  std::vector<VGF *> handles = {&a};
  for (auto *t : {p, q})
    for (; t; t = t->next)
      handles.push_back(&t->coef);
  std::vector<VGF *> by_address = handles;
  std::sort(by_address.begin(), by_address.end(), [](VGF *u, VGF *v) { return u->v < v->v; });
  by_address.erase(
      std::unique(by_address.begin(), by_address.end(), [](VGF *u, VGF *v) { return u->v == v->v; }),
      by_address.end());
  std::vector<uint32_t *> old(by_address.size());
  for (size_t i = 0; i < old.size(); ++i)
    old[i] = by_address[i]->v;
  restore_gb_state_VGF(&state);
  A::glisser_(a, p, q);
  EXPECT_EQ(this->read(p), p_values);
  EXPECT_EQ(this->read(q), q_values);
  EXPECT_EQ(this->residues(a), this->residues_of(-1));
  EXPECT_EQ(q->next->next->coef.v, p->coef.v);
  for (size_t i = 0; i < by_address.size(); ++i)
    EXPECT_EQ(reinterpret_cast<char *>(by_address[i]->v), top + 4 * size_of_vectors * i) << i;
  A::kill_all_(p);
  A::kill_all_(q);
}

TYPED_TEST(DmpVector, FullTableDoublesTheRoomForTheCallOrIsFatal) {
  using A = typename TestFixture::A;
  const unsigned saved = A::MAX_COEF_();
  A::MAX_COEF_() = 4;
  auto *p = this->poly({{1, x3}, {2, x2}, {3, x}, {4, one_m}});
  const Dense values = this->read(p);
  const std::string name = A::name;
  std::string log = capture_log([&] { A::glisser_(p, 1); });
  EXPECT_EQ(log,
            "Error: Trop d'entiers a glisser dans glisser_" + name + "(" + name + " p,Boolean verif) !\n");
  EXPECT_EQ(A::MAX_COEF_(), 4u);
  EXPECT_EQ(this->read(p), values);
  // Three terms fit without a message.
  log = capture_log([&] { A::glisser_(p->next, 1); });
  EXPECT_EQ(log, "");

  auto *l = this->list({p});
  log = capture_log([&] { A::glisser_List_(l); });
  EXPECT_EQ(log, "Error: Trop d'entiers a glisser dans glisser_List_" + name + "(List_" + name + " l) !\n");
  EXPECT_FATAL(A::glisser_List_(l, 1), "Trop d'entiers a glisser dans glisser_List_" + name + "\\(List_" +
                                           name + " l,Boolean verif\\) !");
  EXPECT_EQ(this->read(p), values);

  // The headed form leaves the header's slot alone: only four handles, so it fits.
  auto *headed = A::link_one_(p);
  auto *stats = headed->stats;
  auto *hl = this->list({headed});
  log = capture_log([&] { A::glisser_garb_List_(hl); });
  EXPECT_EQ(log, "Error: Trop d'entiers a glisser dans glisser_garb_List_" + name + " !\n");
  EXPECT_EQ(headed->stats, stats);
  EXPECT_EQ(this->read(p), values);
  A::MAX_COEF_() = 5;
  log = capture_log([&] { A::glisser_garb_List_(hl); });
  EXPECT_EQ(log, "");
  A::MAX_COEF_() = saved;
  A::kill_all_List_(hl);
  A::kill_List_(l);
}

// ---- Randomised: against a dense reference, prime by prime -------------------------------------

template <class P> struct Reference {
  static uint64_t mul(uint64_t a, uint64_t b, uint64_t p) { return a * b % p; }
  static uint64_t pow(uint64_t a, uint64_t e, uint64_t p) {
    uint64_t r = 1;
    for (; e; e >>= 1, a = mul(a, a, p))
      if (e & 1)
        r = mul(r, a, p);
    return r;
  }
  static void add_term(Dense &d, const Exps &e, const std::vector<uint64_t> &c) {
    auto [it, fresh] = d.try_emplace(e, c);
    if (!fresh)
      for (unsigned i = 0; i < P::primes(); ++i)
        it->second[i] = (it->second[i] + c[i]) % P::prime(i);
    if (it->second == std::vector<uint64_t>(P::primes(), 0))
      d.erase(it);
  }
  static Dense add(const Dense &a, const Dense &b) {
    Dense r = a;
    for (const auto &[e, c] : b)
      add_term(r, e, c);
    return r;
  }
  // k*m*a
  static Dense times(const Dense &a, const std::vector<uint64_t> &k, const Exps &m) {
    Dense r;
    for (const auto &[e, c] : a) {
      Exps f = e;
      for (size_t i = 0; i < f.size(); ++i)
        f[i] += m[i];
      std::vector<uint64_t> v(P::primes());
      for (unsigned i = 0; i < P::primes(); ++i)
        v[i] = mul(c[i], k[i], P::prime(i));
      add_term(r, f, v);
    }
    return r;
  }
  static Dense product(const Dense &a, const Dense &b) {
    Dense r;
    for (const auto &[e, c] : b)
      r = add(r, times(a, c, e));
    return r;
  }
};

TYPED_TEST(DmpArith, RandomisedAgainstADenseReference) {
  using A = typename TestFixture::A;
  using R = Reference<TypeParam>;
  const uint64_t seed = runtime_test_seed();
  SCOPED_TRACE("NORQ_TEST_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  auto random_coef = [&](bool nonzero) {
    std::vector<uint64_t> c(TypeParam::primes());
    do {
      for (unsigned i = 0; i < c.size(); ++i) {
        const uint64_t p = TypeParam::prime(i);
        switch (rng() % 4) {
        case 0:
          c[i] = rng() % 3;
          break; // small, zero included
        case 1:
          c[i] = p - 1 - rng() % 3;
          break; // near the prime: sums wrap
        default:
          c[i] = rng() % p;
        }
      }
    } while (c == std::vector<uint64_t>(c.size(), 0) || (nonzero && std::count(c.begin(), c.end(), 0u)));
    return c;
  };
  auto random_exps = [&] {
    Exps e(TestFixture::nvars);
    for (unsigned &v : e)
      v = rng() % 3;
    return e;
  };
  auto random_dense = [&](unsigned max_terms) {
    Dense d;
    for (unsigned n = rng() % (max_terms + 1); n > 0; --n)
      d[random_exps()] = random_coef(false);
    return d;
  };
  auto less_than = [](const Exps &a, const Exps &b) {
    typename TestFixture::Mono ma(a), mb(b);
    return TestFixture::M::compare(ma.w(), mb.w()) < 0;
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const Dense a = random_dense(14), b = random_dense(14);
    const unsigned before = this->free_terms();
    auto *p = this->from_dense(a), *q = this->from_dense(b);
    auto *s = A::add__dd(A::copy_(p), A::copy_(q));
    EXPECT_EQ(this->read(s), R::add(a, b));
    auto *m = A::mul__dd(A::copy_(p), A::copy_(q));
    EXPECT_EQ(this->read(m), R::product(a, b));
    auto *mt = A::mult_(p, q);
    EXPECT_EQ(this->read(mt), R::product(a, b));
    EXPECT_EQ(this->read(p), a);
    EXPECT_EQ(this->read(q), b);
    for (auto *t : {s, m, mt, p, q})
      A::kill_all_(t);
    EXPECT_EQ(this->free_terms(), before);

    // One reduction step: g with an invertible leading coefficient, p headed by m*hm(g).
    Dense g = random_dense(10);
    const Exps hg = random_exps(), mono_m = random_exps();
    for (auto it = g.begin(); it != g.end();)
      it = less_than(it->first, hg) ? std::next(it) : g.erase(it);
    const std::vector<uint64_t> lcg = random_coef(true), lcp = random_coef(false);
    g[hg] = lcg;
    Exps head = hg;
    for (size_t i = 0; i < head.size(); ++i)
      head[i] += mono_m[i];
    Dense pd = random_dense(14);
    for (auto it = pd.begin(); it != pd.end();)
      it = less_than(it->first, head) ? std::next(it) : pd.erase(it);
    pd[head] = lcp;
    std::vector<uint64_t> k(TypeParam::primes());
    for (unsigned i = 0; i < k.size(); ++i) {
      const uint64_t pr = TypeParam::prime(i);
      k[i] = R::mul(pr - lcp[i], R::pow(lcg[i], pr - 2, pr), pr);
    }
    const Dense want = R::add(pd, R::times(g, k, mono_m));
    EXPECT_EQ(want.count(head), 0u);
    auto *gp = this->from_dense(g);
    auto *r = A::reduire__nonmonic(this->from_dense(pd), gp);
    EXPECT_EQ(this->read(r), want);
    // The fraction-free step with a = lc(g), b = -lc(p) gives lc(g) times the same.
    typename TestFixture::Mono mm(mono_m);
    std::vector<uint64_t> minus_lcp(k.size());
    for (unsigned i = 0; i < k.size(); ++i)
      minus_lcp[i] = (TypeParam::prime(i) - lcp[i]) % TypeParam::prime(i);
    auto *ff =
        A::reduire_(TypeParam::make(lcg), this->from_dense(pd), TypeParam::make(minus_lcp), mm.w(), gp);
    EXPECT_EQ(this->read(ff), R::times(want, lcg, Exps(TestFixture::nvars)));
    EXPECT_EQ(this->read(gp), g);
    for (auto *t : {r, ff, gp})
      A::kill_all_(t);
  }
}

} // namespace
