// The periphery procedures over DRLDRL monomials and GFC coefficients.
#include "pelk/algo/periphery/PERIPH.h"
#include "pelk/algo/periphery/periphery.h"

#define PERIPH_DEFINE(ret, name, params, gen, args)                                                          \
  ret name params { return periph::Periphery<api_SUCRE__DMP__DRLDRL__GFC>::gen args; }
PERIPH_FAMILY(PERIPH_DEFINE, DRLDRL, GFC)
namespace pelk_DMP__DRLDRL__GFC {
PERIPH_LOCAL_FAMILY(PERIPH_DEFINE, DRLDRL, GFC)
}
