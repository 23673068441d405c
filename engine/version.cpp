#include "engine/build.h"

namespace NORQ_NS {
extern "C" int NQ(internal_version)(void) { return Traits::internal_version; }
}  // namespace NORQ_NS
