// Degree-ordered monomials: layout set-up and the per-variable operations.
#include "pelk/runtime/BigDexp.h"

#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/monomial_io.h"

namespace mc = monomial_common;
using P = BigDexpPolicy;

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

void overflow_BigDexp() { mc::exponent_overflow("BigDexp", 32768); }

void set_nb_var_BigDexp(unsigned n, unsigned, unsigned) {
  if (n > mc::max_nb_var)
    mc::too_many_variables("BigDexp", n);
  internal_nb_var_BigDexp = nb_variables_BigDexp = export_nb_var_BigDexp = n;
  internal_nb_block_BigDexp = internal_nb_dbl_block_BigDexp = n == 0 ? 0 : n / 4 + 1;
}

void init_BigDexp() {
  if (initialised)
    return;
  initialised = true;
  set_nb_var_BigDexp(4);
  uint64_t m[2] = {~uint64_t{0}, ~uint64_t{0}};
  set_null_BigDexp(m);
  if (degree_BigDexp(m) != 0)
    Fatal("set_null_BigDexp leaves the degree set !\n");
  for (unsigned i = extra_nb_vars_BigDexp; i < mc::max_nb_var; ++i)
    Liste_variables_BigDexp[i] = nullptr;
}

unsigned Nombre_variables_BigDexp() { return internal_nb_var_BigDexp; }
unsigned nb_first_block_BigDexp() { return internal_nb_var_BigDexp; }
unsigned nb_second_block_BigDexp() { return 0; }
unsigned size_memory_buf_BigDexp() { return 2 * internal_nb_var_BigDexp; }

int lex_greater_BigDexp(const uint64_t *a, const uint64_t *b) { return mc::lex_greater<P>(a, b); }
int slow_is_power_BigDexp(const uint64_t *m, unsigned &e) { return mc::slow_is_power<P>(m, e); }
int is_sub_intel_BigDexp(const uint64_t *a, const uint64_t *b) {
  return mc::lanes_ge<16>(a, b, internal_nb_dbl_block_BigDexp);
}
int is_sub_and_do_BigDexp(uint64_t *a, const uint64_t *b) {
  return mc::lanes_sub_and_do<16>(a, b, internal_nb_dbl_block_BigDexp);
}
int is_homog_sub_BigDexp(const uint64_t *a, const uint64_t *b) { return mc::is_homog_sub<P>(a, b); }
void zscal_BigDexp(unsigned k, uint64_t *m) {
  if (!mc::scale_lanes<16>(m, k, internal_nb_dbl_block_BigDexp))
    overflow_BigDexp();
}
int is_eliminated_BigDexp(const uint64_t *) { return 1; }
int is_eliminated_BigDexp(const uint64_t *m, unsigned k) { return mc::is_eliminated<P>(m, k); }
int is_sym_orbit_BigDexp(const uint64_t *m) { return mc::is_sym_orbit<P>(m); }
int mainVariable_BigDexp(const uint64_t *m) {
  unsigned e;
  return mc::mainVariable<P>(m, e);
}
int mainVariable_BigDexp(const uint64_t *, unsigned &) { mc::main_variable_not_done("BigDexp"); }
void mainDegree_BigDexp(uint64_t *, uint64_t *, const uint64_t *) { mc::main_degree_not_done("BigDexp"); }
void mirror_BigDexp(uint64_t *) { mc::mirror_not_handled(); }
void permut_BigDexp(uint64_t *m, const unsigned *perm) { mc::permut<P>(m, perm); }
void permut_fast_BigDexp(uint64_t *dst, const uint64_t *src, const unsigned *perm) {
  mc::permut_lanes<16>(dst, src, perm, internal_nb_var_BigDexp, internal_nb_dbl_block_BigDexp);
}
void out_memory_BigDexp(uint16_t *buffer, const uint64_t *m) { mc::out_memory<P>(buffer, m); }
void parse_memory_BigDexp(const uint16_t *buffer, uint64_t *m) { mc::parse_memory<P>(buffer, m); }

// ---- names, printers and channel forms ----
namespace io = monomial_io;

const char *affiche_variable_BigDexp(unsigned i, char *buffer) {
  return io::variable_name<P>(Liste_variables_BigDexp, i, buffer);
}
void fortran_BigDexp(Fortran_Print p, const uint64_t *m) { io::factors<P>(p, Liste_variables_BigDexp, m, "*", false); }
void fsee_BigDexp(const uint64_t *m) {
  fortran_BigDexp(Fortran, m);
  Fortran << "\n";
}
void tex_BigDexp(Tex_Print p, const uint64_t *m) { io::factors<P>(p, Liste_variables_BigDexp, m, "\\,", true); }
void dravo_BigDexp(Fortran_Print p, const uint64_t *m) { io::dravo<P>(p, m); }
void zpretty_BigDexp(Basic_Print p, const uint64_t *m) { io::zpretty<P>(p, Liste_variables_BigDexp, m); }
void zprint_BigDexp(const uint64_t *m) {
  Pretty << "(d=" << degree_BigDexp(m) << ")";
  io::zprint_exponents<P>(m);
}
void rawOutput_BigDexp(const uint64_t *m) { io::raw_output<P>(Liste_variables_BigDexp, m); }
void afficherName_BigDexp() {
  Output("BigDexp(%d)", static_cast<int>(internal_nb_var_BigDexp - 2 * extra_nb_vars_BigDexp));
}
void afficherHeader_BigDexp(Boolean) { io::header<P>(Liste_variables_BigDexp, 0, Output); }
void info_BigDexp() { io::header<P>(Liste_variables_BigDexp, 0, Stderr); }
void display_list_of_vars_BigDexp() { io::names<P>(Liste_variables_BigDexp, 0, Output); }
void assign_list_of_vars_BigDexp() { io::assign<P>(Liste_variables_BigDexp, 0); }
void out_dravo_txt_BigDexp(Fortran_Print p) { io::dravo_txt<P>(p, true); }
uint32_t Hash_domain_BigDexp(uint32_t seed) { return io::hash_domain<P>(Liste_variables_BigDexp, 0, seed); }
void out_domain_protocol_BigDexp(BUS &bus) {
  bus << MSG_PELK_set_nb_var;
  bus.ecrirei(&internal_nb_var_BigDexp, 4);
}
void out_liste_BigDexp(BUS &bus) {
  out_domain_protocol_BigDexp(bus);
  io::out_liste<P>(bus, Liste_variables_BigDexp);
}
void out_protocol_BigDexp(BUS &bus, const uint64_t *m, Boolean drop_last) { io::out_protocol<P>(bus, m, drop_last); }
void out_BigDexp(BUS &bus, const uint64_t *m) { io::out_exponents<P>(bus, m, internal_nb_var_BigDexp); }
