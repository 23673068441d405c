// Recorded runs of the integer build over the rationals: a basis, and normal forms of two polynomials.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gmp.h>
#include <vector>

#include "engine/norq.h"
#include "pelk/runtime/messages.h"
#include "replay/runs.h"

namespace {

// Builds eight recorded polynomials in six variables through the engine's integer interface and
// runs either a basis or a normal form computation on them. compute_prog1 resets the input
// counter, sets the engine up, lets make_inputs fill input_basis, and passes that table to
// Norq_int_groebner, which leaves its results in output_basis. The print functions then export
// those results and write them to stderr. Both tables and the counter are shared by all these
// steps, so one run has to end before the next begins.
constexpr int nb_vars = 6;

Norq_int_Dpol_INT input_basis[Norq_MAXI_BASE];
Norq_int_Dpol_INT output_basis[Norq_MAXI_BASE];
// Next free place in input_basis. The -1 is not a usable index: compute_prog1 sets it to 0 before
// the first new_input call.
int global_nb = -1;

// A coefficient below 2^32 in magnitude, handed in as the raw words {sign, magnitude}.
using Term = RecordedTerm<nb_vars>;

// Polynomial 0 takes GMP coefficients read from decimal text.
struct GmpTerm {
  const char *coeff;
  int32_t exponents[nb_vars];
};
const GmpTerm poly0[] = {{"-1", {0, 1, 0, 1, 0, 1}}, {"1", {0, 0, 1, 1, 1, 0}}};

// Polynomial 2 has two coefficients of 130 bits, given as raw words: sign, then the magnitude in
// 32-bit words, least significant first.
struct RawTerm {
  // Unsigned because several words exceed the int32_t range. The second coefficient, for example,
  // is 4102029312 * 2^96 + 3 * 2^128; its top word 3 adds 2 bits to the 128 below it.
  uint32_t words[6];
  int32_t exponents[nb_vars];
};
const RawTerm poly2[] = {
    {{static_cast<uint32_t>(-1), 2350322089u, 1306237158u, 272831181u, 1468426720u, 3u}, {0, 0, 0, 0, 0, 0}},
    {{1u, 0u, 0u, 0u, 4102029312u, 3u}, {0, 0, 0, 2, 0, 0}},
};

const Term poly1[] = {{-10, {0, 1, 0, 0, 0, 0}}, {10, {0, 0, 1, 0, 0, 0}}, {-9, {0, 0, 0, 0, 2, 0}},
                      {9, {0, 0, 0, 0, 0, 2}},   {18, {0, 0, 0, 1, 1, 0}}, {-18, {0, 0, 0, 1, 0, 1}}};
const Term poly3[] = {
    {-1, {0, 0, 0, 0, 0, 0}}, {1, {0, 0, 0, 2, 0, 0}}, {1, {0, 0, 0, 0, 2, 0}}, {1, {0, 0, 0, 0, 0, 2}}};
const Term poly4[] = {{1, {1, 0, 0, 1, 0, 0}}, {1, {0, 1, 0, 0, 1, 0}}, {1, {0, 0, 1, 0, 0, 1}}};
const Term poly5[] = {
    {1944, {0, 0, 0, 0, 0, 0}}, {-200, {1, 1, 0, 1, 1, 0}}, {-200, {1, 0, 1, 1, 0, 1}},
    {-200, {0, 1, 1, 0, 1, 1}}, {-900, {1, 0, 0, 0, 0, 0}}, {-2025, {0, 0, 0, 2, 0, 0}},
    {100, {2, 0, 0, 0, 0, 0}},  {100, {0, 2, 0, 0, 0, 0}},  {100, {0, 0, 2, 0, 0, 0}},
    {900, {0, 1, 0, 1, 1, 0}},  {900, {0, 0, 1, 1, 0, 1}},  {-100, {2, 0, 0, 2, 0, 0}},
    {900, {1, 0, 0, 2, 0, 0}},  {-100, {0, 2, 0, 0, 2, 0}}, {-100, {0, 0, 2, 0, 0, 2}},
};
const Term poly6[] = {
    {405, {0, 0, 0, 0, 0, 0}},  {-200, {1, 1, 0, 1, 1, 0}}, {-200, {1, 0, 1, 1, 0, 1}},
    {-200, {0, 1, 1, 0, 1, 1}}, {360, {1, 0, 0, 0, 0, 0}},  {-180, {0, 1, 0, 0, 0, 0}},
    {-180, {0, 0, 1, 0, 0, 0}}, {-324, {0, 0, 0, 2, 0, 0}}, {-81, {0, 0, 0, 0, 2, 0}},
    {-81, {0, 0, 0, 0, 0, 2}},  {100, {2, 0, 0, 0, 0, 0}},  {100, {0, 2, 0, 0, 0, 0}},
    {100, {0, 0, 2, 0, 0, 0}},  {-360, {0, 1, 0, 1, 1, 0}}, {-360, {0, 0, 1, 1, 0, 1}},
    {180, {0, 0, 1, 0, 1, 1}},  {180, {1, 0, 0, 1, 1, 0}},  {180, {0, 1, 0, 0, 1, 1}},
    {180, {1, 0, 0, 1, 0, 1}},  {-100, {2, 0, 0, 2, 0, 0}}, {-360, {1, 0, 0, 2, 0, 0}},
    {-100, {0, 2, 0, 0, 2, 0}}, {-100, {0, 0, 2, 0, 0, 2}}, {324, {0, 0, 0, 1, 1, 0}},
    {180, {0, 1, 0, 0, 2, 0}},  {180, {0, 0, 1, 0, 0, 2}},  {-162, {0, 0, 0, 0, 1, 1}},
    {324, {0, 0, 0, 1, 0, 1}},
};
const Term poly7[] = {
    {-1, {0, 0, 0, 0, 0, 0}}, {1, {2, 0, 0, 0, 0, 0}}, {1, {0, 2, 0, 0, 0, 0}}, {1, {0, 0, 2, 0, 0, 0}}};

Norq_int_Dpol_INT new_input(uint32_t n) {
  Norq_int_Dpol_INT p = Norq_int_creat_poly(n);
  input_basis[global_nb++] = p;
  return p;
}

// N is deduced from the table, so the number of terms created always matches the number filled in.
template <size_t N> void make_raw_poly(const Term (&terms)[N]) {
  Norq_int_Dpol_INT p = new_input(static_cast<uint32_t>(N));
  for (uint32_t i = 0; i < N; ++i) {
    const int32_t c = terms[i].coeff;
    // Sign and magnitude are split here: -10 becomes {-1, 10} and 9 becomes {1, 9}. Negating in 64
    // bits keeps the most negative 32-bit value from overflowing.
    const int32_t words[2] = {c < 0 ? -1 : 1, static_cast<int32_t>(c < 0 ? -static_cast<int64_t>(c) : c)};
    Norq_int_set_expos2(p, i, terms[i].exponents, nb_vars);
    Norq_int_set_coeff_raw(p, i, words, 2);
  }
  // Terms were set in table order, so the sort has to wait until the last one is in place.
  Norq_int_full_sort_poly2(p);
}

// The order of creation is part of the data: polynomials 0 to 5 generate the basis, while 6 and 7
// must come last because the normal form run takes them as its targets.
void make_inputs() {
  {
    Norq_int_Dpol_INT p = new_input(2);
    for (uint32_t i = 0; i < 2; ++i) {
      mpz_t z;
      mpz_init_set_str(z, poly0[i].coeff, 10);
      Norq_int_set_expos2(p, i, poly0[i].exponents, nb_vars);
      Norq_int_set_coeff_gmp(p, i, z);
      // Each pass initialises its own z, so it is cleared in the same pass; the next
      // mpz_init_set_str would otherwise lose its memory.
      mpz_clear(z);
    }
    Norq_int_full_sort_poly2(p);
  }
  make_raw_poly(poly1);
  {
    Norq_int_Dpol_INT p = new_input(2);
    for (uint32_t i = 0; i < 2; ++i) {
      int32_t words[6];
      for (int k = 0; k < 6; ++k)
        words[k] = static_cast<int32_t>(poly2[i].words[k]);
      Norq_int_set_expos2(p, i, poly2[i].exponents, nb_vars);
      Norq_int_set_coeff_raw(p, i, words, 6);
    }
    Norq_int_full_sort_poly2(p);
  }
  make_raw_poly(poly3);
  make_raw_poly(poly4);
  make_raw_poly(poly5);
  make_raw_poly(poly6);
  make_raw_poly(poly7);
}

// Exported terms of one result: exponents (nb_vars per term) and coefficient pointers into engine memory.
struct Exported {
  uint32_t n;
  std::vector<uint32_t> exponents;
  mpz_srcptr *coeffs;
};

Exported export_result(Norq_int_Dpol_INT p) {
  Exported e;
  e.n = Norq_int_nb_terms(p);
  e.exponents.resize(size_t{nb_vars} * e.n);
  e.coeffs = Norq_int_export_poly_INT_gmp(nb_vars, e.n, e.exponents.data(), p);
  // A null coefficient table is accepted only for a polynomial without terms, where no coefficient
  // is read.
  assert(e.coeffs != nullptr || e.n == 0);
  return e;
}

void print_poly(Norq_int_Dpol_INT p, const char *const *names) {
  const Exported e = export_result(p);
  print_terms(stderr, e.n, e.exponents.data(), nb_vars, names,
              [&e](uint32_t t) { mpz_out_str(stderr, 10, e.coeffs[t]); });
}

void print_basis(int nb, const char *const *names) {
  std::fprintf(stderr, "%d polys in gbasis\n", nb);
  print_list(stderr, nb, [names](int i) { print_poly(output_basis[i], names); });
}

// Results come in pairs (denominator constant, numerator), one pair per target.
void print_normal_forms(int nb, const char *const *names) {
  std::fprintf(stderr, "%d pseudo normalForm have been computed\n[\n", nb / 2);
  // Odd places hold numerators and the even place before each its denominator. With nb = 4, i
  // takes 1 and 3, giving two quotients, and the comma follows only the first since 3 is nb - 1.
  for (int i = 1; i < nb; i += 2) {
    std::fputc('(', stderr);
    print_poly(output_basis[i], names);
    const Exported den = export_result(output_basis[i - 1]);
    // The denominator must be a single term, since only coeffs[0] is printed below; anything else
    // ends the program with status 1.
    if (den.n != 1) {
      std::fputs("Bug in NF !\n", stderr);
      std::exit(1);
    }
    std::fputs(")/", stderr);
    mpz_out_str(stderr, 10, den.coeffs[0]);
    if (i < nb - 1)
      std::fputc(',', stderr);
  }
  std::fputs("]\n", stderr);
}

} // namespace

