// Sparse elimination of one F4 matrix.
//
// Internally the accumulator row is indexed by reversed column (N - column), so that a row and the pivots
// added to it share one frame and nothing moves when the leading term advances. Pivot rows are decoded
// once, on first use, into arrays of reversed columns; every row then tracks the last column it can
// reach, so the scans stop there instead of at column 0.
//
// Modular build, one prime: the rows to reduce go in batches whose accumulators are interleaved by
// column, so that one term of a pivot row updates one contiguous group. A batch is first reduced as a
// whole by the known pivots (the pivot rows of the matrix in force at their column, and the new rows of
// earlier batches); its rows are then finished one by one by the new rows of the batch before them. A
// row fully reduced by a set of pivots does not depend on the order they were subtracted in, so the
// rows come out as from the row-by-row elimination.
//
// Integer build, a batch of primes: a row is reduced for several primes in one pass, their accumulators
// side by side in 64-bit lanes (see the kernels), so that the columns, the pivots and the scans are shared;
// a prime that disagrees with the first one about a leading column ends the call (unlucky_prime). Before a
// trace exists most rows vanish: the first prime decides that, in batches of rows reduced together by the
// known pivots as in the modular build, and the rows it drops are checked for the second prime at the end,
// all at once; should they fail, the first two primes decide row by row.
#include "engine/elimination.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/basis.h"
#include "engine/coeffs.h"
#include "engine/f4_loop.h"
#include "engine/messages.h"
#include "engine/rows_to_polys.h"
#include "engine/trace.h"
#include "engine/zones.h"

