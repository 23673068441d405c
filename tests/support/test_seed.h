// Seeds of the randomised tests: a fixed value per test, which NORQ_TEST_SEED overrides, so that a failure
// seen in a log can be replayed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace test_seed {

// NORQ_TEST_SEED when it holds a number, otherwise fixed.
inline uint32_t seed_or(uint32_t fixed) {
  const char *text = std::getenv("NORQ_TEST_SEED");
  if (text == nullptr || *text == '\0')
    return fixed;
  char *end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 0);
  return *end == '\0' ? static_cast<uint32_t>(v) : fixed;
}

} // namespace test_seed

// Declares `const uint32_t name` as the test's seed and prints it with every failure of the scope.
#define NORQ_TEST_SEED_TRACE(name, fixed)                                                                    \
  const uint32_t name = test_seed::seed_or(fixed);                                                           \
  SCOPED_TRACE(testing::Message() << "seed " << name << " (replay with NORQ_TEST_SEED=" << name << ")")
