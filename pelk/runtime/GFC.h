// Single-prime coefficients: residues modulo one prime p below 65535 (default 65521), process-wide.
// Division is multiplication by an entry of the table of inverses.
#pragma once

#include <cstdint>

#include "pelk/runtime/residues.h"

typedef uint32_t Uniq_GFC;

// The current prime (0 before init_GFC).
extern uint64_t MAGIC;
// inv_tab_GFC[i] is the inverse of i modulo p for 1 <= i < p; entry 0 holds 0.
extern uint32_t inv_tab_GFC[65535];
// 10^6 mod p.
extern uint32_t Modulo6;
// The prime init_GFC installs.
extern uint32_t DEFAULT_MODULE_GFC;
extern void (*GFC_handler)(void);

void init_GFC();
// 1 when the prime is installed, 2 when it already was; p above 65534, below 2 or composite is fatal.
int set_module_GFC(uint64_t p);
uint32_t String_to_GFC(const char *text);
uint32_t rdm_GFC(uint32_t);
uint32_t exp(uint32_t x, int64_t n);
uint32_t binomial_GFC(int64_t n, int64_t k);
// The residue in decimal, in storage the caller owns.
char *coerce_Cste_String(uint32_t a);
inline uint32_t Hash_GFC(uint32_t a, uint32_t) { return a; }
double estime_log(uint32_t a);
void inter_info_GFC();
void Pelk_info_count_mult();
// Reports a zero divisor.
[[noreturn]] void not_invertible_GFC();

inline uint32_t prime_GFC() { return static_cast<uint32_t>(MAGIC); }
inline uint32_t add_GFC(uint32_t a, uint32_t b) { return add_mod(a, b, prime_GFC()); }
inline uint32_t sub_GFC(uint32_t a, uint32_t b) { return sub_mod(a, b, prime_GFC()); }
inline uint32_t neg_GFC(uint32_t a) { return neg_mod(a, prime_GFC()); }
// p <= 65534: products of two residues fit in 32 bits, and so does a + b*c.
inline uint32_t mul_GFC(uint32_t a, uint32_t b) { return a * b % prime_GFC(); }
inline uint32_t muladd_GFC(uint32_t a, uint32_t b, uint32_t c) { return (a + b * c) % prime_GFC(); }
inline uint32_t mulsub_GFC(uint32_t a, uint32_t b, uint32_t c) { return sub_GFC(a, mul_GFC(b, c)); }
// 1/a; zero is fatal.
inline uint32_t inv_GFC(uint32_t a) {
  if (a == 0)
    not_invertible_GFC();
  return inv_tab_GFC[a];
}
