// Residues of integers at every prime of the batch at once. With 2^(16 i) mod p_j kept for every 16-bit
// digit i, the residue of an integer at p_j is a sum of products of its signed digits by those powers:
// the product of a matrix of digits (terms by digits) by the table of powers (digits by primes), then a
// reduction per residue. A block of 16 terms sits in the lanes of two vectors and meets eight primes at a
// time, whose powers are broadcast: the sums of a prime come out as the block's residues at that prime,
// in the order they are stored, with nothing to transpose.
#include "engine/batch_residues.h"

#include <algorithm>
#include <cassert>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/bignum.h"
#include "engine/coeffs.h"
#include "engine/elimination.h"

namespace NORQ_NS {

#if NORQ_INT

namespace {

static_assert(GMP_LIMB_BITS == 64, "four 16-bit digits per limb");

constexpr uint32_t T = BatchResidues::block_terms;

// The products are below 2^48 in absolute value and the sums are taken in doubles, exactly: a block of
// digits adds less than 2^53 in absolute value to a partial sum in [0, p_j), then the sum is reduced.
constexpr uint32_t digits_per_block = 31;
static_assert(double(digits_per_block) * 0xffff * 0xffffffffu + 0xffffffffu < 0x1p53,
              "a block of digit products and a partial sum stay exact in a double");

// The 16-bit digits of |x| up to its last nonzero one.
inline uint32_t digit_count(const INT &x) {
  const auto limbs = static_cast<uint32_t>(limbs_of(&x));
  if (limbs == 0)
    return 0;
  const mp_limb_t top = x._mp_d[limbs - 1];
  return 4 * (limbs - 1) + (top == 0 ? 0 : (64 - static_cast<uint32_t>(__builtin_clzll(top)) + 15) / 16);
}

// x mod p for an integral double |x| < 2^53.
inline uint32_t residue_of_sum(double x, const Modulus &m) {
  const auto v = static_cast<int64_t>(x);
  if (v >= 0)
    return static_cast<uint32_t>(m.reduce64(static_cast<uint64_t>(v)));
  const uint64_t r = m.reduce64(static_cast<uint64_t>(-v));
  return r == 0 ? 0 : static_cast<uint32_t>(m.p - r);
}

// Column u of the block's rows: the signed digits of block[u], then zeros.
void fill_plain(const INT *block, const uint32_t *count, uint32_t rows, double *d) {
  for (uint32_t u = 0; u < T; ++u) {
    double *column = d + u;
    uint32_t i = 0;
    if (count[u] != 0) {
      const double sign = block[u]._mp_size < 0 ? -1.0 : 1.0;
      const mp_limb_t *l = block[u]._mp_d;
      for (; i + 4 <= count[u]; i += 4) {
        const uint64_t w = l[i / 4];
        column[(i + 0) * T] = sign * double(w & 0xffff);
        column[(i + 1) * T] = sign * double((w >> 16) & 0xffff);
        column[(i + 2) * T] = sign * double((w >> 32) & 0xffff);
        column[(i + 3) * T] = sign * double(w >> 48);
      }
      for (; i < count[u]; ++i)
        column[i * T] = sign * double((l[i / 4] >> (16 * (i % 4))) & 0xffff);
    }
    for (; i < rows; ++i)
      column[i * T] = 0;
  }
}

// out[j][t0 + u] = (sum_i digits[i * T + u] table[i * k + j]) mod p_j for u < b and every prime j.
[[gnu::always_inline]] inline void block_plain(const double *digits, uint32_t rows, const double *table,
                                               uint32_t k, const Modulus *mods, Residue *const *out,
                                               uint32_t t0, uint32_t b) {
  for (uint32_t j = 0; j < k; ++j) {
    double sum[T] = {};
    for (uint32_t i0 = 0; i0 < rows; i0 += digits_per_block) {
      if (i0 != 0)
        for (uint32_t u = 0; u < T; ++u)
          sum[u] = double(residue_of_sum(sum[u], mods[j]));
      const uint32_t end = std::min(rows, i0 + digits_per_block);
      for (uint32_t i = i0; i < end; ++i) {
        const double w = table[uint64_t{i} * k + j];
        for (uint32_t u = 0; u < T; ++u)
          sum[u] += digits[i * T + u] * w;
      }
    }
    for (uint32_t u = 0; u < b; ++u)
      out[j][t0 + u] = residue_of_sum(sum[u], mods[j]);
  }
}

[[gnu::always_inline]] inline void segment_plain(const double *digits, const uint32_t *first_row, uint32_t b,
                                                 const double *table, uint32_t k, const Modulus *mods,
                                                 Residue *const *out, uint32_t t0) {
  for (uint32_t q = 0; q * T < b; ++q)
    block_plain(digits + uint64_t{first_row[q]} * T, first_row[q + 1] - first_row[q], table, k, mods, out,
                t0 + q * T, std::min(T, b - q * T));
}

void segment_scalar(const double *digits, const uint32_t *first_row, uint32_t b, const double *table,
                    uint32_t k, const double *, const double *, const Modulus *mods, Residue *const *out,
                    uint32_t t0) {
  segment_plain(digits, first_row, b, table, k, mods, out, t0);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void segment_avx2(const double *digits, const uint32_t *first_row, uint32_t b,
                                          const double *table, uint32_t k, const double *, const double *,
                                          const Modulus *mods, Residue *const *out, uint32_t t0) {
  segment_plain(digits, first_row, b, table, k, mods, out, t0);
}

// x mod p for doubles |x| < 2^53 holding integers, 2^31 < p < 2^32. The rounded product by the rounded
// reciprocal is within 2^-30 of x / p (below 2^22), so the nearest integer q to it leaves x - q p in
// (-p, p), exact from the fused product.
[[gnu::target("avx512f")]] inline __m512d reduce_lanes(__m512d x, __m512d p, __m512d inverse) {
  const __m512d q = _mm512_maskz_roundscale_pd(0xFF, _mm512_mul_pd(x, inverse),
                                               _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512d r = _mm512_fnmadd_pd(q, p, x);
  return _mm512_mask_add_pd(r, _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_LT_OQ), r, p);
}

template <int J>
[[gnu::target("avx512f")]] inline void reduce_sums(__m512d (&sum)[J][2], const double *primes,
                                                   const double *inverses) {
#pragma GCC unroll 8
  for (int a = 0; a < J; ++a) {
    const __m512d p = _mm512_set1_pd(primes[a]), inverse = _mm512_set1_pd(inverses[a]);
    sum[a][0] = reduce_lanes(sum[a][0], p, inverse);
    sum[a][1] = reduce_lanes(sum[a][1], p, inverse);
  }
}

// The block's residues at primes j .. j + J - 1: the block's 16 terms in two vectors, one pair of sums per
// prime kept in registers across the digits.
template <int J>
[[gnu::target("avx512f")]] void primes_avx512(const double *digits, uint32_t rows, const double *table,
                                              uint32_t k, const double *primes, const double *inverses,
                                              Residue *const *out, uint32_t t0, __mmask16 terms, uint32_t j) {
  static_assert(T == 16, "two vectors of eight terms");
  __m512d sum[J][2];
#pragma GCC unroll 8
  for (int a = 0; a < J; ++a)
    sum[a][0] = sum[a][1] = _mm512_setzero_pd();
  for (uint32_t i0 = 0; i0 < rows; i0 += digits_per_block) {
    if (i0 != 0)
      reduce_sums<J>(sum, primes + j, inverses + j);
    const uint32_t end = std::min(rows, i0 + digits_per_block);
    for (uint32_t i = i0; i < end; ++i) {
      const __m512d d0 = _mm512_loadu_pd(digits + i * T), d1 = _mm512_loadu_pd(digits + i * T + 8);
      const double *w = table + uint64_t{i} * k + j;
#pragma GCC unroll 8
      for (int a = 0; a < J; ++a) {
        const __m512d s = _mm512_set1_pd(w[a]);
        sum[a][0] = _mm512_fmadd_pd(d0, s, sum[a][0]);
        sum[a][1] = _mm512_fmadd_pd(d1, s, sum[a][1]);
      }
    }
  }
  reduce_sums<J>(sum, primes + j, inverses + j);
#pragma GCC unroll 8
  for (int a = 0; a < J; ++a) {
    __m512i r =
        _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), _mm512_maskz_cvttpd_epu32(0xFF, sum[a][0]), 0);
    r = _mm512_maskz_inserti64x4(0xFF, r, _mm512_maskz_cvttpd_epu32(0xFF, sum[a][1]), 1);
    if (terms == 0xFFFF)
      _mm512_storeu_si512(out[j + a] + t0, r);
    else
      _mm512_mask_storeu_epi32(out[j + a] + t0, terms, r);
  }
}

// The rows of a block, eight terms at a time: the limb holding four digits of each term gathered, the digits
// made doubles exactly (a digit below 2^16 set in the mantissa of 2^52, then 2^52 taken off) and given the
// term's sign. Lanes past a term's digits, or of a zero column, gather nothing and hold zeros.
[[gnu::target("avx512f")]] void fill_avx512(const INT *block, const uint32_t *count, uint32_t rows,
                                            double *d) {
  static_assert(T == 16, "two vectors of eight terms");
  const __m512i exponent = _mm512_set1_epi64(0x4330000000000000); // the bits of 2^52
  const __m512d two52 = _mm512_set1_pd(0x1p52);
  const __m512i digit = _mm512_set1_epi64(0xffff);
  for (uint32_t h = 0; h < T; h += 8) {
    alignas(64) uint64_t at[8], sign[8];
    for (uint32_t v = 0; v < 8; ++v) {
      // Terms past the block's end are not read.
      const bool digits = count[h + v] != 0;
      at[v] = digits ? reinterpret_cast<uint64_t>(block[h + v]._mp_d) : 0;
      sign[v] = digits && block[h + v]._mp_size < 0 ? uint64_t{1} << 63 : 0;
    }
    const __m512i addresses = _mm512_load_si512(at), signs = _mm512_load_si512(sign);
    const __m512i counts =
        _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(count + h)));
    for (uint32_t i = 0; i < rows; i += 4) {
      const __mmask8 has = _mm512_cmpgt_epu64_mask(counts, _mm512_set1_epi64(i));
      const __m512i w = _mm512_mask_i64gather_epi64(
          _mm512_setzero_si512(), has, _mm512_add_epi64(addresses, _mm512_set1_epi64(2 * i)), nullptr, 1);
      for (uint32_t e = 0; e < 4 && i + e < rows; ++e) {
        const __m512i bits =
            _mm512_or_si512(_mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, w, 16 * e), digit), exponent);
        const __m512d value = _mm512_sub_pd(_mm512_castsi512_pd(bits), two52);
        _mm512_storeu_pd(d + (i + e) * T + h,
                         _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(value), signs)));
      }
    }
  }
}

