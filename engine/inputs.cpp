// Initialisation and input entry points: start-up checks, run settings, primes, variables, and input
// polynomials built term by term, then homogenised and sorted.
#include "engine/inputs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "engine/coeffs.h"
#include "engine/entry_checks.h"
#include "engine/hash_table.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/pools.h"
#include "engine/prime_sieve.h"
#if NORQ_INT
#include "engine/primes.h"
#endif
#include "engine/recorder.h"
#include "engine/shared_pool.h"
#include "engine/zones.h"

namespace NORQ_NS {

int want_pipe = 1;
int want_secure = 0;

extern "C" {
int NQ(want_small) = 1;
int NQ(want_lift) = 1;
int NQ(want_chinese_only) = 0;
#if NORQ_INT
uint32_t NQ(maxi_vectorize) = 5;
#endif
}

#if !NORQ_INT
uint32_t modulo6 = 0;
uint32_t modulo32 = 0;
#endif

const char *Liste_variables[liste_variables_size];
const char *internal_id_vars[max_affine_variables];
uint32_t current_id_vars = 0;

namespace {

constexpr uint32_t coeff_bytes = Traits::is_int ? 4 : 2;
constexpr uint32_t expo_bytes = sizeof(ExpoSlot);
constexpr int libmode = Traits::is_int ? 2 : 1;
constexpr int32_t max_exponent = Traits::max_input_exponent;

static_assert(sizeof(int32_t) * 8 == 32, "Type I32 sur 16 bits");
static_assert(sizeof(intptr_t) * 8 == 32 || sizeof(intptr_t) * 8 == 64, "Type I32_or_64 sur 32 bits");

// Runs f with zone 3 current.
template <class F> auto in_zone3(F f) {
  NQ(swap_zone3)();
  auto r = f();
  NQ(swap_zone3)();
  return r;
}

void check_term(const void *p, uint32_t n, uint32_t i) {
  check_pointer(p, "polynomial");
  if (i >= n)
    NQ(Fatal)("Norq interface error: term %u of a polynomial of %u terms\n", i, n);
}

// A polynomial is finished only once every term has its monomial.
template <class Poly> void check_monomials_set(const Poly *p) {
  check_pointer(p, "polynomial");
  for (uint32_t i = 0; i < p->n; ++i)
    if (p->monomials[i] == nullptr)
      NQ(Fatal)("Norq interface error: term %u of a polynomial of %u terms has no monomial\n", i, p->n);
}

// The entries on polynomials with one residue array per prime. In the integer build the host's
// polynomials carry integers instead (Dpol_INT), which these entries would read as array pointers.
void check_residue_poly(const Dpol *p) {
  check_pointer(p, "polynomial");
  if (Traits::is_int && p->spare[1] != residue_arrays_mark)
    NQ(Fatal)("Norq interface error: a polynomial with integer coefficients has no residue arrays\n");
}

void check_residue_term(const Dpol *p, uint32_t i) {
  check_residue_poly(p);
  check_term(p, p->n, i);
}

// Swaps two terms of p: monomials and the residues of every active prime.
void swap_terms(Dpol *p, uint32_t a, uint32_t b) {
  std::swap(p->monomials[a], p->monomials[b]);
  for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
    std::swap(p->coeffs[k][a], p->coeffs[k][b]);
}

// Shell sort with gaps n/2, n/4, ..., 1 on finished monomials; equal monomials are never exchanged.
template <class Swap> void shell_sort_terms(uint64_t **m, uint32_t n, Swap swap) {
  for (uint32_t g = n / 2; g > 0; g /= 2)
    for (uint32_t k = g; k < n; ++k)
      for (uint32_t j = k; j >= g && comp5_Expos(m[j] + 1, m[j - g] + 1) > 0; j -= g)
        swap(j, j - g);
}

// Exponent pointers become header pointers.
void point_at_headers(uint64_t **m, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    m[i] -= 1;
}

// On sorted finished monomials: every run of equal monomials becomes one term whose coefficient is the
// sum of theirs (coeffs.add(kept, other)), and a term whose coefficient is zero goes. A leading term
// must have an invertible coefficient and no monomial may appear twice in a polynomial: the reduction
// relies on both. coeffs.move(to, from) moves a coefficient to a lower index (and normalises it).
// Returns the new term count.
template <class Coeffs> uint32_t combine_sorted_terms(uint64_t **m, uint32_t n, Coeffs coeffs) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n;) {
    m[kept] = m[i];
    coeffs.move(kept, i);
    uint32_t j = i + 1;
    for (; j < n && comp5_Expos(m[j] + 1, m[kept] + 1) == 0; ++j)
      coeffs.add(kept, j);
    if (!coeffs.is_zero(kept))
      ++kept;
    i = j;
  }
  return kept;
}

