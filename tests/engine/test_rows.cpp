// Matrix rows: the byte-code writer and reader, the collectors, the row arithmetic and rows back to
// polynomials.
#include <gtest/gtest.h>

#include <bit>

#include <random>
#include <vector>

#include "engine/coeffs.h"
#include "engine/messages.h"
#include "engine/primes.h"
#include "engine/row_arith.h"
#include "engine/rows.h"
#include "engine/rows_to_polys.h"
#include "engine/zones.h"
#include "tests/support/test_host.h"
#include "tests/support/test_seed.h"

using namespace NORQ_NS;

namespace {

using Bytes = std::vector<uint8_t>;
using Positions = std::vector<uint32_t>;

// The largest prime below 2^32 in the integer build and the largest below 2^16 in the other, so
// products of residues come close to the biggest each build has to handle.
constexpr uint32_t test_prime = Traits::is_int ? 4294967291u : 65521u;

// Zones ready, one active prime, restored afterwards.
class NQ_SUITE(Rows) : public testing::Test {
protected:
  void SetUp() override {
    // The reset comes before the globals are saved, so TearDown puts back the values of a freshly
    // reset engine.
    NQ(reset_memory_internal)(0);
    create_block_tables();
    saved_primes_ = NQ(Primes);
    saved_vectorize_ = NQ(vectorize);
    set_primes({test_prime});
  }
  void TearDown() override {
    // Primes points into primes_, which dies with the fixture, so the old pointer is restored
    // before anything else runs.
    NQ(Primes) = saved_primes_;
    NQ(vectorize) = saved_vectorize_;
    NQ(reset_memory_internal)(0);
  }
  // Installs the active primes. The engine keeps a bare pointer, so the vector must live in the
  // fixture, and the pointer is taken again after each assignment because the storage may have
  // moved. context(0) comes last, once both globals are in place.
  void set_primes(std::vector<uint32_t> primes) {
    primes_ = std::move(primes);
    NQ(Primes) = primes_.data();
    NQ(vectorize) = static_cast<uint32_t>(primes_.size());
    context(0);
  }

  static Bytes compress(const Positions &pos, uint32_t *codes) {
    uint32_t bytes = 0;
    const uint8_t *b = compress_lzw(pos.data(), static_cast<uint32_t>(pos.size()), codes, &bytes);
    // The bytes are copied out of the returned buffer, so the tests do not depend on how long it
    // stays valid.
    return Bytes(b, b + bytes);
  }
  static Positions decode(const Bytes &b, uint32_t codes) {
    // The buffer is sized by the term count before decoding writes into it, then cut to the number
    // of positions really placed. These are relative to the first position, which the codes do not
    // contain.
    Positions out(lzw_term_count(b.data(), codes));
    out.resize(decode_lzw(b.data(), codes, out.data()));
    return out;
  }
  // Both ends are included: run(0, 127) has 128 positions and 127 gaps.
  static Positions run(uint32_t from, uint32_t to) {
    Positions p;
    for (uint32_t i = from; i <= to; ++i)
      p.push_back(i);
    return p;
  }

