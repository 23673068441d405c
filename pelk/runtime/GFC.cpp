// Single-prime coefficients: the prime and its table of inverses, conversions, powers and binomials.
#include "pelk/runtime/GFC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/prime_sieve.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"

uint64_t MAGIC = 0;
uint32_t inv_tab_GFC[65535];
uint32_t Modulo6 = 0;
uint32_t DEFAULT_MODULE_GFC = 65521;
void (*GFC_handler)(void) = inter_info_GFC;

namespace {

bool initialised = false;
// The generator's state: random uses the first 128 bytes.
char random_state[256];

} // namespace

void init_GFC() {
  if (initialised)
    return;
  MAGIC = 0;
  initstate(1, random_state, 128);
  setstate(random_state);
  set_module_GFC(DEFAULT_MODULE_GFC);
  initialised = true;
}

int set_module_GFC(uint64_t p) {
  if (p > 65534)
    Fatal("Prime must be < %u !\n", 65535u);
  if (p == MAGIC)
    return 2;
  // A composite modulus has zero divisors: its table would hold wrong inverses.
  if (!prime_sieve::is_small_prime(static_cast<uint32_t>(p)))
    Fatal("Modulus %u is not a prime !\n", static_cast<unsigned>(p));
  MAGIC = p;
  const uint32_t q = static_cast<uint32_t>(p);
  std::memset(inv_tab_GFC, 0, sizeof inv_tab_GFC);
  inv_tab_GFC[1] = 1 % q;
  Modulo6 = mul_mod(1000 % q, 1000 % q, q);
  // inv(i) = -(q div i) * inv(q mod i), from q = (q div i)*i + (q mod i).
  for (uint32_t i = 2; i < q; ++i)
    inv_tab_GFC[i] = mul_mod(q - q / i, inv_tab_GFC[q % i], q);
  return 1;
}

uint32_t String_to_GFC(const char *text) { return residue_of_decimal(text, prime_GFC(), Modulo6); }

uint32_t rdm_GFC(uint32_t) { return static_cast<uint32_t>(random() % static_cast<long>(MAGIC)); }

uint32_t exp(uint32_t x, int64_t n) {
  if (n == 0)
    return 1 % prime_GFC();
  const uint32_t base = n < 0 ? inv_tab_GFC[x % prime_GFC()] : x % prime_GFC();
  const uint64_t count = n < 0 ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  // Square and multiply: the same power as |n|-1 successive products.
  uint32_t result = 1, power = base;
  for (uint64_t e = count; e != 0; e >>= 1) {
    if (e & 1)
      result = mul_GFC(result, power);
    power = mul_GFC(power, power);
  }
  return result;
}

// C(n, k) mod p for 0 <= k <= n < p.
static uint32_t small_binomial_GFC(uint32_t n, uint32_t k) {
  if (k > n)
    return 0;
  if (2 * k > n)
    k = n - k;
  uint32_t r = 1;
  for (uint32_t j = 1; j <= k; ++j)
    r = mul_GFC(mul_GFC(r, n - k + j), inv_tab_GFC[j]);
  return r;
}

// Lucas: C(n, k) is the product of the binomials of the base-p digits, so n >= p is right too.
uint32_t binomial_GFC(int64_t n, int64_t k) {
  if (n < 0 || k < 0 || k > n)
    return 0;
  if (k == 0)
    return 1 % prime_GFC();
  const uint64_t p = MAGIC;
  uint64_t a = static_cast<uint64_t>(n), b = static_cast<uint64_t>(k);
  uint32_t r = 1 % prime_GFC();
  while (b != 0 && r != 0) {
    r = mul_GFC(r, small_binomial_GFC(static_cast<uint32_t>(a % p), static_cast<uint32_t>(b % p)));
    a /= p, b /= p;
  }
  return r;
}

char *coerce_Cste_String(uint32_t a) {
  const int length = std::snprintf(nullptr, 0, "%u", a);
  char *text = static_cast<char *>(Pelk_Pelk_malloc(static_cast<unsigned>(length) + 1));
  if (text == nullptr)
    Fatal("Pas assez de memoire pour une constante !\n");
  std::snprintf(text, static_cast<size_t>(length) + 1, "%u", a);
  return text;
}

double estime_log(uint32_t) { return 0.0; }
void inter_info_GFC() { Output("Entier Z/%uZ codage classique \n", prime_GFC()); }
void Pelk_info_count_mult() {}
void not_invertible_GFC() { Fatal("not inversible for p=%u\n", prime_GFC()); }
