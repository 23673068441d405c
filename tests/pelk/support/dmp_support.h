// Shared by the tests of the distributed polynomial and of the packages built on it: the allocator
// hooks of both builds held for a test's lifetime, a hook that keeps every block it gives listed,
// the coefficient domains of the three instantiations seen as residues modulo their primes, and
// polynomials read back as plain maps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <vector>

#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/allocator.h"

namespace dmp_support {

// ---- Allocator hooks ---------------------------------------------------------------------------

// Blocks given by keeping_malloc; never destroyed, so that it outlives the leak check at exit.
inline std::vector<char *> &given_blocks() {
  static auto *blocks = new std::vector<char *>;
  return *blocks;
}
// The blocks keeping_malloc gives start this many bytes past a 16-byte boundary.
inline unsigned &block_offset() {
  static unsigned offset = 0;
  return offset;
}
inline void *keeping_malloc(unsigned n) {
  char *p = static_cast<char *>(std::aligned_alloc(16, (n + 16 + 15) / 16 * 16)) + block_offset();
  given_blocks().push_back(p);
  return p;
}

// Puts hook in both builds' slots for its lifetime; the hooks it found come back when it ends.
class AllocatorHooks {
public:
  explicit AllocatorHooks(Pelk_malloc_function hook = keeping_malloc)
      : saved_{Pelk_int_Pelk_malloc, Pelk_Pelk_malloc} {
    Pelk_int_Pelk_malloc = Pelk_Pelk_malloc = hook;
  }
  ~AllocatorHooks() {
    Pelk_int_Pelk_malloc = saved_[0];
    Pelk_Pelk_malloc = saved_[1];
  }
  AllocatorHooks(const AllocatorHooks &) = delete;
  AllocatorHooks &operator=(const AllocatorHooks &) = delete;

private:
  Pelk_malloc_function saved_[2];
};

// ---- Coefficient domains -----------------------------------------------------------------------

using Residues = std::vector<uint64_t>;

inline uint64_t reduce(int64_t v, uint64_t p) {
  const int64_t r = v % int64_t(p);
  return uint64_t(r < 0 ? r + int64_t(p) : r);
}

// What the two domains share, given the domain's primes()/prime(i)/residue(c, i).
template <class D> struct ResidueViews {
  template <class Coef> static Residues residues(Coef c) {
    Residues r;
    for (unsigned i = 0; i < D::primes(); ++i)
      r.push_back(D::residue(c, i));
    return r;
  }
  // The residues of an integer.
  static Residues residues_of(int64_t v) {
    Residues r;
    for (unsigned i = 0; i < D::primes(); ++i)
      r.push_back(reduce(v, D::prime(i)));
    return r;
  }
};

// A vector of residues, one per prime of the current vector (three primes by default).
struct VgfDomain : ResidueViews<VgfDomain> {
  using Coef = VGF;
  static void setup(unsigned primes = 3) { set_VGF(primes); }
  static unsigned primes() { return size_of_vectors; }
  static uint64_t prime(unsigned i) { return VGF::_prime[i]; }
  static uint64_t residue(VGF c, unsigned i) { return c[i]; }
  static VGF make(const Residues &r) {
    VGF c = new_Implement_VGF();
    for (unsigned i = 0; i < primes(); ++i)
      c[i] = uint32_t(r[i]);
    return c;
  }
  // The storage a coefficient shares with its copies.
  static const void *storage(VGF c) { return c.v; }
  static Pelk_malloc_function &hook() { return Pelk_int_Pelk_malloc; }
};

// One residue modulo the current prime; a coefficient is a plain value.
struct GfcDomain : ResidueViews<GfcDomain> {
  using Coef = uint32_t;
  static void setup(unsigned = 1) {}
  static unsigned primes() { return 1; }
  static uint64_t prime(unsigned) { return MAGIC; }
  static uint64_t residue(uint32_t c, unsigned) { return c; }
  static uint32_t make(const Residues &r) { return uint32_t(r[0]); }
  static const void *storage(uint32_t) { return nullptr; }
  static Pelk_malloc_function &hook() { return Pelk_Pelk_malloc; }
};

// An instantiation's interface A on domain D. two_blocks: its order has two blocks, and the first
// block must hold at least one variable.
template <class A_, class D> struct On : D {
  using A = A_;
  static constexpr bool two_blocks = std::is_same_v<A_, api_DMP__DRLDRL__GFC>;
  // n variables, the first block b long.
  static void set_vars(unsigned n, unsigned b) { A::set_(n, b, 0); }
  // n variables; a first block of two is the first half of them (at least one).
  static void set_vars(unsigned n) { A::set_(n, two_blocks ? (n > 1 ? n / 2 : 1) : n, 0); }
};

// ---- Read-back ---------------------------------------------------------------------------------

using Exps = std::vector<unsigned>;
// A polynomial as monomial -> residues, one per prime.
using Dense = std::map<Exps, Residues>;

// The exponents of the first nvars variables of t.
template <class A> Exps exponents(const typename A::Term *t, unsigned nvars) {
  Exps e(nvars);
  for (unsigned i = 0; i < nvars; ++i)
    e[i] = A::I::M::get(A::Degree_(const_cast<typename A::Term *>(t)), i);
  return e;
}

// p by monomial, for the instantiation D (an On<...>). Its terms must come in strictly decreasing
// order and, unless zero_allowed, with no zero coefficient.
template <class D> Dense read_back(typename D::A::Term *p, unsigned nvars, bool zero_allowed = false) {
  using A = typename D::A;
  Dense d;
  for (auto *t = p; t; t = t->next) {
    if (t->next) {
      EXPECT_GT(A::I::M::compare(A::Degree_(t), A::Degree_(t->next)), 0) << "terms out of order";
    }
    Residues r = D::residues(t->coef);
    if (!zero_allowed) {
      EXPECT_NE(r, Residues(D::primes(), 0)) << "zero term kept";
    }
    d[exponents<A>(t, nvars)] = r;
  }
  return d;
}

} // namespace dmp_support
