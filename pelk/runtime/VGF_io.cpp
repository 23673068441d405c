// Text and channel forms of the multi-modular coefficients.
#include "pelk/runtime/VGF_io.h"

#include <cstdio>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

// Vectors of residues are printed, parsed and sent whole, with size_of_vectors fixing how many
// entries are handled. Both readers allocate a fresh vector and reduce each entry modulo its
// prime, so other handles to the old residues see no change. On the channel a vector goes out as
// its count and then its residues, and the reader takes that count as an argument to compare with
// its own.
Fortran_Print operator<<(Fortran_Print p, VGF a) {
  const uint32_t k = size_of_vectors;
  if (want_raw_binary_output) {
    p << '{';
    // No closing brace follows: parse_raw_VGF takes exactly k words after '{'.
    for (uint32_t i = 0; i < k; ++i)
      raw(p, a[i]);
    return p;
  }
  if (k == 1)
    return p << a[0];
  const bool maple = want_Maple_output != 0;
  p << (maple ? '[' : '<');
  for (uint32_t i = 0; i < k; ++i) {
    if (i > 0)
      p << (maple ? ',' : ' ');
    p << a[i];
  }
  return p << (maple ? ']' : '>');
}

Tex_Print operator<<(Tex_Print p, VGF a) {
  p << '<';
  for (uint32_t i = 0; i < size_of_vectors; ++i) {
    if (i > 0)
      p << ' ';
    p << a[i];
  }
  return p << '>';
}

void fortran(VGF a) { Fortran << a; }
void fortran_pseudo_rational(Fortran_Print p, VGF a, VGF) { p << a; }
void lisp(VGF) {}

bool parse_raw_VGF(String_or_File &source, VGF &a, char open) {
  a = new_Implement_VGF();
  const uint32_t k = size_of_vectors;
  bool ok = true;
  if (open == '<') {
    for (uint32_t i = 0; i < k && ok; ++i) {
      unsigned value = 0;
      ok = source.read_decimal(value);
      a[i] = value % VGF::_prime[i];
    }
  } else if (open == '{') {
    if (source.kind == 1)
      Fatal("NYA read in String_or_File for String\n");
    // A stream that ends early returns fewer than k words, which counts as a failed read.
    ok = source.kind == 0 && std::fread(a.v, 4, k, source.stream) == k;
    for (uint32_t i = 0; i < k && ok; ++i)
      a[i] %= VGF::_prime[i];
  } else {
    Erreur("Raw coefficient opened by '%c' !\n", open);
    ok = false;
  }
  if (!ok) {
    if (open == '<' || open == '{')
      Erreur("Raw coefficient: %u residues expected !\n", k);
    // A fresh vector starts unset and a failed read may have filled only part of it, so every
    // residue is cleared.
    set_ui_VGF(a, 0);
  }
  return ok;
}

void out_VGF(BUS &bus, VGF a) {
  const uint32_t k = size_of_vectors;
  bus.ecrirei(&k, 4);
  bus.ecrirei(a.v, static_cast<int>(4 * k));
}

void out_protocol_VGF(BUS &bus, VGF a) {
  bus << MSG_PELK_RAW;
  out_VGF(bus, a);
}

void out_domain_protocol_VGF(BUS &bus) {
  const uint32_t k = size_of_vectors;
  bus << MSG_PELK_set_vect;
  bus.ecrirei(&k, 4);
  bus.ecrirei(VGF::_prime, static_cast<int>(4 * k));
  bus << MSG_PELK_set_offset;
  bus.ecrirei(&want_offset_primes, 4);
}
void out_domain_protocol_VGF(BUS &bus, VGF) { out_domain_protocol_VGF(bus); }

void LIRE_VGF(BUS &bus, VGF &a, int m) {
  // The sign is tested before the cast, since -1 would turn into 4294967295.
  if (m < 0 || static_cast<uint32_t>(m) != size_of_vectors)
    Fatal("Can't read a %d-vector (should be %d)\n", m, static_cast<int>(size_of_vectors));
  a = new_Implement_VGF();
  bus.lirei(a.v, 4 * m);
  // The sender may work with other primes, so each word is brought below the local one.
  for (uint32_t i = 0; i < size_of_vectors; ++i)
    a[i] %= VGF::_prime[i];
}
