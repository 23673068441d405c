// A small stand-in for the Pelk library entries the engine calls, for the engine tests: plain vectors of
// exponents and residues, a naive reduction prime by prime, a naive change of ordering through the
// powers of the last variable. It shares no code with the engine. The test drives and inspects it here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake_pelk {

// One term: an exponent per declared variable and a residue per prime of the vector.
struct Term {
  std::vector<uint32_t> e;
  std::vector<uint32_t> c;
};
// Terms in decreasing order (degree reverse lexicographic, or lexicographic for a change of ordering's
// result), no term zero at every prime.
using Poly = std::vector<Term>;

struct State {
  // Calls seen.
  int init_vgf = 0, init_gfc = 0;
  uint32_t vars = 0;
  std::vector<uint32_t> primes;
  // Every polynomial received since the last reset, in the order of the calls.
  std::vector<Poly> received;
  // Arguments of the last change of ordering.
  int square_free = -1, minpoly_only = -1;
  int normal_forms = 0, univariate_normal_forms = 0, changes_of_ordering = 0;

  // Behaviour asked by a test.
  bool two_term_multiplier = false;       // the multipliers come back with a second term
  uint32_t unlucky_prime = 0;             // a prime whose normal forms are reported unlucky
  std::vector<int32_t> hilbert_numerator; // answer of a Hilbert request, index = degree
  int32_t hilbert_dim = 0;
  // Leading exponents received by the last Hilbert request (one vector per polynomial).
  std::vector<std::vector<uint32_t>> hilbert_leading;

  // Positions of the primes found unlucky since the prime vector was set.
  std::vector<uint32_t> unlucky;
};

State &state();
// Forgets the calls seen and the behaviour asked; the library stays started.
void reset();

} // namespace fake_pelk
