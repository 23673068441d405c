// The library entries of both sides: multi-modular (BigDexp monomials, VGF residue vectors) and
// single-prime (DRLDRL monomials, GFC residues). The engine owns every array it passes; the lists are
// the library's own. The multi-modular side gives a request's lists back to its pools when the request
// ends; the single-prime side keeps what it received for the life of the process.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/pelk_entries.h"
#include "pelk/algo/drivers/SUCRE.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/algo/normal/NORMAL.h"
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

namespace {

using A = api_DMP__BigDexp__VGF;
using Poly = A::Term;
using List = A::List;

List *as_list(Pelk_List l) { return reinterpret_cast<List *>(l); }
Pelk_List as_handle(List *l) { return reinterpret_cast<Pelk_List>(l); }

// The exponents of an engine record: 16-bit words right after its 8-byte header.
uint16_t *exponents(uint64_t *record) { return reinterpret_cast<uint16_t *>(record + 1); }

// Positions of the current prime vector at which some leading coefficient had no inverse.
std::vector<bool> &unlucky() {
  static std::vector<bool> *marks = new std::vector<bool>;
  return *marks;
}

// What the current request made: the coefficient-zone position at its start and the list cells it
// received or handed back. A request ends when the engine has fetched the last polynomial of a list;
// the engine uses none of its lists afterwards, so their cells go back to the pools and the zone
// goes back to where the request began, and a long series of requests stays flat.
struct RequestMemory {
  bool open = false;
  Garbage_State zone{};
  std::vector<List *> cells;
};
RequestMemory &request() {
  static RequestMemory *r = new RequestMemory;
  return *r;
}
void begin_request() {
  RequestMemory &r = request();
  save_gb_state_VGF(&r.zone);
  r.open = true;
}
void end_request() {
  RequestMemory &r = request();
  for (List *c : r.cells) {
    A::kill_all_(c->poly);
    A::kill_List_(c);
  }
  r.cells.clear();
  if (r.open)
    restore_gb_state_VGF(&r.zone);
  r.open = false;
}

// The normal-form operations of one side of the library under their names.
template <class Api> struct Side;
template <> struct Side<api_DMP__BigDexp__VGF> {
  using Coef = VGF;
  static Poly *normal_form(Poly *p, List *B, VGF &u) {
    return normalForm_NORMAL__DMP__BigDexp__VGF_d(p, B, u);
  }
  static Poly *horner(Poly *p, List *B, VGF &u) {
    return univ_normalForm_NORMAL__DMP__BigDexp__VGF_d(p, B, u);
  }
  static Poly *constant(VGF u) { return A::Coerce_from_VGF__d(u); }
  static void remember(List *c) { request().cells.push_back(c); }
};
template <> struct Side<api_DMP__DRLDRL__GFC> {
  using G = api_DMP__DRLDRL__GFC;
  using Coef = uint32_t;
  static G::Term *normal_form(G::Term *p, G::List *B, uint32_t &u) {
    return normalForm_NORMAL__DMP__DRLDRL__GFC_d(p, B, u);
  }
  static G::Term *horner(G::Term *p, G::List *B, uint32_t &u) {
    return univ_normalForm_NORMAL__DMP__DRLDRL__GFC_d(p, B, u);
  }
  static G::Term *constant(uint32_t u) { return G::Coerce_from_GFC__d(u); }
  static void remember(G::List *) {}
};

// Pairs (normal form, multiplier) for each target in list order; with divisors, each target is first
// divided exactly by every divisor and reduced by Horner's scheme. The targets are consumed: their
// cells are left empty.
template <class Api>
typename Api::List *normal_forms(typename Api::List *targets, typename Api::List *basis,
                                 const typename Api::List *divisors, bool univariate) {
  using S = Side<Api>;
  using L = typename Api::List;
  using T = typename Api::Term;
  auto total_degree = [](T *p) { return p ? int(Api::I::M::degree(dmp::mono(p))) : 0; };
  // Library requests share 1/lc per reducer among their targets; the single-prime side needs none.
  std::optional<normal::Request> inverses;
  if constexpr (std::is_same_v<Api, A>)
    inverses.emplace(basis, &unlucky());
  L head{};
  L *tail = &head;
  for (L *c = targets; c; c = c->next) {
    T *t = c->poly;
    c->poly = nullptr;
    typename S::Coef u{};
    T *nf;
    if (univariate) {
      Stderr("Take NF of deg %d --> ", total_degree(t));
      for (const L *d = divisors; d; d = d->next) {
        L *one = Api::cons_List_(d->poly, nullptr);
        t = Api::exquo_(t, one);
        Api::kill_List_(one);
      }
      Stderr("%d \n", total_degree(t));
      nf = S::horner(t, basis, u);
    } else {
      nf = S::normal_form(t, basis, u);
    }
    tail = tail->next = Api::cons_List_(nf, nullptr);
    S::remember(tail);
    tail = tail->next = Api::cons_List_(S::constant(u), nullptr);
    S::remember(tail);
  }
  return head.next;
}

// Common start of both sides; init_instance starts the side's package chain (drivers down to the
// polynomials).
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

// The change-of-ordering package builds fresh pools at each start: once per process, at the library's
// start-up or at the first change of ordering if the caller skipped it.
void start_ordering() {
  static bool started = false;
  if (!started)
    init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  started = true;
}

// A polynomial summed from one-term polynomials. The engine sends its terms in decreasing order: a
// term below the last one goes at the end, as the sum would put it, without walking the whole chain;
// any other term goes through the sum. A term whose coefficient is zero is dropped: no polynomial holds
// a zero term.
template <class Api> class TermSum {
  using T = typename Api::Term;
  T *p_ = nullptr, *last_ = nullptr;

public:
  void add(T *term) {
    if (Api::I::C::is_zero(term->coef)) {
      Api::kill_all_(term);
      return;
    }
    if (last_ && Api::I::M::compare(dmp::mono(last_), dmp::mono(term)) > 0) {
      last_ = last_->next = term;
      return;
    }
    p_ = Api::add__dd(p_, term);
    last_ = p_;
    while (last_ && last_->next)
      last_ = last_->next;
  }
  T *sum() const { return p_; }
};

// The polynomial of n engine terms whose term t has the single residue value(t): the same value modulo
// every prime of a multi-modular vector.
template <class Api, class Value>
typename Api::Term *polynomial_of_values(uint64_t *const *monomials, int32_t n, Value value) {
  TermSum<Api> s;
  for (int32_t t = 0; t < n; ++t)
    s.add(Api::monom_raw_(exponents(monomials[t]), uint32_t(value(t))));
  return s.sum();
}

// A new cell holding p in front of list.
template <class Api> Pelk_List in_front(typename Api::Term *p, Pelk_List list) {
  auto *c = Api::cons_List_(p, reinterpret_cast<typename Api::List *>(list));
  Side<Api>::remember(c);
  return reinterpret_cast<Pelk_List>(c);
}

// Terms of the first polynomial of a list; -1 for the empty list. Only the term chain is walked, so
// a lexicographic list of the same side counts the same way.
template <class Api> int64_t first_size(Pelk_List list) {
  if (!list)
    return -1;
  int64_t n = 0;
  for (auto *t = reinterpret_cast<typename Api::List *>(list)->poly; t; t = t->next)
    ++n;
  return n;
}

// The polynomial of n terms the engine keeps in its arrays (see Pelk_receive_Poly_multi_VGF).
Poly *whole_polynomial(uint64_t *const *monomials, uint32_t *const *coeffs, int32_t n, uint32_t k) {
  // The residues of a group of consecutive terms are moved prime by prime: each engine array is read a
  // cache line at a time and the group's vectors stay in the cache meanwhile, where a term at a time
  // would touch one line of every prime's array per residue.
  constexpr int32_t group = 16;
  const uint32_t K = size_of_vectors;
  VGF vectors[group];
  TermSum<A> s;
  for (int32_t t0 = 0; t0 < n; t0 += group) {
    const int32_t g = n - t0 < group ? n - t0 : group;
    for (int32_t u = 0; u < g; ++u)
      vectors[u] = new_Implement_VGF();
    for (uint32_t j = 0; j < K; ++j) {
      const uint32_t q = VGF::_prime[j];
      const uint32_t *from = j < k ? coeffs[j] + t0 : nullptr;
      // Residues come reduced from the engine: the division is paid only for one that is not.
      for (int32_t u = 0; u < g; ++u) {
        const uint32_t r = from ? from[u] : 0;
        vectors[u][j] = r < q ? r : r % q;
      }
    }
    for (int32_t u = 0; u < g; ++u)
      s.add(A::monom_raw_(exponents(monomials[t0 + u]), vectors[u]));
  }
  return s.sum();
}

// The first term alone of the same polynomial.
Poly *leading_term(uint64_t *const *monomials, uint32_t *const *coeffs, int32_t n, uint32_t k) {
  return whole_polynomial(monomials, coeffs, n < 1 ? n : 1, k);
}

} // namespace

