// Normal forms of polynomials by a list of polynomials, over BigDexp monomials with VGF coefficients and
// over DRLDRL monomials with GFC coefficients: the named interface of both builds, generated from one
// list. Generic bodies in NORMAL_impl.h; each build's .cpp instantiates them.
//
// Names ending _d consume their first polynomial. The basis is borrowed: every operation puts a head
// cell in front of each of its elements for the call and takes it off before returning, so the caller
// gets back the very polynomials it passed.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/VGF.h"

// X(ret, name, params, generic body, args); Mo, Co the monomial and coefficient type names, K the
// multiplier's type.
#define NORMAL_FAMILY(X, Mo, Co, K)                                                                          \
  X(DMP__##Mo##__##Co, normalForm__##Mo##__##Co##_d, (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u), \
    normal_form, (p, B, u))                                                                                  \
  X(DMP__##Mo##__##Co, normalForm_NORMAL__DMP__##Mo##__##Co##_d,                                             \
    (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u), normal_form, (p, B, u))                          \
  X(DMP__##Mo##__##Co, memo_normalForm__##Mo##__##Co##_d,                                                    \
    (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u), monic_normal_form, (p, B, u))                    \
  X(List_DMP__##Mo##__##Co, list_normalForm, (List_DMP__##Mo##__##Co L, List_DMP__##Mo##__##Co B),           \
    list_normal_form, (L, B))                                                                                \
  X(DMP__##Mo##__##Co, reducible__##Mo##__##Co, (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B), reducible,  \
    (p, B))                                                                                                  \
  X(DMP__##Mo##__##Co, fastnormalForm__##Mo##__##Co##_d,                                                     \
    (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u, K & u2), two_multipliers, (p, B, u, u2))          \
  X(DMP__##Mo##__##Co, GC_normalForm__##Mo##__##Co##_d,                                                      \
    (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u), reclaiming_normal_form, (p, B, u))               \
  X(DMP__##Mo##__##Co, GC_fastnormalForm__##Mo##__##Co##_d,                                                  \
    (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u, K & u2), two_multipliers, (p, B, u, u2))          \
  X(DMP__##Mo##__##Co, univ_normalForm_NORMAL__DMP__##Mo##__##Co##_d,                                        \
    (DMP__##Mo##__##Co p, List_DMP__##Mo##__##Co B, K & u), horner_normal_form, (p, B, u))                   \
  X(void, fake_sugar, (DMP__##Mo##__##Co & p), fake_sugar, (p))                                              \
  X(List_DMP__##Mo##__##Co, FGLM, (List_DMP__##Mo##__##Co l), fglm_placeholder, (l))                         \
  X(void, set_NORMAL__DMP__##Mo##__##Co, (unsigned n, unsigned m, unsigned k), set, (n, m, k))               \
  X(void, init_NORMAL__DMP__##Mo##__##Co, (void), init, ())                                                  \
  X(void, set_FGLM__DMP__##Mo##__##Co, (unsigned n, unsigned m, unsigned k), set, (n, m, k))                 \
  X(void, init_FGLM__DMP__##Mo##__##Co, (void), init, ())                                                    \
  X(void, inter_info_NORMAL__DMP__##Mo##__##Co, (void), info_normal, ())                                     \
  X(void, inter_info_FGLM__DMP__##Mo##__##Co, (void), info_fglm, ())

#define NORMAL_DECLARE(ret, name, params, gen, args) ret name params;
NORMAL_FAMILY(NORMAL_DECLARE, BigDexp, VGF, VGF)
NORMAL_FAMILY(NORMAL_DECLARE, DRLDRL, GFC, uint32_t)

// Information routines behind the server's information chain.
extern void (*NORMAL__DMP__BigDexp__VGF_handler)(void);
extern void (*FGLM__DMP__BigDexp__VGF_handler)(void);
extern void (*NORMAL__DMP__DRLDRL__GFC_handler)(void);
extern void (*FGLM__DMP__DRLDRL__GFC_handler)(void);

extern "C" {
void Pelk_int_set_Normal(unsigned n, unsigned m, unsigned k);
void Pelk_int_init_Normal(void);
void Pelk_set_Normal(unsigned n, unsigned m, unsigned k);
void Pelk_init_Normal(void);
}

namespace normal {

// Inverses of the leading coefficients of the reducers of one basis, made on first use. A library
// request installs one for all its targets (see Request); any other normal form keeps its own for the
// call. Its vectors live in the coefficient zone, so it must not outlive a zone restore.
class ReducerInverses {
public:
  // unlucky: positions of the prime vector at which a leading coefficient had no inverse are marked
  // there and the inverse is 0 at that prime; without it such a coefficient is fatal.
  explicit ReducerInverses(std::vector<bool> *unlucky = nullptr) : unlucky_(unlucky) {}
  VGF of(DMP__BigDexp__VGF g);

private:
  // Keyed by the reducer's first term, which stays in place while the basis is borrowed.
  std::unordered_map<DMP__BigDexp__VGF, VGF> known_;
  std::vector<bool> *unlucky_;
};

// Installs a request's inverse cache for its lifetime: normal forms by a basis other than the one
// given keep their own.
class Request {
public:
  Request(List_DMP__BigDexp__VGF basis, std::vector<bool> *unlucky);
  ~Request();
  Request(const Request &) = delete;
  Request &operator=(const Request &) = delete;

  static ReducerInverses *for_basis(List_DMP__BigDexp__VGF basis);

private:
  ReducerInverses inverses_;
  List_DMP__BigDexp__VGF basis_;
  Request *outer_;
};

} // namespace normal
