// Buchberger's algorithm under the sugar strategy, generic over an instantiation I of the
// distributed polynomial (pelk/runtime/dmp): sugared polynomials, critical pairs with their pool
// and the Gebauer-Moeller criteria, the reduction steps and the inter-reduction, and the
// algorithm itself with its history files. Bodies in sugar/sugar_impl.h, instantiated once per
// build by its SUGAR__DMP__M__C.cpp; the named interface comes from sugar/names.h.
//
// A sugared polynomial is a head term cell (link_one_) whose statistics record holds the sugar in
// its first 32 bits; the head's link is the polynomial's body. Basis lists, reducer lists and pairs
// hold sugared polynomials; an empty body stands for zero.
#pragma once

#include <cstdint>

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/dmp/dmp.h"
#include "pelk/runtime/printers.h"

class BUS;
class RCBUS;
class WCBUS;

namespace sugar {

// One critical pair. The lcm of the two leading monomials follows the record in the monomial
// layout of the build, so a record is sizeof(Pair) + 8 * M::words() bytes.
template <class I> struct Pair {
  using Inst = I;
  static constexpr dmp::Kind kind = dmp::Kind::Extern;
  uint32_t sugar;
  dmp::Term<I> *i; // the older polynomial
  dmp::Term<I> *j; // the newer polynomial, whose admission made the pair
  uint64_t word;
  Pair *next;

  static inline dmp::PoolState<Pair> state;
  static inline unsigned last_Objet = 0;
  static dmp::PoolState<Pair> &pool_state() { return state; }
  static unsigned pool_stride() { return unsigned(sizeof(Pair)) + 8 * I::M::words(); }
  static unsigned &pool_words() { return last_Objet; }
  static const char *const pool_name;
};

template <class I> inline uint64_t *lcm(Pair<I> *p) { return reinterpret_cast<uint64_t *>(p + 1); }

// The polynomial's named interface (api_DMP__M__C) of instantiation I; given by each build header.
template <class I> struct Api;

// How a run of the algorithm ended.
enum class Ending { finished, interrupted };

template <class I> struct Sugar {
  using T = dmp::Term<I>;
  using L = dmp::ListNode<I>;
  using P = Pair<I>;
  using M = typename I::M;
  using C = typename I::C;
  using Word = typename M::Word;
  using Coef = typename C::Coef;

  // ---- Sugared polynomials ----
  static unsigned sugar(T *h) { return static_cast<uint32_t>(h->stats->info[0]); }
  static void set_sugar(T *h, unsigned s) {
    h->stats->info[0] = (h->stats->info[0] & ~uint64_t(0xffffffffu)) | s;
  }
  // A new head in front of p (sugar unset).
  static T *wrap(T *p);
  // The body; the head goes back to its pool (its statistics record stays taken).
  static T *strip(T *h);
  // strip on every node, in place.
  static L *strip_List(L *l);

  // ---- Pairs and criteria ----
  static P *make(T *i, T *j, unsigned s);
  static int comp(P *a, P *b);
  static bool critB(const Word *t, const Word *lcm, const Word *ti, const Word *tj);
  static P *critBonD(const Word *t, P *pairs);
  static bool critT(P *p);
  static P *critMonD1(const Word *m, P *pairs);
  static P *critMTonD1(P *pairs);
  static P *updatD(P *fresh, P *old);
  static L *updatF(T *h, unsigned s, L *basis);
  static int lepol(T *p);
  static P *copy(P *p);
  static P *copy_one(P *p);
  static Fortran_Print print(Fortran_Print o, P *p);
  static Basic_Print print(Basic_Print o, P *p);
  static Fortran_Print pseudo_list(Fortran_Print o, P *p);
  static void prinp(T *ci, int tci, T *cj, int tcj, T *c, int tc, T *rc, int trc, int tF, int tD);

  // ---- Reductions ----
  static T *find_appropriate(const Word *m, L *R);
  static T *find_appropriate(T *p, L *R);
  static T *redPo_sugar(T *h, L *R);
  static T *redPo_sugar_nomonic(T *h, L *R);
  static T *redPo1(T *p, L *R);
  static T *redPo2(T *p, L *R);
  static T *redPo3(T *p, L *R);
  static T *credPol(T *h, L *R);
  static T *credPol_nonmonic(T *h, L *R);
  static T *pseudo_credPol(T *h, L *R);
  static T *hMonic(T *h);
  static L *minGbasis(L *l);
  static L *minGbasis_SUGAR(L *l);

  // ---- The algorithm ----
  static L *gbasis(L *list, int info1, int info2, BUS *bus, Ending *ending);
  static L *Gbasis(L *list, int info1, int info2, BUS *bus, Ending *ending);
  static L *gbasis(L *list, int info1, int info2, BUS *bus) {
    return gbasis(list, info1, info2, bus, nullptr);
  }
  static L *gbasis(L *list, int info1, int info2, BUS *bus, Ending &ending) {
    return gbasis(list, info1, info2, bus, &ending);
  }
  static L *Gbasis(L *list, int info1, int info2, BUS *bus) {
    return Gbasis(list, info1, info2, bus, nullptr);
  }
  static L *Gbasis(L *list, int info1, int info2, BUS *bus, Ending &ending) {
    return Gbasis(list, info1, info2, bus, &ending);
  }
  static void init();
  static void set(unsigned n, unsigned m, unsigned k);
  static void close_history();
  static void inter_info();

  // ---- Package state ----
  static inline const char *info_string = nullptr;
  static inline volatile int want_show_info = 0;
  static inline RCBUS *hist_read = nullptr;
  static inline WCBUS *hist_write = nullptr;
  static inline int hist_read_EOF = 1;
  static inline char symbol_nil_syz = '*';
  static inline T *sentinelle_pol = nullptr;
  static inline int dim_of_basis = -1;
  static inline void (*handler)(void) = &Sugar::inter_info;
  static inline int deja_depasse_capacite = 0;
  static inline bool initialised = false;
};

} // namespace sugar
