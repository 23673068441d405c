// Univariate polynomials modulo one word prime p < 2^32, and the exact wide accumulation that every sum
// of residue products of the word-prime code goes through.
//
// A polynomial is an array w of reduced residues (w[i] the coefficient of x^i) with a signed degree,
// -1 for zero; the caller owns the array and gives it room for the largest degree a routine writes.
// The current prime and the inverse flag are process-wide state of this namespace.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace pelk::word_prime {

// ---- Process-wide state -------------------------------------------------------------------------------

// The prime as handed over by the caller of the sparse FGLM or of the Wiedemann code.
extern uint32_t *Table_Primes;
// The prime every modular operation reads; copied from Table_Primes by init_wiedemann.
extern uint32_t *modulo;
// 1 until an inverse of zero is asked for; while 0 the callers of INV_2args skip the inversion and
// their results mean nothing.
extern int modulo_ok;
// Name of the last variable, used by display_poly (null: the lowest-first form).
extern const char *w_lvars;

inline uint32_t prime() { return *modulo; }

// ---- Exact sums of products -----------------------------------------------------------------------------

// Sum of 64-bit products held exactly in three 32-bit words: the low 64 bits (low and middle word)
// and the count of carries out of them. Up to 2^32 products can be added before the count wraps.
struct Acc96 {
  uint64_t low = 0;
  uint32_t carry = 0;

  void add(uint64_t product) {
    low += product;
    carry += low < product;
  }
  void add(uint32_t a, uint32_t b) { add(uint64_t{a} * b); }
};

// The prime with its reciprocal floor((2^64 - 1) / p): reductions of 64-bit values by one high
// multiplication and at most three subtractions instead of a division.
struct Modulus {
  uint32_t p;
  uint64_t magic;

  explicit Modulus(uint32_t prime) : p(prime), magic(~uint64_t{0} / prime) {}

  uint32_t of64(uint64_t a) const {
    // The quotient estimate is short of the true quotient by at most 2, so r < 3p < 2^34.
    const auto q = static_cast<uint64_t>((static_cast<unsigned __int128>(a) * magic) >> 64);
    uint64_t r = a - q * p;
    r = r >= p ? r - p : r;
    r = r >= p ? r - p : r;
    return static_cast<uint32_t>(r);
  }
  // (carry * 2^64 + low) mod p.
  uint32_t of96(uint64_t low, uint32_t carry) const {
    if (carry == 0)
      return of64(low);
    const uint64_t high = of64((uint64_t{carry} << 32) | (low >> 32));
    return of64((high << 32) | (low & 0xffffffffu));
  }
  uint32_t of(const Acc96 &a) const { return of96(a.low, a.carry); }
};

inline uint32_t reduce96(uint64_t low, uint32_t carry, uint32_t p) { return Modulus(p).of96(low, carry); }
inline uint32_t reduce(const Acc96 &a, uint32_t p) { return reduce96(a.low, a.carry, p); }

// ---- Residues ------------------------------------------------------------------------------------------

inline uint32_t NEG(uint32_t a, uint32_t p) { return a == 0 ? 0 : p - a; }
inline uint32_t mul_mod(uint32_t a, uint32_t b, uint32_t p) {
  return static_cast<uint32_t>(uint64_t{a} * b % p);
}
inline uint32_t add_mod(uint32_t a, uint32_t b, uint32_t p) {
  const uint64_t s = uint64_t{a} + b;
  return static_cast<uint32_t>(s >= p ? s - p : s);
}
inline uint32_t sub_mod(uint32_t a, uint32_t b, uint32_t p) { return a >= b ? a - b : a + (p - b); }

// Multiplication by a fixed residue w < p through its scaled reciprocal floor(w 2^32 / p): for any
// b < 2^32 the product b w modulo p, up to one p too many, by two multiplications and no division.
struct FixedFactor {
  uint32_t w = 0, scaled = 0;

  FixedFactor() = default;
  FixedFactor(uint32_t factor, uint32_t p)
      : w(factor), scaled(static_cast<uint32_t>((uint64_t{factor} << 32) / p)) {}
  // In [0, 2p); the wrapping subtraction is exact because the true difference lies there.
  uint64_t times(uint32_t b, uint32_t p) const {
    return uint64_t{b} * w - ((uint64_t{b} * scaled) >> 32) * p;
  }
  uint32_t times_reduced(uint32_t b, uint32_t p) const {
    const uint64_t t = times(b, p);
    return static_cast<uint32_t>(t >= p ? t - p : t);
  }
};

// Inverse of a modulo p; for a = 0 reports the factor, clears modulo_ok and returns 0.
uint32_t INV_2args(uint32_t a, uint32_t p);
// The inverse of a, or 0 without a call while modulo_ok is 0.
inline uint32_t checked_inverse(uint32_t a, uint32_t p) { return modulo_ok ? INV_2args(a, p) : 0; }

// ---- Dot products -----------------------------------------------------------------------------------

// sum a[i] * b[i] over i < n, reduced once. The kernel is chosen at first use from what the processor
// offers; every kernel gives the exact sum.
uint32_t dot_mod(const uint32_t *a, const uint32_t *b, size_t n, uint32_t p);
// Widest kernel dot_mod may choose: 0 plain, 1 up to AVX2, 2 up to AVX-512, 3 up to AVX-512 with
// VNNI (default). For tests.
extern int dot_kernel_limit;
// Forget the kernel chosen so far (after changing dot_kernel_limit).
void reset_dot_kernel();

