// Defines one build's named interface of the drivers and the division. Included by the build's .cpp
// only, after its header, with DMP_M and DMP_C defined again.
#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including drivers/instance_defs.h"
#endif

template struct SUCRE_OPS;

SUCRE_FAMILY(SUCRE_DEFINE)
