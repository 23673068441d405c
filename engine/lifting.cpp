// The lifting of images to rationals and of polynomials to integer coefficients over a common denominator,
// and the entries of the lifting; the Chinese remaindering (lifting_crt), the reconstruction
// (lifting_reconstruct) and the chained acceptance (lifting_accept) have files of their own. Every
// temporary is a reused GMP integer outside the zones; only the values handed back (images, numerators,
// denominators, constants) are written into the current zone, so a caller's mark and sliding release
// everything else at once.
#include "engine/lifting.h"

#include <bit>
#include <cassert>
#include <memory>
#include <vector>

#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/inputs.h"
#include "engine/lifting_accept.h"
#include "engine/lifting_crt.h"
#include "engine/lifting_reconstruct.h"
#include "engine/lifting_state.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

extern "C" {
INT NQ(product_of_primes) = {0, 0, nullptr};
INT NQ(maxi_INT) = {0, 0, nullptr};
}

uint32_t valid_number_of_primes = 0;
uint32_t *valid_Primes = nullptr;
INT *chinese_cstes = nullptr;

namespace lift_detail {

[[noreturn]] void not_coprime() { NQ(Fatal)("(G5) The primes are not coprime"); }

// v as a zone INT of zone 3 when zone3, of the current zone otherwise.
INT zone_value(mpz_srcptr v, bool zone3) {
  if (!zone3)
    return zone_INT(v);
  NQ(swap_zone3)();
  const INT r = zone_INT(v);
  NQ(swap_zone3)();
  return r;
}

// L = lcm of the denominators, coefficient t = num_t (L / den_t), written into zone 3 when zone3.
void to_common_denominator(INT *L, INT *coeffs, const INT *nums, const INT *dens, uint32_t n, bool zone3) {
  Work &w = work();
  zset_ui(w.lcm, 1);
  // Neighbouring coefficients mostly share their denominator: a repeat changes nothing. The denominators of
  // the chained acceptance grow along the terms, each a multiple of the one before: the lcm is then the
  // new one, found by a division instead of a gcd.
  for (uint32_t t = 0; t < n; ++t)
    if (mpz_cmp_ui(&dens[t], 1) != 0 && (t == 0 || mpz_cmp(&dens[t], &dens[t - 1]) != 0)) {
      if (mpz_divisible_p(&dens[t], w.lcm) != 0) {
        zset(w.lcm, &dens[t]);
        continue;
      }
      w.lcm.reserve(limbs_of(w.lcm) + limbs_of(&dens[t]) + 1);
      mpz_lcm(w.lcm, w.lcm, &dens[t]);
    }
  const bool one = mpz_cmp_ui(w.lcm, 1) == 0;
  // L / den_t for the last denominator that was not L: a run of equal denominators divides once.
  const INT *scaled = nullptr;
  for (uint32_t t = 0; t < n; ++t) {
    if (one || mpz_cmp(w.lcm, &dens[t]) == 0) {
      coeffs[t] = zone_value(&nums[t], zone3);
      continue;
    }
    if (scaled == nullptr || mpz_cmp(scaled, &dens[t]) != 0) {
      zdivexact(w.scale, w.lcm, &dens[t]);
      scaled = &dens[t];
    }
    zmul(w.tmp, &nums[t], w.scale);
    coeffs[t] = zone_value(w.tmp, zone3);
  }
  if (L != nullptr)
    *L = zone_value(w.lcm, zone3);
}

} // namespace lift_detail

using namespace lift_detail;