  std::vector<uint32_t> primes_;
  uint32_t *saved_primes_ = nullptr;
  uint32_t saved_vectorize_ = 0;
};

// Fixes the byte format. A gap up to 125 is one byte; from 126 it is 0xFF and two bytes, high byte
// first; from 65280 it is 0xFF 0xFF and three bytes. The switch falls at 65280 because that gap,
// 0xFF00, has a high byte of 0xFF, which would read as the second marker. Two or more gaps of 1 in
// a row become 0x80 plus their number.
TEST_F(NQ_SUITE(Rows), CodesOfTypicalGapsAndRuns) {
  struct Case {
    Positions positions;
    Bytes bytes;
    uint32_t codes;
  };
  // 127 gaps of 1 do not fit in one run code, as 0x80 + 127 is the 0xFF marker. The run stops at
  // 126, written 0xFE, and the last gap gets its own 0x01.
  Positions long_run_then_one = run(0, 127);
  // A single position has no gap, so {5} yields no bytes and no codes. In {7, 8, 9, 300, 301} the
  // run 0x82 covers 8 and 9, then 291 = 0x0123 gives 0xFF 0x01 0x23, then 0x01. That makes three
  // codes in five bytes: an escape counts once, however many bytes it takes.
  const Case cases[] = {
      {{5}, {}, 0},
      {{0, 1}, {0x01}, 1},
      {{0, 2}, {0x02}, 1},
      {{0, 125}, {0x7D}, 1},
      {{0, 126}, {0xFF, 0x00, 0x7E}, 1},
      {{0, 65279}, {0xFF, 0xFE, 0xFF}, 1},
      {{0, 65280}, {0xFF, 0xFF, 0x00, 0xFF, 0x00}, 1},
      {{0, 16777215}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {{0, 1, 2}, {0x82}, 1},
      {{0, 1, 3}, {0x01, 0x02}, 2},
      {{0, 2, 3}, {0x02, 0x01}, 2},
      {{0, 2, 3, 4, 10}, {0x02, 0x82, 0x06}, 3},
      {run(0, 126), {0xFE}, 1},
      {long_run_then_one, {0xFE, 0x01}, 2},
      {{7, 8, 9, 300, 301}, {0x82, 0xFF, 0x01, 0x23, 0x01}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "first position " << c.positions[0] << ", " << c.positions.size()
                                    << " positions");
    // Starts at a value that no case expects, so the count of 0 for a lone position must have been
    // written by the call.
    uint32_t codes = 99;
    const Bytes got = compress(c.positions, &codes);
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(codes, c.codes);
    Positions relative;
    for (uint32_t p : c.positions)
      relative.push_back(p - c.positions[0]);
    EXPECT_EQ(decode(got, codes), relative);

    // The caller-buffer form writes the same bytes.
    Bytes buf(c.bytes.size() + 1, 0xAA);
    uint32_t codes2 = 0, bytes2 = 0;
    // The buffer is one byte longer than the output because a byte count equal to the capacity is
    // treated as an overflow.
    NQ(compactify)
    (buf.data(), static_cast<uint32_t>(buf.size()), c.positions.data(),
     static_cast<uint32_t>(c.positions.size()), &codes2, &bytes2);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + bytes2), c.bytes);
    EXPECT_EQ(codes2, c.codes);
  }
}

TEST_F(NQ_SUITE(Rows), ReaderAcceptsCodesTheWriterNeverWrites) {
  // 0x80 counts as a code and places nothing; 0x81 places one term; 0x7E/0x7F are gaps 126/127.
  const Bytes b = {0x80, 0x81, 0x7E, 0x7F, 0x81};
  // Five codes place four terms after the implied 0: 0x80 adds none, then 1, 1 + 126 = 127, 127 +
  // 127 = 254 and 255.
  EXPECT_EQ(decode(b, 5), (Positions{0, 1, 127, 254, 255}));
}

