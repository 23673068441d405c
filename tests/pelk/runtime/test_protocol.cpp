// Names of the protocol messages.
#include "pelk/runtime/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProtocolNames, DebugNamesCoverBothFamiliesAndTheGaps) {
  const struct {
    int code;
    const char *name;
  } cases[] = {
      {1, "MSG_PELK_UNKNOWN"},
      {5, " MSG_PELK_OK"},
      {6, "MSG_PELK_Begin"},
      {16, " MSG_PELK_int"},
      {124, " MSG_PELK_COMPUTE_A_NEW_GROEBNER_BASIS_WITH_HILBERT"},
      {171, "MSG_PELK_RAW"},
      {188, "MSG_PELK_DUMP_MATRIX_RESULT_RAW"},
      {189, "??? in"},
      {99999, "??? in"},
      {100000, "MSG_YTH_UNKNOWN"},
      {100036, " MSG_YTH_YTHDL"},
      {100047, "MSG_YTH_RAFINE"},
      {0, "??? ext"},
      {-3, "??? ext"},
      {100048, "??? ext"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(C__debugMessages(static_cast<Messages>(c.code)), c.name) << c.code;
}

TEST(ProtocolNames, CodesMatchTheirTableEntries) {
  EXPECT_EQ(MSG_PELK_QUIT, 3);
  EXPECT_EQ(MSG_PELK_PID, 35);
  EXPECT_EQ(MSG_PELK_Atome, 56);
  EXPECT_EQ(MSG_PELK_DESCRIBE, 72);
  EXPECT_EQ(MSG_PELK_NEED_SORT, 123);
  EXPECT_EQ(MSG_PELK_set_offset, 173);
  EXPECT_EQ(MSG_YTH_YTHVERB, 100026);
  EXPECT_EQ(MSG_YTH_int, 100028);
  EXPECT_EQ(MSG_YTH_OK, 100031);
  // Both tables end with a null pointer, so counting stops there. A message added to or removed
  // from a table changes these totals.
  int pelk = 0, yth = 0;
  while (all_messages_pelk[pelk] != nullptr)
    ++pelk;
  while (all_messages_yth[yth] != nullptr)
    ++yth;
  EXPECT_EQ(pelk, 188);
  EXPECT_EQ(yth, 48);
  for (int k = 0; k < pelk; ++k) {
    std::string name = all_messages_pelk[k];
    // A name starts with the prefix at once or after exactly one blank, so the position found must
    // be 0 or 1 to match.
    EXPECT_EQ(name.find("MSG_PELK_"), name[0] == ' ' ? 1u : 0u) << k;
  }
}

TEST(ProtocolNames, PrintableConstantNames) {
  EXPECT_STREQ(Messages_to_String(MSG_PELK_UNKNOWN), "MSG_PELK_UNKNOWN");
  EXPECT_STREQ(Messages_to_String(MSG_PELK_NIL), "MSG_PELK_NIL");
  EXPECT_STREQ(Messages_to_String(MSG_PELK_NOT_NIL), "MSG_PELK_NOT_NIL");
  EXPECT_STREQ(Messages_to_String(MSG_PELK_Constante), "MSG_PELK_Constante");
  // This function knows fewer names than C__debugMessages, which does have one for MSG_PELK_OK.
  EXPECT_STREQ(Messages_to_String(MSG_PELK_OK), "MSG ?");
}

} // namespace
