// The Gröbner drivers and the fraction-free division over DRLDRL monomials and GFC coefficients: the
// named interface (Groebner_SUCRE__DMP__DRLDRL__GFC_d, byNormalForm__DRLDRL__GFC_d, ...). Generic source in
// drivers/drivers.h and drivers/division.h.
#pragma once

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/sugar/SUGAR__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"

#define DMP_M DRLDRL
#define DMP_C GFC
#include "pelk/algo/drivers/instance.h"
#undef DMP_M
#undef DMP_C
