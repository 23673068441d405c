// Empty big-integer entries of the modular build: no effect, and no result that a caller uses.
#include "engine/coeffs.h"

extern "C" {
void Norq_init_INT(void) {}
double Norq_estime_log_INT(const void *) { return 0.0; }
// The operand is never read, so the answer is 0 even for a value of one, and a null pointer does
// no harm.
int Norq_is_one_INT(const void *) { return 0; }
int Norq_is_neg_one_INT(const void *) { return 0; }
int Norq_lift_row_INT(void *, uint32_t, void *, int) { return 0; }
void Norq_invalid(uint32_t) {}
void Norq_re_init_Chineese_INT(void) {}
void Norq_see_INT(const void *) {}
int Norq_GetSign_Int(const void *) { return 0; }
// The non-const first argument is not written: it keeps its earlier contents.
void Norq_maxi_INT(void *, const void *, const void *) {}
int Norq_ucompare_INT(const void *, const void *) { return 0; }
// With a constant 0, a sort using this comparison would see every pair as equal.
int Norq_compare_INT(const void *, const void *) { return 0; }
void Norq_gcd_INT(void *, const void *, const void *) {}
void Norq_SetSign_Int(void *, int) {}
void Norq_exquo_INT(void *, const void *, const void *) {}
void Norq_internal_sendINT(const void *) {}
void Norq_recursive_init_Chinese(void) {}
int Norq_recursive_lift_row_INT(void *, uint32_t, void *, int) { return 0; }
}
