/*
 * Writes polynomial lists as statistics, as input scripts for an algebra system or as a database
 * record, and builds two derived lists. The printing functions emit their text piece by piece, so
 * the order of the calls is the order of the output. Both scripts declare the ring with the
 * current variable names before the polynomials that use them, so the ring in force must be the
 * one the list belongs to.
 */
#include "pelk/server/display.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "pelk/algo/periphery/PERIPH.h"
#include "pelk/runtime/date.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/server/lexer.h"

namespace PELK_SERVER_NS {

using A = Poly_api;

void display_stats(Poly_list *l) {
  unsigned longest = 0;
  for (Poly_list *c = l; c != nullptr; c = c->next)
    longest = std::max(longest, A::size_(c->poly));
  Output("Statistiques:\n");
  Output("  Nombre de polynomes %u\n", A::size_List_(l));
  Output("  Longueur du plus grand polynome %u\n", longest);
  Output("  Taille du plus grand entier %u\n", unsigned(size(l)));
  Output("  log du plus grand entier %f\n", estime_log(l));
}

void stats_coefs(Poly_list *l) {
  Output("#C Stat size coefs: ");
  for (Poly_list *c = l; c != nullptr; c = c->next)
    Output("%u ", unsigned(size(c->poly)));
  Output("\n");
}

// Prepending reverses the order: for l = (f, g) and k = 1 the result is (g', g, f', f). With k = 0
// it is l reversed.
Poly_list *with_derivatives(Poly_list *l, int k) {
  Poly_list *r = nullptr;
  for (Poly_list *c = l; c != nullptr; c = c->next) {
    Poly *p = c->poly;
    r = A::cons_List_(p, r);
    for (int i = 0; i < k; ++i) {
      // p is already an element of r, so a copy is differentiated; each pass starts from the
      // previous derivative, giving successive orders.
      p = differentiate_d(A::copy_(p), 0);
      r = A::cons_List_(p, r);
    }
  }
  return r;
}

// Positions count from the end of l, which must be long enough to reach position 38.
Poly_list *robot_selection(Poly_list *l) {
  constexpr int positions[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 38};
  Poly_list *reversed = A::reverse_List_(l);
  Poly_list *r = nullptr;
  // Walking the table backwards while prepending leaves the result in table order, position 7
  // first and 38 last.
  for (int i = int(std::size(positions)) - 1; i >= 0; --i)
    r = A::cons_List_(A::elt_List_(reversed, positions[i]), r);
  return r;
}

void kronecker_script(Poly_list *l) {
  Output("AttachSpec(\"/usr/local/kronecker/spec\");\nR<");
  PELK_MONO(display_list_of_vars_)();
  Output(">:=BlackboxPolynomialAlgebra(Rationals(),%d);\n", int(PELK_MONO(Nombre_variables_)()));
  PELK_MONO(assign_list_of_vars_)();
  Output("time GR:=GeometricSolve(");
  Fortran << l;
  Output(");\nDegreeGR(GR);\nDimensionGR(GR);\nquit;\n");
}

void decomposition_script(Poly_list *l) {
  Output("P<");
  PELK_MONO(display_list_of_vars_)();
  Output(">:=PolynomialRing(RationalField(),%d);\n", int(PELK_MONO(Nombre_variables_)()));
  Output("I:=ideal<P|");
  Fortran << l;
  // This rebinds P from the ring to the associated primes, which the closing P; then prints.
  Output(">;\ntime Q,P:=PrimaryDecomposition(I);\n");
  Output("P;\nquit;\n");
}

void polydata_record(Poly_list *l, const char *input_name, void (*print)(Poly_list *)) {
  const char *dot = std::strrchr(input_name, '.');
  // Only the last extension is cut: "a.b.txt" gives "a.b", and a name without a dot is kept whole.
  const std::string key(input_name, dot != nullptr ? size_t(dot - input_name) : std::strlen(input_name));
  l = A::trier_List_(l, A::comp_List_);
  Output("############################################################################\n"
         "# Record '%s' of table 'INTPS'\n",
         key.c_str());
  Output("<Type>      INTPS                          </Type>\n");
  Output("<Key>       %s                  </Key>\n", key.c_str());
  Output("\n");
  Output("<basis>\n");
  print(l);
  Output("</basis>\n");
  Output("<vars> [");
  PELK_MONO(display_list_of_vars_)();
  Output("]\n\n </vars>\n");
  Output("\n");
  Output("<dlist>     </dlist>\n");
  Output("<llist>     </llist>\n");
  Output("\n");
  Output("\n");
  Output("<Comment>   Generated automatically with Pelk.\n");
  Output("%s\n", record_comment(-1));
  Output("</Comment>\n");
  Output("\n");
  // Passing the sign through %c keeps a literal Id keyword out of this source, where version
  // control could expand it.
  Output("<Version>   %cId:%c </Version>\n", dollar_sign, dollar_sign);
  Output("<ChangeLog> ");
  // The date goes to log_output, so it lands inside this line only while Output writes there too.
  show_date(log_output);
  Output(" mox: created automatically with serveur -PolyData read %s</ChangeLog>\n", input_name);
  Output("<PERSON>    mox                         </PERSON>\n");
  Output("<Date>      ");
  show_date(log_output);
  Output("                   </Date>\n");
  Output("  \n");
  Output("# End of record '%s' of table 'INTPS'\n", key.c_str());
  Output("############################################################################\n");
}

} // namespace PELK_SERVER_NS
