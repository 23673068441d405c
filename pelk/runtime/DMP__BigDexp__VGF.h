// The distributed polynomial over BigDexp monomials and VGF coefficients: the named interface
// (DMP__BigDexp__VGF, new_DMP__BigDexp__VGF, List_DMP__BigDexp__VGF, ...) that the algorithms use. Generic
// source in dmp/.
#pragma once

#include "pelk/runtime/dmp/names.h"

#define DMP_M BigDexp
#define DMP_C VGF
#include "pelk/runtime/dmp/instance.h"
#undef DMP_M
#undef DMP_C
