// Declares one instantiation's named interface. Include with DMP_M and DMP_C defined (the monomial
// and coefficient type names); see pelk/runtime/DMP__BigDexp__VGF.h. No include guard: every
// instantiation header includes it once with its own pair.
#include "pelk/runtime/dmp/dmp.h"
#include "pelk/runtime/dmp/names.h"
#include "pelk/runtime/dmp/adapters.h"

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
// A polynomial, a list, a list of lists.
using DMP_N() = DMP_T *;
using DMP_N(List_) = DMP_L *;
using DMP_N(List_List_) = DMP_LL *;

// The bodies are instantiated once, in the instantiation's .cpp.
extern template struct dmp::Pool<DMP_T>;
extern template struct dmp::Pool<DMP_L>;
extern template struct dmp::Pool<DMP_LL>;
extern template struct dmp::Pool<DMP_S>;
extern template struct dmp::Lists<DMP_L>;
extern template struct dmp::Lists<DMP_LL>;
extern template struct DMP_OPS;

DMP_POOL_FAMILY(DMP_DECLARE, , DMP_T)
DMP_POOL_FAMILY(DMP_DECLARE, List_, DMP_L)
DMP_POOL_FAMILY(DMP_DECLARE, List_List_, DMP_LL)
DMP_POOL_FAMILY(DMP_DECLARE, Statistiques_, DMP_S)
DMP_LIST_FAMILY(DMP_DECLARE, List_, DMP_L, DMP_T *)
DMP_LIST_FAMILY(DMP_DECLARE, List_List_, DMP_LL, DMP_L *)
DMP_POLY_FAMILY(DMP_DECLARE, )
DMP_SHARED_FAMILY(DMP_DECLARE_PLAIN, )

DMP_GLOBAL_FAMILY(DMP_GLOBAL)
inline DMP_T *const DMP_N(Zero_) = nullptr;
// Information routine that the algorithm packages' handlers call; inter_info_ at start.
inline void (*&DMP_NS(, _handler))(void) = dmp::State<DMP_I>::handler;
namespace DMP_N(pelk_) {
DMP_SHARED_GLOBAL_FAMILY(DMP_SHARED_GLOBAL)
}

// The named interface under bare prefixes, for code written once for several instantiations.
struct DMP_N(api_) {
  using I = DMP_I;
  using Term = DMP_T;
  using List = DMP_L;
  using ListList = DMP_LL;
  using Stats = DMP_S;
  using Coef = DMP_COEF;
  using Word = DMP_WORD;
  static constexpr const char *name = DMP_I::name;
  DMP_POOL_FAMILY(DMP_FACADE, , DMP_T)
  DMP_POOL_FAMILY(DMP_FACADE, List_, DMP_L)
  DMP_POOL_FAMILY(DMP_FACADE, List_List_, DMP_LL)
  DMP_POOL_FAMILY(DMP_FACADE, Statistiques_, DMP_S)
  DMP_LIST_FAMILY(DMP_FACADE, List_, DMP_L, DMP_T *)
  DMP_LIST_FAMILY(DMP_FACADE, List_List_, DMP_LL, DMP_L *)
  DMP_POLY_FAMILY(DMP_FACADE, )
  DMP_SHARED_FAMILY(DMP_FACADE_PLAIN, )
  DMP_GLOBAL_FAMILY(DMP_FACADE_GLOBAL)
  DMP_SHARED_GLOBAL_FAMILY(DMP_FACADE_SHARED_GLOBAL)
};
