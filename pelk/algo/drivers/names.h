// The named interface of the Gröbner drivers and of the fraction-free division, one X-macro list,
// expanded for the build given by DMP_M and DMP_C (helpers of pelk/runtime/dmp/names.h).
//
// An entry is X(ret, name, member, params, gen, args): the function `name` (a name macro of the
// build below) forwards args to the generic body gen; `member` is its name in the facade
// api_SUCRE__DMP__M__C.
#pragma once

#include "pelk/algo/sugar/names.h"
#include "pelk/runtime/dmp/names.h"

// The package links of the build being expanded, and the generic bodies over them.
#define SUCRE_LINKS DMP_N(DMP_CAT(links_, SUCRE__))
// The macro holds only text: DMP_M and DMP_C are read at each use, so the same words name
// BigDexp/VGF's class in one build and DRLDRL/GFC's in the other, and the pair must still be
// defined wherever it is expanded. Each build thus has its own copy of the class's static state:
// pending outcome, last set-up and handler.
#define SUCRE_OPS sucre::Drivers<SUCRE_LINKS>
// Built on the polynomial facade alone, since the division needs no sugar or normal-form package.
// SUCRE_LINKS::A is that same facade, so this is the very type that Drivers uses as Div.
#define SUCRE_DIV sucre::Division<DMP_N(api_)>

// op ## "SUCRE__DMP__M__C" ## s (Groebner_SUCRE__DMP__BigDexp__VGF_d).
#define SUCRE_SN(op, s) DMP_NS(DMP_CAT(op, SUCRE__), s)
// p ## M ## "__" ## C ## s (byNormalForm__BigDexp__VGF_d).
#define SUCRE_MC__(p, m, c, s) p##m##__##c##s
// This extra level makes DMP_M and DMP_C expand before they are pasted, because operands of ## are
// taken unexpanded. Calling SUCRE_MC__ straight from SUCRE_MC would give
// byNormalForm__DMP_M__DMP_C_d in both builds.
#define SUCRE_MC_(p, m, c, s) SUCRE_MC__(p, m, c, s)
// Nothing is inserted between p and the monomial name, so the prefix must bring its own
// underscores: SUCRE_MC(GC_groebner__, _d) gives GC_groebner__DRLDRL__GFC_d.
#define SUCRE_MC(p, s) SUCRE_MC_(p, DMP_M, DMP_C, s)

