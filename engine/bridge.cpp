// The bridge to the Pelk library.
#include "engine/bridge.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/coeffs.h"
#include "engine/f4_loop.h"
#include "engine/inputs.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pelk_entries.h"
#include "engine/primes.h"
#include "engine/recorder.h"
#include "engine/shared_pool.h"
#include "engine/symbolic.h"
#include "engine/zones.h"

#if NORQ_INT
#include "engine/driver.h"
#endif

namespace NORQ_NS {

namespace {

// Exponents of the monomial whose header is at h, as the library reads them.
inline const ExpoSlot *slots_of(const uint64_t *h) { return reinterpret_cast<const ExpoSlot *>(h + 1); }

// The coefficient v of a Hilbert numerator in the build's coefficient form, for term t of p.
#if NORQ_INT
using HilbertPoly = Dpol_INT;
HilbertPoly *new_hilbert_poly(uint32_t n) { return new_Dpol_INT(n); }
void set_hilbert_coefficient(HilbertPoly *p, uint32_t t, int64_t v) {
  mpz_t z;
  mpz_init_set_si(z, static_cast<long>(v));
  set_INT_in_zone(&p->coeffs[t], z);
  mpz_clear(z);
}
#else
using HilbertPoly = Dpol;
HilbertPoly *new_hilbert_poly(uint32_t n) { return new_Dpol(n); }
void set_hilbert_coefficient(HilbertPoly *p, uint32_t t, int64_t v) {
  for (uint32_t j = 0; j < NQ(vectorize); ++j) {
    const int64_t q = NQ(Primes)[j];
    p->coeffs[j][t] = static_cast<Residue>(((v % q) + q) % q);
  }
}
#endif

// Term t of p: a new zero monomial with the first variable raised to e, and the coefficient v.
void set_hilbert_term(HilbertPoly *p, uint32_t t, uint32_t e, int64_t v) {
  Expos *a = zero_Expos();
  NQ(ranger_Expos)(a, e, 0);
  p->monomials[t] = a - 1;
  set_hilbert_coefficient(p, t, v);
}

#if !NORQ_INT
bool hilbert_started = false;
#endif

} // namespace

uint32_t lib_hilbert_compute(HostPoly *const *basis, uint32_t n, HostPoly **results) {
  const uint32_t r = real_nb_of_affine_variables;
#if NORQ_INT
  lib_init();
  Pelk_set_vars_VGF(r, r);
#else
  if (!hilbert_started)
    Pelk_urgent_init_GFC();
  hilbert_started = true;
  Pelk_set_vars_GFC(r, r);
#endif
  // A polynomial without terms has no leading monomial and adds nothing to the monomial ideal.
  auto **leading = static_cast<const ExpoSlot **>(NQ(alloc)((uint64_t{n} + 1) * sizeof(ExpoSlot *)));
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (basis[i]->n != 0)
      leading[m++] = slots_of(basis[i]->monomials[0]);
  // Static rather than on the stack: a quarter of a megabyte.
  static int32_t numerator[hilbert_numerator_room];
  int32_t degree = -1, dim = 0;
#if NORQ_INT
  Pelk_compute_Hilbert_VGF(numerator, hilbert_numerator_room, leading, m, &degree, &dim);
#else
  Pelk_compute_Hilbert_GFC(numerator, hilbert_numerator_room, leading, m, &degree, &dim);
#endif
  if (degree >= static_cast<int32_t>(hilbert_numerator_room))
    NQ(Fatal)("Hilbert numerator of degree %d: more than %u coefficients\n", degree, hilbert_numerator_room);
  uint32_t terms = 0;
  for (int32_t e = degree; e >= 0; --e)
    terms += numerator[e] != 0;
  HilbertPoly *h = new_hilbert_poly(terms);
  uint32_t t = 0;
  for (int32_t e = degree; e >= 0; --e)
    if (numerator[e] != 0)
      set_hilbert_term(h, t++, static_cast<uint32_t>(e), numerator[e]);
  HilbertPoly *c = new_hilbert_poly(1);
  set_hilbert_term(c, 0, 0, int64_t{dim} + 2);
  results[0] = h;
  results[1] = c;
  return 2;
}

#if NORQ_INT

namespace {

bool library_started = false;

// A polynomial of n terms with n zero monomials from the pool, in the current zone.
Dpol *poly_of_zero_monomials(uint32_t n) {
  Dpol *p = new_Dpol(n);
  for (uint32_t i = 0; i < n; ++i)
    p->monomials[i] = zero_Expos() - 1;
  return p;
}

// Sets the variable count and the prime vector before a request on polynomials.
void preamble() {
  lib_init();
  Pelk_set_vars_VGF(real_nb_of_affine_variables, real_nb_of_affine_variables);
  Pelk_set_Coeffs_VGF(NQ(vectorize), NQ(Primes));
}

// The library's list of polys[0 .. n-1]: each call puts its polynomial in front, so the list holds the
// array in reverse order.
Pelk_List send_to_library(Dpol *const *polys, uint32_t n) {
  Pelk_List list = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    Dpol *p = polys[i];
    list =
        Pelk_receive_Poly_multi_VGF(list, p->monomials, p->coeffs, static_cast<int32_t>(p->n), NQ(vectorize));
  }
  return list;
}

using SendEntry = Pelk_List (*)(Pelk_List, uint64_t *const *, uint32_t *const *, uint32_t, uint32_t);

// The list's first polynomial as a new engine polynomial in *out; returns the rest of the list.
Pelk_List take_from_library(Pelk_List list, SendEntry send, Dpol **out) {
  const uint32_t m = Pelk_size_Poly_VGF(list);
  Dpol *p = poly_of_zero_monomials(m);
  list = send(list, p->monomials, p->coeffs, m, NQ(vectorize));
  *out = p;
  return list;
}

} // namespace

