/*
 * Does polynomial arithmetic and dot products modulo one word-sized prime, holding long sums of
 * products exactly in wide integers and reducing them late so that divisions stay few. Dot
 * products and block sums run on a set of kernels picked at first use and then kept. The
 * polynomial routines take the prime from process-wide state, which must be set before they run.
 * Truncated products rest on the block kernels; the gcd routines and the square-free part repeat a
 * single Euclid step. An inverse of zero clears a shared flag instead of stopping the computation,
 * and scratch vectors are shared between calls.
 */
#include "pelk/algo/wordprime/word_prime.h"

#include <sys/resource.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pelk::word_prime {

uint32_t *Table_Primes = nullptr;
// prime() dereferences this pointer, so it must point at the prime before a polynomial routine
// that calls prime() runs. The inverse, the dot product and the block sums take p as an argument
// instead.
uint32_t *modulo = nullptr;
int modulo_ok = 1;
const char *w_lvars = nullptr;
int dot_kernel_limit = 3;

// Extended Euclid on (p, a), keeping only the coefficient of a. For a = 3, p = 7 the remainders
// run 7, 3, 1, 0 and the coefficients 0, 1, -2, 7; the loop ends with t0 = -2, returned as 5, and
// 3 * 5 = 15 = 1 modulo 7.
uint32_t INV_2args(uint32_t a, uint32_t p) {
  if (a == 0) {
    std::fprintf(stderr, "Le facteur %u -> %u a ete trouve !\n", 0u, p);
    // The flag stays down until something outside this function raises it, so one failure marks
    // all later results of the same computation.
    modulo_ok = 0;
    return 0;
  }
  if (a == 1)
    return 1;
  // Invariant: r0 = t0 * a and r1 = t1 * a modulo p.
  int64_t t0 = 0, t1 = 1;
  uint64_t r0 = p, r1 = a;
  while (r1 != 0) {
    const uint64_t q = r0 / r1;
    const uint64_t r2 = r0 - q * r1;
    const int64_t t2 = t0 - static_cast<int64_t>(q) * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  // The remainder keeps the sign of t0, so a negative coefficient is lifted by p to give a reduced
  // residue.
  const int64_t t = t0 % static_cast<int64_t>(p);
  return static_cast<uint32_t>(t < 0 ? t + p : t);
}

// ---- Dot-product kernels ------------------------------------------------------------------------------
//
// A kernel returns the exact sum as two 64-bit parts. The direct kind adds the 64-bit products
// themselves and is used only while n * (p - 1)^2 stays below 2^64; the split kind adds the low and the
// high 32-bit halves of the products apart, which is exact for any n below 2^32.

namespace {

struct Parts {
  uint64_t low;  // direct: the sum; split: sum of the low halves
  uint64_t high; // direct: 0; split: sum of the high halves
};

using Kernel = Parts (*)(const uint32_t *, const uint32_t *, size_t);

// In the split form each half is below 2^32, so with n below 2^32 neither total can wrap. In the
// direct form the caller has to guarantee that the total fits 64 bits.
template <bool Split> Parts dot_plain(const uint32_t *a, const uint32_t *b, size_t n) {
  uint64_t low = 0, high = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t t = uint64_t{a[i]} * b[i];
    if constexpr (Split) {
      low += t & 0xffffffffu;
      high += t >> 32;
    } else {
      low += t;
    }
  }
  return {low, high};
}

#if defined(__x86_64__)
// The target attribute lets this function use AVX2 whatever the build flags are, so it may be
// called only after the processor check in kernels().
template <bool Split>
__attribute__((target("avx2"))) Parts dot_avx2(const uint32_t *a, const uint32_t *b, size_t n) {
  const __m256i mask = _mm256_set1_epi64x(0xffffffff);
  __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
    const __m256i even = _mm256_mul_epu32(x, y);
    // The multiply takes only the low 32 bits of each 64-bit lane: entries 0, 2, 4, 6 directly,
    // and entries 1, 3, 5, 7 after the shift brings them down.
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
    if constexpr (Split) {
      low =
          _mm256_add_epi64(low, _mm256_add_epi64(_mm256_and_si256(even, mask), _mm256_and_si256(odd, mask)));
      high =
          _mm256_add_epi64(high, _mm256_add_epi64(_mm256_srli_epi64(even, 32), _mm256_srli_epi64(odd, 32)));
    } else {
      low = _mm256_add_epi64(low, _mm256_add_epi64(even, odd));
    }
  }
  alignas(32) uint64_t l[4], h[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(l), low);
  _mm256_store_si256(reinterpret_cast<__m256i *>(h), high);
  // The last n - i entries, at most 7, go through the plain loop, which is of the same kind, so
  // its two parts add directly to the lane totals.
  Parts r = dot_plain<Split>(a + i, b + i, n - i);
  r.low += l[0] + l[1] + l[2] + l[3];
  r.high += h[0] + h[1] + h[2] + h[3];
  return r;
}

