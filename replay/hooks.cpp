// Host hooks of the replay program.
#include "engine/host.h"
