// The recorded runs of the replay program and the helpers they share for printing results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Integer build, over the rationals. mode 0: basis of the first six polynomials; mode 1: normal forms
// of the first two with respect to the other six. step is not used: the integer runs always ask for
// the automatic batch size.
void compute_prog1(int display, int step, int block, int mode);
// Modular build, modulo 65521: basis of katsura-4.
void compute_prog2(int display, int step, int block);

// One recorded input term: a coefficient of at most 32 bits (a residue in the modular run) and the
// exponents of the run's variables.
template <int NVars> struct RecordedTerm {
  int32_t coeff;
  int32_t exponents[NVars];
};

// Writes the monomial of one term: nothing for exponent 0, "*name" for 1, "*name^e" otherwise, and
// "*1" when every exponent is 0.
inline void print_monomial(FILE *out, const uint32_t *exponents, int nvars, const char *const *names) {
  bool constant = true;
  for (int k = 0; k < nvars; ++k) {
    if (exponents[k] == 0)
      continue;
    constant = false;
    if (exponents[k] == 1)
      std::fprintf(out, "*%s", names[k]);
    else
      std::fprintf(out, "*%s^%u", names[k], exponents[k]);
  }
  if (constant)
    std::fputs("*1", out);
}

// Writes the n terms of an exported result, "+" between them: put_coefficient(t) writes the
// coefficient of term t (a negative one brings its own sign), then its monomial follows.
template <class PutCoefficient>
void print_terms(FILE *out, uint32_t n, const uint32_t *exponents, int nvars, const char *const *names,
                 PutCoefficient put_coefficient) {
  for (uint32_t t = 0; t < n; ++t) {
    if (t != 0)
      std::fputc('+', out);
    put_coefficient(t);
    print_monomial(out, exponents + size_t{static_cast<uint32_t>(nvars)} * t, nvars, names);
  }
}

// "[", a newline, the nb items written by print_item(i) separated by ",", then "]" and a newline.
template <class PrintItem> void print_list(FILE *out, int nb, PrintItem print_item) {
  std::fputs("[\n", out);
  for (int i = 0; i < nb; ++i) {
    print_item(i);
    if (i < nb - 1)
      std::fputc(',', out);
  }
  std::fputs("]\n", out);
}
