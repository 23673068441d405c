// The classic change of ordering against Singular's lexicographic bases, prime by prime, and its
// Maple and NTL exports against golden texts.
#include "pelk/algo/fglm/classic.h"
#include "pelk/algo/fglm/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "tests/pelk/runtime/runtime_support.h"
#include "tests/pelk/runtime/runtime_test.h"
#include "tests/pelk/support/dmp_support.h"

namespace {

using runtime_test::MemStream;
using A = api_DMP__BigDexp__VGF;
using Lx = api_DMP__BigLexp__VGF;

// A term: one residue per prime, then the exponents.
struct Term {
  std::vector<uint32_t> residues;
  std::vector<unsigned> exps;
};
using Poly = std::vector<Term>;

class Packages : public testing::Test {
protected:
  void SetUp() override {
    saved_hook_ = Pelk_int_Pelk_malloc;
    Pelk_int_Pelk_malloc = dmp_support::keeping_malloc;
    saved_ = {want_quiet, want_pipe, want_pipe2, want_qhomogene, want_Maple_output};
    want_quiet = 1;
    want_pipe = 1;
    want_pipe2 = 0;
    want_qhomogene = 0;
    saved_size_ = size_of_vectors;
    saved_fortran_ = Fortran.stream;
    A::init_();
    init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  }
  void TearDown() override {
    Pelk_int_Pelk_malloc = saved_hook_;
    want_quiet = saved_[0];
    want_pipe = saved_[1];
    want_pipe2 = saved_[2];
    want_qhomogene = saved_[3];
    want_Maple_output = saved_[4];
    Fortran.stream = saved_fortran_;
    set_VGF(saved_size_);
  }
  void setup(unsigned nvars, std::vector<uint32_t> primes) {
    primes_ = primes;
    set_VGF(uint32_t(primes_.size()), primes_.data());
    A::set_(nvars, 0, 0);
    set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(nvars);
  }
  // Terms in any order; a residue list of one entry is used for every prime.
  static sDMP__BigDexp__VGF *poly(const Poly &p) {
    sDMP__BigDexp__VGF *r = nullptr;
    for (const Term &t : p) {
      std::vector<uint16_t> e(t.exps.begin(), t.exps.end());
      std::vector<uint32_t> c(size_of_vectors, t.residues[0]);
      for (size_t j = 0; j < t.residues.size() && j < c.size(); ++j)
        c[j] = t.residues[j];
      r = A::add__dd(r, A::monom_raw_(e.data(), c.data(), size_of_vectors));
    }
    return r;
  }
  // The list in the given order.
  static sList_DMP__BigDexp__VGF *list(const std::vector<sDMP__BigDexp__VGF *> &ps) {
    sList_DMP__BigDexp__VGF *l = nullptr;
    for (size_t i = ps.size(); i-- > 0;)
      l = A::cons_List_(ps[i], l);
    return l;
  }
  // The polynomial modulo prime j as "c e..; c e..", terms in the list's order, zero residues left out.
  static std::string text(sDMP__BigLexp__VGF *p, uint32_t j) {
    std::string s;
    const unsigned n = Lx::I::M::nb_var();
    for (; p; p = p->next) {
      if (p->coef[j] == 0)
        continue;
      if (!s.empty())
        s += " ; ";
      s += std::to_string(p->coef[j]);
      for (unsigned v = 0; v < n; ++v)
        s += " " + std::to_string(Lx::I::M::get(dmp::mono(p), v));
    }
    return s;
  }

  std::vector<uint32_t> primes_;

private:
  Pelk_malloc_function saved_hook_ = nullptr;
  std::vector<int> saved_;
  uint32_t saved_size_ = 1;
  FILE *saved_fortran_ = nullptr;
};

// ---- Singular's bases ----

// One system of lex.txt: per prime, the reduced degree-order basis and the lexicographic basis.
struct Fixture {
  std::string name;
  unsigned nvars = 0;
  std::vector<uint32_t> primes;
  std::vector<std::vector<std::string>> drl, lex; // per prime, one line per polynomial
};

std::vector<Fixture> load_fixtures() {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of('/')) + "/fixtures/fglm/lex.txt");
  std::vector<Fixture> all;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "system") {
      all.emplace_back();
      words >> all.back().name >> all.back().nvars;
    } else if (tag == "prime") {
      uint32_t p;
      words >> p;
      all.back().primes.push_back(p);
      all.back().drl.emplace_back();
      all.back().lex.emplace_back();
    } else if (tag == "drl" || tag == "lex") {
      (tag == "drl" ? all.back().drl : all.back().lex).back().push_back(line.substr(4));
    }
  }
  return all;
}