// Eight primes at a time across the segment's blocks: the stores go to eight arrays, each in turn.
[[gnu::target("avx512f")]] void segment_avx512(const double *digits, const uint32_t *first_row, uint32_t b,
                                               const double *table, uint32_t k, const double *primes,
                                               const double *inverses, const Modulus *, Residue *const *out,
                                               uint32_t t0) {
  using Primes = void (*)(const double *, uint32_t, const double *, uint32_t, const double *, const double *,
                          Residue *const *, uint32_t, __mmask16, uint32_t);
  static constexpr Primes width[] = {nullptr,          primes_avx512<1>, primes_avx512<2>,
                                     primes_avx512<3>, primes_avx512<4>, primes_avx512<5>,
                                     primes_avx512<6>, primes_avx512<7>, primes_avx512<8>};
  for (uint32_t j = 0; j < k; j += 8) {
    const Primes f = width[std::min(8u, k - j)];
    for (uint32_t q = 0; q * T < b; ++q) {
      const uint32_t left = b - q * T;
      const auto terms = static_cast<__mmask16>(left >= T ? 0xFFFF : (1u << left) - 1);
      f(digits + uint64_t{first_row[q]} * T, first_row[q + 1] - first_row[q], table, k, primes, inverses, out,
        t0 + q * T, terms, j);
    }
  }
}
#endif

} // namespace