TEST_F(NQ_SUITE(Rows), RandomPositionsRoundTrip) {
  NORQ_TEST_SEED_TRACE(seed, 31337);
  std::mt19937 rng(seed);
  // The limits aim at the different code forms: 1 gives pure runs, 130 crosses the one-byte
  // boundary at 126, 70000 crosses 65280, and 16777215 is the largest gap that three bytes hold.
  const uint32_t gap_limits[] = {1, 3, 130, 70000, 16777215};
  for (int round = 0; round < 200; ++round) {
    const uint32_t n = 1 + rng() % 400;
    Positions pos{static_cast<uint32_t>(rng() % 1000)};
    for (uint32_t i = 1; i < n; ++i) {
      const uint32_t limit = gap_limits[rng() % 5];
      const uint32_t gap = 1 + rng() % limit;
      // Stops while there is still room for the largest gap: 0xF0000000 + 0xFFFFFF stays below
      // 2^32, so positions never wrap and keep increasing.
      if (pos.back() > 0xF0000000u)
        break;
      pos.push_back(pos.back() + gap);
    }
    uint32_t codes = 0;
    const Bytes b = compress(pos, &codes);
    // Callers can size a buffer from the number of positions alone, so the bound has to hold for
    // any mix of gaps.
    EXPECT_LE(b.size(), lzw_max_bytes(static_cast<uint32_t>(pos.size())));
    Positions relative;
    for (uint32_t p : pos)
      relative.push_back(p - pos[0]);
    ASSERT_EQ(decode(b, codes), relative);

    // Spread into accumulators: each coefficient lands at its position and nothing else is set.
    const uint32_t length = relative.back() + 1;
    // The accumulators are dense, one per column, so very long rows stop after the round trip.
    if (length > 100000)
      continue;
    std::vector<Residue> coeffs(pos.size());
    for (auto &c : coeffs)
      c = static_cast<Residue>(1 + rng() % (test_prime - 1));
    LzwRow *row = new_LzwRow();
    // The row borrows the bytes and the coefficients from local vectors, which have to outlive its
    // use.
    row->codes = const_cast<uint8_t *>(b.data());
    row->code_count = codes;
    row->length = length;
    row->kind = CODE_LZW;
    row->coeffs[0] = coeffs.data();
    // Prefilled with junk: decompress_lzw must itself zero the columns that hold no term.
    std::vector<Acc> acc(length, 12345);
    decompress_lzw(acc.data(), row);
    std::vector<Acc> want(length, 0);
    for (size_t t = 0; t < relative.size(); ++t)
      want[relative[t]] = coeffs[t];
    ASSERT_TRUE(acc == want);

    // Adding m times the row (leading term excluded) agrees with the decoded positions.
    std::vector<Acc> sum(length, 0);
    const uint32_t m = 1 + rng() % (test_prime - 1);
    // The codes begin with the gap after the leading term, and position 0 receives nothing: the
    // caller deals with the pivot column. The other columns get the plain product, not reduced
    // modulo the prime.
    NQ(lzw_basic_step_lin_d_2)(sum.data(), m, b.data(), coeffs.data(), codes);
    for (size_t t = 0; t < relative.size(); ++t)
      ASSERT_TRUE(sum[relative[t]] == (t == 0 ? Acc{0} : static_cast<Acc>(uint64_t{coeffs[t]} * m)));
  }
}

TEST_F(NQ_SUITE(Rows), WriterFatals) {
  // The gap is 2^24, one more than three bytes can express. EXPECT_EXIT runs the fatal call in a
  // child process, so the engine in this process is not disturbed by it.
  const Positions too_far = {3, 3 + 16777216};
  uint32_t codes = 0, bytes = 0;
  EXPECT_EXIT(compress(too_far, &codes), testing::ExitedWithCode(3),
              "Very long jump not implemented \\[MSG2\\] !");
  Bytes buf(16);
  EXPECT_EXIT(NQ(compactify)(buf.data(), 16, too_far.data(), 2, &codes, &bytes), testing::ExitedWithCode(3),
              "Very long jump not implemented \\[MSG4\\] !");
  // Positions that do not increase are refused the same way.
  const Positions repeated = {4, 4};
  EXPECT_EXIT(compress(repeated, &codes), testing::ExitedWithCode(3), "Very long jump");
  // A byte count reaching the capacity is refused before anything is written past it.
  const Positions three_gaps = {0, 5, 10, 200};
  // The gaps 5, 5 and 190 need 1 + 1 + 3 = 5 bytes. A stated capacity of 5 is therefore refused
  // and 6 is accepted, although the last byte stays unused.
  Bytes small(6, 0xAA);
  EXPECT_EXIT(NQ(compactify)(small.data(), 5, three_gaps.data(), 4, &codes, &bytes),
              testing::ExitedWithCode(3), "bug dans Norq\\(compact\\)");
  NQ(compactify)(small.data(), 6, three_gaps.data(), 4, &codes, &bytes);
  EXPECT_EQ(Bytes(small.begin(), small.begin() + bytes), (Bytes{0x05, 0x05, 0xFF, 0x00, 0xBE}));
}

