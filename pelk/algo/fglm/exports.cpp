/*
 * Writes a change of ordering as text for outside tools, in two independent parts that both print
 * through Fortran. One multiplies each standard monomial of a basis by the last variable, reduces
 * the product and prints its coefficients as a matrix row, in Maple form or as assignments. The
 * other walks a quadratic system twice, first for constants and linear parts, then for quadratic
 * parts, and ends with the lexicographic result as coefficient rows. The matrix part sets the
 * globals ordering::un and ordering::old_base, so two runs must not overlap.
 */
#include "pelk/algo/fglm/exports.h"

#include <cstdint>
#include <vector>

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/VGF_io.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"

const char *tontl_script_path = "tontl.mpl";

namespace {

using A = api_DMP__BigDexp__VGF;
using Poly = sDMP__BigDexp__VGF;
using M = A::I::M;

// Each call allocates its own storage: add_VGF writes in place, so cells sharing one zero would
// change together.
VGF new_zero() {
  VGF z = new_Implement_VGF();
  set_ui_VGF(z, 0);
  return z;
}

// A path written between double quotes in a Maple script must not end the string or start a line.
void check_maple_path(const char *path) {
  if (path == nullptr)
    Fatal("Chemin absent pour le texte Maple\n");
  // The cast keeps bytes from 0x80 up out of the control range where char is signed, so accented
  // UTF-8 paths pass.
  for (const char *c = path; *c; ++c)
    if (*c == '"' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
      Fatal("Chemin inutilisable dans le texte Maple : caractere %d\n", static_cast<unsigned char>(*c));
}

void maple_end(const char *matrix_path) { Fortran << "]:\ntontl_matrix(A,pr,\"" << matrix_path << "\"):\n"; }

// An n x n matrix of new zeros and its row pointers.
struct Square {
  explicit Square(unsigned n) : n(n), cells(size_t{n} * n), rows(n) {
    for (unsigned i = 0; i < n; ++i)
      rows[i] = cells.data() + size_t{i} * n;
    clear();
  }
  void clear() {
    for (VGF &c : cells)
      c = new_zero();
  }
  void add(unsigned i, unsigned j, VGF w) { add_VGF(rows[i][j], rows[i][j], w); }
  unsigned n;
  std::vector<VGF> cells;
  // rows[i] points at cells[i * n], so cells must not be resized, and a copied Square would still
  // point into the first one.
  std::vector<VGF *> rows;
};

unsigned degree(Poly *t) { return M::degree(dmp::mono(t)); }

} // namespace

void generate_Mult_by_xn__BigDexp__VGF(sList_DMP__BigDexp__VGF *G, const char *matrix_path) {
  // Both paths are checked before the first output, so a rejected path leaves no half-written
  // script.
  check_maple_path(matrix_path);
  check_maple_path(tontl_script_path);
  G = A::hMonic_List_(G);
  if (!G)
    return;
  const unsigned n = M::nb_var();
  ordering::un = int(n) - 1;
  ordering::old_base = G;
  Poly *stair = A::trier_(irreductibles(), &A::comp_lex_);
  for (Poly *t = stair; t; t = t->next) {
    t->coef = new_Implement_VGF();
    set_ui_VGF(t->coef, 1);
  }
  Fortran << "#C stair: " << stair << "\n";
  const bool maple = want_Maple_output != 0;
  if (maple) {
    Fortran << "\nread(\"" << tontl_script_path << "\"):\n";
    // The prime definition goes to the result stream, not through Fortran; flushing first keeps
    // the read command ahead of it.
    Fortran.flush();
    defMaple_VGF("pr");
    Fortran << "\nA:="
            << "[";
  }
  if (!stair && maple)
    maple_end(matrix_path);
  std::vector<uint64_t> product(M::words() + 1);
  unsigned row = 1;
  for (Poly *m = stair; m; m = m->next, ++row) {
    Poly *x = ::X(1, ordering::un);
    M::mul(dmp::mono(x), dmp::mono(x), dmp::mono(m));
    x->coef = new_Implement_VGF();
    set_ui_VGF(x->coef, 1);
    VGF u{nullptr};
    Poly *nf = A::trier_(GC_normalForm__BigDexp__VGF_d(x, G, u), &A::comp_lex_);
    if (maple)
      Fortran << "[";
    // nf holds only standard monomials, in the same order as stair, so one cursor t is enough: it
    // moves on only at a match. For the basis x^2 - 3 in one variable the rows are 0,1 and 3,0.
    Poly *t = nf;
    unsigned column = 1;
    for (Poly *s = stair; s; s = s->next, ++column) {
      const bool has = t && M::eq(dmp::mono(t), dmp::mono(s));
      if (maple) {
        if (column > 1)
          Fortran << ",";
        if (has)
          fortran_pseudo_rational(Fortran, t->coef, u);
        else
          Fortran << "0";
      } else if (has) {
        Fortran << "  A[" << row << "," << column << "]:=";
        fortran_pseudo_rational(Fortran, t->coef, u);
        Fortran << ":\n";
      } else {
        Fortran << "  SET_ZERO(T[" << row << "][" << column << "]);\n";
      }
      if (has)
        t = t->next;
    }
    A::kill_all_(nf);
    if (maple) {
      Fortran << "]\n";
      if (m->next)
        Fortran << ",";
      else
        maple_end(matrix_path);
    }
  }
  A::kill_all_(stair);
  Fortran.flush();
}

void display_ntl_Mat(int n, VGF **rows) {
  Fortran << "[";
  for (int i = 0; i < n; ++i) {
    Fortran << "[";
    for (int j = 0; j < n; ++j) {
      if (j > 0)
        Fortran << " ";
      Fortran << rows[i][j];
    }
    Fortran << (i + 1 < n ? "] " : "]\n");
  }
  Fortran << "]\n";
}

void display_ntl_pol(sDMP__BigDexp__VGF *p, int d, unsigned n, unsigned k) {
  if (d < 0)
    Fatal("display_ntl_pol : degre %d negatif\n", d);
  std::vector<VGF> entry(size_t(d) + 1);
  for (VGF &e : entry)
    e = new_zero();
  VGF K{nullptr};
  if (k != 0) {
    K = new_Implement_VGF();
    // One subtraction reduces k, which is enough for k below twice each prime. With k = 7 and the
    // prime 7, K is 0 and the coefficient 4 of x_1 in x_0 - 3*x_1 is printed as 3.
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      K[i] = k >= VGF::_prime[i] ? k - VGF::_prime[i] : k;
  }
  for (Poly *t = p; t; t = t->next) {
    bool univariate = true;
    for (unsigned v = 0; v + 1 < n && univariate; ++v)
      univariate = M::get(dmp::mono(t), v) == 0;
    // Terms holding another variable, such as the leading x_i of x_i - g_i, are left out; a
    // constant passes and lands in entry 0.
    if (!univariate)
      continue;
    const unsigned e = M::get(dmp::mono(t), n - 1);
    if (e > unsigned(d))
      Fatal("display_ntl_pol : exposant %u superieur au degre %d\n", e, d);
    if (k == 0) {
      entry[e] = t->coef;
    } else {
      entry[e] = new_Implement_VGF();
      sub_VGF(entry[e], K, t->coef);
    }
  }
  Fortran << "[" << entry[0];
  for (int i = 1; i <= d; ++i)
    Fortran << " " << entry[size_t(i)];
  Fortran << "]\n";
}

void to_ntl_chg_order(unsigned k, sList_DMP__BigDexp__VGF *Q, sList_DMP__BigDexp__VGF *L) {
  const unsigned n = M::nb_var();
  if (!L)
    Fatal("to_ntl_chg_order : pas de polynome univarie\n");
  const unsigned q = A::size_List_(Q);
  if (q > n)
    Fatal("to_ntl_chg_order : %u polynomes pour %u lignes\n", q, n);
  Fortran << k << "\n" << k << "\n" << n << "\n";
  sList_DMP__BigDexp__VGF *last = L;
  while (last->next)
    last = last->next;
  // The first term of the last polynomial gives d; the others are printed up to d - 1, so they
  // need d of at least 1.
  const int d = last->poly ? int(degree(last->poly)) : 0;
  display_ntl_pol(last->poly, d, n, 0);

  sList_DMP__BigDexp__VGF *R = A::reverse_List_(Q);
  Square S(n);
  Fortran << "[";
  unsigned i = 0;
  for (sList_DMP__BigDexp__VGF *l = R; l; l = l->next, ++i) {
    Poly *t = l->poly;
    // Terms must come in falling degree: quadratic ones are skipped here, linear ones fill row i,
    // and what is left must be the constant, so a cubic term is fatal.
    while (t && degree(t) == 2)
      t = t->next;
    for (; t && degree(t) == 1; t = t->next) {
      unsigned v = 0;
      while (v < n && M::get(dmp::mono(t), v) != 1)
        ++v;
      if (v == n)
        Fatal("Erreur impossible dans fill_row\n");
      S.add(i, v, t->coef);
    }
    if (t && degree(t) != 0)
      Fatal("Erreur impossible dans fill_row\n");
    if (i > 0)
      Fortran << " ";
    Fortran << (t ? t->coef : new_zero());
  }
  Fortran << "]\n";
  display_ntl_Mat(int(n), S.rows.data());

  for (sList_DMP__BigDexp__VGF *l = R; l; l = l->next) {
    S.clear();
    for (Poly *t = l->poly; t && degree(t) == 2; t = t->next) {
      int a = -1, b = -1;
      bool square = false;
      for (unsigned v = 0; v < n; ++v) {
        const unsigned e = M::get(dmp::mono(t), v);
        if (e == 2)
          square = true, a = int(v);
        else if (e == 1)
          (a < 0 ? a : b) = int(v);
      }
      if (square) {
        S.add(unsigned(a), unsigned(a), t->coef);
      } else if (a >= 0 && b >= 0) {
        // A mixed coefficient goes whole into both symmetric places, a square once: x_0^2 +
        // 3*x_0*x_1 gives the rows 1 3 and 3 0.
        S.add(unsigned(a), unsigned(b), t->coef);
        S.add(unsigned(b), unsigned(a), t->coef);
      } else {
        Fatal("Erreur impossible dans fill_matrix\n");
      }
    }
    display_ntl_Mat(int(n), S.rows.data());
  }
  A::free_all_List_(R);

  for (sList_DMP__BigDexp__VGF *l = L; l != last; l = l->next)
    display_ntl_pol(l->poly, d - 1, n, k);
  Fortran << "[0 1]\n";
  Fortran.flush();
}
