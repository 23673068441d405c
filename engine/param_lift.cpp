// Parametrisation lifting and digit conversion of the integer build.
#include "engine/param_lift.h"

#include <algorithm>
#include <vector>

#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/entry_checks.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/primes.h"
#include "engine/results.h"

namespace NORQ_NS {

#if NORQ_INT

extern "C" {
const char *NQ(param_variable) = "z";
int NQ(want_denom_coeff_only) = 0;
}

namespace {

// A polynomial in X modulo p with its exact degree (0 for the zero polynomial).
struct Convergent {
  std::vector<uint64_t> c;
  uint32_t degree = 0;
};

// next = a * cur + (X - x) * prev modulo p; the degree of next is the largest of cur's and prev's moved up
// by one, then lowered past the top coefficients that cancelled.
void next_convergent(Convergent &next, const Convergent &cur, const Convergent &prev, uint64_t a, uint64_t x,
                     uint64_t p) {
  const uint32_t top = std::max(cur.degree, prev.degree + 1);
  const uint64_t minus_x = (p - x) % p;
  for (uint32_t e = 0; e <= top; ++e) {
    uint64_t v = e <= cur.degree ? a * cur.c[e] % p : 0;
    if (e <= prev.degree)
      v = (v + minus_x * prev.c[e]) % p;
    if (e >= 1 && e - 1 <= prev.degree)
      v = (v + prev.c[e - 1]) % p;
    next.c[e] = v;
  }
  next.degree = top;
  while (next.degree > 0 && next.c[next.degree] == 0)
    --next.degree;
}

void write_coefficients(uint32_t *out, const Convergent &f, uint32_t m) {
  for (uint32_t e = 0; e < m; ++e)
    out[e] = e <= f.degree ? static_cast<uint32_t>(f.c[e]) : 0;
}

// Radix table of the last conversion: radix mod p_j for the batch it was made for (primes kept beside it to
// notice a new batch).
struct RadixTable {
  uint32_t radix = 0;
  uint32_t count = 0;
  uint32_t *primes = nullptr;
  uint32_t *residues = nullptr;
};
RadixTable radix_table;

const uint32_t *radix_residues(uint32_t radix) {
  const uint32_t k = NQ(vectorize);
  RadixTable &t = radix_table;
  if (t.residues != nullptr && t.radix == radix && t.count == k &&
      std::equal(t.primes, t.primes + k, NQ(Primes)))
    return t.residues;
  if (static_cast<int32_t>(radix) <= 0)
    NQ(Fatal)("radix=%u\n", radix);
  uint32_t *words = static_cast<uint32_t *>(NQ(xmalloc)(2 * sizeof(uint32_t) * (uint64_t{k} + 1)));
  t.primes = words;
  t.residues = words + k;
  for (uint32_t j = 0; j < k; ++j) {
    const uint32_t p = NQ(Primes)[j];
    t.primes[j] = p;
    t.residues[j] = radix >= p ? radix - p : radix;
  }
  t.radix = radix;
  t.count = k;
  return t.residues;
}

} // namespace

void forget_radix_table() { radix_table = RadixTable{}; }

void verifier_coherence(const uint32_t *x, uint32_t m) {
  std::vector<uint32_t> sorted(x, x + m);
  std::sort(sorted.begin(), sorted.end());
  const auto equal = std::adjacent_find(sorted.begin(), sorted.end());
  if (equal != sorted.end())
    NQ(Fatal)("incoherence dans data: %u = %u\n", *equal, *equal);
}

int internal_param_lift(const uint32_t *x, const uint32_t *y, uint32_t m, uint32_t p, uint32_t *N, uint32_t *D,
                        uint32_t *degree_N, uint32_t *degree_D) {
  // Points are taken modulo p, so two that differ by p are the same point of the interpolation. Checked
  // on every call, not only the first: with a repeated point the differences no longer describe one
  // function, and whatever the fraction settled on would be printed as if it did.
  std::vector<uint32_t> X(m);
  for (uint32_t i = 0; i < m; ++i)
    X[i] = x[i] % p;
  verifier_coherence(X.data(), m);
  if (m <= 3)
    return 0;
  // rho[j] holds the reciprocal difference of the current order over x_j .. x_(j+k); sigma[j] the one of
  // the order before over x_j .. x_(j+k-1).
  std::vector<uint64_t> rho(m), sigma(m, 0);
  for (uint32_t i = 0; i < m; ++i)
    rho[i] = y[i] % p;
  // Convergents of the continued fraction: cur, the one before it, and room for the next.
  Convergent n_cur, n_prev, n_next, d_cur, d_prev, d_next;
  for (Convergent *f : {&n_cur, &n_prev, &n_next, &d_cur, &d_prev, &d_next})
    f->c.assign(m + 2, 0);
  n_cur.c[0] = rho[0];
  n_prev.c[0] = 1;
  d_cur.c[0] = 1;
  for (uint32_t k = 0; k + 3 < m; ++k) {
    if (k % 128 == 0)
      NQ(Stderr)("[%d]", static_cast<int>(k));
    const uint64_t sigma0_before = sigma[0];
    for (uint32_t j = 1; j + k + 2 <= m; ++j) {
      sigma[j - 1] = rho[j - 1];
      const uint64_t dy = (rho[j] + p - rho[j - 1]) % p;
      if (dy == 0) {
        NQ(taille_maxi) = std::max(NQ(taille_maxi), static_cast<double>(k + 1));
        write_coefficients(N, n_cur, m);
        write_coefficients(D, d_cur, m);
        *degree_N = n_cur.degree;
        *degree_D = d_cur.degree;
        return 1;
      }
      const uint64_t dx = (uint64_t{X[k + j]} + p - X[j - 1]) % p;
      rho[j - 1] = (sigma[j] + dx * inv_Dom(static_cast<uint32_t>(dy), p)) % p;
    }
    const uint64_t a = (rho[0] + p - sigma0_before) % p;
    next_convergent(n_next, n_cur, n_prev, a, X[k], p);
    next_convergent(d_next, d_cur, d_prev, a, X[k], p);
    std::swap(n_prev, n_cur);
    std::swap(n_cur, n_next);
    std::swap(d_prev, d_cur);
    std::swap(d_cur, d_next);
  }
  return 0;
}

extern "C" {

int NQ(param_lift)(const uint32_t *points, const uint32_t *values) {
  check_pointer(points, "point array");
  check_pointer(values, "value array");
  if (NQ(Primes) == nullptr || Primes_ori == nullptr)
    NQ(Fatal)("Norq interface error: no prime set\n");
  const uint32_t k = NQ(vectorize);
  // Runs of equal consecutive primes; each run is one interpolation, all of the first run's length.
  std::vector<uint32_t> run_start;
  for (uint32_t i = 0; i < k; ++i)
    if (i == 0 || Primes_ori[i] != Primes_ori[i - 1])
      run_start.push_back(i);
  const uint32_t runs = static_cast<uint32_t>(run_start.size());
  const uint32_t m = runs > 1 ? run_start[1] : k;
  for (uint32_t r = 0; r < runs; ++r)
    if ((r + 1 < runs ? run_start[r + 1] : k) - run_start[r] != m)
      NQ(Fatal)("Cas pas fait dans param_lift\n");
  std::vector<uint32_t> num(k), den(k), run_primes(runs);
  uint32_t degree_N = 0, degree_D = 0;
  for (uint32_t r = 0; r < runs; ++r) {
    const uint32_t i = run_start[r];
    run_primes[r] = Primes_ori[i];
    if (!internal_param_lift(points + i, values + i, m, Primes_ori[i], num.data() + i, den.data() + i,
                             &degree_N, &degree_D)) {
      NQ(Output_string)("NYA");
      return 0;
    }
  }
  while (degree_N > 0 && num[degree_N] == 0)
    --degree_N;
  while (degree_D > 0 && den[degree_D] == 0)
    --degree_D;
  // The lifting reads the active primes, one per coefficient image; here each run has its one prime.
  uint32_t *const active = NQ(Primes);
  NQ(Primes) = run_primes.data();
  const char *z = NQ(param_variable);
  if (NQ(want_denom_coeff_only)) {
    display_univ(den.data(), degree_D, m, runs, z, nullptr);
  } else if (degree_D == 0 && std::all_of(run_start.begin(), run_start.end(),
                                          [&](uint32_t i) { return den[i] == 1; })) {
    display_univ(num.data(), degree_N, m, runs, z, nullptr);
  } else {
    const bool one = degree_N == 0 && std::all_of(run_start.begin(), run_start.end(),
                                                  [&](uint32_t i) { return num[i] == 1; });
    if (one) {
      NQ(Output_string)("1/(");
    } else {
      NQ(Output_string)("(");
      display_univ(num.data(), degree_N, m, runs, z, nullptr);
      NQ(Output_string)(")/(");
    }
    display_univ(den.data(), degree_D, m, runs, z, nullptr);
    NQ(Output_string)(")");
  }
  NQ(Primes) = active;
  return 1;
}

void NQ(convert_from_ntl_int)(const uint64_t *digits, int64_t length, uint32_t *residues, uint32_t radix) {
  check_pointer(residues, "residue array");
  if (length != 0)
    check_pointer(digits, "digit array");
  if (NQ(Primes) == nullptr)
    NQ(Fatal)("Norq interface error: no prime set\n");
  const uint32_t *r = radix_residues(radix);
  const uint64_t count = length < 0 ? 0 - static_cast<uint64_t>(length) : static_cast<uint64_t>(length);
  for (uint32_t j = 0; j < NQ(vectorize); ++j) {
    const uint64_t p = NQ(Primes)[j];
    uint64_t s = 0;
    for (uint64_t i = count; i-- > 0;)
      s = (static_cast<uint32_t>(digits[i]) + r[j] * s) % p;
    residues[j] = static_cast<uint32_t>(length >= 0 || s == 0 ? s : p - s);
  }
}

} // extern "C"

#endif

} // namespace NORQ_NS
