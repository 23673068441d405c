// Helpers of the runtime tests: the seed of the randomised tests and fatal-error expectations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/policies.h"

// NORQ_TEST_SEED when set, else a fixed value.
inline uint64_t runtime_test_seed() {
  const char *text = std::getenv("NORQ_TEST_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261217;
}

// The statement ends the process through Fatal (status 3) with a message matching the pattern;
// the log stream is pointed at the standard error stream, where the death test reads.
#define EXPECT_FATAL(statement, pattern)                                                                     \
  EXPECT_EXIT(                                                                                               \
      {                                                                                                      \
        log_output = stderr;                                                                                 \
        statement;                                                                                           \
      },                                                                                                     \
      testing::ExitedWithCode(3), pattern)

// A monomial of type P with exponent e[i] for variable i, and one spare word.
template <class P> std::vector<uint64_t> mono(const std::vector<unsigned> &e) {
  std::vector<uint64_t> m(P::words() + 1, 0);
  P::one(m.data());
  for (unsigned i = 0; i < e.size(); ++i)
    P::set(m.data(), e[i], i);
  return m;
}
