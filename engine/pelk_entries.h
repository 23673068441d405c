/* The Pelk library entries the engine calls, with C linkage. The integer build talks to the
 * multi-modular side (_VGF: one 32-bit residue per prime of the library's vector, 16-bit exponents), the
 * modular build to the single-prime side (_GFC) for Hilbert series only. Lists are the library's own:
 * the engine never looks inside one, never frees one, and hands each back only to these entries.
 *
 * Polynomials cross as arrays the engine owns: monomials[i] is the address of a monomial's 8-byte header,
 * whose exponents follow it as one 16-bit word per declared variable; coeffs[j][i] is the residue of term
 * i modulo prime j of the vector. */
#ifndef NORQ_PELK_ENTRIES_H
#define NORQ_PELK_ENTRIES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A list of polynomials of the library. */
typedef struct Pelk_list_cell *Pelk_List;

/* One-time start of either side of the library. */
void Pelk_urgent_init_VGF(void);
void Pelk_urgent_init_GFC(void);
/* Declares n variables (m goes to the Buchberger package's set-up); returns 1. */
int Pelk_set_vars_VGF(uint32_t n, uint32_t m);
int Pelk_set_vars_GFC(uint32_t n, uint32_t m);
/* The k primes become the library's vector; every later residue vector has k entries. Also forgets
 * the primes reported unlucky so far. */
void Pelk_set_Coeffs_VGF(uint32_t k, const uint32_t *primes);
/* The single-prime side's prime becomes primes[0] (k is only recorded); returns what installing it
 * returned: 1 for a new prime, 2 when it was already the prime. */
int Pelk_set_Coeffs_GFC(uint32_t k, const uint32_t *primes);

/* A new list cell holding the polynomial of the n terms, in front of list; equal monomials combine;
 * n <= 0 gives the zero polynomial. The arrays are only read. A k larger than the vector is fatal. */
Pelk_List Pelk_receive_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                      int32_t n, uint32_t k);
/* The same with one residue per term, coeffs[i], taken modulo every prime of the vector. */
Pelk_List Pelk_receive_Poly_VGF(Pelk_List list, uint64_t *const *monomials, const uint32_t *coeffs,
                                int32_t n);
/* The single-prime side's receives: residues modulo its prime (of coeffs[0] only in the multi form);
 * exponents are kept modulo 256. */
Pelk_List Pelk_receive_Poly_GFC(Pelk_List list, uint64_t *const *monomials, const uint32_t *coeffs,
                                int32_t n);
Pelk_List Pelk_receive_Poly_multi_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                      int32_t n, uint32_t k);
/* For each target in list order: its normal form, then its multiplier as a constant polynomial. The
 * targets are consumed. */
Pelk_List Pelk_normalForm_VGF(Pelk_List targets, Pelk_List basis);
/* The same, each target first divided exactly by every divisor in list order, then reduced to its
 * univariate normal form. */
Pelk_List Pelk_univ_normalForm_VGF(Pelk_List targets, Pelk_List basis, Pelk_List divisors);
/* The single-prime side's normal forms: the same pair lists on its own lists. */
Pelk_List Pelk_normalForm_GFC(Pelk_List targets, Pelk_List basis);
Pelk_List Pelk_univ_normalForm_GFC(Pelk_List targets, Pelk_List basis, Pelk_List divisors);
/* Lexicographic basis in shape position of a zero-dimensional degree-order basis (the minimal polynomial
 * of the last variable alone when minpoly_only); *count receives the length of the returned list. */
Pelk_List Pelk_fast_changer_order_VGF(Pelk_List list, int32_t *count, int32_t square_free,
                                      int32_t minpoly_only, int32_t estimate);
/* The same on the b polynomials as the engine keeps them, read during the call: polynomial i has
 * sizes[i] terms, monomials[i] and coeffs[i] laid out as for Pelk_receive_Poly_multi_VGF, terms in
 * decreasing order. The basis is taken as the list of b receives in array order would be; a monic
 * reduced basis has its residues read prime by prime where they are, without a copy over the vector. */
Pelk_List Pelk_fast_changer_order_arrays_VGF(uint64_t *const *const *monomials,
                                             uint32_t *const *const *coeffs, const int32_t *sizes, uint32_t b,
                                             uint32_t k, int32_t *count, int32_t square_free,
                                             int32_t minpoly_only, int32_t estimate);
/* The single-prime side has no change of ordering: null, and count -1. */
Pelk_List Pelk_fast_changer_order_GFC(Pelk_List list, int32_t *count);
/* Term count of the list's first polynomial; -1 (UINT32_MAX for the _VGF form) for the empty list. */
uint32_t Pelk_size_Poly_VGF(Pelk_List list);
int32_t Pelk_size_Poly_GFC(Pelk_List list);
/* Writes the first n terms of the list's first polynomial (exponents after each header, residues into
 * coeffs[j][i] for j < k), unlinking them from it, and stops at its end whatever n is; returns the rest
 * of the list. The _lex twin is for a lexicographic list. */
Pelk_List Pelk_send_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                   uint32_t n, uint32_t k);
Pelk_List Pelk_send_Poly_multi_lex_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                       uint32_t n, uint32_t k);
/* The multi-modular side has no single-residue send: both end the process. */
Pelk_List Pelk_send_Poly_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n);
Pelk_List Pelk_send_Poly_lex_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n);
/* The single-prime side's send, the same for both entries: as Pelk_send_Poly_multi_VGF with the residue
 * of term i into coeffs[i]; n < 1 writes nothing. */
Pelk_List Pelk_send_Poly_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n);
Pelk_List Pelk_send_Poly_lex_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n);
/* No residue vectors on the single-prime side: nothing is written, null is returned. */
Pelk_List Pelk_send_Poly_multi_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                   int32_t n, uint32_t k);
Pelk_List Pelk_send_Poly_multi_lex_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                       int32_t n, uint32_t k);
/* Primes of the vector (their positions in the array given to Pelk_set_Coeffs_VGF, ascending) at which a
 * request since then met a leading coefficient with a zero residue. The request went on with the other
 * primes; its residues at these are meaningless. Writes at most room positions, returns their number. */
uint32_t Pelk_unlucky_primes_VGF(uint32_t *positions, uint32_t room);

/* Hilbert series of the monomial ideal of the n leading exponent vectors: the numerator's coefficients
 * into out[0 .. size-1] (index = degree), its degree (negative for a zero numerator) and the dimension.
 * Returns 1. VGF: 16-bit exponents; GFC: one exponent byte per variable. */
int Pelk_compute_Hilbert_VGF(int32_t *out, uint32_t size, const uint16_t *const *leading, uint32_t n,
                             int32_t *degree, int32_t *dim);
int Pelk_compute_Hilbert_GFC(int32_t *out, uint32_t size, const uint8_t *const *leading, uint32_t n,
                             int32_t *degree, int32_t *dim);
/* Degree (value of the reduced numerator at 1) and dimension of the same ideal. Returns 1. */
int Pelk_compute_Degree_VGF(const uint16_t *const *leading, uint32_t n, int32_t *degree, int32_t *dim);
int Pelk_compute_Degree_GFC(const uint8_t *const *leading, uint32_t n, int32_t *degree, int32_t *dim);

/* The library's allocation hooks, defined by the engine's integer build: memory from the engine's
 * shared pool (never given back singly); the delete hook ends the process with status 4. */
void *Pelk_new_operator(int32_t size);
void *Pelk_new_tab_operator(int32_t size);
void Pelk_delete_operator(void *address);

#ifdef __cplusplus
}
#endif

#endif /* NORQ_PELK_ENTRIES_H */