namespace NORQ_NS {

uint32_t global_dim_M = 0;
int lane_kernel_limit = 2;
uint32_t unlucky_prime = 0;
uint32_t probe_retries = 0;

int lane_kernel_in_use() {
#if defined(__x86_64__)
  if (lane_kernel_limit >= 2 && __builtin_cpu_supports("avx512f"))
    return 2;
  if (lane_kernel_limit >= 1 && __builtin_cpu_supports("avx2"))
    return 1;
#endif
  return 0;
}

extern "C" {
int NQ(want_state_percent) = 1;
int NQ(want_aggressive) = 0;
int NQ(want_aggressive2) = 0;
int NQ(want_no_renorm_cste) = 0;
FILE *NQ(xwindow_bus) = nullptr;
}

namespace {

bool deja_vu = false;
uint64_t xwindow_counter = 0;
uint64_t percent_counter = 0;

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

void add_woven_plain(uint64_t *acc, const uint32_t *cols, const Residue *x, uint32_t n, const uint64_t *m,
                     const uint64_t *wrap, uint32_t S) {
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
__attribute__((target("avx512f"))) void add_probe_avx512(uint64_t *acc, const uint32_t *cols, const Residue *c0,
                                                         const Residue *c1, uint32_t n, const uint64_t *m,
                                                         const uint64_t *wrap) {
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
      x = _mm256_srlv_epi64(_mm256_set1_epi64x(static_cast<long long>(uint64_t{c1[t]} << 32 | c0[t])), shifts);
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
__attribute__((target("avx512f"))) void add_woven_avx512(uint64_t *acc, const uint32_t *cols, const Residue *x,
                                                         uint32_t n, const uint64_t *m, const uint64_t *wrap,
                                                         [[maybe_unused]] uint32_t S) {
  assert(S == 8);
  const __m512i mm = _mm512_loadu_si512(m), ww = _mm512_loadu_si512(wrap);
  #pragma GCC unroll 4
  for (uint32_t t = 0; t < n; ++t)
    add_term8(acc + uint64_t{cols[t]} * 8,
              _mm256_load_si256(reinterpret_cast<const __m256i *>(x + uint64_t{t} * 8)), mm, ww);
}

__attribute__((target("avx2"))) void add_woven_avx2(uint64_t *acc, const uint32_t *cols, const Residue *x,
                                                    uint32_t n, const uint64_t *m, const uint64_t *wrap,
                                                    uint32_t S) {
  const __m256i sign = _mm256_set1_epi64x(INT64_MIN);
  for (uint32_t g = 0; g < S; g += 4) {
    const __m256i mm = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m + g));
    const __m256i ww = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(wrap + g));
    for (uint32_t t = 0; t < n; ++t) {
      auto *a = reinterpret_cast<__m256i *>(acc + uint64_t{cols[t]} * S + g);
      const __m256i c = _mm256_cvtepu32_epi64(
          _mm_load_si128(reinterpret_cast<const __m128i *>(x + uint64_t{t} * S + g)));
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
__attribute__((target("avx2"))) void weave8(Residue *x, const Residue *const *from, uint32_t n) {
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
SpreadKernel prime_kernel(uint32_t P, uint32_t *stride) {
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
  __attribute__((target("avx512f"))) static bool residues(const uint64_t *a, const LanePrimes &lp, __m512i *r) {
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
  __attribute__((target("avx512f"))) static void scale(const Residue *from, Residue *to, uint32_t n, uint64_t u,
                                                      uint64_t p, uint64_t magic) {
    const __m512i uu = _mm512_set1_epi64(static_cast<long long>(u));
    const __m512i pp = _mm512_set1_epi64(static_cast<long long>(p));
    const __m512i mm = _mm512_set1_epi64(static_cast<long long>(magic));
    uint32_t t = 0;
    for (; t + 8 <= n; t += 8) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + t));
      const __m512i x = _mm512_maskz_cvtepu32_epi64(0xFF, c);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + t),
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
  __attribute__((target("avx2"))) static __m256i residues(const uint64_t *a, const LanePrimes &lp, uint32_t g) {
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
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(mult + g), _mm256_andnot_si256(zero, _mm256_sub_epi64(p, r)));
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
  __attribute__((target("avx2"))) static bool collect(uint64_t *a, uint32_t n, const LanePrimes &lp, uint32_t *r) {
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

__attribute__((target("avx512f"))) void Avx512Lanes::write_out(const uint32_t (*r)[8], uint32_t m, uint32_t count,
                                                             Residue *out, uint64_t plane) {
  Avx2Lanes::write_out(r, m, count, out, plane);
}
#endif

// Collects the columns q .. last of the wide lanes (stride S, n lanes as the Lanes take them) where a prime
// has a nonzero residue, clearing the lanes: residue i of the k-th such column to out[i * plane + k] for
// i < count, its position relative to q to pos[k]. Returns their number.
template <class Lanes>
uint32_t collect_columns(uint64_t *acc, uint32_t S, uint32_t n, uint32_t q, uint32_t last, const LanePrimes &lp,
                         uint32_t count, Residue *out, uint64_t plane, uint32_t *pos) {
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

using CollectKernel = uint32_t (*)(uint64_t *, uint32_t, uint32_t, uint32_t, uint32_t, const LanePrimes &, uint32_t,
                                   Residue *, uint64_t, uint32_t *);

#if defined(__x86_64__)
// The column loop compiled for the vector unit, the lane operations inlined into it.
__attribute__((target("avx512f"), flatten)) uint32_t
collect_columns_avx512(uint64_t *acc, uint32_t S, uint32_t n, uint32_t q, uint32_t last, const LanePrimes &lp,
                       uint32_t count, Residue *out, uint64_t plane, uint32_t *pos) {
  return collect_columns<Avx512Lanes>(acc, S, n, q, last, lp, count, out, plane, pos);
}

__attribute__((target("avx2"), flatten)) uint32_t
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

// Tail of a row in the reversed-column frame: the columns of its terms after the leading one.
struct Decoded {
  const uint32_t *cols = nullptr; // null until decoded
  uint32_t n = 0;                 // terms after the leading one
  uint32_t last = 0;              // last reversed column reached (the leading one for a single term)
#if NORQ_INT
  // The tail's coefficients woven, chunk by chunk of the primes (see woven_tail); null until the row is
  // first added. A row takes new coefficients only with a new tail, which clears it.
  const Residue *woven = nullptr;
#endif
};

// A known pivot row as the batches read it, by its leading column.
struct KnownPivot {
  const void *cols; // uint16_t or uint32_t by the matrix width; null until first used
  const Residue *coeffs;
  uint32_t n;
  uint32_t last;
  const Residue *coeffs1; // the second prime's (integer build)
};

// Working state of one call.
struct Solver {
  LzwRow **rows;
  uint32_t R, N;
  const MonomialTable *table; // the columns
  int32_t *pivot; // by reversed column
  Acc *acc;       // by reversed column, all zero between rows
  Decoded *dec;   // by row index
  uint32_t *scratch_pos;
  Residue *scratch_coeffs;
  bool vanished_by_trace; // the last reduction() took the row's vanishing from the trace
  int32_t *known;    // by reversed column: the matrix pivot row in force for every row reaching it, or -1
  KnownPivot *kp;    // by reversed column, where known is set
  Acc *lanes;        // batch accumulators, lane i of column c at c * batch_lanes + i; zero between batches

#if NORQ_INT
  // Accumulators of the first L primes of the batch, lane i of reversed column c at c * L + i; all zero
  // between rows.
  struct LaneSet {
    uint64_t *acc;
    uint32_t L;            // stride
    uint32_t first, count; // the primes in the lanes
    bool probe;            // lanes of a row of the probe batch
  };
  uint32_t P, S;       // primes of the batch, lane stride of the wide accumulators
  Modulus *mods;       // by prime
  LanePrimes *lane_primes; // by chunk of prime_chunk primes (the chunk's first prime on the padding lanes)
  // The lane operations on the wide lanes: 2 with 8-lane vectors, 1 with 4-lane vectors, 0 plain (the
  // lanes of a probe batch are always plain).
  int reducer;
  CollectKernel collect_kernel;
  uint64_t *wrap;      // by lane: 2^64 - p^2 modulo 2^64, zero on padding lanes
  uint64_t *mult;      // by lane: multipliers of the pivot row being added, zero on padding lanes
  LaneSet wide;        // a chunk of at most prime_chunk primes of the batch (L = S)
  bool probing;        // the rows are first reduced by the first prime or two, in batches (the probe)
  // A probe by the first prime alone is tentative: a prime found to disagree is not reported, and the
  // matrix is solved again with the two-prime probe, which tells which prime to blame.
  bool tentative;
  uint32_t probe_primes, probe_stride, probe_rows; // primes, lanes by column, rows of a probe batch
  // Rows of the probe batch, all zero between batches, and the kernel that adds a pivot row to them.
  uint64_t *batch_lanes;
  ProbeKernel probe_add;
  uint64_t *probe_wrap; // by batch lane
  uint32_t *open_cols;  // columns of the probe batch without a known pivot, increasing
  uint32_t open_count, open_reach; // their number, and the last column the batch reached
  SpreadKernel spread_add; // adds a pivot row for every prime
  const Residue **from;    // by lane: the coefficient arrays of that row
  // Woven tails by the first prime's coefficient array and the tail's length (open addressing): the pivot
  // rows of one polynomial share its arrays, so they share one woven copy.
  struct Woven {
    const Residue *of;
    const Residue *x;
    uint32_t n;
  };
  Woven *woven;
  uint64_t woven_mask; // slots - 1
  Residue *gathered;   // residues collected by gather(), prime i of term t at i * plane + t
  uint32_t plane;
  uint32_t *kept_pos;  // positions of the gathered terms (relative to the leading column)
  uint32_t *chunk_pos; // positions of the terms gathered for the current chunk
  Dpol **made;         // by row index: the polynomial holding its final coefficients, or null
#endif

  // Back substitution: eliminate(l's leading column lc, l, &last) for every later row l the row reaches
  // (last is the last column it reaches, and grows as rows are added). A later row only meets zeros at
  // the other later rows' leading columns, so their order does not matter; they come by increasing
  // column, and stop past the row's reach. Returns the last column reached.
  template <class Eliminate>
  uint32_t by_later_rows(const uint32_t *later, uint32_t m, uint32_t last, Eliminate &&eliminate) {
    for (uint32_t t = 0; t < m; ++t) {
      const uint32_t l = later[t];
      const uint32_t lc = rows[l]->rev_lead;
      if (lc > last)
        break;
      eliminate(lc, l, &last);
    }
    return last;
  }

  const Decoded &decoded(uint32_t j) {
    Decoded &d = dec[j];
    if (d.cols != nullptr)
      return d;
    const LzwRow *row = rows[j];
    if (row->kind == CODE_UNEXPANDED)
      return expanded(j);
    const uint32_t n = lzw_term_count(row->codes, row->code_count) - 1;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    const uint32_t base = row->rev_lead;
    // decode_lzw writes the leading position 0 first; the shift below overwrites it.
    [[maybe_unused]] const uint32_t count = decode_lzw(row->codes, row->code_count, cols) - 1;
    assert(count == n);
    for (uint32_t k = 0; k < n; ++k)
      cols[k] = base + cols[k + 1];
    d.cols = cols;
    d.n = n;
    d.last = n == 0 ? base : cols[n - 1];
    return d;
  }

  // The tail of unexpanded row j, its terms' columns found in the table: reversed column N - code.
  const Decoded &expanded(uint32_t j) {
    const LzwRow *row = rows[j];
    const uint32_t n = row->code_count == 0 ? 0 : row->code_count - 1;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    const uint32_t hm = static_cast<uint32_t>(row->multiplier_hash);
    for (uint32_t t = 0; t < n; ++t)
      cols[t] = N - find_code(hm, row->multiplier, row->source_terms[t + 1], table);
    dec[j] = Decoded{cols, n, n == 0 ? row->rev_lead : cols[n - 1]};
    return dec[j];
  }

  // acc += m * (row j without its leading term); returns the last column touched.
  uint32_t add_pivot(uint32_t j, uint64_t m) {
    const LzwRow *row = rows[j];
    const Residue *c = row->coeffs[context_vectorize] + 1;
    if (row->dense != 0) {
      add_scaled_dense(acc + row->rev_lead + 1, c, row->length - 1, m);
      return row->rev_lead + row->length - 1;
    }
    const Decoded &d = decoded(j);
    add_scaled_at(acc, d.cols, c, d.n, m);
    return d.last;
  }

  // Spreads row k for the active prime; returns the last column it reaches.
  uint32_t spread(const LzwRow *row) {
    const Residue *c = row->coeffs[context_vectorize];
    const uint32_t base = row->rev_lead;
    if (row->dense != 0) {
      for (uint32_t i = 0; i < row->length; ++i)
        acc[base + i] = c[i];
      return base + row->length - 1;
    }
    const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
    for (uint32_t t = 0; t < n; ++t)
      acc[base + scratch_pos[t]] = c[t];
    return base + scratch_pos[n - 1];
  }

  // Reduces row k for the active prime by the pivots of rows before it. Returns the last column reached
  // with the row's leading column moved on (rev_lead, length), or UINT32_MAX when the row vanished (its
  // coefficient pointer for the active prime is then cleared).
  uint32_t reduction(uint32_t k) { return eliminate(k, spread(rows[k])); }

  // The rest of reduction(), acc holding row k up to column last.
  uint32_t eliminate(uint32_t k, uint32_t last) {
    LzwRow *row = rows[k];
    const Modulus mod(NQ(Prime));
    const uint32_t p = mod.p;
    uint32_t q = row->rev_lead;
    for (;;) {
      const int32_t j = pivot[q];
      if (j < 0 || static_cast<uint32_t>(j) >= k)
        break;
      const uint32_t v = mod(acc[q]);
      acc[q] = 0;
      if (v != 0)
        last = std::max(last, add_pivot(static_cast<uint32_t>(j), p - v));
      const uint32_t c = next_nonzero(acc, q + 1, last, mod);
      if (c > last) {
        row->rev_lead = 0;
        row->length = 0;
        row->coeffs[context_vectorize] = nullptr;
        return UINT32_MAX;
      }
      row->length -= c - q;
      row->rev_lead = c;
      q = c;
    }
    pivot[q] = static_cast<int32_t>(k);
    // Tail: every column after the leading one that has an earlier pivot is eliminated, in order.
    for (uint32_t c = q + 1; c <= last; ++c) {
      const int32_t j = pivot[c];
      if (j < 0 || static_cast<uint32_t>(j) >= k)
        continue;
      const uint32_t v = mod(acc[c]);
      acc[c] = 0;
      if (v != 0)
        last = std::max(last, add_pivot(static_cast<uint32_t>(j), p - v));
    }
    return last;
  }

#if NORQ_INT
  // True when the lanes a[0 .. n-1] all hold zero (the lanes past them are zero as well).
  static bool lanes_clear(const uint64_t *a, uint32_t n) {
    uint64_t raw = 0;
    for (uint32_t i = 0; i < n; ++i)
      raw |= a[i];
    return raw == 0;
  }

  // Tail of row j in the reversed-column frame, dense rows included.
  const Decoded &tail_columns(uint32_t j) {
    // A pivot row met again is known by its decoded tail alone: its record is not read.
    if (dec[j].cols != nullptr)
      return dec[j];
    const LzwRow *row = rows[j];
    if (row->dense == 0)
      return decoded(j);
    const uint32_t n = row->length - 1;
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{n} * sizeof(uint32_t) + 4));
    for (uint32_t t = 0; t < n; ++t)
      cols[t] = row->rev_lead + 1 + t;
    dec[j] = Decoded{cols, n, row->rev_lead + n};
    return dec[j];
  }

  // Reduces every lane of column c and clears it; the multipliers that cancel them go to mult. False when
  // every lane is zero.
  bool take_column(const LaneSet &w, uint32_t c) {
    uint64_t *a = w.acc + uint64_t{c} * w.L;
    const LanePrimes &lp = lane_primes[w.first / prime_chunk];
    switch (w.probe ? 0 : reducer) {
#if defined(__x86_64__)
    case 2:
      return Avx512Lanes::take(a, S, lp, mult);
    case 1:
      return Avx2Lanes::take(a, S, lp, mult);
#endif
    default:
      return PlainLanes::take(a, w.count, lp, mult);
    }
  }

  // Reduces every lane of column c in place; true when one is not zero.
  bool settle_column(const LaneSet &w, uint32_t c) {
    uint64_t *a = w.acc + uint64_t{c} * w.L;
    const LanePrimes &lp = lane_primes[w.first / prime_chunk];
    switch (w.probe ? 0 : reducer) {
#if defined(__x86_64__)
    case 2:
      return Avx512Lanes::settle(a, S, lp);
    case 1:
      return Avx2Lanes::settle(a, S, lp);
#endif
    default:
      return PlainLanes::settle(a, w.count, lp);
    }
  }

  // acc += mult * (row j without its leading term); returns the last column touched. A row of the probe
  // batch takes the probing primes alone.
  uint32_t add_pivot_lanes(const LaneSet &w, uint32_t j) {
    const Decoded &d = tail_columns(j);
    if (w.probe) {
      const Residue *c0 = rows[j]->coeffs[0] + 1;
      if (probe_primes == 2)
        add_primes_at<2>(w.acc, probe_stride, d.cols, c0, rows[j]->coeffs[1] + 1, d.n, mult, wrap);
      else
        add_primes_at<1>(w.acc, probe_stride, d.cols, c0, nullptr, d.n, mult, wrap);
      return d.last;
    }
    const Residue *x = d.woven != nullptr ? d.woven : woven_tail(j);
    spread_add(w.acc, d.cols, x + uint64_t{w.first / prime_chunk} * d.n * S, d.n, mult, wrap + w.first, S);
    return d.last;
  }

  // The tail coefficients of row j (decoded) woven for the kernels, chunk after chunk of the primes: term t,
  // lane i of a chunk at t * S + i. A pivot row is most often added for many rows: woven at its first
  // addition, it then gives one group of lanes per term. The padding lanes repeat the chunk's first prime
  // (they take no multiple).
  const Residue *woven_tail(uint32_t j) {
    Decoded &d = dec[j];
    Residue *const *c = rows[j]->coeffs;
    if (P == 1)
      return d.woven = c[0] + 1;
    uint64_t h = ((reinterpret_cast<uintptr_t>(c[0]) >> 4) * 0x9E3779B97F4A7C15u) >> 20;
    for (;; ++h) {
      const Woven &v = woven[h & woven_mask];
      if (v.of == c[0] && v.n == d.n)
        return d.woven = v.x;
      if (v.of == nullptr)
        break;
    }
    const uint32_t n = d.n;
    const uint64_t chunk_size = uint64_t{n} * S;
    const uint64_t chunks = (P + prime_chunk - 1) / prime_chunk;
    // Aligned on a cache line: two terms of a full chunk per line.
    const auto at = reinterpret_cast<uintptr_t>(NQ(alloc64)(chunks * chunk_size * sizeof(Residue) + 64));
    auto *x = reinterpret_cast<Residue *>((at + 63) & ~uintptr_t{63});
    for (uint32_t first = 0; first < P; first += prime_chunk) {
      const uint32_t count = std::min(prime_chunk, P - first);
      for (uint32_t i = 0; i < S; ++i)
        from[i] = c[first + (i < count ? i : 0)] + 1;
      Residue *to = x + first / prime_chunk * chunk_size;
#if defined(__x86_64__)
      if (S == 8 && lane_kernel_in_use() >= 1) {
        weave8(to, from, n);
        continue;
      }
#endif
      for (uint32_t t = 0; t < n; ++t)
        for (uint32_t i = 0; i < S; ++i)
          to[uint64_t{t} * S + i] = from[i][t];
    }
    woven[h & woven_mask] = Woven{c[0], x, n};
    return d.woven = x;
  }

  // Spreads row k into the lanes; returns the last column it reaches.
  uint32_t spread_lanes(const LaneSet &w, uint32_t k) {
    const LzwRow *row = rows[k];
    const uint32_t base = row->rev_lead;
    Residue *const *c = row->coeffs + w.first;
    if (row->dense != 0) {
      for (uint32_t t = 0; t < row->length; ++t)
        for (uint32_t i = 0; i < w.count; ++i)
          w.acc[uint64_t{base + t} * w.L + i] = c[i][t];
      return base + row->length - 1;
    }
    const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
    for (uint32_t t = 0; t < n; ++t)
      for (uint32_t i = 0; i < w.count; ++i)
        w.acc[uint64_t{base + scratch_pos[t]} * w.L + i] = c[i][t];
    return base + scratch_pos[n - 1];
  }

  // Column q of row k (spread up to *last) on the way to its leading column: eliminated by the pivot of a
  // row before k, or else reduced; true when it is the leading column (a nonzero lane, no such pivot).
  bool leads_at(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last) {
    const int32_t j = pivot[q];
    if (j < 0 || static_cast<uint32_t>(j) >= k)
      return settle_column(w, q);
    if (take_column(w, q))
      *last = std::max(*last, add_pivot_lanes(w, static_cast<uint32_t>(j)));
    return false;
  }

  // Reduces row k (spread up to *last) by the pivots of rows before it, from column q on, until a column
  // without such a pivot holds a nonzero lane; returns that column (its lanes reduced), or UINT32_MAX when
  // the row vanished.
  uint32_t leading_lanes(const LaneSet &w, uint32_t k, uint32_t q, uint32_t *last) {
    for (; q <= *last; ++q)
      if (leads_at(w, k, q, last))
        return q;
    return UINT32_MAX;
  }

  void clear_lanes(const LaneSet &w, uint32_t from, uint32_t last) {
    std::memset(w.acc + uint64_t{from} * w.L, 0, (uint64_t{last} - from + 1) * w.L * sizeof(uint64_t));
  }

  // Whether row k vanishes for the probing primes: the rows that do are many before a trace exists, and
  // need not be reduced for the other primes. The row is finished in its lanes of the probe batch (row r,
  // reduced there up to column lane_last by the known pivots), which it leaves clear. The known pivots
  // left it nonzero in the open columns alone, and the new rows of the batch, reduced by every known
  // pivot, bring nothing to the other columns: only the open columns are visited up to the batch's reach,
  // then every column beyond it.
  bool probe_vanishes(uint32_t k, uint32_t r, uint32_t lane_last) {
    const LaneSet w{batch_lanes + probe_primes * r, probe_stride, 0, probe_primes, true};
    uint32_t last = lane_last;
    uint32_t q = UINT32_MAX;
    const uint32_t *c = std::lower_bound(open_cols, open_cols + open_count, rows[k]->rev_lead);
    for (const uint32_t *end = open_cols + open_count; c != end && *c <= last; ++c)
      if (leads_at(w, k, *c, &last)) {
        q = *c;
        break;
      }
    if (q == UINT32_MAX && last > open_reach)
      q = leading_lanes(w, k, open_reach + 1, &last);
    if (q == UINT32_MAX)
      return true;
    for (uint32_t c = q; c <= last; ++c)
      for (uint32_t i = 0; i < probe_primes; ++i)
        w.acc[uint64_t{c} * probe_stride + i] = 0;
    return false;
  }

  // Reduces the rows batch[0 .. nb-1] (nb <= Lanes / Primes) for the first Primes primes by the known pivot
  // rows, row r in lanes Primes * r + i; sets lane_last[r] to the last column row r may hold. The columns
  // it reaches without a known pivot are listed in open_cols, in order.
  template <uint32_t Primes, uint32_t Lanes>
  void reduce_known_probe(const uint32_t *batch, uint32_t nb, uint32_t *lane_last) {
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t r = 0; r < nb; ++r) {
      const LzwRow *row = rows[batch[r]];
      const uint32_t base = row->rev_lead;
      uint64_t *a = batch_lanes + Primes * r;
      if (row->dense != 0) {
        for (uint32_t t = 0; t < row->length; ++t)
          for (uint32_t i = 0; i < Primes; ++i)
            a[uint64_t{base + t} * Lanes + i] = row->coeffs[i][t];
        lane_last[r] = base + row->length - 1;
      } else {
        const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
        for (uint32_t t = 0; t < n; ++t)
          for (uint32_t i = 0; i < Primes; ++i)
            a[uint64_t{base + scratch_pos[t]} * Lanes + i] = row->coeffs[i][t];
        lane_last[r] = base + scratch_pos[n - 1];
      }
      lo = std::min(lo, base);
      hi = std::max(hi, lane_last[r]);
    }
    uint64_t m[Lanes];
    open_count = 0;
    for (uint32_t c = lo; c <= hi; ++c) {
      const int32_t j = known[c];
      if (j < 0) {
        open_cols[open_count++] = c;
        continue;
      }
      uint64_t *a = batch_lanes + uint64_t{c} * Lanes;
      if (lanes_clear(a, Primes * nb))
        continue;
      uint64_t any = 0;
      for (uint32_t l = 0; l < Lanes; ++l) {
        const uint64_t v = l < Primes * nb ? mods[l % Primes].reduce64(a[l]) : 0;
        a[l] = 0;
        m[l] = v == 0 ? 0 : mods[l % Primes].p - v;
        any |= v;
      }
      if (any == 0)
        continue;
      // A pivot row is read through kp alone: its record is not met again.
      KnownPivot &d = kp[c];
      if (d.cols == nullptr) {
        const Decoded &e = tail_columns(static_cast<uint32_t>(j));
        d = KnownPivot{e.cols, rows[j]->coeffs[0] + 1, e.n, e.last, rows[j]->coeffs[1] + 1};
      }
      probe_add(batch_lanes, static_cast<const uint32_t *>(d.cols), d.coeffs, d.coeffs1, d.n, m, probe_wrap);
      hi = std::max(hi, d.last);
      for (uint32_t r = 0; r < nb; ++r) {
        uint64_t touched = 0;
        for (uint32_t i = 0; i < Primes; ++i)
          touched |= m[Primes * r + i];
        if (touched != 0)
          lane_last[r] = std::max(lane_last[r], d.last);
      }
    }
    open_reach = hi;
  }

  // Whether the rows the first prime alone found vanishing (before[k]: row k as it came) lie, modulo the
  // second prime, in the span of the pivot rows and the new rows: a random combination of them (local
  // generator, seeded by the matrix) is reduced by those rows and must leave nothing. A combination of rows
  // not all in that span passes with probability below 1/p. Span is what the skipped rows need, here and
  // in the replays that skip them for every prime: the new rows of a prime are the reduced echelon basis
  // of what all its rows span beyond the pivot rows, so rows in the span of the others change nothing
  // whether they are reduced or not. The kept rows' leading columns were compared for every prime already.
  // a: N + 1 accumulators, zero, left zero.
  bool vanished_rows_in_span(LzwRow *const *before, uint64_t *a) {
    const Modulus &mod = mods[1];
    uint64_t x = 0x9E3779B97F4A7C15u ^ (uint64_t{N} << 32 | R);
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t k = 0; k < R; ++k) {
      if (rows[k]->to_reduce == 0 || rows[k]->coeffs[0] != nullptr)
        continue;
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      const uint64_t f = 1 + x % (mod.p - 1);
      const LzwRow *row = before[k];
      const Residue *c = row->coeffs[1];
      const uint32_t base = row->rev_lead;
      uint32_t n = row->length;
      if (row->dense != 0)
        for (uint32_t t = 0; t < n; ++t)
          scratch_pos[t] = t;
      else
        n = decode_lzw(row->codes, row->code_count, scratch_pos);
      for (uint32_t t = 0; t < n; ++t) {
        uint64_t &y = a[base + scratch_pos[t]];
        y = mod.reduce64(y + c[t] * f);
      }
      lo = std::min(lo, base);
      hi = std::max(hi, base + scratch_pos[n - 1]);
    }
    for (uint32_t q = lo; q <= hi; ++q) {
      const uint64_t v = mod.reduce64(a[q]);
      a[q] = 0;
      if (v == 0)
        continue;
      const int32_t j = pivot[q];
      if (j < 0) {
        std::memset(a + q + 1, 0, (uint64_t{hi} - q) * sizeof(uint64_t));
        return false;
      }
      const uint64_t m = mod.p - v;
      const Decoded &d = tail_columns(static_cast<uint32_t>(j));
      add_primes_at<1>(a, 1, d.cols, rows[j]->coeffs[1] + 1, nullptr, d.n, &m, wrap + 1);
      hi = std::max(hi, d.last);
    }
    return true;
  }

  void vanish(LzwRow *row) {
    row->rev_lead = 0;
    row->length = 0;
    for (uint32_t i = 0; i < P; ++i)
      row->coeffs[i] = nullptr;
  }

  // Makes the primes first .. first + count - 1 of the batch those of the wide lanes.
  void set_chunk(uint32_t first) {
    wide.first = first;
    wide.count = std::min(prime_chunk, P - first);
    // Padding lanes stay zero: they take no multiple of a pivot row.
    for (uint32_t i = wide.count; i < S; ++i)
      mult[i] = 0;
  }

  // Row k for every prime of the batch, reduced by the pivots of rows before it, chunk by chunk of the
  // primes. Returns the number of terms gathered (see gather()), or UINT32_MAX when the row vanished;
  // *agreed is false when the primes disagree about its leading column (the prime that loses it is noted
  // as unlucky; the first prime when it is the one without the term).
  uint32_t reduce_lanes(uint32_t k, bool *agreed, uint32_t r, uint32_t lane_last) {
    LzwRow *row = rows[k];
    *agreed = true;
    // A row that vanished in the first batch vanishes again: no arithmetic.
    vanished_by_trace = trace_row_vanishes();
    if (vanished_by_trace) {
      row->length = 0;
      for (uint32_t i = 0; i < P; ++i)
        row->coeffs[i] = nullptr;
      return UINT32_MAX;
    }
    if (probing && probe_vanishes(k, r, lane_last)) {
      vanish(row);
      trace_row_vanished();
      return UINT32_MAX;
    }
    const uint32_t base = row->rev_lead;
    uint32_t q0 = 0, count = 0;
    for (uint32_t first = 0; first < P; first += prime_chunk) {
      set_chunk(first);
      row->rev_lead = base;
      uint32_t last = spread_lanes(wide, k);
      const uint32_t q = leading_lanes(wide, k, base, &last);
      if (first == 0 && q == UINT32_MAX) {
        vanish(row);
        trace_row_vanished();
        return UINT32_MAX;
      }
      uint32_t loser = UINT32_MAX;
      if (first > 0 && q != q0) {
        loser = q < q0 ? 0 : first;
      } else {
        const uint64_t *lead = wide.acc + uint64_t{q} * S;
        for (uint32_t i = 0; i < wide.count && loser == UINT32_MAX; ++i)
          if (lead[i] == 0)
            loser = first == 0 && lead[0] == 0 ? 0 : first + i;
      }
      if (loser != UINT32_MAX) {
        if (q != UINT32_MAX)
          clear_lanes(wide, q, last);
        if (!tentative)
          note_unlucky(loser);
        *agreed = false;
        return UINT32_MAX;
      }
      if (first == 0) {
        q0 = q;
        row->length -= q - base;
        pivot[q] = static_cast<int32_t>(k);
        trace_row_kept(row->length);
      }
      row->rev_lead = q0;
      // Tail: every column after the leading one that has an earlier pivot is eliminated, in order.
      for (uint32_t c = q + 1; c <= last; ++c) {
        const int32_t j = pivot[c];
        if (j >= 0 && static_cast<uint32_t>(j) < k && take_column(wide, c))
          last = std::max(last, add_pivot_lanes(wide, static_cast<uint32_t>(j)));
      }
      count = gather(q, last, count);
    }
    return count;
  }

  // Collects the columns q .. last where a prime of the chunk has a nonzero residue, clearing the lanes,
  // into gathered (prime i's residue of term t at i * plane + t) and kept_pos (positions relative to q),
  // merged with the count terms of the chunks before; returns the new count. A term that vanishes for
  // some primes only keeps its position, with zeros for those primes.
  uint32_t gather(uint32_t q, uint32_t last, uint32_t count) {
    const uint32_t first = wide.first, primes = wide.count;
    uint32_t *pos = first == 0 ? kept_pos : chunk_pos;
    const uint32_t n = collect_kernel(wide.acc, S, reducer == 0 ? primes : S, q, last, lane_primes[first / prime_chunk],
                               primes, gathered + uint64_t{first} * plane, plane, pos);
    if (first == 0 || (n == count && std::memcmp(pos, kept_pos, uint64_t{n} * sizeof(uint32_t)) == 0))
      return n;
    // The chunk has terms at other positions: both sides move to the union, from the back.
    uint32_t *u = scratch_pos;
    const uint32_t total =
        static_cast<uint32_t>(std::set_union(kept_pos, kept_pos + count, pos, pos + n, u) - u);
    auto widen = [&](uint32_t i, const uint32_t *had, uint32_t m) {
      Residue *g = gathered + uint64_t{i} * plane;
      for (uint32_t t = total, h = m; t-- > 0;)
        g[t] = h > 0 && had[h - 1] == u[t] ? g[--h] : 0;
    };
    for (uint32_t i = 0; i < first; ++i)
      widen(i, kept_pos, count);
    for (uint32_t i = first; i < first + primes; ++i)
      widen(i, pos, n);
    std::memcpy(kept_pos, u, uint64_t{total} * sizeof(uint32_t));
    return total;
  }

  // Row j takes the count gathered terms at leading column q: one coefficient array per prime (monic when
  // asked) and new codes. The arrays are to[0 .. P-1] (room for count residues each), or new ones from the
  // current zone when to is null.
  void store_gathered(uint32_t j, uint32_t q, uint32_t count, bool monic, Residue *const *to = nullptr) {
    LzwRow *row = rows[j];
    Residue *arrays = nullptr;
    if (to == nullptr)
      arrays = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * P * sizeof(Residue)));
    for (uint32_t i = 0; i < P; ++i) {
      const Residue *from = gathered + uint64_t{i} * plane;
      Residue *c = to == nullptr ? arrays + uint64_t{count} * i : to[i];
      const uint64_t lead = from[0];
      if (monic && lead != 1 && !(count == 1 && NQ(want_no_renorm_cste) != 0)) {
        const Modulus &mod = mods[i];
        const uint64_t u = inv_Dom(static_cast<uint32_t>(lead), mod.p);
        switch (reducer) {
#if defined(__x86_64__)
        case 2:
          Avx512Lanes::scale(from, c, count, u, mod.p, mod.magic);
          break;
        case 1:
          Avx2Lanes::scale(from, c, count, u, mod.p, mod.magic);
          break;
#endif
        default:
          PlainLanes::scale(from, c, count, u, mod.p, mod.magic);
        }
      } else {
        std::memcpy(c, from, uint64_t{count} * sizeof(Residue));
      }
      row->coeffs[i] = c;
    }
    install_positions(j, q, kept_pos, count);
  }

