// Timed runs of the integer build (bases over the rationals) on cyclic-n, katsura-n and systems read from
// files.
//
//   f4_bench_q [-r repeat] [-v] [-c] [-p prime] [-i max_index] [-s first_batch] [-o offset] [-f first_block]
//              system...
//
// A system is cyclicN, katsuraN, or the name of a file whose first line lists the variables and whose
// further lines hold one polynomial each. For each system the program prints the median over the repeats
// of the CPU seconds of the groebner call and of its wall seconds, the basis size, the number of batches
// of primes and of primes the driver took, the largest coefficient of the basis in bits, and the peak
// resident memory of the process so far. With -c the basis, made monic modulo the prime of -p (65521 by
// default), is compared with the modular build's basis modulo that prime.
//
// -s gives the first batch size (pas0; -1, the default, lets the driver choose), -o the descriptor's
// prime offset, -f the number of variables in the first block of the ordering.
//
// Every repeat also runs the modular build's groebner call on the same system modulo the prime of -p,
// alternating with the call over the rationals; `ratio` is the median CPU time over the rationals divided
// by the median modular one. With -t the steps of the driver's last run are listed: primes of the batch,
// seconds of the computation (per prime) and of the Chinese remaindering and reconstruction, after a digest
// of the basis (its integer coefficients and exponents) that tells two builds' bases apart.
#include <gmp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/host.h"
#include "engine/norq.h"
#include "tests/support/poly_builder.h"

namespace {

bool verbose = false;

// Progress of the current groebner call, read from the driver's "/S:<step> -> <primes>/" messages.
int last_step = -1;
unsigned primes_used = 0;

// Steps of the current call, timed from the driver's messages: a step starts at "/S:", its computation
// ends at "restore Z1 " and its lifting at " {done}" or "per completed}".
struct StepTime {
  unsigned primes = 0;
  double start = 0, computed = 0, lifted = 0;
};
std::vector<StepTime> steps;

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool load(const std::string &name, poly_builder::System *s) {
  std::string error;
  if (poly_builder::named_system(name, s, &error))
    return true;
  std::fprintf(stderr, "f4_bench_q: %s\n", error.c_str());
  return false;
}

struct Options {
  int repeat = 1;
  bool check = false;
  uint32_t prime = 65521;
  int32_t index = 0;
  int pas0 = -1;
  int32_t offset = 0;
  uint32_t first_block = 0;
  bool steps = false;
};

// The variable names outlive the run that keeps pointers to them.
std::vector<std::string> run_names;
std::vector<const char *> run_name_ptrs;

void start_int_run(const std::vector<std::string> &vars, uint32_t first_block) {
  run_names = vars;
  run_name_ptrs.clear();
  for (const std::string &n : run_names)
    run_name_ptrs.push_back(n.c_str());
  Norq_int_enter_INT();
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(verbose ? 0 : 1, 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  const uint32_t n = static_cast<uint32_t>(vars.size());
  Norq_int_reset_expos(first_block, n - first_block, run_name_ptrs.data());
}

// FNV-1a digest of the integer coefficients and exponents of the bases read, to compare two builds.
uint64_t basis_digest = 14695981039346656037ull;
void digest_limbs(const mp_limb_t *limbs, size_t n, int64_t tag) {
  auto mix = [](uint64_t v) {
    for (int b = 0; b < 8; ++b, v >>= 8)
      basis_digest = (basis_digest ^ (v & 0xff)) * 1099511628211ull;
  };
  mix(static_cast<uint64_t>(tag));
  for (size_t i = 0; i < n; ++i)
    mix(limbs[i]);
}

// Text of a result made monic modulo p, terms by decreasing exponent vector; "?" when p divides its
// leading coefficient.
std::string monic_mod_text(Norq_int_Dpol_INT r, const std::vector<std::string> &vars, uint32_t p,
                           size_t *max_bits) {
  const uint32_t nvars = static_cast<uint32_t>(vars.size());
  const uint32_t n = Norq_int_nb_terms(r);
  std::vector<uint32_t> exps(uint64_t{n} * nvars + 1);
  mpz_srcptr *c = Norq_int_export_poly_INT_gmp(nvars, n, exps.data(), r);
  if (n == 0)
    return "0";
  if (c == nullptr) {
    std::fprintf(stderr, "f4_bench_q: export of a result failed\n");
    std::exit(1);
  }
  for (uint32_t t = 0; t < n; ++t) {
    *max_bits = std::max(*max_bits, mpz_sizeinbase(c[t], 2));
    digest_limbs(c[t]->_mp_d, static_cast<size_t>(std::abs(c[t]->_mp_size)), c[t]->_mp_size);
  }
  for (uint32_t e : exps)
    digest_limbs(nullptr, 0, e);
  const uint32_t lc = static_cast<uint32_t>(mpz_fdiv_ui(c[0], p));
  if (lc == 0)
    return "?";
  // Inverse by Fermat: p is prime.
  uint64_t inv = 1, base = lc;
  for (uint32_t e = p - 2; e != 0; e >>= 1, base = base * base % p)
    if (e & 1)
      inv = inv * base % p;
  std::vector<poly_builder::ModTerm> terms;
  for (uint32_t t = 0; t < n; ++t) {
    const uint64_t v = mpz_fdiv_ui(c[t], p) * inv % p;
    if (v != 0)
      terms.push_back(
          {static_cast<uint32_t>(v), std::vector<uint32_t>(exps.begin() + uint64_t{t} * nvars,
                                                           exps.begin() + uint64_t{t + 1} * nvars)});
  }
  std::sort(terms.begin(), terms.end(),
            [](const poly_builder::ModTerm &a, const poly_builder::ModTerm &b) { return a.exps > b.exps; });
  return poly_builder::modp_poly_text(terms, vars);
}

// The modular build's basis modulo p, as monic texts; *cpu receives the CPU seconds of the call.
std::vector<std::string> modular_basis(const poly_builder::System &s, const Options &o, double *cpu_out = nullptr) {
  poly_builder::start_modp_run(o.prime, s.vars, o.first_block, verbose);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  std::vector<Norq_Dpol> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, o.index, 0, 0};
  double cpu = 0;
  const int n = Norq_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0, &cpu,
                              0, -1, 0, &desc);
  if (cpu_out != nullptr)
    *cpu_out = cpu;
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::vector<poly_builder::ModTerm> terms =
        poly_builder::export_modp_poly(results[i], static_cast<uint32_t>(s.vars.size()));
    std::sort(terms.begin(), terms.end(),
              [](const poly_builder::ModTerm &a, const poly_builder::ModTerm &b) { return a.exps > b.exps; });
    out.push_back(poly_builder::modp_poly_text(terms, s.vars));
  }
  Norq_reset_memory();
  std::sort(out.begin(), out.end());
  return out;
}

