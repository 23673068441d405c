// Change of ordering by the multiplication matrix of one variable: from a reduced degree-order basis
// of a zero-dimensional ideal over VGF, the lexicographic basis in shape position (the minimal
// polynomial of the projection variable, then x_j - g_j for each other variable x_j that is a standard
// monomial), the matrix built once with VGF entries and each prime of the vector handed to the sparse
// FGLM modulo that prime.
#pragma once

#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/boolean.h"

// G: the basis, made monic in place. var: the projection variable, negative for the last one. param:
// the polynomials of the other variables as well, else the minimal polynomial alone. build: 1 to
// return the result, 0 to print the first prime's result on standard output and return nothing.
// estimate: an expected degree of the minimal polynomial, 0 or less for none.
// Result, first element first: the minimal polynomial, then the polynomials of the other variables
// from the last down to the first. Each term's residues come from every prime that gave a result;
// the primes that gave none, or a minimal polynomial of lower degree than the others, are listed by
// ordering::last_rejected_primes() and hold zero residues.
sList_DMP__BigLexp__VGF *compute_C_Mult_by_xi__BigDexp__VGF(sList_DMP__BigDexp__VGF *G, int var,
                                                            Boolean param, Boolean build, int estimate);
// The minimal polynomial of the last variable.
sList_DMP__BigLexp__VGF *compute_C_Mult_by_xn__BigDexp__VGF(sList_DMP__BigDexp__VGF *G);

namespace ordering {

// A polynomial read where its owner keeps it: term t's exponents are 16-bit words, one per variable,
// right after the 8-byte header at monomials[t]; its residue modulo prime j of the vector is
// residues[j][t] for j < k (zero beyond); terms in decreasing order.
struct InPlace {
  uint64_t *const *monomials;
  uint32_t *const *residues;
  uint32_t n;
  uint32_t k;
};

// compute_C_Mult_by_xi__BigDexp__VGF on a basis whose list cells hold the leading terms alone, the
// whole polynomial of cell i being whole[i]: the matrix rows read the residues prime by prime from
// there, with no copy over the prime vector. Null with *general set, before any prime is handled, when
// the basis is not monic at every prime, not reduced, or has terms out of order, or when a row needs a
// full normal form: the caller then builds the whole polynomials and takes the general path.
sList_DMP__BigLexp__VGF *change_in_place(sList_DMP__BigDexp__VGF *G, const std::vector<InPlace> &whole,
                                         int var, Boolean param, Boolean build, int estimate, bool *general);

// Positions in the prime vector of the primes the last change of ordering could not use, ascending.
const std::vector<unsigned> &last_rejected_primes();

// CPU seconds of the parts of the changes of ordering since the last reset.
struct Timings {
  unsigned calls = 0;
  double matrix = 0;             // staircase and the VGF normal forms of the matrix rows
  std::vector<double> per_prime; // the sparse FGLM of each prime, in call order
  double assembly = 0;           // the result polynomials
};
const Timings &accumulated_timings();
void reset_timings();

} // namespace ordering
