// The row kernels of the sparse elimination: one pivot row added to the accumulators of a row, of a batch
// of rows or of every prime of a batch, plain and for the vector units, and the lane operations that
// reduce, test and collect the accumulators. Private to the elimination's sources: the kernels inline into
// the loops that call them.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/coeffs.h"
#include "engine/elimination.h"
#include "engine/row_arith.h"

namespace NORQ_NS {
namespace elim {

// Lane kernels: acc[cols[t] * L + i] += c[t] * m[i] for t < n, i < L. Residues are below 2^16, so a
// product fits 32 bits. Columns are 16-bit when the matrix is narrow enough.
template <uint32_t L, class Col>
void add_lanes_plain(Acc *acc, const Col *cols, const Residue *c, uint32_t n, const uint32_t *m) {
  uint32_t mm[L];
  for (uint32_t i = 0; i < L; ++i)
    mm[i] = m[i];
  for (uint32_t t = 0; t < n; ++t) {
    Acc *a = acc + uint64_t{cols[t]} * L;
    const uint32_t x = c[t];
    for (uint32_t i = 0; i < L; ++i)
      a[i] += static_cast<uint32_t>(x * mm[i]);
  }
}

#if defined(__x86_64__) && !NORQ_INT
// One 64-bit lane per multiplier; the 32 x 32 -> 64 bit multiply is exact for these operands.
template <uint32_t L, class Col>
__attribute__((target("avx2"))) void add_lanes_avx2(uint64_t *acc, const Col *cols, const uint16_t *c,
                                                    uint32_t n, const uint32_t *m) {
  static_assert(L % 4 == 0);
  __m256i mm[L / 4];
  for (uint32_t g = 0; g < L / 4; ++g)
    mm[g] = _mm256_setr_epi64x(m[4 * g], m[4 * g + 1], m[4 * g + 2], m[4 * g + 3]);
  for (uint32_t t = 0; t < n; ++t) {
    auto *a = reinterpret_cast<__m256i *>(acc + uint64_t{cols[t]} * L);
    const __m256i x = _mm256_set1_epi64x(c[t]);
    for (uint32_t g = 0; g < L / 4; ++g)
      _mm256_storeu_si256(a + g, _mm256_add_epi64(_mm256_loadu_si256(a + g), _mm256_mul_epu32(x, mm[g])));
  }
}

template <uint32_t L, class Col>
__attribute__((target("avx512f"))) void add_lanes_avx512(uint64_t *acc, const Col *cols, const uint16_t *c,
                                                         uint32_t n, const uint32_t *m) {
  static_assert(L % 8 == 0);
  __m512i mm[L / 8];
  for (uint32_t g = 0; g < L / 8; ++g)
    mm[g] = _mm512_setr_epi64(m[8 * g], m[8 * g + 1], m[8 * g + 2], m[8 * g + 3], m[8 * g + 4], m[8 * g + 5],
                              m[8 * g + 6], m[8 * g + 7]);
  for (uint32_t t = 0; t < n; ++t) {
    auto *a = reinterpret_cast<__m512i *>(acc + uint64_t{cols[t]} * L);
    const __m512i x = _mm512_set1_epi64(c[t]);
    for (uint32_t g = 0; g < L / 8; ++g)
      _mm512_storeu_si512(
          a + g, _mm512_add_epi64(_mm512_loadu_si512(a + g), _mm512_maskz_mul_epu32(0xFF, x, mm[g])));
  }
}
#endif

#if NORQ_INT
// Integer build: every prime of the batch in one pass. The accumulators of a column are contiguous, one
// 64-bit lane per prime (stride S >= the batch, padding lanes zero), so one term of a pivot row updates
// every prime together. A product of two residues is below p^2 < 2^64; when adding it wraps the lane, the
// lost 2^64 is replaced by 2^64 - p^2 (wrap[i]), which keeps the residue and cannot wrap again since the
// wrapped sum is below the product. So a lane never needs reducing between products, whatever the row
// count.

// acc[cols[t] * S + i] += x[t * S + i] * m[i] for t < n, i < S, with the wrap correction: x holds the
// coefficients woven, every term's lanes side by side (padding lanes have m[i] = 0).
using SpreadKernel = void (*)(uint64_t *, const uint32_t *, const Residue *, uint32_t, const uint64_t *,
                              const uint64_t *, uint32_t);

// The plain kernel on one or two primes whose coefficients are in separate arrays c0 and c1 (c1 unread
// for one prime), the lanes of a column at acc + stride * column.
template <uint32_t Primes>
void add_primes_at(uint64_t *acc, uint32_t stride, const uint32_t *cols, const Residue *c0, const Residue *c1,
                   uint32_t n, const uint64_t *m, const uint64_t *wrap) {
  static_assert(Primes == 1 || Primes == 2);
  const uint64_t m0 = m[0], w0 = wrap[0];
  const uint64_t m1 = Primes == 2 ? m[1] : 0, w1 = Primes == 2 ? wrap[1] : 0;
  for (uint32_t t = 0; t < n; ++t) {
    uint64_t *a = acc + uint64_t{stride} * cols[t];
    const uint64_t p0 = c0[t] * m0, s0 = a[0] + p0;
    a[0] = s0 < p0 ? s0 + w0 : s0;
    if constexpr (Primes == 2) {
      const uint64_t p1 = c1[t] * m1, s1 = a[1] + p1;
      a[1] = s1 < p1 ? s1 + w1 : s1;
    }
  }
}

// Fixed is the lane stride when known at compile time (0: S).
template <uint32_t Fixed>
void add_woven_plain_at(uint64_t *acc, const uint32_t *cols, const Residue *x, uint32_t n, const uint64_t *m,
                        const uint64_t *wrap, uint32_t stride) {
  const uint32_t S = Fixed != 0 ? Fixed : stride;
  for (uint32_t t = 0; t < n; ++t) {
    uint64_t *a = acc + uint64_t{cols[t]} * S;
    const Residue *c = x + uint64_t{t} * S;
    for (uint32_t i = 0; i < S; ++i) {
      const uint64_t prod = c[i] * m[i];
      const uint64_t sum = a[i] + prod;
      a[i] = sum < prod ? sum + wrap[i] : sum;
    }
  }
}

inline void add_woven_plain(uint64_t *acc, const uint32_t *cols, const Residue *x, uint32_t n,
                            const uint64_t *m, const uint64_t *wrap, uint32_t S) {
  if (S == 1)
    add_woven_plain_at<1>(acc, cols, x, n, m, wrap, S);
  else if (S == 2)
    add_woven_plain_at<2>(acc, cols, x, n, m, wrap, S);
  else
    add_woven_plain_at<0>(acc, cols, x, n, m, wrap, S);
}

// Probe batches: rows reduced by the first prime alone, or by the first two (Primes), Lanes / Primes rows
// at once, lane Primes * r + i of reversed column c (row r, prime i) at c * Lanes + Primes * r + i.
// acc[cols[t] * Lanes + l] += c_(l mod Primes)[t] * m[l], with the wrap correction.
constexpr uint32_t probe_lanes = 16; // the most lanes of a probe batch, those of the two-prime probe
constexpr uint32_t one_prime_lanes = 16;
// The wide lanes hold at most this many primes at once: more would spread a row's accumulators over more
// cache than the elimination gains by sharing a pass.
constexpr uint32_t prime_chunk = 8;
using ProbeKernel = void (*)(uint64_t *, const uint32_t *, const Residue *, const Residue *, uint32_t,
                             const uint64_t *, const uint64_t *);

template <uint32_t Primes, uint32_t Lanes>
void add_probe_plain(uint64_t *acc, const uint32_t *cols, const Residue *c0, const Residue *c1, uint32_t n,
                     const uint64_t *m, const uint64_t *wrap) {
  static_assert(Primes == 1 || Primes == 2);
  for (uint32_t t = 0; t < n; ++t) {
    uint64_t *a = acc + uint64_t{cols[t]} * Lanes;
    const uint64_t x[2] = {c0[t], Primes == 2 ? c1[t] : c0[t]};
    for (uint32_t l = 0; l < Lanes; ++l) {
      const uint64_t prod = x[l % Primes] * m[l];
      const uint64_t sum = a[l] + prod;
      a[l] = sum < prod ? sum + wrap[l] : sum;
    }
  }
}

#if defined(__x86_64__)
template <uint32_t Primes, uint32_t Lanes>
__attribute__((target("avx512f"))) void add_probe_avx512(uint64_t *acc, const uint32_t *cols,
                                                         const Residue *c0, const Residue *c1, uint32_t n,
                                                         const uint64_t *m, const uint64_t *wrap) {
  static_assert(Lanes % 8 == 0 && (Primes == 1 || Primes == 2));
  constexpr uint32_t G = Lanes / 8;
  __m512i mm[G];
  for (uint32_t g = 0; g < G; ++g)
    mm[g] = _mm512_loadu_si512(m + 8 * g);
  // The wrap corrections repeat with the primes, so one group of them serves every group.
  const __m512i ww = _mm512_loadu_si512(wrap);
  for (uint32_t t = 0; t < n; ++t) {
    uint64_t *a = acc + uint64_t{cols[t]} * Lanes;
    // With two primes, even lanes take c0 and odd lanes c1 (the multiply reads the low half of every lane).
    __m512i x;
    if constexpr (Primes == 2)
      x = _mm512_maskz_unpacklo_epi64(0xFF, _mm512_set1_epi32(static_cast<int>(c0[t])),
                                      _mm512_set1_epi32(static_cast<int>(c1[t])));
    else
      x = _mm512_set1_epi64(c0[t]);
    for (uint32_t g = 0; g < G; ++g) {
      const __m512i prod = _mm512_maskz_mul_epu32(0xFF, x, mm[g]);
      const __m512i sum = _mm512_add_epi64(_mm512_loadu_si512(a + 8 * g), prod);
      _mm512_storeu_si512(a + 8 * g, _mm512_mask_add_epi64(sum, _mm512_cmplt_epu64_mask(sum, prod), sum, ww));
    }
  }
}

template <uint32_t Primes, uint32_t Lanes>
__attribute__((target("avx2"))) void add_probe_avx2(uint64_t *acc, const uint32_t *cols, const Residue *c0,
                                                    const Residue *c1, uint32_t n, const uint64_t *m,
                                                    const uint64_t *wrap) {
  static_assert(Lanes % 4 == 0 && (Primes == 1 || Primes == 2));
  constexpr uint32_t G = Lanes / 4;
  const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
  __m256i mm[G];
  for (uint32_t g = 0; g < G; ++g)
    mm[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m + 4 * g));
  const __m256i ww = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(wrap));
  const __m256i shifts = _mm256_setr_epi64x(0, 32, 0, 32);
  for (uint32_t t = 0; t < n; ++t) {
    auto *a = reinterpret_cast<__m256i *>(acc + uint64_t{cols[t]} * Lanes);
    __m256i x;
    if constexpr (Primes == 2)
      x = _mm256_srlv_epi64(_mm256_set1_epi64x(static_cast<long long>(uint64_t{c1[t]} << 32 | c0[t])),
                            shifts);
    else
      x = _mm256_set1_epi64x(c0[t]);
    for (uint32_t g = 0; g < G; ++g) {
      const __m256i prod = _mm256_mul_epu32(x, mm[g]);
      const __m256i sum = _mm256_add_epi64(_mm256_loadu_si256(a + g), prod);
      const __m256i wrapped = _mm256_cmpgt_epi64(_mm256_xor_si256(prod, sign), _mm256_xor_si256(sum, sign));
      _mm256_storeu_si256(a + g, _mm256_add_epi64(sum, _mm256_and_si256(wrapped, ww)));
    }
  }
}
#endif