void lib_init() {
  if (!library_started)
    Pelk_urgent_init_VGF();
  library_started = true;
}

uint32_t lib_normalForm(Dpol *const *targets, uint32_t t, Dpol *const *basis, uint32_t b,
                        Dpol *const *divisors, uint32_t d, int univariate, Dpol **out) {
  preamble();
  Pelk_List B = send_to_library(basis, b);
  Pelk_List D = d > 0 ? send_to_library(divisors, d) : nullptr;
  Pelk_List T = send_to_library(targets, t);
  Pelk_List R = univariate ? Pelk_univ_normalForm_VGF(T, B, D) : Pelk_normalForm_VGF(T, B);
  if (t == 0)
    return 0;
  // R holds (normal form, multiplier) per target of the reversed list T: filled from the end, out gets
  // the engine's order back, multiplier first.
  for (uint32_t i = 2 * t; i-- > 0;)
    R = take_from_library(R, Pelk_send_Poly_multi_VGF, &out[i]);
  return 2 * t;
}

uint32_t normalForm(Dpol *const *targets, uint32_t t, Dpol *const *basis, uint32_t b, Dpol **out) {
  return lib_normalForm(targets, t, basis, b, nullptr, 0, 0, out);
}

uint32_t lib_fast_chg_order(Dpol *const *basis, uint32_t b, Dpol **out, int square_free, int minpoly_only,
                            int estimate) {
  const double start = NQ(cpu)();
  preamble();
  // The library reads the basis where it is: only the arrays of arrays are gathered.
  std::vector<uint64_t *const *> monomials(b);
  std::vector<uint32_t *const *> coeffs(b);
  std::vector<int32_t> sizes(b);
  for (uint32_t i = 0; i < b; ++i) {
    monomials[i] = basis[i]->monomials;
    coeffs[i] = basis[i]->coeffs;
    sizes[i] = static_cast<int32_t>(basis[i]->n);
  }
  const double sent = NQ(cpu)();
  NQ(Stderr)("Send polys to Pelk: %.2fsec\n", sent - start);
  int32_t q = 0;
  Pelk_List L = Pelk_fast_changer_order_arrays_VGF(monomials.data(), coeffs.data(), sizes.data(), b,
                                                   NQ(vectorize), &q, square_free, minpoly_only, estimate);
  const double changed = NQ(cpu)();
  NQ(Stderr)("FGLM: %.2fsec\n", changed - sent);
  const uint32_t count = q > 0 ? static_cast<uint32_t>(q) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    L = take_from_library(L, Pelk_send_Poly_multi_lex_VGF, &out[i]);
    // The lexicographic side may write past the declared variables: those slots mean nothing here.
    for (uint32_t t = 0; t < out[i]->n; ++t)
      for (uint32_t s = real_nb_of_affine_variables; s <= max_nb_of_variables; ++s)
        NQ(ranger_Expos)(out[i]->monomials[t] + 1, 0, s);
  }
  NQ(Stderr)("Receive polys from Pelk: %.2fsec\n", NQ(cpu)() - changed);
  return count;
}

