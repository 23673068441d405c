// Byte order tables and the byte-exact wire forms of words, items, index arrays and text streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/socket.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/byte_order.h"
#include "pelk/runtime/protocol.h"
#include "runtime_support.h"

namespace {

using namespace runtime_test;

TEST(ByteOrder, TablesPutTheMostSignificantByteFirst) {
  // The assertion stops the test here when the start-up flag is not set, because the conversions
  // below are meaningful only with the order tables filled.
  ASSERT_TRUE(already_initProtocol);
  unsigned char host32[4];
  uint32_t value = 0x11223344;
  std::memcpy(host32, &value, 4);
  unsigned char wire[4];
  wire_put32(wire, host32);
  EXPECT_EQ(wire[0], 0x11);
  EXPECT_EQ(wire[3], 0x44);
  uint16_t v16 = 0xA1B2;
  unsigned char host16[2], wire16[2];
  std::memcpy(host16, &v16, 2);
  wire_put16(wire16, host16);
  EXPECT_EQ(wire16[0], 0xA1);
  EXPECT_EQ(wire16[1], 0xB2);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Entry i is the host position of wire byte i. A little-endian host holds 0x11223344 as 44 33 22
  // 11, so wire byte 0 (0x11) comes from host byte 3, and the order is 3, 2, 1, 0.
  EXPECT_EQ((std::vector<int>{Pelk_m_UI32_0, Pelk_m_UI32_1, Pelk_m_UI32_2, Pelk_m_UI32_3}),
            (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ((std::vector<int>{Pelk_m_UI16_0, Pelk_m_UI16_1}), (std::vector<int>{1, 0}));
#endif
  EXPECT_EQ(sizeOfLong, 8);
}

TEST(ByteOrder, SecondStartUpChangesNothing) {
  unsigned char before[6] = {Pelk_m_UI16_0, Pelk_m_UI16_1, Pelk_m_UI32_0,
                             Pelk_m_UI32_1, Pelk_m_UI32_2, Pelk_m_UI32_3};
  // Copied before the second start-up, so that the last check compares two separate values.
  uint64_t pattern = test64;
  C__initProtocol();
  unsigned char after[6] = {Pelk_m_UI16_0, Pelk_m_UI16_1, Pelk_m_UI32_0,
                            Pelk_m_UI32_1, Pelk_m_UI32_2, Pelk_m_UI32_3};
  EXPECT_EQ(0, std::memcmp(before, after, 6));
  EXPECT_EQ(pattern, test64);
}

TEST(WireForms, EachWriterGivesItsExactBytes) {
  struct Case {
    const char *name;
    std::function<void(BUS &)> write;
    Bytes expected;
  };
  // 0x0203 shows whether the two bytes of an index are swapped; 0xFFFF would look the same either
  // way.
  const unsigned short indices[3] = {1, 0x0203, 0xFFFF};
  // A length of 0 makes out_Atome measure the text ("abc" gives 3), while 2 cuts "abcdef" to "ab".
  // In the stream case the count 3 covers 'a', 'b' and the closing zero byte, and the word 5 after
  // it ends the stream. Raw text has neither tag nor count.
  const Case cases[] = {
      {"message word 20", [](BUS &b) { b << MSG_PELK_stream; }, {0, 0, 0, 20}},
      {"integer 1", [](BUS &b) { b << 1; }, {0, 0, 0, 0x10, 0, 0, 0, 1}},
      {"integer -2", [](BUS &b) { b << -2; }, {0, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"float 1.5", [](BUS &b) { b << 1.5f; }, {0, 0, 0, 0x18, 0x3F, 0xC0, 0, 0}},
      {"atom abc", [](BUS &b) { b.out_Atome("abc", 0); }, {0, 0, 0, 0x38, 0, 0, 0, 3, 'a', 'b', 'c'}},
      {"atom with a length", [](BUS &b) { b.out_Atome("abcdef", 2); }, {0, 0, 0, 0x38, 0, 0, 0, 2, 'a', 'b'}},
      {"index array",
       [&](BUS &b) { b.sendIndice(3, indices); },
       {0, 0, 0, 42, 0, 0, 0, 3, 0x00, 0x01, 0x02, 0x03, 0xFF, 0xFF}},
      {"16-bit word",
       [](BUS &b) {
         uint16_t v = 0x1234;
         b.ecrires(&v, 2);
       },
       {0x12, 0x34}},
      {"raw text", [](BUS &b) { b << "hi"; }, {'h', 'i'}},
      {"text stream ab",
       [](BUS &b) {
         b.begin_stream();
         b.ecrire_string("ab", 2);
         b.end_stream();
       },
       {0, 0, 0, 20, 0, 0, 0, 3, 'a', 'b', 0, 0, 0, 0, 5}},
      {"real-solving integer", [](BUS &b) { out_SI(b, 7); }, words({100028, 7})},
  };
  for (const Case &c : cases) {
    // A new capture and bus for each case keep the bytes of one writer out of the next comparison.
    Capture capture;
    BUS bus(capture.write_end());
    c.write(bus);
    bus.flush();
    EXPECT_EQ(capture.bytes(), c.expected) << c.name;
  }
}

TEST(WireForms, LongTextStreamTravelsInTwoTerminatedChunks) {
  std::string text(5000, 'x');
  // The letters repeat every 26 characters, so a byte lost or doubled where the chunks meet shifts
  // all that follows.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>('a' + i % 26);
  Capture capture;
  BUS bus(capture.write_end());
  bus.begin_stream();
  bus.ecrire_string(text.data(), static_cast<int>(text.size()));
  // No flush follows: end_stream itself must send the last chunk and the closing word.
  bus.end_stream();
  // Each count includes the zero byte: 4088 + 1 = 4089, then 5000 - 4088 = 912 characters and 912
  // + 1 = 913.
  Bytes expected = concat({words({20, 4089}), text_bytes(text.substr(0, 4088)), Bytes{0}, words({20, 913}),
                           text_bytes(text.substr(4088)), Bytes{0}, words({5})});
  EXPECT_EQ(capture.bytes(), expected);
}

// A packet socket keeps every write(2) as one packet, so the writes can be counted.
class Packets {
public:
  Packets() { socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_); }
  ~Packets() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int write_end() const { return fds_[0]; }
  // Takes out what has been written since the previous call, so successive calls see separate
  // groups of writes.
  std::vector<Bytes> packets() {
    std::vector<Bytes> all;
    // Must exceed the largest packet, since recv drops the part of a packet that does not fit.
    unsigned char buffer[8192];
    for (;;) {
      // Both ends stay open, so a blocking recv would hang once the queue is empty; MSG_DONTWAIT
      // returns -1 instead and ends the loop.
      ssize_t r = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (r <= 0)
        break;
      all.emplace_back(buffer, buffer + r);
    }
    return all;
  }

private:
  int fds_[2];
};

TEST(WireForms, OneSystemWritePerFullBuffer) {
  Packets packets;
  BUS bus(packets.write_end());
  bus.flush(); // empty: nothing goes out
  EXPECT_TRUE(packets.packets().empty());
  std::vector<int> values(1250);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int>(i);
  // The second argument counts bytes: 1250 integers of 4 bytes.
  bus.ecrirei(values.data(), 5000);
  bus.flush();
  std::vector<Bytes> written = packets.packets();
  ASSERT_EQ(written.size(), 2u);
  // 4092 bytes are 1023 whole integers and the remaining 908 are 227, so no integer is split
  // between writes.
  EXPECT_EQ(written[0].size(), 4092u);
  EXPECT_EQ(written[1].size(), 908u);
}

TEST(WireForms, BeginStreamWritesWaitingDataAndLeavesOnlyTheHeader) {
  Packets packets;
  BUS bus(packets.write_end());
  bus << MSG_PELK_OK;
  bus.begin_stream();
  // The 8 bytes are the message word and the count of the new chunk, still unsent.
  EXPECT_EQ(bus.out_len, 8);
  std::vector<Bytes> written = packets.packets();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], words({5}));
  // A flush with characters in the chunk ends it and opens the next one.
  bus.ecrire_string("q", 1);
  bus.flush();
  written = packets.packets();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], concat({words({20, 2}), Bytes{'q', 0}}));
  EXPECT_EQ(bus.out_len, 8);
  // The new chunk has its header but no characters yet; 'q' and its zero byte went out with the
  // old one.
  EXPECT_EQ(bus.stream_count, 0);
}

} // namespace