// The scheme of dot_avx2 on 16 entries at a time, with a tail of at most 15. It needs only
// AVX-512F, so both AVX-512 levels in kernels() use it.
template <bool Split>
__attribute__((target("avx512f"))) Parts dot_avx512(const uint32_t *a, const uint32_t *b, size_t n) {
  const __m512i mask = _mm512_set1_epi64(0xffffffff);
  __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i x = _mm512_loadu_si512(a + i);
    const __m512i y = _mm512_loadu_si512(b + i);
    // The masked forms compute the same products without reading an undefined pass-through operand.
    const __m512i even = _mm512_maskz_mul_epu32(0xFF, x, y);
    const __m512i odd = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, x, 32),
                                               _mm512_maskz_srli_epi64(0xFF, y, 32));
    if constexpr (Split) {
      low =
          _mm512_add_epi64(low, _mm512_add_epi64(_mm512_and_si512(even, mask), _mm512_and_si512(odd, mask)));
      high = _mm512_add_epi64(high, _mm512_add_epi64(_mm512_maskz_srli_epi64(0xFF, even, 32),
                                                     _mm512_maskz_srli_epi64(0xFF, odd, 32)));
    } else {
      low = _mm512_add_epi64(low, _mm512_add_epi64(even, odd));
    }
  }
  alignas(64) uint64_t l[8], h[8];
  _mm512_store_si512(l, low);
  _mm512_store_si512(h, high);
  Parts r = dot_plain<Split>(a + i, b + i, n - i);
  for (int k = 0; k < 8; ++k) {
    r.low += l[k];
    r.high += h[k];
  }
  return r;
}
#endif

#include "pelk/algo/wordprime/lane_ops.inc"

using BlockKernel = void (*)(const int32_t *, size_t, ptrdiff_t, ptrdiff_t, const int32_t *, size_t,
                             const SumModulus &, uint32_t *);
using BalanceKernel = size_t (*)(int32_t *, const uint32_t *, size_t, uint32_t);
using RowKernel = size_t (*)(uint32_t *, const uint32_t *, const uint32_t *, size_t, FixedFactor, FixedFactor,
                             uint32_t);

// The kernels are swapped as a set, so one limit governs dot products, row updates, block sums and
// balancing alike. A null direct member means that no choice has been made yet.
struct Kernels {
  Kernel direct = nullptr;
  Kernel split = nullptr;
  RowKernel two_term = nullptr;
  BlockKernel blocks = nullptr;
  BalanceKernel balance = nullptr;
};
Kernels chosen;

// Starts from the plain set, then takes the widest one that both dot_kernel_limit and the
// processor allow. The result is cached, so a later change of the limit has no effect until
// reset_dot_kernel clears it.
const Kernels &kernels() {
  if (chosen.direct == nullptr) {
    chosen = {dot_plain<false>, dot_plain<true>, plain::two_term_rows, plain::block_residues, plain::balance};
#if defined(__x86_64__)
    if (dot_kernel_limit >= 3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vnni"))
      chosen = {dot_avx512<false>, dot_avx512<true>, avx512vnni::two_term_rows, avx512vnni::block_residues,
                avx512vnni::balance};
    else if (dot_kernel_limit >= 2 && __builtin_cpu_supports("avx512f"))
      chosen = {dot_avx512<false>, dot_avx512<true>, avx512::two_term_rows, avx512::block_residues,
                avx512::balance};
    else if (dot_kernel_limit >= 1 && __builtin_cpu_supports("avx2"))
      chosen = {dot_avx2<false>, dot_avx2<true>, avx2::two_term_rows, avx2::block_residues, avx2::balance};
#endif
  }
  return chosen;
}

} // namespace

void reset_dot_kernel() { chosen = {}; }

