// The distributed polynomial over DRLDRL monomials and GFC coefficients: the named interface
// (DMP__DRLDRL__GFC, new_DMP__DRLDRL__GFC, List_DMP__DRLDRL__GFC, ...) that the algorithms use. Generic
// source in dmp/.
#pragma once

#include "pelk/runtime/dmp/names.h"

#define DMP_M DRLDRL
#define DMP_C GFC
#include "pelk/runtime/dmp/instance.h"
#undef DMP_M
#undef DMP_C
