// Declares one instantiation's named interface. Include with DMP_M and DMP_C defined (the monomial
// and coefficient type names); see pelk/runtime/DMP__BigDexp__VGF.h. No include guard: every
// instantiation header includes it once with its own pair.
#include "pelk/runtime/dmp/adapters.h"
#include "pelk/runtime/dmp/dmp.h"
#include "pelk/runtime/dmp/names.h"
#include "pelk/runtime/dmp/io.h"
#include "pelk/runtime/dmp/arith.h"
#include "pelk/runtime/dmp/analysis.h"

#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including dmp/instance.h"
#endif

struct DMP_I {
  using M = dmp::DMP_CAT(Mono, DMP_M);
  using C = dmp::DMP_CAT(Coef, DMP_C);
  static constexpr const char *name = DMP_STR(DMP_N());
  // Indexed by dmp::Kind.
  static constexpr const char *pool_name[4] = {DMP_STR(DMP_N()), DMP_STR(DMP_N(List_)),
                                               DMP_STR(DMP_N(List_List_)), DMP_STR(DMP_N(Statistiques_))};
};

using DMP_T = dmp::Term<DMP_I>;
using DMP_L = dmp::ListNode<DMP_I>;
using DMP_LL = dmp::ListListNode<DMP_I>;
using DMP_S = dmp::Stats<DMP_I>;
static_assert(sizeof(DMP_T) == 16 && sizeof(DMP_L) == 16 && sizeof(DMP_LL) == 16 && sizeof(DMP_S) == 24,
              "record layouts: slot and link, then the monomial words; three words per statistics record");
// A polynomial, a list, a list of lists.
using DMP_N() = DMP_T *;
using DMP_N(List_) = DMP_L *;
using DMP_N(List_List_) = DMP_LL *;
// A list of headed polynomials, for the printers: Garb_List_DMP__M__C{l}.
using DMP_N(Garb_List_) = dmp::GarbList<DMP_I>;

// The bodies are instantiated once, in the instantiation's .cpp.
DMP_BODIES(DMP_EXTERN_TEMPLATE)

DMP_ALL_FAMILIES(DMP_DECLARE, DMP_DECLARE_PLAIN)
DMP_ARITH_FAMILY(DMP_DECLARE_SFX)
DMP_ARITH_SHARED_FAMILY(DMP_DECLARE_PLAIN, )
#if DMP_ZONED
DMP_GLISSER_FAMILY(DMP_DECLARE_SFX)
#endif
DMP_IO_FAMILY(DMP_DECLARE_SFX)
DMP_IO_RAW_FAMILY(DMP_DECLARE_SFX)
DMP_IO_MC_FAMILY(DMP_DECLARE_MC)
DMP_IO_OPERATOR_FAMILY(DMP_DECLARE_OP)
DMP_ANALYSIS_FAMILY(DMP_DECLARE_SFX)
DMP_ANALYSIS_SHARED_FAMILY(DMP_DECLARE_PLAIN, )

DMP_GLOBAL_FAMILY(DMP_GLOBAL)
inline DMP_T *const DMP_N(Zero_) = nullptr;
// Information routine that the algorithm packages' handlers call; inter_info_ at start.
inline void (*&DMP_NS(, _handler))(void) = dmp::State<DMP_I>::handler;
namespace DMP_N(pelk_) {
  DMP_SHARED_GLOBAL_FAMILY(DMP_SHARED_GLOBAL)
  DMP_ARITH_LOCAL_FAMILY(DMP_DECLARE_PLAIN, )
  DMP_ANALYSIS_LOCAL_FAMILY(DMP_DECLARE_PLAIN, )
  DMP_ANALYSIS_GLOBAL_FAMILY(DMP_ANALYSIS_GLOBAL)
}

// The named interface under bare prefixes, for code written once for several instantiations.
struct DMP_N(api_) {
  using I = DMP_I;
  using Term = DMP_T;
  using List = DMP_L;
  using ListList = DMP_LL;
  using Stats = DMP_S;
  using GarbList = DMP_G;
  using Coef = DMP_COEF;
  using Word = DMP_WORD;
  static constexpr const char *name = DMP_I::name;
  DMP_ALL_FAMILIES(DMP_FACADE, DMP_FACADE_PLAIN)
  DMP_ARITH_FAMILY(DMP_FACADE_SFX)
  DMP_ARITH_SHARED_FAMILY(DMP_FACADE_PLAIN, )
  DMP_ARITH_LOCAL_FAMILY(DMP_FACADE_LOCAL, )
#if DMP_ZONED
  DMP_GLISSER_FAMILY(DMP_FACADE_SFX)
#endif
  DMP_IO_FAMILY(DMP_FACADE_SFX)
  DMP_IO_RAW_FAMILY(DMP_FACADE_SFX)
  DMP_IO_MC_FAMILY(DMP_FACADE_MC)
  DMP_ANALYSIS_FAMILY(DMP_FACADE_SFX)
  DMP_ANALYSIS_SHARED_FAMILY(DMP_FACADE_PLAIN, )
  DMP_ANALYSIS_GLOBAL_FAMILY(DMP_FACADE_ANALYSIS_GLOBAL)
  DMP_ANALYSIS_LOCAL_FAMILY(DMP_FACADE_LOCAL, )
  DMP_GLOBAL_FAMILY(DMP_FACADE_GLOBAL)
  DMP_SHARED_GLOBAL_FAMILY(DMP_FACADE_SHARED_GLOBAL)
};
