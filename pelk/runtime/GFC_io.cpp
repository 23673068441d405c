// Text and channel forms of the single-prime coefficients.
#include "pelk/runtime/GFC_io.h"

#include <cassert>
#include <cstdint>
#include <cstdio>

#include "pelk/runtime/messages.h"

// Residues modulo the prime in MAGIC are printed, parsed and exchanged as 32-bit channel words.
// The writers send a residue as it stands, while both readers reduce what arrives modulo the
// installed prime.
void fortran_pseudo_rational(Fortran_Print p, uint32_t x, uint32_t) { p << x; }
void lisp(uint32_t a) { Lisp_Print{} << a; }

bool parse_raw_GFC(String_or_File &source, unsigned &out, char) {
  unsigned value = 0;
  const bool ok = source.read_decimal(value);
  if (!ok)
    Erreur("Raw coefficient: no number to read !\n");
  // MAGIC is 0 until init_GFC has run; the test avoids a division by zero, and a number read then
  // gives 0.
  out = ok && MAGIC != 0 ? static_cast<unsigned>(value % MAGIC) : 0;
  return ok;
}

void out_GFC(BUS &bus, Uniq_GFC a) { bus.ecrirei(&a, 4); }

uint32_t read_QFGFC(BUS &bus, uint32_t &x) {
  assert(MAGIC != 0 && "init_GFC has installed a prime");
  int32_t v = 0;
  bus.lirei(&v, 4);
  // The remainder has the sign of v and lies strictly between -p and p.
  const int32_t p = static_cast<int32_t>(prime_GFC()), r = v % p;
  // Shifts a negative remainder into [0, p): with p = 65521, v = -3 gives r = -3 and x = 65518.
  x = static_cast<uint32_t>(r < 0 ? r + p : r);
  return x;
}
void out_protocol_GFC(BUS &bus, Uniq_GFC a) {
  bus << MSG_PELK_GF;
  out_GFC(bus, a);
}
void out_domain_protocol_GFC(BUS &bus, uint32_t p) {
  bus << MSG_PELK_set_module;
  bus.ecrirei(&p, 4);
}
void out_domain_protocol_GFC(BUS &bus) { out_domain_protocol_GFC(bus, prime_GFC()); }
