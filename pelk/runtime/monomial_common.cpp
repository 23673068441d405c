// Fatal paths shared by the monomial types.
#include "pelk/runtime/monomial_common.h"

#include "pelk/runtime/messages.h"

namespace monomial_common {

// Each routine passes one message to Fatal, which ends the process, so none returns; zscal_T
// relies on this, since a failing scale_lanes may already have rewritten the earlier words of m.
void mirror_not_handled() { Fatal("Cas non traite dans mirror !\n"); }
void main_variable_not_done(const char *type) { Fatal("Pas fait mainVariable_%s !\n", type); }
void main_degree_not_done(const char *type) { Fatal("Pas fait mainDegree_%s\n", type); }
void too_many_variables(const char *type, unsigned n) {
  Fatal("Too many variables for %s: %u (at most %u) !\n", type, n, max_nb_var);
}
void exponent_overflow(const char *type, unsigned bound) {
  Fatal("Exponent or degree reaching %u in %s !\n", bound, type);
}

} // namespace monomial_common
