// Compute modes of the integer build.
//
// Zones: the F4 loop works in the current zone and builds its polynomials in zone 2; the library's
// results and the rational forms are built in zone 2 as well, so every result survives the driver's
// rewinding of the current zone before its lifting. Working arrays stay in the current zone.
#include "engine/compute_modes.h"

#include <algorithm>
#include <type_traits>

#include "engine/basis.h"
#include "engine/bridge.h"
#include "engine/coeffs.h"
#include "engine/driver.h"
#include "engine/elimination.h"
#include "engine/f4_loop.h"
#include "engine/f4_loop_int.h"
#include "engine/inputs.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/results.h"
#include "engine/symbolic.h"
#include "engine/trace.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

StepBasis step_basis;

namespace {

// Room of the work list: a basis, what is appended to it, and a second basis computed after it.
constexpr uint64_t work_room = 2 * uint64_t{basis_capacity} + 2;

// Runs f with zone 2 current and returns its value.
template <class F> auto in_zone2(F f) {
  NQ(swap_zone)();
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    NQ(swap_zone)();
  } else {
    auto r = f();
    NQ(swap_zone)();
    return r;
  }
}

template <class T> T *zone_array(uint64_t n) { return static_cast<T *>(NQ(alloc)((n + 1) * sizeof(T))); }

// The lifting overwrites the coefficient of each multiplier with the normal form's common denominator:
// anything but a one-term constant there would be silently wrong.
void check_multipliers(Dpol *const *pairs, uint32_t count) {
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const Dpol *m = pairs[i];
    if (m->n != 1 || !is_null_Expos(m->monomials[0] + 1))
      NQ(Fatal)("The multiplier of normal form %u is not a one-term constant (%u terms)\n", i / 2, m->n);
  }
}

// Normal forms of the targets with respect to work[0 .. a-1]: the (multiplier, normal form) pairs
// themselves, or, with want_add_equations, the basis recomputed with the normal forms appended.
uint32_t normal_form_path(Dpol **work, uint32_t a, Dpol **results, Dpol **targets, uint32_t t) {
  const double start = NQ(cpu)();
  if (!want_add_equations) {
    const uint32_t count = in_zone2([&] { return normalForm(targets, t, work, a, results); });
    drop_unlucky_primes({{results, count}});
    check_multipliers(results, count);
    if (want_pipe2)
      NQ(Output)("#C Second step time %.2f sec\n", NQ(cpu)() - start);
    return count;
  }
  Dpol **pairs = zone_array<Dpol *>(2 * uint64_t{t});
  const uint32_t m = in_zone2([&] { return normalForm(targets, t, work, a, pairs); });
  drop_unlucky_primes({{work, a}, {pairs, m}});
  if (want_pipe2)
    NQ(Output)("#C Second step time %.2f sec\n", NQ(cpu)() - start);
  // Only the normal forms join the basis: a multiplier is a nonzero constant and would make the ideal
  // the whole ring.
  NQ(Output)("Add:");
  for (uint32_t i = 0; i < a; ++i)
    homogenous_Dpol(work[i]);
  for (uint32_t i = 1; i < m; i += 2) {
    work[a] = pairs[i];
    NQ(Output)(" %d", static_cast<int>(homogenous_Dpol(work[a])));
    ++a;
  }
  NQ(Output)("\n");
  want_automatique = 1;
  nb_of_renormed = 0;
  double basis_time = 0;
  const uint32_t count = gbasis(work, a, results, &basis_time);
  if (want_pipe2)
    NQ(Output)("#C Second 3rt time %.2f sec\n", basis_time);
  return count;
}

// Radical strategy: the univariate normal form of the minimal polynomial (results[0]) joins the basis
// work[0 .. a-1] when it is not zero, the basis is recomputed, and its square-free shape basis goes to
// results. Returns its length.
uint32_t radical_strategy(Dpol **work, uint32_t a, uint32_t minpolys, Dpol **results, Dpol **targets,
                          uint32_t t) {
  NQ(Output)("Compute NF minpoly\n");
  if (t > 0)
    NQ(Output)("Localilisation by %d polynomes\n", static_cast<int>(t));
  bool added = false;
  if (minpolys > 0) {
    in_zone2([&] { return lib_normalForm(results, 1, work, a, targets, t, 1, work + a); });
    drop_unlucky_primes({{work, a + 2}});
    work[a] = work[a + 1];
    added = work[a]->n != 0;
  }
  if (added) {
    ++a;
    NQ(Output)("Reduction a done <>0\n");
  } else {
    NQ(Output)("ne rajoute pas de polynome\n");
  }
  for (uint32_t i = 0; i < a; ++i)
    homogenous_Dpol(work[i]);
  NQ(Output)("Recompute DRL avec %d pols ...\n", static_cast<int>(a));
  want_Lexico = 0;
  want_mingbasis_strong = 1;
  var_second_block = 0;
  set_Expos(nb_of_affine_variables);
  double basis_time = 0;
  const uint32_t b = gbasis(work, a, work + a, &basis_time);
  if (unlucky_prime != 0)
    return 0;
  NQ(Output)("Recompute RR with %d pols ... <2>\n", static_cast<int>(b));
  double time = 0;
  const uint32_t count = in_zone2([&] { return fast_chg_order(work + a, b, results, &time, 1, 0, -1); });
  drop_unlucky_primes({{results, count}});
  return count;
}