TEST_F(NQ_SUITE(Rows), Collectors) {
  const uint32_t p = test_prime;
  std::vector<Acc> acc = {7, 0, 3, 0, 0, 9};
  std::vector<uint32_t> pos(6);
  Residue *c = nullptr;
  // Returns the number of nonzero entries; their values come back through c and their columns
  // through pos, in increasing order.
  ASSERT_EQ(NQ(size_compact_row)(&c, pos.data(), acc.data(), 6), 3u);
  EXPECT_EQ((std::vector<Residue>(c, c + 3)), (std::vector<Residue>{7, 3, 9}));
  EXPECT_EQ((Positions(pos.begin(), pos.begin() + 3)), (Positions{0, 2, 5}));

  // Unreduced accumulators: multiples of p vanish, others keep their residue.
  const Acc big = static_cast<Acc>(uint64_t{p} * (p - 1));
  acc = {big + 5, big, Acc{p}, 2 * big + 1, 0};
  ASSERT_EQ(NQ(size_compact_row_long_Dom)(&c, pos.data(), acc.data(), 5), 2u);
  EXPECT_EQ((std::vector<Residue>(c, c + 2)), (std::vector<Residue>{5, 1}));
  EXPECT_EQ((Positions(pos.begin(), pos.begin() + 2)), (Positions{0, 3}));
  // The collector writes the residues back, so the accumulators are left reduced: the multiple of
  // p is now 0 and 2 * big + 1 is now 1.
  EXPECT_TRUE(acc[1] == 0 && acc[3] == 1);

  // At given positions zeros are collected too; a nonzero value elsewhere is fatal.
  const Positions given = {0, 1, 3};
  acc = {4, Acc{p}, 0, 6};
  // The pattern is dictated by the caller here, so the count is 3 even though the entry p at
  // column 1 reduces to 0.
  ASSERT_EQ(NQ(size_compact_row2_long_Dom)(given.data(), 3, &c, pos.data(), acc.data(), 4), 3u);
  EXPECT_EQ((std::vector<Residue>(c, c + 3)), (std::vector<Residue>{4, 0, 6}));
  // Column 2 is not among the given positions but holds 1. Dropping it would lose a term, so the
  // collector exits.
  acc = {4, 0, 1, 6};
  EXPECT_EXIT(NQ(size_compact_row2_long_Dom)(given.data(), 3, &c, pos.data(), acc.data(), 4),
              testing::ExitedWithCode(3), "NOT DONE in size_compact_row2_long_Dom");
}

