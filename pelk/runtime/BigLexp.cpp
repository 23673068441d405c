// Lexicographic monomials: layout set-up and the per-variable operations.
#include "pelk/runtime/BigLexp.h"

#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/monomial_io.h"

namespace mc = monomial_common;
using P = BigLexpPolicy;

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

void overflow_BigLexp() { mc::exponent_overflow("BigLexp", 32768); }

void set_nb_var_BigLexp(unsigned n, unsigned, unsigned) {
  if (n > mc::max_nb_var)
    mc::too_many_variables("BigLexp", n);
  internal_nb_var_BigLexp = nb_variables_BigLexp = export_nb_var_BigLexp = n;
  internal_nb_block_BigLexp = internal_nb_dbl_block_BigLexp = n == 0 ? 0 : (n - 1) / 4 + 1;
}

void init_BigLexp() {
  if (initialised)
    return;
  initialised = true;
  set_nb_var_BigLexp(4, 1, 0);
  for (unsigned i = extra_nb_vars_BigLexp; i < mc::max_nb_var; ++i)
    Liste_variables_BigLexp[i] = nullptr;
}

unsigned Nombre_variables_BigLexp() { return internal_nb_var_BigLexp; }
unsigned nb_first_block_BigLexp() { return internal_nb_var_BigLexp; }
unsigned nb_second_block_BigLexp() { return 0; }
unsigned size_memory_buf_BigLexp() { return 2 * internal_nb_var_BigLexp; }

int greater2_BigLexp(const uint64_t *a, const uint64_t *b) { return -mc::lex_greater<P>(a, b); }
int slow_is_power_BigLexp(const uint64_t *m, unsigned &e) { return mc::slow_is_power<P>(m, e); }
int is_sub_intel_BigLexp(const uint64_t *a, const uint64_t *b) {
  return mc::lanes_ge<16>(a, b, internal_nb_dbl_block_BigLexp);
}
int is_sub_and_do_BigLexp(uint64_t *a, const uint64_t *b) {
  return mc::lanes_sub_and_do<16>(a, b, internal_nb_dbl_block_BigLexp);
}
int is_homog_sub_BigLexp(const uint64_t *a, const uint64_t *b) { return mc::is_homog_sub<P>(a, b); }
void zscal_BigLexp(unsigned k, uint64_t *m) {
  if (!mc::scale_lanes<16>(m, k, internal_nb_dbl_block_BigLexp))
    overflow_BigLexp();
}
int is_eliminated_BigLexp(const uint64_t *) { return 1; }
int is_eliminated_BigLexp(const uint64_t *m, unsigned k) { return mc::is_eliminated<P>(m, k); }
int is_sym_orbit_BigLexp(const uint64_t *m) { return mc::is_sym_orbit<P>(m); }
int mainVariable_BigLexp(const uint64_t *m) {
  unsigned e;
  return mc::mainVariable<P>(m, e);
}
int mainVariable_BigLexp(const uint64_t *m, unsigned &e) { return mc::mainVariable<P>(m, e); }
void mainDegree_BigLexp(uint64_t *, uint64_t *, const uint64_t *) { mc::main_degree_not_done("BigLexp"); }
void mirror_BigLexp(uint64_t *m) {
  const unsigned n = internal_nb_var_BigLexp;
  for (unsigned i = 0; i < n / 2; ++i) {
    const unsigned x = extraire_BigLexp(m, i), y = extraire_BigLexp(m, n - 1 - i);
    ranger_BigLexp(m, static_cast<int>(y), i);
    ranger_BigLexp(m, static_cast<int>(x), n - 1 - i);
  }
}
void permut_BigLexp(uint64_t *m, const unsigned *perm) { mc::permut<P>(m, perm); }
void permut_fast_BigLexp(uint64_t *dst, const uint64_t *src, const unsigned *perm) {
  mc::permut_lanes<16>(dst, src, perm, internal_nb_var_BigLexp, internal_nb_dbl_block_BigLexp);
}
void out_memory_BigLexp(uint16_t *buffer, const uint64_t *m) { mc::out_memory<P>(buffer, m); }
void parse_memory_BigLexp(const uint16_t *buffer, uint64_t *m) { mc::parse_memory<P>(buffer, m); }

// ---- names, printers and channel forms ----
namespace io = monomial_io;

// The first variable the headers, name lists and the domain hash show: want_block under want_elim
// (a negative block counting as 0).
static unsigned first_shown_BigLexp() { return want_elim != 0 && want_block > 0 ? static_cast<unsigned>(want_block) : 0; }

const char *affiche_variable_BigLexp(unsigned i, char *buffer) {
  return io::variable_name<P>(Liste_variables_BigLexp, i, buffer);
}
void fortran_BigLexp(Fortran_Print p, const uint64_t *m) { io::factors<P>(p, Liste_variables_BigLexp, m, "*", false); }
void fsee_BigLexp(const uint64_t *m) {
  fortran_BigLexp(Fortran, m);
  Fortran << "\n";
}
void tex_BigLexp(Tex_Print p, const uint64_t *m) { io::factors<P>(p, Liste_variables_BigLexp, m, "\\,", true); }
void dravo_BigLexp(Fortran_Print p, const uint64_t *m) { io::dravo<P>(p, m); }
void zpretty_BigLexp(Basic_Print p, const uint64_t *m) { io::zpretty<P>(p, Liste_variables_BigLexp, m); }
void zprint_BigLexp(const uint64_t *m) { io::zprint_exponents<P>(m); }
void rawOutput_BigLexp(const uint64_t *m) { io::raw_output<P>(Liste_variables_BigLexp, m); }
void afficherName_BigLexp() {
  Output("BigLexp(%d)", static_cast<int>(internal_nb_var_BigLexp - 2 * extra_nb_vars_BigLexp));
}
void afficherHeader_BigLexp(Boolean) {
  const unsigned from = want_intersect != 0 && want_quotient_display != 0 ? 0 : first_shown_BigLexp();
  io::header<P>(Liste_variables_BigLexp, from, Output);
}
void info_BigLexp() {
  const unsigned from = want_intersect != 0 && want_quotient_display != 0 ? 0 : first_shown_BigLexp();
  io::header<P>(Liste_variables_BigLexp, from, Stderr);
}
void display_list_of_vars_BigLexp() { io::names<P>(Liste_variables_BigLexp, first_shown_BigLexp(), Output); }
void assign_list_of_vars_BigLexp() { io::assign<P>(Liste_variables_BigLexp, first_shown_BigLexp()); }
void out_dravo_txt_BigLexp(Fortran_Print p) { io::dravo_txt<P>(p, false); }
uint32_t Hash_domain_BigLexp(uint32_t seed) {
  return io::hash_domain<P>(Liste_variables_BigLexp, first_shown_BigLexp(), seed);
}
void out_domain_protocol_BigLexp(BUS &bus) {
  bus << MSG_PELK_set_nb_var;
  bus.ecrirei(&internal_nb_var_BigLexp, 4);
}
void out_liste_BigLexp(BUS &bus) {
  out_domain_protocol_BigLexp(bus);
  io::out_liste<P>(bus, Liste_variables_BigLexp);
}
void out_protocol_BigLexp(BUS &bus, const uint64_t *m, Boolean drop_last) { io::out_protocol<P>(bus, m, drop_last); }
void out_BigLexp(BUS &bus, const uint64_t *m) { io::out_exponents<P>(bus, m, internal_nb_var_BigLexp); }
