// The classic change of ordering over all primes of the vector at once: a reduced Groebner basis of a
// zero-dimensional ideal for the degree order (BigDexp/VGF) becomes the reduced lexicographic basis
// (BigLexp/VGF), shape position not assumed. The lexicographic staircase grows variable by variable,
// from the last to the first, as chains head, head*x_{n-1}, head*x_{n-1}^2, ...; each candidate's
// normal form is tested for independence against the vectors found so far through an incremental
// Gauss-Jordan transform (SM__QFVGF).
//
// Before a call the caller sets the variables of both polynomial types (set_DMP__BigDexp__VGF and
// set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF with the same count). One call at a time: the
// routine keeps its state in file-level variables for the duration of the call.
#pragma once

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/boolean.h"

// The lexicographic basis of G (made monic in place), newest polynomial first; with first_pol only
// the polynomials in the last variable. Empty for an empty G, for one variable (with a warning) and
// when G holds a constant.
sList_DMP__BigLexp__VGF *
internal_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G,
                                                                        Boolean first_pol);
sList_DMP__BigLexp__VGF *
degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G);
// The minimal polynomial of the last variable, or null when the result is empty.
sDMP__BigLexp__VGF *
first_pol_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G);
// The lexicographic basis of G; G's list and polynomials are freed and G is left null.
sList_DMP__BigLexp__VGF *
degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF_d(sList_DMP__BigDexp__VGF *&G);
