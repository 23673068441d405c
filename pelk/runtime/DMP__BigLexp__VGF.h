// The distributed polynomial over BigLexp monomials and VGF coefficients: the named interface
// (DMP__BigLexp__VGF, new_DMP__BigLexp__VGF, List_DMP__BigLexp__VGF, ...) that the algorithms use. Generic
// source in dmp/.
#pragma once

#include "pelk/runtime/dmp/names.h"

#define DMP_M BigLexp
#define DMP_C VGF
#include "pelk/runtime/dmp/instance.h"
#undef DMP_M
#undef DMP_C
