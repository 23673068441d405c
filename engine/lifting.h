// Chinese remaindering over a batch of primes on limbs, rational reconstruction with a bound, the
// merging of a new batch into the images of earlier ones, and the lifting of whole polynomials to integer
// coefficients over a common denominator.
#pragma once

#include <cstdio>

#include "engine/bignum.h"
#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

#if NORQ_INT

extern "C" {
// Product M of the batch's primes and the reconstruction bound B.
extern INT NQ(product_of_primes);
extern INT NQ(maxi_INT);

// Batch set-up: each computes M, B, the tree constants and the cofactors of the current batch (when lifting
// is on).
void NQ(init_Chineese_INT)(void);
void NQ(re_init_Chineese_INT)(void);
void NQ(recursive_init_Chinese)(void);
// First call: hands the allocator to the host; then recomputes the constants when the batch size changed.
void NQ(init_INT)(void);

// B for the modulus M: floor(sqrt(floor(M/2))) for one prime, floor(sqrt(floor(floor(M/2)/p0))) else.
INT NQ(compute_bound)(INT M);
// Word bound of the later steps: limbs of M minus 3; fewer than 5 limbs is fatal.
uint32_t NQ(compute_bound_size)(INT M);
// a^-1 mod m in [0, m); a not prime to m is fatal.
INT NQ(inv_mod_INT)(INT a, INT m);

// Reconstruction of x modulo M with bound B: 1 and num/den (den > 0, coprime), or 0 and 0/1.
int NQ(lift_INT)(INT x, INT *num, INT *den);
// numden[0] / numden[1] from a residue vector of the batch (image only when chinese-only is set).
int NQ(lift_one_INT)(const uint32_t *residues, INT *numden);
// record = {image, numerator, denominator}.
int NQ(try_lift_one_INT)(const uint32_t *residues, INT *record);
// Merges the residues into old_image (modulo the old modulus) giving the image modulo modulus = old
// modulus * P, P the product of the current batch; then, unless skip, reconstructs it with numerator and
// denominator below word_bound 32-bit words. c1 = P (P^-1 mod M) and c2 = M (M^-1 mod P) are taken for
// the callers that have them; the merge needs neither.
int NQ(try_upgrade_lift_one_INT)(const uint32_t *residues, INT *record, INT old_image, INT modulus,
                                 uint32_t word_bound, INT c1, INT c2, int skip);
// The same on term t of one residue array per prime.
int NQ(try_lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *record);
int NQ(try_upgrade_lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *record, INT old_image, INT modulus,
                                 uint32_t word_bound, INT c1, INT c2, int skip);
// lift_one_INT on term t when flag is 1; any other flag reports success without lifting.
int NQ(lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *numden, int flag);
int NQ(recursive_lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *numden, int flag);

// Lifts the n terms of a polynomial (one residue array per prime): 1 when all lift, the coefficients then
// integers over the common denominator (written to L when not null); 0 with the images otherwise.
int NQ(primpart)(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n);
// The same for a later batch, coeffs holding the images of the earlier batches on entry.
int NQ(primpart_upgrade)(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n, INT modulus,
                         uint32_t word_bound, INT c1, INT c2);
// n residue vectors lifted to numerators over their common denominator; 0 on the first failure.
int NQ(lift_array)(uint32_t *const *vectors, INT *out, uint32_t n);

void NQ(lift_output)(FILE *stream, const uint32_t *residues);
int NQ(lift_output_sgn)(FILE *stream, const uint32_t *residues, int first, int constant);
}

// The batch as the lifting sees it, and the 2k - 2 tree constants in pre-order.
extern uint32_t valid_number_of_primes;
extern uint32_t *valid_Primes;
extern INT *chinese_cstes;

void init_Lift_INT();
// Margin in bits of the chained acceptance: a term is accepted when |numerator| times the denominator it
// adds is below the modulus over 2^(chain_margin + 1).
inline constexpr unsigned chain_margin = 32;
// Where a lifting call leaves the values it hands back: all in the current zone, or the lifted
// coefficients and their denominator in zone 3, where the driver keeps its results, and only the images of
// a polynomial that does not lift in the current zone. Written once where they stay, they need no sliding.
enum class LiftedInto { current_zone, zone3 };
// primpart; when chained, a polynomial whose terms do not all reconstruct within the bound is also
// accepted by the terms in order from the first, each over the lcm of the denominators before it (the
// chained acceptance). That needs about half the primes on bases over the rationals, and accepts a value
// that is not the polynomial's with a small probability: only for callers that check what is lifted
// against primes left out of its reconstruction.
int lift_first_batch(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n, bool chained,
                     LiftedInto into = LiftedInto::current_zone);
// primpart_upgrade, the reconstruction taken modulo lift_modulus (a divisor of modulus) when it is not
// null: primes left out of it can then check what it lifts. Chained as lift_first_batch.
int upgrade_below(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n, INT modulus,
                  const INT *lift_modulus, uint32_t word_bound, INT c1, INT c2, bool chained,
                  LiftedInto into = LiftedInto::current_zone);
// Product of valid_Primes[a .. b-1]; a range outside the batch is fatal.
INT prime_product(uint32_t a, uint32_t b);
// The image of the residues modulo the product M of the k primes, in [0, M): congruent to r_i modulo
// every p_i. The tree constants are taken for the callers that have them; the sum of word multiples of
// the cofactors M / p_i needs none.
INT Chinese_INT(const uint32_t *residues, const uint32_t *primes, const INT *constants, uint32_t k);
// Gathers the residues of term t, one from each prime's array.
void VIDENT(uint32_t *out, uint32_t *const *arrays, uint32_t t);
// 1 when v has fewer than b 32-bit words.
int size_cond(INT v, uint32_t b);

// The reconstruction bound of a modulus m whose first prime is p0 (p0 = 0: no first prime to divide by).
void reconstruction_bound(mpz_ptr out, mpz_srcptr m, uint32_t p0);
// Rational reconstruction of x modulo m: num/den with |num| < bound and 0 < den < bound, den prime to num;
// false when there is none. The one reconstruction of the build.
bool reconstruct_rational(mpz_srcptr x, mpz_srcptr m, mpz_srcptr bound, mpz_ptr num, mpz_ptr den);

#endif

} // namespace NORQ_NS