namespace {

// Term t of a polynomial of n terms from its image x, the terms after t lifted already: the fraction into
// the store; false when it does not lift. The terms are taken from the last one down.
// Without hints, the denominators the polynomial suggests were tried already.
bool lift_term(mpz_srcptr x, mpz_srcptr m, mpz_srcptr bound, uint32_t words, bool report, PolyStore &store,
               uint32_t t, uint32_t n, bool hints = true) {
  Work &w = work();
  if (t + 1 == n)
    zset_ui(w.common, 1);
  if (!reconstruct(x, m, bound, words, report, hints && t + 1 < n ? &store.dens[t + 1] : nullptr,
                   hints ? w.common.get() : nullptr))
    return false;
  store.put(t, 1, w.num);
  store.put(t, 2, w.den);
  if (w.reduced && mpz_cmp_ui(w.den, 1) != 0) {
    w.common.reserve(limbs_of(w.common) + limbs_of(w.den) + 1);
    mpz_lcm(w.common, w.common, w.den);
  }
  return true;
}

// v in [0, m) to its symmetric residue when that is below the bound; false otherwise. The bound is at most
// m / 2.
bool symmetric_below(ScratchInt &v, mpz_srcptr m, mpz_srcptr bound) {
  if (mpz_cmp(v, bound) < 0)
    return true;
  zsub(v, v, m);
  return mpz_cmpabs(v, bound) < 0;
}

// Term t by the denominators the polynomial suggests, as reconstruct tries them (the terms after t lifted
// already): the lcm of those lifted so far, then the neighbour's when it differs. numerator(d) leaves the
// symmetric residue of x d, x the term's image, in work().e and tells whether it is below the bound; the
// fraction then goes into the store.
template <class Numerator>
bool lift_by_hints(PolyStore &store, uint32_t t, uint32_t n, mpz_srcptr bound, Numerator numerator) {
  Work &w = work();
  if (t + 1 == n)
    zset_ui(w.common, 1);
  const auto by = [&](mpz_srcptr d) {
    if (mpz_sgn(d) <= 0 || mpz_cmpabs(d, bound) >= 0 || !numerator(d))
      return false;
    store.put(t, 1, w.e);
    store.put(t, 2, d);
    return true;
  };
  return by(w.common) || (t + 1 < n && mpz_cmp(&store.dens[t + 1], w.common) != 0 && by(&store.dens[t + 1]));
}

void set_zero_one(INT *num, INT *den) {
  *num = NQ(cINT_Dom)(0);
  *den = NQ(cINT_Dom)(1);
}

// What a later batch needs to try the suggested denominators without merging: the old modulus M and the
// primes of the batch the lift modulus m takes beyond it, of product P'. A fraction below the bound B of m
// is its own symmetric residue modulo M when 2 B <= M: x d is then congruent to it modulo m when the
// symmetric residue of (old image) d modulo M is below B and congruent to the residues times d modulo P'.
struct LaterHints {
  ScratchInt modulus, lift, batch; // what it was made for: the modulus, m and the batch's product
  ScratchInt bound, old, product;  // B, M and P'
  BatchCrt crt;                    // the primes of P'
  bool usable = false;
};

// The hints of a later batch for the modulus and the lift modulus m, or null when they do not apply.
const LaterHints *later_hints(mpz_srcptr modulus, mpz_srcptr m) {
  static LaterHints h;
  Work &w = work();
  if (mpz_sgn(h.modulus) != 0 && mpz_cmp(h.modulus, modulus) == 0 && mpz_cmp(h.lift, m) == 0 &&
      mpz_cmp(h.batch, &NQ(product_of_primes)) == 0)
    return h.usable ? &h : nullptr;
  zset(h.modulus, modulus);
  zset(h.lift, m);
  zset(h.batch, &NQ(product_of_primes));
  merge_context(modulus);
  zset(h.old, w.old_modulus);
  zset(h.bound, value_bound(m));
  h.usable = false;
  zmul_ui(w.tmp, h.bound, 2);
  if (mpz_cmp(w.tmp, h.old) > 0 || mpz_divisible_p(m, h.old) == 0)
    return nullptr;
  zdivexact(h.product, m, h.old);
  // P' is the product of the first primes of the batch.
  uint32_t kl = 0;
  zset_ui(w.tmp, 1);
  while (kl < valid_number_of_primes && mpz_cmp(w.tmp, h.product) < 0)
    zmul_ui(w.tmp, w.tmp, valid_Primes[kl++]);
  if (mpz_cmp(w.tmp, h.product) != 0)
    return nullptr;
  h.crt.build(valid_Primes, kl);
  h.usable = true;
  return &h;
}

uint32_t gather_room() {
  return NQ(maxi_vectorize) > valid_number_of_primes ? NQ(maxi_vectorize) : valid_number_of_primes;
}

// Residues of term t in a reused buffer.
const uint32_t *gathered(uint32_t *const *arrays, uint32_t t) {
  static std::vector<uint32_t> buffer;
  buffer.resize(gather_room());
  VIDENT(buffer.data(), arrays, t);
  return buffer.data();
}

} // namespace

