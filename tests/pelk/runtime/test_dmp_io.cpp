// Printers, channel forms and raw exchange of the generic distributed polynomial on its three
// instantiations. Printed texts and wire words are compared byte for byte; round trips are checked
// against polynomials kept as plain maps, so the reader is not judged by the writer alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/options.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using runtime_test::Bytes;
using runtime_test::Capture;
using runtime_test::MemStream;
using runtime_test::words;

using Exps = std::vector<unsigned>;
// A polynomial as exponents -> residues (one per prime), no zero coefficient stored.
using Dense = std::map<Exps, std::vector<uint64_t>>;

// The vector flag selects the wire encoding and the prime count in the tests: a vector coefficient
// 3 travels as the words 1, 3, a scalar one as 3 alone, and multi-prime tests use three primes
// instead of one.
struct VgfDomain : dmp_support::VgfDomain {
  static constexpr bool vector = true;
  // An exponent near the top of what the monomial type holds.
  static constexpr unsigned big = 250;
};
struct GfcDomain : dmp_support::GfcDomain {
  static constexpr bool vector = false;
  // Lower than the limit of the vector domain. Tests also use big - 2 and big - 3 as exponents and
  // draw others modulo big, so it must stay well above 3.
  static constexpr unsigned big = 120;
};
using BigDexpVGF = dmp_support::On<api_DMP__BigDexp__VGF, VgfDomain>;
using BigLexpVGF = dmp_support::On<api_DMP__BigLexp__VGF, VgfDomain>;
using DRLDRLGFC = dmp_support::On<api_DMP__DRLDRL__GFC, GfcDomain>;

char name_x[] = "x", name_y[] = "y";
// The names are writable arrays because the table holds plain char pointers; the null entry ends
// it.
char *xy_names[] = {name_x, name_y, nullptr};

// Typed fixture shared by the printing, wire and raw tests. P supplies both the polynomial API
// (P::A) and the arithmetic of its coefficients, so a test body is written once for vector and
// scalar residues.
template <class P> class DmpIo : public ::testing::Test {
protected:
  using A = typename P::A;
  using T = typename A::Term;
  using L = typename A::List;
  using LL = typename A::ListList;
  using Coef = typename A::Coef;
  using M = typename A::I::M;
  static constexpr unsigned nvars = 2;

  // Saves the globals it replaces before touching them. Each test starts with one prime and the
  // variables x, y; a test that needs more primes calls setup again before it builds any
  // coefficient.
  void SetUp() override {
    saved_quiet = want_quiet;
    want_quiet = 1;
    saved_names = global_List_variables;
    global_List_variables = xy_names;
    A::init_();
    P::setup(1);
    P::set_vars(nvars);
  }
  // The output flags and the coefficient switch go back to fixed values, not saved ones, so a test
  // may leave them changed without affecting the next.
  void TearDown() override {
    global_List_variables = saved_names;
    want_Maple_output = 0, want_raw_output = 0, want_rational_output = 0;
    A::print_coef_(1);
    want_quiet = saved_quiet;
  }
  dmp_support::AllocatorHooks hooks;
  int saved_quiet;
  char **saved_names;

  static std::vector<uint64_t> residues_of(int64_t v) { return P::residues_of(v); }
  // Starts from the monomial one and then sets the listed exponents, so {2, 1} gives x^2*y.
  // Residues are stored as given and nothing is checked for zero.
  static T *term(const Exps &e, const std::vector<uint64_t> &r, T *next = nullptr) {
    T *t = A::new_();
    M::one(A::Degree_(t));
    for (unsigned i = 0; i < e.size(); ++i)
      M::set(A::Degree_(t), e[i], i);
    t->coef = P::make(r);
    t->next = next;
    return t;
  }
  // Terms chained in the order given (c, exponents).
  static T *chain(std::initializer_list<std::pair<int64_t, Exps>> terms) {
    // Tail always points at the link to fill next, so terms keep the caller's order. Nothing is
    // sorted, merged or dropped, which lets tests build unsorted and repeated terms on purpose.
    T *head = nullptr, **tail = &head;
    for (const auto &[c, e] : terms) {
      *tail = term(e, residues_of(c));
      tail = &(*tail)->next;
    }
    return head;
  }
  static L *list(std::initializer_list<T *> ps) {
    // Consing puts a cell at the front, so walking the arguments backwards yields a list in the
    // order written. A null entry stays in the list as a zero polynomial.
    L *l = nullptr;
    for (auto it = std::rbegin(ps); it != std::rend(ps); ++it)
      l = A::cons_List_(*it, l);
    return l;
  }
  static Exps exps(T *t) { return dmp_support::exponents<A>(t, nvars); }
  static std::vector<uint64_t> residues(Coef c) { return P::residues(c); }
  // A read polynomial: strictly decreasing, no zero coefficient.
  static Dense dense(T *p) { return dmp_support::read_back<P>(p, nvars); }
  // The sum of the given terms, computed on plain integers per prime.
  static Dense reference(std::initializer_list<std::pair<int64_t, Exps>> terms) {
    // Adds coefficients per exponent and per prime without using the polynomial code. With 2*y and
    // 4*y the entry for {0, 1} becomes 6; with 5 and -5 on one monomial it becomes zero and is
    // left out below.
    std::map<Exps, std::vector<uint64_t>> sum;
    for (const auto &[c, e] : terms) {
      // A new exponent starts with a zero for each prime; one seen before returns its running sum,
      // so repeated terms accumulate.
      auto &r = sum.try_emplace(e, std::vector<uint64_t>(P::primes(), 0)).first->second;
      for (unsigned i = 0; i < P::primes(); ++i)
        r[i] = (r[i] + dmp_support::reduce(c, P::prime(i))) % P::prime(i);
    }
    Dense d;
    // A term is dropped only when its residues vanish for every prime; one nonzero residue keeps
    // the whole vector.
    for (auto &[e, r] : sum)
      if (r != std::vector<uint64_t>(P::primes(), 0))
        d[e] = r;
    return d;
  }
  template <class F> static std::string fortran_text(F f) {
    MemStream out;
    f(Fortran_Print(out.get()));
    return out.text();
  }
};

