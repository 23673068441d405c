// Chinese remaindering and rational reconstruction. Every temporary is a reused GMP integer outside the
// zones; only the values handed back (images, numerators, denominators, constants) are written into the
// current zone, so a caller's mark and sliding release everything else at once.
#include "engine/lifting.h"

#include <bit>
#include <cassert>
#include <memory>
#include <vector>

#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/inputs.h"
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

namespace {

[[noreturn]] void not_coprime() { NQ(Fatal)("(G5) The primes are not coprime"); }

// Temporaries of the reconstruction and of the merging.
struct Work {
  ScratchInt r0, r1, t0, t1, q, e, tmp, num, den, image, merged, lcm, scale;
  ScratchInt bound, bound_modulus; // the value bound of the last modulus reconstruct took one for
  ScratchInt batch_bound;          // the bound compute_bound hands back
  ScratchInt saved_r0, saved_r1, saved_t0, saved_t1; // the state before a block of Euclidean steps
  ScratchInt old_modulus, merge_modulus, reduced_old;
  ScratchInt old_inverse;       // old modulus^-1 mod P, padded to P's limbs
  ScratchInt old_inverse_r;     // the same times R = 2^(64 limbs of P) mod P, padded: a Montgomery factor
  mp_limb_t p_inverse = 0;      // -P^-1 mod 2^64
  std::vector<mp_limb_t> limbs; // the merge's temporaries
  ScratchInt common;            // lcm of the reduced denominators lifted so far in a polynomial
  ScratchInt running;           // the same for the chained acceptance, terms taken first to last
  ScratchInt best_r, best_t, product, chain_limit, chain_modulus;
  ScratchInt pairs_end; // the first pass goes on only while the remainder before a step is above it
  // The steps of the first pass of the chained acceptance, for the cofactors of the second: per step, its
  // kind, a block's matrix or a single step's quotient, and the remainder of a step that can be a pair.
  std::vector<uint8_t> steps;     // step_block, step_single, step_candidate
  std::vector<int64_t> matrices;  // 4 per block
  std::vector<mp_limb_t> numbers; // quotients and candidates, each its size then its limbs
  size_t last_candidate_step = 0;
  bool reduced = false; // the last reconstruction came from the Euclidean steps
};

Work &work() {
  static Work w;
  return w;
}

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

uint32_t abs_limbs(mpz_srcptr v) { return static_cast<uint32_t>(limbs_of(v)); }

bool words_below(mpz_srcptr v, uint32_t b) { return 2 * uint64_t{abs_limbs(v)} < b; }

// out = a x + b y for |a|, |b| < 2^62.
void combine(ScratchInt &out, int64_t a, mpz_srcptr x, int64_t b, mpz_srcptr y) {
  out.reserve(std::max(limbs_of(x), limbs_of(y)) + 2);
  mpz_mul_si(out, x, a);
  if (b >= 0)
    mpz_addmul_ui(out, y, static_cast<unsigned long>(b));
  else
    mpz_submul_ui(out, y, static_cast<unsigned long>(-b));
}

// Bits shift .. shift + 59 of v (v >= 0 below 2^(shift + 60)).
int64_t bits_from(mpz_srcptr v, size_t shift) {
  const size_t n = limbs_of(v), word = shift / 64, off = shift % 64;
  if (word >= n)
    return 0;
  uint64_t x = mpz_getlimbn(v, static_cast<mp_size_t>(word)) >> off;
  if (off != 0 && word + 1 < n)
    x |= mpz_getlimbn(v, static_cast<mp_size_t>(word + 1)) << (64 - off);
  return static_cast<int64_t>(x & ((uint64_t{1} << 60) - 1));
}

// Several Euclidean steps at once on (r0, r1), r0 > r1 > 0, with the cofactors (t0, t1): the quotients
// are found on the leading 60 bits while both bounds of the true quotient agree (Lehmer), and applied as
// one 2 x 2 matrix. A block ends before a quotient of cap or more. False, with nothing changed, when not
// even one step is found that way. Without t0 and t1, the remainders alone.
// out[0 .. n-1] = a u - b v for words a, b and numbers u, v of n limbs, when that is at least 0 and below
// 2^(64 n).
inline void difference_of_multiples(mp_limb_t *out, uint64_t a, const mp_limb_t *u, uint64_t b,
                                    const mp_limb_t *v, size_t n) {
  uint64_t carry = 0, borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned __int128 s = static_cast<unsigned __int128>(a) * u[i] + carry;
    const unsigned __int128 t = static_cast<unsigned __int128>(b) * v[i] + borrow;
    const uint64_t low_s = static_cast<uint64_t>(s), low_t = static_cast<uint64_t>(t);
    out[i] = low_s - low_t;
    carry = static_cast<uint64_t>(s >> 64);
    borrow = static_cast<uint64_t>(t >> 64) + (low_s < low_t);
  }
  assert(carry == borrow);
}

