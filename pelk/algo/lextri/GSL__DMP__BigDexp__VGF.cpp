// Rational univariate forms over BigDexp monomials and VGF coefficients.
#include "pelk/algo/drivers/SUCRE.h"
#include "pelk/algo/lextri/GSL.h"
#include "pelk/algo/lextri/gsl.h"
#include "pelk/runtime/BigDexp.h"

// Instantiates the generic gsl::Rational conversions for this build's lists; the entry points at
// the end forward to it, and Inverse routes its inversions to this function.
DMP__BigDexp__VGF inverse_decomp_step1_DMP__BigDexp__VGF(DMP__BigDexp__VGF, List_DMP__BigDexp__VGF,
                                                         DMP__BigDexp__VGF &) {
  // Fatal must not return: the declaration is noreturn and no value follows.
  Fatal("inverse_decomp_step1_DMP__BigDexp__VGF not done\n");
}

namespace {
struct Inverse {
  static unsigned extra() { return extra_nb_vars_BigDexp; }
  // The call never comes back, so split is only a local to satisfy the signature.
  static DMP__BigDexp__VGF invert(DMP__BigDexp__VGF d, List_DMP__BigDexp__VGF F) {
    DMP__BigDexp__VGF split = nullptr;
    return inverse_decomp_step1_DMP__BigDexp__VGF(d, F, split);
  }
};
using R = gsl::Rational<api_SUCRE__DMP__BigDexp__VGF, Inverse>;
} // namespace

sList_DMP__BigDexp__VGF *GSL_form(sList_DMP__BigDexp__VGF *l) { return R::form(l); }
int GSL_form(sList_DMP__BigDexp__VGF **l) { return R::form(l); }
sList_DMP__BigDexp__VGF *GSL_unform(sList_DMP__BigDexp__VGF *l) { return R::unform(l); }
