// Instantiates the drivers and the division for DRLDRL/GFC and defines their named interface.
#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"

#define DMP_M DRLDRL
#define DMP_C GFC
#include "pelk/algo/drivers/instance_defs.h"
#undef DMP_M
#undef DMP_C
