// The library entries the engine calls on the multi-modular side (BigDexp monomials, VGF residue
// vectors) and the start-up of the single-prime side. The engine owns every array it passes; the lists
// are the library's own and stay in its pools.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/pelk_entries.h"
#include "pelk/algo/ordering/mult_matrix.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/VGF.h"
#include "pelk/runtime/admin.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/paths.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/residues.h"

namespace {

using A = api_DMP__BigDexp__VGF;
using Poly = A::Term;
using List = A::List;
using M = A::I::M;

List *as_list(Pelk_List l) { return reinterpret_cast<List *>(l); }
Pelk_List as_handle(List *l) { return reinterpret_cast<Pelk_List>(l); }

// The exponents of an engine record: 16-bit words right after its 8-byte header.
uint16_t *exponents(uint64_t *record) { return reinterpret_cast<uint16_t *>(record + 1); }

// Positions of the current prime vector at which some leading coefficient had no inverse.
std::vector<bool> &unlucky() {
  static std::vector<bool> *marks = new std::vector<bool>;
  return *marks;
}

// 1/lc(g) per prime; a zero residue marks its prime and gives 0 there, so that steps by g leave
// that prime's residues meaningless instead of ending the process.
VGF inverse_or_mark(VGF lc) {
  VGF r = new_Implement_VGF();
  for (uint32_t i = 0; i < size_of_vectors; ++i) {
    r[i] = inv_mod(lc[i], VGF::_prime[i]);
    if (r[i] == 0)
      unlucky()[i] = true;
  }
  return r;
}

// Full normal form of p by the basis, each leading term reduced by the first basis polynomial (in
// list order) whose leading monomial divides it. Field reduction: the remainder is never scaled, so
// the multiplier is one. inverses[i] caches 1/lc of basis polynomial i for the whole request.
Poly *normal_form(Poly *p, List *basis, std::vector<VGF> &inverses, std::vector<bool> &known) {
  std::vector<uint64_t> quotient(M::words() + 1);
  Poly head;
  Poly *tail = &head;
  while (p) {
    unsigned i = 0;
    List *n = basis;
    for (; n; n = n->next, ++i)
      if (n->poly && M::divides(dmp::mono(n->poly), dmp::mono(p)))
        break;
    if (!n) {
      tail = tail->next = p;
      p = p->next;
      continue;
    }
    if (!known[i]) {
      inverses[i] = inverse_or_mark(n->poly->coef);
      known[i] = true;
    }
    VGF k = new_Implement_VGF();
    mul_VGF(k, inverses[i], p->coef);
    neg_VGF(k, k);
    M::div(quotient.data(), dmp::mono(p), dmp::mono(n->poly));
    p = A::reduire_monic_(p, k, quotient.data(), n->poly);
  }
  tail->next = nullptr;
  return head.next;
}

unsigned length(List *l) {
  unsigned n = 0;
  for (; l; l = l->next)
    ++n;
  return n;
}

Poly *constant_one() {
  VGF one = new_Implement_VGF();
  set_ui_VGF(one, 1);
  return A::Coerce_from_VGF__d(one);
}

// Pairs (normal form, multiplier) for each target in list order; div_first divides a target before
// its normal form is taken.
template <class Before> List *normal_forms(List *targets, List *basis, Before div_first) {
  const unsigned b = length(basis);
  std::vector<VGF> inverses(b);
  std::vector<bool> known(b, false);
  List *r = nullptr;
  for (List *t = targets; t; t = t->next) {
    Poly *nf = normal_form(div_first(t->poly), basis, inverses, known);
    r = A::cons_List_(constant_one(), A::cons_List_(nf, r));
  }
  return A::reverse_List_(r);
}

unsigned leading_degree(Poly *p) { return p ? degree_BigDexp(dmp::mono(p)) : 0; }

// Common start of both sides; init_instance starts the side's polynomials.
void start(void (*init_instance)()) {
  human_user = 0;
  pelk_stderr = stderr;
  set_PELKHOME("./serveur__DMP__Dexp__GF");
  init_admin();
  init_pretty();
  init_instance();
  axiom_output = log_output;
  want_quiet = 1;
  want_pipe = 1;
  want_pipe2 = 0;
  want_fortran = 1;
}

} // namespace