// "c e.. ; c e.." into (exponents, residue) pairs.
std::vector<std::pair<std::vector<unsigned>, uint32_t>> terms_of(const std::string &line, unsigned n) {
  std::vector<std::pair<std::vector<unsigned>, uint32_t>> r;
  std::istringstream in(line);
  for (;;) {
    uint32_t c;
    if (!(in >> c))
      break;
    std::vector<unsigned> e(n);
    for (unsigned &x : e)
      in >> x;
    r.emplace_back(e, c);
    std::string semicolon;
    in >> semicolon;
  }
  return r;
}

class ClassicFGLM : public Packages {
protected:
  // The degree-order basis as one VGF basis: polynomial i gathers line i of every prime, a monomial
  // missing at some prime having residue 0 there.
  sList_DMP__BigDexp__VGF *input(const Fixture &f) {
    setup(f.nvars, f.primes);
    std::vector<sDMP__BigDexp__VGF *> ps;
    for (size_t i = 0; i < f.drl[0].size(); ++i) {
      std::map<std::vector<unsigned>, std::vector<uint32_t>> merged;
      for (size_t j = 0; j < f.primes.size(); ++j)
        for (auto &[e, c] : terms_of(f.drl[j][i], f.nvars)) {
          auto &r = merged[e];
          r.resize(f.primes.size(), 0);
          r[j] = c;
        }
      Poly p;
      for (auto &[e, r] : merged)
        p.push_back({r, e});
      ps.push_back(poly(p));
    }
    return list(ps);
  }
  // Singular's lexicographic basis at prime j against ours, as sets of polynomials.
  void expect_same(const Fixture &f, sList_DMP__BigLexp__VGF *result, size_t j) {
    std::set<std::string> ours, theirs(f.lex[j].begin(), f.lex[j].end());
    size_t count = 0;
    for (auto *l = result; l; l = l->next, ++count)
      ours.insert(text(l->poly, uint32_t(j)));
    EXPECT_EQ(count, f.lex[j].size());
    EXPECT_EQ(ours, theirs);
  }
};

TEST_F(ClassicFGLM, MatchesSingularModuloEachPrime) {
  const std::vector<Fixture> fixtures = load_fixtures();
  ASSERT_EQ(fixtures.size(), 4u);
  for (const Fixture &f : fixtures) {
    SCOPED_TRACE(f.name);
    sList_DMP__BigLexp__VGF *r = degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(input(f));
    for (size_t j = 0; j < f.primes.size(); ++j) {
      SCOPED_TRACE(f.primes[j]);
      expect_same(f, r, j);
    }
    Lx::kill_all_List_(r);
  }
}

// With first_pol only the first stage runs: its one polynomial is the minimal polynomial of the last
// variable, and the stage marks stop at the last variable.
TEST_F(ClassicFGLM, FirstPolynomialOnlyIsTheMinimalPolynomialOfTheLastVariable) {
  for (const Fixture &f : load_fixtures()) {
    SCOPED_TRACE(f.name);
    want_quiet = 0;
    sDMP__BigLexp__VGF *p = nullptr;
    const std::string log = capture_log(
        [&] { p = first_pol_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(input(f)); });
    want_quiet = 1;
    ASSERT_NE(p, nullptr);
    EXPECT_NE(log.find("|x" + std::to_string(f.nvars - 1) + "|\n\nEnd of FGLM I computation ("),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("|x" + std::to_string(f.nvars - 2) + "|"), std::string::npos) << log;
    for (size_t j = 0; j < f.primes.size(); ++j) {
      // Singular's univariate element: its leading monomial is a power of the last variable.
      std::string univariate;
      for (const std::string &line : f.lex[j]) {
        auto t = terms_of(line, f.nvars);
        if (std::count(t[0].first.begin(), t[0].first.end() - 1, 0u) == long(f.nvars - 1))
          univariate = line;
      }
      EXPECT_EQ(text(p, uint32_t(j)), univariate) << f.primes[j];
    }
    Lx::kill_all_(p);
  }
}