void compute_prog1(int display, int step, int block, int mode) {
  (void)step; // the integer runs ask for the automatic batch size
  static const char *const names[nb_vars] = {"x1", "x2", "x3", "x4", "x5", "x6"};
  double t0 = 0;

  // Restarts the input table, because the program calls this function once per mode and each call
  // creates all its inputs again.
  global_nb = 0;
  Norq_int_enter_INT();
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(1, 1, 0, log_output);
  Norq_int_reset_coeffs(1);
  Norq_int_reset_expos(nb_vars, 0, names);
  make_inputs();

  sNORQ_Comp_Desc descriptor = {
      mode == 0 ? NORQ_COMPUTE_GBASIS : NORQ_COMPUTE_GBASIS_NF, mode == 0 ? 0 : 2, 0, 0, 1000000, 0, 0};
  // Mode 0 passes only the six generators, although all eight inputs exist. Mode 1 passes eight,
  // the last two being the targets announced by the 2 in the descriptor.
  const uint32_t count = mode == 0 ? 6 : 8;
  const int nb = Norq_int_groebner(input_basis, count, output_basis, 1, 0, &t0, block, -1, 0, &descriptor);
  if (display != 0) {
    if (mode == 0)
      print_basis(nb, names);
    else
      print_normal_forms(nb, names);
  }

  // Has to follow the printing, which still reads the output polynomials and coefficient pointers
  // into engine memory.
  Norq_int_reset_memory();
  Norq_int_exit_INT();
}