namespace pelk_server_vgf {
extern int want_fglm_compute_minpol;
} // namespace pelk_server_vgf
namespace pelk_server_gfc {
extern int want_fglm_compute_minpol;
} // namespace pelk_server_gfc

extern "C" {

void Pelk_urgent_init_VGF(void) {
  start(init_SUCRE__DMP__BigDexp__VGF);
  start_ordering();
}
void Pelk_urgent_init_GFC(void) {
  start(init_SUCRE__DMP__DRLDRL__GFC);
  init_LEXTRI__DMP__DRLDRL__GFC();
}

int Pelk_set_vars_VGF(uint32_t n, uint32_t m) {
  begin_request();
  set_SUCRE__DMP__BigDexp__VGF(n, m, 0);
  return 1;
}
int Pelk_set_vars_GFC(uint32_t n, uint32_t m) {
  set_SUCRE__DMP__DRLDRL__GFC(n, m, 0);
  return 1;
}

void Pelk_set_Coeffs_VGF(uint32_t k, const uint32_t *primes) {
  want_set_vectorize = static_cast<int>(k);
  set_VGF(k, primes);
  unlucky().assign(k, false);
}
int Pelk_set_Coeffs_GFC(uint32_t k, const uint32_t *primes) {
  want_set_vectorize = static_cast<int>(k);
  return set_module_GFC(primes[0]);
}

Pelk_List Pelk_receive_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                      int32_t n, uint32_t k) {
  if (k > size_of_vectors)
    Fatal("Pelk_receive_Poly_multi_VGF: %u residues for vectors of %u\n", k, size_of_vectors);
  return in_front<A>(whole_polynomial(monomials, coeffs, n, k), list);
}
Pelk_List Pelk_receive_Poly_VGF(Pelk_List list, uint64_t *const *monomials, const uint32_t *coeffs,
                                int32_t n) {
  return in_front<A>(polynomial_of_values<A>(monomials, n, [&](int32_t t) { return coeffs[t]; }), list);
}
Pelk_List Pelk_receive_Poly_GFC(Pelk_List list, uint64_t *const *monomials, const uint32_t *coeffs,
                                int32_t n) {
  using G = api_DMP__DRLDRL__GFC;
  return in_front<G>(polynomial_of_values<G>(monomials, n, [&](int32_t t) { return coeffs[t]; }), list);
}
// Only the residues modulo the first prime are read: the single-prime side has no other.
Pelk_List Pelk_receive_Poly_multi_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                      int32_t n, uint32_t k) {
  using G = api_DMP__DRLDRL__GFC;
  auto first_residue = [&](int32_t t) { return k > 0 ? coeffs[0][t] : 0u; };
  return in_front<G>(polynomial_of_values<G>(monomials, n, first_residue), list);
}