using Instantiations = ::testing::Types<BigDexpVGF, BigLexpVGF, DRLDRLGFC>;
TYPED_TEST_SUITE(DmpIo, Instantiations);

TYPED_TEST(DmpIo, FortranDravoAndCoefficientSwitch) {
  using A = typename TestFixture::A;
  auto *p = TestFixture::chain({{3, {2, 1}}, {1, {0, 1}}, {5, {0, 0}}});
  struct Case {
    int maple, raw, coefs;
    const char *fortran, *dravo;
  };
  // In Maple mode a unit coefficient is written out, as in 1*y. With coefficients switched off,
  // the raw flag still brings them back in Fortran, but the constant term remains a question mark.
  // The Dravo text follows the coefficient switch alone.
  const Case cases[] = {
      {0, 0, 1, "3*x^2*y+y+5", "{3a2b,1b,5}"},
      {1, 0, 1, "3*x^2*y+1*y+5", "{3a2b,1b,5}"},
      {0, 0, 0, "x^2*y+y+?", "{a2b,b,?}"},
      {0, 1, 0, "3*x^2*y+1*y+?", "{a2b,b,?}"},
  };
  for (const Case &c : cases) {
    want_Maple_output = c.maple, want_raw_output = c.raw;
    A::print_coef_(c.coefs);
    EXPECT_EQ(TestFixture::fortran_text([&](Fortran_Print o) { o << p; }), c.fortran) << c.maple << c.coefs;
    MemStream out;
    Dravo_Print(out.get()) << p;
    EXPECT_EQ(out.text(), c.dravo);
  }
  // The raw flag is still 1 from the last case. The texts expected below show y without a factor
  // 1, so that flag must have no effect while coefficients are printed.
  A::print_coef_(1);
  want_Maple_output = 0;
  auto *q = TestFixture::chain({{-1, {0, 1}}});
  // The null in the middle checks that a zero polynomial keeps its place: 0 in Fortran, an empty
  // pair of braces in Dravo. The coefficient -1 comes out as its residue, without a sign.
  typename A::List *l = TestFixture::list({p, nullptr, q});
  const std::string minus_one = std::to_string(TestFixture::residues_of(-1)[0]);
  EXPECT_EQ(TestFixture::fortran_text([&](Fortran_Print o) { o << l; }),
            "[3*x^2*y+y+5,0," + minus_one + "*y]");
  typename A::List *empty = nullptr;
  typename A::ListList *ll = A::cons_List_List_(l, A::cons_List_List_(empty, nullptr));
  EXPECT_EQ(TestFixture::fortran_text([&](Fortran_Print o) { o << empty << ll; }),
            "[][[3*x^2*y+y+5,0," + minus_one + "*y],[]]");
  MemStream dravo;
  Dravo_Print(dravo.get()) << empty << l;
  EXPECT_EQ(dravo.text(), "{}{{3a2b,1b,5} , {} , {" + minus_one + "b}}");
  // Every coefficient through the pseudo-rational form, ones included.
  EXPECT_EQ(TestFixture::fortran_text([&](Fortran_Print o) { pseudo_rational_fortran(o, p, p->coef); }),
            "3*x^2*y+1*y+5");
}

