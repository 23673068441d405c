// Defines one instantiation's out-of-line interface and instantiates the generic bodies. Included
// by the instantiation's .cpp only, after its header, with DMP_M and DMP_C defined again.
#include "pelk/runtime/dmp/dmp_impl.h"
#include "pelk/runtime/dmp/arith_impl.h"
#include "pelk/runtime/dmp/io_impl.h"
#include "pelk/runtime/dmp/analysis_impl.h"

#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including dmp/instance_defs.h"
#endif

DMP_BODIES(DMP_TEMPLATE)

DMP_ALL_FAMILIES(DMP_DEFINE, DMP_DEFINE_PLAIN)
DMP_ARITH_FAMILY(DMP_DEFINE_SFX)
DMP_ARITH_SHARED_FAMILY(DMP_DEFINE_PLAIN, )
namespace DMP_N(pelk_) {
DMP_ARITH_LOCAL_FAMILY(DMP_DEFINE_PLAIN, )
}
#if DMP_ZONED
DMP_GLISSER_FAMILY(DMP_DEFINE_SFX)
#endif
DMP_IO_FAMILY(DMP_DEFINE_SFX)
DMP_IO_RAW_FAMILY(DMP_DEFINE_SFX)
DMP_IO_MC_FAMILY(DMP_DEFINE_MC)
DMP_IO_OPERATOR_FAMILY(DMP_DEFINE_OP)
DMP_ANALYSIS_FAMILY(DMP_DEFINE_SFX)
DMP_ANALYSIS_SHARED_FAMILY(DMP_DEFINE_PLAIN, )
namespace DMP_N(pelk_) {
DMP_ANALYSIS_LOCAL_FAMILY(DMP_DEFINE_PLAIN, )
}
