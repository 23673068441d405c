// Defines one build's named interface of the sugar package and instantiates the generic bodies.
// Included by the build's .cpp only, after its header, with DMP_M and DMP_C defined again.
#include "pelk/algo/sugar/sugar_impl.h"

#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including sugar/instance_defs.h"
#endif

template <> const char *const SUGAR_PAIR::pool_name = DMP_STR(SUGAR_SC());
template struct dmp::Pool<SUGAR_PAIR>;
template struct sugar::Sugar<DMP_I>;

SUGAR_PACKAGE_FAMILY(SUGAR_DEFINE_N)
SUGAR_PAIR_FAMILY(SUGAR_DEFINE_SC)
DMP_POOL_FAMILY(SUGAR_DEFINE_SC, , SUGAR_PAIR)
SUGAR_SHARED_FAMILY(DMP_DEFINE_PLAIN, )
namespace DMP_N(DMP_CAT(pelk_, SUGAR__)) {
  SUGAR_LOCAL_FAMILY(DMP_DEFINE_PLAIN, )
}
