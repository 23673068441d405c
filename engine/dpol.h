// The engine polynomial records shared by every part of the engine, and their serial numbers.
#pragma once

#include <cstddef>

#include "engine/build.h"

#if NORQ_INT
#include <gmp.h>
#endif

namespace NORQ_NS {

// One block from the current zone: this header, one coefficient pointer per active prime, the residue
// arrays, then the monomial-pointer array. Nothing of it is freed singly.
struct Dpol {
  uint32_t serial;      // from get_new_symb(1) at creation
  uint32_t new_element; // set on what symbolic preprocessing and the reduction produce
  uint32_t reserved;    // cleared at creation; a row's to-reduce flag for polynomials made from rows
  uint32_t input_mark;  // 1 on the inputs of a groebner call; a row's input flag
  uint32_t spare[3];    // spare[0]: lifted flag of the integer interface; spare[1]: residue_arrays_mark
  uint32_t n;           // term count
  // Monomial of each term: the Expos header in finished polynomials, its exponents while an input is
  // being built. Terms in decreasing monomial order once finished.
  uint64_t **monomials;
  // Residues of the terms for each active prime (vectorize of them); null when n is 0.
  Residue *coeffs[];
};

static_assert(sizeof(Dpol) == 40, "the coefficient pointers follow the eight header words and one pointer");

#if NORQ_INT
// A GMP integer held by value. The limbs of the engine's integers live in its zones: they are never
// cleared one by one, and must not be handed to GMP for writing.
using INT = __mpz_struct;
static_assert(sizeof(INT) == 16, "INT records are 16 bytes");

// The integer build's interface polynomial: the Dpol header, then n INT records inline (room for n
// rounded up to an even count), then the monomial-pointer array. One block.
struct Dpol_INT {
  uint32_t serial;
  uint32_t new_element;
  uint32_t reserved;
  uint32_t input_mark;
  uint32_t lifted; // nonzero once every coefficient of a result has been lifted to the rationals
  uint32_t spare[2];
  uint32_t n;
  uint64_t **monomials;
  INT coeffs[];
};

static_assert(offsetof(Dpol_INT, n) == offsetof(Dpol, n) &&
                  offsetof(Dpol_INT, monomials) == offsetof(Dpol, monomials),
              "both records share the header, so the monomial code serves both");
static_assert(offsetof(Dpol_INT, lifted) == offsetof(Dpol, spare));

// The polynomial a host hands in and gets back.
using HostPoly = Dpol_INT;
#else
using HostPoly = Dpol;
#endif

// Marks a polynomial made with residue arrays, so that the entries that need them can refuse the
// integer build's Dpol_INT, which shares the header but not what follows it.
inline constexpr uint32_t residue_arrays_mark = 0x52455349;

// Serial counter of the build (0 after a memory reset).
extern uint32_t gen_sym_Dpol;

// Adds k to the serial counter and returns the new value (k = 0 reads it).
inline uint32_t get_new_symb(uint32_t k) { return gen_sym_Dpol += k; }
// Sets the serial counter to v; returns v.
inline uint32_t set_new_symb(uint32_t v) { return gen_sym_Dpol = v; }
// Age order of polynomials: serial of a minus serial of b.
inline int32_t delta_index_poly(const Dpol *a, const Dpol *b) {
  return static_cast<int32_t>(a->serial - b->serial);
}

// A polynomial of n terms from the current zone: header cleared but for residue_arrays_mark, a new serial,
// term count n, monomial pointers null, residue arrays (one per active prime) uncleared; coefficient pointers
// null when n is 0.
Dpol *new_Dpol(uint32_t n);

#if NORQ_INT
// A Dpol_INT of n terms from the current zone: header cleared, a new serial, every INT zero, monomial
// pointers null.
Dpol_INT *new_Dpol_INT(uint32_t n);
// Makes x zero (no limbs of its own).
void set_INT_zero(INT *x);
// Makes dst a copy of z whose limbs are taken from the current zone.
void set_INT_in_zone(INT *dst, mpz_srcptr z);
#endif

} // namespace NORQ_NS
