// Reduction trace and modular products of the integer build.
#include "engine/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/f4_loop.h"
#include "engine/messages.h"
#include "engine/norq.h"
#include "engine/row_arith.h"

namespace NORQ_NS {

#if NORQ_INT

int simul_write = 1;
uint32_t simul_string_index = 0;
uint32_t MAXI_SIMUL = 0;
char *simul_string = nullptr;

namespace {

uint32_t memo_last_syz = 0;
// The answer read for the row being reduced, if any.
bool read_for_row = false;
uint32_t read_answer = 0;
bool bad_prime_warned = false;

// Code of the character the reader also takes for a vanished row.
constexpr char vanished_alias = 64;

void allocate_trace() {
  if (MAXI_SIMUL == 0)
    MAXI_SIMUL = NQ(max_index)();
  simul_string = static_cast<char *>(std::calloc(uint64_t{MAXI_SIMUL} + 1, 1));
  if (simul_string == nullptr)
    NQ(Fatal)("Cannot allocate simul_string\n");
}

void put(char c) {
  if (simul_string_index >= MAXI_SIMUL)
    NQ(Fatal)("Array <simul> is too small (increase this value)\n");
  simul_string[simul_string_index++] = c;
}

} // namespace

void simul_out(const char *text, uint32_t n) {
  // The final inter-reduction neither reads the trace nor writes it: an entry written there would never
  // be read, and the next basis computation of the same step would replay entries shifted by it.
  if (context_vectorize != 0 || simul_write != 1 || NQ(want_ignore_simulin))
    return;
  if (simul_string == nullptr)
    allocate_trace();
  for (const char *c = text; *c != '\0'; ++c)
    put(*c);
  if (n != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", n);
    for (const char *c = digits; *c != '\0'; ++c)
      put(*c);
  }
  simul_string[simul_string_index] = '\0';
}

uint32_t next_syz_non_zero() {
  if (NQ(want_ignore_simulin))
    return 1;
  if (context_vectorize != 0)
    return memo_last_syz;
  if (simul_string == nullptr) {
    memo_last_syz = 1;
    return 1;
  }
  uint32_t i = simul_string_index;
  for (; i < MAXI_SIMUL && simul_string[i] != '\0'; ++i) {
    const char c = simul_string[i];
    if (c == '*' || c == vanished_alias) {
      simul_string_index = i + 1;
      memo_last_syz = 0;
      return 0;
    }
    if (c == '+') {
      uint32_t v = 0;
      ++i;
      for (; i < MAXI_SIMUL && simul_string[i] >= '0' && simul_string[i] <= '9'; ++i)
        v = 10 * v + static_cast<uint32_t>(simul_string[i] - '0');
      simul_string_index = i;
      memo_last_syz = v;
      return v;
    }
  }
  memo_last_syz = 1;
  return 1;
}

void rewind_simulation() { simul_string_index = 0; }

bool trace_replayed() { return simul_write == 0 && NQ(want_ignore_simulin) == 0; }

bool trace_row_vanishes() {
  read_for_row = false;
  if (!trace_replayed())
    return false;
  read_for_row = true;
  read_answer = next_syz_non_zero();
  return read_answer == 0;
}

void trace_row_kept(uint32_t length) {
  if (read_for_row && read_answer != 0 && read_answer != length && !bad_prime_warned) {
    bad_prime_warned = true;
    NQ(Stderr)("Bad prime p=%u (Mesg 2)\n", NQ(Prime));
  }
  read_for_row = false;
  simul_out("+", length);
}

void trace_row_vanished() {
  read_for_row = false;
  simul_out("*", 0);
}

#endif

extern "C" {

#if NORQ_INT
void NQ(reset_simulation)(void) {
  simul_string_index = 0;
  if (simul_write != 0 && simul_string != nullptr)
    std::memset(simul_string, 0, MAXI_SIMUL / 4 * 4);
}

void NQ(Pprime)(uint32_t k, const uint32_t *F, const uint32_t *A, const uint32_t *B, uint32_t *out,
                uint32_t d) {
  context(k);
  if (d == 0)
    return;
  const uint32_t p = NQ(Prime);
  // Each accumulator gathers at most 2d products below 2^64.
  static std::vector<Acc> acc;
  acc.resize(d);
  Acc *r = acc.data();
  for (uint32_t i = 0; i < d; ++i)
    r[i] = static_cast<Acc>(uint64_t{A[i]} * B[d - 1]);
  for (uint32_t j = d - 1; j-- > 0;) {
    const uint32_t v = acc_mod(r[d - 1], p);
    const uint64_t w = v == 0 ? 0 : p - v;
    const uint64_t b = B[j];
    for (uint32_t i = d - 1; i >= 1; --i)
      r[i] = r[i - 1] + static_cast<Acc>(b * A[i]) + static_cast<Acc>(w * F[i]);
    r[0] = static_cast<Acc>(b * A[0]) + static_cast<Acc>(w * F[0]);
  }
  for (uint32_t i = 0; i < d; ++i)
    out[i] = acc_mod(r[i], p);
}
#else
void NQ(reset_simulation)(void) {}

void NQ(Pprime)(uint32_t, const uint32_t *, const uint32_t *, const uint32_t *, uint32_t *, uint32_t) {}
#endif

} // extern "C"

} // namespace NORQ_NS
