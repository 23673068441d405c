// Rational reconstruction for the lifting: see lifting_reconstruct.h.
#include "engine/lifting_reconstruct.h"

#include "engine/inputs.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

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
                  ScratchInt &y, int64_t cap, int64_t *matrix) {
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
bool reconstruct(mpz_srcptr x, mpz_srcptr m, mpz_srcptr bound, uint32_t words, bool report, mpz_srcptr hint,
                 mpz_srcptr common) {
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

} // namespace lift_detail

#endif

} // namespace NORQ_NS
