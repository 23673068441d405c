// Factorisation of univariate polynomials over GF(p), the splits of the decomposition rest on it:
// square-free part, distinct-degree factorisation, then equal-degree splitting by random
// polynomials from a seeded generator (the same input always gives the same factors).
#pragma once

#include <cstdint>
#include <vector>

namespace lextri {

// Coefficient of x^i at index i, no trailing zero; the zero polynomial is empty.
using Upoly = std::vector<uint32_t>;

// The distinct monic irreducible factors of f (not constant) modulo the prime p (odd, above the
// degree of f), sorted by degree and then by coefficients from the top.
std::vector<Upoly> irreducible_factors(const Upoly &f, uint32_t p);

} // namespace lextri