TYPED_TEST(DmpIo, PrettyLispTex) {
  using A = typename TestFixture::A;
  auto *p = TestFixture::chain({{1, {1, 0}}, {-1, {0, 1}}});
  typename A::List *empty = nullptr;
  // Pretty output is collected until the flush, then appears as three rows of equal width: 8
  // columns for the polynomial alone, 15 for the line with the two lists. Without the first flush
  // both would share one set of rows.
  const std::string text = capture_log([&] {
    Pretty << p;
    Basic_Print::flush();
    Pretty << empty << "|" << TestFixture::list({p, nullptr});
    Basic_Print::flush();
  });
  EXPECT_EQ(text, "        \nx + - y \n        \n"
                  "               \n[]|[x + - y ,0]\n               \n");
  MemStream tex;
  // The TeX form shows the first term and then an ellipsis, whatever follows; a null polynomial
  // gives 0 between dollar signs.
  Tex_Print{tex.get()} << p << static_cast<decltype(p)>(nullptr);
  EXPECT_EQ(tex.text(), "$x + ...$$0$");
  // Lisp_Print takes no stream and writes to the global lisp_file, so the global is redirected and
  // must be put back before the local stream goes away.
  FILE *saved = lisp_file;
  MemStream lisp;
  lisp_file = lisp.get();
  Lisp_Print{} << empty << p;
  lisp_file = saved;
  const std::string r = std::to_string(TestFixture::residues_of(-1)[0]);
  // Each term is its coefficient followed by one exponent per variable: x is 1 1 0, and -y is the
  // residue of -1, then 0 1.
  EXPECT_EQ(lisp.text(), "NIL(#(1 1 0 ) #(" + r + " 0 1 ))");
}

// Lists of headed polynomials print each polynomial from the cell after its header; a missing
// polynomial and a header with no terms both print as zero.
TYPED_TEST(DmpIo, HeadedPolynomialLists) {
  using A = typename TestFixture::A;
  using G = typename A::GarbList;
  auto *p = TestFixture::chain({{1, {1, 0}}, {-1, {0, 1}}});
  const std::string r = std::to_string(TestFixture::residues_of(-1)[0]);
  struct Case {
    G g;
    std::string basic, lisp;
  };
  // The last case puts a full polynomial, a null one and a header with nothing after it side by
  // side. The 7 given to that header must not show up in the text.
  const Case cases[] = {
      {G{nullptr}, "[]", "NIL"},
      {G{TestFixture::list({A::link_one_(p)})}, "[x + - y ]", "((#(1 1 0 ) #(" + r + " 0 1 )))"},
      {G{TestFixture::list({A::link_one_(p), nullptr, A::link_one_(nullptr, 7)})}, "[x + - y  , 0 , 0]",
       "((#(1 1 0 ) #(" + r + " 0 1 )) NIL NIL)"},
  };
  for (const Case &c : cases) {
    const std::string text = capture_log([&] {
      Pretty << c.g;
      Basic_Print::flush();
    });
    // The rows above and below are blanks of exactly the width of the text, so the expected output
    // is derived from the middle row.
    const std::string blank(c.basic.size(), ' ');
    EXPECT_EQ(text, blank + "\n" + c.basic + "\n" + blank + "\n");
    FILE *saved = lisp_file;
    MemStream lisp;
    lisp_file = lisp.get();
    Lisp_Print{} << c.g;
    lisp_file = saved;
    EXPECT_EQ(lisp.text(), c.lisp);
  }
}

