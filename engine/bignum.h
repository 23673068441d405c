// Big integers of the integer build: INT records held by value whose limbs live in the engine's zones,
// their raw word form, the copying of surviving integers down to a zone mark (sliding), and the hand-over
// of the zone allocator to the host for GMP.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

#if NORQ_INT

extern "C" {
// ---- construction and copy (each result's limbs are taken from the current zone) ----
INT NQ(cINT_Dom)(uint32_t u);
INT NQ(cINT_I32)(int32_t i);
INT NQ(copy_INT)(INT x);
// A copy of z; when stream is not null, z is also written to it in base 10.
INT NQ(import_gmp_INT)(mpz_srcptr z, FILE *stream);
// The raw form of n words: a sign word (negative: a negative integer), then n - 1 magnitude words, least
// significant first. n = 0 gives 0.
INT NQ(import_INT)(const int32_t *raw, uint32_t n);

// ---- arithmetic (a zero divisor is fatal) ----
INT NQ(add_INT)(INT a, INT b);
INT NQ(sub_INT)(INT a, INT b);
INT NQ(mult_INT)(INT a, INT b);
INT NQ(gcd_INT)(INT a, INT b);
INT NQ(quot_INT)(INT a, INT b);
INT NQ(divide_INT)(INT a, INT b, INT *remainder);
INT NQ(exquo_INT)(INT a, INT b);
INT NQ(sqrt_INT)(INT a);
INT NQ(mod_INT)(INT a, INT b);
INT NQ(mult_INT_d)(INT a, INT b);
INT NQ(add_INT_d)(INT a, INT b);
INT NQ(add_INT_dd)(INT a, INT b);
INT NQ(mod_INT_d)(INT a, INT b);

// ---- tests and signs ----
int NQ(is_zero_INT)(INT x);
int NQ(is_one_INT)(INT x);
int NQ(is_neg_one_INT)(INT x);
int NQ(GetSign_Int)(INT x);
int NQ(compare_INT)(INT a, INT b);
int NQ(ucompare_INT)(INT a, INT b);
void NQ(SetSign_Int)(INT *x, int s);
// Limbs of x, and the same count in 32-bit words.
uint32_t NQ(GetLSize_Int)(INT x);
uint32_t NQ(Relative_GetLSize_Int)(INT x);

// ---- residues ----
uint32_t NQ(INT_to_Dom)(INT x, uint32_t p);
void NQ(see_INT_mod)(INT x, uint32_t p);
// Residues of the decimal integer text (optional sign, then digits) modulo each of the k primes; any
// other text is fatal.
void NQ(convert_modulos)(const char *text, uint32_t *residues, const uint32_t *primes, uint32_t k);

// ---- export, size, printing ----
// Raw form of x in out[0 .. n-1]; n below 1 + 2 * limbs is fatal.
void NQ(export_INT)(uint32_t *out, INT x, uint32_t n);
// Sets the caller's initialised GMP integer to the value of x (a copy that the caller owns).
void NQ(export_INT_gmp)(mpz_ptr out, INT x);
double NQ(estime_log_INT)(INT x);
void NQ(see_INT)(INT x);
void NQ(output_INT)(FILE *stream, INT x);
void NQ(see_FRAC_INT_float)(INT num, INT den, uint32_t precision);

// ---- allocator hand-over ----
void NQ(enter_INT)(void);
void NQ(exit_INT)(void);

// ---- sliding ----
void NQ(glisser_INT4)(INT *w, INT *x, INT *y, INT *z);
void NQ(glisser_INT2)(INT *a, INT *b);
void NQ(glisser_INT1)(INT *a);

// ---- entries without a caller here ----
void NQ(init_urgent_implement_Dom)(void);
[[noreturn]] void NQ(safe_exit_INT)(void);
[[noreturn]] void NQ(invalid)(uint32_t p);
}

// GMP memory functions handed to the host: zone allocation, copy into a new zone block, and no release.
void *bignum_realloc(void *old, size_t old_size, size_t new_size);
void bignum_free(void *block, size_t size);
// Ready-made bodies for a host's push and pop hooks: the first install saves GMP's functions.
void memo_mp_set_memory_functions(void *(*alloc)(size_t), void *(*realloc_fn)(void *, size_t, size_t),
                                  void (*free_fn)(void *, size_t));
void memo_reset_mp_set_memory_functions();
void memo_reset_mp_set_memory_functions_safe();
extern bool flag_memo_set;
extern char *info_lift_package;

// Sliding: after the zone was returned to a mark, copies the limbs of the given records down from the
// zone's bump pointer and repoints the records. Values are kept exactly; records sharing limbs share the
// copy. The limbs may lie anywhere (above the mark, in other blocks, outside the zones).
void glisser_INTs(INT *array, uint32_t n);
void glisser_INTs_add1(INT *extra, INT *array, uint32_t n);
// Sorts n record addresses by the address of their limbs, ascending.
void sort_Adresses(INT **refs, uint32_t n);
// Replaces x by a copy whose limbs are taken from the current zone.
void in_place_copy_INT(INT *x);
// x as a zone INT (limbs from the current zone).
INT zone_INT(mpz_srcptr x);

// A GMP integer for temporaries that is reused from call to call. Its limbs come from the system
// allocator and are grown before every operation, so that GMP never reallocates them: whichever memory
// functions a host installed into GMP, a temporary never lands in a zone.
class ScratchInt {
public:
  ScratchInt();
  ~ScratchInt();
  ScratchInt(const ScratchInt &) = delete;
  ScratchInt &operator=(const ScratchInt &) = delete;