void BatchResidues::take_batch(const uint32_t *primes, uint32_t k) {
  assert(k >= 1);
  for (uint32_t j = 0; j < k; ++j)
    assert(LanePrimes::fits(primes[j]));
  kernel_ = segment_scalar;
  fill_ = fill_plain;
#if defined(__x86_64__)
  switch (lane_kernel_in_use()) {
  case 2:
    kernel_ = segment_avx512;
    fill_ = fill_avx512;
    break;
  case 1:
    kernel_ = segment_avx2;
    break;
  default:
    break;
  }
#endif
  if (k == primes_.size() && std::equal(primes_.begin(), primes_.end(), primes))
    return;
  primes_.assign(primes, primes + k);
  mods_.clear();
  p_.resize(k);
  inverse_.resize(k);
  for (uint32_t j = 0; j < k; ++j) {
    mods_.emplace_back(primes[j]);
    p_[j] = primes[j];
    inverse_[j] = 1.0 / primes[j];
  }
  powers_.assign(k, 1);
  rows_ = 1;
  scaled_ = false;
  scaled_rows_ = 0;
  lead_.resize(k);
  lead_out_.resize(k);
  for (uint32_t j = 0; j < k; ++j)
    lead_out_[j] = &lead_[j];
}

void BatchResidues::scale_by(const INT *lead) {
  scaled_ = false;
  if (lead == nullptr)
    return;
  const uint32_t k = static_cast<uint32_t>(primes_.size());
  reduce(lead, 1, lead_out_.data());
  inverses_.resize(k);
  for (uint32_t j = 0; j < k; ++j) {
    assert(lead_[j] != 0);
    inverses_[j] = inv_Dom(lead_[j], primes_[j]);
  }
  scaled_rows_ = 0;
  scaled_ = true;
}

