// The recorded runs of the replay program and the helpers they share for printing results.
#pragma once

#include <cstdint>
#include <cstdio>

// Integer build, over the rationals. mode 0: basis of the first six polynomials; mode 1: normal forms
// of the first two with respect to the other six. step is not used: the integer runs always ask for
// the automatic batch size.
void compute_prog1(int display, int step, int block, int mode);
// Modular build, modulo 65521: basis of katsura-4.
void compute_prog2(int display, int step, int block);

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
