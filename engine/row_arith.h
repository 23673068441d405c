// Row arithmetic modulo the active prime: the active prime of the batch, wide accumulators reduced only
// where a value is read, adding a multiple of a row, the next leading entry, monic scaling, inverses.
#pragma once

#include <type_traits>

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

// One accumulator per position of a row. Modular build: 64 bits over 16-bit residues, so a product is
// below 2^32 and 2^32 products fit without reduction. Integer build: 128 bits over 32-bit residues (a
// product is below 2^64, and 2^32 of them stay below 2^96).
using Acc = std::conditional_t<Traits::is_int, unsigned __int128, uint64_t>;

// Index of the active prime in the batch.
extern uint32_t context_vectorize;

extern "C" {
// The active prime.
extern uint32_t NQ(Prime);
}

#if NORQ_INT
// floor(2^64 / Prime) - 2^32.
extern uint32_t Prime_inv;
// Remainder of h * 2^32 + l by p (h < p, p >= 2^31) with inverse = floor(2^64 / p) - 2^32.
uint32_t gmp_normal2(uint32_t h, uint32_t l, uint32_t p, uint32_t inverse);
#endif

// Makes prime i of the batch the active prime.
void context(uint32_t i);

// The residue of an accumulator modulo the active prime p.
inline uint32_t acc_mod(Acc a, uint32_t p) {
  if constexpr (Traits::is_int) {
    const uint64_t lo = static_cast<uint64_t>(a);
    const uint64_t hi = static_cast<uint64_t>(a >> 64); // below 2^32
    uint64_t t = hi % p;
    t = ((t << 32) | (lo >> 32)) % p;
    return static_cast<uint32_t>(((t << 32) | (lo & 0xFFFFFFFFu)) % p);
  } else {
    return static_cast<uint32_t>(a % p);
  }
}

// Inverse of a modulo the active prime; a = 0 is fatal.
uint32_t inv_Dom(uint32_t a);

extern "C" {
// accumulator[i] += coefficient[i] * m for i = k down to 0 (rows with dense coefficients).
void NQ(basic_lin)(Acc *acc, uint32_t m, const Residue *coeffs, uint32_t k);
// Adds coefficient * m at the position of every term after the leading one of a byte-coded row;
// acc stands for the row's leading position.
void NQ(lzw_basic_step_lin_d_2)(Acc *acc, uint32_t m, const uint8_t *codes, const Residue *coeffs,
                                uint32_t code_count);
// Makes coeffs[0 .. n-1] monic when coeffs[0] is not 1; the third argument is not read.
void NQ(monic_d)(Residue *coeffs, uint32_t n, uint32_t unused);
// Statistics hook; does nothing.
void NQ(info_count_lzw)(void);
}

// Clears acc[0], reduces acc[1 .. length-1] in turn and returns the first i with a nonzero residue (its
// accumulator then holds only that residue), or 0 when none.
uint32_t distrib_basic_step_d_1(Acc *acc, uint32_t length, uint32_t p, uint32_t inverse);

} // namespace NORQ_NS
