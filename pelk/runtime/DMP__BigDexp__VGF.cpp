// Instantiates the generic polynomial for BigDexp/VGF and defines its out-of-line interface.
#include "pelk/runtime/DMP__BigDexp__VGF.h"

#define DMP_M BigDexp
#define DMP_C VGF
#include "pelk/runtime/dmp/instance_defs.h"
#undef DMP_M
#undef DMP_C
