// Lexicographic monomials: layout set-up and the per-variable operations.
#include "pelk/runtime/BigLexp.h"

#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/monomial_io.h"

namespace mc = monomial_common;
using P = BigLexpPolicy;

// Keeps the process-wide shape of lexicographic monomials and supplies their out-of-line
// operations. set_nb_var_BigLexp turns a variable count into a word count, and the lane loops read
// these globals, so a monomial makes sense only under the layout it was built with. Printing goes
// to shared templates through P, while mirroring works through extraire_BigLexp and
// ranger_BigLexp.
unsigned internal_nb_var_BigLexp = 0;
unsigned nb_variables_BigLexp = 0;
unsigned export_nb_var_BigLexp = 0;
unsigned internal_nb_block_BigLexp = 0;
unsigned internal_nb_dbl_block_BigLexp = 0;
unsigned extra_nb_vars_BigLexp = 0;
unsigned extra_nb_end_vars_BigLexp = 0;
char *Liste_variables_BigLexp[2000];

namespace {
bool initialised = false;
} // namespace

PELK_MONOMIAL_COMMON_DEFINITIONS(BigLexp, 16, uint16_t, 32768)

void set_nb_var_BigLexp(unsigned n, unsigned, unsigned) {
  if (n > mc::max_nb_var)
    mc::too_many_variables("BigLexp", n);
  internal_nb_var_BigLexp = nb_variables_BigLexp = export_nb_var_BigLexp = n;
  // Rounds n/4 up: 4 variables take 1 word, 5 take 2. Zero is tested apart because n - 1 would
  // wrap round in unsigned arithmetic.
  internal_nb_block_BigLexp = internal_nb_dbl_block_BigLexp = n == 0 ? 0 : (n - 1) / 4 + 1;
}

void init_BigLexp() {
  if (initialised)
    return;
  // Later calls return above, so they cannot reset a layout chosen since.
  initialised = true;
  set_nb_var_BigLexp(4, 1, 0);
  for (unsigned i = extra_nb_vars_BigLexp; i < mc::max_nb_var; ++i)
    Liste_variables_BigLexp[i] = nullptr;
}

unsigned Nombre_variables_BigLexp() { return internal_nb_var_BigLexp; }
unsigned nb_first_block_BigLexp() { return internal_nb_var_BigLexp; }
unsigned nb_second_block_BigLexp() { return 0; }
// Two bytes per exponent, without the spare lanes: 5 variables give 10.
unsigned size_memory_buf_BigLexp() { return 2 * internal_nb_var_BigLexp; }

int greater2_BigLexp(const uint64_t *a, const uint64_t *b) { return -mc::lex_greater<P>(a, b); }
int is_eliminated_BigLexp(const uint64_t *) { return 1; }
int mainVariable_BigLexp(const uint64_t *m, unsigned &e) { return mc::mainVariable<P>(m, e); }
void mainDegree_BigLexp(uint64_t *, uint64_t *, const uint64_t *) { mc::main_degree_not_done("BigLexp"); }
void mirror_BigLexp(uint64_t *m) {
  const unsigned n = internal_nb_var_BigLexp;
  for (unsigned i = 0; i < n / 2; ++i) {
    // Both exponents are read before either is written, or the first store would destroy one. With
    // n = 5 this swaps 0 with 4 and 1 with 3; variable 2 stays.
    const unsigned x = extraire_BigLexp(m, i), y = extraire_BigLexp(m, n - 1 - i);
    ranger_BigLexp(m, static_cast<int>(y), i);
    ranger_BigLexp(m, static_cast<int>(x), n - 1 - i);
  }
}
void permut_fast_BigLexp(uint64_t *dst, const uint64_t *src, const unsigned *perm) {
  mc::permut_lanes<16>(dst, src, perm, internal_nb_var_BigLexp, internal_nb_dbl_block_BigLexp);
}

// ---- names, printers and channel forms ----
namespace io = monomial_io;

// The first variable the headers, name lists and the domain hash show: want_block under want_elim
// (a negative block counting as 0).
static unsigned first_shown_BigLexp() {
  return want_elim != 0 && want_block > 0 ? static_cast<unsigned>(want_block) : 0;
}

void zprint_BigLexp(const uint64_t *m) { io::zprint_exponents<P>(m); }
void afficherName_BigLexp() {
  Output("BigLexp(%d)", static_cast<int>(internal_nb_var_BigLexp - 2 * extra_nb_vars_BigLexp));
}
void out_dravo_txt_BigLexp(Fortran_Print p) { io::dravo_txt<P>(p, false); }
void out_domain_protocol_BigLexp(BUS &bus) {
  bus << MSG_PELK_set_nb_var;
  bus.ecrirei(&internal_nb_var_BigLexp, 4);
}

// The two start indices differ only when want_intersect and want_quotient_display are both set:
// the first is then 0.
PELK_MONOMIAL_IO_DEFINITIONS(BigLexp,
                             want_intersect != 0 && want_quotient_display != 0 ? 0 : first_shown_BigLexp(),
                             first_shown_BigLexp())