TYPED_TEST(DmpIo, NtlDenseVector) {
  using TF = TestFixture;
  // The vector's length comes from the largest degree of any term, not from the first term's.
  typename TF::T *const cases[] = {
      TF::chain({{3, {2, 0}}, {2, {0, 0}}}),
      TF::chain({{3, {0, 2}}, {2, {0, 0}}}),
      TF::chain({{2, {0, 0}}, {3, {0, 2}}}),
      nullptr,
  };
  // NTL_ writes through the global Fortran printer, which therefore has to be pointed at this
  // stream before the calls.
  MemStream out;
  Fortran = Fortran_Print(out.get());
  for (auto *p : cases)
    TF::A::NTL_(p);
  // Not univariate: refused, nothing written.
  const std::string log = capture_log([&] { TF::A::NTL_(TF::chain({{1, {1, 0}}, {1, {0, 1}}})); });
  // Detaches the global printer so that it does not keep a pointer to the local stream. The text
  // then holds four lines only, constant coefficient first: 3*x^2+2 gives 2 0 3, and the refused
  // polynomial adds nothing.
  Fortran = Fortran_Print(static_cast<FILE *>(nullptr));
  EXPECT_EQ(out.text(), "[ 2 0 3]\n[ 2 0 3]\n[ 2 0 3]\n[ 0]\n");
  EXPECT_NE(log.find("more than one variable"), std::string::npos);
}

TYPED_TEST(DmpIo, NullStreamIsFatal) {
  auto *p = TestFixture::chain({{1, {1, 0}}});
  // Set here explicitly, so the check does not depend on what an earlier test left in the global
  // printer.
  Fortran = Fortran_Print(static_cast<FILE *>(nullptr));
  EXPECT_FATAL(TestFixture::A::fsee2_(p), "Printer Fortran used before the library start-up");
  EXPECT_FATAL(TestFixture::A::NTL_(p), "Printer Fortran used before the library start-up");
}

TYPED_TEST(DmpIo, PreparationFile) {
  using A = typename TestFixture::A;
  // The basis is x - y and y^2 - 1. Its quotient has the monomials 1 and y, hence dimension 2, and
  // they are listed in reverse: 0 1, then 0 0.
  typename A::List *basis = TestFixture::list(
      {TestFixture::chain({{1, {1, 0}}, {-1, {0, 1}}}), TestFixture::chain({{1, {0, 2}}, {-1, {0, 0}}})});
  const std::string m = std::to_string(TestFixture::residues_of(-1)[0]);
  const std::string c = TypeParam::vector ? "<" + m + ">" : m;
  // The bracketed vector gives the tail on the quotient monomials in the listed order y, 1. For x
  // - y it is one entry, on y; for y^2 - 1 it is 0 on y, then the residue of -1. Entries after the
  // last nonzero one are not written.
  const std::string one = "% nombre de variables:\n2\n% dimension:\n2\n"
                          "% base du quotient (a lire a l'envers)\n0 1 \n0 0 \n"
                          "% nombre de polynomes dans la base de groebner:\n2\n"
                          "% format base\n%  coef\n%  exposant\n%  vecteur\n" +
                          c + "\n1 0 \n[" + c + "]\n" + c + "\n0 2 \n[0," + c + "]\n";
  MemStream out;
  const Lib_Print saved = Lib;
  Lib.stream = out.get();
  Preparation(basis);
  Preparation(A::cons_List_List_(basis, nullptr));
  // The restore must come before the fatal check below, which needs Lib without a stream.
  Lib = saved;
  EXPECT_EQ(out.text(),
            one + "% nombre de bases de Groebner:\n1\n% 1 ieme base:\n" + one + "% fin de la liste\n");
  EXPECT_FATAL(Preparation(basis), "Printer Lib used before the library start-up");
}

