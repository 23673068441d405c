// Text exports of a change of ordering for outside tools: the matrix of multiplication by the last
// variable on the staircase (a Maple script, or element assignments), and a quadratic system with its
// lexicographic result as bracketed rows. Both write through the Fortran printer; the prime
// definition of the Maple form goes on the result stream.
#pragma once

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/VGF.h"

// Path of the Maple script that the Maple form reads first (it defines the matrix writer).
extern const char *tontl_script_path;

// The matrix of multiplication by x_{n-1} for the zero-dimensional basis G (made monic in place), on
// the standard monomials in increasing lexicographic order. With want_Maple_output the text is a
// Maple script that ends by writing the matrix to matrix_path; otherwise one assignment per entry.
// A path that cannot sit inside a Maple string (a quote, a backslash or a control character) is
// fatal. Nothing is written for an empty G.
void generate_Mult_by_xn__BigDexp__VGF(sList_DMP__BigDexp__VGF *G, const char *matrix_path);

// k, k, n, then the univariate polynomial (last of L), the constants and linear parts of the quadratic
// polynomials Q (at most n), their quadratic parts, the other polynomials of L (x_i - g_i(x_{n-1}))
// and "[0 1]".
void to_ntl_chg_order(unsigned k, sList_DMP__BigDexp__VGF *Q, sList_DMP__BigDexp__VGF *L);
// The coefficients of the terms of p in the last variable alone, as "[" d+1 entries "]" (entry e the
// coefficient of x_{n-1}^e; with k nonzero, k minus it). An exponent above d is fatal.
void display_ntl_pol(sDMP__BigDexp__VGF *p, int d, unsigned n, unsigned k);
// An n x n matrix of VGF entries, rows[i][j].
void display_ntl_Mat(int n, VGF **rows);
