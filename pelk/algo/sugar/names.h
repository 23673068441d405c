// The named interface of the sugar package, one X-macro list per family, expanded for the
// instantiation given by DMP_M and DMP_C (entry shape and expanders of pelk/runtime/dmp/names.h).
#pragma once

#include "pelk/runtime/dmp/names.h"

#define SUGAR_OPS sugar::Sugar<DMP_I>
// The type differs per instantiation, which lets the unsuffixed functions taking a pair, such as
// critT, coexist as overloads for both builds.
#define SUGAR_PAIR sugar::Pair<DMP_I>
// Does not depend on DMP_I, so both builds share one type. Its reference parameter tells the
// longer gbasis_ and Gbasis_ overloads from the shorter ones.
#define SUGAR_END sugar::Ending

// op ## "SUGAR__DMP__M__C" (gbasis_SUGAR__DMP__BigDexp__VGF).
#define SUGAR_N(op) DMP_N(DMP_CAT(op, SUGAR__))
// op ## "SCrit__M__C" (new_SCrit__BigDexp__VGF).
#define SUGAR_SC__(p, m, c) p##SCrit__##m##__##c
// This extra level is needed because operands of ## are not macro-expanded. Without it the name
// would contain the words DMP_M and DMP_C instead of, say, BigDexp and VGF.
#define SUGAR_SC_(p, m, c) SUGAR_SC__(p, m, c)
// An empty op is allowed and gives the bare SCrit__BigDexp__VGF, which instance_defs.h turns into
// the pool's name.
#define SUGAR_SC(op) SUGAR_SC_(op, DMP_M, DMP_C)

// The pair record: s_SCrit__M__C.
#define SUGAR_P SUGAR_SC(s_)

// Package entries, named op ## "SUGAR__DMP__M__C".
#define SUGAR_PACKAGE_FAMILY(X)                                                                              \
  X(C, DMP_L *, gbasis_, , (DMP_L * l, int info1, int info2, BUS *bus), SUGAR_OPS::gbasis,                   \
    (l, info1, info2, bus))                                                                                  \
  X(C, DMP_L *, gbasis_, , (DMP_L * l, int info1, int info2, BUS *bus, SUGAR_END &ending),                   \
    SUGAR_OPS::gbasis, (l, info1, info2, bus, ending))                                                       \
  X(C, DMP_L *, Gbasis_, , (DMP_L * l, int info1, int info2, BUS *bus), SUGAR_OPS::Gbasis,                   \
    (l, info1, info2, bus))                                                                                  \
  X(C, DMP_L *, Gbasis_, , (DMP_L * l, int info1, int info2, BUS *bus, SUGAR_END &ending),                   \
    SUGAR_OPS::Gbasis, (l, info1, info2, bus, ending))                                                       \
  X(C, DMP_L *, minGbasis_, , (DMP_L * l), SUGAR_OPS::minGbasis_SUGAR, (l))                                  \
  X(C, void, init_, , (void), SUGAR_OPS::init, ())                                                           \
  X(C, void, set_, , (unsigned n, unsigned m, unsigned k), SUGAR_OPS::set, (n, m, k))                        \
  X(C, void, inter_info_, , (void), SUGAR_OPS::inter_info, ())

// The pair record's own operations, named op ## "SCrit__M__C"; the pool operations come from
// DMP_POOL_FAMILY.
#define SUGAR_PAIR_FAMILY(X)                                                                                 \
  X(C, SUGAR_PAIR *, make_, , (DMP_T * i, DMP_T * j, unsigned s), SUGAR_OPS::make, (i, j, s))                \
  X(C, int, comp_, , (SUGAR_PAIR * a, SUGAR_PAIR * b), SUGAR_OPS::comp, (a, b))                              \
  X(C, SUGAR_PAIR *, copy_, , (SUGAR_PAIR * p), SUGAR_OPS::copy, (p))                                        \
  X(C, SUGAR_PAIR *, copy_one_, , (SUGAR_PAIR * p), SUGAR_OPS::copy_one, (p))

