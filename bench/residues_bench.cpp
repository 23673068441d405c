// The residues of integers at every prime of a batch, as the copies of a lifted basis for a later batch
// make them: nanoseconds per residue for every kernel the processor has, plain and divided by a lead's.
// The residue arrays are written once before the timing, so that only the arithmetic and the stores are
// timed, not the first writes to fresh pages.
//
//   residues_bench [-t terms] [-b bits] [-r repeat] [batch...]
//
// The integers are random, of 1 to `bits` bits (default 400, about the lifted basis of katsura-9), half of
// them negative; batches default to 16 32 64. Prints the least CPU seconds over the repeats.
#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/batch_residues.h"
#include "engine/elimination.h"
#include "engine/primes.h"

using namespace norq_int;

// Engine messages are not shown.
extern "C" void info_Maple(const char *) {}

namespace {

} // namespace

int main(int argc, char **argv) {
  uint32_t terms = 100000, bits = 400, repeat = 5;
  std::vector<uint32_t> batches;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-t" || a == "-b" || a == "-r") && i + 1 < argc) {
      const auto v = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      (a == "-t" ? terms : a == "-b" ? bits : repeat) = v;
    } else if (a[0] != '-') {
      batches.push_back(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: %s [-t terms] [-b bits] [-r repeat] [batch...]\n", argv[0]);
      return 2;
    }
  }
  if (batches.empty())
    batches = {16, 32, 64};
  if (terms == 0 || bits == 0 || repeat == 0) {
    std::fprintf(stderr, "terms, bits and repeat are positive\n");
    return 2;
  }
  std::mt19937_64 rng(20261218);
  gmp_randclass random(gmp_randinit_default);
  random.seed(20261218);
  std::vector<mpz_class> values(terms);
  for (mpz_class &v : values) {
    v = random.get_z_bits(1 + rng() % bits);
    if (v == 0)
      v = 1;
    if (rng() & 1)
      v = -v;
  }
  std::vector<INT> coefficients(terms);
  for (uint32_t t = 0; t < terms; ++t)
    coefficients[t] = *values[t].get_mpz_t();

  const uint32_t *table = Norq_Default_Primes32();
  std::printf("terms %u bits %u\n%-8s %6s %6s %10s %10s\n", terms, bits, "kernel", "batch", "scaled", "cpu_s",
              "ns/residue");
  for (const uint32_t k : batches) {
    if (k == 0 || k > default_primes_count) {
      std::fprintf(stderr, "a batch takes 1 to %u primes\n", default_primes_count);
      return 2;
    }
    std::vector<uint32_t> memory(uint64_t{k} * terms, 1);
    std::vector<Residue *> out(k);
    for (uint32_t j = 0; j < k; ++j)
      out[j] = memory.data() + uint64_t{j} * terms;
    const char *names[] = {"scalar", "avx2", "avx512"};
    for (int kernel = 2; kernel >= 0; --kernel) {
      lane_kernel_limit = kernel;
      if (lane_kernel_in_use() != kernel)
        continue;
      for (const bool scaled : {false, true}) {
        BatchResidues residues;
        residues.take_batch(table + default_primes_count - k, k);
        residues.scale_by(scaled ? &coefficients[0] : nullptr);
        double best = 1e30;
        for (uint32_t r = 0; r < repeat; ++r) {
          const double start = process_cpu_seconds();
          residues.reduce(coefficients.data(), terms, out.data());
          best = std::min(best, process_cpu_seconds() - start);
        }
        std::printf("%-8s %6u %6s %10.4f %10.3f\n", names[kernel], k, scaled ? "yes" : "no", best,
                    1e9 * best / (double(k) * terms));
      }
    }
  }
  return 0;
}