void block_residues(const int32_t *blocks, size_t count, ptrdiff_t block_step, ptrdiff_t column_step,
                    const int32_t *src, size_t D, const SumModulus &mod, uint32_t *out) {
  if (mod.p % 2 == 1) {
    kernels().blocks(blocks, count, block_step, column_step, src, D, mod, out);
    return;
  }
  // p = 2: the kernels' Montgomery reductions need an odd modulus.
  for (size_t b = 0; b < count; ++b)
    for (size_t t = 0; t < 16; ++t) {
      const int32_t *col = blocks + static_cast<ptrdiff_t>(b) * block_step + t;
      __int128 sum = 0;
      for (size_t j = 0; j < D; ++j, col += column_step)
        sum += int64_t{*col} * src[j];
      // The remainder has the sign of the sum, so a negative one is moved up by p into the range 0
      // to p - 1.
      const auto r = static_cast<int64_t>(sum % mod.p);
      // Results are stored with even rows first, as the vector kernels leave them: row 4 goes to
      // slot 2 and row 5 to slot 8 + 2 = 10. Readers must go through block_slot.
      out[16 * b + block_slot(t)] = static_cast<uint32_t>(r < 0 ? r + mod.p : r);
    }
}

void balance(int32_t *out, const uint32_t *in, size_t n, uint32_t p) {
  // The kernel returns how many entries it converted; the loop finishes the rest one by one.
  for (size_t i = kernels().balance(out, in, n, p); i < n; ++i)
    out[i] = balanced(in[i], p);
}

uint32_t dot_mod(const uint32_t *a, const uint32_t *b, size_t n, uint32_t p) {
  assert(n < (size_t{1} << 32));
  // The largest possible product decides the kernel. For p = 65537 it is 2^32, so up to 2^32 - 1
  // terms fit the direct sum; for p = 2^31 - 1 only 4 terms do. The test for zero avoids a
  // division by zero when p = 1.
  const uint64_t square = uint64_t{p - 1} * (p - 1);
  if (square == 0 || n <= UINT64_MAX / square)
    return static_cast<uint32_t>(kernels().direct(a, b, n).low % p);
  const Parts s = kernels().split(a, b, n);
  // The sum is high * 2^32 + low; fold it into the three-word form.
  const uint64_t shifted = s.high << 32;
  const uint64_t low = s.low + shifted;
  // The carry word takes the upper half of s.high plus the wrap of the addition above. It fits 32
  // bits because the whole sum is below 2^32 * 2^64.
  const auto carry = static_cast<uint32_t>((s.high >> 32) + (low < shifted));
  return reduce96(low, carry, p);
}

// ---- Polynomials ------------------------------------------------------------------------------------

void scal_pol_d(uint32_t *w, int d, const uint32_t *s) {
  // *s is read again for each coefficient, so s must not point into w[0 .. d].
  const uint32_t p = prime();
  for (int i = 0; i <= d; ++i)
    w[i] = mul_mod(*s, w[i], p);
}

void comb_lin(uint32_t *P, const uint32_t *Q, int k, const uint32_t *s, int *dP, int dQ) {
  if (dQ < 0)
    return;
  const uint32_t p = prime();
  const int end = k + dQ;
  const int top = std::min(end, *dP);
  // Entries above the old degree may hold leftovers, so a gap below the shifted Q is cleared
  // first. With *dP = 1, k = 3 and dQ = 1, P[2] is zeroed and P[3] and P[4] are then set.
  for (int i = *dP + 1; i < k; ++i)
    P[i] = 0;
  // A residue plus one product is at most (p - 1) + (p - 1)^2, which stays below 2^64, so one
  // reduction is enough.
  for (int i = k; i <= top; ++i)
    P[i] = static_cast<uint32_t>((P[i] + uint64_t{*s} * Q[i - k]) % p);
  // These positions lie above the old degree, so they are assigned and their old contents are not
  // added in.
  for (int i = std::max(k, *dP + 1); i <= end; ++i)
    P[i] = mul_mod(*s, Q[i - k], p);
  // A higher top is taken as the new degree without a look at its value, which is right when *s
  // and Q[dQ] are nonzero. Only equal tops can cancel, and then the degree is searched again
  // downwards.
  if (end > *dP)
    *dP = end;
  else if (end == *dP)
    *dP = pol_degree(P, end);
}