// Change of ordering of the basis work[0 .. a-1], then the radical strategy when it is on, then the
// rational form unless only the minimal polynomial is asked for.
uint32_t change_of_ordering_path(Dpol **work, uint32_t a, Dpol **results, Dpol **targets, uint32_t t,
                                 int square_free, int minpoly_only, bool keeps_basis) {
  NQ(want_state_percent) = 0;
  NQ(Output)("Compute RR with %d pols ...\n", static_cast<int>(a));
  double time = 0;
  const int minpoly = want_radical_strateg1 ? 1 : minpoly_only;
  const uint32_t r =
      in_zone2([&] { return fast_chg_order(work, a, results, &time, square_free, minpoly, -1); });
  if (want_radical_strateg1)
    drop_unlucky_primes({{results, r}, {work, a}, {targets, t}});
  else if (keeps_basis)
    drop_unlucky_primes({{results, r}, {work, a}});
  else
    drop_unlucky_primes({{results, r}});
  if (want_pipe2)
    NQ(Output)("#C Second step time %.2f sec\n", time);
  const uint32_t count = want_radical_strateg1 ? radical_strategy(work, a, r, results, targets, t) : r;
  if (unlucky_prime != 0)
    return 0;
  NQ(Output)("#C a faire: %d\n", static_cast<int>(count));
  if (!minpoly_only) {
    NQ(Output)("#C avant rr\n");
    in_zone2([&] { apply_rr(results, count); });
    NQ(Output)("#C apres rr\n");
  }
  if (want_pipe2)
    NQ(Output)("#C Third step time (total) %.2f sec\n", NQ(cpu)());
  return count;
}

// 1 when every term of p is a power of variable v alone (p has terms).
bool univariate_in(const Dpol *p, uint32_t v) {
  if (p->n == 0)
    return false;
  for (uint32_t t = 0; t < p->n; ++t) {
    const Expos *a = p->monomials[t] + 1;
    if (TotalDegree(a) != extraire_Expos(a, v))
      return false;
  }
  return true;
}

} // namespace

uint32_t gbasis_universal_cmd(Dpol **polys, uint32_t n, Dpol **results, Dpol **targets, uint32_t t,
                              double *time, int square_free, int minpoly_only, int basis) {
  Dpol **work = zone_array<Dpol *>(work_room);
  NQ(want_raw_output) = 1;
  NQ(want_lift) = 0;
  want_automatique = 0;
  nb_of_renormed = 0;
  want_Lexico = 0;
  NQ(want_state_percent) = 1;
  want_mingbasis_strong = 1;
  var_second_block = 0;
  NQ(maxi_vectorize) = NQ(vectorize);
  set_Expos(nb_of_affine_variables);

  // Only a plain change of ordering leaves the basis as the step computed it.
  StepBasis &kept = step_basis;
  const bool keeps_basis = basis && !want_radical_strateg1 && t == 0 && kept.polys != nullptr;
  uint32_t a = n;
  if (keeps_basis && kept.given) {
    a = kept.n;
    for (uint32_t i = 0; i < a; ++i)
      work[i] = kept.polys[i];
  } else if (basis) {
    double basis_time = 0;
    a = gbasis(polys, n, work, &basis_time);
    *time += basis_time;
  } else {
    for (uint32_t i = 0; i < n; ++i)
      work[i] = polys[i];
  }
  want_automatique = 0;
  nb_of_renormed = 0;

  kept.n = 0;
  // F4 stopped at a prime that disagrees with the others: nothing is asked of the library, the driver takes
  // the batch again without that prime.
  const uint32_t count =
      unlucky_prime != 0 ? 0
      : !want_radical_strateg1 && t > 0
          ? normal_form_path(work, a, results, targets, t)
          : change_of_ordering_path(work, a, results, targets, t, square_free, minpoly_only, keeps_basis);
  if (keeps_basis && unlucky_prime == 0 && a <= kept.room) {
    for (uint32_t i = 0; i < a; ++i)
      kept.polys[i] = work[i];
    kept.n = a;
  }

  NQ(want_raw_output) = 1;
  NQ(want_lift) = 1;
  NQ(maxi_vectorize) = NQ(vectorize);
  return count;
}

