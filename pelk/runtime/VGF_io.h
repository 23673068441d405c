// Text and channel forms of the multi-modular coefficients.
#pragma once

#include "pelk/runtime/VGF.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/string_or_file.h"

// Raw binary "{" and the residues' bytes; else one residue alone, or "<r1 r2 ...>" ("[r1,r2,...]" in
// Maple mode).
Fortran_Print operator<<(Fortran_Print p, VGF a);
Tex_Print operator<<(Tex_Print p, VGF a);
void fortran(VGF a);
// Prints a; b is not read.
void fortran_pseudo_rational(Fortran_Print p, VGF a, VGF b);
void lisp(VGF a);

// Reads a coefficient whose opening character has been consumed: '<' one decimal per prime, '{' one
// raw host-order word per prime from a stream. Values are reduced; an unknown opening character or a
// failed read is reported, gives zero residues and returns false.
bool parse_raw_VGF(String_or_File &source, VGF &a, char open);

// size_of_vectors, then the residues.
void out_VGF(BUS &bus, VGF a);
// MSG_PELK_RAW, then out_VGF.
void out_protocol_VGF(BUS &bus, VGF a);
// MSG_PELK_set_vect, size_of_vectors, the primes, MSG_PELK_set_offset, want_offset_primes.
void out_domain_protocol_VGF(BUS &bus);
void out_domain_protocol_VGF(BUS &bus, VGF);
// m is the count already read; it must be size_of_vectors. The residues read are reduced.
void LIRE_VGF(BUS &bus, VGF &a, int m);
