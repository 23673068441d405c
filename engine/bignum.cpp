// Big integers of the integer build on GMP. Results are written into the current zone; temporaries are
// reusable GMP integers outside the zones, so nothing here frees an integer and nothing depends on the
// memory functions a host installed into GMP.
#include "engine/bignum.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/blocks.h"
#include "engine/coeffs.h"
#include "engine/host.h"
#include "engine/messages.h"
#include "engine/zones.h"

namespace NORQ_NS {

#if NORQ_INT

// Arithmetic here takes integer records by value, computes in shared static temporaries and ends
// in zone_INT, which puts the result in the zone before a later operation reuses the temporary.
// The sliding functions instead take records that already exist: they collect pointers to them in
// slide_refs, and slide_collected moves all the limbs together and leaves the list empty. A third
// group swaps GMP's memory functions and puts the previous ones back. The rest converts to and
// from text, word arrays and residues, and tracks the largest size seen. The temporaries and
// staging vectors are unguarded static state, so calls must not overlap.
bool flag_memo_set = false;
char *info_lift_package = nullptr;

namespace {

// Natural logarithm of 2^32, as the size estimates use it.
constexpr double log_word = 22.18071;

// GMP's previous memory functions, meaningful only while flag_memo_set is true.
void *(*saved_alloc)(size_t) = nullptr;
void *(*saved_realloc)(void *, size_t, size_t) = nullptr;
void (*saved_free)(void *, size_t) = nullptr;

// The index must be 0, 1 or 2. A value left in a slot lasts only until the next operation writes
// that slot, so callers copy it out before returning.
ScratchInt &scratch(int i) {
  static ScratchInt t[3];
  return t[i];
}

void check_divisor(const INT &b, const char *where) {
  if (b._mp_size == 0)
    NQ(Fatal)("Division by zero in %s\n", where);
}

// GMP keeps the sign of an integer in the sign of _mp_size; the magnitude is the number of limbs
// in use, 0 for zero.
uint32_t abs_size(const INT &x) { return static_cast<uint32_t>(x._mp_size < 0 ? -x._mp_size : x._mp_size); }

// GMP comparisons promise only the sign of their result, so it is brought down to -1, 0 or 1 here.
int sign_of(int c) { return (c > 0) - (c < 0); }

// Zone integer of sign s and the given limbs (most significant limb nonzero, or none).
INT zone_limbs(const mp_limb_t *limbs, int n, bool negative) {
  INT r;
  if (n == 0) {
    set_INT_zero(&r);
    return r;
  }
  mp_limb_t *d = static_cast<mp_limb_t *>(NQ(alloc)(uint64_t(n) * sizeof(mp_limb_t)));
  std::memcpy(d, limbs, size_t(n) * sizeof(mp_limb_t));
  r._mp_alloc = n;
  r._mp_size = negative ? -n : n;
  r._mp_d = d;
  return r;
}

// Staging area of the sliding: the values are copied out before any limb is written in the zone.
std::vector<INT *> slide_refs;
// The limbs of all groups lie back to back in group order, so the second pass needs only a running
// pointer. Like the other two vectors, it keeps its capacity between calls.
std::vector<mp_limb_t> slide_stage;
// Groups of records sharing limbs: the end of each group in slide_refs and its longest member's limbs.
std::vector<std::pair<size_t, uint32_t>> slide_groups;

// Sorting by limb address makes records that share limbs neighbours, so each group gets one new
// block and stays shared. With records of sizes 2 and -3 at one address and one of size 1 at a
// higher address, the groups are (2, 3) and (3, 1), and four limbs are staged. Signs and sizes are
// untouched; only the limb pointer and the capacity change.
void slide_collected() {
  std::vector<INT *> &refs = slide_refs;
  sort_Adresses(refs.data(), static_cast<uint32_t>(refs.size()));
  // Each group is staged once, as long as its longest member.
  slide_stage.clear();
  slide_groups.clear();
  for (size_t i = 0; i < refs.size();) {
    size_t j = i;
    uint32_t limbs = 0;
    // Only equal start addresses count as sharing: a record pointing into the middle of another's
    // limbs forms a group of its own and gets a separate copy.
    for (; j < refs.size() && refs[j]->_mp_d == refs[i]->_mp_d; ++j)
      limbs = std::max(limbs, abs_size(*refs[j]));
    slide_stage.insert(slide_stage.end(), refs[i]->_mp_d, refs[i]->_mp_d + limbs);
    slide_groups.emplace_back(j, limbs);
    i = j;
  }
  const mp_limb_t *from = slide_stage.data();
  size_t i = 0;
  // The index i runs on from group to group; end is one past the group's last record in refs.
  for (const auto &[end, limbs] : slide_groups) {
    mp_limb_t *d = static_cast<mp_limb_t *>(NQ(alloc)(uint64_t(limbs) * sizeof(mp_limb_t)));
    std::memcpy(d, from, size_t(limbs) * sizeof(mp_limb_t));
    from += limbs;
    for (; i < end; ++i) {
      refs[i]->_mp_d = d;
      // The capacity is that of the shared block, which can exceed the size of a shorter member.
      refs[i]->_mp_alloc = static_cast<int>(limbs);
    }
  }
  // The next collection must start from an empty list, since collect only appends.
  refs.clear();
}

// Adds x to the records to slide; a zero takes the shared zero limb at once.
void collect(INT *x) {
  if (x->_mp_size == 0)
    set_INT_zero(x);
  else
    slide_refs.push_back(x);
}

} // namespace

// With a null pointer and zero capacity, the first realloc in grow acts as a plain allocation.
ScratchInt::ScratchInt() {
  z_._mp_alloc = 0;
  z_._mp_size = 0;
  z_._mp_d = nullptr;
  grow(4);
}

ScratchInt::~ScratchInt() { std::free(z_._mp_d); }

void ScratchInt::grow(size_t limbs) {
  // Capacity at least doubles, so repeated small requests seldom reallocate: from 4 limbs, a
  // request for 5 gives 8 and a request for 20 gives 20.
  const size_t n = std::max(limbs, 2 * static_cast<size_t>(z_._mp_alloc));
  // _mp_alloc is an int, so a larger capacity could not be recorded.
  if (n > size_t{INT32_MAX})
    NQ(Fatal)("Integer too large (%zu limbs)\n", n);
  void *p = std::realloc(z_._mp_d, n * sizeof(mp_limb_t));
  if (p == nullptr)
    NQ(Fatal)("Not enough memory for an integer of %zu limbs\n", n);
  // realloc carries the old limbs over, so a value already held survives the growth.
  z_._mp_d = static_cast<mp_limb_t *>(p);
  z_._mp_alloc = static_cast<int>(n);
}

INT zone_INT(mpz_srcptr x) {
  INT r;
  set_INT_in_zone(&r, x);
  return r;
}

// Comparing addresses as integers gives a consistent order even for limbs in unrelated blocks,
// where comparing the pointers with < would not be specified. Records with equal addresses end up
// adjacent in no particular order, which is all slide_collected needs.
void sort_Adresses(INT **refs, uint32_t n) {
  std::sort(refs, refs + n, [](const INT *a, const INT *b) {
    return reinterpret_cast<uintptr_t>(a->_mp_d) < reinterpret_cast<uintptr_t>(b->_mp_d);
  });
}

// Moves a single integer without staging. Other records sharing the old limbs are not updated and
// keep pointing at them, unlike in slide_collected.
void in_place_copy_INT(INT *x) {
  const uint32_t limbs = abs_size(*x);
  if (limbs == 0) {
    set_INT_zero(x);
    return;
  }
  mp_limb_t *d = static_cast<mp_limb_t *>(NQ(alloc)(uint64_t(limbs) * sizeof(mp_limb_t)));
  // The new limbs may overlap the old ones when both lie in the same block.
  std::memmove(d, x->_mp_d, size_t(limbs) * sizeof(mp_limb_t));
  x->_mp_d = d;
  x->_mp_alloc = static_cast<int>(limbs);
}

void glisser_INTs(INT *array, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    collect(&array[i]);
  slide_collected();
}

// The extra record is left pending in slide_refs, and glisser_INTs slides it along with the array.
// This relies on glisser_INTs not clearing the list first, and it lets limbs shared between extra
// and the array stay shared.
void glisser_INTs_add1(INT *extra, INT *array, uint32_t n) {
  if (extra != nullptr)
    collect(extra);
  glisser_INTs(array, n);
}

// Takes a new block even when shrinking, and leaves the old one alone. Limbs are 8 bytes, so
// rounding down to 4-byte words loses nothing: growing from 24 to 40 bytes copies 6 words.
void *bignum_realloc(void *old, size_t old_size, size_t new_size) {
  void *block = NQ(alloc)(new_size);
  // Whole 32-bit words of what both blocks hold.
  const size_t words = std::min(old_size, new_size) / 4;
  // With nothing to copy, old is never read.
  if (words != 0)
    std::memcpy(block, old, words * 4);
  return block;
}

// GMP calls this for blocks that came from the zone allocator, which are not given back one at a
// time.
void bignum_free(void *, size_t) {}

void memo_mp_set_memory_functions(void *(*alloc)(size_t), void *(*realloc_fn)(void *, size_t, size_t),
                                  void (*free_fn)(void *, size_t)) {
  // Only the first installation saves the current functions. A second one before a reset would
  // otherwise record the functions installed here as the ones to restore. It follows that a single
  // reset undoes any number of installations.
  if (!flag_memo_set) {
    mp_get_memory_functions(&saved_alloc, &saved_realloc, &saved_free);
    flag_memo_set = true;
  }
  mp_set_memory_functions(alloc, realloc_fn, free_fn);
}

void memo_reset_mp_set_memory_functions() {
  mp_set_memory_functions(saved_alloc, saved_realloc, saved_free);
  // Clearing the flag makes the next installation save the functions afresh.
  flag_memo_set = false;
}

// Does nothing unless an installation is pending, so it may be called repeatedly.
void memo_reset_mp_set_memory_functions_safe() {
  if (flag_memo_set)
    memo_reset_mp_set_memory_functions();
}

// Raises two running maxima, measured in 32-bit words as a base 2^32 logarithm; neither is ever
// lowered here.
void enregistre(INT value) {
  const double v = NQ(estime_log_INT)(value);
  if (v > NQ(taille_maxi))
    NQ(taille_maxi) = v;
  if (v > NQ(local_taille_maxi))
    NQ(local_taille_maxi) = v;
}

// Writes one residue per current prime, so out needs room for NQ(vectorize) entries.
void String_to_Dom_length(const char *text, uint32_t *out) {
  NQ(convert_modulos)(text, out, NQ(Primes), NQ(vectorize));
}

void String_Float_to_Dom_length() { NQ(Fatal)("Pas fait String_Float_to_Dom_length\n"); }

extern "C" {

INT NQ(cINT_Dom)(uint32_t u) {
  const mp_limb_t limb = u;
  return zone_limbs(&limb, u != 0, false);
}

INT NQ(cINT_I32)(int32_t i) {
  // The negation is done in 64-bit unsigned arithmetic, so the smallest int32_t gives 2^31 rather
  // than overflowing.
  const mp_limb_t limb = i < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{i}) : static_cast<uint64_t>(i);
  return zone_limbs(&limb, i != 0, i < 0);
}

INT NQ(copy_INT)(INT x) { return zone_INT(&x); }

INT NQ(import_gmp_INT)(mpz_srcptr z, FILE *stream) {
  if (stream != nullptr)
    mpz_out_str(stream, 10, z);
  return zone_INT(z);
}

// Reads a sign word followed by n - 1 magnitude words of 32 bits, least significant first. For
// {-1, 5, 0, 0} with n = 4, three words round up to two limbs, the empty top limb is dropped, and
// the result is -5 in one limb.
INT NQ(import_INT)(const int32_t *raw, uint32_t n) {
  INT r;
  if (n <= 1) {
    set_INT_zero(&r);
    return r;
  }
  const uint32_t m = n - 1;
  // Reads 0 past the end, which fills the upper half of the last limb when the word count is odd.
  // The cast to uint32_t keeps a word with its top bit set from being sign-extended.
  auto word = [&](uint32_t k) { return k < m ? uint64_t{static_cast<uint32_t>(raw[1 + k])} : 0; };
  uint32_t limbs = (m + 1) / 2;
  // GMP requires the most significant limb of a nonzero integer to be nonzero, so leading zero
  // limbs are removed before the size is fixed.
  while (limbs > 0 && (word(2 * (limbs - 1)) | word(2 * (limbs - 1) + 1)) == 0)
    --limbs;
  if (limbs == 0) {
    set_INT_zero(&r);
    return r;
  }
  mp_limb_t *d = static_cast<mp_limb_t *>(NQ(alloc)(uint64_t(limbs) * sizeof(mp_limb_t)));
  for (uint32_t j = 0; j < limbs; ++j)
    d[j] = static_cast<mp_limb_t>(word(2 * j) | (word(2 * j + 1) << 32));
  r._mp_alloc = static_cast<int>(limbs);
  // Only the sign of the first word matters; zero counts as positive.
  r._mp_size = raw[0] < 0 ? -static_cast<int>(limbs) : static_cast<int>(limbs);
  r._mp_d = d;
  return r;
}

INT NQ(add_INT)(INT a, INT b) {
  zadd(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

INT NQ(sub_INT)(INT a, INT b) {
  zsub(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

INT NQ(mult_INT)(INT a, INT b) {
  zmul(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

INT NQ(gcd_INT)(INT a, INT b) {
  zgcd(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

INT NQ(quot_INT)(INT a, INT b) {
  check_divisor(b, "quot_INT");
  ztdiv_q(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

INT NQ(divide_INT)(INT a, INT b, INT *remainder) {
  check_divisor(b, "divide_INT");
  // Quotient and remainder are both live until copied, hence two different temporaries.
  ztdiv_qr(scratch(0), scratch(1), &a, &b);
  *remainder = zone_INT(scratch(1));
  return zone_INT(scratch(0));
}

INT NQ(exquo_INT)(INT a, INT b) {
  check_divisor(b, "exquo_INT");
  zdivexact(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

INT NQ(sqrt_INT)(INT a) {
  if (a._mp_size < 0)
    NQ(Fatal)("Square root of a negative integer\n");
  zsqrt(scratch(0), &a);
  return zone_INT(scratch(0));
}

INT NQ(mod_INT)(INT a, INT b) {
  check_divisor(b, "mod_INT");
  zmod(scratch(0), &a, &b);
  return zone_INT(scratch(0));
}

// These variants forward to the plain functions and give their operands no extra treatment.
INT NQ(mult_INT_d)(INT a, INT b) { return NQ(mult_INT)(a, b); }
INT NQ(add_INT_d)(INT a, INT b) { return NQ(add_INT)(a, b); }
INT NQ(add_INT_dd)(INT a, INT b) { return NQ(add_INT)(a, b); }
INT NQ(mod_INT_d)(INT a, INT b) { return NQ(mod_INT)(a, b); }

int NQ(is_zero_INT)(INT x) { return x._mp_size == 0; }
// The size is tested first, so a limb is read only when there is one.
int NQ(is_one_INT)(INT x) { return x._mp_size == 1 && x._mp_d[0] == 1; }
int NQ(is_neg_one_INT)(INT x) { return x._mp_size == -1 && x._mp_d[0] == 1; }
int NQ(GetSign_Int)(INT x) { return sign_of(x._mp_size); }
int NQ(compare_INT)(INT a, INT b) { return sign_of(mpz_cmp(&a, &b)); }
int NQ(ucompare_INT)(INT a, INT b) { return sign_of(mpz_cmpabs(&a, &b)); }

// Flips the size only when the signs disagree, so a zero stays zero whatever s is. The limbs are
// not touched, and other records sharing them keep their own sign.
void NQ(SetSign_Int)(INT *x, int s) {
  if (s == 0)
    set_INT_zero(x);
  else if ((s > 0 && x->_mp_size < 0) || (s < 0 && x->_mp_size > 0))
    x->_mp_size = -x->_mp_size;
}

uint32_t NQ(GetLSize_Int)(INT x) { return abs_size(x); }
// Counts two 32-bit words per limb even if the upper half of the top limb is zero: 5 gives 2.
uint32_t NQ(Relative_GetLSize_Int)(INT x) { return 2 * abs_size(x); }

uint32_t NQ(INT_to_Dom)(INT x, uint32_t p) {
  assert(p != 0);
  // Floor division makes the residue nonnegative for negative x too: -7 modulo 5 gives 3.
  return static_cast<uint32_t>(mpz_fdiv_ui(&x, p));
}

void NQ(see_INT_mod)(INT x, uint32_t p) { NQ(Output)("%u", NQ(INT_to_Dom)(x, p)); }

// Checks and splits the text once, then runs Horner's rule over the chunks for each prime. For
// "12345678901" modulo 7 the chunks are 12 and 345678901, and 10^9 is 6: the first step leaves 5,
// then 5 * 6 + 345678901 leaves 3.
void NQ(convert_modulos)(const char *text, uint32_t *residues, const uint32_t *primes, uint32_t k) {
  // Digits in chunks of at most 9, most significant first: acc * 10^9 + chunk stays below 2^64.
  static std::vector<uint32_t> chunks, chunk_len;
  const char *s = text;
  bool negative = false;
  if (*s == '-' || *s == '+')
    negative = *s++ == '-';
  const size_t digits = std::strlen(s);
  bool valid = digits > 0;
  for (size_t i = 0; valid && i < digits; ++i)
    valid = s[i] >= '0' && s[i] <= '9';
  // An empty string or a lone sign is refused here as well as any character that is not a digit.
  if (!valid)
    NQ(Fatal)("Norq interface error: \"%s\" is not a decimal integer\n", text);
  chunks.clear();
  chunk_len.clear();
  // The first chunk takes the digits left over from a division by 9, so every later chunk has
  // exactly 9.
  for (size_t at = 0, len = digits % 9 == 0 ? 9 : digits % 9; at < digits; at += len, len = 9) {
    uint32_t v = 0;
    for (size_t i = 0; i < len; ++i)
      v = v * 10 + static_cast<uint32_t>(s[at + i] - '0');
    chunks.push_back(v);
    chunk_len.push_back(static_cast<uint32_t>(len));
  }
  for (uint32_t j = 0; j < k; ++j) {
    const uint64_t p = primes[j];
    assert(p != 0);
    uint64_t full = 1;
    for (int i = 0; i < 9; ++i)
      full = full * 10 % p;
    uint64_t acc = 0;
    for (size_t c = 0; c < chunks.size(); ++c) {
      uint64_t scale = full;
      if (chunk_len[c] != 9) {
        scale = 1;
        for (uint32_t i = 0; i < chunk_len[c]; ++i)
          scale = scale * 10 % p;
      }
      acc = (acc * scale + chunks[c]) % p;
    }
    // A zero residue is kept as it is, because p - 0 would fall outside [0, p).
    residues[j] = static_cast<uint32_t>(negative && acc != 0 ? p - acc : acc);
  }
}

// Writes the layout that import_INT reads, with n counting the sign word. For -5 and n = 5 the
// output is 0xffffffff, 5, 0, 0, 0; zero is written as 1 followed by zeros.
void NQ(export_INT)(uint32_t *out, INT x, uint32_t n) {
  const uint32_t limbs = abs_size(x);
  // Compared in 64 bits so that doubling the limb count cannot wrap.
  if (uint64_t{n} < 1 + 2 * uint64_t{limbs})
    NQ(Fatal)("Norq interface error: %u words for an integer of %u words\n", n, 1 + 2 * limbs);
  out[0] = x._mp_size < 0 ? static_cast<uint32_t>(-1) : 1;
  uint32_t k = 1;
  for (uint32_t j = 0; j < limbs; ++j) {
    const uint64_t limb = x._mp_d[j];
    out[k++] = static_cast<uint32_t>(limb);
    out[k++] = static_cast<uint32_t>(limb >> 32);
  }
  for (; k < n; ++k)
    out[k] = 0;
}

// If out must grow, GMP uses whichever memory functions are installed at that moment.
void NQ(export_INT_gmp)(mpz_ptr out, INT x) { mpz_set(out, &x); }

// Estimates the base 2^32 logarithm of |x| from its two leading 32-bit words, ignoring the lower
// ones. Both 0 and 1 give 0.
double NQ(estime_log_INT)(INT x) {
  uint32_t limbs = abs_size(x);
  if (limbs == 0)
    return 0.0;
  // Significant 32-bit words and the two most significant of them.
  const mp_limb_t top = x._mp_d[limbs - 1];
  uint32_t words = 2 * limbs;
  uint64_t lead;
  if ((top >> 32) != 0) {
    lead = top;
  } else {
    --words;
    // Shifts the leading word to the top and brings in the next one from the limb below, so lead
    // always starts with a nonzero word.
    lead = (top << 32) | (limbs > 1 ? x._mp_d[limbs - 2] >> 32 : 0);
  }
  if (words == 1)
    return std::log(static_cast<double>(lead >> 32)) / log_word;
  // For 2^64 there are three words and lead is 2^32, which gives 1 + 1 = 2.
  return (words - 2) + std::log(static_cast<double>(lead)) / log_word;
}

void NQ(see_INT)(INT x) {
  static std::vector<char> text;
  // The two extra characters hold a minus sign and the terminating null.
  text.resize(mpz_sizeinbase(&x, 10) + 2);
  mpz_get_str(text.data(), 10, &x);
  NQ(Output_string)(text.data());
}

void NQ(output_INT)(FILE *stream, INT x) {
  // The stream stays selected as NQ(output) after the call returns.
  NQ(output) = stream;
  NQ(see_INT)(x);
}

// The precision serves twice: as the working precision in bits and as the upper limit on decimal
// digits printed.
void NQ(see_FRAC_INT_float)(INT num, INT den, uint32_t precision) {
  check_divisor(den, "see_FRAC_INT_float");
  mpf_t a, b;
  mpf_init2(a, precision);
  mpf_init2(b, precision);
  mpf_set_z(a, &num);
  mpf_set_z(b, &den);
  mpf_div(a, a, b);
  mpf_out_str(NQ(output), 10, precision, a);
  mpf_clear(a);
  mpf_clear(b);
}

void NQ(enter_INT)(void) { Norq_push_gmp_alloc_fnct(NQ(alloc64), bignum_realloc, bignum_free); }

void NQ(exit_INT)(void) { Norq_pop_gmp_alloc_fnct(); }

// All four are collected before anything moves, so limbs shared among them remain shared; sliding
// them one by one would give each its own copy.
void NQ(glisser_INT4)(INT *w, INT *x, INT *y, INT *z) {
  for (INT *r : {w, x, y, z})
    collect(r);
  slide_collected();
}

void NQ(glisser_INT2)(INT *a, INT *b) {
  collect(a);
  collect(b);
  slide_collected();
}

void NQ(glisser_INT1)(INT *a) {
  collect(a);
  slide_collected();
}

void NQ(init_urgent_implement_Dom)(void) {
  constexpr size_t size = 200;
  info_lift_package = static_cast<char *>(NQ(xmalloc)(size));
  std::snprintf(info_lift_package, size, "New Lift 2.0 + GC + GMP %u.%u.%u", 4u, 1u, 4294967294u);
}

void NQ(safe_exit_INT)(void) { NQ(Fatal)("pas fait: safe_exit_INT\n"); }

void NQ(invalid)(uint32_t p) { NQ(Fatal)("invalid function does not work (prime %u) !\n", p); }

} // extern "C"

#else

// Without the integer build the value is an opaque pointer, and its size estimate comes from
// Norq_estime_log_INT; the same two maxima are raised.
void enregistre(const void *value) {
  const double v = Norq_estime_log_INT(value);
  if (v > NQ(taille_maxi))
    NQ(taille_maxi) = v;
  if (v > NQ(local_taille_maxi))
    NQ(local_taille_maxi) = v;
}

#endif

} // namespace NORQ_NS
