// Results and inspection entry points: term counts, exports into caller arrays, the memory reset, small
// services, and the printers, which write through the engine's output routine.
#include "engine/results.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/coeffs.h"
#include "engine/entry_checks.h"
#include "engine/hash_table.h"
#include "engine/inputs.h"
#include "engine/lifting.h"
#include "engine/messages.h"
#include "engine/monomials.h"
#include "engine/norq.h"
#include "engine/pairs.h"
#include "engine/param_lift.h"
#include "engine/pools.h"
#include "engine/recorder.h"
#include "engine/zones.h"

namespace NORQ_NS {

extern "C" {
// Hands finished polynomials to callers and turns them into text. The exporters check their
// arguments, compare the caller's term count with the polynomial's, and then fill caller arrays or
// return pointers to the engine's own integers. The printers build a string and pass it to the
// output routine; in the integer build, residues modulo several primes first go through
// DisplayLift, unless raw output is wanted. The memory reset makes both builds drop their pointers
// before the memory itself is reset.
int NQ(want_mods) = 0;
int NQ(want_raw_output) = 0;
}

#if NORQ_INT
// Set to 1 when a value could not be lifted for display. Nothing here sets it back to 0, so a
// caller interested in one display has to clear it first.
int bad_output = 0;
// Text to print before the next polynomial shown by secure_see_Dpol_1, which uses it once and sets
// it back to null. The text is borrowed and is not freed here.
const char *pending_display_text = nullptr;
#endif

namespace {

void appendf(std::string &text, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// For short pieces such as numbers: a result longer than 63 characters is cut. Names and big
// integers, which can be longer, are appended directly to the string instead.
void appendf(std::string &text, const char *fmt, ...) {
  char buffer[64];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n > 0)
    text.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// Exponents of the finished monomial with header h as nvars 32-bit values; slots past the homogenising
// one do not exist and come out as 0.
void write_exponents(uint32_t *out, const uint64_t *h, uint32_t nvars) {
  // Word 0 is the header; the packed exponents start right after it.
  const Expos *a = h + 1;
  for (uint32_t k = 0; k < nvars; ++k)
    out[k] = k < nb_of_variables ? extraire_Expos(a, k) : 0;
}

// Writes the text of a polynomial of n terms, "0" standing for no term; the small display is over.
void output_polynomial(std::string &text, uint32_t n) {
  if (n == 0)
    text += "0";
  NQ(want_small) = 0;
  NQ(Output_string)(text.c_str());
}

#if NORQ_INT
// Magnitude of x in 32-bit words, two per limb.
uint32_t magnitude_words(const INT &x) { return 2 * static_cast<uint32_t>(std::abs(x._mp_size)); }

// Raw form of width w: sign word (+1 for zero), magnitude least significant word first, zero fill.
void write_raw(uint32_t *out, const INT &x, uint32_t w) {
  // The caller must give w of at least 1 plus the magnitude words. With w = 3, the value -5
  // becomes 4294967295, 5, 0, and 2^32 becomes 1, 0, 1.
  out[0] = x._mp_size < 0 ? static_cast<uint32_t>(-1) : 1;
  const uint32_t limbs = static_cast<uint32_t>(std::abs(x._mp_size));
  uint32_t k = 1;
  for (uint32_t j = 0; j < limbs; ++j) {
    const uint64_t limb = x._mp_d[j];
    out[k++] = static_cast<uint32_t>(limb);
    out[k++] = static_cast<uint32_t>(limb >> 32);
  }
  // A shorter coefficient is padded so that all records of an export have the same width.
  for (; k < w; ++k)
    out[k] = 0;
}

// Words of caller memory from buffer up to end (0 when end is not above buffer).
uint64_t words_available(const uint32_t *buffer, const uint32_t *end) {
  // Compared as integers because the two caller pointers may be in the wrong order, which would
  // make a plain subtraction meaningless. A trailing partial word is not counted.
  const uintptr_t b = reinterpret_cast<uintptr_t>(buffer), e = reinterpret_cast<uintptr_t>(end);
  return e > b ? (e - b) / sizeof(uint32_t) : 0;
}

void append_mpz(std::string &text, mpz_srcptr x) {
  // The two extra characters are for a minus sign and the terminator, which mpz_sizeinbase does
  // not count.
  std::vector<char> digits(mpz_sizeinbase(x, 10) + 2);
  mpz_get_str(digits.data(), 10, x);
  text += digits.data();
}

// The rational of a vector of residues modulo the first k active primes (residue j at residues[j *
// stride]): Chinese remaindering, then the lifting's rational reconstruction and bound.
// False when the value does not reconstruct.
class DisplayLift {
public:
  DisplayLift() { mpz_inits(num, den, x, m, nullptr); }
  ~DisplayLift() { mpz_clears(num, den, x, m, nullptr); }
  // A copied mpz_t would share its limbs with the original, and both destructors would clear them.
  DisplayLift(const DisplayLift &) = delete;
  DisplayLift &operator=(const DisplayLift &) = delete;

  // Adds one prime at a time, keeping 0 <= x < m and x congruent to the residues of the primes
  // already used. With primes 5 and 7 and residues 3 and 2: x = 3, m = 5, diff = 6, the inverse of
  // 5 modulo 7 is 3, c = 18 mod 7 = 4, so x = 3 + 5 * 4 = 23 and m = 35. The primes must be
  // distinct, or the inverse does not exist.
  bool lift(const uint32_t *residues, uint32_t stride, uint32_t k) {
    const uint32_t *primes = NQ(Primes);
    // The prime array holds the active primes only.
    k = std::min(k, NQ(vectorize));
    if (k == 0 || primes == nullptr)
      return false;
    mpz_set_ui(x, residues[0] % primes[0]);
    mpz_set_ui(m, primes[0]);
    for (uint32_t j = 1; j < k; ++j) {
      const uint32_t p = primes[j];
      const uint64_t r = residues[uint64_t{j} * stride] % p;
      const uint64_t xm = mpz_fdiv_ui(x, p), mm = mpz_fdiv_ui(m, p);
      // Adding p first keeps the unsigned difference from wrapping when xm is larger than r.
      const uint64_t diff = (r + p - xm) % p;
      // Both factors are below 2^32, so the product fits in 64 bits before the reduction.
      const uint64_t c = diff * inv_Dom(static_cast<uint32_t>(mm), p) % p;
      mpz_addmul_ui(x, m, c);
      mpz_mul_ui(m, m, p);
    }
    // With Chinese remaindering alone wanted, the result stays the representative in [0, m), so
    // negative numbers show up as large positive ones. Zero needs no reconstruction.
    if (NQ(want_chinese_only) || mpz_sgn(x) == 0) {
      mpz_set(num, x);
      mpz_set_ui(den, 1);
      return true;
    }
    mpz_t bound;
    mpz_init(bound);
    // The bound depends on the full product m, so it can be computed only after the loop.
    reconstruction_bound(bound, m, primes[0]);
    const bool ok = reconstruct_rational(x, m, bound, num, den);
    mpz_clear(bound);
    return ok;
  }

  // Result of the last successful lift. The next call overwrites it, so it must be written out
  // before lifting another value.
  mpz_t num, den;

private:
  mpz_t x, m;
};

// "(n/d)" of a lifted value whose denominator is not 1.
void append_fraction(std::string &text, const DisplayLift &lift) {
  text += "(";
  append_mpz(text, lift.num);
  text += "/";
  append_mpz(text, lift.den);
  text += ")";
}

// A lifted coefficient as a term prefix: what see_Dpol_INT writes for an integer, "(n/d)*" for a
// fraction, "NYA*" for a failure. Returns whether the value is an integer that is not positive.
bool append_lifted_coefficient(std::string &text, DisplayLift &lift, bool ok) {
  if (!ok) {
    bad_output = 1;
    text += "NYA*";
    return false;
  }
  // A negative fraction also returns false: its sign is inside the parentheses, so the caller
  // still has to put a "+" before it.
  if (mpz_cmp_ui(lift.den, 1) != 0) {
    append_fraction(text, lift);
    text += "*";
    return false;
  }
  // A coefficient 1 leaves no text; the monomial that follows stands alone, and a constant
  // monomial prints as "1".
  if (mpz_cmp_ui(lift.num, 1) == 0)
    return false;
  if (mpz_cmp_si(lift.num, -1) == 0) {
    text += " -";
    return true;
  }
  append_mpz(text, lift.num);
  text += "*";
  return mpz_sgn(lift.num) <= 0;
}

// Residues of term i of p, one per prime of the batch.
std::vector<uint32_t> term_residues(const Dpol *p, uint32_t i) {
  std::vector<uint32_t> r(NQ(vectorize));
  // Coefficients are stored prime first, term second; this gathers one term's residues side by
  // side so that they can be lifted with stride 1.
  for (uint32_t j = 0; j < r.size(); ++j)
    r[j] = p->coeffs[j][i];
  return r;
}

// The terms of p, lifted, each later one preceded by "+" unless it is a non-positive integer.
void append_lifted_terms(std::string &text, const Dpol *p) {
  // One object serves all terms, which saves setting up its big integers for each term.
  DisplayLift lift;
  for (uint32_t i = 0; i < p->n; ++i) {
    const std::vector<uint32_t> r = term_residues(p, i);
    const bool ok = lift.lift(r.data(), 1, NQ(vectorize));
    // The coefficient is built apart because its sign decides whether a "+" goes in front of it.
    // Coefficients 1, -1 and 3 on x, y and the constant monomial give "x -y+3*1".
    std::string term;
    const bool non_positive = append_lifted_coefficient(term, lift, ok);
    if (i > 0 && !non_positive)
      text += "+";
    text += term;
    append_Expos(text, p->monomials[i], 1);
  }
}
#endif

} // namespace

void append_Expos(std::string &text, const uint64_t *m, int header) {
  const Expos *a = header ? m + 1 : m;
  const uint32_t n = nb_of_affine_variables;
  bool any = false;
  // The loop takes in slot n, just after the affine variables. It has no name, so a nonzero
  // exponent there prints as "?", as does a variable whose name is null. Exponents 2, 0, 1 on x,
  // y, z give "x^2*z".
  for (uint32_t s = 0; s <= n && s <= max_nb_of_variables; ++s) {
    const uint32_t e = extraire_Expos(a, s);
    if (e == 0)
      continue;
    if (any)
      text += "*";
    any = true;
    const char *name = s < n && Liste_variables[s] != nullptr ? Liste_variables[s] : "?";
    if (e == 1)
      text += name;
    else {
      text += name;
      appendf(text, "^%u", e);
    }
  }
  // The constant monomial must print something, since a coefficient text may end in "*" or be
  // empty.
  if (!any)
    text += "1";
}

void see_Expos2(const uint64_t *m, int header) {
  std::string text;
  append_Expos(text, m, header);
  NQ(Output_string)(text.c_str());
}

void see_Expos(const uint64_t *m) { see_Expos2(m, 0); }

void display_tab_Dom(const uint32_t *values, uint32_t count) {
  std::string text;
#if NORQ_INT
  // The values are taken as residues of one number modulo the first count primes. In raw output,
  // or in the other build, they are listed as they stand: 3 and 5 give "<3 5 >".
  if (!NQ(want_raw_output)) {
    DisplayLift lift;
    if (!lift.lift(values, 1, count)) {
      bad_output = 1;
      text += "NYA";
    } else if (mpz_cmp_ui(lift.den, 1) == 0) {
      append_mpz(text, lift.num);
    } else {
      append_fraction(text, lift);
    }
    NQ(Output_string)(text.c_str());
    return;
  }
#endif
  text += "<";
  for (uint32_t i = 0; i < count; ++i)
    appendf(text, "%lu ", static_cast<unsigned long>(values[i]));
  text += ">";
  NQ(Output_string)(text.c_str());
}

#if NORQ_INT
void see_Dpol_INT(const Dpol_INT *p) {
  std::string text;
  for (uint32_t i = 0; i < p->n; ++i) {
    const INT *c = &p->coeffs[i];
    // Just positive coefficients need a separator; a negative one brings its own minus sign.
    if (i > 0 && mpz_sgn(c) > 0)
      text += "+";
    // Left empty on purpose: a coefficient 1 is not written, so the monomial follows directly.
    if (mpz_cmp_ui(c, 1) == 0) {
    } else if (mpz_cmp_si(c, -1) == 0) {
      text += " -";
    } else {
      append_mpz(text, c);
      text += "*";
    }
    append_Expos(text, p->monomials[i], 1);
  }
  output_polynomial(text, p->n);
}

int secure_see_Dpol_1(const Dpol *p) {
  DisplayLift lift;
  // First pass: each term is lifted merely to see whether it can be, so that a failure in a late
  // term does not leave half a polynomial on the output. The text is made by a second lifting
  // below.
  for (uint32_t i = 0; i < p->n; ++i) {
    const std::vector<uint32_t> r = term_residues(p, i);
    if (!lift.lift(r.data(), 1, NQ(vectorize))) {
      bad_output = 1;
      // A waiting text is dropped without printing anything; "NYA" appears only when none was
      // waiting. The return value 0 tells the caller of the failure in both cases.
      if (pending_display_text != nullptr)
        pending_display_text = nullptr;
      else
        NQ(Output_string)("NYA");
      return 0;
    }
  }
  std::string text;
  if (pending_display_text != nullptr) {
    text += pending_display_text;
    pending_display_text = nullptr;
  }
  append_lifted_terms(text, p);
  NQ(Output_string)(text.c_str());
  return 1;
}

// Prints a polynomial in one variable, highest degree first. The residue of coefficient k modulo
// prime j is at values[k + j * stride]. Lifted coefficients -1, 0, 3 for degrees 2, 1, 0 and the
// name T give "-T^2+3".
void display_univ(const uint32_t *values, uint32_t degree, uint32_t stride, uint32_t nprimes,
                  const char *name, const uint64_t *m) {
  std::string text;
  DisplayLift lift;
  bool first = true;
  // The decrement inside the test lets the unsigned k run from degree down to 0 and stop without
  // wrapping.
  for (uint32_t k = degree + 1; k-- > 0;) {
    if (values[k] == 0)
      continue;
    std::string coefficient;
    // number says that digits were written, so a "*" must separate them from the name;
    // non_negative says that a "+" is needed after an earlier term.
    bool number = true, non_negative = true;
    if (!lift.lift(values + k, stride, nprimes)) {
      bad_output = 1;
      coefficient = "NYA";
    } else if (mpz_cmp_ui(lift.den, 1) != 0) {
      append_fraction(coefficient, lift);
      non_negative = mpz_sgn(lift.num) >= 0;
    } else if (mpz_cmp_si(lift.num, -1) == 0) {
      // The digit 1 is left out before a power of the variable but must be kept in the constant
      // term.
      coefficient = k == 0 ? "-1" : "-";
      number = k == 0;
      non_negative = false;
    } else if (mpz_cmp_ui(lift.num, 1) == 0) {
      coefficient = k == 0 ? "1" : "";
      number = k == 0;
    } else {
      append_mpz(coefficient, lift.num);
      non_negative = mpz_sgn(lift.num) >= 0;
    }
    if (!first && non_negative)
      text += "+";
    first = false;
    text += coefficient;
    if (k >= 1) {
      if (number)
        text += "*";
      text += name;
      if (k >= 2)
        appendf(text, "^%u", k);
    }
    // When given, the monomial m multiplies each term separately, so the printed sum needs no
    // parentheses.
    if (m != nullptr) {
      text += "*";
      append_Expos(text, m, 1);
    }
  }
  NQ(Output_string)(text.c_str());
}

// Returns whether something was written, so that a caller can tell if a "*" is needed. Outside raw
// output a residue 1 is left out.
int see_Dom(uint32_t r) {
  if (r == 1 && !NQ(want_raw_output))
    return 0;
  NQ(Output)("%u", r);
  return 1;
}
#endif

extern "C" {

uint32_t NQ(nb_terms)(HostPoly *p) {
  check_pointer(p, "polynomial");
  return p->n;
}
uint32_t NQ(size_poly)(Dpol *p) {
  check_pointer(p, "polynomial");
  return p->n;
}

int NQ(export_poly)(uint32_t nvars, int n, uint32_t *exponents, uint32_t *coefficients, Dpol *p) {
  // A negative n is checked as 0 so that it does not turn into a huge unsigned count; the next
  // test then refuses it.
  check_export_arguments(p, n > 0 ? n : 0, nvars, exponents, {coefficients});
  if (n < 0 || static_cast<uint32_t>(n) != p->n)
    return -1;
  for (uint32_t i = 0; i < p->n; ++i) {
    // Row i of the exponent array starts at i * nvars, computed in 64 bits so that the product
    // cannot wrap.
    write_exponents(exponents + uint64_t{i} * nvars, p->monomials[i], nvars);
    // Exports the residues of the first prime alone.
    coefficients[i] = p->coeffs[0][i];
  }
  return 1;
}

#if NORQ_INT
// Returns an array from the engine's allocator whose entries point to the polynomial's own
// integers. They are not copies: the caller must not change or clear them, and they are of no use
// once the polynomial's memory is gone. Null means that n is not the term count.
mpz_srcptr *NQ(export_poly_INT_gmp)(uint32_t nvars, uint32_t n, uint32_t *exponents, Dpol_INT *p) {
  check_export_arguments(p, n, nvars, exponents, {});
  if (n != p->n)
    return nullptr;
  mpz_srcptr *out = static_cast<mpz_srcptr *>(NQ(alloc)(uint64_t{n} * sizeof(mpz_srcptr)));
  for (uint32_t i = 0; i < n; ++i) {
    write_exponents(exponents + uint64_t{i} * nvars, p->monomials[i], nvars);
    out[i] = &p->coeffs[i];
  }
  return out;
}

int NQ(export_poly_INT)(uint32_t nvars, uint32_t n, uint32_t *exponents, uint32_t *buffer,
                        uint32_t *buffer_end, Dpol_INT *p, uint32_t *width) {
  check_export_arguments(p, n, nvars, exponents, {buffer, buffer_end});
  check_pointer(width, "width output");
  if (n != p->n)
    return -1;
  // All coefficients share one width, that of the largest plus the sign word, so that coefficient
  // i is found at i * width.
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; ++i)
    w = std::max(w, magnitude_words(p->coeffs[i]));
  w += 1;
  // At least one word must remain unused: two one-limb coefficients have w = 3 and take 6 words,
  // so a buffer of 6 is refused and one of 7 accepted. On refusal neither the arrays nor the width
  // are written.
  if (uint64_t{n} * w >= words_available(buffer, buffer_end))
    return -2;
  *width = w;
  for (uint32_t i = 0; i < n; ++i) {
    write_exponents(exponents + uint64_t{i} * nvars, p->monomials[i], nvars);
    write_raw(buffer + uint64_t{i} * w, p->coeffs[i], w);
  }
  return 1;
}

int NQ(export_poly_mon_INT)(int i, uint32_t nvars, uint32_t n, uint32_t *exponents, uint32_t *buffer,
                            uint32_t *buffer_end, Dpol_INT *p, uint32_t *width) {
  check_export_arguments(p, n, nvars, exponents, {buffer, buffer_end});
  check_pointer(width, "width output");
  // n must still be the term count of the whole polynomial, although one term is exported.
  if (n != p->n || i < 0 || static_cast<uint32_t>(i) >= n)
    return -1;
  const INT &c = p->coeffs[i];
  // The width fits this coefficient alone, so it can differ from one term to the next and from the
  // width of a full export.
  const uint32_t w = 1 + magnitude_words(c);
  if (w >= words_available(buffer, buffer_end))
    return -2;
  *width = w;
  write_exponents(exponents, p->monomials[i], nvars);
  write_raw(buffer, c, w);
  return 1;
}

// The returned pointer refers to the coefficient inside the polynomial, not to a copy; an index
// past the last term gives null.
mpz_srcptr NQ(export_monom_INT)(uint32_t i, uint32_t nvars, uint32_t *exponents, Dpol_INT *p) {
  check_export_arguments(p, 1, nvars, exponents, {});
  if (i >= p->n)
    return nullptr;
  write_exponents(exponents, p->monomials[i], nvars);
  return &p->coeffs[i];
}
#endif

int NQ(get_expos)(HostPoly *p, uint32_t i, ExpoSlot *out) {
  check_export_arguments(p, 1, 1, out, {});
  if (i >= p->n)
    return -1;
  const Expos *a = p->monomials[i] + 1;
  // Fills real_nb_of_affine_variables slots, a count the caller does not pass, so out must have
  // room for that many.
  for (uint32_t k = 0, n = real_nb_of_affine_variables; k < n; ++k)
    out[k] = static_cast<ExpoSlot>(extraire_Expos(a, k));
  return 1;
}

uint32_t NQ(numberOfPrimes)(void) {
#if NORQ_INT
  return NQ(maxi_vectorize);
#else
  return 1;
#endif
}

// This is the engine's own array, not a copy; after a memory reset the pointer held by the caller
// is stale and this function returns null.
uint32_t *NQ(listOfPrimes)(void) { return NQ(Primes); }

int NQ(want_full_lift)(void) { return NQ(want_lift); }

// Writes the current local time as text. As with strftime, 0 is returned when the text does not
// fit, and the buffer contents are then not to be used. A null buffer is accepted with size 0.
size_t NQ(recompute)(char *buffer, size_t size) {
  if (size != 0)
    check_pointer(buffer, "buffer");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::strftime(buffer, size, "%a %b %e %H:%M:%S", &local);
}

// The stream stays the caller's: the previous one is neither flushed nor closed here.
void NQ(log)(FILE *stream) { NQ(output) = stream; }

uint32_t NQ(size_memory_coeff)(void) { return 8 * NQ(vectorize); }

void NQ(debug)(int flag) { record_debug(flag); }

uint32_t NQ(max_index)(void) { return norq_max_index; }

// The reset of either build gives back the memory of both: each build drops what pointed into it.
void NQ(forget_run_memory)(void) {
  // The pointers are merely cleared, not freed, because what they point to goes away with the
  // reset of the memory itself.
  z_Crit = nullptr;
  z_List_Expos = nullptr;
  NQ(ptr_Base_Exposants) = nullptr;
  NQ(Primes) = nullptr;
  current_id_vars = 0;
#if NORQ_INT
  forget_radix_table();
#endif
}

void NQ(reset_memory)(void) {
  record_reset_memory();
  gen_sym_Dpol = 0;
  // Both builds must drop their pointers before the memory is given back, or the build that did
  // not ask for the reset would keep addresses into it.
  NQ(forget_run_memory)();
  NQ_OTHER(forget_run_memory)();
  NQ(reset_memory_internal)(0);
}

#if !NORQ_INT
void NQ(see_Dpol)(Dpol *p) {
  check_pointer(p, "polynomial");
  std::string text;
  appendf(text, "f%d = ", static_cast<int>(p->serial));
  const uint32_t prime = NQ(Primes) != nullptr ? NQ(Primes)[0] : 0;
  for (uint32_t i = 0; i < p->n; ++i) {
    if (i > 0)
      text += "+";
    bool number = false;
    for (uint32_t k = 0; k < NQ(vectorize); ++k) {
      if (k > 0)
        text += " ";
      const uint32_t r = p->coeffs[k][i];
      if (r == 1)
        continue;
      // Shows residues above half the prime as negatives. Modulo 7, 3 stays 3, 5 becomes -2, and 6
      // becomes a bare "-" placed before the monomial.
      if (NQ(want_mods) && 2 * r > prime) {
        if (r == prime - 1) {
          text += "-";
        } else {
          appendf(text, "%d", static_cast<int>(r) - static_cast<int>(prime));
          number = true;
        }
      } else {
        appendf(text, "%u", r);
        number = true;
      }
    }
    // A "*" is needed only after digits: coefficients 1 and -1 leave number false.
    if (number)
      text += "*";
    append_Expos(text, p->monomials[i], 1);
  }
  output_polynomial(text, p->n);
}
#else
void NQ(see_Dpol)(Dpol *p) {
  check_pointer(p, "polynomial");
  std::string text;
  appendf(text, "f%d = ", static_cast<int>(p->serial));
  if (p->n == 0) {
    text += "0";
    NQ(Output_string)(text.c_str());
    return;
  }
  // The "f<n> = " prefix goes out first because secure_see_Dpol_1 writes either the terms or its
  // failure text by itself.
  if (want_secure && !NQ(want_raw_output)) {
    NQ(Output_string)(text.c_str());
    secure_see_Dpol_1(p);
    return;
  }
  if (NQ(want_raw_output)) {
    const uint32_t k = NQ(vectorize);
    for (uint32_t i = 0; i < p->n; ++i) {
      if (i > 0)
        text += "+";
      // Angle brackets group the residues of one coefficient and are left out for a single prime:
      // residues 3 and 5 give "<3 5>*x", a lone 3 gives "3*x".
      if (k > 1)
        text += "<";
      for (uint32_t j = 0; j < k; ++j)
        appendf(text, j > 0 ? " %u" : "%u", p->coeffs[j][i]);
      if (k > 1)
        text += ">";
      text += "*";
      append_Expos(text, p->monomials[i], 1);
    }
  } else {
    append_lifted_terms(text, p);
  }
  NQ(Output_string)(text.c_str());
}

void NQ(see_Dpol_INT)(Dpol_INT *p) {
  check_pointer(p, "polynomial");
  see_Dpol_INT(p);
}
#endif

void NQ(see_Expos_Table)(uint32_t code, MonomialTable *table) {
  // A null table or an unknown code prints nothing and is not an error.
  if (table == nullptr || code >= table->count)
    return;
  // The code is first turned into a slot, then the slot into its cell; monomials in the table are
  // printed as having no header word.
  see_Expos2(cell_of(table, table->slot_of_code[code]).monomial, 0);
}

// The code is the unsigned difference j - i. When i is larger it wraps, as 3 - 5 gives 4294967294,
// which the range check refuses for a table of ordinary size.
void NQ(see_local_Expos)(uint32_t i, MonomialTable *table, uint32_t j) { NQ(see_Expos_Table)(j - i, table); }

} // extern "C"

} // namespace NORQ_NS
