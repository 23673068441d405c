// Coefficient vectors, modular inverses and monic scaling.
#include "engine/coeffs.h"

#include <cassert>

#include "engine/messages.h"

namespace NORQ_NS {

extern "C" {
uint32_t *NQ(Primes) = nullptr;
// The integer build starts with batches of five primes; the modular build always has one.
uint32_t NQ(vectorize) = Traits::is_int ? 5 : 1;
}

namespace {

// Each build calls one of the two forms below; the other is left out of it.

// Recursive form: inv(a) = (p - p div a) * inv(p mod a) mod p.
[[maybe_unused]] uint32_t inv_recursive(uint32_t a, uint32_t p) {
  if (a == 0)
    NQ(Fatal)("non inversible !%s", "\n");
  if (a == 1)
    return 1;
  uint32_t q = p / a;
  uint32_t r = inv_recursive(p % a, p);
  return static_cast<uint32_t>(static_cast<uint64_t>(r) * (p - q) % p);
}

// Extended Euclid on (p, a); the Bezout coefficient of a is kept in [0, p).
[[maybe_unused]] uint32_t inv_euclid(uint32_t a, uint32_t p) {
  uint64_t u = p, v = a;
  uint64_t h = 0, r = 1; // u = h * a, v = r * a  (mod p)
  while (v != 0) {
    uint64_t q = u / v;
    uint64_t e = u - q * v;
    uint64_t qr = q * r % p;
    uint64_t next = h >= qr ? h - qr : h + p - qr;
    h = r;
    r = next;
    u = v;
    v = e;
  }
  if (u != 1)
    NQ(Fatal)("non inversible pour p=%lu!\n", static_cast<unsigned long>(p));
  return static_cast<uint32_t>(h);
}

} // namespace

uint32_t inv_Dom(uint32_t a, uint32_t p) {
  assert(p > 1);
  // An argument at or above p stands for its residue.
  a %= p;
  if constexpr (Traits::is_int)
    return inv_euclid(a, p);
  else
    return inv_recursive(a, p);
}

void monic_d(Dpol *p) {
  for (uint32_t k = 0; k < NQ(vectorize); ++k) {
    uint32_t prime = NQ(Primes)[k];
    Residue *c = p->coeffs[k];
    if (c[0] == 1)
      continue;
    uint32_t u = inv_Dom(c[0], prime);
    if (u == prime - 1) {
      for (uint32_t i = 0; i < p->n; ++i)
        if (c[i] != 0)
          c[i] = static_cast<Residue>(prime - c[i]);
    } else {
      for (uint32_t i = 0; i < p->n; ++i)
        c[i] = static_cast<Residue>(static_cast<uint64_t>(c[i]) * u % prime);
    }
  }
}

extern "C" {

void NQ(vect_set)(uint32_t *d, const uint32_t *s) {
  for (uint32_t i = 0; i < NQ(vectorize); ++i)
    d[i] = s[i];
}

void NQ(vect_set_one)(uint32_t *v) {
  for (uint32_t i = 0; i < NQ(vectorize); ++i)
    v[i] = 1;
}

void NQ(vect_inv)(uint32_t *v) {
  for (uint32_t i = 0; i < NQ(vectorize); ++i)
    v[i] = inv_Dom(v[i], NQ(Primes)[i]);
}

int NQ(find_property)(uint32_t *const *vectors, int k) {
  for (int j = 0; j < k; ++j)
    for (uint32_t i = 0; i < NQ(vectorize); ++i)
      if (vectors[j][i] != 1 || NQ(Primes)[i] == 2)
        return 0;
  return 1;
}

int NQ(GetTick)(void) { return 0; }

#if !NORQ_INT
void NQ(init_urgent_implement_Dom)(void) {}
#endif

} // extern "C"

#if NORQ_INT
uint32_t max_offset_primes() { return 40000; }
void remap_vector(uint32_t *) {}
#endif

} // namespace NORQ_NS