  // Back substitution of row j by the later new rows (increasing leading column in the reversed frame),
  // every prime at once.
  void backward_lanes(uint32_t j, const uint32_t *later, uint32_t m) {
    LzwRow *row = rows[j];
    const uint32_t q = row->rev_lead;
    const Decoded &d = dec[j];
    uint32_t count = 0;
    for (uint32_t first = 0; first < P; first += prime_chunk) {
      set_chunk(first);
      for (uint32_t i = 0; i < wide.count; ++i) {
        const Residue *c = row->coeffs[first + i];
        wide.acc[uint64_t{q} * S + i] = c[0];
        for (uint32_t t = 0; t < d.n; ++t)
          wide.acc[uint64_t{d.cols[t]} * S + i] = c[t + 1];
      }
      const uint32_t last = by_later_rows(later, m, d.last, [&](uint32_t lc, uint32_t l, uint32_t *reach) {
        if (take_column(wide, lc))
          *reach = std::max(*reach, add_pivot_lanes(wide, l));
      });
      count = gather(q, last, count);
    }
    // The row is final: its polynomial is made here, in the other zone, and the row reads its arrays.
    NQ(swap_zone)();
    Dpol *p = row_poly(row, count);
    NQ(swap_zone)();
    store_gathered(j, q, count, false, p->coeffs);
    made[j] = p;
  }
#endif