// Residues of every active prime, reduced modulo it (a residue given as the prime itself, or above it,
// through set_coeff is a residue like any other).
struct ResidueTerms {
  Dpol *p;
  uint64_t prime(uint32_t k) const {
    return NQ(Primes) != nullptr && NQ(Primes)[k] != 0 ? NQ(Primes)[k] : uint64_t{1} << (8 * sizeof(Residue));
  }
  void move(uint32_t to, uint32_t from) {
    for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
      p->coeffs[k][to] = static_cast<Residue>(p->coeffs[k][from] % prime(k));
  }
  void add(uint32_t to, uint32_t from) {
    for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
      p->coeffs[k][to] = static_cast<Residue>((uint64_t{p->coeffs[k][to]} + p->coeffs[k][from]) % prime(k));
  }
  // A coefficient vector is zero when it vanishes modulo every prime.
  bool is_zero(uint32_t i) const {
    for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
      if (p->coeffs[k][i] != 0)
        return false;
    return true;
  }
};

void combine_terms(Dpol *p) {
  p->n = combine_sorted_terms(p->monomials, p->n, ResidueTerms{p});
  if (p->n == 0)
    for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
      p->coeffs[k] = nullptr;
}

#if NORQ_INT
// Integer coefficients; a sum gets limbs of its own in zone 3, where the input's coefficients live.
struct IntegerTerms {
  Dpol_INT *p;
  void move(uint32_t to, uint32_t from) { p->coeffs[to] = p->coeffs[from]; }
  void add(uint32_t to, uint32_t from) {
    mpz_t sum;
    mpz_init(sum);
    mpz_add(sum, &p->coeffs[to], &p->coeffs[from]);
    in_zone3([&] {
      set_INT_in_zone(&p->coeffs[to], sum);
      return 0;
    });
    mpz_clear(sum);
  }
  bool is_zero(uint32_t i) const { return p->coeffs[i]._mp_size == 0; }
};

void combine_terms(Dpol_INT *p) { p->n = combine_sorted_terms(p->monomials, p->n, IntegerTerms{p}); }
#endif

} // namespace

uint32_t renormalize_input(uint64_t **monomials, uint32_t n) {
  uint32_t d = 0;
  for (uint32_t i = 0; i < n; ++i)
    d = std::max(d, TotalDegree(monomials[i]));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t di = TotalDegree(monomials[i]);
    if (di < d)
      NQ(ranger_add_Expos)(monomials[i], d - di, nb_of_affine_variables);
  }
  return d;
}

void force_sort_Dpol(Dpol *p) {
  shell_sort_terms(p->monomials, p->n, [p](uint32_t a, uint32_t b) { swap_terms(p, a, b); });
}