TEST_F(ClassicFGLM, StageMarksAndTimingLine) {
  const Fixture f = load_fixtures()[1];
  want_quiet = 0;
  sList_DMP__BigDexp__VGF *G = input(f);
  sList_DMP__BigLexp__VGF *r = nullptr;
  const std::string log =
      capture_log([&] { r = degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF_d(G); });
  EXPECT_EQ(G, nullptr);
  EXPECT_NE(log.find("|x2||x1||x0|\n\nEnd of FGLM I computation ("), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 7), " sec)!\n");
  // The diagnostic form: the staircase size, the degree of every chain head, the stage marks.
  want_pipe2 = 1;
  testing::internal::CaptureStderr();
  Lx::kill_all_List_(degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(input(f)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("(24)[1]", 0), 0u) << err;
  EXPECT_NE(err.find("|x2|"), std::string::npos) << err;
  EXPECT_NE(err.find("|x0|\nFGLM I  CPU time: "), std::string::npos) << err;
  Lx::kill_all_List_(r);
}

TEST_F(ClassicFGLM, DegenerateInputsGiveAnEmptyResult) {
  setup(2, {65521});
  EXPECT_EQ(degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(nullptr), nullptr);
  // A constant in the basis: no standard monomial.
  want_quiet = 0;
  const std::string log = capture_log([&] {
    EXPECT_EQ(degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(list({poly({{{3}, {0, 0}}})})),
              nullptr);
  });
  EXPECT_EQ(log.rfind("\n#C End of FGLM I computation (", 0), 0u) << log;
  setup(1, {65521});
  const std::string warned = capture_log([&] {
    EXPECT_EQ(degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(list({poly({{{1}, {2}}})})),
              nullptr);
  });
  EXPECT_NE(warned.find("Les variables ne sont pas specifiees !\n"), std::string::npos) << warned;
}

// ---- Exports ----

class ChangeOfOrderingExports : public Packages {
protected:
  // {a^2 - 2, b^2 - a - 3} over 65521: staircase 1, b, a, ab; b*1 = b, b*b = a + 3, b*a = ab,
  // b*ab = 3a + 2.
  sList_DMP__BigDexp__VGF *basis() {
    setup(2, {65521});
    return list({poly({{{1}, {2, 0}}, {{65519}, {0, 0}}}),
                 poly({{{1}, {0, 2}}, {{65520}, {1, 0}}, {{65518}, {0, 0}}})});
  }
  template <class F> std::string written(F f) {
    MemStream out;
    FILE *saved = log_output;
    log_output = out.get();
    Fortran.stream = out.get();
    f();
    log_output = saved;
    return out.text();
  }
};

TEST_F(ChangeOfOrderingExports, MultiplicationMatrixForms) {
  want_Maple_output = 0;
  const std::string assignments = written([&] { generate_Mult_by_xn__BigDexp__VGF(basis(), "/work/m.mat"); });
  EXPECT_EQ(assignments, "#C stair: 1+b+a+a*b\n"
                         "  SET_ZERO(T[1][1]);\n  A[1,2]:=1:\n  SET_ZERO(T[1][3]);\n  SET_ZERO(T[1][4]);\n"
                         "  A[2,1]:=3:\n  SET_ZERO(T[2][2]);\n  A[2,3]:=1:\n  SET_ZERO(T[2][4]);\n"
                         "  SET_ZERO(T[3][1]);\n  SET_ZERO(T[3][2]);\n  SET_ZERO(T[3][3]);\n  A[3,4]:=1:\n"
                         "  A[4,1]:=2:\n  SET_ZERO(T[4][2]);\n  A[4,3]:=3:\n  SET_ZERO(T[4][4]);\n");
  want_Maple_output = 1;
  const std::string maple = written([&] { generate_Mult_by_xn__BigDexp__VGF(basis(), "/work/m.mat"); });
  EXPECT_EQ(maple, "#C stair: 1+1*b+1*a+1*a*b\n"
                   "\nread(\"tontl.mpl\"):\npr:=[65521]:\n"
                   "\nA:=[[0,1,0,0]\n,[3,0,1,0]\n,[0,0,0,1]\n,[2,0,3,0]\n"
                   "]:\ntontl_matrix(A,pr,\"/work/m.mat\"):\n");
}

