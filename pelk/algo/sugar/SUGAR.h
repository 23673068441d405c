// The sugar package in both builds: BigDexp/VGF (names ending __BigDexp__VGF) and DRLDRL/GFC
// (names ending __DRLDRL__GFC).
#pragma once

#include "pelk/algo/sugar/SUGAR__DMP__BigDexp__VGF.h"
#include "pelk/algo/sugar/SUGAR__DMP__DRLDRL__GFC.h"
