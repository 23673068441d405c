#include "pelk/algo/wordprime/hankel.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "pelk/algo/wordprime/word_prime.h"

namespace pelk::word_prime {

namespace {

// Extended Euclid on x^count and S = the count terms (in reverse order when asked), stopped once the
// remainder's degree is at most `stop`: rest holds that remainder and cofactor the U with
// U * S = rest modulo x^count; before and cofactor_before the same pair one step earlier.
struct Pade {
  std::vector<uint32_t> before, rest, cofactor_before, cofactor;
  // Where a step of quotient degree one writes the new remainder and cofactor; the arrays then turn.
  std::vector<uint32_t> next_rest, next_cofactor;
  int d_before = -1, d_rest = -1, d_cofactor_before = -1, d_cofactor = -1;
};

// Into r, whose arrays are reused. With top_only, and 2 (stop + 1) >= count, the remainders are kept
// from degree stop up alone, below which they are left wrong: a step from A of degree da reads A and B
// from count - da up, as the quotient by B of degree db > stop needs B from 2 db - da >= count - da up,
// and it makes the new remainder exact from count - db up, where the next step reads it.
void pade(const uint32_t *terms, int count, bool reversed, int stop, bool top_only, Pade &r) {
  const size_t room = static_cast<size_t>(count) + 2;
  r.before.assign(room, 0);
  r.before[count] = 1;
  r.d_before = count;
  r.rest.assign(room, 0);
  for (int i = 0; i < count; ++i)
    r.rest[i] = reversed ? terms[count - 1 - i] : terms[i];
  r.d_rest = pol_degree(r.rest.data(), count - 1);
  r.cofactor_before.assign(room, 0);
  r.d_cofactor_before = -1;
  r.cofactor.assign(room, 0);
  r.cofactor[0] = 1;
  r.d_cofactor = 0;
  r.next_rest.assign(room, 0);
  r.next_cofactor.assign(room, 0);
  assert(!top_only || 2 * (stop + 1) >= count);
  while (r.d_rest > stop) {
    const int cut = top_only ? count - r.d_before : 0;
    int da = r.d_before - cut, db = r.d_rest - cut;
    if (db >= 0 && da == db + 1) {
      quo2_linear_to(r.before.data() + cut, &da, r.rest.data() + cut, &db, r.next_rest.data() + cut,
                     r.cofactor_before.data(), &r.d_cofactor_before, r.cofactor.data(), &r.d_cofactor,
                     r.next_cofactor.data());
      std::swap(r.before, r.rest);
      std::swap(r.rest, r.next_rest);
      std::swap(r.cofactor_before, r.cofactor);
      std::swap(r.cofactor, r.next_cofactor);
    } else {
      quo2(r.before.data() + cut, &da, r.rest.data() + cut, &db, r.cofactor_before.data(),
           &r.d_cofactor_before, r.cofactor.data(), &r.d_cofactor);
    }
    r.d_before = da + cut;
    r.d_rest = db < 0 ? -1 : db + cut;
  }
}

// Scratch reused from call to call (the code is single-threaded and not re-entrant).
Pade euclid_run;
std::vector<uint32_t> first_column, second_column;

// A = cofactor / (coefficient of x^n of the remainder), cleared up to index n + 1; 0 when the remainder
// does not have degree exactly n.
int normalised_cofactor(const Pade &e, int n, uint32_t *A, int *d) {
  if (e.d_rest != n) {
    *d = e.d_rest;
    return 0;
  }
  const uint32_t inv = checked_inverse(e.rest[n], prime());
  *d = e.d_cofactor;
  for (int i = 0; i <= n + 1; ++i)
    A[i] = i <= e.d_cofactor ? mul_mod(e.cofactor[i], inv, prime()) : 0;
  return 1;
}

// The last column of the inverse of H = (s_{i+j}), i, j <= n, into A2 (cleared up to n + 1), from the
// forward run alone, A1 being its normalised cofactor. False, with nothing written, when the last
// quotient of that run has degree above one: the reversed run is needed then.
//
// The run ends with R_k of degree n after R_{k-1} of degree n + 1, so deg U_k = n, and
// U_{k-1} R_k - U_k R_{k-1} = +-x^(2n+1). A kernel vector V of H (V S = W modulo x^(2n+1), deg W < n)
// would give V R_k = U_k W and V R_{k-1} = U_{k-1} W + c x^(2n+1) by degrees, hence V = -+c U_k and
// W = -+c R_k, so c = 0 and V = 0: H is regular. Its inverse B is then a Bezoutian,
// (x - y) B(x, y) = u(x) v(y) - v(x) u(y) with deg u, v <= n + 1. Column 0 of B is a(x) = A1 reversed;
// H (U_{k-1} reversed) = R_{k-1}[n] e_0 + R_{k-1}[n+1] e_1 gives column 1, c(x). Reading (x - y) B at
// y^0 and y^1: g1 = x a and g2 = x c - a are combinations of u and v, with
// g1(x) g2(y) - g2(x) g1(y) = det (u(x) v(y) - v(x) u(y)), det = u_0 v_1 - v_0 u_1 = -B[0][0] = -a[0],
// not zero as deg U_k = n. At y^(n+1), the last column is (g1[n+1] g2 - g2[n+1] g1) / det.
bool last_column(const Pade &e, int n, const uint32_t *A1, uint32_t *A2, int *d2) {
  const uint32_t p = prime();
  if (!modulo_ok || n < 1 || e.d_rest != n || e.d_before != n + 1 || e.d_cofactor != n ||
      e.d_cofactor_before >= n)
    return false;
  const size_t m = static_cast<size_t>(n) + 1;
  std::vector<uint32_t> &a = first_column, &c = second_column;
  a.resize(m);
  c.resize(m);
  for (int i = 0; i <= n; ++i)
    a[i] = A1[n - i];
  const FixedFactor minus_c0(NEG(e.before[n], p), p), to_c(INV_2args(e.before[n + 1], p), p);
  for (int i = 0; i <= n; ++i) {
    const uint32_t w = n - i <= e.d_cofactor_before ? e.cofactor_before[n - i] : 0;
    c[i] = to_c.times_reduced(add_mod(w, minus_c0.times_reduced(a[i], p), p), p);
  }
  // g1[i] = a[i - 1], g2[i] = c[i - 1] - a[i]; g1[n + 1] = a[n], g2[n + 1] = c[n].
  const uint32_t to_last = INV_2args(NEG(a[0], p), p);
  const FixedFactor top1(mul_mod(a[n], to_last, p), p), minus_top2(mul_mod(NEG(c[n], p), to_last, p), p);
  for (int i = 0; i <= n; ++i) {
    const uint32_t g1 = i > 0 ? a[i - 1] : 0;
    const uint32_t g2 = sub_mod(i > 0 ? c[i - 1] : 0, a[i], p);
    A2[i] = add_mod(top1.times_reduced(g2, p), minus_top2.times_reduced(g1, p), p);
  }
  A2[n + 1] = 0;
  *d2 = pol_degree(A2, n);
  return true;
}

} // namespace

int algo_AD_part1(const uint32_t *s, int b, uint32_t *out, int *L) {
  const uint32_t p = prime();
  const Pade &e = euclid_run;
  pade(s, 2 * b, false, b - 1, false, euclid_run);
  const int l = std::max(e.d_cofactor, e.d_rest + 1);
  const uint32_t inv = e.d_cofactor >= 0 ? checked_inverse(e.cofactor[0], p) : 0;
  std::fill(out, out + b + 2, 0u);
  for (int i = 0; i <= e.d_cofactor; ++i)
    out[l - i] = mul_mod(e.cofactor[i], inv, p);
  *L = l;
  return l;
}

int algo_AD(const uint32_t *s, int n, uint32_t *A1, int *d1, uint32_t *A2, int *d2) {
  bool regular = false;
  return hankel_cofactors(s, n, A1, d1, A2, d2, &regular);
}

int hankel_cofactors(const uint32_t *s, int n, uint32_t *A1, int *d1, uint32_t *A2, int *d2, bool *regular) {
  *regular = false;
  pade(s, 2 * n + 1, false, n, true, euclid_run);
  // A remainder of degree below n is known exactly only from the whole run.
  if (euclid_run.d_rest != n)
    pade(s, 2 * n + 1, false, n, false, euclid_run);
  if (!normalised_cofactor(euclid_run, n, A1, d1))
    return 0;
  if (last_column(euclid_run, n, A1, A2, d2)) {
    *regular = true;
    return 1;
  }
  pade(s, 2 * n + 1, true, n, false, euclid_run);
  return normalised_cofactor(euclid_run, n, A2, d2);
}

// With a = A1 reversed and b = A2 the first and last columns of the inverse, x a(x) meets every row of
// the system but the last, where it gives tau = sum_j a_j s_{n+1+j}, and b meets the last row alone:
// (x a - tau b) / a_n is the monic recurrence.
void recurrence_from_cofactors(const uint32_t *s, int n, const uint32_t *A1, const uint32_t *A2,
                               uint32_t *u) {
  const uint32_t p = prime();
  const size_t m = static_cast<size_t>(n) + 1;
  std::vector<uint32_t> &a = first_column;
  a.assign(A1, A1 + m);
  std::reverse(a.begin(), a.end());
  const uint32_t to_monic = INV_2args(A1[0], p);
  const FixedFactor scale(to_monic, p),
      minus_tau(NEG(mul_mod(dot_mod(a.data(), s + n + 1, m, p), to_monic, p), p), p);
  for (int i = 0; i <= n; ++i)
    u[i] = add_mod(i > 0 ? scale.times_reduced(a[i - 1], p) : 0, minus_tau.times_reduced(A2[i], p), p);
}

void SOLVE(uint32_t *y, int *e, uint32_t *A1, int, uint32_t *A2, int, uint32_t *r, int, int n) {
  HankelSolver(A1, A2, n).solve(y, e, r);
}

void HankelSolver::prepare(const uint32_t *A1, const uint32_t *A2, int n) {
  n_ = n;
  A1_.assign(A1, A1 + n + 2);
  A1_reversed_ = A1_;
  A2_.assign(A2, A2 + n + 2);
  A2_reversed_ = A2_;
  T_.resize(static_cast<size_t>(n) + 1);
  S_.resize(static_cast<size_t>(n) + 1);
  inverse_ = checked_inverse(A1[0], prime());
  d1_ = pol_degree(A1, n + 1);
  d1_reversed_ = reverse(A1_reversed_.data(), n + 1);
  d2_ = pol_degree(A2, n + 1);
  d2_reversed_ = reverse(A2_reversed_.data(), n + 1);
}

// Inverse of H as the difference of two products of triangular Toeplitz matrices of the cofactors:
// y = (A1 * rev(A2 * r') - rev(A2) * rev(x a * r')) / A1[0], every product cut at n + 1 terms.
void HankelSolver::solve(uint32_t *y, int *e, uint32_t *r) {
  const uint32_t p = prime();
  const int n = n_, b = n + 1;
  int dT = -1, dS = -1, dy = -1;
  const int dr = reverse(r, n);
  mul_tronquer(T_.data(), &dT, A1_reversed_.data(), d1_reversed_, r, dr, b);
  mul_tronquer(S_.data(), &dS, A2_.data(), d2_, r, dr, b);
  dS = reverse(S_.data(), n);
  mul_tronquer(y, &dy, A1_.data(), d1_, S_.data(), dS, b);
  dT = reverse(T_.data(), n);
  mul_tronquer(S_.data(), &dS, A2_reversed_.data(), d2_reversed_, T_.data(), dT, b);
  // The degree is the difference's: an inverse of zero leaves y zero and the degree as it was.
  const FixedFactor scale(inverse_, p);
  dy = -1;
  for (int i = 0; i <= n; ++i) {
    const uint32_t d = sub_mod(y[i], S_[i], p);
    if (d != 0)
      dy = i;
    y[i] = scale.times_reduced(d, p);
  }
  *e = dy;
}

int berlekamp(const uint32_t *s, int N, uint32_t *K, int *dK) {
  const uint32_t p = prime();
  const size_t room = static_cast<size_t>(std::max(N, 0)) + 2;
  std::vector<uint32_t> B(room, 0), T(room, 0), reversed(s, s + std::max(N, 0));
  std::reverse(reversed.begin(), reversed.end());
  std::fill(K, K + N + 1, 0u);
  K[0] = B[0] = 1;
  int dk = 0, db = 0, L = 0, m = 1;
  uint32_t f = p - 1;
  for (int i = 0; i < N; ++i) {
    // s_{i-j} for j = 1 .. L is reversed[N - i + j - 1]: one contiguous dot product with K[1 .. L].
    const uint32_t tail = L > 0 ? dot_mod(K + 1, reversed.data() + (N - i), static_cast<size_t>(L), p) : 0;
    const uint32_t delta = add_mod(s[i] % p, tail, p);
    if (delta == 0) {
      ++m;
      continue;
    }
    const uint32_t q = mul_mod(delta, f, p);
    if (2 * L <= i) {
      const int dt = dk;
      fill_poly(T.data(), K, dk);
      comb_lin(K, B.data(), m, &q, &dk, db);
      std::fill(B.begin(), B.end(), 0u);
      fill_poly(B.data(), T.data(), dt);
      db = dt;
      f = NEG(checked_inverse(delta, p), p);
      L = i + 1 - L;
      m = 1;
    } else {
      comb_lin(K, B.data(), m, &q, &dk, db);
      ++m;
    }
  }
  *dK = dk;
  return L;
}

} // namespace pelk::word_prime
