// Chinese remaindering for the lifting: see lifting_crt.h.
#include "engine/lifting_crt.h"

#include <bit>

#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/inputs.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

// a^-1 mod p by the extended Euclidean algorithm on words; a not prime to p is fatal.
uint32_t inverse_word(uint64_t a, uint64_t p) {
  a %= p;
  if (a == 0)
    not_coprime();
  uint64_t r0 = p, r1 = a, s0 = 0, s1 = 1;
  while (r1 > 1) {
    const uint64_t q = r0 / r1, e = r0 % r1;
    const uint64_t qs = q % p * s1 % p;
    const uint64_t s2 = s0 >= qs ? s0 - qs : s0 + p - qs;
    r0 = r1;
    r1 = e;
    s0 = s1;
    s1 = s2;
  }
  if (r1 != 1)
    not_coprime();
  return static_cast<uint32_t>(s1);
}

// The current batch's, and one other set of primes for callers that name their own.
BatchCrt &batch_crt() {
  static BatchCrt g;
  return g;
}

const BatchCrt &crt_for(const uint32_t *primes, uint32_t k) {
  if (batch_crt().same(primes, k))
    return batch_crt();
  static BatchCrt other;
  if (!other.same(primes, k))
    other.build(primes, k);
  return other;
}

// Image of the residues of the current batch, in [0, M).
void batch_image(ScratchInt &x, const uint32_t *residues) {
  const BatchCrt &g = batch_crt();
  assert(g.same(valid_Primes, valid_number_of_primes));
  g.image(x, residues);
}

// Inverse of p_i's cofactor modulo p_i.
uint32_t cofactor_inverse(const uint32_t *primes, uint32_t k, uint32_t i) {
  const uint64_t p = primes[i];
  uint64_t r = 1 % p;
  for (uint32_t j = 0; j < k; ++j)
    if (j != i)
      r = r * (primes[j] % p) % p;
  return inverse_word(r, p);
}

void product_into(ScratchInt &r, const uint32_t *primes, uint32_t a, uint32_t b) {
  zset_ui(r, 1);
  for (uint32_t j = a; j < b; ++j)
    zmul_ui(r, r, primes[j]);
}

// Constants of node [lo, hi) whose sibling is [slo, shi), then of its subtrees, in pre-order.
void build_node(const uint32_t *primes, const uint32_t *inverses, uint32_t lo, uint32_t hi, uint32_t slo,
                uint32_t shi, INT *out, uint32_t &idx) {
  ScratchInt &c = work().tmp;
  product_into(c, primes, slo, shi);
  if (hi - lo == 1)
    zmul_ui(c, c, inverses[lo]);
  out[idx++] = zone_INT(c);
  if (hi - lo == 1)
    return;
  const uint32_t h = (hi - lo) / 2;
  build_node(primes, inverses, lo, lo + h, lo + h, hi, out, idx);
  build_node(primes, inverses, lo + h, hi, lo, lo + h, out, idx);
}

void init_Chinese_cstes(const uint32_t *primes, uint32_t k) {
  chinese_cstes = static_cast<INT *>(xmalloc_aligned(2 * uint64_t{k} * sizeof(INT), 5, 16));
  if (k < 2)
    return;
  std::vector<uint32_t> inverses(k);
  for (uint32_t i = 0; i < k; ++i)
    inverses[i] = cofactor_inverse(primes, k, i);
  uint32_t idx = 0;
  const uint32_t h = k / 2;
  build_node(primes, inverses.data(), 0, h, h, k, chinese_cstes, idx);
  build_node(primes, inverses.data(), h, k, 0, h, chinese_cstes, idx);
  assert(idx == 2 * k - 2);
}

// Old modulus M of a merge into modulus (= M P, P the batch's product), with M^-1 mod P; kept while the
// modulus stays.
void merge_context(mpz_srcptr modulus) {
  Work &w = work();
  if (mpz_cmp(w.merge_modulus, modulus) == 0 && mpz_sgn(w.merge_modulus) != 0)
    return;
  zset(w.merge_modulus, modulus);
  zdivexact(w.old_modulus, modulus, &NQ(product_of_primes));
  const BatchCrt &g = batch_crt();
  w.old_inverse.reserve(g.np + 1);
  if (mpz_invert(w.old_inverse, w.old_modulus, &NQ(product_of_primes)) == 0)
    not_coprime();
  const size_t n = limbs_of(w.old_inverse);
  std::fill(w.old_inverse->_mp_d + n, w.old_inverse->_mp_d + g.np, mp_limb_t{0});
  w.old_inverse_r.reserve(2 * g.np + 2);
  mpz_mul_2exp(w.old_inverse_r, w.old_inverse, 64 * g.np);
  zmod(w.old_inverse_r, w.old_inverse_r, &NQ(product_of_primes));
  const size_t nr = limbs_of(w.old_inverse_r);
  std::fill(w.old_inverse_r->_mp_d + nr, w.old_inverse_r->_mp_d + g.np, mp_limb_t{0});
  // P is odd (a product of odd primes); each Newton step doubles the bits of the inverse, from 3 bits.
  mp_limb_t inv = g.P[0];
  for (int i = 0; i < 5; ++i)
    inv *= 2 - g.P[0] * inv;
  w.p_inverse = 0 - inv;
}