// Unsuffixed names, overloaded on the instantiation's types.
#define SUGAR_SHARED_FAMILY(X, P)                                                                            \
  X(C, SUGAR_PAIR *, critBonD, P, (DMP_MONO t, SUGAR_PAIR * pairs), SUGAR_OPS::critBonD, (t, pairs))         \
  X(C, Boolean, critT, P, (SUGAR_PAIR * p), SUGAR_OPS::critT, (p))                                           \
  X(C, SUGAR_PAIR *, critMonD1, P, (DMP_MONO m, SUGAR_PAIR * pairs), SUGAR_OPS::critMonD1, (m, pairs))       \
  X(C, SUGAR_PAIR *, critMTonD1, P, (SUGAR_PAIR * pairs), SUGAR_OPS::critMTonD1, (pairs))                    \
  X(C, SUGAR_PAIR *, updatD, P, (SUGAR_PAIR * fresh, SUGAR_PAIR * old), SUGAR_OPS::updatD, (fresh, old))     \
  X(C, DMP_L *, updatF, P, (DMP_T * h, unsigned s, DMP_L *basis), SUGAR_OPS::updatF, (h, s, basis))          \
  X(C, int, lepol, P, (DMP_T * p), SUGAR_OPS::lepol, (p))                                                    \
  X(C, Fortran_Print, pseudo_list, P, (Fortran_Print o, SUGAR_PAIR * p), SUGAR_OPS::pseudo_list, (o, p))     \
  X(C, void, prinp, P,                                                                                       \
    (DMP_T * ci, int tci, DMP_T *cj, int tcj, DMP_T *c, int tc, DMP_T *rc, int trc, int tF, int tD),         \
    SUGAR_OPS::prinp, (ci, tci, cj, tcj, c, tc, rc, trc, tF, tD))                                            \
  X(C, DMP_T *, find_appropriate, P, (DMP_MONO m, DMP_L * R), SUGAR_OPS::find_appropriate, (m, R))           \
  X(C, DMP_T *, find_appropriate, P, (DMP_T * p, DMP_L * R), SUGAR_OPS::find_appropriate, (p, R))            \
  X(C, DMP_T *, redPo_sugar, P, (DMP_T * h, DMP_L * R), SUGAR_OPS::redPo_sugar, (h, R))                      \
  X(C, DMP_T *, redPo_sugar_nomonic, P, (DMP_T * h, DMP_L * R), SUGAR_OPS::redPo_sugar_nomonic, (h, R))      \
  X(C, DMP_T *, redPo1, P, (DMP_T * p, DMP_L * R), SUGAR_OPS::redPo1, (p, R))                                \
  X(C, DMP_T *, redPo2, P, (DMP_T * p, DMP_L * R), SUGAR_OPS::redPo2, (p, R))                                \
  X(C, DMP_T *, redPo3, P, (DMP_T * p, DMP_L * R), SUGAR_OPS::redPo3, (p, R))                                \
  X(C, DMP_T *, credPol, P, (DMP_T * h, DMP_L * R), SUGAR_OPS::credPol, (h, R))                              \
  X(C, DMP_T *, credPol_nonmonic, P, (DMP_T * h, DMP_L * R), SUGAR_OPS::credPol_nonmonic, (h, R))            \
  X(C, DMP_T *, pseudo_credPol, P, (DMP_T * h, DMP_L * R), SUGAR_OPS::pseudo_credPol, (h, R))                \
  X(C, DMP_T *, hMonic, P, (DMP_T * h), SUGAR_OPS::hMonic, (h))                                              \
  X(C, DMP_L *, minGbasis, P, (DMP_L * l), SUGAR_OPS::minGbasis, (l))

// Names that no argument type tells apart: in namespace pelk_SUGAR__DMP__M__C. The sugared-polynomial
// helpers: sugar(h), set_sugar(h, s), wrap(p) (a new head in front of p), strip(h) (the body, head
// returned), strip_List(l).
#define SUGAR_LOCAL_FAMILY(X, P)                                                                             \
  X(C, Boolean, critB, P, (DMP_MONO t, DMP_MONO lcm, DMP_MONO ti, DMP_MONO tj), SUGAR_OPS::critB,            \
    (t, lcm, ti, tj))                                                                                        \
  X(H, unsigned, sugar, P, (DMP_T * h), SUGAR_OPS::sugar, (h))                                               \
  X(H, void, set_sugar, P, (DMP_T * h, unsigned s), SUGAR_OPS::set_sugar, (h, s))                            \
  X(C, DMP_T *, wrap, P, (DMP_T * p), SUGAR_OPS::wrap, (p))                                                  \
  X(C, DMP_T *, strip, P, (DMP_T * h), SUGAR_OPS::strip, (h))                                                \
  X(C, DMP_L *, strip_List, P, (DMP_L * l), SUGAR_OPS::strip_List, (l))                                      \
  X(C, void, close_history, P, (void), SUGAR_OPS::close_history, ())

