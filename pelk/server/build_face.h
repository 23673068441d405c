// The face of one server build: the build's polynomial and list types, its instantiation's API and
// its prefixed entries are named here, once, so that the server's sources say Poly_api, Drivers,
// PELK_DMP(...) or `multi_modular` and never spell the two builds out.
//
// Both coefficient rings live in the runtime that either build links, so their headers are both
// included: a branch of `if constexpr (multi_modular)` may name a ring entry of the other build.
// Polynomial families are another matter, their types differ: a branch that names the other build's
// family sits in a template on the list type or under the preprocessor.
#pragma once

#include "pelk/runtime/GFC.h"
#include "pelk/runtime/GFC_io.h"
#include "pelk/runtime/VGF.h"
#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/build.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/string_or_file.h"

#if PELK_VGF
#include "pelk/algo/drivers/SUCRE__DMP__BigDexp__VGF.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#define PELK_MONO_NAME "BigDexp"
#define PELK_COEF_NAME "VGF"
// PELK_MC(x_) is x_BigDexp__VGF: the monomial and coefficient pasted behind a prefix.
#define PELK_MC(prefix) PK_CAT(prefix, BigDexp__VGF)
#define PELK_MONO(prefix) PK_CAT(prefix, BigDexp)
#define PELK_COEF(prefix) PK_CAT(prefix, VGF)
// A handler that only the single-prime build has; null here.
#define PELK_SINGLE_PRIME_ONLY(f) nullptr
#else
#include "pelk/algo/drivers/SUCRE__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DRLDRL.h"
#define PELK_MONO_NAME "DRLDRL"
#define PELK_COEF_NAME "GFC"
#define PELK_MC(prefix) PK_CAT(prefix, DRLDRL__GFC)
#define PELK_MONO(prefix) PK_CAT(prefix, DRLDRL)
#define PELK_COEF(prefix) PK_CAT(prefix, GFC)
#define PELK_SINGLE_PRIME_ONLY(f) f
#endif

// PELK_DMP(parse_) is parse_DMP__BigDexp__VGF or parse_DMP__DRLDRL__GFC.
#define PELK_DMP(prefix) PELK_MC(PK_CAT(prefix, DMP__))
// The drivers' information hook, called by the SIGUSR2 handler when set.
#define PELK_SUCRE_HANDLER PK_CAT(PELK_DMP(SUCRE__), _handler)

namespace PELK_SERVER_NS {

inline constexpr bool multi_modular = PELK_VGF != 0;

using Poly_api = PELK_DMP(api_);
using Poly = Poly_api::Term;
using Poly_list = Poly_api::List;
using Poly_list_list = Poly_api::ListList;
using Coef = Poly_api::Coef;
// The Gröbner drivers and the division of the build.
using Drivers = PELK_DMP(api_SUCRE__);

// A number of the text input: a residue vector over the current primes (fresh storage for every
// number), or the residue modulo the current prime.
using Token_value = Coef;

inline Coef coefficient_one() { return Poly_api::I::C::one(); }
// The multiplier of a normal form as a constant polynomial.
inline Poly *coefficient_as_poly(const Coef &c) {
  return PK_CAT(PK_CAT(PELK_COEF(Coerce_from_), PELK_DMP(_)), _d)(c);
}

// "#modulo <...>" or "#coeffring modulo p".
inline void coefficient_header() {
  if constexpr (multi_modular)
    afficherHeader_VGF();
  else
    Output("%ccoeffring %codulo %u\n", '#', 'm', unsigned(MAGIC));
}

// The decimal number text in the build's ring, and a raw number opened by open ('<' or '{'); false
// when it lacks residues.
inline Token_value decimal_value(const char *text) { return PELK_COEF(String_to_)(text); }
inline bool raw_value(String_or_File &source, Token_value &value, int open) {
  return PELK_COEF(parse_raw_)(source, value, static_cast<char>(open));
}
// Residues that a raw number holds: one per prime of the ring.
inline unsigned raw_residue_count() { return multi_modular ? size_of_vectors : 1; }

} // namespace PELK_SERVER_NS