TEST_F(NQ_SUITE(Rows), MonicInverseAndNextLeadingEntry) {
  const uint32_t p = test_prime;
  std::vector<Residue> one = {1, 5, 7};
  // A row whose leading coefficient is already 1 has to come back unchanged.
  NQ(monic_d)(one.data(), 3, 0);
  EXPECT_EQ(one, (std::vector<Residue>{1, 5, 7}));
  std::vector<Residue> two = {2, 4, static_cast<Residue>(p - 2)};
  NQ(monic_d)(two.data(), 3, 0);
  // The row is multiplied by the inverse of its leading 2: 4 becomes 2, and p - 2, which is -2,
  // becomes -1, that is p - 1.
  EXPECT_EQ(two, (std::vector<Residue>{1, 2, static_cast<Residue>(p - 1)}));
  for (uint32_t a : {1u, 2u, 3u, 1000u, p - 1, p / 2}) {
    EXPECT_EQ(uint64_t{inv_Dom(a)} * a % p, 1u) << a;
  }
  EXPECT_EXIT(inv_Dom(0), testing::ExitedWithCode(3), "non inversible");

  // The next leading entry skips multiples of p and leaves only the residue behind.
  std::vector<Acc> acc = {9, Acc{p}, 2 * Acc{p}, Acc{p} + 4, 3};
  // The old pivot at column 0 is cleared and the scan moves right: p and 2p reduce to 0, p + 4
  // leaves 4, and the scan stops there with index 3.
  EXPECT_EQ(distrib_basic_step_d_1(acc.data(), 5, p, 0), 3u);
  EXPECT_TRUE(acc[0] == 0 && acc[1] == 0 && acc[2] == 0 && acc[3] == 4);
  acc = {9, Acc{p}, 0};
  // No entry is left, and 0 says so. It cannot be confused with a found column, since the search
  // starts behind the pivot.
  EXPECT_EQ(distrib_basic_step_d_1(acc.data(), 3, p, 0), 0u);

  // Accumulators absorb many full-size products before a reduction.
  const uint64_t prod = uint64_t{p - 1} * (p - 1);
  Acc a = 0;
  uint64_t want = 0;
  for (int i = 0; i < 100000; ++i) {
    // The sum is left unreduced for 100000 rounds while want is reduced at each step, so a wrapped
    // accumulator would show up as a different residue.
    a += static_cast<Acc>(prod);
    want = (want + prod % p) % p;
  }
  EXPECT_EQ(acc_mod(a, p), want);

  // The delayed-reduction bound is the largest count of worst-case products that a residue-holding
  // accumulator takes without wrapping.
  using Wide = unsigned __int128;
  // The largest accumulator value: 128 bits wide in the integer build, 64 bits in the other.
  const Wide top = Traits::is_int ? ~Wide{0} : Wide{~uint64_t{0}};
  for (uint32_t q : {2u, 3u, 7u, 65521u, Traits::is_int ? 4294967291u : 32003u}) {
    SCOPED_TRACE(q);
    const Modulus mod(q);
    const Wide worst = Wide{q - 1u} * (q - 1u);
    const Wide n = Wide{mod.max_adds};
    // max_adds is a 64-bit count, so for small q with wide accumulators it is capped. With q = 2
    // the worst product is 1 and the true bound lies far above 2^64, so all that can be checked is
    // that the cap does not exceed it.
    if (n == ~uint64_t{0}) {
      EXPECT_LE(Wide{~uint64_t{0}}, (top - (q - 1u)) / worst) << "capped at 2^64 - 1";
      continue;
    }
    // The accumulator may start at q - 1 and each addition brings at most (q - 1)^2. For q = 3 and
    // 64 bits, (2^64 - 1 - 2) / 4 rounds down to 2^62 - 1: that many products fit and one more
    // does not.
    EXPECT_LE(n * worst, top - (q - 1u));
    EXPECT_GT((n + 1) * worst, top - (q - 1u));
  }
}

#if NORQ_INT
TEST_F(NQ_SUITE(Rows), TwoWordRemainder) {
  for (uint32_t p : {4294967291u, 2147483659u, 3221225473u}) {
    // This is the quotient of 2^64 by p, less 2^32. It fits in 32 bits because the primes here
    // exceed 2^31. For p = 4294967291 it is (5 * 2^32) / p = 5.
    const uint32_t inverse = static_cast<uint32_t>((((uint64_t{1} << 32) - p) << 32) / p);
    // The high word stays below p, so the quotient of the two-word value fits in one word.
    for (uint64_t h : {uint64_t{0}, uint64_t{1}, uint64_t{p - 1}, uint64_t{p / 2}})
      for (uint64_t l : {uint64_t{0}, uint64_t{1}, uint64_t{0xFFFFFFFFu}, uint64_t{p}}) {
        const uint32_t l32 = static_cast<uint32_t>(l);
        EXPECT_EQ(gmp_normal2(static_cast<uint32_t>(h), l32, p, inverse), ((h << 32) | l32) % p);
      }
  }
}
#endif

#if NORQ_INT
#if defined(__x86_64__)
// The attribute compiles this one function for AVX-512, whatever the flags of the file, so a
// caller must first check that the processor has it.
__attribute__((target("avx512f"))) void lanes_mod_8(const uint64_t *x, const LanePrimes &lp, uint64_t *out) {
  _mm512_storeu_si512(
      out, lanes_mod(_mm512_loadu_si512(x), _mm512_loadu_si512(lp.p), _mm512_loadu_si512(lp.magic)));
}

