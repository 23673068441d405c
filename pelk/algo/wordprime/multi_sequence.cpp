#include "pelk/algo/wordprime/multi_sequence.h"

#include <algorithm>
#include <cassert>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pelk::word_prime {

namespace {

void sub_multiple_plain(uint32_t *c, const uint32_t *b, size_t n, FixedFactor q, uint32_t p) {
  for (size_t i = 0; i < n; ++i)
    c[i] = sub_mod(c[i], q.times_reduced(b[i], p), p);
}

void add_multiple_plain(uint64_t *acc, const uint32_t *b, size_t n, FixedFactor f, uint32_t p) {
  for (size_t i = 0; i < n; ++i)
    acc[i] += f.times(b[i], p);
}

#if defined(__x86_64__)
// y - x w modulo p in each 64-bit lane, y below p, x below p in its low half (the high half is not
// read). The product through the scaled reciprocal as in FixedFactor lies in [0, 2p), so that
// y + 2p - product lies in (0, 3p) and two conditional subtractions (unsigned minima) reduce it. The
// masked forms do not read an undefined pass-through operand.
__attribute__((target("avx512f"))) inline __m512i sub_lanes(__m512i x, __m512i y, __m512i W, __m512i S,
                                                            __m512i P, __m512i P2) {
  const __m512i h = _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, x, S), 32);
  const __m512i t = _mm512_sub_epi64(_mm512_maskz_mul_epu32(0xFF, x, W), _mm512_maskz_mul_epu32(0xFF, h, P));
  __m512i r = _mm512_sub_epi64(_mm512_add_epi64(y, P2), t);
  r = _mm512_maskz_min_epu64(0xFF, r, _mm512_sub_epi64(r, P));
  return _mm512_maskz_min_epu64(0xFF, r, _mm512_sub_epi64(r, P));
}

// Sixteen residues a step: the even ones in the low halves of the 64-bit lanes, the odd ones moved down.
__attribute__((target("avx512f"))) size_t sub_multiple_avx512(uint32_t *c, const uint32_t *b, size_t n,
                                                              FixedFactor q, uint32_t p) {
  const __m512i W = _mm512_set1_epi64(q.w), S = _mm512_set1_epi64(q.scaled), P = _mm512_set1_epi64(p);
  const __m512i P2 = _mm512_add_epi64(P, P), low = _mm512_set1_epi64(0xffffffff);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i x = _mm512_loadu_si512(b + i), y = _mm512_loadu_si512(c + i);
    const __m512i even = sub_lanes(x, _mm512_and_si512(y, low), W, S, P, P2);
    const __m512i odd =
        sub_lanes(_mm512_maskz_srli_epi64(0xFF, x, 32), _mm512_maskz_srli_epi64(0xFF, y, 32), W, S, P, P2);
    _mm512_storeu_si512(c + i, _mm512_or_si512(even, _mm512_maskz_slli_epi64(0xFF, odd, 32)));
  }
  return i;
}

// Eight residues a step, one to a lane.
__attribute__((target("avx512f"))) size_t add_multiple_avx512(uint64_t *acc, const uint32_t *b, size_t n,
                                                              FixedFactor f, uint32_t p) {
  const __m512i W = _mm512_set1_epi64(f.w), S = _mm512_set1_epi64(f.scaled), P = _mm512_set1_epi64(p);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512i x =
        _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i)));
    const __m512i h = _mm512_maskz_srli_epi64(0xFF, _mm512_maskz_mul_epu32(0xFF, x, S), 32);
    const __m512i t =
        _mm512_sub_epi64(_mm512_maskz_mul_epu32(0xFF, x, W), _mm512_maskz_mul_epu32(0xFF, h, P));
    _mm512_storeu_si512(acc + i, _mm512_add_epi64(_mm512_loadu_si512(acc + i), t));
  }
  return i;
}

bool wide() {
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  return dot_kernel_limit >= 2 && avx512;
}
#endif

} // namespace

