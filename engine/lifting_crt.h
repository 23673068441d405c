// Chinese remaindering for the lifting: the image of a batch's residues on limbs, the tree constants of
// the batch, and the merging of a new batch into the images of earlier ones.
#pragma once

#include "engine/lifting_state.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

// ---- word arithmetic modulo a prime p < 2^32 ----

// x w mod p for x < 2^32 and w < p, with shoup = floor(w 2^32 / p): the estimate is the quotient or one
// below it.
inline uint32_t mul_shoup(uint64_t x, uint64_t w, uint64_t shoup, uint64_t p) {
  const uint64_t q = (x * shoup) >> 32;
  const uint64_t r = x * w - q * p;
  return static_cast<uint32_t>(r >= p ? r - p : r);
}

inline uint32_t shoup_of(uint32_t w, uint32_t p) { return static_cast<uint32_t>((uint64_t{w} << 32) / p); }

// a^-1 mod p by the extended Euclidean algorithm on words; a not prime to p is fatal.
uint32_t inverse_word(uint64_t a, uint64_t p);

// Chinese remaindering over k primes of product P as the sum of e_j Q_j, Q_j = P / p_j and
// e_j = r_j (Q_j^-1 mod p_j) mod p_j, on limbs: the sum is taken limb by limb, each limb of the Q_j times
// the words e_j added up in 128 bits, less q P for the quotient q of the sum by P, found in floating point
// from the e_j / p_j or one less, and P once more when that was one less.
struct BatchCrt {
  uint32_t k = 0;
  size_t np = 1; // limbs of P
  std::vector<uint32_t> primes;
  std::vector<mp_limb_t> P; // np limbs
  // Limb i of Q_j at i k + j, Q_j padded to np limbs: a limb of the sum reads its row in order.
  std::vector<mp_limb_t> cofactor_limbs;
  // (Q_j mod p_j)^-1 mod p_j with their Shoup constants
  std::vector<uint32_t> inv, inv_shoup;
  // 1 / p_j: the sum of the e_j Q_j over P is the sum of the e_j / p_j.
  std::vector<double> reciprocal;
  // 2^(64 np) - P on np limbs: q times it added to the sum takes q P off it and puts q on the top limb.
  std::vector<mp_limb_t> complement;
  mutable std::vector<uint32_t> e; // the words e_j of the image being taken

  bool same(const uint32_t *ps, uint32_t n) const { return n == k && std::equal(ps, ps + n, primes.begin()); }

  void build(const uint32_t *ps, uint32_t n) {
    k = n;
    primes.assign(ps, ps + n);
    ScratchInt &m = work().tmp;
    zset_ui(m, 1);
    for (uint32_t j = 0; j < n; ++j)
      zmul_ui(m, m, ps[j]);
    np = limbs_of(m);
    P.assign(m->_mp_d, m->_mp_d + np);
    complement.assign(np, 0);
    mpn_neg(complement.data(), P.data(), static_cast<mp_size_t>(np));
    reciprocal.resize(n);
    for (uint32_t j = 0; j < n; ++j)
      reciprocal[j] = 1.0 / ps[j];
    cofactor_limbs.assign(uint64_t{n} * np, 0);
    inv.resize(n);
    inv_shoup.resize(n);
    e.resize(n);
    for (Weights &s : scaled)
      zset_ui(s.d, 0);
    ScratchInt &q = work().q;
    for (uint32_t j = 0; j < n; ++j) {
      q.reserve(np + 1);
      mpz_divexact_ui(q, m, ps[j]);
      for (size_t i = 0; i < limbs_of(q); ++i)
        cofactor_limbs[i * n + j] = q->_mp_d[i];
      inv[j] = inverse_word(mpz_fdiv_ui(q, ps[j]), ps[j]);
      inv_shoup[j] = shoup_of(inv[j], ps[j]);
    }
  }

  // The image of the residues times d is the sum over the residues times the weights
  // (d mod p_j) (Q_j^-1 mod p_j) mod p_j: the weights of the last two d asked for are kept.
  struct Weights {
    ScratchInt d; // zero: none
    std::vector<uint32_t> w, shoup;
  };
  mutable Weights scaled[2];
  mutable unsigned last_scaled = 0;

  const Weights &weights_for(mpz_srcptr d) const {
    for (unsigned i = 0; i < 2; ++i)
      if (mpz_cmp(scaled[i].d, d) == 0 && mpz_sgn(d) != 0)
        return scaled[i];
    last_scaled ^= 1;
    Weights &s = scaled[last_scaled];
    zset(s.d, d);
    s.w.resize(k);
    s.shoup.resize(k);
    for (uint32_t j = 0; j < k; ++j) {
      const uint32_t p = primes[j];
      s.w[j] = mul_shoup(static_cast<uint32_t>(mpz_fdiv_ui(d, p)), inv[j], inv_shoup[j], p);
      s.shoup[j] = shoup_of(s.w[j], p);
    }
    return s;
  }

