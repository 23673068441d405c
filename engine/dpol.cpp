// Creation of the engine polynomial records and the serial counter.
#include "engine/dpol.h"

#include <cstdlib>
#include <cstring>

#include "engine/coeffs.h"
#include "engine/zones.h"

namespace NORQ_NS {

// Each record is carved as one block from the current zone, with sizes computed in 64 bits and
// every inner pointer set to an offset in that block. The creators clear the header before filling
// it, then draw a serial from the shared counter, so creation order fixes age order.
uint32_t gen_sym_Dpol = 0;

namespace {

// Widening first keeps the top value from wrapping: 3 gives 4, and 4294967295 gives 4294967296
// rather than 0.
uint64_t round_even(uint32_t n) { return (uint64_t{n} + 1) & ~uint64_t{1}; }
uint64_t round8(uint64_t bytes) { return (bytes + 7) & ~uint64_t{7}; }

#if NORQ_INT
// Limb of the zero INT records: GMP reads it, never writes it (allocated size 0).
const mp_limb_t zero_limb = 0;
#endif

} // namespace

#if NORQ_INT
void set_INT_zero(INT *x) {
  x->_mp_alloc = 0;
  x->_mp_size = 0;
  x->_mp_d = const_cast<mp_limb_t *>(&zero_limb);
}
#endif

Dpol *new_Dpol(uint32_t n) {
  const uint32_t k = NQ(vectorize);
  const uint64_t room = round_even(n);
  const uint64_t header = sizeof(Dpol) + uint64_t{k} * sizeof(Residue *);
  const uint64_t residues = round8(room * sizeof(Residue));
  const uint64_t bytes = round8(header) + uint64_t{k} * residues + room * sizeof(uint64_t *);
  char *block = static_cast<char *>(NQ(alloc)(bytes));
  Dpol *p = reinterpret_cast<Dpol *>(block);
  std::memset(block, 0, header);
  char *at = block + round8(header);
  // The cursor also advances when n is 0, by zero bytes, and ends just past the last residue
  // array, where the monomial pointers start.
  for (uint32_t j = 0; j < k; ++j, at += residues)
    p->coeffs[j] = n == 0 ? nullptr : reinterpret_cast<Residue *>(at);
  p->monomials = reinterpret_cast<uint64_t **>(at);
  std::memset(p->monomials, 0, room * sizeof(uint64_t *));
  p->n = n;
  p->serial = get_new_symb(1);
  // Must follow the memset. The same word in a Dpol_INT is its spare[0], which stays 0.
  p->spare[1] = residue_arrays_mark;
  return p;
}

#if NORQ_INT
Dpol_INT *new_Dpol_INT(uint32_t n) {
  const uint64_t room = round_even(n);
  const uint64_t bytes = sizeof(Dpol_INT) + room * sizeof(INT) + room * sizeof(uint64_t *);
  Dpol_INT *p = static_cast<Dpol_INT *>(NQ(alloc)(bytes));
  std::memset(p, 0, sizeof(Dpol_INT));
  for (uint64_t i = 0; i < room; ++i)
    set_INT_zero(&p->coeffs[i]);
  // Counted from room, not n: with n = 3 the pointers start after four INT records, 64 bytes in.
  p->monomials = reinterpret_cast<uint64_t **>(p->coeffs + room);
  std::memset(p->monomials, 0, room * sizeof(uint64_t *));
  p->n = n;
  p->serial = get_new_symb(1);
  return p;
}

void set_INT_in_zone(INT *dst, mpz_srcptr z) {
  const int size = z->_mp_size;
  // GMP keeps the sign in the size: -2 means a negative number of two limbs, so two are copied and
  // -2 is stored.
  const int limbs = std::abs(size);
  if (limbs == 0) {
    set_INT_zero(dst);
    return;
  }
  mp_limb_t *d = static_cast<mp_limb_t *>(NQ(alloc)(uint64_t(limbs) * sizeof(mp_limb_t)));
  std::memcpy(d, z->_mp_d, size_t(limbs) * sizeof(mp_limb_t));
  dst->_mp_alloc = limbs;
  dst->_mp_size = size;
  dst->_mp_d = d;
}
#endif

} // namespace NORQ_NS