#if defined(__x86_64__)
// One term of a group of eight lanes: x holds the eight coefficients.
__attribute__((target("avx512f"))) inline void add_term8(uint64_t *a, __m256i x, __m512i mm, __m512i ww) {
  const __m512i prod = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_cvtepu32_epi64(0xFF, x), mm);
  const __m512i sum = _mm512_add_epi64(_mm512_loadu_si512(a), prod);
  _mm512_storeu_si512(a, _mm512_mask_add_epi64(sum, _mm512_cmplt_epu64_mask(sum, prod), sum, ww));
}

// Eight lanes: the stride of a full chunk.
inline __attribute__((target("avx512f"))) void add_woven_avx512(uint64_t *acc, const uint32_t *cols,
                                                                const Residue *x, uint32_t n,
                                                                const uint64_t *m, const uint64_t *wrap,
                                                                [[maybe_unused]] uint32_t S) {
  assert(S == 8);
  const __m512i mm = _mm512_loadu_si512(m), ww = _mm512_loadu_si512(wrap);
#pragma GCC unroll 4
  for (uint32_t t = 0; t < n; ++t)
    add_term8(acc + uint64_t{cols[t]} * 8,
              _mm256_load_si256(reinterpret_cast<const __m256i *>(x + uint64_t{t} * 8)), mm, ww);
}

