// Degree-ordered monomials: layout set-up and the per-variable operations.
#include "pelk/runtime/BigDexp.h"

#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/monomial_io.h"

namespace mc = monomial_common;
using P = BigDexpPolicy;

// All zero until set_nb_var_BigDexp runs; the header's inline operations read them at each call. A
// variable's slot depends on n - i, so monomials packed under one n cannot be read under another.
unsigned internal_nb_var_BigDexp = 0;
unsigned nb_variables_BigDexp = 0;
unsigned export_nb_var_BigDexp = 0;
unsigned internal_nb_block_BigDexp = 0;
unsigned internal_nb_dbl_block_BigDexp = 0;
unsigned extra_nb_vars_BigDexp = 0;
unsigned extra_nb_end_vars_BigDexp = 0;
char *Liste_variables_BigDexp[2000];

namespace {
bool initialised = false;
} // namespace

PELK_MONOMIAL_COMMON_DEFINITIONS(BigDexp, 16, uint16_t, 32768)

void set_nb_var_BigDexp(unsigned n, unsigned, unsigned) {
  if (n > mc::max_nb_var)
    mc::too_many_variables("BigDexp", n);
  internal_nb_var_BigDexp = nb_variables_BigDexp = export_nb_var_BigDexp = n;
  // The degree takes a slot beside the n exponents: n = 3 fills one word, n = 4 already needs two.
  // With no variables there is no degree slot either.
  internal_nb_block_BigDexp = internal_nb_dbl_block_BigDexp = n == 0 ? 0 : n / 4 + 1;
}

void init_BigDexp() {
  // A repeated call must not put the four-variable layout back over one chosen since.
  if (initialised)
    return;
  initialised = true;
  set_nb_var_BigDexp(4);
  // Four variables take two words, the size of m. From all ones the degree reads 65535, so the
  // test below passes only if clearing reached the top slot.
  uint64_t m[2] = {~uint64_t{0}, ~uint64_t{0}};
  set_null_BigDexp(m);
  if (degree_BigDexp(m) != 0)
    Fatal("set_null_BigDexp leaves the degree set !\n");
  for (unsigned i = extra_nb_vars_BigDexp; i < mc::max_nb_var; ++i)
    Liste_variables_BigDexp[i] = nullptr;
}

unsigned Nombre_variables_BigDexp() { return internal_nb_var_BigDexp; }
// All variables form a single block, in line with extract_block1 copying the whole monomial and
// extract_block2 giving the null one.
unsigned nb_first_block_BigDexp() { return internal_nb_var_BigDexp; }
unsigned nb_second_block_BigDexp() { return 0; }
// Two bytes per 16-bit exponent, the degree left out: 5 variables give 10.
unsigned size_memory_buf_BigDexp() { return 2 * internal_nb_var_BigDexp; }

int lex_greater_BigDexp(const uint64_t *a, const uint64_t *b) { return mc::lex_greater<P>(a, b); }
int is_eliminated_BigDexp(const uint64_t *) { return 1; }
int mainVariable_BigDexp(const uint64_t *, unsigned &) { mc::main_variable_not_done("BigDexp"); }
void mainDegree_BigDexp(uint64_t *, uint64_t *, const uint64_t *) { mc::main_degree_not_done("BigDexp"); }
void mirror_BigDexp(uint64_t *) { mc::mirror_not_handled(); }
void permut_fast_BigDexp(uint64_t *dst, const uint64_t *src, const unsigned *perm) {
  mc::permut_lanes<16>(dst, src, perm, internal_nb_var_BigDexp, internal_nb_dbl_block_BigDexp);
}

// ---- names, printers and channel forms ----
namespace io = monomial_io;

void zprint_BigDexp(const uint64_t *m) {
  // The degree comes from its stored slot, not from summing the exponents printed after it.
  Pretty << "(d=" << degree_BigDexp(m) << ")";
  io::zprint_exponents<P>(m);
}
void afficherName_BigDexp() {
  Output("BigDexp(%d)", static_cast<int>(internal_nb_var_BigDexp - 2 * extra_nb_vars_BigDexp));
}
void out_dravo_txt_BigDexp(Fortran_Print p) { io::dravo_txt<P>(p, true); }
void out_domain_protocol_BigDexp(BUS &bus) {
  bus << MSG_PELK_set_nb_var;
  bus.ecrirei(&internal_nb_var_BigDexp, 4);
}

PELK_MONOMIAL_IO_DEFINITIONS(BigDexp, 0, 0)