  // A row to reduce that comes before every pivot row of its leading column keeps that column (reduction()
  // breaks there), and the rows after it are reduced there by the new row instead.
  void find_known() {
    std::memcpy(known, pivot, (uint64_t{N} + 1) * sizeof(int32_t));
    for (uint32_t k = 0; k < R; ++k) {
      const uint32_t c = rows[k]->rev_lead;
      if (rows[k]->to_reduce != 0 && known[c] > static_cast<int32_t>(k))
        known[c] = -1;
    }
  }

  // Reduces the rows batch[0 .. nb-1] (nb <= L) by the known pivot rows, lane i holding batch[i]; sets
  // lane_last[i] to the last column lane i may hold.
  template <uint32_t L, class Col>
  void reduce_known(const uint32_t *batch, uint32_t nb, uint32_t *lane_last) {
    const LaneKernel<L, Col> kernel = lane_kernel<L, Col>();
    const Modulus mod(NQ(Prime));
    const uint32_t p = mod.p;
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t i = 0; i < nb; ++i) {
      const LzwRow *row = rows[batch[i]];
      const Residue *c = row->coeffs[0];
      const uint32_t base = row->rev_lead;
      Acc *a = lanes + i;
      if (row->dense != 0) {
        for (uint32_t t = 0; t < row->length; ++t)
          a[uint64_t{base + t} * L] = c[t];
        lane_last[i] = base + row->length - 1;
      } else {
        const uint32_t n = decode_lzw(row->codes, row->code_count, scratch_pos);
        for (uint32_t t = 0; t < n; ++t)
          a[uint64_t{base + scratch_pos[t]} * L] = c[t];
        lane_last[i] = base + scratch_pos[n - 1];
      }
      lo = std::min(lo, base);
      hi = std::max(hi, lane_last[i]);
    }
    for (uint32_t c = lo; c <= hi; ++c) {
      const int32_t j = known[c];
      if (j < 0)
        continue;
      Acc *a = lanes + uint64_t{c} * L;
      Acc raw = 0;
      for (uint32_t i = 0; i < L; ++i)
        raw |= a[i];
      if (raw == 0)
        continue;
      uint32_t m[L];
      uint32_t any = 0;
      for (uint32_t i = 0; i < L; ++i) {
        const uint32_t v = mod(a[i]);
        a[i] = 0;
        m[i] = v == 0 ? 0 : p - v;
        any |= v;
      }
      if (any == 0)
        continue;
      KnownPivot &d = kp[c];
      if (d.cols == nullptr)
        d = known_pivot<Col>(static_cast<uint32_t>(j));
      kernel(lanes, static_cast<const Col *>(d.cols), d.coeffs, d.n, m);
      hi = std::max(hi, d.last);
      for (uint32_t i = 0; i < nb; ++i)
        if (m[i] != 0)
          lane_last[i] = std::max(lane_last[i], d.last);
    }
  }

