// Buchberger's algorithm with the sugar strategy over BigDexp monomials and VGF coefficients: the named
// interface (gbasis_SUGAR__DMP__BigDexp__VGF, make_SCrit__BigDexp__VGF, redPo_sugar, ...). Generic source in
// sugar/sugar.h and sugar/sugar_impl.h.
#pragma once

#include "pelk/runtime/DMP__BigDexp__VGF.h"

#define DMP_M BigDexp
#define DMP_C VGF
#include "pelk/algo/sugar/instance.h"
#undef DMP_M
#undef DMP_C

// Hooks of the multi-modular build that callers may still name; they have no work in this system.
inline void insert_index_polynome(unsigned) {}
inline void insert_index_polynome_in_base(unsigned) {}
inline void prinb(int) {}
