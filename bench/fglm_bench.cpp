// Timed runs of the sparse FGLM modulo one word prime on multiplication matrices of zero-dimensional
// systems.
//
//   fglm_bench [-r repeat] [-q prime] system...
//   fglm_bench -print system...      the systems as system files (variables, then one polynomial a line)
//
// A system is katsuraN, denseN_D (N variables, N random dense equations of degree D, seeded), or a
// system file. The reduced basis comes from the modular engine modulo 65521, the matrix of the last
// variable from the staircase helper of the tests. Per system: the sparse FGLM with parametrisations
// and the minimal polynomial alone, modulo 65521; then, with -q, the same matrix structure with random
// entries modulo the given word prime (the engine's modular build stops at 16 bits), which costs the
// same Krylov, Euclid and Hankel work. Times are CPU seconds, best of the repeats.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/norq.h"
#include "pelk/algo/wordprime/sparse_fglm.h"
#include "pelk/algo/wordprime/word_prime.h"
#include "tests/support/poly_builder.h"
#include "tests/support/staircase.h"

namespace wp = pelk::word_prime;

extern "C" {
void info_Maple(const char *) {}
}

namespace {

double cpu_now() { return wp::delay(); }

poly_builder::System dense_system(int n, int d) {
  poly_builder::System s;
  const char *names[] = {"x", "y", "z", "t", "u", "v"};
  for (int i = 0; i < n; ++i)
    s.vars.push_back(names[i]);
  std::mt19937 rng(1000 * n + d);
  for (int k = 0; k < n; ++k) {
    std::string p;
    std::vector<int> e(n, 0);
    // Every monomial of degree at most d.
    auto walk = [&](auto &&self, int v, int left) -> void {
      if (v == n) {
        p += (p.empty() ? "" : "+") + std::to_string(1 + rng() % 1000);
        for (int i = 0; i < n; ++i)
          if (e[i] > 0)
            p += "*" + s.vars[i] + "^" + std::to_string(e[i]);
        return;
      }
      for (int x = 0; x <= left; ++x) {
        e[v] = x;
        self(self, v + 1, left - x);
      }
      e[v] = 0;
    };
    walk(walk, 0, d);
    s.polys.push_back(p);
  }
  return s;
}

bool load(const std::string &name, poly_builder::System *s) {
  int n = 0, d = 0;
  if (std::sscanf(name.c_str(), "dense%d_%d", &n, &d) == 2 && n >= 1 && n <= 6) {
    *s = dense_system(n, d);
    return true;
  }
  std::string error;
  if (poly_builder::named_system(name, s, &error))
    return true;
  std::fprintf(stderr, "fglm_bench: %s\n", error.c_str());
  return false;
}

struct Timing {
  double coordinates = 1e300, minpoly = 1e300;
  int ok = 1;
};

Timing time_fglm(staircase::Matrix &M, uint32_t prime, int repeat) {
  Timing t;
  std::vector<int> degrees(M.nvars);
  for (int r = 0; r < repeat; ++r) {
    for (int minpoly_only : {0, 1}) {
      M.refill();
      uint32_t p = prime;
      const double t0 = cpu_now();
      t.ok &= wp::w_fglm(M.D, M.copy_list.data(), M.dense_list.data(), M.nvars, M.index_table.data(), M.rows,
                         1, degrees.data(), &p, 0, 0, nullptr, 0, minpoly_only, 0);
      double &slot = minpoly_only ? t.minpoly : t.coordinates;
      slot = std::min(slot, cpu_now() - t0);
    }
  }
  return t;
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 1;
  uint32_t second_prime = 0;
  bool print_only = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-r") && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-print"))
      print_only = true;
    else if (!std::strcmp(argv[i], "-q") && i + 1 < argc)
      second_prime = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else
      names.push_back(argv[i]);
  }
  if (names.empty()) {
    std::fprintf(stderr,
                 "usage: %s [-r repeat] [-q prime] system...\n"
                 "  system: katsuraN, denseN_D or a file (variables, then one polynomial per line)\n",
                 argv[0]);
    return 2;
  }
  if (print_only) {
    for (const std::string &name : names) {
      poly_builder::System s;
      if (!load(name, &s))
        return 1;
      std::printf("# %s\n", name.c_str());
      for (size_t i = 0; i < s.vars.size(); ++i)
        std::printf("%s%s", i ? " " : "", s.vars[i].c_str());
      std::printf("\n");
      for (const std::string &p : s.polys)
        std::printf("%s\n", p.c_str());
    }
    return 0;
  }
  std::printf("%-12s %10s %6s %6s %5s %8s %8s %10s %10s %12s\n", "system", "prime", "D", "dense", "nf!",
              "gb_s", "matrix_s", "fglm_s", "minpoly_s", "fglm/D^3_ns");
  for (const std::string &name : names) {
    poly_builder::System s;
    if (!load(name, &s))
      return 1;
    const uint32_t prime = 65521;
    const auto nvars = static_cast<uint32_t>(s.vars.size());
    poly_builder::start_modp_run(prime, s.vars);
    std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
    std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
    sNORQ_Comp_Desc desc{1, 0, 0, 0, 0, 0, 0};
    double gb_cpu = 0;
    const double g0 = cpu_now();
    const int count = Norq_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0,
                                    &gb_cpu, 0, -1, 0, &desc);
    const double gb = cpu_now() - g0;
    std::vector<staircase::Poly> basis;
    for (int i = 0; i < count; ++i) {
      staircase::Poly g;
      for (const poly_builder::ModTerm &t : poly_builder::export_modp_poly(results[i], nvars))
        g.push_back({t.coeff, t.exps});
      basis.push_back(g);
    }
    Norq_reset_memory();
    const double m0 = cpu_now();
    staircase::Matrix M = staircase::build(basis, static_cast<int>(nvars), prime);
    const double matrix = cpu_now() - m0;
    const size_t dense = (M.dense_list.size() - 1) / 2;
    Timing t = time_fglm(M, prime, repeat);
    const double d3 = static_cast<double>(M.D) * M.D * M.D;
    std::printf("%-12s %10u %6d %6zu %5d %8.3f %8.3f %10.4f %10.4f %12.3f%s\n", name.c_str(), prime, M.D,
                dense, M.full_reductions, gb, matrix, t.coordinates, t.minpoly, t.coordinates / d3 * 1e9,
                t.ok ? "" : "  (failed)");
    std::fflush(stdout);
    if (second_prime != 0) {
      std::mt19937_64 rng(second_prime);
      for (uint32_t &c : M.dense)
        c = static_cast<uint32_t>(rng() % second_prime);
      t = time_fglm(M, second_prime, repeat);
      std::printf("%-12s %10u %6d %6zu %5s %8s %8s %10.4f %10.4f %12.3f%s\n", name.c_str(), second_prime, M.D,
                  dense, "-", "-", "-", t.coordinates, t.minpoly, t.coordinates / d3 * 1e9,
                  t.ok ? "" : "  (failed)");
      std::fflush(stdout);
    }
  }
  return 0;
}
