// The basis array, the reductor table and the tests the F4 loop makes on monomials and polynomials.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/monomials.h"

namespace NORQ_NS {

// Admits h to basis[0 .. n-1]: drops the entries whose LM is a multiple of t (the LM of h; unused when n
// is 0), appends h and returns the new count. Fatal when the entries kept already fill `limit`.
uint32_t updatF(const Expos *t, Dpol *h, Dpol **basis, uint32_t n, uint32_t limit);
// Appends src[0 .. count-1] to table[0 .. *len-1] and sorts the whole table by leading exponents,
// lexicographically decreasing; fatal when the table would reach `max` entries.
void reductors(Dpol **table, uint32_t *len, Dpol *const *src, uint32_t count, uint32_t max);
// 1 when the LM of one of table[0 .. k-1], its homogenising slot taken as 0, divides LM(p).
int is_reducible(const Dpol *p, Dpol *const *table, uint32_t k);
// 1 when m is null, k is 0, or slots 0 .. k-1 of m are all zero; m has its header when with_header is 1.
int is_eliminated_Expos(const Expos *m, int with_header, uint32_t k);
// Keeps in place the polynomials free of the first var_second_block variables; returns their number.
uint32_t restriction(Dpol **polys, uint32_t n);
#if NORQ_INT
uint32_t restriction(Dpol_INT **polys, uint32_t n);
#endif
// Shortens p to its leading run of terms sharing the first-block exponents of its first term.
Dpol *coeff_Dpol(Dpol *p);

#if NORQ_INT
// 1 when m is null, k is 0, or at most one of the first k exponents of m (with header) is nonzero.
int is_a_power_Expos(const Expos *m, uint32_t k);
// Homogenises p in place through its homogenising slots; returns its largest total degree.
uint32_t homogenous_Dpol(Dpol *p);
// Number of nonzero words among words[0 .. n-1].
uint32_t length_proba(const uint32_t *words, uint32_t n);
#endif

extern "C" {
// Hooks of the sparse elimination and the host: they do nothing here.
void NQ(mark_useless)(int flag, uint32_t serial);
int NQ(is_useful)(void);
int NQ(scheduler)(void);
}

} // namespace NORQ_NS