extern "C" {

void NQ(init_urgent)(uint32_t coeff_bytes_given, uint32_t expo_bytes_given, const char *ordering,
                     uint32_t capacity, int record) {
  libmode_record = record != 0;
  NQ(stderr) = stderr;
  NQ(output) = stdout;
  pseudo_share_memory_min = 0;
  const char *name = ordering != nullptr ? ordering : "(null)";
  record_init_urgent(coeff_bytes_given, expo_bytes_given, name, capacity);
  if (coeff_bytes_given != coeff_bytes)
    NQ(Fatal)
  ("Coefficients (Dom): Pelk compiled for %d bits and Norq for %d bits !\n",
   static_cast<int>(coeff_bytes_given * 8), static_cast<int>(coeff_bytes * 8));
  if (capacity != Norq_MAXI_BASE)
    NQ(Fatal)("MAXI_BASE=%d in Norq and %d in PELK\n", Norq_MAXI_BASE, static_cast<int>(capacity));
  if (expo_bytes_given != expo_bytes)
    NQ(Fatal)
  ("Exponents: Maple interface compiled for %d bits and Norq for %d bits in LIBMODE=%d!\n",
   static_cast<int>(expo_bytes_given * 8), static_cast<int>(expo_bytes * 8), libmode);
  if (ordering == nullptr || std::strcmp(ordering, "DRLDRL") != 0)
    NQ(Fatal)("Norq was compiled for a elimination ordering and Pelk for %s\n", name);
  want_pipe = 1;
  want_pipe2 = 1;
  NQ(want_quiet) = 1;
  NQ(output) = stdout;
  create_block_tables();
  new_current_Table();
}

void NQ(init)(uint32_t first_flag, uint32_t pipe2_flag, uint32_t chinese_only, FILE *log) {
  record_init(first_flag, pipe2_flag, chinese_only);
  want_secure = 0;
  NQ(want_small) = 1;
  want_pipe = NQ(want_quiet) = (first_flag != 0 || pipe2_flag != 0);
  want_pipe2 = static_cast<int>(pipe2_flag);
  NQ(want_lift) = 1;
  NQ(want_chinese_only) = static_cast<int>(chinese_only);
  if (!var_names_cleared) {
    std::fill(std::begin(Liste_variables), std::end(Liste_variables), nullptr);
    std::fill(std::begin(internal_id_vars), std::end(internal_id_vars), nullptr);
    current_id_vars = 0;
    var_names_cleared = true;
  }
  init_Objet_Crit();
  NQ(output) = log;
}

#if NORQ_INT
void NQ(reset_coeffs)(uint32_t primes_per_batch) {
  record_reset_coeffs(primes_per_batch);
  if (primes_per_batch == 0)
    NQ(Fatal)("Norq interface error: no prime given\n");
  // The prime array is sized for the batch, so every reader of the active primes stays inside it.
  internal_reset_coeffs(primes_per_batch);
}
#else
void NQ(reset_coeffs)(uint32_t count, const uint32_t *primes) {
  record_reset_coeffs(count, primes);
  if (count == 0 || primes == nullptr)
    NQ(Fatal)("Norq interface error: no prime given\n");
  const uint32_t p = primes[0];
  if (p < 3 || p > 65535 || !prime_sieve::is_small_prime(p))
    NQ(Fatal)("Norq interface error: the modulus %u should be a prime in [3, 65535]\n", p);
  NQ(vectorize) = 1;
  NQ(Primes) = in_zone3([] { return static_cast<uint32_t *>(NQ(alloc)(sizeof(uint32_t))); });
  NQ(Primes)[0] = p;
  modulo6 = ((1000 % p) * (1000 % p)) % p;
  modulo32 = ((65536 % p) * (65536 % p)) % p;
}
#endif

void NQ(reset_expos)(uint32_t first_block, uint32_t second_block, const char *const *names) {
  record_reset_expos(first_block, second_block, names);
  const uint64_t n64 = uint64_t{first_block} + second_block;
  if (n64 > max_affine_variables)
    NQ(Fatal)
  ("Norq interface error: %llu variables, at most %u\n", static_cast<unsigned long long>(n64),
   max_affine_variables);
  const uint32_t n = static_cast<uint32_t>(n64);
  if (n != 0)
    check_pointer(names, "variable names");
  for (uint32_t i = 0; i < n; ++i)
    if (names[i] == nullptr)
      NQ(Fatal)("Norq interface error: no name for variable %u\n", i);
  var_second_block = first_block;
  set_Expos(n);
  for (uint32_t i = 0; i < n; ++i)
    Liste_variables[i] = internal_id_vars[i] = names[i];
  current_id_vars = n;
  Liste_variables[n] = "?";
}

HostPoly *NQ(creat_poly)(uint32_t n) {
  record_creat_poly(n);
#if NORQ_INT
  return in_zone3([n] { return new_Dpol_INT(n); });
#else
  return in_zone3([n] { return new_Dpol(n); });
#endif
}

void NQ(set_expos2)(HostPoly *p, uint32_t i, const int32_t *exponents, uint32_t count) {
  record_set_expos2(p, i, exponents, count);
  check_term(p, p == nullptr ? 0 : p->n, i);
  if (count != 0)
    check_pointer(exponents, "exponent array");
  if (count > nb_of_affine_variables)
    NQ(Fatal)("Norq interface error: %u exponents for %u variables\n", count, nb_of_affine_variables);
  Expos *h = NQ(new_heap_Expos)();
  h[0] = 0;
  Expos *a = set_null_Expos(h + 1);
  p->monomials[i] = a;
  uint64_t total = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t e = exponents[k];
    if (e > max_exponent)
      NQ(Fatal)("Norq interface error: power products should be < %d", max_exponent);
    if (e < 0)
      NQ(Fatal)("Norq interface error: power products should be < %d and not negative (%d)", max_exponent, e);
    total += static_cast<uint32_t>(e);
    // The homogenising slot raises every term to the largest total degree: that is the bound.
    if (total > static_cast<uint64_t>(max_exponent))
      NQ(Fatal)("Norq interface error: power products should be < %d in total degree", max_exponent);
    NQ(ranger_add_Expos)(a, static_cast<uint32_t>(e), k);
  }
}

#if NORQ_INT
void NQ(set_coeff_I32)(Dpol *p, uint32_t i, int32_t value) {
  record_set_coeff_I32(p, i, value);
  check_residue_term(p, i);
  uint32_t r = static_cast<uint32_t>(value);
  if (NQ(Primes) != nullptr) {
    const int64_t q = NQ(Primes)[0];
    r = static_cast<uint32_t>(((int64_t{value} % q) + q) % q);
  }
  p->coeffs[0][i] = r;
}

