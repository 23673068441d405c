// What the generic polynomial needs of a monomial or coefficient type beyond its policy
// (pelk/runtime/policies.h): set-up, the lexicographic comparison, the one value, the allocator
// hook its pools grow from and the domain's information handler. Named dmp::Mono##T and
// dmp::Coef##T after the type, as dmp/instance.h looks them up.
#pragma once

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/policies.h"

namespace dmp {

#define DMP_MONO_ADAPTER(T)                                                                                  \
  struct Mono##T : T##Policy {                                                                               \
    static void init() { init_##T(); }                                                                       \
    /* 1 when a is lexicographically greater (variable 0 first), -1 when smaller. */                         \
    static int lex(const Word *a, const Word *b) { return lex_greater_##T(a, b); }                           \
    static unsigned first_block() { return nb_first_block_##T(); }                                           \
    /* d divides m on the variables of the first block. */                                                   \
    static bool block1_divides(const Word *d, const Word *m) { return is_block1_sub_##T(m, d); }             \
    /* d with its last variable taken as 0 divides m. */                                                     \
    static bool homog_divides(const Word *d, const Word *m) { return is_homog_sub_##T(m, d); }               \
  };
DMP_MONO_ADAPTER(BigDexp)
DMP_MONO_ADAPTER(BigLexp)
DMP_MONO_ADAPTER(DRLDRL)
#undef DMP_MONO_ADAPTER

struct CoefVGF : VGFPolicy {
  static void init() { init_VGF(); }
  static double log_size(Coef a) { return estime_log(a); }
  // Fresh storage for every term: builders never share a coefficient they make.
  static Coef one() {
    Coef r = alloc();
    set_ui(r, 1);
    return r;
  }
  static void *allocate(unsigned bytes) { return Pelk_int_Pelk_malloc(bytes); }
  static void (*handler())(void) { return VGF_handler; }
};

struct CoefGFC : GFCPolicy {
  static void init() { init_GFC(); }
  static double log_size(Coef a) { return estime_log(a); }
  static Coef one() { return 1; }
  static void *allocate(unsigned bytes) { return Pelk_Pelk_malloc(bytes); }
  static void (*handler())(void) { return GFC_handler; }
};

} // namespace dmp