Pelk_List Pelk_normalForm_VGF(Pelk_List targets, Pelk_List basis) {
  return as_handle(normal_forms<A>(as_list(targets), as_list(basis), nullptr, false));
}
Pelk_List Pelk_univ_normalForm_VGF(Pelk_List targets, Pelk_List basis, Pelk_List divisors) {
  return as_handle(normal_forms<A>(as_list(targets), as_list(basis), as_list(divisors), true));
}
// The single-prime side's lists behind the same handle type.
Pelk_List Pelk_normalForm_GFC(Pelk_List targets, Pelk_List basis) {
  using G = api_DMP__DRLDRL__GFC;
  return reinterpret_cast<Pelk_List>(normal_forms<G>(reinterpret_cast<G::List *>(targets),
                                                     reinterpret_cast<G::List *>(basis), nullptr, false));
}
Pelk_List Pelk_univ_normalForm_GFC(Pelk_List targets, Pelk_List basis, Pelk_List divisors) {
  using G = api_DMP__DRLDRL__GFC;
  return reinterpret_cast<Pelk_List>(normal_forms<G>(reinterpret_cast<G::List *>(targets),
                                                     reinterpret_cast<G::List *>(basis),
                                                     reinterpret_cast<G::List *>(divisors), true));
}

uint32_t Pelk_size_Poly_VGF(Pelk_List list) { return uint32_t(first_size<A>(list)); }
int32_t Pelk_size_Poly_GFC(Pelk_List list) { return int32_t(first_size<api_DMP__DRLDRL__GFC>(list)); }

} // extern "C"

