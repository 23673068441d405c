// Common ground of the lexer and parser tests: the build's ring set up with known primes, an empty
// variable table, and the log stream captured.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/parser.h"

namespace pelk_test {
// The helpers differ between the builds: each build's copy has names of its own, so that the two
// builds' test files never share one definition.
inline namespace PELK_SERVER_NS {

namespace srv = ::PELK_SERVER_NS;

// The primes of the multi-modular ring in these tests; the single-prime ring uses the first.
#if PELK_VGF
inline const uint32_t test_primes[] = {65521, 2147483647};
#else
inline const uint32_t test_primes[] = {65521};
#endif
inline constexpr unsigned test_prime_count = sizeof test_primes / sizeof test_primes[0];

// Polynomials of the build set up, with test_primes as the coefficient ring.
inline void start_ring() {
  // Quiet: the pools report their growth otherwise.
  want_quiet = 1;
  srv::Poly_api::init_();
#if PELK_VGF
  set_VGF(test_prime_count, test_primes);
#else
  set_module_GFC(test_primes[0]);
#endif
}

// No variables and no extra variables. The names came from the allocator hook, which is malloc
// in the tests.
inline void clear_names() {
  for (unsigned b = 0; b < 2; ++b) {
    for (unsigned k = 0; k < srv::current_id_vars[b]; ++k) {
      std::free(srv::internal_id_vars[b][k]);
      srv::internal_id_vars[b][k] = nullptr;
    }
    srv::current_id_vars[b] = 0;
  }
  for (unsigned k = 0; k < srv::current_memo_lvar; ++k)
    std::free(srv::memo_lvar[k]);
  srv::current_memo_lvar = 0;
  PELK_MONO(extra_nb_vars_) = 0;
  PELK_MONO(extra_nb_end_vars_) = 0;
}

// The primes of the ring as it stands.
inline std::vector<uint32_t> current_primes() {
#if PELK_VGF
  return std::vector<uint32_t>(VGF::_prime, VGF::_prime + size_of_vectors);
#else
  return {prime_GFC()};
#endif
}

inline uint64_t power_mod(uint64_t b, uint64_t e, uint64_t p) {
  uint64_t r = 1 % p;
  for (b %= p; e != 0; e >>= 1, b = b * b % p)
    if (e & 1)
      r = r * b % p;
  return r;
}

// Residue i of a number.
inline unsigned residue(const srv::Token_value &value, unsigned i = 0) {
#if PELK_VGF
  return value.v[i];
#else
  (void)i;
  return value;
#endif
}

// Runs body with the log stream captured; returns what was written on it.
template <class Body> std::string capture_log(Body body) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *log = open_memstream(&buffer, &size);
  FILE *saved = log_output;
  log_output = log;
  body();
  log_output = saved;
  std::fclose(log);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

} // namespace PELK_SERVER_NS
} // namespace pelk_test
