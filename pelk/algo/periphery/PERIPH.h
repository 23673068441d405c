// The symmetric test systems, their divided differences, the parametric multiplication matrix and the
// n-body elimination, named for both builds from one list. Overloads on the build's types; type1..type3,
// which no argument type tells apart, live in the build's namespace pelk_DMP__M__C.
#pragma once

#include <cstdint>

#include "pelk/algo/drivers/SUCRE.h"

// F(ret, name, params, generic body, args); Mo, Co the monomial and coefficient type names.
#define PERIPH_FAMILY(F, Mo, Co)                                                                             \
  F(DMP__##Mo##__##Co, X, (int i, Co##_COEF a), X, (i, a))                                                   \
  F(DMP__##Mo##__##Co, diff_divis_mon, (DMP__##Mo##__##Co t, int i, int j, DMP__##Mo##__##Co &last),         \
    diff_divis_mon, (t, i, j, last))                                                                         \
  F(List_DMP__##Mo##__##Co, diff_divisee, (DMP__##Mo##__##Co p, unsigned n, List_DMP__##Mo##__##Co l),       \
    diff_divisee, (p, n, l))                                                                                 \
  F(List_DMP__##Mo##__##Co, problem1, (List_DMP__##Mo##__##Co l), problem1, (l))                             \
  F(List_List_DMP__##Mo##__##Co, construct_Matrix,                                                           \
    (List_DMP__##Mo##__##Co G, List_DMP__##Mo##__##Co H, unsigned &D), construct_Matrix, (G, H, D))          \
  F(DMP__##Mo##__##Co, toP, (DMP__##Mo##__##Co t, List_DMP__##Mo##__##Co P), toP, (t, P))                    \
  F(DMP__##Mo##__##Co, fast_reduction, (DMP__##Mo##__##Co t, DMP__##Mo##__##Co R), fast_reduction, (t, R))   \
  F(DMP__##Mo##__##Co, fast_exquo, (DMP__##Mo##__##Co t, DMP__##Mo##__##Co D, Co##_COEF l, int flag),        \
    fast_exquo, (t, D, l, flag))                                                                             \
  F(DMP__##Mo##__##Co, multZ,                                                                                \
    (DMP__##Mo##__##Co A, DMP__##Mo##__##Co R, DMP__##Mo##__##Co S, List_DMP__##Mo##__##Co Z,                \
     Co##_COEF & u),                                                                                         \
    multZ, (A, R, S, Z, u))                                                                                  \
  F(List_DMP__##Mo##__##Co, traitement_nbody,                                                                \
    (DMP__##Mo##__##Co Q, DMP__##Mo##__##Co dQ, List_DMP__##Mo##__##Co Z), traitement_nbody, (Q, dQ, Z))     \
  F(List_DMP__##Mo##__##Co, traitement_nbody_new,                                                            \
    (DMP__##Mo##__##Co Q, DMP__##Mo##__##Co dQ, List_DMP__##Mo##__##Co Z), traitement_nbody_new, (Q, dQ, Z))

#define PERIPH_LOCAL_FAMILY(F, Mo, Co)                                                                       \
  F(DMP__##Mo##__##Co, type1, (unsigned n), type1, (n))                                                      \
  F(DMP__##Mo##__##Co, type2, (unsigned n, Boolean sym), type2, (n, sym))                                    \
  F(DMP__##Mo##__##Co, type3, (unsigned n, Boolean sym), type3, (n, sym))

#define VGF_COEF VGF
#define GFC_COEF uint32_t

// Set by fast_exquo when a remainder was allowed and met (either build).
extern int exquo_except;

#define PERIPH_DECLARE(ret, name, params, gen, args) ret name params;
PERIPH_FAMILY(PERIPH_DECLARE, BigDexp, VGF)
PERIPH_FAMILY(PERIPH_DECLARE, DRLDRL, GFC)
namespace pelk_DMP__BigDexp__VGF {
PERIPH_LOCAL_FAMILY(PERIPH_DECLARE, BigDexp, VGF)
}
namespace pelk_DMP__DRLDRL__GFC {
PERIPH_LOCAL_FAMILY(PERIPH_DECLARE, DRLDRL, GFC)
}
