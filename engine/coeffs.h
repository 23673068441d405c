// Coefficient vectors (one residue per active prime), modular inverses and monic scaling.
#pragma once

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

extern "C" {
// Active primes: vectorize of them in Primes; residue i of a coefficient vector is modulo Primes[i].
extern uint32_t *NQ(Primes);
extern uint32_t NQ(vectorize);

void NQ(vect_set)(uint32_t *d, const uint32_t *s);
void NQ(vect_set_one)(uint32_t *v);
void NQ(vect_inv)(uint32_t *v);
// 1 when every residue of the k vectors is 1 and no active prime met on the way is 2.
int NQ(find_property)(uint32_t *const *vectors, int k);
int NQ(GetTick)(void);
#if !NORQ_INT
void NQ(init_urgent_implement_Dom)(void);
#endif
}

// Inverse of a modulo the prime p; a multiple of p is fatal.
uint32_t inv_Dom(uint32_t a, uint32_t p);
// Makes p monic in place for every active prime (p has at least one term).
void monic_d(Dpol *p);

#if NORQ_INT
// Number of primes in the table that batches are taken from.
uint32_t max_offset_primes();
// Domain set-up hook on the prime vector; nothing to do.
void remap_vector(uint32_t *v);
#endif

} // namespace NORQ_NS

#if !NORQ_INT
// Empty big-integer entries of the modular build, so that code written for both builds links.
extern "C" {
void Norq_init_INT(void);
double Norq_estime_log_INT(const void *x);
int Norq_is_one_INT(const void *x);
int Norq_is_neg_one_INT(const void *x);
int Norq_lift_row_INT(void *arrays, uint32_t t, void *out, int flag);
void Norq_invalid(uint32_t p);
void Norq_re_init_Chineese_INT(void);
void Norq_see_INT(const void *x);
int Norq_GetSign_Int(const void *x);
void Norq_maxi_INT(void *out, const void *a, const void *b);
int Norq_ucompare_INT(const void *a, const void *b);
int Norq_compare_INT(const void *a, const void *b);
void Norq_gcd_INT(void *out, const void *a, const void *b);
void Norq_SetSign_Int(void *x, int s);
void Norq_exquo_INT(void *out, const void *a, const void *b);
void Norq_internal_sendINT(const void *x);
void Norq_recursive_init_Chinese(void);
int Norq_recursive_lift_row_INT(void *arrays, uint32_t t, void *out, int flag);
}
#endif