int combi_lin(uint32_t *P, int dP, const uint32_t *s, const uint32_t *Q, int dQ) {
  comb_lin(P, Q, 0, s, &dP, dQ);
  return dP;
}

int shift_X(uint32_t *w, int d) {
  // Runs from the top down so that each coefficient is moved before its place is overwritten; w
  // needs d + 2 entries.
  for (int i = d; i >= 0; --i)
    w[i + 1] = w[i];
  w[0] = 0;
  return d + 1;
}

int pol_degree(const uint32_t *w, int d) {
  while (d >= 0 && w[d] == 0)
    --d;
  return d < 0 ? -1 : d;
}

int reverse(uint32_t *w, int d) {
  if (d < 0)
    return -1;
  // The degree falls when the low coefficients were zero: {0, 3, 5} becomes {5, 3, 0}, of degree
  // 1.
  std::reverse(w, w + d + 1);
  return pol_degree(w, d);
}

void fill_poly(uint32_t *dst, const uint32_t *src, int d) {
  if (d >= 0)
    std::copy(src, src + d + 1, dst);
}

namespace {
// Scratch space reused from call to call (the code is single-threaded and not re-entrant).
std::vector<int32_t> padded_factor, balanced_factor;
std::vector<Acc96> rest_acc, cofactor_acc;
std::vector<uint32_t> step_row, step_cofactor;
// These stay live over a whole Euclid loop, while quo2 refills the vectors above at each step, so
// the two groups must not share storage.
std::vector<uint32_t> euclid_a, euclid_b, euclid_u0, euclid_u1;
} // namespace

// P and Q are copied into scratch before the first output is written, so out may overlap either of
// them.
void mul_tronquer(uint32_t *out, int *dOut, const uint32_t *P, int dP, const uint32_t *Q, int dQ, int b) {
  const uint32_t p = prime();
  if (dP < 0 || dQ < 0) {
    std::fill(out, out + std::max(b, 0), 0u);
    *dOut = -1;
    return;
  }
  // Outputs i0 .. i0 + 15 form a block whose column k is Q[i0 - k .. i0 - k + 15], contiguous in Q
  // padded with 16 zeros on either side; only the columns that can meet Q are summed. The kernel takes
  // balanced residues.
  padded_factor.assign(static_cast<size_t>(dQ) + 33, 0);
  balance(padded_factor.data() + 16, Q, static_cast<size_t>(dQ) + 1, p);
  balanced_factor.resize(static_cast<size_t>(dP) + 1);
  balance(balanced_factor.data(), P, static_cast<size_t>(dP) + 1, p);
  const int32_t *Qz = padded_factor.data() + 16, *Pz = balanced_factor.data();
  const SumModulus mod(p);
  uint32_t R[16];
  for (int i0 = 0; i0 < b; i0 += 16) {
    // Column k meets Q only if some i0 + t - k lies in 0 .. dQ. With dP = 30, dQ = 5 and i0 = 16
    // this leaves k = 11 .. 30, whose columns start at Q[5] down to Q[-14], inside the padding.
    const int lo = std::max(0, i0 - dQ), hi = std::min(dP, i0 + 15);
    const int rows = std::min(16, b - i0);
    // No column meets Q once i0 exceeds dP + dQ, so the remaining outputs are zero.
    if (hi < lo) {
      std::fill(out + i0, out + i0 + rows, 0u);
      continue;
    }
    // The column step is -1 because raising k by one moves the window one place down in Q.
    block_residues(Qz + i0 - lo, 1, 0, -1, Pz + lo, static_cast<size_t>(hi - lo + 1), mod, R);
    for (int t = 0; t < rows; ++t)
      out[i0 + t] = R[block_slot(t)];
  }
  *dOut = pol_degree(out, b - 1);
}

