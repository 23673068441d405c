// Several sequences modulo the current word prime that share one linear recurrence: the shortest common
// recurrence by shift-register synthesis, its vector kernels, and the check that a recurrence annihilates
// a Krylov vector, given the vectors u_0 .. u_D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelk/algo/wordprime/word_prime.h"

namespace pelk::word_prime {

// M sequences of N terms each. The terms are stored last first, so that the discrepancy of a recurrence
// at a position is one contiguous dot product.
class SequenceBlock {
public:
  // Room for M sequences of N terms (contents undefined); the buffers are kept for the next prepare.
  void prepare(int M, int N);
  int count() const { return M_; }
  int length() const { return N_; }
  void set(int t, int i, uint32_t x) { terms_[static_cast<size_t>(t) * N_ + (N_ - 1 - i)] = x; }
  uint32_t get(int t, int i) const { return terms_[static_cast<size_t>(t) * N_ + (N_ - 1 - i)]; }
  // The monic f = f_0 + ... + x^D (D + 1 entries) with sum_k f_k s^(t)_{j+k} = 0 for every sequence t
  // and every j <= N - 1 - D, as found by a generalised Berlekamp-Massey run over the positions in
  // order, the sequences in order at each position. Returns false when the shortest recurrence it
  // reaches does not have length D. Such an f need not be unique when the sequences carry too little
  // information: the caller certifies it.
  bool generator(int D, uint32_t *f);

private:
  int M_ = 0, N_ = 0;
  std::vector<uint32_t> terms_;
  // Connection polynomial, a spare, and per sequence the polynomial before its last length change.
  std::vector<uint32_t> c_, spare_, before_;
  struct Failure {
    int length, position;
    uint32_t inverse; // of the discrepancy that changed the length
  };
  std::vector<Failure> failure_;
};

// Whether sum_{k < count} f_k u_k is zero modulo p, u_k the n residues at vectors + k stride (f and the
// vectors reduced); sums is work space.
bool combination_is_zero(const uint32_t *f, int count, const uint32_t *vectors, size_t stride, int n,
                         std::vector<uint64_t> &sums);
// c[i] = c[i] - q b[i] modulo p for i < n (c and b reduced).
void sub_multiple(uint32_t *c, const uint32_t *b, size_t n, FixedFactor q, uint32_t p);
// acc[i] += f b[i] up to a multiple of p, each term below 2p (b reduced): 2^31 calls stay exact.
void add_multiple(uint64_t *acc, const uint32_t *b, size_t n, FixedFactor f, uint32_t p);

} // namespace pelk::word_prime