// A product that falls in the ideal gives a row of zeros; an empty basis writes nothing.
TEST_F(ChangeOfOrderingExports, ZeroRowsAndEmptyBasis) {
  want_Maple_output = 1;
  const std::string maple = written([&] {
    setup(2, {65521});
    generate_Mult_by_xn__BigDexp__VGF(list({poly({{{1}, {2, 0}}}), poly({{{1}, {0, 2}}})}), "m.mat");
  });
  EXPECT_NE(
      maple.find("\nA:=[[0,1,0,0]\n,[0,0,0,0]\n,[0,0,0,1]\n,[0,0,0,0]\n]:\ntontl_matrix(A,pr,\"m.mat\"):\n"),
      std::string::npos)
      << maple;
  EXPECT_EQ(written([&] { generate_Mult_by_xn__BigDexp__VGF(nullptr, "m.mat"); }), "");
}

TEST_F(ChangeOfOrderingExports, NtlTextOfAQuadraticSystem) {
  setup(2, {65521});
  // Q = (2a^2 + 3ab + 5b^2 + a - b + 7, ab + 4); L = (a - 2b - 1, b^3 - b - 1).
  sList_DMP__BigDexp__VGF *Q = list(
      {poly({{{2}, {2, 0}}, {{3}, {1, 1}}, {{5}, {0, 2}}, {{1}, {1, 0}}, {{65520}, {0, 1}}, {{7}, {0, 0}}}),
       poly({{{1}, {1, 1}}, {{4}, {0, 0}}})});
  sList_DMP__BigDexp__VGF *L = list({poly({{{1}, {1, 0}}, {{65519}, {0, 1}}, {{65520}, {0, 0}}}),
                                     poly({{{1}, {0, 3}}, {{65520}, {0, 1}}, {{65520}, {0, 0}}})});
  const std::string text = written([&] { to_ntl_chg_order(65521, Q, L); });
  EXPECT_EQ(text, "65521\n65521\n2\n"
                  "[65520 65520 0 1]\n"
                  // constants of the reversed Q, then their linear parts
                  "[4 7]\n[[0 0] [1 65520]\n]\n"
                  // quadratic parts: ab + 4, then 2a^2 + 3ab + 5b^2
                  "[[0 1] [1 0]\n]\n[[2 3] [3 5]\n]\n"
                  // a - (2b + 1) with k the only prime: g's coefficients, lowest power first
                  "[1 2 0]\n"
                  "[0 1]\n");
  MemStream two_rows;
  Fortran.stream = two_rows.get();
  VGF cells[4];
  for (uint32_t i = 0; i < 4; ++i) {
    cells[i] = new_Implement_VGF();
    set_ui_VGF(cells[i], i + 1);
  }
  VGF *rows[2] = {cells, cells + 2};
  display_ntl_Mat(2, rows);
  EXPECT_EQ(two_rows.text(), "[[1 2] [3 4]\n]\n");
}

TEST_F(ChangeOfOrderingExports, BoundsAndPathsAreChecked) {
  setup(2, {65521});
  sDMP__BigDexp__VGF *cubic = poly({{{1}, {0, 3}}, {{1}, {0, 0}}});
  EXPECT_FATAL(display_ntl_pol(cubic, 2, 2, 0), "display_ntl_pol : exposant 3 superieur au degre 2");
  sDMP__BigDexp__VGF *q = poly({{{1}, {1, 1}}});
  EXPECT_FATAL(to_ntl_chg_order(7, list({q, q, q}), list({cubic})),
               "to_ntl_chg_order : 3 polynomes pour 2 lignes");
  EXPECT_FATAL(to_ntl_chg_order(7, list({poly({{{1}, {0, 3}}})}), list({cubic})),
               "Erreur impossible dans fill_row");
  EXPECT_FATAL(to_ntl_chg_order(7, list({poly({{{1}, {2, 1}}, {{1}, {1, 1}}})}), list({cubic})),
               "Erreur impossible dans fill_row");
  EXPECT_FATAL(generate_Mult_by_xn__BigDexp__VGF(basis(), "/tmp/a\"):system(\"rm"),
               "Chemin inutilisable dans le texte Maple : caractere 34");
  EXPECT_FATAL(generate_Mult_by_xn__BigDexp__VGF(basis(), "/tmp/a\nb"),
               "Chemin inutilisable dans le texte Maple : caractere 10");
}

} // namespace
