// Names, printers and channel forms of the three monomial types. The per-type functions carry the
// system's names; each is a thin instance of one template below.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/policies.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/utilities.h"

// Per type T in BigDexp, BigLexp, DRLDRL (the name shown by the printers is variable i's as
// affiche_variable_T gives it):
//   affiche_variable_T(i, buffer): global_List_variables[i] when that table is set, else the type's
//     own name when set, else 'a'+i (at most 9 variables) or "x<i+1>" written into buffer (16 bytes).
//   fortran_T, tex_T, dravo_T, zpretty_T, zprint_T, fsee_T, rawOutput_T: one monomial.
//   afficherName_T, afficherHeader_T, info_T, display_list_of_vars_T, assign_list_of_vars_T,
//   out_dravo_txt_T, Hash_domain_T: the variables.
//   out_domain_protocol_T, out_liste_T, out_protocol_T, out_T: channel forms.
#define PELK_MONOMIAL_IO(T)                                                                                  \
  const char *affiche_variable_##T(unsigned i, char *buffer);                                                \
  void fortran_##T(Fortran_Print p, const uint64_t *m);                                                      \
  void fsee_##T(const uint64_t *m);                                                                          \
  void tex_##T(Tex_Print p, const uint64_t *m);                                                              \
  void dravo_##T(Fortran_Print p, const uint64_t *m);                                                        \
  void zpretty_##T(Basic_Print p, const uint64_t *m);                                                        \
  void zprint_##T(const uint64_t *m);                                                                        \
  void rawOutput_##T(const uint64_t *m);                                                                     \
  void afficherName_##T();                                                                                   \
  void afficherHeader_##T(Boolean);                                                                          \
  void info_##T();                                                                                           \
  void display_list_of_vars_##T();                                                                           \
  void assign_list_of_vars_##T();                                                                            \
  void out_dravo_txt_##T(Fortran_Print p);                                                                   \
  uint32_t Hash_domain_##T(uint32_t seed);                                                                   \
  void out_domain_protocol_##T(BUS &bus);                                                                    \
  void out_liste_##T(BUS &bus);                                                                              \
  void out_protocol_##T(BUS &bus, const uint64_t *m, Boolean drop_last);                                     \
  void out_##T(BUS &bus, const uint64_t *m);
// Each expansion only declares. PELK_MONOMIAL_IO_DEFINITIONS supplies the bodies except those of
// zprint_T, afficherName_T, out_dravo_txt_T and out_domain_protocol_T, which it leaves to be
// written for each type, usually over the templates below.
PELK_MONOMIAL_IO(BigDexp)
PELK_MONOMIAL_IO(BigLexp)
PELK_MONOMIAL_IO(DRLDRL)
#undef PELK_MONOMIAL_IO