// Verdict of the comparison with the modular build.
std::string compare(std::vector<std::string> q, const std::vector<std::string> &modp) {
  std::sort(q.begin(), q.end());
  if (q.size() != modp.size())
    return "count:" + std::to_string(modp.size());
  if (std::find(q.begin(), q.end(), "?") != q.end())
    return "unlucky";
  return q == modp ? "ok" : "DIFFERS";
}

} // namespace

extern "C" {
void info_Maple(const char *text) {
  if (const char *s = std::strstr(text, "/S:")) {
    int step = 0;
    unsigned primes = 0;
    if (std::sscanf(s, "/S:%d -> %u/", &step, &primes) == 2) {
      StepTime t;
      t.primes = primes - primes_used;
      t.start = process_cpu_seconds();
      // A batch taken again without an unlucky prime repeats its step number.
      if (step == last_step && !steps.empty())
        steps.back() = t;
      else
        steps.push_back(t);
      last_step = step;
      primes_used = primes;
    }
  }
  if (!steps.empty() && std::strstr(text, "restore Z1 ") != nullptr)
    steps.back().computed = process_cpu_seconds();
  if (!steps.empty() && (std::strstr(text, " {done}") != nullptr || std::strstr(text, "per completed}") != nullptr))
    steps.back().lifted = process_cpu_seconds();
  if (verbose)
    std::fputs(text, stderr);
}
}