void init_Lift_INT() {
  if (!NQ(want_lift))
    return;
  valid_number_of_primes = NQ(numberOfPrimes)();
  valid_Primes = NQ(listOfPrimes)();
  const uint32_t k = valid_number_of_primes;
  // No prime: M = 1.
  NQ(product_of_primes) = k == 0 ? NQ(cINT_Dom)(1) : prime_product(0, k);
  NQ(maxi_INT) = NQ(compute_bound)(NQ(product_of_primes));
  init_Chinese_cstes(valid_Primes, k);
  if (!batch_crt().same(valid_Primes, k))
    batch_crt().build(valid_Primes, k);
  zset_ui(work().merge_modulus, 0);
}

INT prime_product(uint32_t a, uint32_t b) {
  if (a >= b || b > valid_number_of_primes)
    NQ(Fatal)("prime_product: primes %u to %u of a batch of %u\n", a, b, valid_number_of_primes);
  ScratchInt &r = work().tmp;
  product_into(r, valid_Primes, a, b);
  return zone_INT(r);
}

INT Chinese_INT(const uint32_t *residues, const uint32_t *primes, const INT *, uint32_t k) {
  ScratchInt &x = work().image;
  crt_for(primes, k).image(x, residues);
  return zone_INT(x);
}

void VIDENT(uint32_t *out, uint32_t *const *arrays, uint32_t t) {
  for (uint32_t j = 0, k = NQ(maxi_vectorize); j < k; ++j)
    out[j] = arrays[j][t];
}

int size_cond(INT v, uint32_t b) { return words_below(&v, b); }

void reconstruction_bound(mpz_ptr out, mpz_srcptr m, uint32_t p0) {
  Work &w = work();
  zfdiv_q_2exp(w.tmp, m, 1);
  if (p0 != 0) {
    w.q.reserve(limbs_of(w.tmp) + 1);
    mpz_fdiv_q_ui(w.q, w.tmp, p0);
    swap(w.q, w.tmp);
  }
  mpz_sqrt(out, w.tmp);
}

bool reconstruct_rational(mpz_srcptr x, mpz_srcptr m, mpz_srcptr bound, mpz_ptr num, mpz_ptr den) {
  if (!reconstruct(x, m, bound, 0, false))
    return false;
  mpz_set(num, work().num);
  mpz_set(den, work().den);
  return true;
}