namespace {

// The first n terms of a list's first polynomial into the caller's arrays, in the polynomial's order:
// exponents after each record's header, store(t, coefficient) for the coefficient of term t. Returns
// the rest of the list.
template <class Api, class Store>
Pelk_List send_first(Pelk_List list, uint64_t *const *monomials, uint32_t n, Store store) {
  auto *l = reinterpret_cast<typename Api::List *>(list);
  if (!l)
    return nullptr;
  for (uint32_t t = 0; t < n && l->poly; ++t) {
    typename Api::Coef c{};
    Api::extract_raw_first_List_(l, exponents(monomials[t]), c);
    store(t, c);
  }
  return reinterpret_cast<Pelk_List>(l->next);
}

// Residue j of a multi-modular coefficient into coeffs[j][t], for the primes the caller asked for.
template <class Api>
Pelk_List send_first_multi(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs, uint32_t n,
                           uint32_t k) {
  const uint32_t written = k < size_of_vectors ? k : size_of_vectors;
  return send_first<Api>(list, monomials, n, [&](uint32_t t, VGF c) {
    for (uint32_t j = 0; j < written; ++j)
      coeffs[j][t] = c[j];
  });
}

// The single-prime form: the residue of term t into coeffs[t]; a count below 1 writes nothing.
Pelk_List send_first_single(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n) {
  return send_first<api_DMP__DRLDRL__GFC>(list, monomials, n < 1 ? 0u : uint32_t(n),
                                          [&](uint32_t t, uint32_t c) { coeffs[t] = c; });
}

} // namespace

extern "C" {

Pelk_List Pelk_send_Poly_multi_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                   uint32_t n, uint32_t k) {
  Pelk_List rest = send_first_multi<A>(list, monomials, coeffs, n, k);
  if (!rest)
    end_request();
  return rest;
}
Pelk_List Pelk_send_Poly_multi_lex_VGF(Pelk_List list, uint64_t *const *monomials, uint32_t *const *coeffs,
                                       uint32_t n, uint32_t k) {
  Pelk_List rest = send_first_multi<api_DMP__BigLexp__VGF>(list, monomials, coeffs, n, k);
  if (!rest)
    end_request();
  return rest;
}
// The multi-modular side exchanges coefficients only as residue vectors.
Pelk_List Pelk_send_Poly_VGF(Pelk_List, uint64_t *const *, uint32_t *, int32_t) {
  Fatal(" in Pelk_send_Poly need multi (2) !\n");
}
Pelk_List Pelk_send_Poly_lex_VGF(Pelk_List, uint64_t *const *, uint32_t *, int32_t) {
  Fatal(" in Pelk_send_Poly need multi !\n");
}