// A residue as the signed value of least magnitude in its class, at most (p - 1) / 2 < 2^31 in
// magnitude: a product of two is below 2^62 in magnitude, a sum of two such products fits 64 bits.
inline int32_t balanced(uint32_t x, uint32_t p) { return static_cast<int32_t>(x > (p - 1) / 2 ? x - p : x); }
// out[i] = balanced(in[i], p) for i < n.
void balance(int32_t *out, const uint32_t *in, size_t n, uint32_t p);

// What block_residues needs of an odd p < 2^32 to reduce without division: p^-1 modulo 2^32 for
// Montgomery reductions, and 2^32, 2^64, 2^96 modulo p. The even prime 2 has no inverse: its sums are
// taken whole (see block_residues).
struct SumModulus {
  uint32_t p, inverse, r32, r64, r96;

  explicit SumModulus(uint32_t prime) : p(prime), inverse(prime) {
    assert(p > 1);
    // Each Newton step doubles the low bits of the inverse that are right; p^-1 = p modulo 8.
    for (int i = 0; i < 4; ++i)
      inverse *= 2 - p * inverse;
    r32 = static_cast<uint32_t>((uint64_t{1} << 32) % p);
    const auto r64_wide = (static_cast<unsigned __int128>(1) << 64) % p;
    r64 = static_cast<uint32_t>(r64_wide);
    r96 = static_cast<uint32_t>((r64_wide << 32) % p);
  }
};

// Residues of sums of products over blocks of 16 rows, on the widest kernel dot_mod may choose. Column
// j of block b starts at blocks + b block_step + j column_step and holds the balanced entries of the
// block's 16 rows in order; row t of block b is multiplied by the balanced src[0 .. D - 1] and its sum
// modulo p left in out[16 b + block_slot(t)]. Exact for any D.
void block_residues(const int32_t *blocks, size_t count, ptrdiff_t block_step, ptrdiff_t column_step,
                    const int32_t *src, size_t D, const SumModulus &mod, uint32_t *out);
inline size_t block_slot(size_t t) { return t % 2 * 8 + t / 2; }

// ---- Polynomials ------------------------------------------------------------------------------------

// w[i] = s * w[i] for i <= d.
void scal_pol_d(uint32_t *w, int d, const uint32_t *s);
// P = P + s * x^k * Q; *dP follows the degree rule (a cancelled top is rescanned only from k up).
void comb_lin(uint32_t *P, const uint32_t *Q, int k, const uint32_t *s, int *dP, int dQ);
// comb_lin with k = 0; returns the new degree.
int combi_lin(uint32_t *P, int dP, const uint32_t *s, const uint32_t *Q, int dQ);
// w = x * w; returns d + 1.
int shift_X(uint32_t *w, int d);
// Largest i <= d with w[i] != 0, -1 if none.
int pol_degree(const uint32_t *w, int d);
// Reverses w[0 .. d] in place; returns the degree of the result (-1 and nothing done for d < 0).
int reverse(uint32_t *w, int d);
void fill_poly(uint32_t *dst, const uint32_t *src, int d);
inline void recopier(uint32_t *dst, const uint32_t *src, int d) { fill_poly(dst, src, d); }
// out[i] = coefficient of x^i in P * Q for i < b, each by one exact accumulation; *dOut its degree.
void mul_tronquer(uint32_t *out, int *dOut, const uint32_t *P, int dP, const uint32_t *Q, int dQ, int b);
// One Euclid step with its Bezout cofactor: (A, B, U0, U1) becomes (B, A rem B, U1, U0 - (A quo B) U1).
// The arrays of A and B need room for max(dA, dB) + 1 entries, those of U0 and U1 for the cofactor
// degrees reached.
void quo2(uint32_t *A, int *dA, uint32_t *B, int *dB, uint32_t *U0, int *dU0, uint32_t *U1, int *dU1);
// quo2 for a quotient of degree one (dB >= 0, dA = dB + 1), the new remainder written to R and the new
// cofactor to V (room as quo2 needs over B and U1) while A, B, U0 and U1 are left as they were: the next
// step reads B, R, U1 and V as its A, B, U0 and U1, and no array is copied.
void quo2_linear_to(const uint32_t *A, int *dA, const uint32_t *B, int *dB, uint32_t *R, const uint32_t *U0,
                    int *dU0, const uint32_t *U1, int *dU1, uint32_t *V);
// Extended Euclid on A and B until the remainder's degree is at most stop: A's array receives that
// remainder, B's array the cofactor U with U * B = remainder modulo A (B needs dA + 1 entries).
void egcd(uint32_t *A, int *dA, uint32_t *B, int *dB, int stop);
// Euclid to the end: A's array receives the last nonzero remainder (not monic), B's array the last
// cofactor, a constant multiple of A / gcd(A, B) (B needs dA + 1 entries).
void gcd(uint32_t *A, int *dA, uint32_t *B, int *dB);
// Square-free part of f (degree n), not monic; returns its degree.
int new_sqr_free(uint32_t *f, int n);
// Monic square-free part of f; sets *flag to 1 when the degree went down. The third argument is not read.
int sqr_free(uint32_t *f, int n, int unused, int *flag);
// Remainder of P by the monic F (F[dF] = 1) into out (dF entries); returns its degree.
int rem(const uint32_t *P, int dP, const uint32_t *F, int dF, uint32_t *out);
// rem into P itself.
int rem_d(uint32_t *P, int dP, const uint32_t *F, int dF);
// Prints the m coefficients w[0 .. m-1] on standard output.
void display_poly(const uint32_t *w, int m);
// User plus system CPU seconds of the process.
double delay();

} // namespace pelk::word_prime