// (r0, r1) = (A r0 + B r1, C r0 + D r1) on limbs, for the matrix of a block of Euclidean steps on
// remainders r0 > r1 >= 0: the entries of a row have opposite signs (a step makes the rows (C, D) and
// (A - q C, B - q D), q >= 0, which keeps the two rows' sign patterns opposite), and both results are
// remainders of the steps, at least 0 and at most r0.
void combine_remainders(ScratchInt &r0, ScratchInt &r1, ScratchInt &x, ScratchInt &y, int64_t A, int64_t B,
                        int64_t C, int64_t D) {
  assert((A >= 0 && B <= 0 && C <= 0 && D >= 0) || (A <= 0 && B >= 0 && C >= 0 && D <= 0));
  const size_t n = limbs_of(r0), n1 = limbs_of(r1);
  r1.reserve(n);
  x.reserve(n);
  y.reserve(n);
  mp_limb_t *u = r0->_mp_d, *v = r1->_mp_d;
  std::fill(v + n1, v + n, mp_limb_t{0});
  const auto row = [&](ScratchInt &out, int64_t first, int64_t second) {
    mp_limb_t *d = out->_mp_d;
    if (second <= 0)
      difference_of_multiples(d, static_cast<uint64_t>(first), u, static_cast<uint64_t>(-second), v, n);
    else
      difference_of_multiples(d, static_cast<uint64_t>(second), v, static_cast<uint64_t>(-first), u, n);
    size_t m = n;
    while (m > 0 && d[m - 1] == 0)
      --m;
    out->_mp_size = static_cast<int>(m);
  };
  row(x, A, B);
  row(y, C, D);
  swap(r0, x);
  swap(r1, y);
}

bool lehmer_steps(ScratchInt &r0, ScratchInt &r1, ScratchInt *t0, ScratchInt *t1, ScratchInt &x,
                  ScratchInt &y, int64_t cap = INT64_MAX, int64_t *matrix = nullptr) {
  const size_t bits = mpz_sizeinbase(r0, 2);
  if (bits <= 64)
    return false;
  const size_t shift = bits - 60;
  int64_t a = bits_from(r0, shift), b = bits_from(r1, shift);
  int64_t A = 1, B = 0, C = 0, D = 1;
  // The true quotient lies between (a + A) / (b + C) and (a + B) / (b + D); the entries stay below 2^60.
  while (b + C > 0 && b + D > 0 && a + A >= 0 && a + B >= 0) {
    const int64_t q = (a + A) / (b + C);
    if (q != (a + B) / (b + D) || q >= cap)
      break;
    int64_t t = A - q * C;
    A = C;
    C = t;
    t = B - q * D;
    B = D;
    D = t;
    t = a - q * b;
    a = b;
    b = t;
  }
  if (B == 0)
    return false;
  if (matrix != nullptr) {
    matrix[0] = A;
    matrix[1] = B;
    matrix[2] = C;
    matrix[3] = D;
  }
  combine_remainders(r0, r1, x, y, A, B, C, D);
  if (t0 == nullptr)
    return true;
  combine(x, A, *t0, B, *t1);
  combine(y, C, *t0, D, *t1);
  swap(*t0, x);
  swap(*t1, y);
  return true;
}

// The step of the extended Euclidean algorithm whose quotient and remainder are in work().q and
// work().e: (r1, e) become the remainders, t0 - q t1 becomes t1, t1 becomes t0.
void next_pair() {
  Work &w = work();
  swap(w.r0, w.r1);
  swap(w.r1, w.e);
  zsubmul(w.t0, w.q, w.t1);
  swap(w.t0, w.t1);
}