__attribute__((target("avx2"))) void lanes_mod_4(const uint64_t *x, const LanePrimes &lp, uint64_t *out) {
  // A 256-bit register holds four 64-bit lanes, so the eight values take two passes.
  for (uint32_t g = 0; g < 8; g += 4)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + g),
                        lanes_mod(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + g)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lp.p + g)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lp.magic + g))));
}
#endif

// The lane reductions, plain and vector, against %: every prime of the default table (its extremes
// included) and the smallest prime the vector forms take, on edge values (zero, multiples of p and their
// neighbours, the largest product of two residues, the top of 64 bits) and random ones.
TEST_F(NQ_SUITE(Rows), LaneReductionsMatchTheRemainder) {
  NORQ_TEST_SEED_TRACE(seed, 7309);
  std::mt19937_64 rng(seed);
  const uint32_t *table = Norq_Default_Primes32();
  std::vector<uint32_t> primes(table, table + default_primes_count);
  const uint32_t smallest = 2147483659u; // the smallest prime above 2^31
  primes.push_back(smallest);
  // Primes are read in groups of eight, so the list is filled up with random table entries;
  // without this the last group would read past the end.
  while (primes.size() % 8 != 0)
    primes.push_back(primes[rng() % default_primes_count]);
  // 2^31 - 1 lies just below the range the vector forms accept and has to be turned down.
  EXPECT_FALSE(LanePrimes::fits(2147483647u));

  auto lanes_of = [](const uint32_t *p) {
    LanePrimes lp;
    for (uint32_t i = 0; i < 8; ++i) {
      lp.p[i] = p[i];
      // The 64-bit reciprocal, (2^64 - 1) / p rounded down, from which the reductions estimate the
      // quotient.
      lp.magic[i] = ~uint64_t{0} / p[i];
    }
    return lp;
  };
  auto check = [](const LanePrimes &lp, const uint64_t *x) {
    for (uint32_t i = 0; i < 8; ++i) {
      ASSERT_TRUE(LanePrimes::fits(static_cast<uint32_t>(lp.p[i]))) << lp.p[i];
      ASSERT_EQ(Modulus::reduce64(x[i], lp.p[i], lp.magic[i]), x[i] % lp.p[i]) << x[i] << " mod " << lp.p[i];
    }
#if defined(__x86_64__)
    uint64_t got[8];
    // Asked at run time, because executing these instructions on a processor without them would
    // crash the test.
    if (__builtin_cpu_supports("avx512f")) {
      lanes_mod_8(x, lp, got);
      for (uint32_t i = 0; i < 8; ++i)
        ASSERT_EQ(got[i], x[i] % lp.p[i]) << "8 lanes: " << x[i] << " mod " << lp.p[i];
    }
    if (__builtin_cpu_supports("avx2")) {
      lanes_mod_4(x, lp, got);
      for (uint32_t i = 0; i < 8; ++i)
        ASSERT_EQ(got[i], x[i] % lp.p[i]) << "4 lanes: " << x[i] << " mod " << lp.p[i];
    }
#endif
  };

  auto value = [&](uint64_t p, uint32_t kind) -> uint64_t {
    const uint64_t top = ~uint64_t{0}, k = top / p;
    switch (kind) {
    case 0:
      return 0;
    case 1:
      return p - 1;
    case 2:
      return p;
    case 3:
      return p + 1;
    case 4:
      return top;
    case 5:
      return k * p; // the largest multiple of p
    case 6:
      return k * p - 1;
    case 7:
      return uint64_t{1} << 32;
    case 8:
      return (p - 1) * (p - 1); // the largest product of two residues
    case 9:
      // The largest value whose high word is still below p, with all low bits set.
      return (p - 1) << 32 | 0xFFFFFFFFu;
    case 10:
      return p << 32; // a top half of p
    case 11:
      return (rng() % k) * p;
    case 12:
      // The random shift spreads the values over all bit lengths; plain 64-bit draws would almost
      // always be near the top.
      return rng() >> (rng() % 64);
    default:
      return rng();
    }
  };
  for (size_t g = 0; g < primes.size(); g += 8) {
    const LanePrimes lp = lanes_of(&primes[g]);
    for (uint32_t round = 0; round < 16; ++round) {
      uint64_t x[8];
      // Adding the lane number gives neighbouring lanes different kinds of value, and over the 16
      // rounds each lane meets all 16 kinds. Kinds 13 to 15 fall to the default, plain random
      // values.
      for (uint32_t i = 0; i < 8; ++i)
        x[i] = value(lp.p[i], (round + i) % 16);
      check(lp, x);
      // A failed ASSERT inside the lambda leaves the lambda alone, so the test has to stop itself
      // here.
      if (HasFatalFailure())
        return;
    }
  }

  // Values whose quotient estimate is still one short after the first correction: rare, found for primes
  // far below 2^32 only (searched for with a slow model of the division).
  const uint32_t same[8] = {smallest, smallest, smallest, smallest, smallest, smallest, smallest, smallest};
  const uint64_t short_by_one[8] = {5030930188645433343u, 9223372062624579583u, 4611686022722355199u, 0,
                                    5030930188645433343u, 9223372062624579583u, 4611686022722355199u, 1};
  // The rare values sit in lanes next to 0 and 1, so a lane that needs the second correction must
  // not disturb one that needs none.
  check(lanes_of(same), short_by_one);
}
#endif