// The words of the plain and protocol forms.
TYPED_TEST(DmpIo, WireWords) {
  using A = typename TestFixture::A;
  // In the expected words, 11 precedes a term that has a successor and 14 the last term, so this
  // two-term polynomial covers both.
  auto *p = TestFixture::chain({{3, {1, 0}}, {1, {0, 0}}});
  auto *x = TestFixture::chain({{1, {1, 0}}});
  Capture capture;
  BUS bus(capture.write_end());
  A::out_(bus, nullptr);
  A::out_(bus, p);
  A::out_List_(bus, nullptr);
  A::out_protocol_(bus, x, 1);
  A::out_protocol_List_List_(bus, A::cons_List_List_(TestFixture::list({x}), nullptr), 1);
  // Words may still sit in the bus buffer; without the flush the capture could come out short.
  bus.flush();
  // Exponents travel as 16-bit values, high byte first, x before y. With the same last argument 1,
  // out_protocol_ writes only the first exponent, two bytes, while the list of lists form writes
  // both.
  const Bytes e10 = {0, 1, 0, 0}, e00 = {0, 0, 0, 0};
  Bytes c3, c1;
  if constexpr (TypeParam::vector)
    c3 = words({1, 3}), c1 = words({1, 1});
  else
    c3 = words({3}), c1 = words({1});
  const Bytes g1 = TypeParam::vector ? words({171, 1, 1}) : words({10, 1});
  const Bytes expected = runtime_test::concat({
      words({8}),
      words({11}),
      c3,
      e10,
      words({14}),
      c1,
      e00,
      words({6, 7}),
      words({123, 14}),
      g1,
      words({12}),
      Bytes{0, 1},
      words({6, 6, 123, 14}),
      g1,
      words({12}),
      e10,
      words({7, 7}),
  });
  EXPECT_EQ(capture.bytes(), expected);
}

// Protocol lists through a socketpair and through a file: a zero polynomial inside the list,
// terms unsorted and repeated, exponents near the top of the monomial type's range.
TYPED_TEST(DmpIo, ProtocolRoundTrips) {
  using A = typename TestFixture::A;
  // Comes before any polynomial is built, because the coefficients are made for the current
  // primes.
  TypeParam::setup(TypeParam::vector ? 3 : 1);
  // The two terms in y add up to 6 and the two with exponents big, 3 cancel, so three terms must
  // be left after reading: x*y^(big-2), 6*y and -7.
  const auto t1 = std::initializer_list<std::pair<int64_t, Exps>>{
      {2, {0, 1}}, {5, {TypeParam::big, 3}},  {-7, {0, 0}},
      {4, {0, 1}}, {-5, {TypeParam::big, 3}}, {1, {1, TypeParam::big - 2}}};
  const auto t2 = std::initializer_list<std::pair<int64_t, Exps>>{{-1, {0, 0}}};
  // The whole message is written and flushed before reading starts, in the same thread, so it has
  // to fit in the socket's buffer.
  auto round_trip = [&](int wfd, int rfd) {
    {
      BUS out(wfd);
      A::out_protocol_List_(out, TestFixture::list({TestFixture::chain(t1), nullptr, TestFixture::chain(t2)}),
                            0);
      out.flush();
    }
    BUS in(rfd);
    Messages m;
    in >> m;
    // The opening word of the list is consumed here; read_List_ starts with what comes after it.
    EXPECT_EQ(m, MSG_PELK_Begin);
    typename A::List *l = A::read_List_(in);
    // The lines below dereference three cells, hence an assertion. It leaves only the lambda, so
    // the test itself goes on.
    ASSERT_EQ(A::size_List_(l), 3u);
    EXPECT_EQ(TestFixture::dense(l->poly), TestFixture::reference(t1));
    EXPECT_EQ(l->next->poly, nullptr);
    EXPECT_EQ(TestFixture::dense(l->next->next->poly), TestFixture::reference(t2));
  };
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  round_trip(sv[0], sv[1]);
  char path[] = "/tmp/dmp_io_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // A second open gives the reader its own offset at the start of the file; the offset of fd
  // stands at the end after the write.
  round_trip(fd, open(path, O_RDONLY));
  unlink(path);
}

