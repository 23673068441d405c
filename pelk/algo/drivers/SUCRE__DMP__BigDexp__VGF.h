// The Gröbner drivers and the fraction-free division over BigDexp monomials and VGF coefficients: the
// named interface (Groebner_SUCRE__DMP__BigDexp__VGF_d, byNormalForm__BigDexp__VGF_d, ...). Generic source in
// drivers/drivers.h and drivers/division.h.
#pragma once

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/sugar/SUGAR__DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"

#define DMP_M BigDexp
#define DMP_C VGF
#include "pelk/algo/drivers/instance.h"
#undef DMP_M
#undef DMP_C
