// The lifting's state shared by its parts (Chinese remaindering, reconstruction, acceptance): the reused
// temporaries and the store of the polynomial being lifted. Private to the lifting sources.
#pragma once

#include <algorithm>
#include <cassert>
#include <vector>

#include "engine/bignum.h"
#include "engine/lifting.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

[[noreturn]] void not_coprime();

// Temporaries of the reconstruction and of the merging.
struct Work {
  ScratchInt r0, r1, t0, t1, q, e, tmp, num, den, image, merged, lcm, scale;
  ScratchInt bound, bound_modulus; // the value bound of the last modulus reconstruct took one for
  ScratchInt batch_bound;          // the bound compute_bound hands back
  ScratchInt saved_r0, saved_r1, saved_t0, saved_t1; // the state before a block of Euclidean steps
  ScratchInt old_modulus, merge_modulus, reduced_old;
  ScratchInt old_inverse;       // old modulus^-1 mod P, padded to P's limbs
  ScratchInt old_inverse_r;     // the same times R = 2^(64 limbs of P) mod P, padded: a Montgomery factor
  mp_limb_t p_inverse = 0;      // -P^-1 mod 2^64
  std::vector<mp_limb_t> limbs; // the merge's temporaries
  ScratchInt common;            // lcm of the reduced denominators lifted so far in a polynomial
  ScratchInt running;           // the same for the chained acceptance, terms taken first to last
  ScratchInt best_r, best_t, product, chain_limit, chain_modulus;
  ScratchInt pairs_end; // the first pass goes on only while the remainder before a step is above it
  // The steps of the first pass of the chained acceptance, for the cofactors of the second: per step, its
  // kind, a block's matrix or a single step's quotient, and the remainder of a step that can be a pair.
  std::vector<uint8_t> steps;     // step_block, step_single, step_candidate
  std::vector<int64_t> matrices;  // 4 per block
  std::vector<mp_limb_t> numbers; // quotients and candidates, each its size then its limbs
  size_t last_candidate_step = 0;
  bool reduced = false; // the last reconstruction came from the Euclidean steps
};

inline Work &work() {
  static Work w;
  return w;
}

inline uint32_t abs_limbs(mpz_srcptr v) { return static_cast<uint32_t>(limbs_of(v)); }

inline bool words_below(mpz_srcptr v, uint32_t b) { return 2 * uint64_t{abs_limbs(v)} < b; }

// v as a zone INT of zone 3 when zone3, of the current zone otherwise.
INT zone_value(mpz_srcptr v, bool zone3);
// L = lcm of the denominators, coefficient t = num_t (L / den_t), written into zone 3 when zone3.
void to_common_denominator(INT *L, INT *coeffs, const INT *nums, const INT *dens, uint32_t n, bool zone3);

// Images and fractions of the polynomial being lifted, outside the zones and reused from call to call: the
// zone receives only what a call hands back (the lifted coefficients, or the images when a term does not
// lift), each value once.
struct PolyStore {
  std::vector<mp_limb_t> limbs;
  std::vector<INT> images, nums, dens; // their limbs lie in limbs
  size_t room = 0;                     // limbs of a value

  PolyStore &start(uint32_t n, size_t value_limbs) {
    room = value_limbs;
    // The only place that may move the limbs: no record points into them yet.
    limbs.resize(3 * uint64_t{n} * room);
    images.resize(n);
    nums.resize(n);
    dens.resize(n);
    return *this;
  }
  // Record i of kind 0 (image), 1 (numerator) or 2 (denominator) set to v, which has at most room limbs.
  void put(uint32_t i, int kind, mpz_srcptr v) {
    INT &r = (kind == 0 ? images : kind == 1 ? nums : dens)[i];
    mp_limb_t *d = &limbs[(3 * uint64_t{i} + static_cast<uint64_t>(kind)) * room];
    const size_t n = limbs_of(v);
    assert(n <= room);
    std::copy(v->_mp_d, v->_mp_d + n, d);
    r._mp_d = d;
    r._mp_size = v->_mp_size;
    r._mp_alloc = static_cast<int>(room);
  }
  // The call's result into the zones: coefficients over their common denominator L, or the images.
  int finish(INT *L, INT *coeffs, uint32_t n, bool lifted, LiftedInto into) {
    if (!lifted) {
      for (uint32_t t = 0; t < n; ++t)
        coeffs[t] = zone_INT(&images[t]);
      return 0;
    }
    to_common_denominator(L, coeffs, nums.data(), dens.data(), n, into == LiftedInto::zone3);
    return 1;
  }
};

inline PolyStore &poly_store() {
  static PolyStore s;
  return s;
}

} // namespace lift_detail

#endif

} // namespace NORQ_NS
