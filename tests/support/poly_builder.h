// Engine inputs from text: polynomials such as "3*x1^2*x2-5*x3+7" over named variables, systems read
// from a text (first line the variables, then one polynomial per line), the cyclic-n and katsura-n
// systems, and the entry-point calls that hand them to either engine build. Compiled once; it uses the
// engine's public C interface only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/norq.h"

namespace poly_builder {

// One term: a signed decimal coefficient and one exponent per variable.
struct Term {
  std::string coeff;
  std::vector<int32_t> exps;
};

// A system: the variable names and the polynomials as text.
struct System {
  std::vector<std::string> vars;
  std::vector<std::string> polys;
};

// Parses a polynomial in the given variables. Terms with equal monomials are kept apart (the caller
// combines them). On an error returns false with a message in *error.
bool parse_poly(const std::string &text, const std::vector<std::string> &vars, std::vector<Term> *out,
                std::string *error);
// As parse_poly, aborting the program on an error.
std::vector<Term> parse_poly_or_die(const std::string &text, const std::vector<std::string> &vars);

// First non-empty line: the variables, separated by spaces or commas; every further non-empty line
// one polynomial; lines starting with '#' are comments.
bool parse_system(const std::string &text, System *out, std::string *error);
bool read_system_file(const std::string &path, System *out, std::string *error);

// Cyclic-n in x1..xn; katsura-n in x1..x(n+1) (n + 1 equations).
System cyclic(int n);
System katsura(int n);
// "cyclicN", "katsuraN", or else a system file.
bool named_system(const std::string &name, System *out, std::string *error);

// Residue of a decimal integer modulo p, in [0, p).
uint32_t residue(const std::string &decimal, uint32_t p);

// ---- modular build ----

// A modular run: init_urgent, init (quiet unless `verbose`), reset_coeffs with `prime`, reset_expos
// with the first `first_block` variables in the eliminated block. The names are kept alive here until
// the next call.
void start_modp_run(uint32_t prime, const std::vector<std::string> &vars, uint32_t first_block = 0,
                    bool verbose = false);
// A finished modular input polynomial (creat_poly, set_expos2 and set_coeff_I32 per term,
// full_sort_poly2); equal monomials are combined and terms vanishing modulo the run's prime dropped.
Norq_Dpol make_modp_poly(const std::string &text, const std::vector<std::string> &vars);
std::vector<Norq_Dpol> make_modp_system(const System &system);

// A result as (coefficient, exponents) terms through nb_terms and export_poly, in the engine's order.
struct ModTerm {
  uint32_t coeff;
  std::vector<uint32_t> exps;
  bool operator==(const ModTerm &o) const { return coeff == o.coeff && exps == o.exps; }
};
std::vector<ModTerm> export_modp_poly(Norq_Dpol p, uint32_t nvars);
// Text of a result, as "3*x1^2*x2+65520*x3+7".
std::string modp_poly_text(const std::vector<ModTerm> &terms, const std::vector<std::string> &vars);

// ---- integer build ----

// An integer input polynomial (creat_poly, set_expos2 and set_coeff_gmp per term, full_sort_poly2).
Norq_int_Dpol_INT make_int_poly(const std::string &text, const std::vector<std::string> &vars);

} // namespace poly_builder
