// Row arithmetic modulo the active prime: the active prime of the batch, wide accumulators reduced only
// where a value is read, adding a multiple of a row, the next leading entry, monic scaling, inverses.
#pragma once

#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// One accumulator per position of a row. Modular build: 64 bits over 16-bit residues, so a product is
// below 2^32 and 2^32 products fit without reduction. Integer build: 128 bits over 32-bit residues (a
// product is below 2^64, and 2^32 of them stay below 2^96).
using Acc = std::conditional_t<Traits::is_int, unsigned __int128, uint64_t>;

// Index of the active prime in the batch.
extern uint32_t context_vectorize;

extern "C" {
// The active prime.
extern uint32_t NQ(Prime);
}

#if NORQ_INT
// floor(2^64 / Prime) - 2^32.
extern uint32_t Prime_inv;
// Remainder of h * 2^32 + l by p (h < p, p >= 2^31) with inverse = floor(2^64 / p) - 2^32.
uint32_t gmp_normal2(uint32_t h, uint32_t l, uint32_t p, uint32_t inverse);
#endif

// Makes prime i of the batch the active prime.
void context(uint32_t i);

// A prime as the row kernels use it: its reduction of accumulators, and the number of products of two
// residues an accumulator holding a residue may take before it must be reduced.
struct Modulus {
  uint32_t p;
  uint64_t magic;    // floor((2^64 - 1) / p)
  uint64_t wrap;     // 2^64 mod p (integer build)
  uint64_t max_adds; // delayed-reduction bound

  explicit Modulus(uint32_t prime)
      : p(prime), magic(~uint64_t{0} / prime), wrap((~uint64_t{0} % prime + 1) % prime),
        max_adds(delayed_bound(prime)) {}

  static constexpr uint64_t delayed_bound(uint32_t prime) {
    using Wide = unsigned __int128;
    const Wide top = Traits::is_int ? ~Wide{0} : Wide{~uint64_t{0}};
    const Wide largest = Wide{prime - 1u} * (prime - 1u);
    const Wide n = largest == 0 ? top : (top - (prime - 1u)) / largest;
    return n > ~uint64_t{0} ? ~uint64_t{0} : static_cast<uint64_t>(n);
  }

  // x mod p for a 64-bit x: the quotient estimate from magic = floor((2^64 - 1) / p) is short by at most 2.
  static uint64_t reduce64(uint64_t x, uint64_t p, uint64_t magic) {
    const auto q = static_cast<uint64_t>((static_cast<unsigned __int128>(x) * magic) >> 64);
    uint64_t r = x - q * p;
    r = r >= p ? r - p : r;
    r = r >= p ? r - p : r;
    return r;
  }
  uint64_t reduce64(uint64_t x) const { return reduce64(x, p, magic); }

  uint32_t operator()(Acc a) const {
    if constexpr (Traits::is_int) {
      // a = h 2^64 + l: (h mod p) (2^64 mod p) is below 2^64 as both factors are below 2^32.
      const uint64_t h = reduce64(static_cast<uint64_t>(a >> 64));
      const uint64_t r = reduce64(h * wrap) + reduce64(static_cast<uint64_t>(a));
      return static_cast<uint32_t>(r >= p ? r - p : r);
    } else {
      return static_cast<uint32_t>(reduce64(a));
    }
  }
};

#if NORQ_INT
// The primes of up to eight 64-bit lanes (a lane past the batch repeats a prime of it, so that its zero
// stays zero). The vector reductions below need 2^31 < p < 2^32, as every batch prime is: the top half of
// a lane is then below 2p, and magic's low half is the inverse floor((2^64 - 1) / p) - 2^32 of the
// two-word by one-word division by p, which 32 x 32 -> 64 bit multiplies carry out exactly.
struct LanePrimes {
  uint64_t p[8];
  uint64_t magic[8]; // floor((2^64 - 1) / p), as in Modulus

  static constexpr bool fits(uint32_t prime) { return prime > (uint32_t{1} << 31); }
};

#if defined(__x86_64__)
// x mod p in every lane, for each lane's own p (2^31 < p < 2^32) and every 64-bit x: x = u1 2^32 + u0
// with u1 first brought below p; then the quotient estimate from the inverse is at most one off either
// way, which the two corrections settle.
__attribute__((target("avx512f"))) inline __m512i lanes_mod(__m512i x, __m512i p, __m512i magic) {
  const __m512i low = _mm512_set1_epi64(0xFFFFFFFF);
  __m512i u1 = _mm512_maskz_srli_epi64(0xFF, x, 32);
  u1 = _mm512_maskz_min_epu64(0xFF, u1, _mm512_sub_epi64(u1, p)); // u1 - p wraps far above u1 when u1 < p
  const __m512i u0 = _mm512_and_si512(x, low);
  const __m512i t = _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, magic, u1),
                                     _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, u1, 32), u0));
  const __m512i q1 = _mm512_add_epi64(_mm512_maskz_srli_epi64(0xFF, t, 32), _mm512_set1_epi64(1));
  __m512i r = _mm512_and_si512(_mm512_sub_epi64(u0, _mm512_maskz_mul_epu32(0xFF, q1, p)), low);
  r = _mm512_and_si512(_mm512_mask_add_epi64(r, _mm512_cmpgt_epu64_mask(r, _mm512_and_si512(t, low)), r, p), low);
  return _mm512_maskz_min_epu64(0xFF, r, _mm512_sub_epi64(r, p));
}

