// Batches of 32-bit primes for the integer build: the table they are cut from, the batch and its per-prime
// constants, the reset of the batch between steps, and the move of result monomials into the long-lived
// zone.
#pragma once

#include <vector>

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

#if NORQ_INT

// Number of primes in the table.
inline constexpr uint32_t default_primes_count = 40000;

// The 40000 largest primes below 2^32, ascending (4294075199 to 4294967291); made on first use (the
// engine's batches make only the top of the table they use).
const uint32_t *Norq_Default_Primes32();

// Distance of the batch from the top of the table.
extern uint32_t offset_primes;
// The batch as taken from the table, 10^6 mod p_j and 2^32 mod p_j (k entries each).
extern uint32_t *Primes_ori;
extern uint32_t *modulo6;
extern uint32_t *modulo32;

// Primes a groebner call has found unlucky: a batch taken while it runs leaves them out, taking the next
// primes of the table below the batch instead (primes_taken_below of them for the last batch).
extern std::vector<uint32_t> banned_primes;
extern uint32_t primes_taken_below;

// Takes the batch of Norq_int_vectorize primes at offset_primes (unless already done and force is 0).
void init_Dom(int force);
// Batch of k primes at offset_primes with its Chinese constants, made in zone 3.
void internal_reset_coeffs(uint32_t k);
// Offset of a groebner call's first batch for the descriptor's _off: (random() + 1) mod 1250 when
// negative, else 8 * off mod 20000.
uint32_t choose_offset_primes(int32_t off);
// Moves every monomial of the n polynomials (null entries skipped) into the current zone; monomials
// shared by several terms stay shared.
void glisser_expos_Dpols(Dpol **polynomials, uint32_t n);

#endif

} // namespace NORQ_NS
