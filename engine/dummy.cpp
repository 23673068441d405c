// Empty big-integer entries of the modular build.
#include "engine/build.h"