void NQ(set_coeff_gmp)(Dpol_INT *p, uint32_t i, mpz_srcptr z) {
  record_set_coeff_gmp(p, i, z);
  check_term(p, p == nullptr ? 0 : p->n, i);
  check_pointer(z, "integer");
  in_zone3([&] {
    set_INT_in_zone(&p->coeffs[i], z);
    return 0;
  });
}

void NQ(set_coeff_raw)(Dpol_INT *p, uint32_t i, const int32_t *words, uint32_t count) {
  record_set_coeff_raw(p, i, words, count);
  if (count < 1)
    NQ(Fatal)("Norq interface error: raw coefficient of %u words\n", count);
  check_term(p, p == nullptr ? 0 : p->n, i);
  check_pointer(words, "coefficient words");
  // Magnitude words pair up into 64-bit limbs, least significant first; high zero limbs are dropped.
  const uint32_t m = count - 1;
  int limbs = static_cast<int>((m + 1) / 2);
  auto word = [&](uint32_t k) { return k < m ? uint64_t{static_cast<uint32_t>(words[1 + k])} : 0; };
  while (limbs > 0 && (word(2 * (limbs - 1)) | word(2 * (limbs - 1) + 1)) == 0)
    --limbs;
  INT &x = p->coeffs[i];
  if (limbs == 0) {
    set_INT_zero(&x);
    return;
  }
  mp_limb_t *d = in_zone3([&] { return static_cast<mp_limb_t *>(NQ(alloc)(limbs * sizeof(mp_limb_t))); });
  for (int j = 0; j < limbs; ++j)
    d[j] = static_cast<mp_limb_t>(word(2 * j) | (word(2 * j + 1) << 32));
  x._mp_alloc = limbs;
  x._mp_size = words[0] < 0 ? -limbs : limbs;
  x._mp_d = d;
}
#else
void NQ(set_coeff_I32)(Dpol *p, uint32_t i, int32_t value) {
  record_set_coeff_I32(p, i, value);
  check_term(p, p == nullptr ? 0 : p->n, i);
  if (NQ(Primes) == nullptr)
    NQ(Fatal)("Norq interface error: no prime set\n");
  const int64_t q = NQ(Primes)[0];
  p->coeffs[0][i] = static_cast<Residue>(((int64_t{value} % q) + q) % q);
}
#endif

void NQ(set_coeff)(Dpol *p, uint32_t i, const uint32_t *values) {
  check_residue_term(p, i);
  check_pointer(values, "residue array");
  for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
    p->coeffs[k][i] = static_cast<Residue>(values[k]);
}

uint32_t *NQ(get_coeff)(Dpol *p, uint32_t i, uint32_t *out) {
  check_residue_term(p, i);
  check_pointer(out, "residue array");
  for (uint32_t k = 0, nk = NQ(vectorize); k < nk; ++k)
    out[k] = p->coeffs[k][i];
  return out;
}

void NQ(set_expos_d)(Dpol *p, uint32_t i, uint64_t *monomial) {
  check_residue_term(p, i);
  p->monomials[i] = monomial;
}

void NQ(full_sort_poly2)(HostPoly *p) {
  record_full_sort_poly2(p);
  check_monomials_set(p);
  renormalize_input(p->monomials, p->n);
  point_at_headers(p->monomials, p->n);
#if NORQ_INT
  // The whole INT records move with their terms.
  shell_sort_terms(p->monomials, p->n, [p](uint32_t a, uint32_t b) {
    std::swap(p->monomials[a], p->monomials[b]);
    std::swap(p->coeffs[a], p->coeffs[b]);
  });
#else
  force_sort_Dpol(p);
#endif
  combine_terms(p);
}

void NQ(full_sort_poly)(Dpol *p) {
  check_residue_poly(p);
  check_monomials_set(p);
  uint64_t **m = p->monomials;
  uint32_t d = 0;
  for (uint32_t i = 0; i < p->n; ++i)
    d = std::max(d, TotalDegree(m[i]));
  for (uint32_t i = 0; i < p->n; ++i) {
    const uint32_t di = TotalDegree(m[i]);
    if (di >= d)
      continue;
    // The raised copy replaces the monomial, which others may share and stays as it is.
    uint64_t *cell = NQ(new_Expos)();
    std::memcpy(cell, m[i] - 1, sz_Expos);
    NQ(ranger_add_Expos)(cell + 1, d - di, nb_of_affine_variables);
    m[i] = cell + 1;
  }
  point_at_headers(m, p->n);
  force_sort_Dpol(p);
  combine_terms(p);
}

void NQ(sort_poly)(Dpol *p) {
  check_residue_poly(p);
  check_monomials_set(p);
  renormalize_input(p->monomials, p->n);
  point_at_headers(p->monomials, p->n);
}

} // extern "C"

} // namespace NORQ_NS
