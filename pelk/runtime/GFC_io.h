// Text and channel forms of the single-prime coefficients.
#pragma once

#include "pelk/runtime/GFC.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/string_or_file.h"

// Prints x; y is not read (a residue is its own pseudo-rational form).
void fortran_pseudo_rational(Fortran_Print p, uint32_t x, uint32_t y);
void lisp(uint32_t a);
// One unsigned decimal, reduced modulo the prime; a failed read is reported, gives 0 and returns
// false.
bool parse_raw_GFC(String_or_File &source, unsigned &out, char);
void out_GFC(BUS &bus, Uniq_GFC a);
// One word of the channel taken as a signed integer and reduced into [0, p): stored in x and returned.
uint32_t read_QFGFC(BUS &bus, uint32_t &x);
// MSG_PELK_GF, the residue.
void out_protocol_GFC(BUS &bus, Uniq_GFC a);
// MSG_PELK_set_module, the prime (MAGIC in the one-argument form).
void out_domain_protocol_GFC(BUS &bus, uint32_t p);
void out_domain_protocol_GFC(BUS &bus);
