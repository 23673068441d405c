// Hilbert series of monomial ideals through the library entries, timed against Singular's hilb on the
// same ideals in the same run: the leading ideal of a modular basis (default katsura11 modulo 65521,
// from the engine) and a seeded random monomial ideal.
//
//   hilbert_bench [-r repeat] [-g generators] [-s seed] [--no-singular] [system]
//
// Prints, per ideal, the generator count, the degree and dimension found, the best CPU seconds of the
// entry, Singular's seconds for hilb on the standard basis of the same ideal, and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/norq.h"
#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/runtime/DRLDRL.h"
#include "tests/support/poly_builder.h"

extern "C" {
void info_Maple(const char *) {}
}

namespace {

using Ideal = std::vector<std::vector<unsigned>>;

double cpu_now() { return double(std::clock()) / CLOCKS_PER_SEC; }

Ideal leading_ideal(const std::string &name, uint32_t prime, unsigned &nvars) {
  poly_builder::System s;
  std::string error;
  if (!poly_builder::named_system(name, &s, &error)) {
    std::fprintf(stderr, "hilbert_bench: %s\n", error.c_str());
    std::exit(1);
  }
  nvars = unsigned(s.vars.size());
  poly_builder::start_modp_run(prime, s.vars, 0, false);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, 0, 0, 0};
  double cpu = 0;
  const int count =
      Norq_groebner(inputs.data(), uint32_t(inputs.size()), results.data(), 1, 0, &cpu, 0, -1, 0, &desc);
  Ideal lead;
  for (int i = 0; i < count; ++i)
    lead.push_back(poly_builder::export_modp_poly(results[size_t(i)], nvars).front().exps);
  Norq_reset_memory();
  std::printf("# basis of %s modulo %u: %d polynomials, %.2f s\n", name.c_str(), prime, count, cpu);
  return lead;
}

Ideal random_ideal(unsigned nvars, unsigned generators, unsigned seed) {
  std::mt19937 rng(seed);
  Ideal ideal;
  while (ideal.size() < generators) {
    // Total degree 6 to 12 spread over random variables: a staircase with no cheap splits.
    std::vector<unsigned> e(nvars, 0);
    for (unsigned d = 6 + rng() % 7; d-- > 0;)
      ++e[rng() % nvars];
    ideal.push_back(e);
  }
  return ideal;
}

struct Run {
  int numdeg = -1, dim = 0;
  long long degree = 0;
  double seconds = 1e300;
};

Run run_entry(unsigned nvars, const Ideal &ideal, int repeat) {
  set_nb_var_DRLDRL(nvars, nvars);
  std::vector<std::vector<uint8_t>> raw;
  for (const auto &g : ideal)
    raw.emplace_back(g.begin(), g.end());
  std::vector<const uint8_t *> leads;
  for (const auto &r : raw)
    leads.push_back(r.data());
  std::vector<int> out(65525);
  Run run;
  for (int r = 0; r < repeat; ++r) {
    const double t0 = cpu_now();
    Pelk_compute_Hilbert_GFC(out.data(), unsigned(out.size()), leads.data(), unsigned(leads.size()),
                             &run.numdeg, &run.dim);
    run.seconds = std::min(run.seconds, cpu_now() - t0);
  }
  run.degree = 0;
  for (int i = 0; i <= run.numdeg; ++i)
    run.degree += out[size_t(i)];
  return run;
}

// Singular's seconds for hilb(G, 2) on the standard basis G of the ideal (the basis is not timed), and
// its degree; -1 when Singular cannot be run.
double singular_seconds(unsigned nvars, const Ideal &ideal, long long &degree) {
  const char *path = "/tmp/hilbert_bench.sing";
  FILE *f = std::fopen(path, "w");
  if (!f)
    return -1;
  std::fprintf(f, "system(\"--ticks-per-sec\", 1000);\nring r = 32003, (x(1..%u)), dp;\nideal I =\n", nvars);
  for (size_t k = 0; k < ideal.size(); ++k) {
    std::string m;
    for (unsigned i = 0; i < nvars; ++i)
      if (ideal[k][i])
        m += (m.empty() ? "" : "*") + std::string("x(") + std::to_string(i + 1) + ")^" +
             std::to_string(ideal[k][i]);
    std::fprintf(f, "%s%s\n", m.empty() ? "1" : m.c_str(), k + 1 < ideal.size() ? "," : ";");
  }
  std::fprintf(f, "ideal G = std(I);\nint t = rtimer;\nintvec h = hilb(G, 2);\nint e = rtimer - t;\n"
                  "print(string(e) + \" \" + string(mult(G)));\nquit;\n");
  std::fclose(f);
  FILE *p = popen("Singular -q < /tmp/hilbert_bench.sing", "r");
  if (!p)
    return -1;
  long ms = -1;
  degree = 0;
  if (std::fscanf(p, "%ld %lld", &ms, &degree) != 2)
    ms = -1;
  pclose(p);
  return ms < 0 ? -1 : double(ms) / 1000.0;
}

void report(const char *name, unsigned nvars, const Ideal &ideal, int repeat, bool singular) {
  const Run run = run_entry(nvars, ideal, repeat);
  long long sdeg = 0;
  const double s = singular ? singular_seconds(nvars, ideal, sdeg) : -1;
  std::printf("%-22s %6zu %8d %4d %12lld %10.4f", name, ideal.size(), run.numdeg, run.dim, run.degree,
              run.seconds);
  if (s >= 0)
    std::printf(" %10.3f %8.3f%s", s, run.seconds / std::max(s, 1e-3),
                sdeg == run.degree ? "" : "  DEGREE DIFFERS");
  std::printf("\n");
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 3;
  unsigned generators = 3000, seed = 12;
  bool singular = true;
  std::string system = "katsura11";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-r") && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-g") && i + 1 < argc)
      generators = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-s") && i + 1 < argc)
      seed = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--no-singular"))
      singular = false;
    else
      system = argv[i];
  }
  unsigned nvars = 0;
  const Ideal lead = leading_ideal(system, 65521, nvars);
  std::printf("%-22s %6s %8s %4s %12s %10s %10s %8s\n", "ideal", "gens", "numdeg", "dim", "degree", "cpu_s",
              "singular_s", "ratio");
  report(("lead(" + system + ")").c_str(), nvars, lead, repeat, singular);
  report(("random12_" + std::to_string(generators)).c_str(), 12, random_ideal(12, generators, seed), repeat,
         singular);
  return 0;
}
