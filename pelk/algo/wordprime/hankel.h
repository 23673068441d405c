// Minimal polynomials of linearly recurrent sequences modulo the current word prime, and the solution
// of Hankel systems H w = r, H = (s_{i+j}), from the two normalised Euclid cofactors of the sequence.
#pragma once

#include <cstdint>
#include <vector>

namespace pelk::word_prime {

// Monic minimal polynomial of s_0 .. s_{2b-1} (a Pade approximation of x^(2b) and the sequence). out
// (b + 2 entries) receives its L + 1 coefficients, lowest first, then zeros up to index b + 1; returns L
// (also through *L). L is max(deg U, deg R + 1) for the Pade pair U * S = R mod x^(2b), so a root at 0
// is kept.
int algo_AD_part1(const uint32_t *s, int b, uint32_t *out, int *L);
// The cofactors of the Hankel matrix of s_0 .. s_2n (A1, A2: n + 2 entries each). Returns 1 on
// success, 0 when a Euclid run does not stop at a remainder of degree exactly n (the degree reached is
// stored through d1 or d2).
int algo_AD(const uint32_t *s, int n, uint32_t *A1, int *d1, uint32_t *A2, int *d2);
// algo_AD, telling through *regular whether its Euclid run showed the Hankel matrix regular (false
// leaves it open): A1 and A2 are then the end columns of its inverse.
int hankel_cofactors(const uint32_t *s, int n, uint32_t *A1, int *d1, uint32_t *A2, int *d2, bool *regular);
// For a regular Hankel matrix of s_0 .. s_2n with cofactors A1, A2 (A1[0] != 0): the recurrence
// x^(n+1) - sum_i w_i x^i with sum_{j <= n} s_{i+j} w_j = s_{n+1+i} (i <= n), its coefficients of x^0 .. x^n
// into u, by O(n) work where SOLVE takes O(n^2); s_{2n+1} is read.
void recurrence_from_cofactors(const uint32_t *s, int n, const uint32_t *A1, const uint32_t *A2, uint32_t *u);
// With A1, A2 from algo_AD(s, n): the solution w of sum_{j <= n} s_{i+j} w_j = r_i (i <= n), stored
// reversed in y (y_i = w_{n-i}, n + 1 entries) with its degree in *e. r is reversed in place; A1 and A2
// come back unchanged. The two ints are not read.
void SOLVE(uint32_t *y, int *e, uint32_t *A1, int, uint32_t *A2, int d2, uint32_t *r, int, int n);

// SOLVE for many right-hand sides of one matrix: what depends on the cofactors alone (their reversals,
// their degrees, the inverse of A1[0]) is done once, when made.
class HankelSolver {
public:
  HankelSolver() = default;
  // A1, A2 from algo_AD(s, n), copied.
  HankelSolver(const uint32_t *A1, const uint32_t *A2, int n) { prepare(A1, A2, n); }
  // For another pair of cofactors; the arrays are kept.
  void prepare(const uint32_t *A1, const uint32_t *A2, int n);
  // SOLVE(y, e, A1, .., A2, .., r, .., n).
  void solve(uint32_t *y, int *e, uint32_t *r);

private:
  int n_ = -1;
  std::vector<uint32_t> A1_, A1_reversed_, A2_, A2_reversed_, T_, S_;
  int d1_ = -1, d1_reversed_ = -1, d2_ = -1, d2_reversed_ = -1;
  uint32_t inverse_ = 0;
};

// Berlekamp-Massey on s_0 .. s_{N-1}: K (N + 1 entries) receives the connection polynomial, K[0] = 1, with
// its degree in *dK. Returns the linear complexity L: the minimal polynomial is x^L K(1/x), whose
// degree is L even when K's degree is lower.
int berlekamp(const uint32_t *s, int N, uint32_t *K, int *dK);

} // namespace pelk::word_prime