extern "C" {

void NQ(init_Chineese_INT)(void) { init_Lift_INT(); }
void NQ(re_init_Chineese_INT)(void) { init_Lift_INT(); }
void NQ(recursive_init_Chinese)(void) { init_Lift_INT(); }

void NQ(init_INT)(void) {
  static bool entered = false;
  static uint32_t remembered = 0;
  if (!entered) {
    entered = true;
    NQ(enter_INT)();
  }
  const uint32_t k = NQ(vectorize);
  if (remembered == 0 || k != remembered) {
    NQ(init_Chineese_INT)();
    remembered = k;
  }
}

INT NQ(compute_bound)(INT M) {
  ScratchInt &b = work().batch_bound;
  b.reserve(limbs_of(&M) / 2 + 2);
  reconstruction_bound(b, &M, valid_number_of_primes != 0 ? valid_Primes[0] : 0);
  return zone_INT(b);
}

uint32_t NQ(compute_bound_size)(INT M) {
  const uint32_t L = abs_limbs(&M);
  if (L < 5) {
    const int n = L == 0 ? 0 : static_cast<int>(L) - 1;
    NQ(Fatal)("pas fait in compute_bound_size n=%d --> l=%d!\n", n, 2 * static_cast<int>(L));
  }
  return L - 3;
}

INT NQ(inv_mod_INT)(INT a, INT m) {
  Work &w = work();
  if (mpz_sgn(&m) <= 0)
    NQ(Fatal)("inv_mod_INT: the modulus is not positive\n");
  if (mpz_cmp_ui(&m, 1) == 0)
    return NQ(cINT_Dom)(0);
  // (u, v) = (m, a mod m), u = h a and v = r a modulo m.
  zset(w.r0, &m);
  zmod(w.r1, &a, &m);
  zset_ui(w.t0, 0);
  zset_ui(w.t1, 1);
  if (mpz_sgn(w.r1) == 0)
    not_coprime();
  for (;;) {
    ztdiv_qr(w.q, w.e, w.r0, w.r1);
    if (mpz_sgn(w.e) == 0)
      break;
    zset(w.tmp, w.t0);
    zsubmul(w.tmp, w.q, w.t1);
    zmod(w.num, w.tmp, &m);
    swap(w.t0, w.t1);
    swap(w.t1, w.num);
    swap(w.r0, w.r1);
    swap(w.r1, w.e);
  }
  if (mpz_cmp_ui(w.r1, 1) != 0)
    not_coprime();
  return zone_INT(w.t1);
}

int NQ(lift_INT)(INT x, INT *num, INT *den) {
  if (reconstruct(&x, &NQ(product_of_primes), &NQ(maxi_INT), 0, true)) {
    *num = zone_INT(work().num);
    *den = zone_INT(work().den);
    return 1;
  }
  set_zero_one(num, den);
  return 0;
}

int NQ(lift_one_INT)(const uint32_t *residues, INT *numden) {
  Work &w = work();
  batch_image(w.image, residues);
  if (NQ(want_chinese_only) || mpz_sgn(w.image) == 0) {
    numden[0] = zone_INT(w.image);
    numden[1] = NQ(cINT_Dom)(1);
    return 1;
  }
  if (reconstruct(w.image, &NQ(product_of_primes), &NQ(maxi_INT), 0, true)) {
    numden[0] = zone_INT(w.num);
    numden[1] = zone_INT(w.den);
    return 1;
  }
  set_zero_one(&numden[0], &numden[1]);
  return 0;
}

int NQ(try_lift_one_INT)(const uint32_t *residues, INT *record) {
  Work &w = work();
  batch_image(w.image, residues);
  record[0] = zone_INT(w.image);
  if (reconstruct(w.image, &NQ(product_of_primes), &NQ(maxi_INT), 0, true)) {
    record[1] = zone_INT(w.num);
    record[2] = zone_INT(w.den);
    return 1;
  }
  set_zero_one(&record[1], &record[2]);
  return 0;
}

int NQ(try_upgrade_lift_one_INT)(const uint32_t *residues, INT *record, INT old_image, INT modulus,
                                 uint32_t word_bound, INT, INT, int skip) {
  Work &w = work();
  merge(residues, old_image, modulus);
  record[0] = zone_INT(w.merged);
  if (!skip && reconstruct(w.merged, &modulus, nullptr, word_bound, false)) {
    record[1] = zone_INT(w.num);
    record[2] = zone_INT(w.den);
    return 1;
  }
  set_zero_one(&record[1], &record[2]);
  return 0;
}

int NQ(try_lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *record) {
  return NQ(try_lift_one_INT)(gathered(arrays, t), record);
}

int NQ(try_upgrade_lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *record, INT old_image, INT modulus,
                                 uint32_t word_bound, INT c1, INT c2, int skip) {
  return NQ(try_upgrade_lift_one_INT)(gathered(arrays, t), record, old_image, modulus, word_bound, c1, c2,
                                      skip);
}

int NQ(lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *numden, int flag) {
  if (flag != 1)
    return 1;
  return NQ(lift_one_INT)(gathered(arrays, t), numden);
}

int NQ(recursive_lift_row_INT)(uint32_t *const *arrays, uint32_t t, INT *numden, int flag) {
  return NQ(lift_row_INT)(arrays, t, numden, flag);
}

int NQ(primpart)(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n) {
  return lift_first_batch(L, coeffs, arrays, n, false);
}

int NQ(primpart_upgrade)(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n, INT modulus,
                         uint32_t word_bound, INT c1, INT c2) {
  return upgrade_below(L, coeffs, arrays, n, modulus, nullptr, word_bound, c1, c2, false);
}

} // extern "C"