inline __attribute__((target("avx2"))) void add_woven_avx2(uint64_t *acc, const uint32_t *cols,
                                                           const Residue *x, uint32_t n, const uint64_t *m,
                                                           const uint64_t *wrap, uint32_t S) {
  const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
  for (uint32_t g = 0; g < S; g += 4) {
    const __m256i mm = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m + g));
    const __m256i ww = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(wrap + g));
    for (uint32_t t = 0; t < n; ++t) {
      auto *a = reinterpret_cast<__m256i *>(acc + uint64_t{cols[t]} * S + g);
      const __m256i c =
          _mm256_cvtepu32_epi64(_mm_load_si128(reinterpret_cast<const __m128i *>(x + uint64_t{t} * S + g)));
      const __m256i prod = _mm256_mul_epu32(c, mm);
      const __m256i sum = _mm256_add_epi64(_mm256_loadu_si256(a), prod);
      const __m256i wrapped = _mm256_cmpgt_epi64(_mm256_xor_si256(prod, sign), _mm256_xor_si256(sum, sign));
      _mm256_storeu_si256(a, _mm256_add_epi64(sum, _mm256_and_si256(wrapped, ww)));
    }
  }
}

// An 8 x 8 matrix of 32-bit words transposed in registers: out[k] holds word k of every in[i], in order.
__attribute__((target("avx2"))) inline void transpose8(const __m256i *in, __m256i *out) {
  __m256i u[8], v[8];
#pragma GCC unroll 8
  for (uint32_t i = 0; i < 8; i += 2) {
    u[i] = _mm256_unpacklo_epi32(in[i], in[i + 1]);
    u[i + 1] = _mm256_unpackhi_epi32(in[i], in[i + 1]);
  }
#pragma GCC unroll 8
  for (uint32_t i = 0; i < 8; i += 4) {
    v[i] = _mm256_unpacklo_epi64(u[i], u[i + 2]);
    v[i + 1] = _mm256_unpackhi_epi64(u[i], u[i + 2]);
    v[i + 2] = _mm256_unpacklo_epi64(u[i + 1], u[i + 3]);
    v[i + 3] = _mm256_unpackhi_epi64(u[i + 1], u[i + 3]);
  }
// v[k] holds words k (low half) and k + 4 (high half) of in[0..3], v[k + 4] of in[4..7].
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 4; ++k) {
    out[k] = _mm256_permute2x128_si256(v[k], v[k + 4], 0x20);
    out[k + 4] = _mm256_permute2x128_si256(v[k], v[k + 4], 0x31);
  }
}