// One list form on the single-prime side: the lexicographic entry is the same operation.
Pelk_List Pelk_send_Poly_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n) {
  return send_first_single(list, monomials, coeffs, n);
}
Pelk_List Pelk_send_Poly_lex_GFC(Pelk_List list, uint64_t *const *monomials, uint32_t *coeffs, int32_t n) {
  return send_first_single(list, monomials, coeffs, n);
}
// The single-prime side has no residue vectors to give: nothing is written.
Pelk_List Pelk_send_Poly_multi_GFC(Pelk_List, uint64_t *const *, uint32_t *const *, int32_t, uint32_t) {
  return nullptr;
}
Pelk_List Pelk_send_Poly_multi_lex_GFC(Pelk_List, uint64_t *const *, uint32_t *const *, int32_t, uint32_t) {
  return nullptr;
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

namespace {

// The change of ordering of the basis G for both entries: on whole polynomials, or with whole on
// leading-term cells and the polynomials in place (null with *general set when the basis needs the
// general path).
Pelk_List change_of_ordering(List *G, const std::vector<ordering::InPlace> *whole, int32_t *count,
                             int32_t square_free, int32_t minpoly_only, int32_t estimate, bool *general) {
  start_ordering();
  pelk_server_vgf::want_fglm_compute_minpol = -3;
  const int saved = want_squarefreeform;
  set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(Nombre_variables_BigDexp(), 0);
  if (square_free)
    want_squarefreeform = 1;
  const Boolean param = minpoly_only == 0;
  auto *L = whole ? ordering::change_in_place(G, *whole, -3, param, 1, estimate, general)
                  : compute_C_Mult_by_xi__BigDexp__VGF(G, -3, param, 1, estimate);
  want_squarefreeform = saved;
  if (whole && *general)
    return nullptr;
  // A prime the change of ordering could not use holds zero residues: the engine drops it.
  for (unsigned i : ordering::last_rejected_primes())
    if (i < unlucky().size())
      unlucky()[i] = true;
  *count = int32_t(api_DMP__BigLexp__VGF::size_List_(L));
  return reinterpret_cast<Pelk_List>(L);
}

} // namespace

extern "C" {

Pelk_List Pelk_fast_changer_order_VGF(Pelk_List list, int32_t *count, int32_t square_free,
                                      int32_t minpoly_only, int32_t estimate) {
  return change_of_ordering(as_list(list), nullptr, count, square_free, minpoly_only, estimate, nullptr);
}

Pelk_List Pelk_fast_changer_order_arrays_VGF(uint64_t *const *const *monomials,
                                             uint32_t *const *const *coeffs, const int32_t *sizes, uint32_t b,
                                             uint32_t k, int32_t *count, int32_t square_free,
                                             int32_t minpoly_only, int32_t estimate) {
  if (k > size_of_vectors)
    Fatal("Pelk_fast_changer_order_arrays_VGF: %u residues for vectors of %u\n", k, size_of_vectors);
  // The list the receiving entry would make of the polynomials in array order: the last one first.
  std::vector<ordering::InPlace> whole;
  List *G = nullptr;
  for (uint32_t i = 0; i < b; ++i) {
    G = A::cons_List_(leading_term(monomials[i], coeffs[i], sizes[i], k), G);
    Side<A>::remember(G);
  }
  for (uint32_t i = b; i-- > 0;)
    whole.push_back({monomials[i], coeffs[i], sizes[i] > 0 ? uint32_t(sizes[i]) : 0u, k});
  bool general = false;
  Pelk_List L = change_of_ordering(G, &whole, count, square_free, minpoly_only, estimate, &general);
  if (!general)
    return L;
  size_t i = 0;
  for (List *c = G; c; c = c->next, ++i) {
    A::kill_all_(c->poly);
    c->poly = whole_polynomial(whole[i].monomials, whole[i].residues, int32_t(whole[i].n), k);
  }
  return change_of_ordering(G, nullptr, count, square_free, minpoly_only, estimate, nullptr);
}

// The single-prime library offers no change of ordering.
Pelk_List Pelk_fast_changer_order_GFC(Pelk_List, int32_t *count) {
  pelk_server_gfc::want_fglm_compute_minpol = -3;
  *count = -1;
  return nullptr;
}

} // extern "C"
