#include <gtest/gtest.h>

#include "engine/build.h"

extern "C" int Norq_internal_version(void);
extern "C" int Norq_int_internal_version(void);

namespace {
TEST(NQ_SUITE(Version), BothBuildsLinkWithTheirOwnNumbers) {
  EXPECT_EQ(Norq_internal_version(), 9098);
  EXPECT_EQ(Norq_int_internal_version(), 9099);
}
}  // namespace