// Weaves eight arrays of n coefficients: x[t * 8 + i] = from[i][t]. Eight terms at a time are transposed
// in registers.
inline __attribute__((target("avx2"))) void weave8(Residue *x, const Residue *const *from, uint32_t n) {
  uint32_t t = 0;
  for (; t + 8 <= n; t += 8) {
    __m256i r[8];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 8; ++i)
      r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from[i] + t));
    transpose8(r, reinterpret_cast<__m256i *>(x + uint64_t{t} * 8));
  }
  for (; t < n; ++t)
    for (uint32_t i = 0; i < 8; ++i)
      x[uint64_t{t} * 8 + i] = from[i][t];
}
#endif

template <uint32_t Primes, uint32_t Lanes> ProbeKernel probe_kernel_of() {
  static_assert(Lanes <= probe_lanes);
#if defined(__x86_64__)
  switch (lane_kernel_in_use()) {
  case 2:
    return add_probe_avx512<Primes, Lanes>;
  case 1:
    return add_probe_avx2<Primes, Lanes>;
  default:
    break;
  }
#endif
  return add_probe_plain<Primes, Lanes>;
}

// The kernel for this processor and its lane stride for a batch of P primes (small batches keep the
// narrower vectors, with less padding, or none).
inline SpreadKernel prime_kernel(uint32_t P, uint32_t *stride) {
  *stride = P;
#if defined(__x86_64__)
  const int kernel = lane_kernel_in_use();
  if (kernel == 2 && P > 4) {
    *stride = (P + 7) & ~7u;
    return add_woven_avx512;
  }
  if (kernel >= 1 && P > 2) {
    *stride = (P + 3) & ~3u;
    return add_woven_avx2;
  }
#endif
  return add_woven_plain;
}

