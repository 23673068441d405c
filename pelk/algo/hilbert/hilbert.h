// Hilbert series of a monomial ideal: staircase cells (one exponent vector each), series cells (one
// term of a polynomial in T each), their pools, and the numerator N(T) of the series over (1-T)^n.
// Compiled once per server build; the build's prefix (Pelk_int_ / Pelk_) is on every name.
#pragma once

#include <cstdint>

#include "pelk/runtime/build.h"
#include "pelk/runtime/lanes.h"
#if PELK_VGF
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#else
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#endif

class BUS;

namespace PELK_SERVER_NS {

#if PELK_VGF
constexpr unsigned stair_lane_bits = 16;
using StairExponent = uint16_t;
#else
constexpr unsigned stair_lane_bits = 8;
using StairExponent = uint8_t;
#endif
using StairLanes = Lanes<stair_lane_bits>;
constexpr unsigned stair_lanes_per_word = 64 / stair_lane_bits;

#if PELK_VGF
using StairInst = Inst_DMP__BigDexp__VGF;
#else
using StairInst = Inst_DMP__DRLDRL__GFC;
#endif

// The staircase's number of variables and exponent words; set by init_Objet_staircase.
extern unsigned stair_nb_var;
extern unsigned stair_words;

// Both cell kinds live in pools of the generic pool code (dmp::Pool), blocks of 500 cells grown from
// the allocator hook of the build's polynomials (StairInst); each pool has its own grower and set-up.

// A staircase cell; its exponent words follow the header, variable i in lane i (lanes past the last
// variable are zero). An all-zero vector is the monomial 1.
struct cogen {
  using Inst = StairInst;
  static constexpr dmp::Kind kind = dmp::Kind::Extern;
  uint64_t lead;
  cogen *next;
  uint64_t *exps() { return reinterpret_cast<uint64_t *>(this + 1); }
  const uint64_t *exps() const { return reinterpret_cast<const uint64_t *>(this + 1); }

  static inline dmp::PoolState<cogen> state;
  static dmp::PoolState<cogen> &pool_state() { return state; }
  static unsigned pool_stride() { return 16 + 8 * stair_words; }
  static const char *const pool_name;
};

// A term c*T^deg. Degrees are 32-bit in both builds: a sum of 8-bit exponents passes 255.
// A series is a head cell (meaningless degree and coefficient) then terms in strictly increasing degree.
struct univarpoly {
  using Inst = StairInst;
  static constexpr dmp::Kind kind = dmp::Kind::Extern;
  uint32_t deg;
  int64_t coef;
  univarpoly *next;

