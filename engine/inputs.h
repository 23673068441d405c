// Run settings of a build, set by its initialisation and input entry points, and the homogenisation and
// sorting of input polynomials.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// Largest number of variables a run may declare.
inline constexpr uint32_t max_affine_variables = 5000;
// Entries of the variable-name table; the name after the last variable is "?".
inline constexpr uint32_t liste_variables_size = 10000;

// Pipe mode, and secure display of the integer printers (set by init).
extern int want_pipe;
extern int want_secure;

extern "C" {
extern int NQ(want_small);
extern int NQ(want_lift);
extern int NQ(want_chinese_only);
#if NORQ_INT
// Number of primes residue vectors are sized for; equals the batch size after every batch reset.
extern uint32_t NQ(maxi_vectorize);
#endif
}

#if !NORQ_INT
// 10^6 and 2^32 modulo the active prime.
extern uint32_t modulo6;
extern uint32_t modulo32;
#endif

// Variable names (the caller's strings, not copies) and their count.
extern const char *Liste_variables[liste_variables_size];
extern const char *internal_id_vars[max_affine_variables];
extern uint32_t current_id_vars;

// Makes every monomial of total degree below the largest one, D, of degree D by raising its
// homogenising slot; monomials are exponent addresses. Returns D (0 when n is 0).
uint32_t renormalize_input(uint64_t **monomials, uint32_t n);
// Shell sort of p's terms in decreasing monomial order (p finished: pointers on the headers); the
// residues of every active prime follow their terms.
void force_sort_Dpol(Dpol *p);

} // namespace NORQ_NS