// how is pasted onto DMP_DECLARE_, so an entry's first field picks the declaring macro. params and
// args arrive in their own parentheses, which keeps their commas from splitting the tuple. S is
// accepted to fit the common shape and is not used.
#define SUGAR_DECLARE_N(how, ret, op, S, params, gen, args)                                                  \
  DMP_DECLARE_##how(ret, SUGAR_N(op), params, gen, args)
// Has to pair with SUGAR_DECLARE_N on the same how, since both take it from one entry; a new kind
// needs a DMP_DECLARE_ and a DMP_DEFINE_ macro.
#define SUGAR_DEFINE_N(how, ret, op, S, params, gen, args)                                                   \
  DMP_DEFINE_##how(ret, SUGAR_N(op), params, gen, args)
// Makes a static member with the bare prefix, so gbasis_ forwards to
// gbasis_SUGAR__DMP__BigDexp__VGF. Entries returning void work too, as C++ allows returning a void
// call from a void function.
#define SUGAR_FACADE_N(how, ret, op, S, params, gen, args)                                                   \
  static ret op params { return ::SUGAR_N(op) args; }
// Differs from SUGAR_DECLARE_N in the name scheme alone; it also serves the pool family, whose
// functions act on pairs.
#define SUGAR_DECLARE_SC(how, ret, op, S, params, gen, args)                                                 \
  DMP_DECLARE_##how(ret, SUGAR_SC(op), params, gen, args)
#define SUGAR_DEFINE_SC(how, ret, op, S, params, gen, args)                                                  \
  DMP_DEFINE_##how(ret, SUGAR_SC(op), params, gen, args)
// The member keeps the SCrit_ part, so make_ becomes make_SCrit_ in the facade. Code written for
// both builds can then tell pair operations from package entries such as init_ and set_.
#define SUGAR_FACADE_SC(how, ret, op, S, params, gen, args)                                                  \
  static ret DMP_CAT(op, SCrit_) params { return ::SUGAR_SC(op) args; }
// The member has the same name as the function it calls, so the namespace qualification is
// essential: an unqualified call to sugar or wrap would find the member itself and recurse.
#define SUGAR_FACADE_LOCAL(how, ret, op, P, params, gen, args)                                               \
  static ret op params { return DMP_N(DMP_CAT(pelk_, SUGAR__))::op args; }

// The build's own names of the dimension global and of the hooks with no work.
#define SUGAR_DIM_VGF Pelk_int_dim_of_basis
#define SUGAR_DIM_GFC Pelk_dim_of_basis
// DMP_C selects the name: with VGF the pasted SUGAR_DIM_VGF is scanned again and becomes
// Pelk_int_dim_of_basis. A further coefficient type needs its own line above, otherwise the pasted
// word itself becomes the variable's name.
#define SUGAR_DIM DMP_CAT(SUGAR_DIM_, DMP_C)
#define SUGAR_VERIFIER_VGF Pelk_int_verifier_sys
#define SUGAR_VERIFIER_GFC Pelk_verifier_sys
#define SUGAR_SCHEDULAR_VGF Pelk_int_init_SCHEDULAR
#define SUGAR_SCHEDULAR_GFC Pelk_init_SCHEDULAR
// The two builds need different names because SUGAR.h brings both headers into one translation
// unit, where two inline functions with equal signatures would be a redefinition. DMP_M plays no
// part, so two builds sharing a coefficient type would collide.
#define SUGAR_VERIFIER DMP_CAT(SUGAR_VERIFIER_, DMP_C)
#define SUGAR_SCHEDULAR DMP_CAT(SUGAR_SCHEDULAR_, DMP_C)