// work().num / work().den = r / t with a positive denominator.
void set_fraction(mpz_srcptr r, mpz_srcptr t) {
  Work &w = work();
  zset(w.num, r);
  if (mpz_sgn(t) < 0)
    mpz_neg(w.num, w.num);
  zset(w.den, t);
  mpz_abs(w.den, w.den);
}

// The value bound of m, with its margin (computed once per modulus).
mpz_srcptr value_bound(mpz_srcptr m) {
  Work &w = work();
  if (mpz_cmp(w.bound_modulus, m) != 0) {
    w.bound.reserve(limbs_of(m) / 2 + 2);
    reconstruction_bound(w.bound, m, valid_number_of_primes != 0 ? valid_Primes[0] : 0);
    zset(w.bound_modulus, m);
  }
  return w.bound;
}

// Rational reconstruction of x modulo m (x need not be below m: the image modulo a multiple of m does) by
// the extended Euclidean algorithm, stopped when the remainder falls below the bound (the value B, or
// fewer than words 32-bit words when bound is null). On success work().num / work().den hold the
// fraction, the denominator positive and prime to the numerator.
// Hints are likely denominators: common, the lcm of the reduced denominators of the coefficients lifted
// before in the polynomial, and hint, that of the neighbouring coefficient. When x times one is congruent
// to a numerator below the bound, that is the reconstruction, found without the Euclidean steps (two
// fractions below the bound that are congruent modulo m are equal); its denominator is then the hint, the
// fraction not necessarily reduced, and work().reduced is false.
bool reconstruct(mpz_srcptr x, mpz_srcptr m, mpz_srcptr bound, uint32_t words, bool report,
                 mpz_srcptr hint = nullptr, mpz_srcptr common = nullptr) {
  Work &w = work();
  w.reduced = false;
  // No word bound: the value bound of m.
  if (bound == nullptr && words == 0)
    bound = value_bound(m);
  // Nothing is below a zero bound (the loop would run until the remainder vanished).
  if (bound != nullptr && mpz_sgn(bound) == 0)
    return false;
  auto below = [&](mpz_srcptr v) {
    return bound != nullptr ? mpz_cmpabs(v, bound) < 0 : words_below(v, words);
  };
  // Left unreduced: a hint divides the common denominator of the polynomial, so that denominator, and
  // every coefficient over it, come out as from the reduced fraction.
  auto try_denominator = [&](mpz_srcptr d) {
    if (d == nullptr || mpz_sgn(d) <= 0 || !below(d))
      return false;
    zmul(w.e, x, d);
    zmod(w.r1, w.e, m);
    zsub(w.e, m, w.r1);
    if (mpz_cmp(w.r1, w.e) > 0) // the symmetric residue
      zsub(w.r1, w.r1, m);
    if (!below(w.r1))
      return false;
    zset(w.num, w.r1);
    zset(w.den, d);
    return true;
  };
  if (try_denominator(common) ||
      (hint != nullptr && (common == nullptr || mpz_cmp(hint, common) != 0) && try_denominator(hint)))
    return true;
  w.reduced = true;
  zset(w.r0, m);
  zmod(w.r1, x, m);
  zset_ui(w.t0, 0);
  zset_ui(w.t1, 1);
  if (!(below(w.r1) && below(w.t1))) {
    // Steps by blocks while the block ends above the bound; the block that would cross it is taken back
    // and done one step at a time, so that the loop below stops at the first remainder under the bound.
    while (!below(w.r1) && mpz_sgn(w.r1) != 0) {
      zset(w.saved_r0, w.r0);
      zset(w.saved_r1, w.r1);
      zset(w.saved_t0, w.t0);
      zset(w.saved_t1, w.t1);
      if (!lehmer_steps(w.r0, w.r1, &w.t0, &w.t1, w.e, w.q))
        break;
      if (below(w.r1) || mpz_sgn(w.r1) == 0) {
        swap(w.r0, w.saved_r0);
        swap(w.r1, w.saved_r1);
        swap(w.t0, w.saved_t0);
        swap(w.t1, w.saved_t1);
        break;
      }
    }
    do {
      if (mpz_sgn(w.r1) == 0)
        not_coprime();
      ztdiv_qr(w.q, w.e, w.r0, w.r1);
      next_pair();
    } while (!below(w.r1));
    if (!below(w.t1)) {
      if (report && bound != nullptr && !NQ(want_small) && !NQ(want_quiet))
        NQ(Output)
      ("Bad convergence v2= %f v3=%f b=%f\n", NQ(estime_log_INT)(*w.t1.get()),
       NQ(estime_log_INT)(*w.r1.get()), NQ(estime_log_INT)(*bound));
      return false;
    }
  }
  set_fraction(w.r1, w.t1);
  zgcd(w.tmp, w.num, w.den);
  if (mpz_cmp_ui(w.tmp, 1) != 0) {
    zdivexact(w.q, w.num, w.tmp);
    swap(w.num, w.q);
    zdivexact(w.q, w.den, w.tmp);
    swap(w.den, w.q);
  }
  return true;
}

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