  static inline dmp::PoolState<univarpoly> state;
  static dmp::PoolState<univarpoly> &pool_state() { return state; }
  static unsigned pool_stride() { return unsigned(sizeof(univarpoly)); }
  static const char *const pool_name;
};
static_assert(sizeof(univarpoly) == 24);

// ---- pools ---------------------------------------------------------------------------------------
// The list family of each pool: new_staircase, kill_top_staircase, free_all_staircase, rest_staircase,
// trier_boolean_staircase, swap_zone_staircase, ..., and the same with Hilb_Poly.
#define HILB_POOL_DECLARE(how, ret, op, P, params, gen, args) DMP_DECLARE_C(ret, PK(op##P), params, gen, args)
DMP_POOL_LIST_FAMILY(HILB_POOL_DECLARE, staircase, cogen)
DMP_POOL_LIST_FAMILY(HILB_POOL_DECLARE, Hilb_Poly, univarpoly)
#undef HILB_POOL_DECLARE
inline cogen *&PK(root_staircase) = cogen::state.root;
inline cogen *&PK(z_staircase) = cogen::state.z;
inline unsigned &PK(stat_gb_staircase) = cogen::state.stat_gb;
inline univarpoly *&PK(root_Hilb_Poly) = univarpoly::state.root;
inline univarpoly *&PK(z_Hilb_Poly) = univarpoly::state.z;
inline unsigned &PK(stat_gb_Hilb_Poly) = univarpoly::state.stat_gb;
void PK(gb_staircase)();
void PK(gb_hilb_poly)();
// A new cell whose exponents are all zero; its link is left as new_staircase gives it.
cogen *PK(new_staircase_mox)();
// Copies of every cell in order, each linked to the cell the pool hands out next; the last link null.
cogen *PK(copy_staircase)(cogen *l);
// A copy of one cell, its link included.
cogen *PK(copy_one_staircase)(cogen *c);
// Rebuilds the staircase pool for n variables when the exponent width changed; cells of the old
// width are abandoned with their blocks.
void PK(init_Objet_staircase)(unsigned n);
// Debug form: " ,<lead,[ word word]>" per cell, the low bits of each word in hex.
void PK(affiche_staircase)(cogen *s);
univarpoly *PK(copy_Hilb_Poly)(univarpoly *p);
univarpoly *PK(copy_one_Hilb_Poly)(univarpoly *c);
// Always a new pool: numerators of earlier computations stay valid in the abandoned blocks.
void PK(init_Objet_Hilb_Poly)();

// ---- series --------------------------------------------------------------------------------------
univarpoly *simple_mul_Hilb_Poly_d(univarpoly *p, uint32_t e, int64_t a);
univarpoly *PK(duplicate_Hilb_Poly)(univarpoly *p);
univarpoly *PK(add_Hilb_Poly_dd)(univarpoly *a, univarpoly *b);
univarpoly *PK(mul_Hilb_Poly_dd)(univarpoly *a, univarpoly *b);
// Adds b's terms into a in one pass; b is left alone (cells of a that cancel are unlinked, not pooled).
univarpoly *PK(inserer)(univarpoly *a, univarpoly *b);
// inserer, then b goes back to the pool.
univarpoly *PK(old_add_Hilb_Poly_dd)(univarpoly *a, univarpoly *b);
univarpoly *PK(div_Hilb_Poly)(univarpoly *p);
univarpoly *PK(Hilb_reduc)(univarpoly *p);
univarpoly *PK(eliminate_zeros)(univarpoly *p);
int PK(degre_Hilbert)(univarpoly *p);
// The series as the server mains show it: 1-2*T^2+T^3; "\n0\n" for zero.
void PK(affiche_Hilbert)(univarpoly *p);
void PK(out_Hilb_Poly)(BUS &bus, univarpoly *p, int a, int b);
// Reads what out_Hilb_Poly writes with a = the dimension k: the numerator over (1-T)^k, made a
// numerator over (1-T)^n for the current n variables.
univarpoly *PK(in_Hilb_Poly)(BUS &bus);
// Writes the coefficients (low 32 bits) into values[0..d]; d, or -1 for zero or d >= capacity.
int PK(coerce_Hilbert)(int *values, unsigned capacity, univarpoly *p);

// ---- staircase -----------------------------------------------------------------------------------
int PK(is_pure_power)(const cogen *c, int &e);
cogen *PK(soustract)(cogen *g, const cogen *p);
cogen *PK(minimiser)(cogen *s);
void PK(trier_escalier)(cogen *&s);
// Numerator of the ideal of the minimal generating set s (consumed); null for the zero numerator.
univarpoly *PK(Hilbert)(cogen *s);

// Statistics of the last computation.
extern int PK(count), PK(pourf_v), PK(pourf_h);

// The whole computation on a staircase of n variables (consumed): N, its quotient by the largest
// power of (1-T) in reduced, dim and deg.
univarpoly *PK(start_Hilbert)(cogen *s, unsigned n, univarpoly *&reduced, int &dim, int &deg);

// The build's polynomial list: the leading terms of its polynomials span the ideal.
#if PELK_VGF
using StairList = List_DMP__BigDexp__VGF;
#else
using StairList = List_DMP__DRLDRL__GFC;
#endif

// One cell per non-zero polynomial of the list, in list order: the exponents of its leading term.
cogen *PK(create_stairs)(StairList l);
// List cells by the total degree of their polynomials' leading monomials: -1, 0 or 1.
int PK(compare_polys)(StairList a, StairList b);
// The whole computation on the leading monomials of a list, over the current variables. The
// staircase is cut down to a minimal generating set first when the list's leading monomials are not
// one (a basis that is not reduced); a minimal list is taken as it is.
univarpoly *PK(start_Hilbert)(StairList l, univarpoly *&reduced, int &dim, int &deg);
univarpoly *PK(compute_Hilbert)(StairList l, univarpoly *&reduced, int &dim, int &deg);
// dim and deg only; both numerators go back to the pool. A null list leaves dim and deg as they are.
void PK(hilbertFunction)(StairList l, int &dim, int &deg);

// Staircase of m raw exponent vectors (one StairExponent per variable each), reduced to the minimal
// generating set of their ideal. Stands where the Groebner driver's minimal-basis pass (with
// want_mingbasis_only) would run on the one-term polynomials; for monomials it is the same set.
cogen *mingbasis_of_monomials(const StairExponent *const *leads, unsigned m, unsigned n);

} // namespace PELK_SERVER_NS

extern "C" {
int Pelk_compute_Hilbert_VGF(int *out, unsigned capacity, const uint16_t *const *leads, unsigned n,
                             int *numdeg, int *dim);
int Pelk_compute_Hilbert_GFC(int *out, unsigned capacity, const uint8_t *const *leads, unsigned n,
                             int *numdeg, int *dim);
// Dimension and degree of the monomial ideal of the n leading exponent vectors.
int Pelk_compute_Degree_VGF(const uint16_t *const *leads, unsigned n, int *deg, int *dim);
int Pelk_compute_Degree_GFC(const uint8_t *const *leads, unsigned n, int *deg, int *dim);
}
