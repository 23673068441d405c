// Declares one build's named interface of the drivers and the division. Include after the build's
// polynomial, normal-form and sugar headers, with DMP_M and DMP_C defined (see SUCRE__DMP__BigDexp__VGF.h).
// No include guard: each build header includes it once with its own pair.
#include <type_traits>

#include "pelk/algo/drivers/drivers.h"
#include "pelk/algo/drivers/names.h"

#if !defined(DMP_M) || !defined(DMP_C)
#error "define DMP_M and DMP_C before including drivers/instance.h"
#endif

// The packages below the drivers in this build.
struct SUCRE_LINKS {
  using A = DMP_N(api_);
  using S = DMP_N(DMP_CAT(api_, SUGAR__));
  static void init_below() { DMP_N(init_FGLM__)(); }
  static void set_below(unsigned n, unsigned m, unsigned k) { DMP_N(set_FGLM__)(n, m, k); }
  // The monomial type has n variables (and the first block m where it has blocks), and the term and
  // pair pools are built for its monomial size.
  static bool holds(unsigned n, unsigned m) {
    using M = DMP_I::M;
    return M::nb_var() == n && (!std::is_base_of_v<DRLDRLPolicy, M> || M::first_block() == m) &&
           dmp::State<DMP_I>::last_Objet == M::words() && SUGAR_PAIR::last_Objet == M::words();
  }
  static DMP_T *GC_normalForm(DMP_T *p, DMP_L *B, DMP_COEF &u) {
    return SUCRE_MC(GC_normalForm__, _d)(p, B, u);
  }
  static void fake_sugar(DMP_T *&p) { ::fake_sugar(p); }
};
extern template struct SUCRE_OPS;

SUCRE_FAMILY(SUCRE_DECLARE)
// Information handler of the drivers (inter_info_SUCRE__DMP__M__C at start); the server's SIGUSR2
// handler calls it.
inline void (*&DMP_NS(SUCRE__, _handler))(void) = SUCRE_OPS::handler;

// The named interface under bare names, for code written once for both builds.
struct DMP_N(DMP_CAT(api_, SUCRE__)) {
  using Links = SUCRE_LINKS;
  using Ops = SUCRE_OPS;
  SUCRE_FAMILY(SUCRE_FACADE)
};
