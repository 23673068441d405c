// The lifting of the integer build alone, on synthetic polynomials whose coefficients are fractions of
// a given size over one denominator per polynomial: the first batch (images and a failed reconstruction),
// later batches (merges) and the batch that lifts everything (merges and reconstructions), as the driver
// runs them.
//
//   lift_bench [-p polynomials] [-t terms] [-b bits] [-r repeat] [-s] [-c] [batch...]
//
// The polynomials are lifted with the chained acceptance, as the driver lifts them; -s keeps to the
// symmetric bound. With -c the denominators grow along the terms as those of a basis over the rationals
// mostly do: 8 factors of bits / 8 bits, one every terms / 8 terms, over numerators of bits / 2 bits.
// Batches default to 8 8 16; batches after the first of 8 primes or more hold their last 2 primes out of
// the reconstructions. Prints the least CPU seconds over the repeats of each batch and their sum, and the
// number of polynomials lifted after each batch.
#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/bignum.h"
#include "engine/coeffs.h"
#include "engine/host.h"
#include "engine/inputs.h"
#include "engine/lifting.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/primes.h"
#include "engine/zones.h"

using namespace norq_int;

// Engine messages are not shown.
extern "C" void info_Maple(const char *) {}

namespace {

struct Poly {
  std::vector<mpz_class> num;
  mpz_class den;
};

// Residues of every term of p for the current batch, one array per prime.
std::vector<std::vector<uint32_t>> residues(const Poly &p) {
  const uint32_t k = NQ(vectorize);
  std::vector<std::vector<uint32_t>> r(k, std::vector<uint32_t>(p.num.size()));
  for (uint32_t j = 0; j < k; ++j) {
    const uint32_t q = NQ(Primes)[j];
    const uint64_t inv = mpz_class(mpz_class(p.den % q) == 0 ? 1 : 0).get_ui() == 1
                             ? 0
                             : [&] {
                                 mpz_class i, m = q;
                                 mpz_invert(i.get_mpz_t(), mpz_class(p.den % q).get_mpz_t(), m.get_mpz_t());
                                 return i.get_ui();
                               }();
    for (size_t t = 0; t < p.num.size(); ++t) {
      mpz_class n = p.num[t] % q;
      if (n < 0)
        n += q;
      r[j][t] = static_cast<uint32_t>(n.get_ui() * inv % q);
    }
  }
  return r;
}

} // namespace