namespace {

// out[i] = a[i] + f0 b[i] + f1 b[i - 1] for i < n, with a[i] = 0 from na on and b[i] = 0 outside
// [0, nb); the stretch where every index is in range goes to the lane kernel.
void two_term_row(uint32_t *out, const uint32_t *a, int na, const uint32_t *b, int nb, FixedFactor f0,
                  FixedFactor f1, uint32_t p, int n) {
  const auto at = [](const uint32_t *x, int nx, int i) { return i >= 0 && i < nx ? x[i] : 0u; };
  const auto one = [&](int i) {
    out[i] = add_mod(add_mod(at(a, na, i), f0.times_reduced(at(b, nb, i), p), p),
                     f1.times_reduced(at(b, nb, i - 1), p), p);
  };
  if (n <= 0)
    return;
  // Entry 0 is done apart because its b[i - 1] would lie before the array.
  one(0);
  // Below middle, a[i], b[i] and b[i - 1] all exist, so the lane kernel needs no range tests.
  // Entries it leaves, and those past the end of a or b, go through the checked form.
  const int middle = std::max(1, std::min({na, nb, n}));
  int i = 1 + static_cast<int>(
                  kernels().two_term(out + 1, a + 1, b + 1, static_cast<size_t>(middle - 1), f0, f1, p));
  for (; i < n; ++i)
    one(i);
}

// A quotient of degree one (the usual step), without the wide accumulators: the new remainder into R
// (db entries), the new cofactor into V; A, B, U0 and U1 are only read. The degrees move as in quo2.
void linear_step(const uint32_t *A, int *dA, const uint32_t *B, int *dB, uint32_t *R, const uint32_t *U0,
                 int *dU0, const uint32_t *U1, int *dU1, uint32_t *V, uint32_t inv) {
  const uint32_t p = prime();
  const int da = *dA, db = *dB, du0 = *dU0, du1 = *dU1;
  // Long division's two steps: q1 = A[da] / B[db], then q0 from A[da - 1] - q1 B[db - 1].
  const uint32_t q1 = mul_mod(A[da], inv, p);
  const uint32_t next = db >= 1 ? sub_mod(A[da - 1], mul_mod(q1, B[db - 1], p), p) : A[da - 1];
  const uint32_t q0 = mul_mod(next, inv, p);
  const FixedFactor f0(NEG(q0, p), p), f1(NEG(q1, p), p);
  // Only the db low coefficients are computed, since q1 and q0 are chosen to cancel those at db +
  // 1 and db.
  two_term_row(R, A, da + 1, B, db + 1, f0, f1, p, db);
  *dA = db;
  *dB = pol_degree(R, db - 1);
  // The term q1 x U1 can raise the cofactor's degree to 1 + du1; a zero U1 adds nothing, and V is
  // then a copy of U0.
  const int du = du1 < 0 ? du0 : std::max(du0, 1 + du1);
  two_term_row(V, U0, du0 + 1, U1, du1 + 1, f0, f1, p, du + 1);
  *dU0 = du1;
  *dU1 = pol_degree(V, du);
}

// linear_step in place, through step_row and step_cofactor.
void quo2_linear(uint32_t *A, int *dA, uint32_t *B, int *dB, uint32_t *U0, int *dU0, uint32_t *U1, int *dU1,
                 uint32_t inv) {
  // linear_step overwrites the degrees, so the old lengths needed by the copies below are saved
  // first.
  const int db = *dB, du1 = *dU1;
  const int du = du1 < 0 ? *dU0 : std::max(*dU0, 1 + du1);
  step_row.resize(static_cast<size_t>(std::max(db, 1)));
  step_cofactor.resize(static_cast<size_t>(du) + 1);
  linear_step(A, dA, B, dB, step_row.data(), U0, dU0, U1, dU1, step_cofactor.data(), inv);
  // B must reach A before the remainder overwrites it, and likewise U1 must reach U0 before the
  // new cofactor does.
  std::copy(B, B + db + 1, A);
  std::copy(step_row.begin(), step_row.begin() + db, B);
  std::copy(U1, U1 + std::max(du1, -1) + 1, U0);
  std::copy(step_cofactor.begin(), step_cofactor.begin() + du + 1, U1);
}

} // namespace

void quo2_linear_to(const uint32_t *A, int *dA, const uint32_t *B, int *dB, uint32_t *R, const uint32_t *U0,
                    int *dU0, const uint32_t *U1, int *dU1, uint32_t *V) {
  // Entry i of R and V reads entry i - 1 of B and U1 after earlier outputs are written, so the
  // outputs must not overlap those inputs.
  assert(*dB >= 0 && *dA == *dB + 1);
  linear_step(A, dA, B, dB, R, U0, dU0, U1, dU1, V, checked_inverse(B[*dB], prime()));
}

