// Code 1 (basis over the rationals) against code 2 (basis, change of ordering over every prime of the
// batch, rational parametrisation, lifting) in one run, on katsura-n and dense random systems.
//
//   chg_bench [-v] [-d] system...
//
// A system is katsuraN, cyclicN, denseNxD (N variables, D the degree of every dense random equation,
// D^N solutions, fixed seed) or a system file. For each one the program prints the CPU seconds of both
// calls and their ratio, then the split of code 2: the basis of every batch (F4, or the lifted basis
// reduced modulo the batch), the exchange with the library, the multiplication matrix, the sparse FGLM
// per prime (count, mean and total), the assembly of the results, the rational forms and the lifting.
// With -d it also prints a digest of code 2's results (exponents and coefficients of every term), to
// compare two builds.
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/host.h"
#include "engine/norq.h"
#include "pelk/algo/ordering/mult_matrix.h"
#include "tests/support/poly_builder.h"

namespace {

bool verbose = false;
bool digest = false;

// Marks of the driver in the current call, with the CPU time they were seen at: a step starts at "/S:",
// its basis is there at "Compute RR with", the rational forms run between "avant rr" and "apres rr", its
// computation ends at "restore Z1 ", its lifting at " {done}" or "per completed}".
enum class Mark { step, basis, rr_start, rr_end, computed, lifted };
struct Seen {
  Mark mark;
  double at;
};
std::vector<Seen> marks;
const std::pair<const char *, Mark> mark_texts[] = {{"/S:", Mark::step},
                                                    {"Compute RR with", Mark::basis},
                                                    {"#C avant rr", Mark::rr_start},
                                                    {"#C apres rr", Mark::rr_end},
                                                    {"restore Z1 ", Mark::computed},
                                                    {" {done}", Mark::lifted},
                                                    {"per completed}", Mark::lifted}};

// CPU seconds from each mark of kind `from` to the next mark of kind `to`, when no mark of kind `from`
// comes between them.
double between(Mark from, Mark to) {
  double total = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].mark != from)
      continue;
    for (size_t j = i + 1; j < marks.size() && marks[j].mark != from; ++j)
      if (marks[j].mark == to) {
        total += marks[j].at - marks[i].at;
        break;
      }
  }
  return total;
}

// N variables, every equation dense of degree D with coefficients in [-50, 50].
poly_builder::System dense(unsigned n, unsigned d) {
  poly_builder::System s;
  for (unsigned v = 0; v < n; ++v)
    s.vars.push_back("x" + std::to_string(v + 1));
  std::mt19937 rng(20261217u + 97u * n + d);
  std::uniform_int_distribution<int> coef(-50, 50);
  for (unsigned i = 0; i < n; ++i) {
    std::string p;
    std::vector<unsigned> e(n, 0);
    // Every exponent vector of total degree at most d.
    for (;;) {
      unsigned total = 0;
      for (unsigned x : e)
        total += x;
      if (total <= d) {
        int c = coef(rng);
        if (c == 0)
          c = 1;
        p += (c < 0 ? "-" : "+") + std::to_string(std::abs(c));
        for (unsigned v = 0; v < n; ++v)
          if (e[v])
            p += "*" + s.vars[v] + "^" + std::to_string(e[v]);
      }
      unsigned v = 0;
      while (v < n && ++e[v] > d)
        e[v++] = 0;
      if (v == n)
        break;
    }
    s.polys.push_back(p);
  }
  return s;
}

bool load(const std::string &name, poly_builder::System *s) {
  unsigned n = 0, d = 0;
  if (std::sscanf(name.c_str(), "dense%ux%u", &n, &d) == 2 && n > 0 && d > 0) {
    *s = dense(n, d);
    return true;
  }
  std::string error;
  if (poly_builder::named_system(name, s, &error))
    return true;
  std::fprintf(stderr, "chg_bench: %s\n", error.c_str());
  return false;
}

std::vector<std::string> run_names;
std::vector<const char *> run_name_ptrs;

struct Run {
  double cpu = 0;
  int count = 0;
  uint32_t degree = 0; // of the first result in the last variable
  uint64_t digest = 0; // FNV-1a of every result's exponents and coefficients
};

void mix(uint64_t *h, const void *bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    *h = (*h ^ static_cast<const unsigned char *>(bytes)[i]) * 1099511628211ull;
}