namespace monomial_io {

// The result may point into buffer, so it holds only until the next call with the same buffer; the
// loops below use each name before asking for another.
template <class P> const char *variable_name(char *const *table, unsigned i, char *buffer) {
  // A null entry in the global table is not an error: that variable alone falls back to the type's
  // own table.
  if (global_List_variables != nullptr && global_List_variables[i] != nullptr)
    return global_List_variables[i];
  if (table[i] != nullptr)
    return table[i];
  // The style follows the total count, not i, so generated names never mix: with 9 variables i = 8
  // gives "i", with 10 variables i = 0 gives "x1" and i = 9 gives "x10". At the limit of 2000
  // variables "x2000" still fits the 16 bytes.
  if (P::nb_var() <= 9)
    std::snprintf(buffer, 16, "%c", static_cast<char>('a' + i));
  else
    std::snprintf(buffer, 16, "x%u", i + 1);
  return buffer;
}

// Names "?" and "@" mark variables left out of the lists made by names and assign. The monomial
// printers and hash_domain do not apply this test, so such a name still appears in a monomial and
// still counts in the hash.
inline bool visible(const char *name) { return std::strcmp(name, "?") != 0 && std::strcmp(name, "@") != 0; }

// The factors with nonzero exponent in variable order, joined by sep; "^e" after the name unless
// e is 1 (TeX: "^{e}").
template <class P, class Printer>
void factors(Printer p, char *const *table, const uint64_t *m, const char *sep, bool tex) {
  char buffer[16];
  bool first = true;
  // A monomial with all exponents 0 writes nothing here, not even "1"; zpretty treats that case
  // separately.
  for (unsigned i = 0; i < P::nb_var(); ++i) {
    const unsigned e = P::get(m, i);
    if (e == 0)
      continue;
    // The separator depends on a factor having been written, not on i: exponents (0,2,1) with
    // names a, b, c and sep "*" give "b^2*c", with no leading "*".
    if (!first)
      p << sep;
    first = false;
    p << variable_name<P>(table, i, buffer);
    if (e != 1) {
      // TeX raises only the next token, so the braces keep an exponent such as 12 whole.
      if (tex)
        p << "^"
          << "{" << e << "}";
      else
        p << "^" << e;
    }
  }
}

// The letter 'a'+i, then the exponent unless it is 1, for every nonzero exponent.
template <class P> void dravo(Fortran_Print p, const uint64_t *m) {
  // The name tables are not consulted: exponents (2,0,1) give "a2c" whatever the variables are
  // called. These are the letters dravo_txt declares in its N list, so the two must change
  // together.
  for (unsigned i = 0; i < P::nb_var(); ++i)
    if (const unsigned e = P::get(m, i); e != 0) {
      p << static_cast<char>('a' + i);
      if (e != 1)
        p << e;
    }
}

template <class P> void zpretty(Basic_Print p, char *const *table, const uint64_t *m) {
  // The unit is tested first because the loop below skips zero exponents and would print nothing
  // for it.
  if (P::is_one(m)) {
    p << "1";
    return;
  }
  char buffer[16];
  for (unsigned i = 0; i < P::nb_var(); ++i)
    if (const unsigned e = P::get(m, i); e != 0) {
      p << variable_name<P>(table, i, buffer);
      // Called for exponent 1 too, so whether a 1 is shown is decided in pretty_exp. It receives
      // the exponent but not p.
      pretty_exp(static_cast<int>(e));
    }
}

// "[" the exponents from the last variable down, separated by ",", "]".
template <class P> void zprint_exponents(const uint64_t *m) {
  Pretty << "[";
  // The test comes before the decrement, so the body sees n-1 down to 0 and the unsigned index is
  // never used after wrapping. Exponents (3,0,2) give "[2,0,3]", and no variables give "[]".
  for (unsigned i = P::nb_var(); i-- > 0;) {
    Pretty << P::get(m, i);
    if (i > 0)
      Pretty << ",";
  }
  Pretty << "]";
}

// Unlike factors, this form keeps an exponent of 1 and puts nothing between factors: exponents
// (1,0,2) with names a, b, c give "<a^1c^2>", and the unit gives "<>".
template <class P> void raw_output(char *const *table, const uint64_t *m) {
  char buffer[16];
  Output("<");
  for (unsigned i = 0; i < P::nb_var(); ++i)
    if (const unsigned e = P::get(m, i); e != 0)
      Output("%s^%u", variable_name<P>(table, i, buffer), e);
  Output(">");
}

// The visible names from variable `from` on, separated by ",", through the writer (Output or Stderr).
template <class P, class Writer> void names(char *const *table, unsigned from, Writer writer) {
  // One buffer serves all the names, so the writer has to consume each name before it returns, as
  // a formatted print does.
  char buffer[16];
  bool first = true;
  for (unsigned i = from; i < P::nb_var(); ++i) {
    const char *name = variable_name<P>(table, i, buffer);
    if (!visible(name))
      continue;
    // The name is passed as an argument and never as the format, so a "%" in it is printed as it
    // stands. Because first is cleared only after a visible name, the names "?", x, y give "x,y"
    // without a leading comma.
    writer(first ? "%s" : ",%s", name);
    first = false;
  }
}

// The writer alone decides the destination: afficherHeader_T passes Output for the log and info_T
// passes Stderr. When no name is visible the brackets are still written, as "#vars []".
template <class P, class Writer> void header(char *const *table, unsigned from, Writer writer) {
  writer("#vars [");
  names<P>(table, from, writer);
  writer("]\n\n");
}

// Writes one line for each visible variable from `from` on, such as "x1:=Var(x1);", with the same
// name on both sides.
template <class P> void assign(char *const *table, unsigned from) {
  char buffer[16];
  for (unsigned i = from; i < P::nb_var(); ++i)
    if (const char *name = variable_name<P>(table, i, buffer); visible(name))
      Output("%s:=Var(%s);\n", name, name);
}

// The Dravo declaration block; the " {V, ...}" line only where the type has it.
template <class P> void dravo_txt(Fortran_Print p, bool with_v) {
  const unsigned n = P::nb_var();
  // Writes n ones and closes the list: n = 3 gives "1, 1, 1}},". The last entry is written outside
  // the loop so that no comma follows it, which means the block presumes at least one variable.
  const auto ones = [&] {
    for (unsigned i = 0; i + 1 < n; ++i)
      p << "1, ";
    p << "1}},\n";
  };
  // For n = 2 without the V line the lines are "{", " 2,", " {C, {1, 1}},", " {N, {a, b}}" and
  // "}".
  p << "{\n " << n << ",\n {C, {";
  ones();
  if (with_v) {
    p << " {V, {";
    ones();
  }
  p << " {N, {";
  for (unsigned i = 0; i + 1 < n; ++i)
    p << static_cast<char>('a' + i) << ", ";
  p << static_cast<char>('a' + n - 1) << "}}\n"
    << "}\n";
}

// The name hashes are added, with unsigned wraparound, so the order of the variables does not
// affect the result: a, b and b, a hash alike. The remainder is taken once at the end, which keeps
// the result below 16777213. When `from` is past the last variable only the seed is reduced.
template <class P> uint32_t hash_domain(char *const *table, unsigned from, uint32_t seed) {
  char buffer[16];
  uint32_t h = seed;
  for (unsigned i = from; i < P::nb_var(); ++i)
    h += Hash_String(variable_name<P>(table, i, buffer));
  return h % 16777213u;
}

// Sends the tag, then one atom per variable in index order, hidden names included. No count is
// sent here; out_liste_T sends the domain protocol before calling this.
template <class P> void out_liste(BUS &bus, char *const *table) {
  bus << MSG_PELK_RMT_LIST_VARIABLES;
  char buffer[16];
  // The type's own name comes first here, whereas variable_name prefers global_List_variables;
  // that table is reached only for variables without a name of their own.
  for (unsigned i = 0; i < P::nb_var(); ++i)
    bus.out_Atome(table[i] != nullptr ? table[i] : variable_name<P>(table, i, buffer), 0);
}

// The exponents of the first `count` variables as 16-bit words.
template <class P> void out_exponents(BUS &bus, const uint64_t *m, unsigned count) {
  // The array holds max_nb_var entries, so count must not exceed 2000. Each exponent is narrowed
  // to 16 bits, so only values up to 65535 are sent unchanged.
  uint16_t e[monomial_common::max_nb_var];
  for (unsigned i = 0; i < count; ++i)
    e[i] = static_cast<uint16_t>(P::get(m, i));
  // The length is two per exponent, the size in bytes of the 16-bit words: 3 variables give 6.
  bus.ecrires(e, static_cast<int>(2 * count));
}

// Sends a tag before the exponents, whereas out_T sends the exponents alone, so a receiver must
// know which of the two forms is coming.
template <class P> void out_protocol(BUS &bus, const uint64_t *m, Boolean drop_last) {
  bus << MSG_PELK_DIRPCAT;
  const unsigned n = P::nb_var();
  // With drop_last, 4 variables send the exponents of variables 0 to 2. The n > 0 test keeps the
  // unsigned n - 1 from wrapping when there are no variables.
  out_exponents<P>(bus, m, drop_last && n > 0 ? n - 1 : n);
}

} // namespace monomial_io

