// Recorded run of the modular build: the basis of katsura-4 modulo 65521.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/norq.h"
#include "pelk/runtime/messages.h"
#include "replay/hooks.h"
#include "replay/runs.h"

namespace {

// Runs one basis computation modulo 65521 on five recorded polynomials in five variables.
// compute_prog2 sets the engine up, turns each entry of inputs into an engine polynomial stored in
// input_basis, and calls Norq_groebner, which fills output_basis. When display is nonzero, the
// results are exported into local vectors and written to stderr before the engine memory is reset.
constexpr int nb_vars = 5;

Norq_Dpol input_basis[Norq_MAXI_BASE];
Norq_Dpol output_basis[Norq_MAXI_BASE];
int global_nb = -1;

// Residues already reduced modulo 65521; 65520 stands for -1.
using Term = RecordedTerm<nb_vars>;

// Terms in entry order.
const Term poly0[] = {
    {2, {0, 1, 1, 0, 0}}, {2, {0, 1, 0, 0, 1}}, {2, {1, 0, 0, 1, 0}}, {65520, {0, 0, 0, 1, 0}}};
const Term poly1[] = {{2, {0, 1, 1, 0, 0}},
                      {65520, {0, 1, 0, 0, 0}},
                      {2, {0, 0, 0, 1, 1}},
                      {2, {0, 0, 1, 1, 0}},
                      {2, {1, 1, 0, 0, 0}}};
const Term poly2[] = {{1, {0, 2, 0, 0, 0}},
                      {2, {1, 0, 1, 0, 0}},
                      {2, {0, 1, 0, 1, 0}},
                      {2, {0, 0, 1, 0, 1}},
                      {65520, {0, 0, 1, 0, 0}}};
const Term poly3[] = {{65520, {0, 0, 0, 0, 0}}, {2, {0, 0, 0, 0, 1}}, {2, {0, 0, 0, 1, 0}},
                      {2, {0, 0, 1, 0, 0}},     {2, {0, 1, 0, 0, 0}}, {1, {1, 0, 0, 0, 0}}};
const Term poly4[] = {{2, {0, 2, 0, 0, 0}}, {65520, {1, 0, 0, 0, 0}}, {2, {0, 0, 0, 0, 2}},
                      {2, {0, 0, 0, 2, 0}}, {2, {0, 0, 2, 0, 0}},     {1, {2, 0, 0, 0, 0}}};

// Gives tables of different lengths one common type, so a single loop can walk them all.
struct Input {
  const Term *terms;
  uint32_t n;
};

// Keeps a pointer to the array it is given, so the argument must outlive the result; the tables
// here have static storage. N supplies the length, 4 for poly0 and 6 for poly3.
template <size_t N> constexpr Input input(const Term (&terms)[N]) {
  return {terms, static_cast<uint32_t>(N)};
}

const Input inputs[] = {input(poly0), input(poly1), input(poly2), input(poly3), input(poly4)};

void print_poly(Norq_Dpol p, const char *const *names) {
  const uint32_t n = Norq_nb_terms(p);
  // Both buffers are sized from the term count before the export fills them: nb_vars exponents and
  // one coefficient per term.
  std::vector<uint32_t> exponents(size_t{nb_vars} * n);
  std::vector<uint32_t> coefficients(n);
  // Read only by the assert, hence the attribute for builds where NDEBUG removes it.
  [[maybe_unused]] const int rc =
      Norq_export_poly(nb_vars, static_cast<int>(n), exponents.data(), coefficients.data(), p);
  assert(rc == 1);
  print_terms(stderr, n, exponents.data(), nb_vars, names,
              [&coefficients](uint32_t t) { std::fprintf(stderr, "%d", static_cast<int>(coefficients[t])); });
}

void print_basis(int nb, const char *const *names) {
  print_list(stderr, nb, [names](int i) { print_poly(output_basis[i], names); });
}

} // namespace

void compute_prog2(int display, int step, int block) {
  static const char *const names[nb_vars] = {"x1", "x2", "x3", "x4", "x5"};
  static const uint32_t primes[] = {65521};
  double t0 = 0;

  // The loop below uses this as its index, and its final value, 5, is the input count given to
  // Norq_groebner. Without the reset the first store would go to place -1.
  global_nb = 0;
  Norq_nop();
  Norq_init_urgent(2, 1, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_init(1, 1, 0, log_output);
  Norq_reset_coeffs(1, primes);
  Norq_reset_expos(nb_vars, 0, names);

  for (const Input &in : inputs) {
    Norq_Dpol p = Norq_creat_poly(in.n);
    input_basis[global_nb++] = p;
    for (uint32_t i = 0; i < in.n; ++i) {
      Norq_set_expos2(p, i, in.terms[i].exponents, nb_vars);
      Norq_set_coeff_I32(p, i, in.terms[i].coeff);
    }
    // Runs once all terms are set, as the tables list them in entry order.
    Norq_full_sort_poly2(p);
  }

  sNORQ_Comp_Desc descriptor = {1, 0, 0, 0, 50000, 0, 0};
  // Unlike the integer runs, this one passes the caller's step on to the engine.
  const int nb = Norq_groebner(input_basis, static_cast<uint32_t>(global_nb), output_basis, 1, 0, &t0, block,
                               step, 0, &descriptor);
  if (display != 0)
    print_basis(nb, names);

  Norq_reset_memory();
  Norq_nop();
}