int main(int argc, char **argv) {
  Options o;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-r") && i + 1 < argc)
      o.repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-p") && i + 1 < argc)
      o.prime = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-i") && i + 1 < argc)
      o.index = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-s") && i + 1 < argc)
      o.pas0 = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
      o.offset = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "-f") && i + 1 < argc)
      o.first_block = static_cast<uint32_t>(std::max(0, std::atoi(argv[++i])));
    else if (!std::strcmp(argv[i], "-c"))
      o.check = true;
    else if (!std::strcmp(argv[i], "-v"))
      verbose = true;
    else if (!std::strcmp(argv[i], "-t"))
      o.steps = true;
    else
      names.push_back(argv[i]);
  }
  if (names.empty() || o.prime < 2 || o.pas0 == 0) {
    std::fprintf(stderr,
                 "usage: %s [-r repeat] [-v] [-c] [-t] [-p prime] [-i max_index] [-s first_batch] [-o offset] "
                 "[-f first_block] system...\n"
                 "  system: cyclicN, katsuraN or a file (variables, then one polynomial per line)\n"
                 "  -c: compare with the modular basis modulo the prime of -p (default 65521)\n",
                 argv[0]);
    return 2;
  }
  std::printf("%-16s %10s %10s %10s %7s %8s %8s %8s %9s %10s%s\n", "system", "cpu_s", "wall_s", "modp_cpu_s",
              "ratio", "basis", "batches", "primes", "max_bits", "peak_MiB", o.check ? "  check" : "");
  for (const std::string &name : names) {
    poly_builder::System s;
    if (!load(name, &s))
      return 1;
    if (o.first_block > s.vars.size()) {
      std::fprintf(stderr, "f4_bench_q: first block of %u variables in %zu\n", o.first_block, s.vars.size());
      return 2;
    }
    std::vector<double> cpus, walls, modp_cpus;
    int count = 0;
    size_t max_bits = 0;
    std::vector<std::string> monic;
    for (int r = 0; r < o.repeat; ++r) {
      start_int_run(s.vars, o.first_block);
      std::vector<Norq_int_Dpol_INT> inputs;
      for (const std::string &text : s.polys)
        inputs.push_back(poly_builder::make_int_poly(text, s.vars));
      std::vector<Norq_int_Dpol_INT> results(Norq_MAXI_BASE);
      sNORQ_Comp_Desc desc{1, 0, 0, o.offset, o.index, 0, 0};
      last_step = -1;
      primes_used = 0;
      steps.clear();
      double cpu = 0;
      const auto t0 = std::chrono::steady_clock::now();
      count = Norq_int_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.data(), 1, 0,
                                &cpu, 0, o.pas0, 0, &desc);
      walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      cpus.push_back(cpu);
      // The basis is read once, before the memory reset invalidates it.
      if (r == 0)
        for (int i = 0; i < count; ++i)
          monic.push_back(monic_mod_text(results[i], s.vars, o.prime, &max_bits));
      Norq_int_reset_memory();
      Norq_int_exit_INT();
      double modp_cpu = 0;
      modular_basis(s, o, &modp_cpu);
      modp_cpus.push_back(modp_cpu);
    }
    std::string verdict;
    if (o.check)
      verdict = "  " + compare(monic, modular_basis(s, o));
    const double modp = median(modp_cpus);
    std::printf("%-16s %10.3f %10.3f %10.3f %7.2f %8d %8d %8u %9zu %10.1f%s\n", name.c_str(), median(cpus),
                median(walls), modp, modp > 0 ? median(cpus) / modp : 0.0, count, last_step + 1, primes_used,
                max_bits, static_cast<double>(peak_kib()) / 1024.0, verdict.c_str());
    if (o.steps)
      std::printf("  digest of the basis %016llx\n", static_cast<unsigned long long>(basis_digest));
    if (o.steps)
      for (size_t i = 0; i < steps.size(); ++i) {
        const StepTime &t = steps[i];
        const double compute = t.computed - t.start, lift = t.lifted - t.computed;
        std::printf("  step %zu: %u primes, compute %.3f s (%.4f s per prime), lift %.3f s\n", i, t.primes,
                    compute, t.primes != 0 ? compute / t.primes : 0.0, lift);
      }
    std::fflush(stdout);
  }
  return 0;
}