uint32_t fast_chg_order(Dpol *const *basis, uint32_t b, Dpol **out, double *time, int square_free,
                        int minpoly_only, int estimate) {
  const double start = NQ(cpu)();
  const uint32_t q = lib_fast_chg_order(basis, b, out, square_free, minpoly_only, estimate);
  *time = NQ(cpu)() - start;
  return q;
}

void drop_primes(const uint32_t *positions, uint32_t c, std::initializer_list<PolyGroup> live) {
  if (c == 0)
    return;
  const uint32_t k = NQ(vectorize);
  // Closes up an array of k entries over the dropped positions.
  auto close_up = [positions, c, k](auto *a) {
    uint32_t kept = 0;
    for (uint32_t j = 0, next = 0; j < k; ++j) {
      if (next < c && positions[next] == j) {
        ++next;
        continue;
      }
      a[kept++] = a[j];
    }
  };
  const uint32_t left = k - c;
  for (const PolyGroup &g : live)
    for (uint32_t i = 0; i < g.n; ++i) {
      Dpol *p = g.polys[i];
      close_up(p->coeffs);
      // A term may owe its place to a dropped prime alone.
      uint32_t kept = 0;
      for (uint32_t t = 0; t < p->n; ++t) {
        bool zero = true;
        for (uint32_t j = 0; j < left && zero; ++j)
          zero = p->coeffs[j][t] == 0;
        if (zero)
          continue;
        p->monomials[kept] = p->monomials[t];
        for (uint32_t j = 0; j < left; ++j)
          p->coeffs[j][kept] = p->coeffs[j][t];
        ++kept;
      }
      p->n = kept;
    }
  close_up(NQ(Primes));
  close_up(modulo6);
  close_up(modulo32);
  NQ(maxi_vectorize) = NQ(vectorize) = left;
}

uint32_t drop_unlucky_primes(std::initializer_list<PolyGroup> live) {
  const uint32_t k = NQ(vectorize);
  std::vector<uint32_t> positions(k + 1);
  const uint32_t c = Pelk_unlucky_primes_VGF(positions.data(), k);
  if (c == 0)
    return 0;
  for (uint32_t i = 0; i < c; ++i)
    if (positions[i] >= k || (i > 0 && positions[i] <= positions[i - 1]))
      NQ(Fatal)("Pelk reported prime %u of a batch of %u as unlucky\n", positions[i], k);
  if (c == k)
    NQ(Fatal)("Every prime of the batch is unlucky (%u)\n", k);
  for (uint32_t i = 0; i < c; ++i)
    NQ(Stderr)("Unlucky prime %u dropped\n", NQ(Primes)[positions[i]]);
  drop_primes(positions.data(), c, live);
  return c;
}

#endif

extern "C" {

#if NORQ_INT
int NQ(hilbert)(Dpol_INT **basis, uint32_t n, Dpol_INT **results, int strong, int block, double *time,
                int bk0, int pas0, int elim) {
  (void)bk0;
  (void)pas0;
  want_mingbasis = 0;
#else
int NQ(hilbert)(Dpol **basis, uint32_t n, Dpol **results, int strong, int block, double *time) {
  const int elim = 0;
#endif
  restore_memory_obj();
  record_hilbert(n, strong, block, elim);
  want_mingbasis_strong = 1;
  nb_of_renormed = 0;
  want_automatique = 0;
  const double start = NQ(cpu)();
  const uint32_t count = lib_hilbert_compute(basis, n, results);
  if (time != nullptr)
    *time = NQ(cpu)() - start;
  return static_cast<int>(count);
}

#if NORQ_INT
void *Pelk_new_operator(int32_t size) { return Norq_malloc(static_cast<uint64_t>(int64_t{size})); }
void *Pelk_new_tab_operator(int32_t size) { return Norq_malloc(static_cast<uint64_t>(int64_t{size})); }
void Pelk_delete_operator(void *) {
  std::fputs("NYA Pelk_delete_operator\n", stderr);
  std::exit(4);
}
#endif

} // extern "C"

} // namespace NORQ_NS