// Images and fractions of the polynomial being lifted, outside the zones and reused from call to call: the
// zone receives only what a call hands back (the lifted coefficients, or the images when a term does not
// lift), each value once.
struct PolyStore {
  std::vector<mp_limb_t> limbs;
  std::vector<INT> images, nums, dens; // their limbs lie in limbs
  size_t room = 0;                     // limbs of a value

  PolyStore &start(uint32_t n, size_t value_limbs) {
    room = value_limbs;
    // The only place that may move the limbs: no record points into them yet.
    limbs.resize(3 * uint64_t{n} * room);
    images.resize(n);
    nums.resize(n);
    dens.resize(n);
    return *this;
  }
  // Record i of kind 0 (image), 1 (numerator) or 2 (denominator) set to v, which has at most room limbs.
  void put(uint32_t i, int kind, mpz_srcptr v) {
    INT &r = (kind == 0 ? images : kind == 1 ? nums : dens)[i];
    mp_limb_t *d = &limbs[(3 * uint64_t{i} + static_cast<uint64_t>(kind)) * room];
    const size_t n = limbs_of(v);
    assert(n <= room);
    std::copy(v->_mp_d, v->_mp_d + n, d);
    r._mp_d = d;
    r._mp_size = v->_mp_size;
    r._mp_alloc = static_cast<int>(room);
  }
  // The call's result into the zones: coefficients over their common denominator L, or the images.
  int finish(INT *L, INT *coeffs, uint32_t n, bool lifted, LiftedInto into) {
    if (!lifted) {
      for (uint32_t t = 0; t < n; ++t)
        coeffs[t] = zone_INT(&images[t]);
      return 0;
    }
    to_common_denominator(L, coeffs, nums.data(), dens.data(), n, into == LiftedInto::zone3);
    return 1;
  }
};

PolyStore &poly_store() {
  static PolyStore s;
  return s;
}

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

// The chained acceptance. The denominators of a basis element over the rationals mostly form a chain of
// divisors along its terms, the leading term's the smallest; with d the lcm of the denominators of the
// terms before, d times a coefficient needs only the bits of its numerator and of the factor its
// denominator adds, where the symmetric bound asks for twice the larger of numerator and denominator.
// A term is accepted when a fraction r / t congruent to d x modulo m has |r| |t| below m / 2^(margin + 1):
// a value that reconstructs to nothing meets that with a probability of about 2^-margin ln m, and then
// mostly only to fail the terms after it, since its false factor enters d. Only callers that check the
// polynomials against primes left out of their reconstruction take it.

enum : uint8_t { step_block, step_single, step_candidate };

// Appends a nonnegative number of n limbs to the log of the first pass.
void log_number(const mp_limb_t *limbs, size_t n) {
  std::vector<mp_limb_t> &log = work().numbers;
  log.push_back(n);
  log.insert(log.end(), limbs, limbs + n);
}

// A single step of the first pass, of quotient q, at remainder r1 when it can be a pair.
void log_single(const mp_limb_t *q, size_t nq, const mp_limb_t *r1, size_t n1, bool candidate) {
  Work &w = work();
  if (candidate)
    w.last_candidate_step = w.steps.size();
  w.steps.push_back(candidate ? step_candidate : step_single);
  log_number(q, nq);
  if (candidate)
    log_number(r1, n1);
}