void quo2(uint32_t *A, int *dA, uint32_t *B, int *dB, uint32_t *U0, int *dU0, uint32_t *U1, int *dU1) {
  const uint32_t p = prime();
  const Modulus mod(p);
  const int da = *dA, db = *dB;
  if (db < 0)
    std::fprintf(stderr, "B=0 !!\n");
  const uint32_t inv = db >= 0 ? checked_inverse(B[db], p) : 0;
  if (db >= 0 && da == db + 1) {
    quo2_linear(A, dA, B, dB, U0, dU0, U1, dU1, inv);
    return;
  }
  const int du = std::max(*dU0, db >= 0 ? da - db + *dU1 : *dU0);
  // Room up to db - 1 as well: when A's degree is below B's the remainder is A itself, read up there.
  rest_acc.assign(static_cast<size_t>(std::max({da, db, 0})) + 1, Acc96{});
  cofactor_acc.assign(static_cast<size_t>(std::max(du, 0)) + 1, Acc96{});
  for (int i = 0; i <= da; ++i)
    rest_acc[i].low = A[i];
  for (int i = 0; i <= *dU0; ++i)
    cofactor_acc[i].low = U0[i];
  int rest_top = da;
  if (db >= 0) {
    for (int i = da; i >= db; --i) {
      const uint32_t r = mod.of(rest_acc[i]);
      if (r == 0)
        continue;
      // Adding the negated quotient coefficient replaces subtraction, which the unsigned
      // accumulators could not hold. The same multiple of U1, at the same shift, goes into the
      // cofactor.
      const uint32_t minus_q = NEG(mul_mod(r, inv, p), p);
      Acc96 *row = rest_acc.data() + (i - db);
      for (int j = 0; j <= db; ++j)
        row[j].add(minus_q, B[j]);
      Acc96 *u = cofactor_acc.data() + (i - db);
      for (int j = 0; j <= *dU1; ++j)
        u[j].add(minus_q, U1[j]);
    }
    // Positions from db up are cancelled by the division and not read again.
    rest_top = db - 1;
  }
  // A <- B, U0 <- U1 before B and U1 are overwritten.
  std::copy(B, B + std::max(db, -1) + 1, A);
  *dA = db;
  std::copy(U1, U1 + std::max(*dU1, -1) + 1, U0);
  const int old_du1 = *dU1;
  *dU0 = old_du1;
  for (int i = 0; i <= rest_top; ++i)
    B[i] = mod.of(rest_acc[i]);
  *dB = pol_degree(B, rest_top);
  for (int i = 0; i <= du; ++i)
    U1[i] = mod.of(cofactor_acc[i]);
  *dU1 = pol_degree(U1, du);
}

namespace {

enum class Until { degree_at_most, zero };

// The Euclid loop of egcd and gcd on copies; on return A's array holds the remainder of the last step
// taken and B's array the matching cofactor.
void euclid(uint32_t *A, int *dA, uint32_t *B, int *dB, Until until, int stop) {
  const int n = std::max(*dA, *dB);
  // The remainders have degree at most n and the cofactors do not outgrow the starting A, so n + 2
  // entries hold each of the four arrays.
  const size_t room = static_cast<size_t>(std::max(n, 0)) + 2;
  euclid_a.assign(room, 0);
  euclid_b.assign(room, 0);
  euclid_u0.assign(room, 0);
  euclid_u1.assign(room, 0);
  fill_poly(euclid_a.data(), A, *dA);
  int da = pol_degree(A, *dA);
  int db = pol_degree(B, *dB);
  fill_poly(euclid_b.data(), B, db);
  int du0 = 0, du1 = 0;
  // Modulo the starting A, U0 * B equals the polynomial in euclid_a and U1 * B the one in
  // euclid_b. It starts as 0 * B = A and 1 * B = B, and each quo2 step keeps it.
  euclid_u1[0] = 1;
  auto more = [&] { return until == Until::zero ? db >= 0 : db > stop; };
  // The degree of B falls strictly at each step, even when a failed inverse makes the quotient
  // zero, so the loop ends.
  while (more())
    quo2(euclid_a.data(), &da, euclid_b.data(), &db, euclid_u0.data(), &du0, euclid_u1.data(), &du1);
  // When run down to zero, the last nonzero remainder has moved into euclid_a; when stopped at a
  // degree, the wanted remainder is still in euclid_b.
  if (until == Until::zero) {
    fill_poly(A, euclid_a.data(), da);
    *dA = da;
  } else {
    fill_poly(A, euclid_b.data(), db);
    *dA = db;
  }
  fill_poly(B, euclid_u1.data(), du1);
  *dB = du1;
}

} // namespace

