// Instantiates the sugar package for DRLDRL/GFC and defines its named interface.
#include "pelk/algo/sugar/SUGAR__DMP__DRLDRL__GFC.h"

#define DMP_M DRLDRL
#define DMP_C GFC
#include "pelk/algo/sugar/instance_defs.h"
#undef DMP_M
#undef DMP_C