Run run(const poly_builder::System &s, int code) {
  run_names = s.vars;
  run_name_ptrs.clear();
  for (const std::string &n : run_names)
    run_name_ptrs.push_back(n.c_str());
  Norq_int_reset_memory();
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(verbose ? 0 : 1, 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  const uint32_t n = uint32_t(s.vars.size());
  Norq_int_reset_expos(0, n, run_name_ptrs.data());
  std::vector<Norq_int_Dpol_INT> inputs;
  for (const std::string &text : s.polys)
    inputs.push_back(poly_builder::make_int_poly(text, s.vars));
  std::vector<Norq_int_Dpol_INT> results(Norq_MAXI_BASE);
  sNORQ_Comp_Desc desc{code, 0, 0, 0, 50000, 0, 0};
  marks.clear();
  ordering::reset_timings();
  double engine_time = 0;
  Run r;
  const double start = process_cpu_seconds();
  r.count = Norq_int_groebner(inputs.data(), uint32_t(inputs.size()), results.data(), 1, 0, &engine_time, 0,
                              -1, 0, &desc);
  r.cpu = process_cpu_seconds() - start;
  r.digest = 14695981039346656037ull;
  for (int i = 0; i < r.count; ++i) {
    const uint32_t m = Norq_int_nb_terms(results[size_t(i)]);
    std::vector<uint32_t> exps(size_t{n} * m + 1);
    mpz_srcptr *coefs = Norq_int_export_poly_INT_gmp(n, m, exps.data(), results[size_t(i)]);
    for (uint32_t t = 0; t < m && i == 0; ++t)
      r.degree = std::max(r.degree, exps[size_t{n} * t + n - 1]);
    mix(&r.digest, exps.data(), sizeof(uint32_t) * n * m);
    for (uint32_t t = 0; t < m && coefs; ++t) {
      char *text = mpz_get_str(nullptr, 16, coefs[t]);
      mix(&r.digest, text, std::strlen(text));
      free(text);
    }
  }
  return r;
}

} // namespace

extern "C" {
void info_Maple(const char *text) {
  for (const auto &[needle, mark] : mark_texts)
    if (std::strstr(text, needle) != nullptr)
      marks.push_back({mark, process_cpu_seconds()});
  if (verbose)
    std::fputs(text, stderr);
}
}

int main(int argc, char **argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-v"))
      verbose = true;
    else if (!std::strcmp(argv[i], "-d"))
      digest = true;
    else
      names.push_back(argv[i]);
  }
  if (names.empty()) {
    std::fprintf(stderr, "usage: %s [-v] [-d] system...\n  system: katsuraN, cyclicN, denseNxD or a file\n",
                 argv[0]);
    return 2;
  }
  std::printf("%-12s %6s %9s %9s %6s | %9s %9s %9s %6s %9s %9s %9s %9s %9s\n", "system", "sols", "code1_s",
              "code2_s", "ratio", "basis_s", "io_s", "matrix_s", "primes", "fglm/p_s", "fglm_s", "assem_s", "rr_s",
              "lift_s");
  for (const std::string &name : names) {
    poly_builder::System s;
    if (!load(name, &s))
      return 1;
    const Run basis = run(s, NORQ_COMPUTE_GBASIS);
    const Run param = run(s, getenv("CODE") ? atoi(getenv("CODE")) : NORQ_COMPUTE_RRFORM);
    const ordering::Timings &t = ordering::accumulated_timings();
    const double compute = between(Mark::step, Mark::computed), lift = between(Mark::computed, Mark::lifted);
    const double basis_part = between(Mark::step, Mark::basis), rr = between(Mark::rr_start, Mark::rr_end);
    double fglm = 0;
    for (double x : t.per_prime)
      fglm += x;
    const size_t primes = t.per_prime.size();
    std::printf("%-12s %6u %9.2f %9.2f %6.2f | %9.2f %9.2f %9.2f %6zu %9.3f %9.2f %9.2f %9.2f %9.2f\n",
                name.c_str(), param.degree, basis.cpu, param.cpu, param.cpu / basis.cpu, basis_part,
                compute - basis_part - t.matrix - fglm - t.assembly - rr, t.matrix, primes,
                primes ? fglm / double(primes) : 0.0, fglm, t.assembly, rr, lift);
    if (digest)
      std::printf("%-12s results %d digest %016llx\n", name.c_str(), param.count,
                  static_cast<unsigned long long>(param.digest));
    std::fflush(stdout);
  }
  return 0;
}
