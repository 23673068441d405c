// Instantiates the generic polynomial for DRLDRL/GFC and defines its out-of-line interface.
#include "pelk/runtime/DMP__DRLDRL__GFC.h"

#define DMP_M DRLDRL
#define DMP_C GFC
#include "pelk/runtime/dmp/instance_defs.h"
#undef DMP_M
#undef DMP_C