// Operations on the lanes of one column of the wide accumulators, a[0 .. n-1], lane i modulo lp.p[i].
// The plain ones take the lanes of the primes alone (n = their count: the lanes after them may be another
// row's); the vector ones take whole vectors (n = the stride, 4 or 8; the padding lanes are zero and stay
// so) and need every prime above 2^31 (LanePrimes). All give the same residues. Most columns a pivot row
// reaches hold nothing: take, settle and collect look at a column before reducing it, and leave a column
// of zero lanes as it is.
struct PlainLanes {
  static bool clear(const uint64_t *a, uint32_t n) {
    uint64_t raw = 0;
    for (uint32_t i = 0; i < n; ++i)
      raw |= a[i];
    return raw == 0;
  }
  // Reduces every lane, which then holds what on(i, residue) returns; false when all residues are zero.
  template <class On> static bool each(uint64_t *a, uint32_t n, const LanePrimes &lp, On on) {
    if (clear(a, n))
      return false;
    uint64_t any = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t v = Modulus::reduce64(a[i], lp.p[i], lp.magic[i]);
      a[i] = on(i, v);
      any |= v;
    }
    return any != 0;
  }
  // Reduces and clears the lanes; the multipliers that cancel them go to mult. False when all are zero.
  static bool take(uint64_t *a, uint32_t n, const LanePrimes &lp, uint64_t *mult) {
    return each(a, n, lp, [&](uint32_t i, uint64_t v) {
      mult[i] = v == 0 ? 0 : lp.p[i] - v;
      return uint64_t{0};
    });
  }
  // Reduces the lanes in place; false when all are zero.
  static bool settle(uint64_t *a, uint32_t n, const LanePrimes &lp) {
    return each(a, n, lp, [](uint32_t, uint64_t v) { return v; });
  }
  // Reduces and clears the lanes, their residues to r[0 .. n-1]; false when all are zero.
  static bool collect(uint64_t *a, uint32_t n, const LanePrimes &lp, uint32_t *r) {
    return each(a, n, lp, [r](uint32_t i, uint64_t v) {
      r[i] = static_cast<uint32_t>(v);
      return uint64_t{0};
    });
  }
  // The residues r[j][0 .. count-1] of m collected columns to out[i * plane + j] (prime i, column j).
  static void write_out(const uint32_t (*r)[8], uint32_t m, uint32_t count, Residue *out, uint64_t plane) {
    for (uint32_t i = 0; i < count; ++i)
      for (uint32_t j = 0; j < m; ++j)
        out[i * plane + j] = r[j][i];
  }
  // to[t] = from[t] * u mod p for t < n (u < p).
  static void scale(const Residue *from, Residue *to, uint32_t n, uint64_t u, uint64_t p, uint64_t magic) {
    for (uint32_t t = 0; t < n; ++t)
      to[t] = static_cast<Residue>(Modulus::reduce64(from[t] * u, p, magic));
  }
};