int lift_first_batch(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n, bool chained,
                     LiftedInto into) {
  Work &w = work();
  const BatchCrt &g = batch_crt();
  assert(g.same(valid_Primes, valid_number_of_primes));
  PolyStore &store = poly_store().start(n, limbs_of(&NQ(product_of_primes)) + 1);
  // From the last term, as the later batches: a failure stops the reconstructions, the images are still
  // taken. A denominator the polynomial suggests mostly gives the fraction, from the image of the residues
  // times it; the image itself is taken when none does, and for every term once one fails.
  bool all = true;
  mpz_srcptr m = &NQ(product_of_primes), bound = &NQ(maxi_INT);
  for (uint32_t t = n; t-- > 0;) {
    const auto numerator = [&](mpz_srcptr d) {
      g.term_image(w.e, arrays, t, &g.weights_for(d));
      return symmetric_below(w.e, m, bound);
    };
    if (all && lift_by_hints(store, t, n, bound, numerator))
      continue;
    g.term_image(w.image, arrays, t);
    store.put(t, 0, w.image);
    if (all && !lift_term(w.image, m, bound, 0, true, store, t, n, false)) {
      all = false;
      for (uint32_t u = t + 1; u < n; ++u) {
        g.term_image(w.image, arrays, u);
        store.put(u, 0, w.image);
      }
    }
  }
  if (!all && chained)
    all = chain_poly(&NQ(product_of_primes), store, n);
  return store.finish(L, coeffs, n, all, into);
}

int upgrade_below(INT *L, INT *coeffs, uint32_t *const *arrays, uint32_t n, INT modulus,
                  const INT *lift_modulus, uint32_t word_bound, INT, INT, bool chained, LiftedInto into) {
  Work &w = work();
  mpz_srcptr m = lift_modulus != nullptr ? lift_modulus : &modulus;
  PolyStore &store = poly_store().start(n, limbs_of(&modulus) + 1);
  // From the last term: a failure stops the reconstructions, the images are still merged. With the value
  // bound, a suggested denominator mostly gives the fraction from the old image and the residues, and
  // the merge is then left to the polynomials that fail.
  const LaterHints *h = word_bound == 0 ? later_hints(&modulus, m) : nullptr;
  bool all = true;
  for (uint32_t t = n; t-- > 0;) {
    const auto numerator = [&](mpz_srcptr d) {
      zmul(w.e, &coeffs[t], d);
      zmod(w.e, w.e, h->old);
      if (!symmetric_below(w.e, h->old, h->bound))
        return false;
      h->crt.term_image(w.image, arrays, t, &h->crt.weights_for(d));
      zmod(w.tmp, w.e, h->product);
      return mpz_cmp(w.tmp, w.image) == 0;
    };
    if (all && h != nullptr && lift_by_hints(store, t, n, h->bound, numerator))
      continue;
    merge(gathered(arrays, t), coeffs[t], modulus);
    store.put(t, 0, w.merged);
    if (all && !lift_term(w.merged, m, nullptr, word_bound, false, store, t, n, h == nullptr)) {
      all = false;
      for (uint32_t u = t + 1; u < n && h != nullptr; ++u) {
        merge(gathered(arrays, u), coeffs[u], modulus);
        store.put(u, 0, w.merged);
      }
    }
  }
  if (!all && chained)
    all = chain_poly(m, store, n);
  return store.finish(L, coeffs, n, all, into);
}

