// Instantiates the generic polynomial for BigLexp/VGF and defines its out-of-line interface.
#include "pelk/runtime/DMP__BigLexp__VGF.h"

#define DMP_M BigLexp
#define DMP_C VGF
#include "pelk/runtime/dmp/instance_defs.h"
#undef DMP_M
#undef DMP_C
