/*
 * Publishes the version number in Traits as a constant and through a C-linkage function.
 */
#include "engine/build.h"
#include "engine/norq.h"
#include "engine/results.h"

namespace NORQ_NS {
extern "C" {
const int NQ(version) = Traits::internal_version;
int NQ(internal_version)(void) { return NQ(version); }
}
} // namespace NORQ_NS
