// Defines one instantiation's out-of-line interface and instantiates the generic bodies. Included
// by the instantiation's .cpp only, after its header, with DMP_M and DMP_C defined again.
#include "pelk/runtime/dmp/dmp_impl.h"

#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including dmp/instance_defs.h"
#endif

template struct dmp::Pool<DMP_T>;
template struct dmp::Pool<DMP_L>;
template struct dmp::Pool<DMP_LL>;
template struct dmp::Pool<DMP_S>;
template struct dmp::Lists<DMP_L>;
template struct dmp::Lists<DMP_LL>;
template struct DMP_OPS;

DMP_POOL_FAMILY(DMP_DEFINE, , DMP_T)
DMP_POOL_FAMILY(DMP_DEFINE, List_, DMP_L)
DMP_POOL_FAMILY(DMP_DEFINE, List_List_, DMP_LL)
DMP_POOL_FAMILY(DMP_DEFINE, Statistiques_, DMP_S)
DMP_LIST_FAMILY(DMP_DEFINE, List_, DMP_L, DMP_T *)
DMP_LIST_FAMILY(DMP_DEFINE, List_List_, DMP_LL, DMP_L *)
DMP_POLY_FAMILY(DMP_DEFINE, )
DMP_SHARED_FAMILY(DMP_DEFINE_PLAIN, )
