// Buchberger's algorithm with the sugar strategy over DRLDRL monomials and GFC coefficients: the named
// interface (gbasis_SUGAR__DMP__DRLDRL__GFC, make_SCrit__DRLDRL__GFC, redPo_sugar, ...). Generic source in
// sugar/sugar.h and sugar/sugar_impl.h.
#pragma once

#include "pelk/runtime/DMP__DRLDRL__GFC.h"

#define DMP_M DRLDRL
#define DMP_C GFC
#include "pelk/algo/sugar/instance.h"
#undef DMP_M
#undef DMP_C
