// Rational univariate forms of a basis in shape position, in both builds: from the shape form
// [x_i - h_i(t), ..., f(t)] to the rational form [f, x_i - g_i(t), ...] with g_i = h_i*d mod f (d the
// monic derivative of f), and back. Overloads on the build's list type; generic bodies in lextri/gsl.h.
#pragma once

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"

// A new list: f first, then the converted coordinate polynomials (the input is not changed). A list
// of fewer than two polynomials, or whose eliminating polynomial has fewer than three terms, comes
// back as its sorted copy (f last).
sList_DMP__BigDexp__VGF *GSL_form(sList_DMP__BigDexp__VGF *l);
sList_DMP__DRLDRL__GFC *GSL_form(sList_DMP__DRLDRL__GFC *l);
// 1 when converted: *l then holds a new list and the old one is still the caller's. 0 when not: *l
// is unchanged.
int GSL_form(sList_DMP__BigDexp__VGF **l);
int GSL_form(sList_DMP__DRLDRL__GFC **l);
// A new list in shape form, monic, sorted with the eliminating polynomial last (the input is not
// changed).
sList_DMP__BigDexp__VGF *GSL_unform(sList_DMP__BigDexp__VGF *l);
sList_DMP__DRLDRL__GFC *GSL_unform(sList_DMP__DRLDRL__GFC *l);

// The multi-modular build has no inversion modulo a triangular set: ends the process.
[[noreturn]] DMP__BigDexp__VGF inverse_decomp_step1_DMP__BigDexp__VGF(DMP__BigDexp__VGF g,
                                                                      List_DMP__BigDexp__VGF T,
                                                                      DMP__BigDexp__VGF &split);