  // Image of the residues (any words), each read as residue(j), times the weights, into out[0 .. np-1],
  // in [0, P).
  template <class Residues>
  void weighted_limbs(Residues residue, const uint32_t *weight, const uint32_t *shoup, mp_limb_t *out) const {
    for (uint32_t j = 0; j < k; ++j) {
      const uint32_t p = primes[j];
      const uint32_t x = residue(j);
      const uint32_t r = x >= p ? x % p : x;
      e[j] = mul_shoup(r, weight[j], shoup[j], p);
    }
    // The quotient of the sum by P, or one less: the floating sum is within k^2 2^-53 < 2^-20 of the sum of
    // the e_j / p_j (k is at most the 40000 primes of the table).
    double s = 0;
    for (uint32_t j = 0; j < k; ++j)
      s += e[j] * reciprocal[j];
    const mp_limb_t q = s > 0x1p-20 ? static_cast<mp_limb_t>(s - 0x1p-20) : 0;
    // Each product is below 2^96 and a limb's sum below k 2^96 + 2^64 k 2^32: 128 bits hold it. The sum
    // less q P is below 2 P.
    unsigned __int128 carry = 0;
    const mp_limb_t *row = cofactor_limbs.data();
    for (size_t i = 0; i < np; ++i, row += k) {
      unsigned __int128 even = carry + static_cast<unsigned __int128>(q) * complement[i], odd = 0;
      uint32_t j = 0;
      for (; j + 1 < k; j += 2) {
        even += static_cast<unsigned __int128>(e[j]) * row[j];
        odd += static_cast<unsigned __int128>(e[j + 1]) * row[j + 1];
      }
      if (j < k)
        even += static_cast<unsigned __int128>(e[j]) * row[j];
      const unsigned __int128 sum = even + odd;
      out[i] = static_cast<mp_limb_t>(sum);
      carry = sum >> 64;
    }
    out[np] = static_cast<mp_limb_t>(carry) - q;
    if (out[np] != 0 || mpn_cmp(out, P.data(), static_cast<mp_size_t>(np)) >= 0)
      out[np] -= mpn_sub_n(out, out, P.data(), static_cast<mp_size_t>(np));
  }

  // Image of the residues (any words) into out[0 .. np-1], in [0, P).
  void image_limbs(const uint32_t *residues, mp_limb_t *out) const {
    weighted_limbs([residues](uint32_t j) { return residues[j]; }, inv.data(), inv_shoup.data(), out);
  }

  // Image of term t of one residue array per prime, times d when d is not null.
  void term_image(ScratchInt &x, uint32_t *const *arrays, uint32_t t, const Weights *d = nullptr) const {
    x.reserve(np + 2);
    const auto residue = [arrays, t](uint32_t j) { return arrays[j][t]; };
    if (d == nullptr)
      weighted_limbs(residue, inv.data(), inv_shoup.data(), x->_mp_d);
    else
      weighted_limbs(residue, d->w.data(), d->shoup.data(), x->_mp_d);
    normalize(x);
  }

  void image(ScratchInt &x, const uint32_t *residues) const {
    x.reserve(np + 2);
    image_limbs(residues, x->_mp_d);
    normalize(x);
  }

  void normalize(ScratchInt &x) const {
    size_t n = np;
    while (n > 0 && x->_mp_d[n - 1] == 0)
      --n;
    x->_mp_size = static_cast<int>(n);
  }
};

// The current batch's, and one other set of primes for callers that name their own.
BatchCrt &batch_crt();
const BatchCrt &crt_for(const uint32_t *primes, uint32_t k);
// Image of the residues of the current batch, in [0, M).
void batch_image(ScratchInt &x, const uint32_t *residues);

void product_into(ScratchInt &r, const uint32_t *primes, uint32_t a, uint32_t b);
void init_Chinese_cstes(const uint32_t *primes, uint32_t k);
// Old modulus M of a merge into modulus (= M P, P the batch's product), with M^-1 mod P; kept while the
// modulus stays.
void merge_context(mpz_srcptr modulus);
// Merged image of the residues with old_image into work().merged (see the definition).
void merge(const uint32_t *residues, INT old_image, INT modulus);

} // namespace lift_detail

#endif

} // namespace NORQ_NS
