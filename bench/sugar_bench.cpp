// Buchberger's algorithm with the sugar strategy on a named system, timed as a whole process: the
// single-prime build (DRLDRL/GFC, one degree reverse lexicographic block) or the multi-modular build
// (BigDexp/VGF over a vector of primes), basis then inter-reduction.
//
//   sugar_bench SYSTEM [-k primes] [-p prime] [-s | -S | -F]
//     SYSTEM   cyclicN, katsuraN or a system file (tests/support/poly_builder.h)
//     -k K     multi-modular build over the K largest primes below 2^31 (default: single prime)
//     -p P     the single prime (default 65521)
//     -s       print the basis digest per prime (tests/pelk/algo/test_sugar_support.h) instead of sizes
//     -S       print instead the reference run: a Singular script computing the reduced basis (std
//              with redSB) of the same system in dp over the same primes, one ring per prime
//              (Singular -q --no-rc SCRIPT)
//     -F       print instead the system as a server input file (serveur_GFC -pipe -read FILE)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pelk/algo/test_sugar_support.h"
#include "tests/support/poly_builder.h"

extern "C" void info_Maple(const char *) {}

namespace {

const uint32_t big_primes[] = {2147483647u, 2147483629u, 2147483587u, 2147483579u, 2147483563u, 2147483549u};

template <class A, class S>
int run(const poly_builder::System &sys, const std::vector<uint32_t> &primes, bool digest) {
  sugar_test::Case c;
  c.vars = sys.vars;
  c.polys = sys.polys;
  c.primes = primes;
  typename A::List *basis = sugar_test::reduced_basis<A, S>(c);
  if (digest) {
    for (unsigned k = 0; k < primes.size(); ++k) {
      std::printf("prime %u\n", primes[k]);
      for (const std::string &l : sugar_test::digest<A>(basis, unsigned(c.vars.size()), k))
        std::printf("lm %s\n", l.c_str());
    }
  } else {
    unsigned n = 0, terms = 0;
    for (auto *l = basis; l; l = l->next, ++n)
      for (auto *t = l->poly; t; t = t->next)
        ++terms;
    std::printf("%u polynomials, %u terms\n", n, terms);
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sugar_bench SYSTEM [-k primes] [-p prime] [-s | -S | -F]\n");
    return 1;
  }
  unsigned k = 0;
  uint32_t prime = 65521;
  bool digest = false;
  bool singular = false;
  bool server_file = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-k") && i + 1 < argc)
      k = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "-p") && i + 1 < argc)
      prime = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else if (!std::strcmp(argv[i], "-s"))
      digest = true;
    else if (!std::strcmp(argv[i], "-S"))
      singular = true;
    else if (!std::strcmp(argv[i], "-F"))
      server_file = true;
  }
  poly_builder::System sys;
  std::string error;
  if (!poly_builder::named_system(argv[1], &sys, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  want_quiet = 1;
  if (k > sizeof big_primes / sizeof big_primes[0])
    k = sizeof big_primes / sizeof big_primes[0];
  if (server_file) {
    std::string vars, polys;
    for (const auto &v : sys.vars)
      vars += (vars.empty() ? "" : ",") + v;
    for (const auto &q : sys.polys)
      polys += (polys.empty() ? "" : ",") + q;
    std::printf("#vars [%s]\n#begin\n[%s]\n", vars.c_str(), polys.c_str());
    return 0;
  }
  if (singular) {
    std::vector<uint32_t> primes =
        k ? std::vector<uint32_t>(big_primes, big_primes + k) : std::vector<uint32_t>{prime};
    std::string vars, polys;
    for (const auto &v : sys.vars)
      vars += (vars.empty() ? "" : ",") + v;
    for (const auto &q : sys.polys)
      polys += (polys.empty() ? "" : ",\n") + q;
    std::printf("option(redSB);\n");
    for (uint32_t p : primes)
      std::printf("ring r%u = %u, (%s), dp;\nideal I = %s;\nideal G = std(I);\nsize(G);\n", p, p,
                  vars.c_str(), polys.c_str());
    std::printf("quit;\n");
    return 0;
  }
  if (k > 0)
    return run<sugar_test::BigA, sugar_test::BigS>(sys, std::vector<uint32_t>(big_primes, big_primes + k),
                                                   digest);
  return run<sugar_test::DrlA, sugar_test::DrlS>(sys, {prime}, digest);
}