// Over 100 lines: the degrees in v, read once for all the primes, feed both the products and the write-back.
void apply_rr(Dpol **list, uint32_t n) {
  const double start = NQ(cpu)();
  const uint32_t v = real_nb_of_affine_variables == 0 ? 0 : real_nb_of_affine_variables - 1;
  uint32_t fi = 0;
  while (fi < n && !univariate_in(list[fi], v))
    ++fi;
  if (fi == n)
    NQ(Fatal)("Cannot find the univariate polynomial !\n");
  const Dpol *f = list[fi];
  const uint32_t d = TotalDegree(f->monomials[0] + 1);
  const uint32_t k = NQ(vectorize);
  // Per prime j: F the coefficients of the monic f below degree d, G = f'/d.
  uint32_t *F = zone_array<uint32_t>(uint64_t{k} * d);
  uint32_t *G = zone_array<uint32_t>(uint64_t{k} * d);
  uint32_t *H = zone_array<uint32_t>(d);
  for (uint32_t j = 0; j < k; ++j) {
    const uint64_t p = NQ(Primes)[j];
    uint32_t *Fj = F + uint64_t{j} * d, *Gj = G + uint64_t{j} * d;
    for (uint32_t e = 0; e < d; ++e)
      Fj[e] = 0;
    for (uint32_t t = 0; t < f->n; ++t) {
      const uint32_t e = extraire_Expos(f->monomials[t] + 1, v);
      if (e < d)
        Fj[e] = f->coeffs[j][t];
    }
    if (d == 0)
      continue;
    const uint64_t inv_d = inv_Dom(static_cast<uint32_t>(d % p), static_cast<uint32_t>(p));
    for (uint32_t e = 0; e + 1 < d; ++e)
      Gj[e] = static_cast<uint32_t>((e + 1) % p * Fj[e + 1] % p * inv_d % p);
    Gj[d - 1] = 1;
  }
  // The degree in v of each tail term of every polynomial, read once for all the primes; then, prime by
  // prime, the tails of all the polynomials at once, which share the powers of x times G.
  uint64_t terms = 0;
  for (uint32_t i = 0; i < n; ++i)
    terms += list[i]->n;
  uint32_t *degree = zone_array<uint32_t>(terms);
  uint32_t **tails = zone_array<uint32_t *>(n);
  uint32_t **images = zone_array<uint32_t *>(n);
  uint32_t *tail_room = zone_array<uint32_t>(uint64_t{n} * d);
  uint32_t *image_room = zone_array<uint32_t>(uint64_t{n} * k * d);
  uint32_t *first_degree = zone_array<uint32_t>(n);
  uint32_t *live = zone_array<uint32_t>(n);
  uint32_t count = 0;
  uint64_t at_degree = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const Dpol *q = list[i];
    if (i == fi || q->n == 0)
      continue;
    first_degree[count] = static_cast<uint32_t>(at_degree);
    for (uint32_t t = 1; t < q->n; ++t) {
      degree[at_degree] = extraire_Expos(q->monomials[t] + 1, v);
      if (degree[at_degree++] >= d)
        NQ(Fatal)("Pas une base reduite\n");
    }
    tails[count] = tail_room + uint64_t{count} * d;
    live[count++] = i;
  }
  for (uint32_t j = 0; j < k && d > 0; ++j) {
    for (uint32_t c = 0; c < count; ++c) {
      const Dpol *q = list[live[c]];
      uint32_t *h = tails[c];
      std::fill(h, h + d, 0u);
      const Residue *r = q->coeffs[j];
      for (uint32_t t = 1; t < q->n; ++t)
        h[degree[first_degree[c] + t - 1]] = r[t];
      images[c] = image_room + (uint64_t{c} * k + j) * d;
    }
    products_mod(j, F + uint64_t{j} * d, G + uint64_t{j} * d, tails, images, count, d);
  }
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t i = live[c];
    Dpol *q = list[i];
    const uint32_t *Q = image_room + uint64_t{c} * k * d;
    // A term is kept when some prime has it: a coefficient that is zero modulo one prime of the batch
    // alone is not zero over the rationals. H marks the degrees kept.
    for (uint32_t e = 0; e < d; ++e)
      H[e] = 0;
    for (uint32_t j = 0; j < k; ++j)
      for (uint32_t e = 0; e < d; ++e)
        H[e] |= Q[uint64_t{j} * d + e];
    uint32_t m = 1;
    for (uint32_t e = 0; e < d; ++e)
      m += H[e] != 0;
    Dpol *r = new_Dpol(m);
    r->monomials[0] = q->monomials[0];
    for (uint32_t j = 0; j < k; ++j)
      r->coeffs[j][0] = q->coeffs[j][0];
    uint32_t at = 1;
    for (uint32_t e = d; e-- > 0;) {
      if (H[e] == 0)
        continue;
      Expos *a = zero_Expos();
      NQ(ranger_Expos)(a, e, v);
      r->monomials[at] = a - 1;
      for (uint32_t j = 0; j < k; ++j)
        r->coeffs[j][at] = Q[uint64_t{j} * d + e];
      ++at;
    }
    list[i] = r;
  }
  if (want_pipe2)
    NQ(Output)("Time RR: %.2f sec\n", NQ(cpu)() - start);
}

#endif

} // namespace NORQ_NS