  // New row k (done) becomes a known pivot for the batches after its own.
  template <class Col> void register_new(uint32_t k) {
    const Decoded &e = dec[k];
    const uint32_t q = rows[k]->rev_lead;
    KnownPivot d{e.cols, rows[k]->coeffs[0] + 1, e.n, e.last, nullptr};
    if constexpr (Traits::is_int)
      d.coeffs1 = rows[k]->coeffs[1] + 1;
    if constexpr (!std::is_same_v<Col, uint32_t>) {
      auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{e.n} * sizeof(Col) + 4));
      for (uint32_t t = 0; t < e.n; ++t)
        cols[t] = static_cast<Col>(e.cols[t]);
      d.cols = cols;
    }
    assert(known[q] < 0);
    known[q] = static_cast<int32_t>(k);
    kp[q] = d;
  }

  // Decodes known pivot row j (a pivot row of the matrix; the batches alone read it).
  template <class Col> KnownPivot known_pivot(uint32_t j) {
    const LzwRow *row = rows[j];
    const uint32_t base = row->rev_lead;
    KnownPivot d{nullptr, row->coeffs[0] + 1, 0, base, nullptr};
    if (row->dense != 0) {
      d.n = row->length - 1;
      auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{d.n} * sizeof(Col) + 4));
      for (uint32_t t = 0; t < d.n; ++t)
        cols[t] = static_cast<Col>(base + 1 + t);
      d.cols = cols;
      d.last = base + d.n;
      return d;
    }
    d.n = decode_lzw(row->codes, row->code_count, scratch_pos) - 1;
    auto *cols = static_cast<Col *>(NQ(alloc64)(uint64_t{d.n} * sizeof(Col) + 4));
    for (uint32_t t = 0; t < d.n; ++t)
      cols[t] = static_cast<Col>(base + scratch_pos[t + 1]);
    d.cols = cols;
    d.last = base + scratch_pos[d.n];
    return d;
  }

  // Moves lane i (columns from .. to) into acc and clears it.
  template <uint32_t L> void take_lane(uint32_t i, uint32_t from, uint32_t to) {
    for (uint32_t c = from; c <= to; ++c) {
      Acc &x = lanes[uint64_t{c} * L + i];
      acc[c] = x;
      x = 0;
    }
  }

  // Collects the nonzero residues of columns q .. last into scratch (positions relative to q) and clears
  // them.
  uint32_t collect(uint32_t q, uint32_t last) {
    return collect_residues<true>(acc, q, last, Modulus(NQ(Prime)), Keep::nonzero, nullptr, 0, scratch_coeffs,
                                  scratch_pos);
  }

  Residue *monic_copy(uint32_t count) {
    auto *c = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * sizeof(Residue)));
    std::memcpy(c, scratch_coeffs, uint64_t{count} * sizeof(Residue));
    if (!(count == 1 && NQ(want_no_renorm_cste) != 0))
      NQ(monic_d)(c, count, 0);
    return c;
  }

  // Installs positions (relative to the leading column q) as row j's decoded tail and byte codes.
  void install_positions(uint32_t j, uint32_t q, const uint32_t *pos, uint32_t count) {
    LzwRow *row = rows[j];
    auto *cols = static_cast<uint32_t *>(NQ(alloc64)(uint64_t{count} * sizeof(uint32_t)));
    for (uint32_t t = 1; t < count; ++t)
      cols[t - 1] = q + pos[t];
    dec[j] = Decoded{cols, count - 1, q + pos[count - 1]};
    uint32_t bytes = 0;
    row->codes = compress_lzw(pos, count, &row->code_count, &bytes);
    row->length = N - q + 1;
    row->dense = 0;
    row->kind = CODE_LZW;
  }

  // Row k kept its leading term: a monic coefficient array, new codes.
  void compact_result1(uint32_t k, uint32_t last) {
    const uint32_t q = rows[k]->rev_lead;
    const uint32_t count = collect(q, last);
    rows[k]->coeffs[0] = monic_copy(count);
    install_positions(k, q, scratch_pos, count);
  }

  // Back substitution of row j by the later new rows new_rows[0 .. m-1] (increasing leading column in
  // the reversed frame).
  void backward_global(uint32_t j, const uint32_t *later, uint32_t m) {
    LzwRow *row = rows[j];
    const uint32_t q = row->rev_lead;
    if (row->kind != CODE_LZW)
      NQ(Fatal)("code <> CODE_LZW");
    const Modulus mod(NQ(Prime));
    const Decoded &d = dec[j];
    const Residue *c = row->coeffs[0];
    acc[q] = c[0];
    for (uint32_t t = 0; t < d.n; ++t)
      acc[d.cols[t]] = c[t + 1];
    const uint32_t last = by_later_rows(later, m, d.last, [&](uint32_t lc, uint32_t l, uint32_t *reach) {
      const uint32_t v = mod(acc[lc]);
      acc[lc] = 0;
      if (v != 0) {
        const Decoded &dl = dec[l];
        add_scaled_at(acc, dl.cols, rows[l]->coeffs[0] + 1, dl.n, mod.p - v);
        *reach = std::max(*reach, dl.last);
      }
    });
    const uint32_t count = collect(q, last);
    auto *kept = static_cast<Residue *>(NQ(alloc64)(uint64_t{count} * sizeof(Residue)));
    std::memcpy(kept, scratch_coeffs, uint64_t{count} * sizeof(Residue));
    row->coeffs[0] = kept;
    install_positions(j, q, scratch_pos, count);
  }

  void note_unlucky(uint32_t i) {
    unlucky_prime = NQ(Primes)[i];
    NQ(Stderr)("Bad prime number bp=%u\n", unlucky_prime);
    context(0);
  }
};