int main(int argc, char **argv) {
  uint32_t polys = 300, terms = 200, bits = 400, repeat = 3;
  bool chained = true, growing = false;
  std::vector<uint32_t> batches;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return static_cast<uint32_t>(std::atoi(argv[++i])); };
    if (a == "-p" && i + 1 < argc)
      polys = next();
    else if (a == "-t" && i + 1 < argc)
      terms = next();
    else if (a == "-b" && i + 1 < argc)
      bits = next();
    else if (a == "-r" && i + 1 < argc)
      repeat = next();
    else if (a == "-s")
      chained = false;
    else if (a == "-c")
      growing = true;
    else
      batches.push_back(static_cast<uint32_t>(std::atoi(argv[i])));
  }
  if (batches.empty())
    batches = {8, 8, 16};

  gmp_randclass rand(gmp_randinit_default);
  rand.seed(12345);
  std::vector<Poly> ps(polys);
  for (Poly &p : ps) {
    p.num.resize(terms);
    if (growing) {
      // Term t is a / D_t, D_t the product of the factors so far; over their lcm D, a (D / D_t).
      const uint32_t every = std::max(terms / 8, 1u);
      std::vector<mpz_class> partial(terms, 1);
      for (uint32_t t = 1; t < terms; ++t)
        partial[t] = t % every == 0 ? partial[t - 1] * (rand.get_z_bits(bits / 8) | 1) : partial[t - 1];
      p.den = partial[terms - 1];
      p.num[0] = p.den;
      for (uint32_t t = 1; t < terms; ++t)
        p.num[t] = rand.get_z_bits(bits / 2) * (p.den / partial[t]) * (t % 2 == 1 ? -1 : 1);
      continue;
    }
    p.den = rand.get_z_bits(bits) | 1;
    // Monic: the leading coefficient is the denominator.
    p.num[0] = p.den;
    for (uint32_t t = 1; t < terms; ++t) {
      p.num[t] = rand.get_z_bits(bits);
      if (t % 2 == 1)
        p.num[t] = -p.num[t];
    }
  }

  std::vector<double> best(batches.size(), 1e30);
  std::vector<uint32_t> lifted(batches.size());
  std::vector<std::vector<std::vector<std::vector<uint32_t>>>> res(batches.size());
  NQ(reset_memory_internal)(0);
  create_block_tables();
  // Zone blocks of 64 MB, reused by every repeat as the driver reuses its zones from step to step.
  ZoneMark mark;
  NQ(save_GC_state)(&mark);
  NQ(alloc)(1 << 26);
  NQ(restore_GC_state)(&mark);
  for (uint32_t rep = 0; rep < repeat; ++rep) {
    NQ(restore_GC_state)(&mark);
    NQ(want_quiet) = 1;
    NQ(want_lift) = 1;
    offset_primes = 0;
    std::vector<std::vector<INT>> coeffs(polys, std::vector<INT>(terms));
    std::vector<bool> done(polys, false);
    INT M{};
    for (size_t s = 0; s < batches.size(); ++s) {
      internal_reset_coeffs(batches[s]);
      offset_primes += batches[s];
      NQ(init_Chineese_INT)();
      // Residues of the batch, computed once for every repeat.
      if (res[s].empty())
        for (uint32_t i = 0; i < polys; ++i)
          res[s].push_back(residues(ps[i]));
      std::vector<std::vector<uint32_t *>> ptrs(polys);
      for (uint32_t i = 0; i < polys; ++i)
        for (auto &v : res[s][i])
          ptrs[i].push_back(v.data());
      const uint32_t held = s > 0 && batches[s] >= 8 ? 2 : 0;
      const double start = process_cpu_seconds();
      INT c1{}, c2{}, lift_modulus{};
      if (s > 0) {
        const INT P = NQ(product_of_primes);
        c1 = NQ(mult_INT)(P, NQ(inv_mod_INT)(P, M));
        c2 = NQ(mult_INT)(M, NQ(inv_mod_INT)(M, P));
        if (held != 0)
          lift_modulus = NQ(mult_INT)(M, prime_product(0, batches[s] - held));
        M = NQ(mult_INT)(M, P);
      } else {
        M = NQ(copy_INT)(NQ(product_of_primes));
      }
      uint32_t n = 0;
      for (uint32_t i = 0; i < polys; ++i) {
        if (done[i]) {
          ++n;
          continue;
        }
        INT L;
        const int ok = s == 0 ? lift_first_batch(&L, coeffs[i].data(), ptrs[i].data(), terms, chained)
                              : upgrade_below(&L, coeffs[i].data(), ptrs[i].data(), terms, M,
                                              held != 0 ? &lift_modulus : nullptr, 0, c1, c2, chained);
        if (ok) {
          done[i] = true;
          ++n;
          if (mpz_class(&L) != ps[i].den || mpz_class(&coeffs[i][1]) != ps[i].num[1]) {
            std::fprintf(stderr, "lift_bench: polynomial %u lifted wrong\n", i);
            return 1;
          }
        }
      }
      best[s] = std::min(best[s], process_cpu_seconds() - start);
      lifted[s] = n;
    }
  }
  double total = 0;
  for (size_t s = 0; s < batches.size(); ++s) {
    std::printf("batch %zu: %u primes, %.4f s, %u of %u lifted\n", s, batches[s], best[s], lifted[s], polys);
    total += best[s];
  }
  std::printf("total %.4f s\n", total);
  return 0;
}
