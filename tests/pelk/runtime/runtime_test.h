// Helpers of the runtime tests: the seed of the randomised tests and fatal-error expectations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/policies.h"

// NORQ_TEST_SEED when set, else a fixed value.
inline uint64_t runtime_test_seed() {
  const char *text = std::getenv("NORQ_TEST_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261217;
}

// The statement ends the process through Fatal (status 3) with a message matching the pattern;
// the log stream is pointed at the standard error stream, where the death test reads (the old one is
// kept in the other log stream). The child is a fresh run of the test alone, so that the leak check
// at its exit sees only the test's own memory.
#define EXPECT_FATAL(statement, pattern)                                                                     \
  do {                                                                                                       \
    const std::string saved_style = GTEST_FLAG_GET(death_test_style);                                        \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                          \
    EXPECT_EXIT(                                                                                             \
        {                                                                                                    \
          remember_log_output = log_output;                                                                  \
          log_output = stderr;                                                                               \
          statement;                                                                                         \
        },                                                                                                   \
        testing::ExitedWithCode(3), pattern);                                                                \
    GTEST_FLAG_SET(death_test_style, saved_style);                                                           \
  } while (0)

// A monomial of type P with exponent e[i] for variable i, and one spare word.
template <class P> std::vector<uint64_t> mono(const std::vector<unsigned> &e) {
  std::vector<uint64_t> m(P::words() + 1, 0);
  P::one(m.data());
  for (unsigned i = 0; i < e.size(); ++i)
    P::set(m.data(), e[i], i);
  return m;
}

// Runs f with log_output sent to a temporary file and returns what was written.
template <class F> std::string capture_log(F f) {
  FILE *saved = log_output;
  FILE *tmp = std::tmpfile();
  log_output = tmp;
  f();
  log_output = saved;
  std::fflush(tmp);
  std::rewind(tmp);
  std::string text;
  for (int ch; (ch = std::fgetc(tmp)) != EOF;)
    text += char(ch);
  std::fclose(tmp);
  return text;
}

// Keeps memory that the system never gives back reachable for the leak check at exit.
inline void keep_reachable(const void *p) {
  static auto *kept = new std::vector<const void *>;
  kept->push_back(p);
}
