// Every entry point given a null pointer where it needs the host's memory, or a polynomial of the wrong
// kind, ends with the build's interface error (status 3) instead of crashing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/norq.h"
#include "tests/support/engine_session.h"
#include "tests/support/test_host.h"

using namespace NORQ_NS;

namespace {

// The order matters: a term's exponent triple is read against it, so {1, 0, 0} is x1 and {0, 0, 1}
// is x3.
const char *const names3[] = {"x1", "x2", "x3"};

// Gives each test a cleared host, a new run in three variables and one sorted polynomial p, so
// that a case fails only because of the argument it spoils.
class NQ_SUITE(EntryChecks) : public testing::Test {
protected:
  void SetUp() override {
    test_host::clear();
    test_session::start_run(0, 3, names3);
    // Coefficients are given as decimal strings, each with its exponents, so p is 3*x1 - x3: two
    // terms, which is why the export cases below pass 3 and 2.
    p = test_session::make_unfinished_poly({{"3", {1, 0, 0}}, {"-1", {0, 0, 1}}});
    NQ(full_sort_poly2)(p);
  }
  // Runs after a failed test too. The tests free none of their polynomials themselves.
  void TearDown() override { NQ(reset_memory)(); }
  HostPoly *p = nullptr;
};

// The call is stored, not made, when the table is built, because it is expected to end the process
// that runs it. The message becomes part of a regular expression, so a special character in it
// would need escaping.
struct Case {
  const char *what;
  std::function<void()> call;
  const char *message; // after "Norq interface error: "
};

TEST_F(NQ_SUITE(EntryChecks), NullPointersEndWithTheInterfaceError) {
  // Sixteen words leave room for p's two terms of three exponents, 6 in all, and buf + 16 is the
  // end pointer of the buffer.
  uint32_t ex[16] = {}, buf[16] = {};
  // Only the integer build's cases use it.
  [[maybe_unused]] uint32_t width = 0;
  ExpoSlot slots[4] = {};
  const int32_t e[] = {1, 0, 0};
  HostPoly *one[] = {p};
  // The null comes second, so the expected "input 1" shows that entries after the first are
  // checked and that counting starts at 0.
  HostPoly *with_null[] = {p, nullptr};
  std::vector<HostPoly *> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{NORQ_COMPUTE_GBASIS, 0, 0, 0, 0, 0, 0};
  double t = 0;
  // Fixes every argument except the three under test. It holds t and desc by reference, so it must
  // not outlive this test body.
  auto groebner = [&](HostPoly **in, uint32_t count, HostPoly **out) {
    NQ(groebner)(in, count, out, 1, 0, &t, 0, -1, 0, &desc);
  };
  const char *const with_null_name[] = {"x1", nullptr};
  // Nearly every case spoils one argument and keeps the others usable, so the message identifies
  // the check that fired. The integer build's set_expos_d case spoils two, the polynomial's kind
  // and a null array, and expects the complaint about the kind. The width case passes a count of
  // 0, so the width output is required even with nothing to export.
  std::vector<Case> cases = {
    {"nb_terms", [] { (void)NQ(nb_terms)(nullptr); }, "no polynomial"},
    {"recompute", [] { (void)NQ(recompute)(nullptr, 64); }, "no buffer"},
    {"get_expos: polynomial", [&] { (void)NQ(get_expos)(nullptr, 0, slots); }, "no polynomial"},
    {"get_expos: output", [&] { (void)NQ(get_expos)(p, 0, nullptr); }, "no exponent array"},
    {"groebner: input array", [&] { groebner(nullptr, 1, results.data()); }, "no input array"},
    {"groebner: an input", [&] { groebner(with_null, 2, results.data()); }, "no polynomial at input 1"},
    {"groebner: result array", [&] { groebner(one, 1, nullptr); }, "no result array"},
    {"set_expos2: exponents", [&] { (void)NQ(set_expos2)(p, 0, nullptr, 3); }, "no exponent array"},
    {"set_expos2: polynomial", [&] { (void)NQ(set_expos2)(nullptr, 0, e, 3); }, "no polynomial"},
    {"full_sort_poly2", [] { (void)NQ(full_sort_poly2)(nullptr); }, "no polynomial"},
    {"reset_expos: names", [] { (void)NQ(reset_expos)(1, 1, nullptr); }, "no variable names"},
    {"reset_expos: one name", [&] { (void)NQ(reset_expos)(0, 2, with_null_name); }, "no name for variable 1"},
    {"see_Dpol", [] { (void)NQ(see_Dpol)(nullptr); }, "no polynomial"},
#if NORQ_INT
    {"size_poly", [] { (void)NQ(size_poly)(nullptr); }, "no polynomial"},
    {"see_Dpol_INT", [] { (void)NQ(see_Dpol_INT)(nullptr); }, "no polynomial"},
    {"export_poly_INT_gmp: polynomial", [&] { (void)NQ(export_poly_INT_gmp)(3, 2, ex, nullptr); },
     "no polynomial"},
    {"export_poly_INT_gmp: exponents", [&] { (void)NQ(export_poly_INT_gmp)(3, 2, nullptr, p); },
     "no exponent array"},
    {"export_poly_INT: buffer", [&] { (void)NQ(export_poly_INT)(3, 2, ex, nullptr, buf + 16, p, &width); },
     "no coefficient buffer"},
    {"export_poly_INT: buffer end", [&] { (void)NQ(export_poly_INT)(3, 2, ex, buf, nullptr, p, &width); },
     "no coefficient buffer"},
    {"export_poly_INT: width", [&] { (void)NQ(export_poly_INT)(3, 0, ex, buf, buf + 16, p, nullptr); },
     "no width output"},
    {"export_poly_mon_INT: exponents",
     [&] { (void)NQ(export_poly_mon_INT)(0, 3, 2, nullptr, buf, buf + 16, p, &width); }, "no exponent array"},
    {"export_poly_mon_INT: polynomial",
     [&] { (void)NQ(export_poly_mon_INT)(0, 3, 2, ex, buf, buf + 16, nullptr, &width); }, "no polynomial"},
    {"export_monom_INT: exponents", [&] { (void)NQ(export_monom_INT)(0, 3, nullptr, p); },
     "no exponent array"},
    {"export_monom_INT: polynomial", [&] { (void)NQ(export_monom_INT)(0, 3, ex, nullptr); }, "no polynomial"},
    {"set_coeff_gmp: integer", [&] { (void)NQ(set_coeff_gmp)(p, 0, nullptr); }, "no integer"},
    {"set_coeff_raw: words", [&] { (void)NQ(set_coeff_raw)(p, 0, nullptr, 2); }, "no coefficient words"},
    // The host's integer-build polynomials carry integers, not the residue arrays these entries need.
    {"set_coeff_I32 on an integer polynomial",
     [&] { (void)NQ(set_coeff_I32)(reinterpret_cast<Dpol *>(p), 0, 5); }, "has no residue arrays"},
    {"set_coeff on an integer polynomial", [&] { (void)NQ(set_coeff)(reinterpret_cast<Dpol *>(p), 0, buf); },
     "has no residue arrays"},
    {"get_coeff on an integer polynomial", [&] { (void)NQ(get_coeff)(reinterpret_cast<Dpol *>(p), 0, buf); },
     "has no residue arrays"},
    {"set_expos_d on an integer polynomial",
     [&] { (void)NQ(set_expos_d)(reinterpret_cast<Dpol *>(p), 0, nullptr); }, "has no residue arrays"},
    {"full_sort_poly on an integer polynomial",
     [&] { (void)NQ(full_sort_poly)(reinterpret_cast<Dpol *>(p)); }, "has no residue arrays"},
    {"sort_poly on an integer polynomial", [&] { (void)NQ(sort_poly)(reinterpret_cast<Dpol *>(p)); },
     "has no residue arrays"},
    {"set_coeff_I32: polynomial", [] { (void)NQ(set_coeff_I32)(nullptr, 0, 5); }, "no polynomial"},
#else
    {"size_poly", [] { (void)NQ(size_poly)(nullptr); }, "no polynomial"},
    {"export_poly: polynomial", [&] { (void)NQ(export_poly)(3, 2, ex, buf, nullptr); }, "no polynomial"},
    {"export_poly: exponents", [&] { (void)NQ(export_poly)(3, 2, nullptr, buf, p); }, "no exponent array"},
    {"export_poly: coefficients", [&] { (void)NQ(export_poly)(3, 2, ex, nullptr, p); },
     "no coefficient buffer"},
    {"set_coeff_I32: polynomial", [] { (void)NQ(set_coeff_I32)(nullptr, 0, 5); }, "no polynomial"},
    {"set_coeff: values", [&] { (void)NQ(set_coeff)(p, 0, nullptr); }, "no residue array"},
    {"get_coeff: output", [&] { (void)NQ(get_coeff)(p, 0, nullptr); }, "no residue array"},
    {"reset_coeffs: primes", [] { (void)NQ(reset_coeffs)(1, nullptr); }, "no prime given"},
#endif
  };
  for (const Case &c : cases) {
    // All cases share one assertion line, so this label is what tells a failing one apart.
    SCOPED_TRACE(c.what);
    // The call runs in a child process, so p and the engine state here stay intact for the next
    // case. Returning normally or dying from a signal both fail, as only exit status 3 counts. The
    // pattern allows other text between prefix and message, but only on the same line.
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(3),
                std::string("^Norq interface error: [^\n]*") + c.message);
  }
}