// The end of the first pass on remainders below 2^64, in words: r0 > r1 > 0, r0 above end (the first pass's
// pairs_end). Whether a step can be a pair.
bool word_candidates(uint64_t r0, uint64_t r1, size_t m_bits, mpz_srcptr limit, uint64_t end) {
  constexpr uint64_t cap = uint64_t{1} << chain_margin;
  const size_t limit_bits = mpz_sizeinbase(limit, 2);
  // A remainder below 2^64 is below a limit of more than one limb.
  const uint64_t below = limbs_of(limit) > 1 ? UINT64_MAX : mpz_getlimbn(limit, 0);
  const bool any_below = limbs_of(limit) > 1;
  bool any = false;
  while (r1 != 0 && static_cast<size_t>(std::bit_width(r0)) + limit_bits + 2 > m_bits && r0 > end) {
    const uint64_t q = r0 / r1, e = r0 % r1;
    const bool candidate = q >= cap && (any_below || r1 < below);
    any = any || candidate;
    if (candidate)
      end = std::max(end, q / 2);
    log_single(&q, 1, &r1, 1, candidate);
    r0 = r1;
    r1 = e;
  }
  return any;
}

// The fraction r / t with the least |r| |t| among the remainders r and cofactors t of the extended
// Euclidean algorithm on (m, y), 0 <= y < m, into work().num / work().den (den = |t| > 0, coprime to num),
// when that product is below the limit. The least product comes just before the largest quotient, and a
// pair below the limit comes before a quotient of at least 2^(margin + 1) - 2: blocks of smaller
// quotients are taken whole, and the steps stop once |t| reaches the limit, which no later pair can be
// below.
//
// The cofactors cost as much as the remainders, and the pairs that can be taken are rare (a large quotient)
// and mostly come early: a first pass on the remainders alone finds the last step that can be one, with
// |t_j| > m / (2 r_(j-1)) (from r_(j-1) |t_j| + r_j |t_(j-1)| = m) for its end, and logs its steps; the
// cofactors then follow the logged steps alone, up to that last step.
//
// A pair (r_i, t_i) found after the quotient q = floor(r_(i-1) / r_i) has a product of at most
// r_i m / r_(i-1), and a later pair (r_j, t_j) one of at least |t_j| >= m / (2 r_(j-1)): the later one is
// smaller only when r_(j-1) > r_(i-1) / (2 r_i), that is above floor(q / 2). The first pass ends there.
bool least_product_pair(mpz_srcptr y, mpz_srcptr m, mpz_srcptr limit) {
  Work &w = work();
  constexpr int64_t cap = int64_t{1} << chain_margin;
  const size_t m_bits = mpz_sizeinbase(m, 2), limit_bits = mpz_sizeinbase(limit, 2);
  zset(w.r0, m);
  zset(w.r1, y);
  zset_ui(w.pairs_end, 0);
  w.steps.clear();
  w.matrices.clear();
  w.numbers.clear();
  bool any = false;
  // Past this point |t1| >= m / (2 r0) >= limit.
  while (mpz_sgn(w.r1) != 0 && mpz_sizeinbase(w.r0, 2) + limit_bits + 2 > m_bits &&
         mpz_cmp(w.r0, w.pairs_end) > 0) {
    if (limbs_of(w.r0) == 1) {
      // pairs_end is below r0 here, one limb at most.
      any = word_candidates(mpz_getlimbn(w.r0, 0), mpz_getlimbn(w.r1, 0), m_bits, limit,
                            mpz_getlimbn(w.pairs_end, 0)) ||
            any;
      break;
    }
    int64_t matrix[4];
    if (lehmer_steps(w.r0, w.r1, nullptr, nullptr, w.e, w.q, cap, matrix)) {
      w.steps.push_back(step_block);
      w.matrices.insert(w.matrices.end(), matrix, matrix + 4);
      continue;
    }
    ztdiv_qr(w.q, w.e, w.r0, w.r1);
    const bool candidate = mpz_cmp_ui(w.q, static_cast<unsigned long>(cap)) >= 0 && mpz_cmp(w.r1, limit) < 0;
    any = any || candidate;
    if (candidate) {
      zfdiv_q_2exp(w.product, w.q, 1);
      if (mpz_cmp(w.product, w.pairs_end) > 0)
        swap(w.pairs_end, w.product);
    }
    log_single(w.q->_mp_d, limbs_of(w.q), w.r1->_mp_d, limbs_of(w.r1), candidate);
    swap(w.r0, w.r1);
    swap(w.r1, w.e);
  }
  if (!any)
    return false;
  // The second pass takes the cofactors along the logged steps, up to the last one that can be a pair or
  // until they reach the limit, with the remainders of the first pass.
  zset_ui(w.t0, 0);
  zset_ui(w.t1, 1);
  bool found = false;
  const auto number = [&w](size_t &at) {
    __mpz_struct v;
    const size_t n = w.numbers[at];
    mpz_roinit_n(&v, &w.numbers[at + 1], static_cast<mp_size_t>(n));
    at += n + 1;
    return v;
  };
  size_t at = 0;
  const int64_t *matrix = w.matrices.data();
  for (size_t i = 0; i <= w.last_candidate_step && mpz_cmpabs(w.t1, limit) < 0; ++i) {
    if (w.steps[i] == step_block) {
      combine(w.e, matrix[0], w.t0, matrix[1], w.t1);
      combine(w.q, matrix[2], w.t0, matrix[3], w.t1);
      swap(w.t0, w.e);
      swap(w.t1, w.q);
      matrix += 4;
      continue;
    }
    const __mpz_struct q = number(at);
    if (w.steps[i] == step_candidate) {
      const __mpz_struct r1 = number(at);
      zmul(w.product, &r1, w.t1);
      mpz_abs(w.product, w.product);
      if (mpz_cmp(w.product, limit) < 0 && (!found || mpz_cmp(w.product, w.tmp) < 0)) {
        found = true;
        swap(w.tmp, w.product);
        zset(w.best_r, &r1);
        zset(w.best_t, w.t1);
      }
    }
    zsubmul(w.t0, &q, w.t1);
    swap(w.t0, w.t1);
  }
  if (!found)
    return false;
  zgcd(w.tmp, w.best_r, w.best_t);
  if (mpz_cmp_ui(w.tmp, 1) != 0)
    return false;
  set_fraction(w.best_r, w.best_t);
  return true;
}

