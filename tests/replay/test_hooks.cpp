// The replay program's own host hooks and computation-code names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/host.h"
#include "replay/hooks.h"
#include "replay/protocol_names.h"

// Checks the hooks through what reaches standard error and how the process ends, and the name
// mapping through tables. Fatal calls run in a child process of a gtest death test, since they
// exit; the message and placeholder hooks run here with standard error captured. The fatal and
// output routines are declared by hand with C linkage, so these signatures must stay in step with
// their definitions.
extern "C" void Norq_Fatal(const char *fmt, ...);
extern "C" void Norq_int_Fatal(const char *fmt, ...);
extern "C" void Norq_Output(const char *fmt, ...);

namespace {

// The patterns are anchored at both ends because gtest accepts a match anywhere in the output; an
// added prefix or newline would fail.
TEST(ReplayHooks, FatalHooksWriteTheTextUnchangedAndExitWithStatus3) {
  EXPECT_EXIT(Norq_int_error_Maple("int fatal\n"), testing::ExitedWithCode(3), "^int fatal\n$");
  EXPECT_EXIT(Norq_error_Maple("modp fatal, no newline"), testing::ExitedWithCode(3),
              "^modp fatal, no newline$");
  // The engine's fatal routines of both builds end in these hooks.
  EXPECT_EXIT(Norq_Fatal("non inversible !%s", "\n"), testing::ExitedWithCode(3), "^non inversible !\n$");
  EXPECT_EXIT(Norq_int_Fatal("code %d\n", 42), testing::ExitedWithCode(3), "^code 42\n$");
}

// The first message has no newline, so "x=7" must follow it directly. In the last check std::_Exit
// need not flush stdio buffers, so the text has to be written out before it.
TEST(ReplayHooks, MessagesGoToStandardErrorUnchangedAndFlushed) {
  testing::internal::CaptureStderr();
  info_Maple("a message");
  Norq_Output("%s=%d\n", "x", 7);
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "a message"
                  "x=7\n");
  // Flushed before the process ends abruptly.
  EXPECT_EXIT((info_Maple("kept"), std::_Exit(0)), testing::ExitedWithCode(0), "^kept$");
}

// The null allocator arguments show that the push hook must accept them without calling through
// them.
TEST(ReplayHooks, PlaceholdersDoNothing) {
  testing::internal::CaptureStderr();
  Norq_checkInterrupt();
  Norq_int_checkInterrupt();
  Norq_push_gmp_alloc_fnct(nullptr, nullptr, nullptr);
  Norq_pop_gmp_alloc_fnct();
  Norq_nop();
  process_memory_state();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ProtocolNames, CodesAndNamesMapBothWays) {
  struct Case {
    int code;
    const char *name;
  };
  const Case cases[] = {
      {1, "NORQ_COMPUTE_GBASIS"},
      {2, "NORQ_COMPUTE_RRFORM"},
      {3, "NORQ_COMPUTE_RRFORM_SQFR"},
      {4, "NORQ_COMPUTE_MINPOLY"},
      {5, "NORQ_COMPUTE_MINPOLY_SQFR"},
      {6, "NORQ_COMPUTE_GBASIS_NF"},
      {7, "NORQ_COMPUTE_GBASIS_NF_RECOMPUTE"},
      {8, "NORQ_COMPUTE_RADICAL_STRATEG1"},
      {9, "NORQ_COMPUTE_RADICAL_STRATEG2"},
      {10, "NORQ_COMPUTE_NOP"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(maple_protocol_to_string(&c.code), c.name) << c.code;
    EXPECT_EQ(string_to_maple_protocol(c.name), c.code) << c.name;
  }
}

TEST(ProtocolNames, UnknownCodesAndNames) {
  // 0 and 11 lie just outside the known range 1 to 10.
  for (int code : {0, 11, -1, 1 << 30})
    EXPECT_STREQ(maple_protocol_to_string(&code), "NORQ_???") << code;
  // Exact, case-sensitive equality of the whole text; anything else is the basis.
  for (const char *text : {"NORQ_COMPUTE_NOP ", "norq_compute_nop", "", "NORQ_COMPUTE_GBASIS_N",
                           "NORQ_COMPUTE_RRFORM_SQFRX", "NORQ_???"})
    EXPECT_EQ(string_to_maple_protocol(text), 1) << '"' << text << '"';
}

} // namespace
