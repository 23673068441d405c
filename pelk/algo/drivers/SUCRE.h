// The Gröbner drivers in both builds: BigDexp/VGF (names ending __BigDexp__VGF) and DRLDRL/GFC (names
// ending __DRLDRL__GFC).
#pragma once

#include "pelk/algo/drivers/SUCRE__DMP__BigDexp__VGF.h"
#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"
