// The staircase of a zero-dimensional degree-order basis (its standard monomials), the dimension
// tests, the converters between BigDexp monomials and BigLexp/VGF polynomials, and the set-up of the
// change-of-ordering package.
#pragma once

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"

namespace ordering {

// The basis whose leading monomials bound the staircase (every routine below that enumerates sets
// it), and the index of its last variable.
extern sList_DMP__BigDexp__VGF *&old_base;
extern int un;

// The pure-power test of G on every variable: 0 when some leading monomial is 1 (no solution), -1
// when some variable has no pure power among the leading monomials (not zero-dimensional), else 1.
int pure_powers(sList_DMP__BigDexp__VGF *G);

} // namespace ordering

// The standard monomials of old_base as a chain of term cells (coefficient slots unset), in
// increasing lexicographic order with variable 0 most significant; null when old_base is null. A
// basis that is not zero-dimensional is fatal: its staircase is infinite.
sDMP__BigDexp__VGF *irreductibles();
// G made monic; its standard monomials, each a one-term polynomial with coefficient one, in
// increasing degree order. Null for an empty G, and with a warning for one variable.
sList_DMP__BigDexp__VGF *staircase__BigDexp__VGF(sList_DMP__BigDexp__VGF *G);
// 1 for a zero-dimensional G or one without solution, 0 otherwise; tells which on the result stream
// with the number of solutions.
int is_dim0_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G);
// The same answer without messages and without enumeration.
int dimension0_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G);

// x_v^e as a new term cell (coefficient unset, next null).
sDMP__BigDexp__VGF *X(int e, int v);
// w * x_v^e as a BigLexp/VGF polynomial.
sDMP__BigLexp__VGF *Y(int e, int v, VGF w);
// The BigLexp/VGF monomial of the BigDexp monomial m, coefficient one.
sDMP__BigLexp__VGF *transform(sDMP__BigDexp__VGF *m);

// Fresh pools for the lexicographic polynomials and the blocks.
void init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
// The lexicographic polynomials get the variables of the degree-ordered ones: callers pass
// (number of variables, 0, 0).
void set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(unsigned n, unsigned block = 0, unsigned extra = 0);