// A column table for columns 0 .. n-1 whose code-to-slot map is a permutation, with one monomial each.
struct FakeColumns {
  // The table holds raw pointers into these vectors, so they must not be resized after
  // construction, and a copied FakeColumns would still point at the one it was copied from.
  std::vector<HashEntry> entries; // a cell per slot, slot s in cell s
  std::vector<uint32_t> slot_of_code;
  std::vector<uint64_t> monomials; // header and one word per column
  MonomialTable table{};

  explicit FakeColumns(uint32_t n) : entries(std::bit_ceil(n)), slot_of_code(n), monomials(2 * uint64_t{n}) {
    for (uint32_t c = 0; c < n; ++c) {
      // For n = 50, columns 0, 1 and 7 go to slots 3, 10 and 2. Slots differ from columns, so code
      // that confuses the two fails the tests.
      const uint32_t slot = (c * 7 + 3) % n; // a permutation when gcd(7, n) = 1
      slot_of_code[c] = slot;
      // Cells point at the word behind the header, whereas of() returns the header itself.
      entries[slot].monomial = &monomials[2 * c + 1];
      entries[slot].slot = slot;
      monomials[2 * c + 1] = c;
    }
    table.count = n;
    table.entries = entries.data();
    table.slot_of_code = slot_of_code.data();
    // Works as a bit mask because the number of cells was rounded up to a power of two: 50 columns
    // give 64 cells and mask 63.
    table.mask = static_cast<uint32_t>(entries.size()) - 1;
  }
  uint64_t *of(uint32_t c) { return &monomials[2 * c]; }
};

