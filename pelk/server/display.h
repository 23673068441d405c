// What the display letter 'd' and the statistics switch write around a list: statistics of a basis,
// the sizes of its coefficients, the chains of derivatives, the robot's selection, the two solver
// scripts and the PolyData record. Each writes on the result stream and leaves the run going; the
// main decides when the run ends.
#pragma once

#include "pelk/runtime/build.h"
#include "pelk/server/parser.h"

namespace PELK_SERVER_NS {

// Count of polynomials, largest term count, largest coefficient size and its logarithm.
void display_stats(Poly_list *l);
// "#C Stat size coefs: " and the coefficient size of each polynomial.
void stats_coefs(Poly_list *l);
// Each polynomial followed by its k successive derivatives in the first variable, the whole list
// reversed: read back to front, every polynomial comes before its derivatives.
Poly_list *with_derivatives(Poly_list *l, int k);
// The equations the robot wants, from the reverse of l: positions 7 to 20 and 38 (from 1), an empty
// entry where l is shorter.
Poly_list *robot_selection(Poly_list *l);
// The geometric-resolution script and the primary-decomposition script of l.
void kronecker_script(Poly_list *l);
void decomposition_script(Poly_list *l);
// The PolyData record of l, keyed by the input file's name without its extension; print writes the
// basis by the print convention of the main.
void polydata_record(Poly_list *l, const char *input_name, void (*print)(Poly_list *));

} // namespace PELK_SERVER_NS
