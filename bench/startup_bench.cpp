// One groebner call in a fresh process, for whole-process figures (start-up, set-up and exit included):
// bench/startup_bench.sh runs it several times as separate processes and reads the operating system's
// accounting of each child.
//
//   startup_bench [-q] [-p prime] [-i index] system
//
// A system is cyclicN, katsuraN, or a system file (see f4_bench). Without -q the modular build computes
// the basis modulo the prime of -p (65521 by default); with -q the integer build computes it over the
// rationals. The descriptor's _index is 0 unless -i gives one (the replay program passes 1000000): a host
// may leave the engine its own bound or pass a large one. The program prints the basis size and a digest of
// the basis (every term's coefficient and exponents, in the engine's order), which tells two builds' results
// apart.
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/norq.h"
#include "tests/support/poly_builder.h"

namespace {

// FNV-1a, 64 bits.
struct Digest {
  uint64_t h = 14695981039346656037ull;
  void mix(uint64_t v) {
    for (int b = 0; b < 8; ++b, v >>= 8)
      h = (h ^ (v & 0xff)) * 1099511628211ull;
  }
};

uint64_t modp_basis(const poly_builder::System &s, uint32_t prime, int32_t index, int *count) {
  poly_builder::start_modp_run(prime, s.vars);
  std::vector<Norq_Dpol> inputs = poly_builder::make_modp_system(s);
  // Room for the largest basis the engine returns, left unwritten as a host's buffer would be.
  std::unique_ptr<Norq_Dpol[]> results(new Norq_Dpol[Norq_MAXI_BASE]);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, index, 0, 0};
  double cpu = 0;
  *count = Norq_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.get(), 1, 0, &cpu, 0,
                         -1, 0, &desc);
  Digest d;
  for (int i = 0; i < *count; ++i)
    for (const poly_builder::ModTerm &t :
         poly_builder::export_modp_poly(results[i], static_cast<uint32_t>(s.vars.size()))) {
      d.mix(t.coeff);
      for (uint32_t e : t.exps)
        d.mix(e);
    }
  return d.h;
}

uint64_t int_basis(const poly_builder::System &s, int32_t index, int *count) {
  // The run keeps pointers to the names until it ends.
  std::vector<const char *> names;
  for (const std::string &n : s.vars)
    names.push_back(n.c_str());
  Norq_int_enter_INT();
  Norq_int_init_urgent(4, 2, "DRLDRL", Norq_MAXI_BASE, 0);
  Norq_int_init(1, 1, 0, stdout);
  Norq_int_reset_coeffs(1);
  const uint32_t nvars = static_cast<uint32_t>(s.vars.size());
  Norq_int_reset_expos(0, nvars, names.data());
  std::vector<Norq_int_Dpol_INT> inputs;
  for (const std::string &text : s.polys)
    inputs.push_back(poly_builder::make_int_poly(text, s.vars));
  std::unique_ptr<Norq_int_Dpol_INT[]> results(new Norq_int_Dpol_INT[Norq_MAXI_BASE]);
  sNORQ_Comp_Desc desc{1, 0, 0, 0, index, 0, 0};
  double cpu = 0;
  *count = Norq_int_groebner(inputs.data(), static_cast<uint32_t>(inputs.size()), results.get(), 1, 0, &cpu,
                             0, -1, 0, &desc);
  Digest d;
  for (int i = 0; i < *count; ++i) {
    const uint32_t n = Norq_int_nb_terms(results[i]);
    std::vector<uint32_t> exps(uint64_t{n} * nvars + 1);
    mpz_srcptr *c = Norq_int_export_poly_INT_gmp(nvars, n, exps.data(), results[i]);
    if (n != 0 && c == nullptr) {
      std::fprintf(stderr, "startup_bench: export of a result failed\n");
      std::exit(1);
    }
    for (uint32_t t = 0; t < n; ++t) {
      d.mix(static_cast<uint64_t>(static_cast<int64_t>(c[t]->_mp_size)));
      for (int l = 0; l < std::abs(c[t]->_mp_size); ++l)
        d.mix(c[t]->_mp_d[l]);
      for (uint32_t v = 0; v < nvars; ++v)
        d.mix(exps[uint64_t{t} * nvars + v]);
    }
  }
  return d.h;
}

} // namespace

extern "C" {
void info_Maple(const char *) {}
}

int main(int argc, char **argv) {
  bool rationals = false;
  uint32_t prime = 65521;
  int32_t index = 0;
  const char *name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-q"))
      rationals = true;
    else if (!std::strcmp(argv[i], "-p") && i + 1 < argc)
      prime = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-i") && i + 1 < argc)
      index = std::atoi(argv[++i]);
    else if (name == nullptr)
      name = argv[i];
    else
      name = "";
  }
  if (name == nullptr || *name == '\0' || prime < 2 || index < 0) {
    std::fprintf(stderr,
                 "usage: %s [-q] [-p prime] [-i index] system\n"
                 "  system: cyclicN, katsuraN or a file (variables, then one polynomial per line)\n",
                 argv[0]);
    return 2;
  }
  poly_builder::System s;
  std::string error;
  if (!poly_builder::named_system(name, &s, &error)) {
    std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
    return 1;
  }
  int count = 0;
  const uint64_t digest = rationals ? int_basis(s, index, &count) : modp_basis(s, prime, index, &count);
  std::printf("%s %s basis %d digest %016llx\n", name, rationals ? "Q" : "modp", count,
              static_cast<unsigned long long>(digest));
  return 0;
}
