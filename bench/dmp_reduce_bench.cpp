// Timed normal forms of the generic polynomial's reduction step, per instantiation: a dense
// polynomial (every monomial of degree <= D in the eight variables, seeded random coefficients) is
// reduced to a normal form by the katsura-7 basis, one reduire_..._nonmonic step per reducible
// leading term. The basis comes from the modular engine (prime 65521); its residues serve as the
// residues of every prime of the vector instantiations, and each instantiation sorts the basis in its
// own order, so that the work (steps, merge lengths) is of the same kind for the three.
//
//   dmp_reduce_bench [-d degree] [-r repeat] [-k primes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/norq.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/options.h"
#include "tests/support/poly_builder.h"

extern "C" void info_Maple(const char *) {}

namespace {

using Exps = std::vector<uint32_t>;
struct BasisTerm {
  uint32_t c;
  Exps e;
};

std::vector<std::vector<BasisTerm>> katsura7_basis(uint32_t prime) {
  poly_builder::System s = poly_builder::katsura(7);
  poly_builder::start_modp_run(prime, s.vars);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, 0, 0, 0};
  double cpu = 0;
  const int n =
      Norq_groebner(inputs.data(), uint32_t(inputs.size()), results.data(), 1, 0, &cpu, 0, -1, 0, &desc);
  std::vector<std::vector<BasisTerm>> basis;
  for (int i = 0; i < n; ++i) {
    basis.emplace_back();
    for (const auto &t : poly_builder::export_modp_poly(results[i], uint32_t(s.vars.size())))
      basis.back().push_back({t.coeff, t.exps});
  }
  Norq_reset_memory();
  return basis;
}

void all_monomials(unsigned nvars, unsigned degree, Exps &cur, unsigned i, std::vector<Exps> &out) {
  if (i == nvars) {
    out.push_back(cur);
    return;
  }
  for (unsigned e = 0; e <= degree; ++e) {
    cur[i] = e;
    all_monomials(nvars, degree - e, cur, i + 1, out);
  }
}

template <class A> struct Bench {
  using T = typename A::Term;
  using M = typename A::I::M;

  static typename A::Coef coef(uint32_t r) {
    if constexpr (std::is_same_v<typename A::Coef, VGF>) {
      VGF c = new_Implement_VGF();
      for (uint32_t i = 0; i < size_of_vectors; ++i)
        c[i] = r % VGF::_prime[i];
      return c;
    } else {
      return r % MAGIC;
    }
  }
  static T *build(const std::vector<std::pair<uint32_t, Exps>> &terms) {
    T *p = nullptr;
    for (const auto &[c, e] : terms) {
      T *t = A::new_();
      M::one(A::Degree_(t));
      for (unsigned i = 0; i < e.size(); ++i)
        M::set(A::Degree_(t), e[i], i);
      t->coef = coef(c);
      t->next = p;
      p = t;
    }
    return A::trier_(p, A::comp_);
  }
  // Normal form: the leading term is reduced while some basis element divides it, else moved out.
  static T *normal_form(T *p, typename A::List *basis, unsigned long &steps) {
    T head;
    T *tail = &head;
    while (p) {
      typename A::List *n = basis;
      while (n && !M::divides(A::Degree_(n->poly), A::Degree_(p)))
        n = n->next;
      if (n) {
        p = A::reduire__nonmonic(p, n->poly);
        ++steps;
      } else {
        tail = tail->next = p;
        p = p->next;
      }
    }
    tail->next = nullptr;
    return head.next;
  }
  static void run(const char *name, const std::vector<std::vector<BasisTerm>> &kb,
                  const std::vector<std::pair<uint32_t, Exps>> &dense, int repeat) {
    A::set_(8, 8, 0);
    typename A::List *basis = nullptr;
    for (auto it = kb.rbegin(); it != kb.rend(); ++it) {
      std::vector<std::pair<uint32_t, Exps>> terms;
      for (const BasisTerm &t : *it)
        terms.push_back({t.c, t.e});
      basis = A::cons_List_(build(terms), basis);
    }
    T *d = build(dense);
    double best = 1e300;
    unsigned long steps = 0;
    unsigned size = 0;
    for (int r = 0; r < repeat; ++r) {
      Garbage_State state;
      if constexpr (std::is_same_v<typename A::Coef, VGF>)
        save_gb_state_VGF(&state);
      T *p = A::copy_(d);
      steps = 0;
      const auto t0 = std::chrono::steady_clock::now();
      T *nf = normal_form(p, basis, steps);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      size = A::size_(nf);
      A::kill_all_(nf);
      if constexpr (std::is_same_v<typename A::Coef, VGF>)
        restore_gb_state_VGF(&state);
    }
    std::printf("%-20s %6u %8u %10lu %10.4f %12.0f\n", name, A::size_(d), size, steps, best, steps / best);
    A::kill_all_(d);
    A::kill_all_List_(basis);
  }
};

} // namespace

int main(int argc, char **argv) {
  unsigned degree = 6, primes = 1;
  int repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "-d"))
      degree = unsigned(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "-r"))
      repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "-k"))
      primes = unsigned(std::max(1, std::atoi(argv[i + 1])));
  }
  const auto kb = katsura7_basis(65521);
  std::vector<Exps> monos;
  Exps cur(8);
  all_monomials(8, degree, cur, 0, monos);
  std::mt19937 rng(20261217);
  std::vector<std::pair<uint32_t, Exps>> dense;
  for (const Exps &e : monos)
    dense.push_back({1 + rng() % 65520, e});

  want_quiet = 1;
  api_DMP__BigDexp__VGF::init_();
  api_DMP__BigLexp__VGF::init_();
  api_DMP__DRLDRL__GFC::init_();
  set_VGF(primes);
  std::printf("katsura-7 basis: %zu polynomials; dense polynomial of degree %u; %u prime(s) per vector\n",
              kb.size(), degree, primes);
  std::printf("%-20s %6s %8s %10s %10s %12s\n", "instantiation", "terms", "nf_terms", "steps", "best_s",
              "steps_per_s");
  Bench<api_DMP__BigDexp__VGF>::run("DMP__BigDexp__VGF", kb, dense, repeat);
  Bench<api_DMP__BigLexp__VGF>::run("DMP__BigLexp__VGF", kb, dense, repeat);
  Bench<api_DMP__DRLDRL__GFC>::run("DMP__DRLDRL__GFC", kb, dense, repeat);
  return 0;
}