// Closes the display pipe at end of file; true while it is open.
bool display_open() {
  if (NQ(xwindow_bus) == nullptr)
    return false;
  if (std::feof(NQ(xwindow_bus))) {
    pclose(NQ(xwindow_bus));
    NQ(xwindow_bus) = nullptr;
    return false;
  }
  return true;
}

// The first rows to reduce from row k on, at most cap of them, into out; returns their number.
uint32_t next_rows(LzwRow *const *rows, uint32_t R, uint32_t k, uint32_t *out, uint32_t cap) {
  uint32_t n = 0;
  for (uint32_t i = k; i < R && n < cap; ++i)
    if (rows[i]->to_reduce != 0)
      out[n++] = i;
  return n;
}

template <class T> T *zone_array(uint64_t n) { return static_cast<T *>(NQ(alloc64)(n * sizeof(T))); }

#if NORQ_INT
// Accumulators of the integer build's reductions, all zero between rows and between calls, kept from one
// call to the next: clearing a fresh array per matrix cost as much as a good part of the reduction.
std::vector<uint64_t> wide_lanes;
// Residues collected from the accumulators.
std::vector<Residue> gathered_lanes;

uint64_t *zeroed_lanes(std::vector<uint64_t> &lanes, uint64_t n) {
  if (lanes.size() < n)
    lanes.resize(n, 0);
  return lanes.data();
}

// The next call probes with the first two primes (it solves again a matrix the first prime alone failed).
bool probe_by_two_primes = false;
#endif

// Rows of one batch of the modular reduction: one cache line of accumulators per column.
constexpr uint32_t batch_lanes = 8;

// The host's interrupt hook is asked once every this many rows reduced or back-substituted.
constexpr uint32_t poll_interval = 8;

} // namespace

