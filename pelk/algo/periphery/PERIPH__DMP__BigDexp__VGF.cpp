// The periphery procedures over BigDexp monomials and VGF coefficients.
#include "pelk/algo/periphery/PERIPH.h"
#include "pelk/algo/periphery/periphery.h"

#define PERIPH_DEFINE(ret, name, params, gen, args)                                                          \
  ret name params { return periph::Periphery<api_SUCRE__DMP__BigDexp__VGF>::gen args; }
int exquo_except = 0;

PERIPH_FAMILY(PERIPH_DEFINE, BigDexp, VGF)
namespace pelk_DMP__BigDexp__VGF {
PERIPH_LOCAL_FAMILY(PERIPH_DEFINE, BigDexp, VGF)
}
