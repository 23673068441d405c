// The coefficient and monomial types as policies of the generic polynomial: one uniform set of static
// inline operations per type, over the process-wide layout each type keeps.
//
// Monomial policy M: a monomial is M::words() words of M::Word, stored inline by its owner; words()
// follows the last set_nb_var. compare is the term order (1: a is the greater), divides(d, m) is true
// when d divides m, mul/div/lcm/gcd write r (r may be an operand), hash(m, M) is the modular hash
// and hash(a, b, M) that of a*b, Hash(m, seed) the signature hash, is_power returns the variable of a
// pure power or -1. Products and lcms whose exponents or degrees leave the type's range are fatal.
//
// Coefficient policy C: C::Coef is passed by value; alloc() gives storage for one coefficient (a new
// vector for VGF), and the operations write into r, which may be an operand.
#pragma once

#include <cstdint>

#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/BigLexp.h"
#include "pelk/runtime/DRLDRL.h"
#include "pelk/runtime/GFC.h"
#include "pelk/runtime/VGF.h"

inline unsigned totalDegree_BigDexp(const uint64_t *m) { return degree_BigDexp(m); }

#define PELK_MONOMIAL_POLICY(T)                                                                              \
  struct T##Policy {                                                                                         \
    using Word = uint64_t;                                                                                   \
    static constexpr const char *name = #T;                                                                  \
    static void set_nb_var(unsigned n, unsigned b = 0, unsigned c = 0) { set_nb_var_##T(n, b, c); }          \
    static unsigned nb_var() { return internal_nb_var_##T; }                                                 \
    static unsigned words() { return internal_nb_dbl_block_##T; }                                            \
    static unsigned get(const Word *m, unsigned i) { return extraire_##T(m, i); }                            \
    static void set(Word *m, unsigned e, unsigned i) { ranger_##T(m, static_cast<int>(e), i); }              \
    static void one(Word *m) { set_null_##T(m); }                                                            \
    static bool is_one(const Word *m) { return null_##T(m); }                                                \
    static void copy(Word *dst, const Word *src) { copy_##T(dst, src); }                                     \
    static bool eq(const Word *a, const Word *b) { return eq_##T(a, b); }                                    \
    /* a = b*c */                                                                                            \
    static bool eq_mul(const Word *a, const Word *b, const Word *c) { return eq_##T(a, b, c); }              \
    static int compare(const Word *a, const Word *b) { return compare_##T(a, b); }                           \
    static bool divides(const Word *d, const Word *m) { return is_sub_##T(m, d); }                           \
    static void mul(Word *r, const Word *a, const Word *b) { add_##T(a, b, r); }                             \
    /* r = a/b, b dividing a */                                                                              \
    static void div(Word *r, const Word *a, const Word *b) { sub_##T(a, b, r); }                             \
    static void lcm(Word *r, const Word *a, const Word *b) { zsup_##T(a, b, r); }                            \
    static void gcd(Word *r, const Word *a, const Word *b) { zinf_##T(a, b, r); }                            \
    static unsigned degree(const Word *m) { return totalDegree_##T(m); }                                     \
    static uint32_t hash(const Word *m, uint32_t M) { return hash_##T(m, M); }                               \
    static uint32_t hash(const Word *a, const Word *b, uint32_t M) { return hash_##T(a, b, M); }             \
    static uint32_t Hash(const Word *m, uint32_t seed) { return Hash_##T(m, seed); }                         \
    static int is_power(const Word *m, unsigned &e) { return is_power_##T(m, e); }                           \
  };
PELK_MONOMIAL_POLICY(BigDexp)
PELK_MONOMIAL_POLICY(BigLexp)
PELK_MONOMIAL_POLICY(DRLDRL)
#undef PELK_MONOMIAL_POLICY

struct VGFPolicy {
  using Coef = VGF;
  static constexpr const char *name = "VGF";
  static Coef alloc() { return new_Implement_VGF(); }
  // A new coefficient holding a's value.
  static Coef dup(Coef a) {
    Coef r = alloc();
    copy_VGF(r, a);
    return r;
  }
  static void set(Coef &r, Coef a) { copy_VGF(r, a); }
  static void set_ui(Coef &r, uint32_t value) { set_ui_VGF(r, value); }
  static bool is_zero(Coef a) { return is_zero_VGF(a); }
  static bool is_one(Coef a) { return is_one_VGF(a); }
  static bool eq(Coef a, Coef b) { return eq_VGF(a, b); }
  static void add(Coef &r, Coef a, Coef b) { add_VGF(r, a, b); }
  static void sub(Coef &r, Coef a, Coef b) { sub_VGF(r, a, b); }
  static void neg(Coef &r, Coef a) { neg_VGF(r, a); }
  static void mul(Coef &r, Coef a, Coef b) { mul_VGF(r, a, b); }
  // r = a + b*c
  static void muladd(Coef &r, Coef a, Coef b, Coef c) { muladd_VGF(r, a, b, c); }
  // r = a - b*c
  static void mulsub(Coef &r, Coef a, Coef b, Coef c) { mulsub_VGF(r, a, b, c); }
  static void inv(Coef &r, Coef a) { inv_VGF(r, a); }
  static uint32_t hash(Coef a, uint32_t seed) { return Hash_VGF(a, seed); }
};

struct GFCPolicy {
  using Coef = uint32_t;
  static constexpr const char *name = "GFC";
  static Coef alloc() { return 0; }
  static Coef dup(Coef a) { return a; }
  static void set(Coef &r, Coef a) { r = a; }
  static void set_ui(Coef &r, uint32_t value) { r = static_cast<uint32_t>(value % MAGIC); }
  static bool is_zero(Coef a) { return a == 0; }
  static bool is_one(Coef a) { return a == 1; }
  static bool eq(Coef a, Coef b) { return a == b; }
  static void add(Coef &r, Coef a, Coef b) { r = add_GFC(a, b); }
  static void sub(Coef &r, Coef a, Coef b) { r = sub_GFC(a, b); }
  static void neg(Coef &r, Coef a) { r = neg_GFC(a); }
  static void mul(Coef &r, Coef a, Coef b) { r = mul_GFC(a, b); }
  static void muladd(Coef &r, Coef a, Coef b, Coef c) { r = muladd_GFC(a, b, c); }
  static void mulsub(Coef &r, Coef a, Coef b, Coef c) { r = mulsub_GFC(a, b, c); }
  static void inv(Coef &r, Coef a) { r = inv_GFC(a); }
  static uint32_t hash(Coef a, uint32_t seed) { return Hash_GFC(a, seed); }
};
