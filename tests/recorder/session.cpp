// A host session that records its engine calls (compiled with LIBMODE 1 or 2). It prints what it builds
// through the probe of call_norq.h, then the name of the record: "record: NAME". Defining
// ROUND_TRIP_GROEBNER adds a second run with a groebner call.
#include <gmp.h>

#include <cstdio>
#include <vector>

#include "call_norq.h"

#if LIBMODE == 1
namespace norq_modp {
#else
namespace norq_int {
#endif
const char *record_file_name();
}

namespace {

struct Term {
  int count; // exponents given; 0 for the constant monomial given by an empty list
  I32 e[5];
  const char *value;
};
using Poly = std::vector<Term>;

constexpr I32 top = LIBMODE == 1 ? 127 : 32767;
constexpr UI32 prime = 65521;

// Awkward inputs: terms out of order, an empty exponent list, the largest exponent, a coefficient above
// 2^96 and one above 2^31, and a polynomial without terms.
const std::vector<Poly> edge_inputs = {
    {{3, {0, 0, 1}, "-3"}, {2, {2, 1}, "1"}, {0, {}, "5"}},
    {{1, {0}, "-1"}, {3, {1, 1, 1}, "123456789012345678901234567890"}, {3, {0, 3, 0}, "4102029312"}},
    {{3, {top, 0, 0}, "2"}, {1, {1}, "-65520"}},
    {},
};

// A small zero-dimensional system in five variables.
const std::vector<Poly> system_inputs = {
    {{5, {0, 1, 1, 0, 0}, "2"},
     {5, {0, 1, 0, 0, 1}, "2"},
     {5, {1, 0, 0, 1, 0}, "2"},
     {5, {0, 0, 0, 1, 0}, "-1"}},
    {{5, {0, 1, 1, 0, 0}, "2"},
     {5, {0, 1, 0, 0, 0}, "-1"},
     {5, {0, 0, 0, 1, 1}, "2"},
     {5, {0, 0, 1, 1, 0}, "2"},
     {5, {1, 1, 0, 0, 0}, "2"}},
    {{5, {0, 2, 0, 0, 0}, "1"},
     {5, {1, 0, 1, 0, 0}, "2"},
     {5, {0, 1, 0, 1, 0}, "2"},
     {5, {0, 0, 1, 0, 1}, "2"},
     {5, {0, 0, 1, 0, 0}, "-1"}},
    {{0, {}, "-1"},
     {5, {0, 0, 0, 0, 1}, "2"},
     {5, {0, 0, 0, 1, 0}, "2"},
     {5, {0, 0, 1, 0, 0}, "2"},
     {5, {0, 1, 0, 0, 0}, "2"},
     {5, {1, 0, 0, 0, 0}, "1"}},
    {{5, {0, 2, 0, 0, 0}, "2"},
     {5, {1, 0, 0, 0, 0}, "-1"},
     {5, {0, 0, 0, 0, 2}, "2"},
     {5, {0, 0, 0, 2, 0}, "2"},
     {5, {0, 0, 2, 0, 0}, "2"},
     {5, {2, 0, 0, 0, 0}, "1"}},
};

void set_coefficient(Dpol p, UI32 i, const char *value, bool through_gmp) {
  mpz_t z;
  mpz_init_set_str(z, value, 10);
#if LIBMODE == 1
  (void)through_gmp;
  mpz_fdiv_r_ui(z, z, prime);
  NORQ(set_coeff_I32)(p, i, static_cast<I32>(mpz_get_ui(z)));
#else
  if (through_gmp) {
    NORQ(set_coeff_gmp)(p, i, z);
  } else {
    // Sign word, then the magnitude in 32-bit words, least significant first.
    std::vector<I32> words(2 + mpz_sizeinbase(z, 2) / 32, 0);
    size_t n = 0;
    mpz_export(words.data() + 1, &n, -1, sizeof(I32), 0, 0, z);
    words[0] = mpz_sgn(z) < 0 ? -1 : 1;
    NORQ(set_coeff_raw)(p, i, words.data(), static_cast<UI32>(1 + (n > 0 ? n : 1)));
  }
#endif
  mpz_clear(z);
}

// One run up to its inputs: start-up with recording on, the variables, then the polynomials; the
// first polynomial takes its coefficients through GMP in the integer build, the others as raw words.
UI32 start_run(char *const *names, UI32 nvars, const std::vector<Poly> &inputs, Dpol *polys) {
#if LIBMODE == 2
  NORQ(init_urgent)(4, 2, "DRLDRL", 100000, 1);
  NORQ(init)(1, 1, 0, log_output);
  NORQ(reset_coeffs)(3);
#else
  NORQ(init_urgent)(2, 1, "DRLDRL", 100000, 1);
  NORQ(init)(1, 1, 0, log_output);
  UI32 primes[] = {prime, 7};
  NORQ(reset_coeffs)(2, primes);
#endif
  NORQ(reset_expos)(nvars, 0, names);
  UI32 count = 0;
  for (const Poly &terms : inputs) {
    Dpol p = NORQ(creat_poly)(static_cast<UI32>(terms.size()));
    for (UI32 i = 0; i < terms.size(); ++i) {
      I32 e[5];
      for (int k = 0; k < 5; ++k)
        e[k] = terms[i].e[k];
      NORQ(set_expos2)(p, i, e, static_cast<UI32>(terms[i].count));
      set_coefficient(p, i, terms[i].value, count == 0);
    }
    NORQ(full_sort_poly2)(p);
    polys[count++] = p;
  }
  return count;
}

} // namespace

int main() {
  // Big-integer mode (enter_INT / exit_INT) is not recorded, so the session leaves it out as its replay does.
  static Dpol polys[16];
  // Names that must travel as string literals.
  static char x1[] = "x1", y2[] = "y\"2?", z3[] = "z\\3\n";
  static char *awkward[] = {x1, y2, z3};
  start_run(awkward, 3, edge_inputs, polys);
  NORQ(reset_memory)();
#ifdef ROUND_TRIP_GROEBNER
  // A second run in the same record.
  static char n1[] = "x1", n2[] = "x2", n3[] = "x3", n4[] = "x4", n5[] = "x5";
  static char *names[] = {n1, n2, n3, n4, n5};
  UI32 count = start_run(names, 5, system_inputs, polys);
  struct sNORQ_Comp_Desc desc = {NORQ_COMPUTE_GBASIS, 0, 0, 0, 50000, 0, 0};
  static Dpol results[100000];
  double t = 0;
  NORQ(groebner)(polys, count, results, 1, 0, &t, 0, -1, 0, &desc);
  NORQ(reset_memory)();
#endif
  NORQ(debug)(0);
#if LIBMODE == 2
  std::printf("record: %s\n", norq_int::record_file_name());
#else
  std::printf("record: %s\n", norq_modp::record_file_name());
#endif
  return 0;
}
