// Instantiates the sugar package for BigDexp/VGF and defines its named interface.
#include "pelk/algo/sugar/SUGAR__DMP__BigDexp__VGF.h"

#define DMP_M BigDexp
#define DMP_C VGF
#include "pelk/algo/sugar/instance_defs.h"
#undef DMP_M
#undef DMP_C
