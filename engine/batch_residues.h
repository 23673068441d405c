// Residues of integers at every prime of a batch at once, for the copies of integer polynomials that a
// batch reduces (the inputs of a step, and the lifted basis a later batch of a change of ordering reuses).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/build.h"
#include "engine/dpol.h"
#include "engine/row_arith.h"

namespace NORQ_NS {

#if NORQ_INT

class BatchResidues {
public:
  // Integers of at most this many limbs take the table of powers; longer ones are divided by each prime.
  static constexpr uint32_t max_limbs = 64;
  // Terms reduced together: the residues of a block at one prime are stored at once.
  static constexpr uint32_t block_terms = 16;

  // Takes the batch primes[0 .. k-1] (k >= 1, each prime above 2^31 as every batch prime is) and the
  // widest kernel the processor has and lane_kernel_limit allows; the powers are kept while the batch
  // stays the same.
  void take_batch(const uint32_t *primes, uint32_t k);

  // Divides the residues by those of lead from now on (none of them zero), or no longer when lead is null.
  void scale_by(const INT *lead);

  // The residues of coefficients[0 .. n-1] at prime j of the batch, to out[j][0 .. n-1], in [0, p_j).
  void reduce(const INT *coefficients, uint32_t n, Residue *const *out);

private:
  // Terms whose digits are laid out before any residue is stored: the residues then go prime by prime
  // over the whole segment, to few arrays at a time.
  static constexpr uint32_t segment_blocks = 16;
  static constexpr uint32_t segment_terms = segment_blocks * block_terms;

  void grow_rows(uint32_t rows);
  void scale_rows(uint32_t rows);
  // The digits of c[0 .. b-1] (b <= segment_terms), block after block, each block column by column;
  // first_row_ gives where each block starts, and the largest row count is returned. Terms too long for
  // the table get zero columns and are listed in long_.
  uint32_t fill_digits(const INT *c, uint32_t b);

  // Stores the residues of the segment's b terms, from term t0 on.
  using Kernel = void (*)(const double *digits, const uint32_t *first_row, uint32_t b, const double *table,
                          uint32_t k, const double *primes, const double *inverses, const Modulus *mods,
                          Residue *const *out, uint32_t t0);
  Kernel kernel_ = nullptr;
  // Writes the rows of a block: the digits of block[u] for its count[u] digits (0: a zero column).
  using Fill = void (*)(const INT *block, const uint32_t *count, uint32_t rows, double *digits);
  Fill fill_ = nullptr;
  std::vector<uint32_t> primes_;
  std::vector<Modulus> mods_;
  std::vector<double> p_;       // the primes as doubles
  std::vector<double> inverse_; // their reciprocals
  std::vector<double> powers_;  // powers_[i * k + j] = 2^(16 i) mod p_j
  uint32_t rows_ = 0;           // rows of powers_
  bool scaled_ = false;
  std::vector<uint32_t> inverses_;    // the inverses of the lead's residues
  std::vector<double> scaled_powers_; // the powers times them, for the rows below scaled_rows_
  uint32_t scaled_rows_ = 0;
  std::vector<uint32_t> lead_;      // the lead's residues
  std::vector<Residue *> lead_out_; // where reduce puts them
  // digits_[(first_row_[q] + i) * block_terms + u]: signed 16-bit digit i of term u of block q.
  std::vector<double> digits_;
  uint32_t first_row_[segment_blocks + 1] = {};
  uint32_t long_[segment_terms] = {}; // the segment's terms too long for the table
  uint32_t long_n_ = 0;
};

#endif

} // namespace NORQ_NS