// The names, printers and channel forms every type T defines the same way; HEADER_FROM and LIST_FROM
// are the first variables the headers and the name lists (and the domain hash) show.
#define PELK_MONOMIAL_IO_DEFINITIONS(T, HEADER_FROM, LIST_FROM)                                              \
  const char *affiche_variable_##T(unsigned i, char *buffer) {                                               \
    return monomial_io::variable_name<T##Policy>(Liste_variables_##T, i, buffer);                            \
  }                                                                                                          \
  void fortran_##T(Fortran_Print p, const uint64_t *m) {                                                     \
    monomial_io::factors<T##Policy>(p, Liste_variables_##T, m, "*", false);                                  \
  }                                                                                                          \
  void fsee_##T(const uint64_t *m) {                                                                         \
    fortran_##T(Fortran, m);                                                                                 \
    Fortran << "\n";                                                                                         \
  }                                                                                                          \
  void tex_##T(Tex_Print p, const uint64_t *m) {                                                             \
    monomial_io::factors<T##Policy>(p, Liste_variables_##T, m, "\\,", true);                                 \
  }                                                                                                          \
  void dravo_##T(Fortran_Print p, const uint64_t *m) { monomial_io::dravo<T##Policy>(p, m); }                \
  void zpretty_##T(Basic_Print p, const uint64_t *m) {                                                       \
    monomial_io::zpretty<T##Policy>(p, Liste_variables_##T, m);                                              \
  }                                                                                                          \
  void rawOutput_##T(const uint64_t *m) { monomial_io::raw_output<T##Policy>(Liste_variables_##T, m); }      \
  void afficherHeader_##T(Boolean) {                                                                         \
    monomial_io::header<T##Policy>(Liste_variables_##T, HEADER_FROM, Output);                                \
  }                                                                                                          \
  void info_##T() { monomial_io::header<T##Policy>(Liste_variables_##T, HEADER_FROM, Stderr); }              \
  void display_list_of_vars_##T() { monomial_io::names<T##Policy>(Liste_variables_##T, LIST_FROM, Output); } \
  void assign_list_of_vars_##T() { monomial_io::assign<T##Policy>(Liste_variables_##T, LIST_FROM); }         \
  uint32_t Hash_domain_##T(uint32_t seed) {                                                                  \
    return monomial_io::hash_domain<T##Policy>(Liste_variables_##T, LIST_FROM, seed);                        \
  }                                                                                                          \
  void out_liste_##T(BUS &bus) {                                                                             \
    out_domain_protocol_##T(bus);                                                                            \
    monomial_io::out_liste<T##Policy>(bus, Liste_variables_##T);                                             \
  }                                                                                                          \
  void out_protocol_##T(BUS &bus, const uint64_t *m, Boolean drop_last) {                                    \
    monomial_io::out_protocol<T##Policy>(bus, m, drop_last);                                                 \
  }                                                                                                          \
  void out_##T(BUS &bus, const uint64_t *m) {                                                                \
    monomial_io::out_exponents<T##Policy>(bus, m, internal_nb_var_##T);                                      \
  }
