/*
 * Decides from leading monomials alone whether a basis has finitely many standard monomials, then
 * enumerates them and converts single monomials to the lexicographic representation. A single walk
 * over the leading monomials backs both dimension tests and the guard in front of the enumeration.
 * The enumeration takes its basis from the shared old_base pointer, not from an argument, so a
 * caller must set that pointer first. It stays set afterwards and refers to the caller's list
 * without owning it.
 */
#include "pelk/algo/ordering/staircase.h"

#include <vector>

#include "pelk/algo/ordering/blocks.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/BigLexp.h"
#include "pelk/runtime/dmp/analysis_impl.h"
#include "pelk/runtime/messages.h"

namespace {

using A = api_DMP__BigDexp__VGF;
using L = api_DMP__BigLexp__VGF;
using I = A::I;
using M = I::M;

// What a walk over the leading monomials of G finds: a leading monomial 1, or how many distinct
// variables have a pure power, stopping once every variable has one.
struct Walk {
  bool constant = false;
  unsigned powers = 0;
};

Walk walk(sList_DMP__BigDexp__VGF *G) {
  const unsigned n = Nombre_variables_BigDexp();
  std::vector<char> seen(n, 0);
  Walk w;
  for (auto *l = G; l && w.powers < n; l = l->next) {
    if (!l->poly)
      continue;
    const uint64_t *h = dmp::mono(l->poly);
    if (M::is_one(h)) {
      w.constant = true;
      return w;
    }
    int v = -1;
    unsigned used = 0;
    // Two nonzero exponents already rule out a pure power, so the scan stops there. With n = 3,
    // x0^2*x2 ends with used = 2 and is skipped, while x1^4 ends with used = 1 and v = 1; a later
    // x1^6 finds seen[1] set and is not counted again.
    for (unsigned x = 0; x < n && used < 2; ++x)
      if (M::get(h, x)) {
        v = int(x);
        ++used;
      }
    if (used == 1 && !seen[unsigned(v)]) {
      seen[unsigned(v)] = 1;
      ++w.powers;
    }
  }
  return w;
}

} // namespace

namespace ordering {

// A reference to the runtime's own variable, so assigning here changes what the runtime namespace
// sees.
sList_DMP__BigDexp__VGF *&old_base = pelk_DMP__BigDexp__VGF::old_base;
int un = 0;

int pure_powers(sList_DMP__BigDexp__VGF *G) {
  const Walk w = walk(G);
  // The constant case is tested first because the walk returns on it with powers possibly below n,
  // which would otherwise read as -1.
  return w.constant ? 0 : w.powers == Nombre_variables_BigDexp() ? 1 : -1;
}

} // namespace ordering

sDMP__BigDexp__VGF *irreductibles() {
  if (!ordering::old_base)
    return nullptr;
  // A result of 0 passes: 1 divides every monomial, so the staircase is finite.
  if (ordering::pure_powers(ordering::old_base) < 0)
    Fatal("irreductibles: la base n'est pas de dimension 0, son escalier est infini\n");
  // The enumeration reads leading monomials from the first cell: these bases carry no header cell.
  int &headed = pelk_DMP__BigDexp__VGF::have_sentinelle;
  const int saved = headed;
  headed = 0;
  sDMP__BigDexp__VGF *s =
      dmp::analysis::enumerate<I>(ordering::old_base, int(Nombre_variables_BigDexp()) - 1, false,
                                  [](const uint64_t *h, const uint64_t *m) { return M::divides(h, m); });
  // The flag is global to the runtime, so the caller's setting must come back before returning.
  headed = saved;
  return s;
}

sList_DMP__BigDexp__VGF *staircase__BigDexp__VGF(sList_DMP__BigDexp__VGF *G) {
  A::hMonic_List_(G);
  if (!G)
    return nullptr;
  const unsigned n = Nombre_variables_BigDexp();
  if (n == 1) {
    Warning("Les variables ne sont pas specifiees !\n");
    return nullptr;
  }
  ordering::old_base = G;
  ordering::un = int(n) - 1;
  sDMP__BigDexp__VGF *s = A::trier_(irreductibles(), &A::comp_);
  sList_DMP__BigDexp__VGF *list = nullptr;
  while (s) {
    sDMP__BigDexp__VGF *t = s;
    s = s->next;
    // The cell is cut from the chain to become a one-term polynomial, so its successor is saved
    // first. Prepending reverses the sorted chain.
    t->next = nullptr;
    t->coef = I::C::one();
    list = A::cons_List_(t, list);
  }
  return list;
}

int is_dim0_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G) {
  Output("Calcul de la dimension du systeme a %d element(s)\n", int(A::size_List_(G)));
  const Walk w = walk(G);
  if (w.constant) {
    Output("Le systeme n'a pas de solution\n");
    return 1;
  }
  const unsigned n = Nombre_variables_BigDexp();
  if (w.powers < n) {
    Output("Le systeme n'est pas de dimension 0\ncodim systeme = %d\n", int(n - w.powers));
    return 0;
  }
  Output("Le systeme est de dimension 0");
  ordering::old_base = G;
  sDMP__BigDexp__VGF *s = irreductibles();
  Output(", il y a %d solution(s)\n", int(A::size_(s)));
  A::free_all_(s);
  return 1;
}

int dimension0_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(sList_DMP__BigDexp__VGF *G) {
  // A basis containing a constant gives 0 and so counts as zero-dimensional, as in the verbose
  // test.
  return ordering::pure_powers(G) >= 0;
}

sDMP__BigDexp__VGF *X(int e, int v) {
  sDMP__BigDexp__VGF *t = A::new_();
  // Resets every exponent before one is set.
  M::one(dmp::mono(t));
  M::set(dmp::mono(t), unsigned(e), unsigned(v));
  t->next = nullptr;
  return t;
}

sDMP__BigLexp__VGF *Y(int e, int v, VGF w) {
  sDMP__BigLexp__VGF *p = L::Coerce_from_VGF__d(w);
  ranger_BigLexp(dmp::mono(p), e, unsigned(v));
  return p;
}

sDMP__BigLexp__VGF *transform(sDMP__BigDexp__VGF *m) {
  sDMP__BigLexp__VGF *p = L::Coerce_from_VGF__d(L::I::C::one());
  for (int v = int(Nombre_variables_BigDexp()) - 1; v >= 0; --v)
    ranger_BigLexp(dmp::mono(p), int(M::get(dmp::mono(m), unsigned(v))), unsigned(v));
  return p;
}

void init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF() {
  L::init_();
  init_Objet_Bloc();
  init_List_Bloc();
}

void set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(unsigned n, unsigned block, unsigned extra) {
  L::set_(n, block, extra);
}
