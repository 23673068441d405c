// Results and inspection: exports into caller arrays, printers through the engine's output routine.
#pragma once

#include <string>

#include "engine/build.h"
#include "engine/dpol.h"

namespace NORQ_NS {

extern "C" {
// Display switches: residues above half the prime as negatives; residues as they are (no lifting).
extern int NQ(want_mods);
extern int NQ(want_raw_output);
// Version number of the build: 9098 modular, 9099 integer.
extern const int NQ(version);
int NQ(internal_version)(void);
// Drops the build's pointers into run memory (pairs, monomial lists, monomial table, primes, variable
// count); the memory reset calls it for both builds.
void NQ(forget_run_memory)(void);
void NQ_OTHER(forget_run_memory)(void);
}

#if NORQ_INT
// Set when a printer met a coefficient that does not lift.
extern int bad_output;
// Text written before the terms by the secure printer, dropped when a coefficient does not lift.
extern const char *pending_display_text;
#endif

// Appends a monomial to text: m is the header (header 1) or the exponents (0).
void append_Expos(std::string &text, const uint64_t *m, int header);
// Prints a monomial (header flag as above); see_Expos(m) is see_Expos2(m, 0).
void see_Expos2(const uint64_t *m, int header);
void see_Expos(const uint64_t *m);
// "<" values ">" (integer build: lifted unless in raw output mode).
void display_tab_Dom(const uint32_t *values, uint32_t count);

#if NORQ_INT
void see_Dpol_INT(const Dpol_INT *p);
int secure_see_Dpol_1(const Dpol *p);
// A univariate polynomial in name: coefficient of power k for prime j at values[k + j * stride].
void display_univ(const uint32_t *values, uint32_t degree, uint32_t stride, uint32_t nprimes,
                  const char *name, const uint64_t *m);
// "%u" of a residue; 1 prints nothing unless in raw output mode. Returns whether something was printed.
int see_Dom(uint32_t r);
#endif

} // namespace NORQ_NS