#if defined(__x86_64__)
struct Avx512Lanes {
  // The residues of column a in *r; false, and nothing read further, when every lane is zero.
  __attribute__((target("avx512f"))) static bool residues(const uint64_t *a, const LanePrimes &lp,
                                                          __m512i *r) {
    const __m512i x = _mm512_loadu_si512(a);
    if (_mm512_test_epi64_mask(x, x) == 0)
      return false;
    *r = lanes_mod(x, _mm512_loadu_si512(lp.p), _mm512_loadu_si512(lp.magic));
    return true;
  }
  __attribute__((target("avx512f"))) static bool take(uint64_t *a, uint32_t, const LanePrimes &lp,
                                                      uint64_t *mult) {
    __m512i r;
    if (!residues(a, lp, &r))
      return false;
    _mm512_storeu_si512(a, _mm512_setzero_si512());
    const __mmask8 nonzero = _mm512_test_epi64_mask(r, r);
    _mm512_storeu_si512(mult, _mm512_maskz_sub_epi64(nonzero, _mm512_loadu_si512(lp.p), r));
    return nonzero != 0;
  }
  __attribute__((target("avx512f"))) static bool settle(uint64_t *a, uint32_t, const LanePrimes &lp) {
    __m512i r;
    if (!residues(a, lp, &r))
      return false;
    _mm512_storeu_si512(a, r);
    return _mm512_test_epi64_mask(r, r) != 0;
  }
  __attribute__((target("avx512f"))) static bool collect(uint64_t *a, uint32_t, const LanePrimes &lp,
                                                         uint32_t *r) {
    __m512i v;
    if (!residues(a, lp, &v))
      return false;
    _mm512_storeu_si512(a, _mm512_setzero_si512());
    // The low halves by a permutation: a narrowing store to memory is slow on some processors.
    const __m512i low = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i packed = _mm512_maskz_permutexvar_epi32(0xFFFF, low, v);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(r), _mm512_maskz_extracti64x4_epi64(0xF, packed, 0));
    return _mm512_test_epi64_mask(v, v) != 0;
  }
  static void write_out(const uint32_t (*r)[8], uint32_t m, uint32_t count, Residue *out, uint64_t plane);
  __attribute__((target("avx512f"))) static void scale(const Residue *from, Residue *to, uint32_t n,
                                                       uint64_t u, uint64_t p, uint64_t magic) {
    const __m512i uu = _mm512_set1_epi64(static_cast<long long>(u));
    const __m512i pp = _mm512_set1_epi64(static_cast<long long>(p));
    const __m512i mm = _mm512_set1_epi64(static_cast<long long>(magic));
    uint32_t t = 0;
    for (; t + 8 <= n; t += 8) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + t));
      const __m512i x = _mm512_maskz_cvtepu32_epi64(0xFF, c);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i *>(to + t),
          _mm512_maskz_cvtepi64_epi32(0xFF, lanes_mod(_mm512_maskz_mul_epu32(0xFF, x, uu), pp, mm)));
    }
    PlainLanes::scale(from + t, to + t, n - t, u, p, magic);
  }
};

struct Avx2Lanes {
  __attribute__((target("avx2"))) static bool clear(const uint64_t *a, uint32_t n) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
    for (uint32_t g = 4; g < n; g += 4)
      x = _mm256_or_si256(x, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + g)));
    return _mm256_testz_si256(x, x) != 0;
  }
  __attribute__((target("avx2"))) static __m256i residues(const uint64_t *a, const LanePrimes &lp,
                                                          uint32_t g) {
    return lanes_mod(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + g)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lp.p + g)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lp.magic + g)));
  }
  __attribute__((target("avx2"))) static bool take(uint64_t *a, uint32_t n, const LanePrimes &lp,
                                                   uint64_t *mult) {
    if (clear(a, n))
      return false;
    __m256i any = _mm256_setzero_si256();
    for (uint32_t g = 0; g < n; g += 4) {
      const __m256i r = residues(a, lp, g);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + g), _mm256_setzero_si256());
      const __m256i zero = _mm256_cmpeq_epi64(r, _mm256_setzero_si256());
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lp.p + g));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(mult + g),
                          _mm256_andnot_si256(zero, _mm256_sub_epi64(p, r)));
      any = _mm256_or_si256(any, r);
    }
    return _mm256_testz_si256(any, any) == 0;
  }
  __attribute__((target("avx2"))) static bool settle(uint64_t *a, uint32_t n, const LanePrimes &lp) {
    if (clear(a, n))
      return false;
    __m256i any = _mm256_setzero_si256();
    for (uint32_t g = 0; g < n; g += 4) {
      const __m256i r = residues(a, lp, g);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + g), r);
      any = _mm256_or_si256(any, r);
    }
    return _mm256_testz_si256(any, any) == 0;
  }
  __attribute__((target("avx2"))) static bool collect(uint64_t *a, uint32_t n, const LanePrimes &lp,
                                                      uint32_t *r) {
    // The low halves of the four lanes, in order.
    if (clear(a, n))
      return false;
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256i any = _mm256_setzero_si256();
    for (uint32_t g = 0; g < n; g += 4) {
      const __m256i v = residues(a, lp, g);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + g), _mm256_setzero_si256());
      _mm_storeu_si128(reinterpret_cast<__m128i *>(r + g),
                       _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, low)));
      any = _mm256_or_si256(any, v);
    }
    return _mm256_testz_si256(any, any) == 0;
  }
  // Eight columns are transposed in registers: row i then holds prime i's residues of the eight.
  __attribute__((target("avx2"))) static void write_out(const uint32_t (*r)[8], uint32_t m, uint32_t count,
                                                        Residue *out, uint64_t plane) {
    if (m < 8) {
      PlainLanes::write_out(r, m, count, out, plane);
      return;
    }
    __m256i x[8], y[8];
    for (uint32_t j = 0; j < 8; ++j)
      x[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r[j]));
    transpose8(x, y);
    for (uint32_t i = 0; i < count; ++i)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i * plane), y[i]);
  }
  __attribute__((target("avx2"))) static void scale(const Residue *from, Residue *to, uint32_t n, uint64_t u,
                                                    uint64_t p, uint64_t magic) {
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i uu = _mm256_set1_epi64x(static_cast<long long>(u));
    const __m256i pp = _mm256_set1_epi64x(static_cast<long long>(p));
    const __m256i mm = _mm256_set1_epi64x(static_cast<long long>(magic));
    uint32_t t = 0;
    for (; t + 4 <= n; t += 4) {
      const __m256i x = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + t)));
      const __m256i r = lanes_mod(_mm256_mul_epu32(x, uu), pp, mm);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + t),
                       _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(r, low)));
    }
    PlainLanes::scale(from + t, to + t, n - t, u, p, magic);
  }
};