uint32_t BatchResidues::fill_digits(const INT *c, uint32_t b) {
  uint32_t most = 0;
  long_n_ = 0;
  uint32_t count[T];
  for (uint32_t q = 0; q * T < b; ++q) {
    const INT *block = c + q * T;
    const uint32_t in_block = std::min(T, b - q * T);
    uint32_t rows = 0;
    for (uint32_t u = 0; u < T; ++u) {
      count[u] = 0;
      if (u >= in_block)
        continue;
      if (limbs_of(&block[u]) > max_limbs)
        long_[long_n_++] = q * T + u;
      else
        count[u] = digit_count(block[u]);
      rows = std::max(rows, count[u]);
    }
    first_row_[q + 1] = first_row_[q] + rows;
    most = std::max(most, rows);
    if (digits_.size() < uint64_t{first_row_[q + 1]} * T)
      digits_.resize(uint64_t{first_row_[q + 1]} * T);
    fill_(block, count, rows, digits_.data() + uint64_t{first_row_[q]} * T);
  }
  return most;
}

void BatchResidues::reduce(const INT *coefficients, uint32_t n, Residue *const *out) {
  const uint32_t k = static_cast<uint32_t>(primes_.size());
  for (uint32_t t0 = 0; t0 < n; t0 += segment_terms) {
    const uint32_t b = std::min(segment_terms, n - t0);
    const INT *c = coefficients + t0;
    const uint32_t rows = fill_digits(c, b);
    grow_rows(rows);
    if (scaled_)
      scale_rows(rows);
    kernel_(digits_.data(), first_row_, b, scaled_ ? scaled_powers_.data() : powers_.data(), k, p_.data(),
            inverse_.data(), mods_.data(), out, t0);
    for (uint32_t x = 0; x < long_n_; ++x) {
      const uint32_t u = long_[x];
      for (uint32_t j = 0; j < k; ++j) {
        uint32_t r = NQ(INT_to_Dom)(c[u], primes_[j]);
        if (scaled_)
          r = static_cast<uint32_t>(mods_[j].reduce64(uint64_t{r} * inverses_[j]));
        out[j][t0 + u] = r;
      }
    }
  }
}

void BatchResidues::grow_rows(uint32_t rows) {
  const uint32_t k = static_cast<uint32_t>(primes_.size());
  if (rows <= rows_)
    return;
  powers_.resize(uint64_t{rows} * k);
  for (; rows_ < rows; ++rows_) {
    const double *from = powers_.data() + uint64_t{rows_ - 1} * k;
    double *to = powers_.data() + uint64_t{rows_} * k;
    for (uint32_t j = 0; j < k; ++j)
      to[j] = double(mods_[j].reduce64(static_cast<uint64_t>(from[j]) << 16));
  }
}

void BatchResidues::scale_rows(uint32_t rows) {
  const uint32_t k = static_cast<uint32_t>(primes_.size());
  if (rows <= scaled_rows_)
    return;
  scaled_powers_.resize(std::max<size_t>(scaled_powers_.size(), uint64_t{rows} * k));
  for (; scaled_rows_ < rows; ++scaled_rows_) {
    const double *from = powers_.data() + uint64_t{scaled_rows_} * k;
    double *to = scaled_powers_.data() + uint64_t{scaled_rows_} * k;
    for (uint32_t j = 0; j < k; ++j)
      to[j] = double(mods_[j].reduce64(static_cast<uint64_t>(from[j]) * inverses_[j]));
  }
}

#endif

} // namespace NORQ_NS