void egcd(uint32_t *A, int *dA, uint32_t *B, int *dB, int stop) {
  euclid(A, dA, B, dB, Until::degree_at_most, stop);
}

void gcd(uint32_t *A, int *dA, uint32_t *B, int *dB) { euclid(A, dA, B, dB, Until::zero, 0); }

int new_sqr_free(uint32_t *f, int n) {
  if (n <= 0)
    return n;
  const uint32_t p = prime();
  // gcd writes the cofactor back here, and it can have degree n, more than the derivative itself.
  std::vector<uint32_t> derivative(static_cast<size_t>(n) + 2, 0);
  for (int i = 1; i <= n; ++i)
    derivative[i - 1] = mul_mod(static_cast<uint32_t>(i % p), f[i], p);
  int dg = n, dc = n - 1;
  gcd(f, &dg, derivative.data(), &dc);
  // A zero derivative, as for x^2 + 1 modulo 2, means no Euclid step: the cofactor stays the
  // constant 1 and f keeps its coefficients and degree.
  if (dc == 0)
    return dg;
  // The cofactor is f divided by the gcd, up to a constant. For x (x + 1)^2 modulo 5 the gcd has
  // degree 1 and the result, a multiple of x (x + 1), degree 2.
  fill_poly(f, derivative.data(), dc);
  return dc;
}

int sqr_free(uint32_t *f, int n, int, int *flag) {
  const int d = new_sqr_free(f, n);
  if (d >= 0 && modulo_ok) {
    const uint32_t inv = INV_2args(f[d], prime());
    scal_pol_d(f, d, &inv);
  }
  // The flag is only ever set here, so the caller must clear it beforehand.
  if (d != n)
    *flag = 1;
  return d;
}

int rem(const uint32_t *P, int dP, const uint32_t *F, int dF, uint32_t *out) {
  const uint32_t p = prime();
  const Modulus mod(p);
  assert(dF >= 0 && F[dF] == 1);
  // Here only dP + 1 entries of out are written; otherwise all dF are. The returned degree tells
  // which entries count.
  if (dP < dF) {
    fill_poly(out, P, dP);
    return pol_degree(P, dP);
  }
  std::vector<Acc96> acc(static_cast<size_t>(dP) + 1);
  for (int i = 0; i <= dP; ++i)
    acc[i].low = P[i];
  for (int i = dP; i >= dF; --i) {
    // F is monic, so the reduced leading coefficient is itself the quotient coefficient and no
    // inverse is needed.
    const uint32_t c = mod.of(acc[i]);
    if (c == 0)
      continue;
    const uint32_t minus_c = NEG(c, p);
    Acc96 *row = acc.data() + (i - dF);
    // The term j = dF is left out because it would only cancel acc[i], which is not read again.
    for (int j = 0; j < dF; ++j)
      row[j].add(minus_c, F[j]);
  }
  for (int i = 0; i < dF; ++i)
    out[i] = mod.of(acc[i]);
  return pol_degree(out, dF - 1);
}

int rem_d(uint32_t *P, int dP, const uint32_t *F, int dF) {
  std::vector<uint32_t> out(static_cast<size_t>(std::max(dF, 1)), 0);
  const int d = rem(P, dP, F, dF, out.data());
  // Only the coefficients up to d are replaced; those above keep their old values, so P must be
  // read by the returned degree.
  fill_poly(P, out.data(), d);
  return d;
}

// m counts coefficients and is not the degree. For {3, 0, 2} the named form prints 2 *x^2+0 *x^1+3
// when the variable is x, and the other form 3 +0 *x^1+2 *x^2; zero terms are printed too.
void display_poly(const uint32_t *w, int m) {
  if (w_lvars != nullptr) {
    for (int i = m - 1; i >= 0; --i) {
      if (i != m - 1)
        std::printf("+");
      std::printf("%u ", w[i]);
      if (i > 0)
        std::printf("*%s^%d", w_lvars, i);
    }
  } else if (m >= 1) {
    std::printf("%u ", w[0]);
    for (int i = 1; i < m; ++i)
      std::printf("+%u *x^%d", w[i], i);
  }
  std::printf("\n");
}

// Time spent waiting does not count, and the work of all threads adds up; a stretch of work is
// timed as the difference of two calls.
double delay() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

} // namespace pelk::word_prime
