// A plain Buchberger algorithm over the integers modulo a prime, as a slow reference for the engine's
// bases. Order: with first_block = 0 the degree reverse lexicographic order; otherwise the block order
// (degree reverse lexicographic on the first first_block variables, then on the others).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/poly_builder.h"

namespace ref_gb {

using Mono = std::vector<uint32_t>;

struct Term {
  uint32_t coeff; // in [1, p)
  Mono exps;
};

// Terms in decreasing order, no zero coefficient.
using Poly = std::vector<Term>;

struct Ring {
  uint32_t p;
  uint32_t nvars;
  uint32_t first_block;
  // 1 when a > b, -1 when a < b, 0 when equal.
  int compare(const Mono &a, const Mono &b) const;
};

// 1 when a divides b; the quotient a / b of monomials when b divides a.
bool divides(const Mono &a, const Mono &b);
Mono quotient(const Mono &a, const Mono &b);

// Inverse of a modulo the prime p (a not a multiple of p).
uint32_t inv_mod(uint32_t a, uint32_t p);

Poly from_text(const Ring &ring, const std::string &text, const std::vector<std::string> &vars);
// The reduced Groebner basis (monic), sorted by decreasing leading monomial.
std::vector<Poly> reduced_basis(const Ring &ring, std::vector<Poly> generators);
// The polynomials of a basis free of the first-block variables.
std::vector<Poly> eliminate(const Ring &ring, const std::vector<Poly> &basis);

// A random system for the comparisons with the reference: npolys polynomials of 2 to 4 terms in nvars
// variables (the first names), coefficients 1 .. max_coeff (each later term's sign random when signed),
// each term of degree below max_degree.
poly_builder::System random_system(std::mt19937 &rng, const std::vector<std::string> &names, int nvars,
                                   int npolys, uint32_t max_coeff, int max_degree, bool signed_terms);
// "p1; p2; ..." of a system, for the failure messages.
std::string system_text(const poly_builder::System &s);

// Comparison with the engine's results: each a (coefficient, exponents) list.
std::vector<poly_builder::ModTerm> to_mod_terms(const Poly &p);

} // namespace ref_gb
