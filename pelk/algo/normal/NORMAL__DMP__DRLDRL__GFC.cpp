// The normal-form package over DRLDRL monomials and GFC coefficients.
#include "pelk/algo/normal/NORMAL_impl.h"
#include "pelk/algo/sugar/SUGAR__DMP__DRLDRL__GFC.h"

#define NORMAL_DEFINE(ret, name, params, gen, args)                                                          \
  ret name params { return normal::Normal<api_DMP__DRLDRL__GFC, api_SUGAR__DMP__DRLDRL__GFC>::gen args; }
// The uint32_t coefficient selects the branches for scalar builds: every reduction takes the monic
// step, so basis polynomials must have leading coefficient one, no inverse cache is consulted, and
// the reclaiming variant is the plain normal form.
NORMAL_FAMILY(NORMAL_DEFINE, DRLDRL, GFC, uint32_t)

void (*NORMAL__DMP__DRLDRL__GFC_handler)(void) = inter_info_NORMAL__DMP__DRLDRL__GFC;
void (*FGLM__DMP__DRLDRL__GFC_handler)(void) = inter_info_FGLM__DMP__DRLDRL__GFC;

extern "C" {
void Pelk_set_Normal(unsigned n, unsigned m, unsigned k) { set_NORMAL__DMP__DRLDRL__GFC(n, m, k); }
void Pelk_init_Normal(void) { init_NORMAL__DMP__DRLDRL__GFC(); }
}
