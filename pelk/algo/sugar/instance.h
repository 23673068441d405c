// Declares one build's named interface of the sugar package. Include after the build's polynomial
// header, with DMP_M and DMP_C defined (see SUGAR__DMP__BigDexp__VGF.h). No include guard: each build
// header includes it once with its own pair.
#include "pelk/algo/sugar/names.h"
#include "pelk/algo/sugar/sugar.h"

#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including sugar/instance.h"
#endif

template <> struct sugar::Api<DMP_I> { using type = DMP_N(api_); };
template <> const char *const SUGAR_PAIR::pool_name;
extern template struct dmp::Pool<SUGAR_PAIR>;
extern template struct sugar::Sugar<DMP_I>;

// The pair record and a pair list.
using SUGAR_P = SUGAR_PAIR;
using SUGAR_SC(S_) = SUGAR_PAIR *;

SUGAR_PACKAGE_FAMILY(SUGAR_DECLARE_N)
SUGAR_PAIR_FAMILY(SUGAR_DECLARE_SC)
DMP_POOL_FAMILY(SUGAR_DECLARE_SC, , SUGAR_PAIR)
SUGAR_SHARED_FAMILY(DMP_DECLARE_PLAIN, )
inline Fortran_Print operator<<(Fortran_Print o, SUGAR_PAIR *p) { return SUGAR_OPS::print(o, p); }
inline Basic_Print operator<<(Basic_Print o, SUGAR_PAIR *p) { return SUGAR_OPS::print(o, p); }
namespace DMP_N(DMP_CAT(pelk_, SUGAR__)) {
  SUGAR_LOCAL_FAMILY(DMP_DECLARE_PLAIN, )
}

// Dimension information of the last run: -2 during a run, -1 not zero-dimensional (or unknown), 0 a
// constant was found, else the number of solutions.
inline int &SUGAR_DIM = SUGAR_OPS::dim_of_basis;
// Information handler of the package (inter_info_SUGAR__DMP__M__C at start).
inline void (*&DMP_NS(SUGAR__, _handler))(void) = SUGAR_OPS::handler;
// Hooks with no work in this system.
inline int SUGAR_VERIFIER(unsigned, unsigned) { return -1; }
inline void SUGAR_SCHEDULAR() {}
inline int DMP_N(calculer_syz_)(unsigned, unsigned) { return 0; }
// The root of the pair pool's free list.
inline SUGAR_PAIR *&SUGAR_SC(root_) = SUGAR_PAIR::state.root;
inline SUGAR_PAIR *&SUGAR_SC(z_) = SUGAR_PAIR::state.z;
inline unsigned &SUGAR_SC(stat_gb_) = SUGAR_PAIR::state.stat_gb;
inline unsigned &SUGAR_SC(last_Objet_) = SUGAR_PAIR::last_Objet;

// The named interface under bare prefixes, for code written once for both builds.
struct DMP_N(DMP_CAT(api_, SUGAR__)) {
  using I = DMP_I;
  using Pair = SUGAR_PAIR;
  using Ops = SUGAR_OPS;
  SUGAR_PACKAGE_FAMILY(SUGAR_FACADE_N)
  SUGAR_PAIR_FAMILY(SUGAR_FACADE_SC)
  DMP_POOL_FAMILY(SUGAR_FACADE_SC, , SUGAR_PAIR)
  SUGAR_SHARED_FAMILY(DMP_FACADE_PLAIN, )
  SUGAR_LOCAL_FAMILY(SUGAR_FACADE_LOCAL, )
  static int &dim_of_basis() { return SUGAR_DIM; }
};
