// Multi-modular coefficients: prime vectors, conversions from text, inversion and the domain's
// information lines.
#include "pelk/runtime/VGF.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/prime_sieve.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

uint32_t size_of_vectors = 1;
uint32_t DEFAULT_MODULE_VGF = 2147483647;
uint32_t *VGF::_prime = nullptr;
uint32_t *VGF::Modulo6 = nullptr;
void (*VGF_handler)(void) = inter_info_VGF;

namespace {

bool initialised = false;
// One block holding the prime vector and Modulo6; replaced whole by every installation.
uint32_t *prime_block = nullptr;

} // namespace

const uint32_t *Default_Primes32() {
  static const std::vector<uint32_t> table = prime_sieve::largest_primes_below_2_32(default_primes_count_VGF);
  return table.data();
}

// The zone tables on the first call; true on that call.
static bool first_init_VGF() {
  if (initialised)
    return false;
  initialised = true;
  init_Implement_VGF();
  return true;
}

void init_VGF() {
  if (first_init_VGF())
    set_vect_module_VGF(nullptr);
}

void set_VGF(uint32_t n) {
  size_of_vectors = n;
  init_VGF();
  set_vect_module_VGF(nullptr);
}

void set_VGF(uint32_t n, const uint32_t *primes) {
  size_of_vectors = n;
  // The caller's primes replace the default ones at once, whatever n is.
  first_init_VGF();
  set_vect_module_VGF(primes);
}

void set_vect_module_VGF(const uint32_t *primes) {
  const uint32_t k = size_of_vectors;
  // Vector sizes are 32-bit byte counts.
  if (k > UINT32_MAX / 4)
    Fatal("Too many primes in a vector: %u !\n", k);
  if (primes == nullptr && uint64_t{k} + want_offset_primes > default_primes_count_VGF)
    Fatal("Default primes out of range: %u primes at offset %u in a table of %u !\n", k, want_offset_primes,
          default_primes_count_VGF);
  uint32_t *block = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (2 * uint64_t{k} + 1)));
  if (block == nullptr)
    Fatal("Pas assez de memoire pour les nombres premiers (%u)!\n", k);
  const uint32_t *from =
      primes != nullptr ? primes : Default_Primes32() + (default_primes_count_VGF - want_offset_primes - k);
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t p = from[i];
    block[i] = p;
    const uint32_t thousand = 1000 % p;
    block[k + i] = mul_mod(thousand, thousand, p);
  }
  // The caller's array may be the old vector itself: it is read before the old block goes.
  std::free(prime_block);
  prime_block = block;
  VGF::_prime = block;
  VGF::Modulo6 = block + k;
}

void set_modules_VGF(unsigned long *, uint32_t count) {
  if (size_of_vectors <= count)
    Fatal("VGF is not compiled for %ubits !\n", 64u);
  Fatal("Size of the list of primes is %u and should be >= %u\n", count, size_of_vectors);
}

VGF String_to_VGF(const char *text) {
  VGF r = new_Implement_VGF();
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r[i] = residue_of_decimal(text, VGF::_prime[i], VGF::Modulo6[i]);
  return r;
}

VGF rdm_VGF(uint32_t) {
  VGF r = new_Implement_VGF();
  const uint32_t x = static_cast<uint32_t>(random());
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = x >= VGF::_prime[i] ? x - VGF::_prime[i] : x;
  return r;
}

void not_invertible_VGF(uint32_t p) { Fatal("not inversible for p=%u\n", p); }

VGF inv(VGF a) {
  VGF r = new_Implement_VGF();
  inv_VGF(r, a);
  return r;
}

double estime_log(VGF) { return 0; }
void Pelk_int_info_count_mult() {}

void inter_info_VGF() { Output("Entier INT (Compatible with Norq %u) codage classique \n", size_of_vectors); }

const char *factorizer_VGF() {
  static char text[64];
  std::snprintf(text, sizeof text, "VGF %d", static_cast<int>(size_of_vectors));
  return text;
}

void afficherHeader_VGF() {
  Output("\n#modulo <");
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    Output("%u ", VGF::_prime[i]);
  Output(">\n");
}

void afficher_NTL_VGF() {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    Output(" %u ", VGF::_prime[i]);
  Output("\n");
}

void defMaple_VGF(const char *name) {
  Output("%s:=[%u", name, size_of_vectors > 0 ? VGF::_prime[0] : 0u);
  for (uint32_t i = 1; i < size_of_vectors; ++i)
    Output(",%u ", VGF::_prime[i]);
  Output("]:\n");
}