inline __attribute__((target("avx512f"))) void
Avx512Lanes::write_out(const uint32_t (*r)[8], uint32_t m, uint32_t count, Residue *out, uint64_t plane) {
  Avx2Lanes::write_out(r, m, count, out, plane);
}
#endif

// Collects the columns q .. last of the wide lanes (stride S, n lanes as the Lanes take them) where a prime
// has a nonzero residue, clearing the lanes: residue i of the k-th such column to out[i * plane + k] for
// i < count, its position relative to q to pos[k]. Returns their number.
template <class Lanes>
uint32_t collect_columns(uint64_t *acc, uint32_t S, uint32_t n, uint32_t q, uint32_t last,
                         const LanePrimes &lp, uint32_t count, Residue *out, uint64_t plane, uint32_t *pos) {
  uint32_t k = 0, m = 0; // columns written out, columns held in r
  alignas(32) uint32_t r[8][8];
  for (uint32_t c = q; c <= last; ++c) {
    uint64_t *a = acc + uint64_t{c} * S;
    if (!Lanes::collect(a, n, lp, r[m]))
      continue;
    pos[k + m] = c - q;
    if (++m == 8) {
      Lanes::write_out(r, m, count, out + k, plane);
      k += m;
      m = 0;
    }
  }
  Lanes::write_out(r, m, count, out + k, plane);
  return k + m;
}

using CollectKernel = uint32_t (*)(uint64_t *, uint32_t, uint32_t, uint32_t, uint32_t, const LanePrimes &,
                                   uint32_t, Residue *, uint64_t, uint32_t *);

#if defined(__x86_64__)
// The column loop compiled for the vector unit, the lane operations inlined into it.
inline __attribute__((target("avx512f"), flatten)) uint32_t
collect_columns_avx512(uint64_t *acc, uint32_t S, uint32_t n, uint32_t q, uint32_t last, const LanePrimes &lp,
                       uint32_t count, Residue *out, uint64_t plane, uint32_t *pos) {
  return collect_columns<Avx512Lanes>(acc, S, n, q, last, lp, count, out, plane, pos);
}

inline __attribute__((target("avx2"), flatten)) uint32_t
collect_columns_avx2(uint64_t *acc, uint32_t S, uint32_t n, uint32_t q, uint32_t last, const LanePrimes &lp,
                     uint32_t count, Residue *out, uint64_t plane, uint32_t *pos) {
  return collect_columns<Avx2Lanes>(acc, S, n, q, last, lp, count, out, plane, pos);
}
#endif
#endif

template <uint32_t L, class Col>
using LaneKernel = void (*)(Acc *, const Col *, const Residue *, uint32_t, const uint32_t *);

template <uint32_t L, class Col> LaneKernel<L, Col> lane_kernel() {
  static_assert(L % 8 == 0);
#if defined(__x86_64__) && !NORQ_INT
  switch (lane_kernel_in_use()) {
  case 2:
    return add_lanes_avx512<L, Col>;
  case 1:
    return add_lanes_avx2<L, Col>;
  default:
    break;
  }
#endif
  return add_lanes_plain<L, Col>;
}

} // namespace elim
} // namespace NORQ_NS