// The same on four lanes. Every value compared stays below 2^33, so the signed compares serve.
__attribute__((target("avx2"))) inline __m256i lanes_mod(__m256i x, __m256i p, __m256i magic) {
  const __m256i low = _mm256_set1_epi64x(0xFFFFFFFF);
  __m256i u1 = _mm256_srli_epi64(x, 32);
  u1 = _mm256_sub_epi64(u1, _mm256_andnot_si256(_mm256_cmpgt_epi64(p, u1), p));
  const __m256i u0 = _mm256_and_si256(x, low);
  const __m256i t = _mm256_add_epi64(_mm256_mul_epu32(magic, u1), _mm256_or_si256(_mm256_slli_epi64(u1, 32), u0));
  const __m256i q1 = _mm256_add_epi64(_mm256_srli_epi64(t, 32), _mm256_set1_epi64x(1));
  __m256i r = _mm256_and_si256(_mm256_sub_epi64(u0, _mm256_mul_epu32(q1, p)), low);
  r = _mm256_and_si256(_mm256_add_epi64(r, _mm256_and_si256(_mm256_cmpgt_epi64(r, _mm256_and_si256(t, low)), p)),
                       low);
  return _mm256_sub_epi64(r, _mm256_andnot_si256(_mm256_cmpgt_epi64(p, r), p));
}
#endif
#endif

// The residue of an accumulator modulo p.
inline uint32_t acc_mod(Acc a, uint32_t p) { return Modulus(p)(a); }

// The row kernels. Every accumulator takes at most one product per row added into it, so a matrix of
// R rows stays within Modulus::max_adds when R does; the elimination asserts it.

// a[t] += c[t] * m for t < n.
inline void add_scaled_dense(Acc *a, const Residue *c, uint32_t n, uint64_t m) {
  for (uint32_t t = 0; t < n; ++t)
    a[t] += static_cast<Acc>(c[t] * m);
}

// a[cols[t]] += c[t] * m for t < n.
inline void add_scaled_at(Acc *a, const uint32_t *cols, const Residue *c, uint32_t n, uint64_t m) {
  uint32_t t = 0;
  for (; t + 4 <= n; t += 4) {
    a[cols[t]] += static_cast<Acc>(c[t] * m);
    a[cols[t + 1]] += static_cast<Acc>(c[t + 1] * m);
    a[cols[t + 2]] += static_cast<Acc>(c[t + 2] * m);
    a[cols[t + 3]] += static_cast<Acc>(c[t + 3] * m);
  }
  for (; t < n; ++t)
    a[cols[t]] += static_cast<Acc>(c[t] * m);
}

// Reduces acc[from], acc[from + 1], ... up to acc[last] in turn, writing each residue back, and returns the
// first position whose residue is not zero, or last + 1 when there is none.
inline uint32_t next_nonzero(Acc *acc, uint32_t from, uint32_t last, const Modulus &mod) {
  uint32_t c = from;
  for (; c <= last; ++c) {
    const uint32_t w = mod(acc[c]);
    acc[c] = w;
    if (w != 0)
      break;
  }
  return c;
}

// Inverse of a modulo the active prime; a = 0 is fatal.
uint32_t inv_Dom(uint32_t a);

extern "C" {
// accumulator[i] += coefficient[i] * m for i = k down to 0 (rows with dense coefficients).
void NQ(basic_lin)(Acc *acc, uint32_t m, const Residue *coeffs, uint32_t k);
// Adds coefficient * m at the position of every term after the leading one of a byte-coded row;
// acc stands for the row's leading position.
void NQ(lzw_basic_step_lin_d_2)(Acc *acc, uint32_t m, const uint8_t *codes, const Residue *coeffs,
                                uint32_t code_count);
// Makes coeffs[0 .. n-1] monic when coeffs[0] is not 1; the third argument is not read.
void NQ(monic_d)(Residue *coeffs, uint32_t n, uint32_t unused);
// Statistics hook; does nothing.
void NQ(info_count_lzw)(void);
}

// Clears acc[0], reduces acc[1 .. length-1] in turn and returns the first i with a nonzero residue (its
// accumulator then holds only that residue), or 0 when none.
uint32_t distrib_basic_step_d_1(Acc *acc, uint32_t length, uint32_t p, uint32_t inverse);

} // namespace NORQ_NS
