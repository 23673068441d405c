// Runtime hooks of both server builds.
#include "pelk/runtime/hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerHooks, DoNothingAndReportNoBigNumbers) {
  EXPECT_EQ(Pelk_int_read_from_string, 0);
  EXPECT_EQ(Pelk_read_from_string, 0);
  EXPECT_EQ(Pelk_int_how_much_BigNum_I(), 0);
  EXPECT_EQ(Pelk_how_much_BigNum_I(), 0);
  Pelk_int_how_much_GC();
  Pelk_how_much_GC();
  Pelk_int_close_all_bus();
  Pelk_close_all_bus();
  // The stream handed over is neither read nor closed.
  Pelk_int_switch_buffer(stdin, 1, 0);
  Pelk_switch_buffer(stdin, 0, 1);
  EXPECT_GE(fileno(stdin), 0);
}

TEST(ServerHooks, EachBuildHasItsOwnReadFlag) {
  Pelk_int_read_from_string = 1;
  EXPECT_EQ(Pelk_read_from_string, 0);
  Pelk_int_read_from_string = 0;
}

} // namespace