// Term t of the chained acceptance from its image x modulo m, the terms before it accepted with the lcm
// of their denominators in work().running: the fraction into the store, over that lcm (updated); false
// when the term is not accepted.
bool chain_term(mpz_srcptr x, mpz_srcptr m, PolyStore &store, uint32_t t) {
  Work &w = work();
  if (mpz_cmp(w.chain_modulus, m) != 0) {
    zfdiv_q_2exp(w.chain_limit, m, chain_margin + 1);
    zset(w.chain_modulus, m);
  }
  // y = d x, its symmetric residue first: a term whose denominator divides d needs no Euclidean step.
  if (mpz_cmp_ui(w.running, 1) == 0 && mpz_sgn(x) >= 0 && mpz_cmp(x, m) < 0) {
    zset(w.image, x);
  } else {
    zmul(w.e, x, w.running);
    zmod(w.image, w.e, m);
  }
  zsub(w.e, m, w.image);
  if (mpz_cmpabs(w.image, w.chain_limit) < 0 || mpz_cmpabs(w.e, w.chain_limit) < 0) {
    if (mpz_cmpabs(w.image, w.chain_limit) >= 0)
      mpz_neg(w.image, w.e);
    store.put(t, 1, w.image);
    store.put(t, 2, w.running);
    return true;
  }
  if (!least_product_pair(w.image, m, w.chain_limit))
    return false;
  // d times the coefficient is num / den in lowest terms, so d den is the lcm with the coefficient's
  // denominator; a common denominator beyond the store's room is given up.
  zmul(w.tmp, w.running, w.den);
  if (limbs_of(w.tmp) > store.room)
    return false;
  swap(w.running, w.tmp);
  store.put(t, 1, w.num);
  store.put(t, 2, w.running);
  return true;
}

// The chained acceptance of the n images in the store, modulo m, from the first term.
bool chain_poly(mpz_srcptr m, PolyStore &store, uint32_t n) {
  zset_ui(work().running, 1);
  for (uint32_t t = 0; t < n; ++t)
    if (!chain_term(&store.images[t], m, store, t))
      return false;
  return true;
}

void set_zero_one(INT *num, INT *den) {
  *num = NQ(cINT_Dom)(0);
  *den = NQ(cINT_Dom)(1);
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
