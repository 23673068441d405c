// Multi-modular coefficients: a VGF is a handle to size_of_vectors 32-bit residues, residue i taken
// modulo prime i of the current prime vector. Handles are copied by value and then share the
// residues; residue arrays live in the bump zones of vgf_zones.h and are never freed one by one.
// The operations on vectors write into an existing handle's residues; the destination may be one of
// the operands.
#pragma once

#include <cstdint>

#include "pelk/runtime/residues.h"
#include "pelk/runtime/vgf_zones.h"

// Number of residues of every vector made from now on (start value 1).
extern uint32_t size_of_vectors;
// Written by the multi-modular server's prime option; nothing reads it.
extern uint32_t DEFAULT_MODULE_VGF;

struct VGF {
  uint32_t *v;
  uint32_t &operator[](uint32_t i) const { return v[i]; }

  // The current prime vector and 10^6 mod p per prime. Both live outside the zones, so that no zone
  // restore can hand their storage out again.
  static uint32_t *_prime;
  static uint32_t *Modulo6;
};

// The 20000 largest primes below 2^32, ascending.
inline constexpr uint32_t default_primes_count_VGF = 20000;
const uint32_t *Default_Primes32();

// Information routine called by the polynomial package (inter_info_VGF).
extern void (*VGF_handler)(void);

void init_VGF();
void set_VGF(uint32_t n);
void set_VGF(uint32_t n, const uint32_t *primes);
// Installs the caller's size_of_vectors primes, or the default window when primes is null.
void set_vect_module_VGF(const uint32_t *primes);
[[noreturn]] void set_modules_VGF(unsigned long *list, uint32_t count);

// A fresh vector of unset residues in the current zone.
inline VGF new_Implement_VGF() {
  return VGF{reinterpret_cast<uint32_t *>(alloc_Implement_VGF(4 * size_of_vectors))};
}
inline VGF new_Implement_VGF_2() {
  return VGF{reinterpret_cast<uint32_t *>(alloc_Implement_VGF_2(4 * size_of_vectors))};
}

// Compaction: handles is an array of n pointers to handles, updated in place.
int comp_adr(VGF **a, VGF **b);
void copy_fast_VGF(VGF *h);
void other_copy_fast_VGF(VGF *h);
void copy2_fast_VGF(VGF *h);
void compacteur_glissant(uint32_t n, VGF **handles, int flag);
void other_compacteur_glissant(uint32_t n, VGF **handles);
void compacteur_glissant_dbl(uint32_t n, VGF **handles);
void compacteur_glissant_zone2(uint32_t n, VGF **handles);
// Diagnostics: the free room of the zones in vectors.
void how_much_BigNum_VGF();

VGF String_to_VGF(const char *text);
VGF rdm_VGF(uint32_t n);
// A new vector of inverses; a residue without inverse is fatal.
VGF inv(VGF a);
// Reports a residue without inverse modulo p.
[[noreturn]] void not_invertible_VGF(uint32_t p);
double estime_log(VGF a);
void inter_info_VGF();
void Pelk_int_info_count_mult();
const char *factorizer_VGF();
void afficherHeader_VGF();
void afficher_NTL_VGF();
void defMaple_VGF(const char *name);

// Residue-vector arithmetic, prime by prime.
inline void set_ui_VGF(VGF r, uint32_t value) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = value % VGF::_prime[i];
}
inline void copy_VGF(VGF dst, VGF src) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    dst.v[i] = src.v[i];
}
inline bool is_zero_VGF(VGF a) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    if (a.v[i] != 0)
      return false;
  return true;
}
inline bool is_one_VGF(VGF a) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    if (a.v[i] != 1)
      return false;
  return true;
}
inline bool eq_VGF(VGF a, VGF b) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    if (a.v[i] != b.v[i])
      return false;
  return true;
}
inline void add_VGF(VGF r, VGF a, VGF b) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = add_mod(a.v[i], b.v[i], VGF::_prime[i]);
}
// r = a + b; true when every residue of r is zero. The count and the primes are read once: the
// stores into r could otherwise alias them.
inline bool add_is_zero_VGF(VGF r, VGF a, VGF b) {
  const uint32_t n = size_of_vectors;
  const uint32_t *prime = VGF::_prime;
  uint32_t any = 0;
  for (uint32_t i = 0; i < n; ++i)
    any |= r.v[i] = add_mod(a.v[i], b.v[i], prime[i]);
  return any == 0;
}
inline void sub_VGF(VGF r, VGF a, VGF b) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = sub_mod(a.v[i], b.v[i], VGF::_prime[i]);
}
inline void neg_VGF(VGF r, VGF a) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = neg_mod(a.v[i], VGF::_prime[i]);
}
inline void mul_VGF(VGF r, VGF a, VGF b) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = mul_mod(a.v[i], b.v[i], VGF::_prime[i]);
}
// r = a + b*c
inline void muladd_VGF(VGF r, VGF a, VGF b, VGF c) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = muladd_mod(a.v[i], b.v[i], c.v[i], VGF::_prime[i]);
}
// r = a - b*c
inline void mulsub_VGF(VGF r, VGF a, VGF b, VGF c) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    r.v[i] = mulsub_mod(a.v[i], b.v[i], c.v[i], VGF::_prime[i]);
}
// r = 1/a; a zero residue is fatal.
inline void inv_VGF(VGF r, VGF a) {
  for (uint32_t i = 0; i < size_of_vectors; ++i) {
    const uint32_t x = inv_mod(a.v[i], VGF::_prime[i]);
    if (x == 0)
      not_invertible_VGF(VGF::_prime[i]);
    r.v[i] = x;
  }
}
// h = ((h*256 + r) mod 2^32) mod 16777213 for every residue r in order.
inline uint32_t Hash_VGF(VGF a, uint32_t h) {
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    h = (h * 256u + a.v[i]) % 16777213u;
  return h;
}
