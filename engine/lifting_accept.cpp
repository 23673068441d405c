// The chained acceptance of the lifting: see lifting_accept.h.
#include "engine/lifting_accept.h"

#include <bit>

#include "engine/lifting_reconstruct.h"
#include "engine/messages.h"
#include "engine/norq.h"

namespace NORQ_NS {

#if NORQ_INT

namespace lift_detail {

// The chained acceptance. The denominators of a basis element over the rationals mostly form a chain of
// divisors along its terms, the leading term's the smallest; with d the lcm of the denominators of the
// terms before, d times a coefficient needs only the bits of its numerator and of the factor its
// denominator adds, where the symmetric bound asks for twice the larger of numerator and denominator.
// A term is accepted when a fraction r / t congruent to d x modulo m has |r| |t| below m / 2^(margin + 1):
// a value that reconstructs to nothing meets that with a probability of about 2^-margin ln m, and then
// mostly only to fail the terms after it, since its false factor enters d. Only callers that check the
// polynomials against primes left out of their reconstruction take it.

enum : uint8_t { step_block, step_single, step_candidate };

// Appends a nonnegative number of n limbs to the log of the first pass.
void log_number(const mp_limb_t *limbs, size_t n) {
  std::vector<mp_limb_t> &log = work().numbers;
  log.push_back(n);
  log.insert(log.end(), limbs, limbs + n);
}

// A single step of the first pass, of quotient q, at remainder r1 when it can be a pair.
void log_single(const mp_limb_t *q, size_t nq, const mp_limb_t *r1, size_t n1, bool candidate) {
  Work &w = work();
  if (candidate)
    w.last_candidate_step = w.steps.size();
  w.steps.push_back(candidate ? step_candidate : step_single);
  log_number(q, nq);
  if (candidate)
    log_number(r1, n1);
}

// The end of the first pass on remainders below 2^64, in words: r0 > r1 > 0, r0 above end (the first pass's
// pairs_end). Whether a step can be a pair.
bool word_candidates(uint64_t r0, uint64_t r1, size_t m_bits, mpz_srcptr limit, uint64_t end) {
  constexpr uint64_t cap = uint64_t{1} << chain_margin;
  const size_t limit_bits = mpz_sizeinbase(limit, 2);
  // A remainder below 2^64 is below a limit of more than one limb.
  const uint64_t below = limbs_of(limit) > 1 ? UINT64_MAX : mpz_getlimbn(limit, 0);
  const bool any_below = limbs_of(limit) > 1;
  bool any = false;
  while (r1 != 0 && static_cast<size_t>(std::bit_width(r0)) + limit_bits + 2 > m_bits && r0 > end) {
    const uint64_t q = r0 / r1, e = r0 % r1;
    const bool candidate = q >= cap && (any_below || r1 < below);
    any = any || candidate;
    if (candidate)
      end = std::max(end, q / 2);
    log_single(&q, 1, &r1, 1, candidate);
    r0 = r1;
    r1 = e;
  }
  return any;
}

// The fraction r / t with the least |r| |t| among the remainders r and cofactors t of the extended
// Euclidean algorithm on (m, y), 0 <= y < m, into work().num / work().den (den = |t| > 0, coprime to num),
// when that product is below the limit. The least product comes just before the largest quotient, and a
// pair below the limit comes before a quotient of at least 2^(margin + 1) - 2: blocks of smaller
// quotients are taken whole, and the steps stop once |t| reaches the limit, which no later pair can be
// below.
//
// The cofactors cost as much as the remainders, and the pairs that can be taken are rare (a large quotient)
// and mostly come early: a first pass on the remainders alone finds the last step that can be one, with
// |t_j| > m / (2 r_(j-1)) (from r_(j-1) |t_j| + r_j |t_(j-1)| = m) for its end, and logs its steps; the
// cofactors then follow the logged steps alone, up to that last step.
//
// A pair (r_i, t_i) found after the quotient q = floor(r_(i-1) / r_i) has a product of at most
// r_i m / r_(i-1), and a later pair (r_j, t_j) one of at least |t_j| >= m / (2 r_(j-1)): the later one is
// smaller only when r_(j-1) > r_(i-1) / (2 r_i), that is above floor(q / 2). The first pass ends there.
bool least_product_pair(mpz_srcptr y, mpz_srcptr m, mpz_srcptr limit) {
  Work &w = work();
  constexpr int64_t cap = int64_t{1} << chain_margin;
  const size_t m_bits = mpz_sizeinbase(m, 2), limit_bits = mpz_sizeinbase(limit, 2);
  zset(w.r0, m);
  zset(w.r1, y);
  zset_ui(w.pairs_end, 0);
  w.steps.clear();
  w.matrices.clear();
  w.numbers.clear();
  bool any = false;
  // Past this point |t1| >= m / (2 r0) >= limit.
  while (mpz_sgn(w.r1) != 0 && mpz_sizeinbase(w.r0, 2) + limit_bits + 2 > m_bits &&
         mpz_cmp(w.r0, w.pairs_end) > 0) {
    if (limbs_of(w.r0) == 1) {
      // pairs_end is below r0 here, one limb at most.
      any = word_candidates(mpz_getlimbn(w.r0, 0), mpz_getlimbn(w.r1, 0), m_bits, limit,
                            mpz_getlimbn(w.pairs_end, 0)) ||
            any;
      break;
    }
    int64_t matrix[4];
    if (lehmer_steps(w.r0, w.r1, nullptr, nullptr, w.e, w.q, cap, matrix)) {
      w.steps.push_back(step_block);
      w.matrices.insert(w.matrices.end(), matrix, matrix + 4);
      continue;
    }
    ztdiv_qr(w.q, w.e, w.r0, w.r1);
    const bool candidate = mpz_cmp_ui(w.q, static_cast<unsigned long>(cap)) >= 0 && mpz_cmp(w.r1, limit) < 0;
    any = any || candidate;
    if (candidate) {
      zfdiv_q_2exp(w.product, w.q, 1);
      if (mpz_cmp(w.product, w.pairs_end) > 0)
        swap(w.pairs_end, w.product);
    }
    log_single(w.q->_mp_d, limbs_of(w.q), w.r1->_mp_d, limbs_of(w.r1), candidate);
    swap(w.r0, w.r1);
    swap(w.r1, w.e);
  }
  if (!any)
    return false;
  // The second pass takes the cofactors along the logged steps, up to the last one that can be a pair or
  // until they reach the limit, with the remainders of the first pass.
  zset_ui(w.t0, 0);
  zset_ui(w.t1, 1);
  bool found = false;
  const auto number = [&w](size_t &at) {
    __mpz_struct v;
    const size_t n = w.numbers[at];
    mpz_roinit_n(&v, &w.numbers[at + 1], static_cast<mp_size_t>(n));
    at += n + 1;
    return v;
  };
  size_t at = 0;
  const int64_t *matrix = w.matrices.data();
  for (size_t i = 0; i <= w.last_candidate_step && mpz_cmpabs(w.t1, limit) < 0; ++i) {
    if (w.steps[i] == step_block) {
      combine(w.e, matrix[0], w.t0, matrix[1], w.t1);
      combine(w.q, matrix[2], w.t0, matrix[3], w.t1);
      swap(w.t0, w.e);
      swap(w.t1, w.q);
      matrix += 4;
      continue;
    }
    const __mpz_struct q = number(at);
    if (w.steps[i] == step_candidate) {
      const __mpz_struct r1 = number(at);
      zmul(w.product, &r1, w.t1);
      mpz_abs(w.product, w.product);
      if (mpz_cmp(w.product, limit) < 0 && (!found || mpz_cmp(w.product, w.tmp) < 0)) {
        found = true;
        swap(w.tmp, w.product);
        zset(w.best_r, &r1);
        zset(w.best_t, w.t1);
      }
    }
    zsubmul(w.t0, &q, w.t1);
    swap(w.t0, w.t1);
  }
  if (!found)
    return false;
  zgcd(w.tmp, w.best_r, w.best_t);
  if (mpz_cmp_ui(w.tmp, 1) != 0)
    return false;
  set_fraction(w.best_r, w.best_t);
  return true;
}

// Term t of the chained acceptance from its image x modulo m, the terms before it accepted with the lcm
// of their denominators in work().running: the fraction into the store, over that lcm (updated); false
// when the term is not accepted.
bool chain_term(mpz_srcptr x, mpz_srcptr m, PolyStore &store, uint32_t t) {
  Work &w = work();
  if (mpz_cmp(w.chain_modulus, m) != 0) {
    zfdiv_q_2exp(w.chain_limit, m, chain_margin + 1);
    zset(w.chain_modulus, m);
  }
  // y = d x, its symmetric residue first: a term whose denominator divides d needs no Euclidean step.
  if (mpz_cmp_ui(w.running, 1) == 0 && mpz_sgn(x) >= 0 && mpz_cmp(x, m) < 0) {
    zset(w.image, x);
  } else {
    zmul(w.e, x, w.running);
    zmod(w.image, w.e, m);
  }
  zsub(w.e, m, w.image);
  if (mpz_cmpabs(w.image, w.chain_limit) < 0 || mpz_cmpabs(w.e, w.chain_limit) < 0) {
    if (mpz_cmpabs(w.image, w.chain_limit) >= 0)
      mpz_neg(w.image, w.e);
    store.put(t, 1, w.image);
    store.put(t, 2, w.running);
    return true;
  }
  if (!least_product_pair(w.image, m, w.chain_limit))
    return false;
  // d times the coefficient is num / den in lowest terms, so d den is the lcm with the coefficient's
  // denominator; a common denominator beyond the store's room is given up.
  zmul(w.tmp, w.running, w.den);
  if (limbs_of(w.tmp) > store.room)
    return false;
  swap(w.running, w.tmp);
  store.put(t, 1, w.num);
  store.put(t, 2, w.running);
  return true;
}

// The chained acceptance of the n images in the store, modulo m, from the first term.
bool chain_poly(mpz_srcptr m, PolyStore &store, uint32_t n) {
  zset_ui(work().running, 1);
  for (uint32_t t = 0; t < n; ++t)
    if (!chain_term(&store.images[t], m, store, t))
      return false;
  return true;
}

} // namespace lift_detail

#endif

} // namespace NORQ_NS
