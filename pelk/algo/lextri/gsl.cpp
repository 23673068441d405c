// Rational univariate forms over DRLDRL monomials and GFC coefficients: the derivative is inverted
// modulo the eliminating polynomial by the triangular-set inversion.
#include "pelk/algo/lextri/GSL.h"
#include "pelk/algo/drivers/SUCRE.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/algo/lextri/gsl.h"
#include "pelk/runtime/DRLDRL.h"

namespace {
using A = api_DMP__DRLDRL__GFC;
struct Inverse {
  static unsigned extra() { return extra_nb_vars_DRLDRL; }
  // None when d is a zero divisor modulo F.
  static LexPoly invert(LexPoly d, LexList F) {
    LexPoly split = nullptr;
    LexPoly v = inverse_decomp_step1_DMP__DRLDRL__GFC(d, F, split);
    const bool found = A::constante_(split);
    A::kill_all_(split);
    if (found)
      return v;
    A::kill_all_(v);
    return nullptr;
  }
};
using R = gsl::Rational<api_SUCRE__DMP__DRLDRL__GFC, Inverse>;
} // namespace

sList_DMP__DRLDRL__GFC *GSL_form(sList_DMP__DRLDRL__GFC *l) { return R::form(l); }
int GSL_form(sList_DMP__DRLDRL__GFC **l) { return R::form(l); }
sList_DMP__DRLDRL__GFC *GSL_unform(sList_DMP__DRLDRL__GFC *l) { return R::unform(l); }
