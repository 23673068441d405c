#include "pelk/algo/hankel.h"

#include <algorithm>
#include <vector>

#include "pelk/algo/word_prime.h"

namespace pelk::word_prime {

namespace {

// Extended Euclid on x^count and S = the count terms (in reverse order when asked), stopped once the
// remainder's degree is at most `stop`: rest holds that remainder and cofactor the U with
// U * S = rest modulo x^count.
struct Pade {
  std::vector<uint32_t> rest, cofactor;
  int d_rest = -1, d_cofactor = -1;
};

Pade pade(const uint32_t *terms, int count, bool reversed, int stop) {
  Pade r;
  r.rest.assign(static_cast<size_t>(count) + 2, 0);
  r.rest[count] = 1;
  r.cofactor.assign(static_cast<size_t>(count) + 2, 0);
  for (int i = 0; i < count; ++i)
    r.cofactor[i] = reversed ? terms[count - 1 - i] : terms[i];
  r.d_rest = count;
  r.d_cofactor = pol_degree(r.cofactor.data(), count - 1);
  egcd(r.rest.data(), &r.d_rest, r.cofactor.data(), &r.d_cofactor, stop);
  return r;
}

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

} // namespace

int algo_AD_part1(const uint32_t *s, int b, uint32_t *out, int *L) {
  const uint32_t p = prime();
  const Pade e = pade(s, 2 * b, false, b - 1);
  const int l = std::max(e.d_cofactor, e.d_rest + 1);
  const uint32_t inv = e.d_cofactor >= 0 ? checked_inverse(e.cofactor[0], p) : 0;
  std::fill(out, out + b + 2, 0u);
  for (int i = 0; i <= e.d_cofactor; ++i)
    out[l - i] = mul_mod(e.cofactor[i], inv, p);
  *L = l;
  return l;
}

int algo_AD(const uint32_t *s, int n, uint32_t *A1, int *d1, uint32_t *A2, int *d2) {
  if (!normalised_cofactor(pade(s, 2 * n + 1, false, n), n, A1, d1))
    return 0;
  return normalised_cofactor(pade(s, 2 * n + 1, true, n), n, A2, d2);
}

void SOLVE(uint32_t *y, int *e, uint32_t *A1, int, uint32_t *A2, int, uint32_t *r, int, int n) {
  const uint32_t p = prime();
  const int b = n + 1;
  const uint32_t inv = checked_inverse(A1[0], p);
  std::vector<uint32_t> T(static_cast<size_t>(b), 0), S(static_cast<size_t>(b), 0);
  int dT = -1, dS = -1, dy = -1;
  const int dr = reverse(r, n);
  const int J = reverse(A1, n + 1);
  mul_tronquer(T.data(), &dT, A1, J, r, dr, b);
  mul_tronquer(S.data(), &dS, A2, pol_degree(A2, n + 1), r, dr, b);
  const int J1 = reverse(A1, n + 1);
  dS = reverse(S.data(), n);
  mul_tronquer(y, &dy, A1, J1, S.data(), dS, b);
  const int L1 = reverse(A2, n + 1);
  dT = reverse(T.data(), n);
  mul_tronquer(S.data(), &dS, A2, L1, T.data(), dT, b);
  reverse(A2, n + 1);
  for (int i = 0; i <= n; ++i)
    y[i] = sub_mod(y[i], S[i], p);
  dy = pol_degree(y, n);
  scal_pol_d(y, dy, &inv);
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