  mpz_ptr get() { return &z_; }
  mpz_srcptr get() const { return &z_; }
  operator mpz_ptr() { return &z_; }
  operator mpz_srcptr() const { return &z_; }
  // For GMP's macros (mpz_sgn, mpz_cmp_ui).
  mpz_ptr operator->() { return &z_; }
  mpz_srcptr operator->() const { return &z_; }
  // Room for at least this many limbs.
  void reserve(size_t limbs) {
    if (static_cast<size_t>(z_._mp_alloc) < limbs)
      grow(limbs);
  }
  friend void swap(ScratchInt &a, ScratchInt &b) {
    const __mpz_struct t = a.z_;
    a.z_ = b.z_;
    b.z_ = t;
  }

private:
  void grow(size_t limbs);
  __mpz_struct z_;
};

// Operations on temporaries, each reserving what GMP may write.
inline size_t limbs_of(mpz_srcptr x) { return x->_mp_size < 0 ? size_t(-x->_mp_size) : size_t(x->_mp_size); }
inline void zset(ScratchInt &r, mpz_srcptr a) {
  r.reserve(limbs_of(a) + 1);
  mpz_set(r, a);
}
inline void zset_ui(ScratchInt &r, unsigned long u) {
  r.reserve(1);
  mpz_set_ui(r, u);
}
inline void zmul(ScratchInt &r, mpz_srcptr a, mpz_srcptr b) {
  r.reserve(limbs_of(a) + limbs_of(b) + 1);
  mpz_mul(r, a, b);
}
inline void zmul_ui(ScratchInt &r, mpz_srcptr a, unsigned long u) {
  r.reserve(limbs_of(a) + 2);
  mpz_mul_ui(r, a, u);
}
inline void zadd(ScratchInt &r, mpz_srcptr a, mpz_srcptr b) {
  r.reserve(std::max(limbs_of(a), limbs_of(b)) + 2);
  mpz_add(r, a, b);
}
inline void zsub(ScratchInt &r, mpz_srcptr a, mpz_srcptr b) {
  r.reserve(std::max(limbs_of(a), limbs_of(b)) + 2);
  mpz_sub(r, a, b);
}
// r -= a * b
inline void zsubmul(ScratchInt &r, mpz_srcptr a, mpz_srcptr b) {
  r.reserve(std::max(limbs_of(r), limbs_of(a) + limbs_of(b)) + 2);
  mpz_submul(r, a, b);
}
// r += a * b
inline void zaddmul(ScratchInt &r, mpz_srcptr a, mpz_srcptr b) {
  r.reserve(std::max(limbs_of(r), limbs_of(a) + limbs_of(b)) + 2);
  mpz_addmul(r, a, b);
}
inline void zaddmul_ui(ScratchInt &r, mpz_srcptr a, unsigned long u) {
  r.reserve(std::max(limbs_of(r), limbs_of(a) + 1) + 2);
  mpz_addmul_ui(r, a, u);
}
// Truncated division; d is not zero.
inline void ztdiv_qr(ScratchInt &q, ScratchInt &r, mpz_srcptr n, mpz_srcptr d) {
  const size_t nl = limbs_of(n), dl = limbs_of(d);
  q.reserve((nl > dl ? nl - dl : 0) + 2);
  r.reserve(std::max(nl, dl) + 1);
  mpz_tdiv_qr(q, r, n, d);
}
inline void ztdiv_q(ScratchInt &q, mpz_srcptr n, mpz_srcptr d) {
  const size_t nl = limbs_of(n), dl = limbs_of(d);
  q.reserve((nl > dl ? nl - dl : 0) + 2);
  mpz_tdiv_q(q, n, d);
}
inline void zdivexact(ScratchInt &q, mpz_srcptr n, mpz_srcptr d) {
  const size_t nl = limbs_of(n), dl = limbs_of(d);
  q.reserve((nl > dl ? nl - dl : 0) + 2);
  mpz_divexact(q, n, d);
}
// Non-negative remainder; m is not zero.
inline void zmod(ScratchInt &r, mpz_srcptr a, mpz_srcptr m) {
  r.reserve(std::max(limbs_of(a), limbs_of(m)) + 2);
  mpz_mod(r, a, m);
}
inline void zgcd(ScratchInt &r, mpz_srcptr a, mpz_srcptr b) {
  r.reserve(std::max(limbs_of(a), limbs_of(b)) + 2);
  mpz_gcd(r, a, b);
}
inline void zsqrt(ScratchInt &r, mpz_srcptr a) {
  r.reserve(limbs_of(a) / 2 + 2);
  mpz_sqrt(r, a);
}
inline void zfdiv_q_2exp(ScratchInt &r, mpz_srcptr a, mp_bitcnt_t bits) {
  r.reserve(limbs_of(a) + 1);
  mpz_fdiv_q_2exp(r, a, bits);
}

#endif

// Raises the build's coefficient-size maxima to the size of value in 32-bit words.
#if NORQ_INT
void enregistre(INT value);
// Residues of the decimal text modulo each prime of the current batch.
void String_to_Dom_length(const char *text, uint32_t *out);
[[noreturn]] void String_Float_to_Dom_length();
#else
void enregistre(const void *value);
#endif

} // namespace NORQ_NS