// Hand-written input: terms kept in the order received, a zero-coefficient term dropped alone, a
// coefficient outside the residue range reduced, a polynomial whose only term vanishes read as zero.
TYPED_TEST(DmpIo, ReaderTakesTermsAsSent) {
  using A = typename TestFixture::A;
  const uint64_t p0 = TypeParam::prime(0);
  auto coef = [](uint32_t w) { return TypeParam::vector ? words({171, 1, w}) : words({10, w}); };
  const Bytes e10 = {0, 1, 0, 0}, e01 = {0, 0, 0, 1};
  const uint32_t big = TypeParam::vector ? 0xFFFFFFFFu : uint32_t(-1);
  // First a polynomial 2*x + 0*y + constant, then the content of a list, without its opening word,
  // holding one term in x. That term's coefficient is the prime itself, which reduces to 0.
  const Bytes input = runtime_test::concat({
      words({11}),
      coef(2),
      words({12}),
      e10,
      words({11}),
      coef(0),
      words({12}),
      e01,
      words({14}),
      coef(big),
      words({12}),
      Bytes{0, 0, 0, 0},
      words({123, 14}),
      coef(uint32_t(p0)),
      words({12}),
      e10,
      words({7}),
  });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Small enough for the pipe buffer, so writing before anyone reads does not block. Closing the
  // write end next means a reader that asks for too much meets the end of input instead of
  // waiting.
  ASSERT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
  close(fds[1]);
  BUS in(fds[0]);
  Messages m;
  in >> m;
  typename A::Term *p = A::read_(in, m);
  // Both domains receive the same 32 bits. The vector reader takes them as unsigned and reduces
  // 4294967295 modulo the prime; the scalar reader takes them as -1, which gives the prime minus
  // 1.
  const uint64_t last = TypeParam::vector ? 0xFFFFFFFFull % p0 : p0 - 1;
  EXPECT_EQ(TestFixture::dense(p), (Dense{{{1, 0}, {2}}, {{0, 0}, {last}}}));
  typename A::List *l = A::read_List_(in);
  // The vanished polynomial still occupies a cell: the list has length 1, not 0.
  ASSERT_EQ(A::size_List_(l), 1u);
  EXPECT_EQ(l->poly, nullptr);
}

// The raw exchange with an engine-shaped array: per monomial an 8-byte header, then one 16-bit
// exponent per variable; residues held per prime.
TYPED_TEST(DmpIo, RawExchangeRoundTrip) {
  using A = typename TestFixture::A;
  const unsigned np = TypeParam::vector ? 3 : 1;
  TypeParam::setup(np);
  // The stride counts 16-bit units: 4 for the header and 2 for the exponents, so monomial j has
  // its exponents at 6*j + 4 and 6*j + 5.
  constexpr unsigned n = TestFixture::nvars, stride = 4 + n, count = 4;
  std::mt19937_64 rng(runtime_test_seed());
  SCOPED_TRACE("seed " + std::to_string(runtime_test_seed()));
  // Both arrays start with the same filler. The headers are never set, so comparing whole arrays
  // at the end also shows that extraction wrote nothing outside the exponents.
  std::vector<uint16_t> exps(count * stride, 0xABCD);
  std::vector<std::vector<uint32_t>> per_prime(np, std::vector<uint32_t>(count));
  for (unsigned j = 0; j < count; ++j) {
    exps[j * stride + 4] = uint16_t(TypeParam::big - j); // decreasing in x: already in term order
    exps[j * stride + 5] = uint16_t(rng() % TypeParam::big);
    // Residues lie between 1 and the prime minus 1, so no term can vanish on the way.
    for (unsigned i = 0; i < np; ++i)
      per_prime[i][j] = uint32_t(1 + rng() % (TypeParam::prime(i) - 1));
  }
  typename A::Term *head = nullptr, **tail = &head;
  for (unsigned j = 0; j < count; ++j) {
    // Gathers the residues of monomial j across the primes, since the array is laid out per prime
    // but monom_raw_ takes them per term. Three entries suffice because np is at most 3.
    uint32_t r[3];
    for (unsigned i = 0; i < np; ++i)
      r[i] = per_prime[i][j];
    *tail = A::monom_raw_(&exps[j * stride + 4], r, np);
    tail = &(*tail)->next;
  }
  typename A::List *l = TestFixture::list({head});
  std::vector<uint16_t> back(count * stride, 0xABCD);
  std::vector<std::vector<uint32_t>> back_res(np, std::vector<uint32_t>(count));
  // Each call takes the first term off the polynomial in the list, so four calls empty it. The two
  // variants alternate to check that either can follow the other.
  for (unsigned j = 0; j < count; ++j) {
    typename A::Coef c{};
    if (j % 2)
      A::extract_raw_first_List__multi(l, &back[j * stride + 4], c);
    else
      A::extract_raw_first_List_(l, &back[j * stride + 4], c);
    for (unsigned i = 0; i < np; ++i)
      back_res[i][j] = uint32_t(TypeParam::residue(c, i));
  }
  EXPECT_EQ(back, exps);
  EXPECT_EQ(back_res, per_prime);
  EXPECT_EQ(l->poly, nullptr);
  // Extracting from an emptied polynomial must leave the caller's exponents alone, so the 7 has to
  // survive.
  uint16_t untouched[n] = {7, 7};
  typename A::Coef c{};
  A::extract_raw_first_List_(l, untouched, c);
  EXPECT_EQ(untouched[0], 7);

  // One value for every prime, reduced per prime.
  const uint16_t e[n] = {1, 2};
  typename A::Term *t = A::monom_raw_(e, 0xFFFFFFFFu);
  for (unsigned i = 0; i < np; ++i)
    EXPECT_EQ(TypeParam::residue(t->coef, i), 0xFFFFFFFFull % TypeParam::prime(i));
  EXPECT_EQ(TestFixture::exps(t), (Exps{1, 2}));
}

