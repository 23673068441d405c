// Instantiates the drivers and the division for BigDexp/VGF and defines their named interface.
#include "pelk/algo/drivers/SUCRE__DMP__BigDexp__VGF.h"

#define DMP_M BigDexp
#define DMP_C VGF
#include "pelk/algo/drivers/instance_defs.h"
#undef DMP_M
#undef DMP_C
