// Library hooks of the server builds.
#include "pelk/server/build.h"