extern "C" {

void Pelk_urgent_init_VGF(void) {
  start([] { A::init_(); });
}
void Pelk_urgent_init_GFC(void) {
  start([] { api_DMP__DRLDRL__GFC::init_(); });
}

int Pelk_set_vars_VGF(uint32_t n, uint32_t m) {
  A::set_(n, m, 0);
  return 1;
}
int Pelk_set_vars_GFC(uint32_t n, uint32_t m) {
  api_DMP__DRLDRL__GFC::set_(n, m, 0);
  return 1;
}

void Pelk_set_Coeffs_VGF(uint32_t k, const uint32_t *primes) {
  want_set_vectorize = static_cast<int>(k);
  set_VGF(k, primes);
  unlucky().assign(k, false);
}

Pelk_List Pelk_receive_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                      int32_t n, uint32_t k) {
  if (k > size_of_vectors)
    Fatal("Pelk_receive_Poly_multi_VGF: %u residues for vectors of %u\n", k, size_of_vectors);
  std::vector<uint32_t> residues(k);
  Poly *p = nullptr;
  for (int32_t t = 0; t < n; ++t) {
    for (uint32_t j = 0; j < k; ++j)
      residues[j] = coeffs[j][t];
    p = A::add__dd(p, A::monom_raw_(exponents(monomials[t]), residues.data(), k));
  }
  return as_handle(A::cons_List_(p, as_list(list)));
}

Pelk_List Pelk_normalForm_VGF(Pelk_List targets, Pelk_List basis) {
  return as_handle(normal_forms(as_list(targets), as_list(basis), [](Poly *t) { return t; }));
}

Pelk_List Pelk_univ_normalForm_VGF(Pelk_List targets, Pelk_List basis, Pelk_List divisors) {
  return as_handle(normal_forms(as_list(targets), as_list(basis), [divisors](Poly *t) {
    Stderr("Take NF of deg %d --> ", leading_degree(t));
    for (List *d = as_list(divisors); d; d = d->next) {
      List *one = A::cons_List_(d->poly, nullptr);
      t = A::exquo_(t, one);
      A::kill_List_(one);
    }
    Stderr("%d \n", leading_degree(t));
    return t;
  }));
}

uint32_t Pelk_size_Poly_VGF(Pelk_List list) {
  if (!list)
    return UINT32_MAX;
  uint32_t n = 0;
  for (Poly *t = as_list(list)->poly; t; t = t->next)
    ++n;
  return n;
}

} // extern "C"

namespace {

// The first polynomial of a list into the caller's arrays, term by term in the list's order.
template <class Api>
Pelk_List send_first(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs, uint32_t n,
                     uint32_t k) {
  auto *l = reinterpret_cast<typename Api::List *>(list);
  if (!l)
    return nullptr;
  const uint32_t written = k < size_of_vectors ? k : size_of_vectors;
  for (uint32_t t = 0; t < n && l->poly; ++t) {
    VGF c{};
    Api::extract_raw_first_List__multi(l, exponents(monomials[t]), c);
    for (uint32_t j = 0; j < written; ++j)
      coeffs[j][t] = c[j];
  }
  return reinterpret_cast<Pelk_List>(l->next);
}

} // namespace

extern "C" {

Pelk_List Pelk_send_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                   uint32_t n, uint32_t k) {
  return send_first<A>(list, monomials, coeffs, n, k);
}
Pelk_List Pelk_send_Poly_multi_lex_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                       uint32_t n, uint32_t k) {
  return send_first<api_DMP__BigLexp__VGF>(list, monomials, coeffs, n, k);
}

uint32_t Pelk_unlucky_primes_VGF(uint32_t *positions, uint32_t room) {
  uint32_t c = 0;
  const std::vector<bool> &marks = unlucky();
  for (uint32_t i = 0; i < marks.size() && c < room; ++i)
    if (marks[i])
      positions[c++] = i;
  return c;
}

} // extern "C"

namespace pelk_server_vgf {
extern int want_fglm_compute_minpol;
} // namespace pelk_server_vgf

extern "C" {

Pelk_List Pelk_fast_changer_order_VGF(Pelk_List list, int32_t *count, int32_t square_free,
                                      int32_t minpoly_only, int32_t estimate) {
  static bool started = false;
  if (!started)
    init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  started = true;
  pelk_server_vgf::want_fglm_compute_minpol = -3;
  const int saved = want_squarefreeform;
  set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(Nombre_variables_BigDexp(), 0);
  if (square_free)
    want_squarefreeform = 1;
  auto *L = compute_C_Mult_by_xi__BigDexp__VGF(as_list(list), -3, minpoly_only == 0, 1, estimate);
  want_squarefreeform = saved;
  // A prime the change of ordering could not use holds zero residues: the engine drops it.
  for (unsigned i : ordering::last_rejected_primes())
    if (i < unlucky().size())
      unlucky()[i] = true;
  *count = int32_t(api_DMP__BigLexp__VGF::size_List_(L));
  return reinterpret_cast<Pelk_List>(L);
}

} // extern "C"