extern "C" {

int NQ(lift_array)(uint32_t *const *vectors, INT *out, uint32_t n) {
  Work &w = work();
  zset_ui(w.lcm, 1);
  INT numden[2];
  for (uint32_t k = 0; k < n; ++k) {
    if (!NQ(lift_one_INT)(vectors[k], numden))
      return 0;
    // g = gcd(den, L), f = den / g: earlier outputs gain the factor f, this one L / g.
    zgcd(w.e, &numden[1], w.lcm);
    zdivexact(w.scale, &numden[1], w.e);
    if (k > 0 && mpz_cmp_ui(w.scale, 1) != 0)
      for (uint32_t j = 0; j < k; ++j) {
        zmul(w.tmp, &out[j], w.scale);
        out[j] = zone_INT(w.tmp);
      }
    zdivexact(w.q, w.lcm, w.e);
    zmul(w.tmp, &numden[0], w.q);
    out[k] = zone_INT(w.tmp);
    zmul(w.tmp, w.lcm, w.scale);
    swap(w.lcm, w.tmp);
  }
  return 1;
}

void NQ(lift_output)(FILE *stream, const uint32_t *residues) {
  NQ(output) = stream;
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  INT numden[2];
  if (!NQ(lift_one_INT)(residues, numden)) {
    NQ(Output_string)("NYA");
  } else if (NQ(is_one_INT)(numden[1])) {
    NQ(see_INT)(numden[0]);
  } else {
    NQ(Output_string)("(");
    NQ(see_INT)(numden[0]);
    NQ(Output_string)("/");
    NQ(see_INT)(numden[1]);
    NQ(Output_string)(")");
  }
  NQ(restore_GC_state)(&mark);
}

int NQ(lift_output_sgn)(FILE *stream, const uint32_t *residues, int first, int constant) {
  NQ(output) = stream;
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  INT numden[2];
  int monomial_follows;
  if (!NQ(lift_one_INT)(residues, numden)) {
    NQ(Output_string)(first ? "NYA" : "+NYA");
    monomial_follows = !constant;
  } else if (NQ(is_one_INT)(numden[1]) && NQ(is_one_INT)(numden[0])) {
    if (!(first && !constant))
      NQ(Output_string)(first ? "1" : constant ? "+1" : "+");
    monomial_follows = 0;
  } else if (NQ(is_one_INT)(numden[1]) && NQ(is_neg_one_INT)(numden[0])) {
    NQ(Output_string)(constant ? "-1" : "-");
    monomial_follows = 0;
  } else if (NQ(is_one_INT)(numden[1])) {
    if (!first && NQ(GetSign_Int)(numden[0]) > 0)
      NQ(Output_string)("+");
    NQ(see_INT)(numden[0]);
    monomial_follows = !constant;
  } else {
    if (!first)
      NQ(Output_string)("+");
    NQ(Output_string)("(");
    NQ(see_INT)(numden[0]);
    NQ(Output_string)("/");
    NQ(see_INT)(numden[1]);
    NQ(Output_string)(")");
    monomial_follows = !constant;
  }
  NQ(restore_GC_state)(&mark);
  return monomial_follows;
}

} // extern "C"

#endif

} // namespace NORQ_NS