// out = t R^-1 mod P, R = 2^(64 n), for t of 2n limbs below P R and P odd of n limbs (Montgomery's
// reduction); t is overwritten. Each step clears the low limb of t by a multiple of P and keeps the carry in
// that limb, added in at the end.
void montgomery_reduce(mp_limb_t *out, mp_limb_t *t, const mp_limb_t *P, size_t n, mp_limb_t p_inverse) {
  const mp_size_t sn = static_cast<mp_size_t>(n);
  for (size_t i = 0; i < n; ++i)
    t[i] = mpn_addmul_1(t + i, P, sn, t[i] * p_inverse);
  // Below 2 P: one subtraction at most.
  if (mpn_add_n(out, t + n, t, sn) != 0 || mpn_cmp(out, P, sn) >= 0)
    mpn_sub_n(out, out, P, sn);
}

// Merged image of the residues with old_image into work().merged: with M the old modulus and P the batch's
// product, old + M y with y = (image - old) M^-1 mod P, in [0, M P) when old is in [0, M): products and
// divisions of numbers of P's size only.
void merge(const uint32_t *residues, INT old_image, INT modulus) {
  Work &w = work();
  merge_context(&modulus);
  const BatchCrt &g = batch_crt();
  const size_t np = g.np;
  mpz_srcptr old = &old_image;
  if (mpz_sgn(old) < 0 || mpz_cmp(old, w.old_modulus) >= 0) {
    zmod(w.reduced_old, old, w.old_modulus);
    old = w.reduced_old;
  }
  const size_t no = limbs_of(old), nm = limbs_of(w.old_modulus);
  std::vector<mp_limb_t> &buf = w.limbs;
  const size_t nd = std::max(np, no); // limbs of image, old and |image - old|, zero-padded
  buf.resize((nd + 1) + nd + nd + (nd + np) + (nd + 1) + np);
  mp_limb_t *image = buf.data(), *padded_old = image + nd + 1, *d = padded_old + nd, *product = d + nd,
            *quotient = product + nd + np, *y = quotient + nd + 1;
  g.image_limbs(residues, image);
  std::fill(image + np, image + nd, mp_limb_t{0});
  std::copy(old->_mp_d, old->_mp_d + no, padded_old);
  std::fill(padded_old + no, padded_old + nd, mp_limb_t{0});
  // d = |image - old|; y = d M^-1 mod P, negated when old is the larger: one reduction modulo P in all.
  const int cmp = mpn_cmp(image, padded_old, static_cast<mp_size_t>(nd));
  if (cmp >= 0)
    mpn_sub_n(d, image, padded_old, static_cast<mp_size_t>(nd));
  else
    mpn_sub_n(d, padded_old, image, static_cast<mp_size_t>(nd));
  if (nd == np) {
    // d M^-1 R R^-1: d is below R and M^-1 R mod P below P.
    mpn_mul_n(product, d, w.old_inverse_r->_mp_d, static_cast<mp_size_t>(np));
    montgomery_reduce(y, product, g.P.data(), np, w.p_inverse);
  } else {
    mpn_mul(product, d, static_cast<mp_size_t>(nd), w.old_inverse->_mp_d, static_cast<mp_size_t>(np));
    mpn_tdiv_qr(quotient, y, 0, product, static_cast<mp_size_t>(nd + np), g.P.data(),
                static_cast<mp_size_t>(np));
  }
  if (cmp < 0 && !std::all_of(y, y + np, [](mp_limb_t l) { return l == 0; }))
    mpn_sub_n(y, g.P.data(), y, static_cast<mp_size_t>(np));
  size_t ny = np;
  while (ny > 0 && y[ny - 1] == 0)
    --ny;
  if (ny == 0) {
    zset(w.merged, old);
    return;
  }
  w.merged.reserve(nm + ny + 1);
  mp_limb_t *out = w.merged->_mp_d;
  if (nm >= ny)
    mpn_mul(out, w.old_modulus->_mp_d, static_cast<mp_size_t>(nm), y, static_cast<mp_size_t>(ny));
  else
    mpn_mul(out, y, static_cast<mp_size_t>(ny), w.old_modulus->_mp_d, static_cast<mp_size_t>(nm));
  size_t n = nm + ny;
  if (no != 0) {
    const mp_limb_t carry =
        mpn_add(out, out, static_cast<mp_size_t>(n), old->_mp_d, static_cast<mp_size_t>(no));
    assert(carry == 0);
    (void)carry;
  }
  while (n > 0 && out[n - 1] == 0)
    --n;
  w.merged->_mp_size = static_cast<int>(n);
}

} // namespace lift_detail

#endif

} // namespace NORQ_NS