template <class P> class DmpIoVector : public DmpIo<P> {};
using VectorInstantiations = ::testing::Types<BigDexpVGF, BigLexpVGF>;
TYPED_TEST_SUITE(DmpIoVector, VectorInstantiations);

TYPED_TEST(DmpIoVector, RawResidueCounts) {
  using A = typename TestFixture::A;
  set_VGF(3);
  const uint16_t e[2] = {0, 1};
  const uint32_t r[3] = {5, 6, 7};
  typename A::Term *t = A::monom_raw_(e, r, 2);
  // Only two residues are given for vectors of three; the missing one is filled with 0.
  EXPECT_EQ(TestFixture::residues(t->coef), (std::vector<uint64_t>{5, 6, 0}));
  // The handle form stores the caller's vector itself.
  VGF h = t->coef;
  // Compares the pointers, not the residues: both terms now share one vector, so a change through
  // one would show in the other.
  EXPECT_EQ(A::monom_raw_(e, h)->coef.v, h.v);
  // The array has only three entries, so the count must be refused before a fourth is read.
  EXPECT_FATAL(A::monom_raw_(e, r, 4), "monom_raw_DMP__Big.exp__VGF: 4 residues for vectors of 3");
  // Two primes: the residues of a Lisp term run together.
  set_VGF(2);
  FILE *saved = lisp_file;
  MemStream lisp;
  lisp_file = lisp.get();
  A::lisp_monom_(A::monom_raw_(e, 1u));
  lisp_file = saved;
  // The 11 is the residue 1 for each of the two primes with no separator between them, not eleven;
  // 0 1 are the exponents.
  EXPECT_EQ(lisp.text(), "#(11 0 1 )");
}

class DmpIoGfc : public DmpIo<DRLDRLGFC> {};

TEST_F(DmpIoGfc, CoefficientWordsAndEightBitExponents) {
  struct Case {
    int32_t word;
    uint32_t expected;
  };
  // Words are signed on input: -1 becomes MAGIC - 1, -MAGIC becomes 0 and MAGIC + 3 becomes 3. In
  // the second case lire_ still returns a term, with coefficient 0, whereas read_ drops such
  // terms.
  const Case cases[] = {{-1, uint32_t(MAGIC - 1)}, {-int32_t(MAGIC), 0}, {int32_t(MAGIC) + 3, 3}};
  for (const Case &c : cases) {
    // A single term begins directly with its coefficient, without the word that precedes a term
    // inside a polynomial.
    const Bytes input = runtime_test::concat({words({10, uint32_t(c.word), 12}), Bytes{0, 2, 0, 1}});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    close(fds[1]);
    BUS in(fds[0]);
    A::Term *t = A::lire_(in);
    EXPECT_EQ(t->coef, c.expected) << c.word;
    EXPECT_EQ(DRLDRLPolicy::get(A::Degree_(t), 0), 2u);
  }
  // Byte-sized exponents select another overload of monom_raw_; its coefficient is reduced too, so
  // MAGIC + 2 is stored as 2.
  const uint8_t e8[2] = {3, 4};
  A::Term *t = A::monom_raw_(e8, uint32_t(MAGIC) + 2);
  EXPECT_EQ(t->coef, 2u);
  EXPECT_EQ(DRLDRLPolicy::get(A::Degree_(t), 1), 4u);
}

} // namespace