// Parameter and argument lists are parenthesised so that their commas stay inside one macro
// argument. Rows may share a name: C++ overloading then picks both the entry and the generic body,
// and the rows without an Outcome leave it to take_outcome. creduire1_poly, squarefree and pass1
// have the same name in both builds and are told apart by their DMP_T and DMP_L parameters alone,
// so a new bare name needs such a parameter too. byNormalForm copies p and resets q, whereas
// creduire1_poly consumes t and adds to the q it is given, which the caller must therefore set
// first.
#define SUCRE_FAMILY(X)                                                                                      \
  X(void, SUCRE_SN(init_, ), init, (void), SUCRE_OPS::init, ())                                              \
  X(void, SUCRE_SN(set_, ), set, (unsigned n, unsigned m, unsigned k), SUCRE_OPS::set, (n, m, k))            \
  X(DMP_L *, SUCRE_SN(Groebner_, _d), Groebner_d, (DMP_L * l, int info1, int info2, BUS *bus),               \
    SUCRE_OPS::groebner, (l, info1, info2, bus))                                                             \
  X(DMP_L *, SUCRE_SN(Groebner_, _d), Groebner_d,                                                            \
    (DMP_L * l, int info1, int info2, BUS *bus, sucre::Outcome &outcome), SUCRE_OPS::groebner,               \
    (l, info1, info2, bus, outcome))                                                                         \
  X(DMP_L *, SUCRE_SN(NRGroebner_, _d), NRGroebner_d, (DMP_L * l, int info1, int info2, BUS *bus),           \
    SUCRE_OPS::nr_groebner, (l, info1, info2, bus))                                                          \
  X(DMP_L *, SUCRE_SN(NRGroebner_, _d), NRGroebner_d,                                                        \
    (DMP_L * l, int info1, int info2, BUS *bus, sucre::Outcome &outcome), SUCRE_OPS::nr_groebner,            \
    (l, info1, info2, bus, outcome))                                                                         \
  X(DMP_L *, SUCRE_MC(GC_groebner__, _d), GC_groebner_d, (DMP_L * l), SUCRE_OPS::groebner, (l))              \
  X(DMP_L *, SUCRE_SN(call_Groeb_, _d), call_Groeb_d, (DMP_L * l), SUCRE_OPS::groebner, (l))                 \
  X(DMP_L *, SUCRE_SN(call_Groeb_, _d), call_Groeb_d, (DMP_L * l, const char *s1, const char *s2),           \
    SUCRE_OPS::call_groeb, (l, s1, s2))                                                                      \
  X(DMP_L *, SUCRE_SN(call_Groeb_, _d), call_Groeb_d, (DMP_L * l, const char *s1), SUCRE_OPS::call_groeb,    \
    (l, s1))                                                                                                 \
  X(DMP_L *, SUCRE_SN(intersect_, _dd), intersect_dd, (DMP_L * I, DMP_L * J, BUS * bus),                     \
    SUCRE_OPS::intersect, (I, J, bus))                                                                       \
  X(DMP_L *, SUCRE_SN(intersect_, _dd), intersect_dd,                                                        \
    (DMP_L * I, DMP_L * J, BUS * bus, sucre::Outcome & outcome), SUCRE_OPS::intersect, (I, J, bus, outcome)) \
  X(DMP_L *, SUCRE_SN(quotient_, _dd), quotient_dd, (DMP_L * I, DMP_T * f, BUS * bus), SUCRE_OPS::quotient,  \
    (I, f, bus))                                                                                             \
  X(DMP_L *, SUCRE_SN(quotient_, _dd), quotient_dd,                                                          \
    (DMP_L * I, DMP_T * f, BUS * bus, sucre::Outcome & outcome), SUCRE_OPS::quotient, (I, f, bus, outcome))  \
  X(DMP_L *, SUCRE_SN(quotient_, _dd), quotient_dd, (DMP_L * I, DMP_L * J, BUS * bus), SUCRE_OPS::quotient,  \
    (I, J, bus))                                                                                             \
  X(DMP_L *, SUCRE_SN(quotient_, _dd), quotient_dd,                                                          \
    (DMP_L * I, DMP_L * J, BUS * bus, sucre::Outcome & outcome), SUCRE_OPS::quotient, (I, J, bus, outcome))  \
  X(sucre::Outcome, SUCRE_SN(take_outcome_, ), take_outcome, (void), SUCRE_OPS::take_outcome, ())            \
  X(void, SUCRE_SN(inter_info_, ), inter_info, (void), SUCRE_OPS::inter_info, ())                            \
  X(void, SUCRE_SN(slave_computation_, ), slave_computation, (int k), SUCRE_OPS::slave_computation, (k))     \
  X(void, DMP_CAT(test_, DMP_C), test, (void), SUCRE_OPS::test, ())                                          \
  X(DMP_T *, SUCRE_MC(byNormalForm__, _d), byNormalForm_d, (DMP_T * p, DMP_L * l, DMP_COEF & u, DMP_T * &q), \
    SUCRE_DIV::full_division, (p, l, u, q))                                                                  \
  X(DMP_T *, SUCRE_MC(GC_byNormalForm__, _d), GC_byNormalForm_d,                                             \
    (DMP_T * p, DMP_L * l, DMP_COEF & u, DMP_T * &q), SUCRE_DIV::reclaiming_division, (p, l, u, q))          \
  X(DMP_T *, DMP_N(exquo_), exquo, (DMP_T * p, DMP_T * d), SUCRE_DIV::exact_quotient, (p, d))                \
  X(DMP_T *, creduire1_poly, creduire1_poly, (DMP_T * t, DMP_L * l, DMP_COEF & u, DMP_T * &q),               \
    SUCRE_DIV::head_division, (t, l, u, q))                                                                  \
  X(DMP_L *, squarefree, squarefree, (DMP_L * l), SUCRE_OPS::squarefree, (l))                                \
  X(DMP_L *, SUCRE_MC(linear_Groebner__, _d), linear_Groebner_d, (DMP_L * l), SUCRE_OPS::linear_groebner,    \
    (l))                                                                                                     \
  X(DMP_L *, pass1, pass1, (DMP_L * l), SUCRE_OPS::pass1, (l))

// Expanded at global scope by each build's header, ahead of the facade, whose bodies call these
// names.
#define SUCRE_DECLARE(ret, name, member, params, gen, args) ret name params;
// The parenthesised args become the call itself, and returning a void call is legal in a void
// function, so one form serves every row. These functions are not inline: expand this in a single
// .cpp per build, or the linker finds duplicates.
#define SUCRE_DEFINE(ret, name, member, params, gen, args)                                                   \
  ret name params { return gen args; }
// The leading :: is essential where member and name are equal, as for pass1: an unqualified call
// would find the static member itself and recurse without end.
#define SUCRE_FACADE(ret, name, member, params, gen, args)                                                   \
  static ret member params { return ::name args; }