// What the checks let through: empty exports need no buffers, and residue-array polynomials of the
// integer build are still served.
TEST_F(NQ_SUITE(EntryChecks), WhatNeedsNoMemoryIsServed) {
  HostPoly *empty = NQ(creat_poly)(0);
  NQ(full_sort_poly2)(empty);
  // Zero terms is a valid answer here, while a null pointer ends the process.
  EXPECT_EQ(NQ(nb_terms)(empty), 0u);
#if NORQ_INT
  // The same null exponent array is refused above when the count is 2; with 0 terms it is
  // accepted, and success shows as a non-null result.
  EXPECT_NE(NQ(export_poly_INT_gmp)(3, 0, nullptr, empty), nullptr);
  uint32_t ex[3];
  // Here p has terms but the first argument is 0, so again there are no exponents to write and
  // null is accepted.
  EXPECT_NE(NQ(export_poly_INT_gmp)(0, 2, nullptr, p), nullptr);
  EXPECT_NE(NQ(export_monom_INT)(0, 0, ex, p), nullptr);
  // The two swap calls bracket the allocation of r and belong together; the setter and getter run
  // after the second.
  NQ(swap_zone3)();
  Dpol *r = new_Dpol(1);
  NQ(swap_zone3)();
  // r is a real Dpol, unlike the cast p in the cases above, so the 7 stored in term 0 must be read
  // back as 7.
  NQ(set_coeff_I32)(r, 0, 7);
  uint32_t out[8] = {};
  EXPECT_EQ(NQ(get_coeff)(r, 0, out)[0], 7u);
#else
  EXPECT_EQ(NQ(export_poly)(3, 0, nullptr, nullptr, empty), 1);
  // A negative count is reported by the return value -1, not by ending the process, even though
  // both buffers are null and p is not empty.
  EXPECT_EQ(NQ(export_poly)(3, -1, nullptr, nullptr, p), -1);
#endif
}

} // namespace