extern "C" {

uint32_t NQ(LINEAR_solve)(LzwRow **rows, uint32_t R, uint32_t N, uint32_t to_reduce, Dpol **results,
                          MonomialTable *table) {
  ZoneMark mark;
  NQ(save_GC_state)(&mark);

  // Smallest leading monomial first; on one leading column by serial, so that pivot rows come first.
  std::stable_sort(rows, rows + R, [](const LzwRow *a, const LzwRow *b) {
    if (a->rev_lead != b->rev_lead)
      return a->rev_lead > b->rev_lead;
    return a->serial < b->serial;
  });

  const bool first_call = !deja_vu;
  if (first_call) {
    context(0);
#if NORQ_INT
    rewind_simulation();
#endif
  }

  Solver s{};
  s.rows = rows;
  s.R = R;
  s.N = N;
  s.table = table;
  s.pivot = zone_array<int32_t>(uint64_t{N} + 2);
  std::fill(s.pivot, s.pivot + N + 1, -1);
  s.acc = zone_array<Acc>(uint64_t{N} + 1);
  std::memset(static_cast<void *>(s.acc), 0, (uint64_t{N} + 1) * sizeof(Acc));
  s.dec = zone_array<Decoded>(R);
  for (uint32_t k = 0; k < R; ++k)
    s.dec[k] = Decoded{};
  s.scratch_pos = zone_array<uint32_t>(uint64_t{N} + 1);
  s.scratch_coeffs = zone_array<Residue>(uint64_t{N} + 1);
  uint32_t flagged = 0;
  for (uint32_t k = 0; k < R; ++k)
    flagged += rows[k]->to_reduce != 0 ? 1 : 0;
  assert(flagged <= to_reduce);
  auto *new_rows = zone_array<uint32_t>(uint64_t{flagged} + 1);
  uint32_t n_new = 0;
  if (first_call) {
    NQ(Stderr)("COMPACT_NEW_LINES=%d BACKWARD=%d\n", 1, 1);
    deja_vu = true;
  }
  global_dim_M = N;
  // An accumulator takes at most one product per row before it is reduced (the batched lanes as well).
  for (uint32_t i = 0; i < NQ(vectorize); ++i)
    assert(uint64_t{R} + 1 <= Modulus(NQ(Primes)[i]).max_adds);

  for (uint32_t k = R; k-- > 0;)
    if (rows[k]->to_reduce == 0)
      s.pivot[rows[k]->rev_lead] = static_cast<int32_t>(k);

  if (display_open()) {
    std::fprintf(NQ(xwindow_bus), "Mat %ux%u\n", R, N);
    std::fflush(NQ(xwindow_bus));
  }

  context(0);
  // Batched reduction by the known pivots: modular build, one prime.
  const bool batched = !Traits::is_int && NQ(vectorize) == 1;
  const bool narrow = N <= UINT16_MAX;
  uint32_t batch[batch_lanes], lane_last[batch_lanes];
  uint32_t batch_size = 0, batch_next = 0; // rows of the current batch, index of the next one to finish
  if (batched) {
    s.known = zone_array<int32_t>(uint64_t{N} + 1);
    s.find_known();
    s.kp = zone_array<KnownPivot>(uint64_t{N} + 1);
    std::memset(static_cast<void *>(s.kp), 0, (uint64_t{N} + 1) * sizeof(KnownPivot));
    const uint64_t lanes_bytes = (uint64_t{N} + 1) * batch_lanes * sizeof(Acc);
    const auto at = reinterpret_cast<uintptr_t>(NQ(alloc64)(lanes_bytes + 64));
    s.lanes = reinterpret_cast<Acc *>((at + 63) & ~uintptr_t{63});
    std::memset(static_cast<void *>(s.lanes), 0, lanes_bytes);
  }
#if NORQ_INT
  s.P = NQ(vectorize);
  s.spread_add = prime_kernel(std::min(s.P, prime_chunk), &s.S);
  s.mods = static_cast<Modulus *>(NQ(alloc64)(uint64_t{s.P} * sizeof(Modulus)));
  // Room for the padding lanes of the last chunk.
  const uint32_t lanes = s.P + s.S;
  s.wrap = zone_array<uint64_t>(lanes);
  s.mult = zone_array<uint64_t>(s.S);
  for (uint32_t i = 0; i < lanes; ++i) {
    const uint64_t p = i < s.P ? NQ(Primes)[i] : 0;
    if (i < s.P)
      new (&s.mods[i]) Modulus(static_cast<uint32_t>(p));
    s.wrap[i] = 0 - p * p;
    if (i < s.S)
      s.mult[i] = 0;
  }
  s.wide = {zeroed_lanes(wide_lanes, (uint64_t{N} + 1) * s.S), s.S, 0, 0, false};
  const uint32_t chunks = (s.P + prime_chunk - 1) / prime_chunk;
  s.lane_primes = zone_array<LanePrimes>(chunks);
  bool vector_primes = s.P > 0;
  for (uint32_t g = 0; g < chunks; ++g)
    for (uint32_t i = 0; i < prime_chunk; ++i) {
      const Modulus &mod = s.mods[g * prime_chunk + (g * prime_chunk + i < s.P ? i : 0)];
      s.lane_primes[g].p[i] = mod.p;
      s.lane_primes[g].magic[i] = mod.magic;
      vector_primes = vector_primes && LanePrimes::fits(mod.p);
    }
  s.reducer = 0;
  s.collect_kernel = collect_columns<PlainLanes>;
#if defined(__x86_64__)
  if (vector_primes && lane_kernel_in_use() == 2 && s.S == 8) {
    s.reducer = 2;
    s.collect_kernel = collect_columns_avx512;
  } else if (vector_primes && lane_kernel_in_use() >= 1 && s.S % 4 == 0) {
    s.reducer = 1;
    s.collect_kernel = collect_columns_avx2;
  }
#endif
  // Before a trace exists, most rows vanish: they are found by the first two primes, rows in batches. The
  // final inter-reduction (the trace ignored) reduces a basis, whose rows keep their leading terms: there
  // the two primes would only repeat part of the full pass.
  s.probing = s.P > 2 && !trace_replayed() && NQ(want_ignore_simulin) == 0;
  const bool probing = s.probing;
  // The first prime alone decides, tentatively: the rows it finds vanishing are checked for the second
  // prime all at once, after the elimination (vanished_rows_in_span), and a failure of any kind solves
  // the matrix again with the first two primes deciding row by row, which reports what to blame.
  s.probe_primes = probe_by_two_primes ? 2 : 1;
  probe_by_two_primes = false;
  s.tentative = probing && s.probe_primes == 1;
  s.probe_stride = s.probe_primes == 2 ? probe_lanes : one_prime_lanes;
  s.probe_rows = s.probe_stride / s.probe_primes;
  uint32_t probe_batch[probe_lanes], probe_last[probe_lanes];
  uint32_t probe_size = 0, probe_next = 0;
  if (probing) {
    s.known = zone_array<int32_t>(uint64_t{N} + 1);
    s.find_known();
    s.kp = zone_array<KnownPivot>(uint64_t{N} + 1);
    std::memset(static_cast<void *>(s.kp), 0, (uint64_t{N} + 1) * sizeof(KnownPivot));
    s.batch_lanes = zone_array<uint64_t>((uint64_t{N} + 1) * s.probe_stride);
    std::memset(s.batch_lanes, 0, (uint64_t{N} + 1) * s.probe_stride * sizeof(uint64_t));
    s.probe_add = s.probe_primes == 2 ? probe_kernel_of<2, probe_lanes>() : probe_kernel_of<1, one_prime_lanes>();
    s.open_cols = zone_array<uint32_t>(uint64_t{N} + 1);
    s.probe_wrap = zone_array<uint64_t>(s.probe_stride);
    for (uint32_t l = 0; l < s.probe_stride; ++l)
      s.probe_wrap[l] = s.wrap[l % s.probe_primes];
  }
  // What a tentative probe changes, for solving again: the rows to reduce as they came (by row index,
  // null for the pivot rows) and the trace's position.
  const uint64_t row_bytes = sizeof(LzwRow) + uint64_t{s.P} * sizeof(Residue *);
  LzwRow **before = nullptr;
  const uint32_t trace_at = simul_string_index;
  if (s.tentative) {
    before = zone_array<LzwRow *>(R);
    char *copies = zone_array<char>(flagged * row_bytes);
    for (uint32_t k = 0; k < R; ++k) {
      before[k] = nullptr;
      if (rows[k]->to_reduce == 0)
        continue;
      before[k] = reinterpret_cast<LzwRow *>(copies);
      std::memcpy(copies, rows[k], row_bytes);
      copies += row_bytes;
    }
  }
  auto solve_again = [&]() {
    for (uint32_t k = 0; k < R; ++k)
      if (before[k] != nullptr)
        std::memcpy(rows[k], before[k], row_bytes);
    simul_string_index = trace_at;
    if (simul_string != nullptr)
      simul_string[trace_at] = '\0';
    NQ(restore_GC_state)(&mark);
    probe_by_two_primes = true;
    ++probe_retries;
    return NQ(LINEAR_solve)(rows, R, N, to_reduce, results, table);
  };
  s.from = zone_array<const Residue *>(s.S);
  {
    // At most one entry per row, the table at most half full.
    uint64_t slots = 16;
    while (slots < 2 * uint64_t{R})
      slots *= 2;
    s.woven = zone_array<Solver::Woven>(slots);
    std::fill(s.woven, s.woven + slots, Solver::Woven{nullptr, nullptr, 0});
    s.woven_mask = slots - 1;
  }
  s.plane = N + 1;
  if (gathered_lanes.size() < uint64_t{s.plane} * s.P)
    gathered_lanes.resize(uint64_t{s.plane} * s.P);
  s.gathered = gathered_lanes.data();
  s.kept_pos = zone_array<uint32_t>(uint64_t{N} + 1);
  s.chunk_pos = zone_array<uint32_t>(uint64_t{N} + 1);
  s.made = zone_array<Dpol *>(R);
  std::fill(s.made, s.made + R, nullptr);
#endif
  bool aggressive_stopped = false;
  int32_t aggressive_counter = 0;
  uint32_t processed = 0;
  for (uint32_t k = 0; k < R; ++k) {
    LzwRow *row = rows[k];
    if (row->to_reduce == 0)
      continue;
    if (processed % poll_interval == 0 && NQ(stop_immediately)()) {
      NQ(restore_GC_state)(&mark);
      return 0;
    }
    if (aggressive_stopped) {
      if constexpr (Traits::is_int)
        NQ(Output)("*");
      continue;
    }
    const double percent = to_reduce == 0 ? 100.0 : 100.0 * processed / to_reduce;
    if (display_open() && ++xwindow_counter % 10 == 0) {
      std::fprintf(NQ(xwindow_bus), "%.3f\n", percent);
      std::fflush(NQ(xwindow_bus));
    }
    if (NQ(want_state_percent) != 0 && ++percent_counter % 64 == 0)
      NQ(Stderr)("%.1f%%/", percent);
    ++processed;

    uint32_t last = 0;
    if constexpr (!Traits::is_int) {
      if (batched) {
        if (batch_next == batch_size) {
          // The next rows to reduce, together; the rows of the batch are then finished one by one.
          batch_size = next_rows(rows, R, k, batch, batch_lanes);
          batch_next = 0;
          if (narrow)
            s.reduce_known<batch_lanes, uint16_t>(batch, batch_size, lane_last);
          else
            s.reduce_known<batch_lanes, uint32_t>(batch, batch_size, lane_last);
        }
        assert(batch[batch_next] == k);
        s.take_lane<batch_lanes>(batch_next, row->rev_lead, lane_last[batch_next]);
        last = s.eliminate(k, lane_last[batch_next]);
        ++batch_next;
      }
    }
    // A prime that disagrees with the others about the row ends the call (see unlucky_prime).
    bool agreed = true;
#if NORQ_INT
    uint32_t lane = 0;
    if (probing) {
      if (probe_next == probe_size) {
        probe_size = next_rows(rows, R, k, probe_batch, s.probe_rows);
        probe_next = 0;
        if (s.probe_primes == 2)
          s.reduce_known_probe<2, probe_lanes>(probe_batch, probe_size, probe_last);
        else
          s.reduce_known_probe<1, one_prime_lanes>(probe_batch, probe_size, probe_last);
      }
      assert(probe_batch[probe_next] == k);
      lane = probe_next++;
    }
    last = s.reduce_lanes(k, &agreed, lane, probing ? probe_last[lane] : 0);
    if (last != UINT32_MAX) {
      const uint32_t q = row->rev_lead;
      s.store_gathered(k, q, last, true);
      if (probing)
        s.register_new<uint32_t>(k);
    }
#else
    if (!batched)
      last = s.reduction(k);
    if (last != UINT32_MAX)
      s.compact_result1(k, last);
#endif
    if (!agreed) {
#if NORQ_INT
      if (s.tentative)
        return solve_again();
#endif
      NQ(stop_immediately_semaphore) = 1;
      NQ(restore_GC_state)(&mark);
      return 0;
    }
    if (last != UINT32_MAX) {
      NQ(mark_useless)(1, row->serial);
      new_rows[n_new++] = k;
      aggressive_counter = 0;
      if constexpr (!Traits::is_int) {
        if (batched) {
          if (narrow)
            s.register_new<uint16_t>(k);
          else
            s.register_new<uint32_t>(k);
        }
      }
    } else {
      if (NQ(want_aggressive) != 0) {
        if (aggressive_counter >= NQ(want_aggressive2)) {
          aggressive_stopped = true;
          if constexpr (!Traits::is_int)
            NQ(Stderr)("/%d/", static_cast<int>(k));
        } else {
          ++aggressive_counter;
        }
      }
      NQ(mark_useless)(0, row->serial);
    }
  }

#if NORQ_INT
  if (s.tentative) {
    auto *combination = zone_array<uint64_t>(uint64_t{N} + 1);
    std::memset(combination, 0, (uint64_t{N} + 1) * sizeof(uint64_t));
    if (!s.vanished_rows_in_span(before, combination))
      return solve_again();
  }
#endif

  if (display_open()) {
    std::fprintf(NQ(xwindow_bus), "ok\n");
    std::fflush(NQ(xwindow_bus));
  }

  if (n_new == 0) {
    if (NQ(want_state_percent) != 0)
      NQ(Stderr)("100%%/");
    NQ(restore_GC_state)(&mark);
    return 0;
  }

  // Largest leading monomial first.
  std::sort(new_rows, new_rows + n_new, [rows](uint32_t a, uint32_t b) {
    if (rows[a]->rev_lead != rows[b]->rev_lead)
      return rows[a]->rev_lead < rows[b]->rev_lead;
    return rows[a]->serial > rows[b]->serial;
  });

  context(NQ(vectorize) - 1);
  for (uint32_t j = n_new - 1; j-- > 0;) {
    if ((n_new - 1 - j) % poll_interval == 0 && NQ(stop_immediately)()) {
      NQ(restore_GC_state)(&mark);
      return 0;
    }
#if NORQ_INT
    s.backward_lanes(new_rows[j], new_rows + j + 1, n_new - 1 - j);
#else
    s.backward_global(new_rows[j], new_rows + j + 1, n_new - 1 - j);
#endif
  }

  NQ(swap_zone)();
  uint32_t count = 0;
  for (uint32_t t = 0; t < n_new; ++t) {
    const LzwRow *row = rows[new_rows[t]];
#if NORQ_INT
    Dpol *p = s.made[new_rows[t]];
    if (p != nullptr)
      set_row_monomials(p, row, table, N - row->rev_lead);
    else
      p = NQ(clone_lzw_ALGO_Dpol)(row, table, N - row->rev_lead);
#else
    Dpol *p = NQ(clone_lzw_ALGO_Dpol)(row, table, N - row->rev_lead);
#endif
    if (p != nullptr)
      results[count++] = p;
  }
  NQ(swap_zone)();
  if (NQ(want_state_percent) != 0)
    NQ(Stderr)("100%%/");
  NQ(restore_GC_state)(&mark);
  return count;
}

} // extern "C"

} // namespace NORQ_NS