TEST_F(NQ_SUITE(Rows), RowsBackToPolynomials) {
  FakeColumns cols(50);
  struct Case {
    Positions positions;
    // The column of the row's first entry. Positions count downwards from it, so position 30 with
    // lead 40 is column 10, and {0, 49} with lead 49 reaches column 0.
    uint32_t lead;
  };
  const Case cases[] = {{{0}, 17}, {{0, 1, 2}, 20}, {{0, 3, 4, 5, 30}, 40}, {{0, 49}, 49}};
  for (const Case &c : cases) {
    uint32_t codes = 0;
    const Bytes b = compress(c.positions, &codes);
    LzwRow *row = new_LzwRow();
    row->codes = const_cast<uint8_t *>(b.data());
    row->code_count = codes;
    // The serial and the three flags are set to values that can be recognised in the polynomial:
    // header_flag arrives as new_element, to_reduce as reserved and input_flag as input_mark.
    row->serial = 4242;
    row->header_flag = 1;
    row->to_reduce = 1;
    row->input_flag = 0;
    row->kind = CODE_LZW;
    std::vector<Residue> coeffs;
    for (size_t t = 0; t < c.positions.size(); ++t)
      coeffs.push_back(static_cast<Residue>(t + 1));
    row->coeffs[0] = coeffs.data();
    const Dpol *p = NQ(clone_lzw_ALGO_Dpol)(row, &cols.table, c.lead);
    ASSERT_EQ(p->n, c.positions.size());
    EXPECT_EQ(p->serial, 4242u);
    EXPECT_EQ(p->new_element, 1u);
    EXPECT_EQ(p->reserved, 1u);
    EXPECT_EQ(p->input_mark, 0u);
    for (uint32_t t = 0; t < p->n; ++t) {
      // Compares addresses, not contents: the polynomial refers to the table's monomials, starting
      // at the header word.
      EXPECT_EQ(p->monomials[t], cols.of(c.lead - c.positions[t])) << t;
      EXPECT_EQ(p->coeffs[0][t], coeffs[t]);
    }
  }
}

TEST_F(NQ_SUITE(Rows), DenseRowsBackToPolynomials) {
  FakeColumns cols(50);
  LzwRow *row = new_LzwRow();
  row->dense = 1;
  row->length = 4;
  std::vector<Residue> zeros_after_lead = {3, 0, 0, 0};
  row->coeffs[0] = zeros_after_lead.data();
  const Dpol *p = NQ(clone_ALGO_Dpol)(row, &cols.table, 10);
  // A dense row stores its zeros, and the conversion has to leave them out, so one term remains of
  // four entries.
  ASSERT_EQ(p->n, 1u);
  EXPECT_EQ(p->monomials[0], cols.of(10));

  // The nonzero positions are what counts: a and b have 0 and 2, c has 0 and 3, d has 0, 1 and 2.
  std::vector<Residue> a = {3, 0, 5, 0}, b = {4, 0, 6, 0}, c = {1, 0, 0, 7}, d = {4, 1, 6, 0};
  set_primes({test_prime, test_prime - 2});
  row = new_LzwRow();
  row->dense = 1;
  row->length = 4;
  row->coeffs[0] = a.data();
  row->coeffs[1] = b.data();
  p = NQ(clone_ALGO_Dpol)(row, &cols.table, 10);
  ASSERT_EQ(p->n, 2u);
  // Position 2 below lead column 10 is column 8.
  EXPECT_EQ(p->monomials[1], cols.of(8));
  EXPECT_EQ(p->coeffs[1][1], 6);
  // Now the second prime has a term at position 1 where the first has 0. With two primes nothing
  // decides which pattern is right, so the conversion exits.
  row->coeffs[1] = d.data();
  EXPECT_EXIT(NQ(clone_ALGO_Dpol)(row, &cols.table, 10), testing::ExitedWithCode(3),
              "Impossible de conclure");

  // Three primes: the union of the first two patterns stands unless only the third prime sees a term.
  set_primes({test_prime, test_prime - 2, test_prime - 4});
  row = new_LzwRow();
  row->dense = 1;
  row->length = 4;
  row->coeffs[0] = a.data();
  row->coeffs[1] = d.data();
  row->coeffs[2] = b.data();
  p = NQ(clone_ALGO_Dpol)(row, &cols.table, 10);
  // a and d together cover positions 0, 1 and 2. The third prime's zero at position 1 does not
  // remove the term, so three remain.
  EXPECT_EQ(p->n, 3u);
  // c is nonzero at position 3, which neither of the first two primes has, so the pattern built
  // from them is wrong and the call exits.
  row->coeffs[2] = c.data();
  EXPECT_EXIT(NQ(clone_ALGO_Dpol)(row, &cols.table, 10), testing::ExitedWithCode(3),
              "impossible de corriger");
}

} // namespace