void sub_multiple(uint32_t *c, const uint32_t *b, size_t n, FixedFactor q, uint32_t p) {
  size_t i = 0;
#if defined(__x86_64__)
  if (wide())
    i = sub_multiple_avx512(c, b, n, q, p);
#endif
  sub_multiple_plain(c + i, b + i, n - i, q, p);
}

void add_multiple(uint64_t *acc, const uint32_t *b, size_t n, FixedFactor f, uint32_t p) {
  size_t i = 0;
#if defined(__x86_64__)
  if (wide())
    i = add_multiple_avx512(acc, b, n, f, p);
#endif
  add_multiple_plain(acc + i, b + i, n - i, f, p);
}

bool combination_is_zero(const uint32_t *f, int count, const uint32_t *vectors, size_t stride, int n,
                         std::vector<uint64_t> &sums) {
  const uint32_t p = prime();
  sums.assign(static_cast<size_t>(n), 0);
  for (int k = 0; k < count; ++k, vectors += stride)
    if (f[k] != 0)
      add_multiple(sums.data(), vectors, static_cast<size_t>(n), FixedFactor(f[k], p), p);
  for (uint64_t x : sums)
    if (x % p != 0)
      return false;
  return true;
}

void SequenceBlock::prepare(int M, int N) {
  assert(M >= 1 && N >= 1);
  M_ = M;
  N_ = N;
  terms_.resize(static_cast<size_t>(M) * N);
}

// The connection polynomial C (C_0 = 1, length l) satisfies sum_{k <= l} C_k s^(t)_{n-k} = 0 at every
// (t, n) seen so far with n >= l. The polynomial B_t kept for sequence t, of length l_t, was the
// connection polynomial just before its last length change, at (t, m_t), with discrepancy b_t there:
// it satisfies the relation at every (t', n') seen before (t, m_t) with n' >= l_t. So for a discrepancy d
// at (t, n), C - (d / b_t) x^(n - m_t) B_t cancels it and keeps every earlier relation from position
// l_t + n - m_t on. A sequence that never changed the length has B_t = 1 at m_t = -1.
bool SequenceBlock::generator(int D, uint32_t *f) {
  assert(D >= 1);
  const uint32_t p = prime();
  const size_t room = static_cast<size_t>(D) + 1;
  c_.assign(room, 0);
  spare_.assign(room, 0);
  before_.assign(room * M_, 0);
  failure_.assign(static_cast<size_t>(M_), Failure{0, -1, 1});
  for (int t = 0; t < M_; ++t)
    before_[room * t] = 1;
  uint32_t *C = c_.data(), *spare = spare_.data();
  C[0] = 1;
  int l = 0;
  for (int n = 0; n < N_; ++n) {
    for (int t = 0; t < M_ && n >= l; ++t) {
      const uint32_t *window = terms_.data() + static_cast<size_t>(t) * N_ + (N_ - 1 - n);
      const uint32_t d = dot_mod(C, window, static_cast<size_t>(l) + 1, p);
      if (d == 0)
        continue;
      Failure &last = failure_[t];
      uint32_t *B = before_.data() + room * t;
      const int shift = n - last.position;
      const int grown = std::max(l, last.length + shift);
      if (grown > D)
        return false;
      const FixedFactor q(mul_mod(d, last.inverse, p), p);
      if (grown == l) {
        sub_multiple(C + shift, B, static_cast<size_t>(last.length) + 1, q, p);
        continue;
      }
      // The old C is kept as B_t; the new one is built in the spare.
      std::copy(C, C + l + 1, spare);
      std::fill(spare + l + 1, spare + grown + 1, 0u);
      sub_multiple(spare + shift, B, static_cast<size_t>(last.length) + 1, q, p);
      std::copy(C, C + l + 1, B);
      std::swap(C, spare);
      last = Failure{l, n, INV_2args(d, p)};
      l = grown;
    }
  }
  if (l != D)
    return false;
  for (int i = 0; i <= D; ++i)
    f[i] = C[D - i];
  return true;
}

} // namespace pelk::word_prime
