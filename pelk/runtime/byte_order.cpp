// Measurement of the host byte order at start-up.
#include "pelk/runtime/byte_order.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

unsigned char sizeOfLong = 0;
int already_initProtocol = 0;
uint16_t test16 = 0x0201;
uint32_t test32 = 0x04030201;
uint64_t test64 = 0x04030201;

unsigned char Pelk_m_UI16_0 = 0, Pelk_m_UI16_1 = 0;
unsigned char Pelk_m_UI32_0 = 0, Pelk_m_UI32_1 = 0, Pelk_m_UI32_2 = 0, Pelk_m_UI32_3 = 0;

namespace {

// Nothing reads this table; it is kept for the 64-bit forms of the protocol.
unsigned char table64[8];

// For each host byte of a pattern of `size` bytes: the byte of rank r (1 least significant) goes to
// wire position size - r.
template <size_t size> void measure(const void *pattern, unsigned char *positions[size]) {
  unsigned char bytes[size];
  std::memcpy(bytes, pattern, size);
  for (size_t i = 0; i < size; ++i)
    *positions[i] = static_cast<unsigned char>(size - bytes[i]);
}

// Tables ready before any channel exists, whatever the order of the other initialisers.
__attribute__((constructor(102))) void start_protocol() { C__initProtocol(); }

} // namespace

void init_protocol_16(void) {
  unsigned char *positions[2] = {&Pelk_m_UI16_0, &Pelk_m_UI16_1};
  measure<2>(&test16, positions);
}

void init_protocol_32(void) {
  unsigned char *positions[4] = {&Pelk_m_UI32_0, &Pelk_m_UI32_1, &Pelk_m_UI32_2, &Pelk_m_UI32_3};
  measure<4>(&test32, positions);
}

void init_protocol_64(void) {
  if (sizeof(long) > 4) {
    test64 |= static_cast<uint64_t>(0x08070605) << 32;
    unsigned char bytes[8];
    std::memcpy(bytes, &test64, 8);
    // Low half first, each half most significant byte first.
    for (int i = 0; i < 8; ++i)
      table64[i] = static_cast<unsigned char>(bytes[i] <= 4 ? 4 - bytes[i] : 12 - bytes[i]);
  } else {
    table64[0] = Pelk_m_UI32_0;
    table64[1] = Pelk_m_UI32_1;
    table64[2] = Pelk_m_UI32_2;
    table64[3] = Pelk_m_UI32_3;
    for (int i = 4; i < 8; ++i)
      table64[i] = 0;
  }
}

void C__killAll(void) {}

void C__initProtocol(void) {
  if (already_initProtocol)
    return;
  already_initProtocol = 1;
  sizeOfLong = 8;
  init_protocol_16();
  init_protocol_32();
  init_protocol_64();
  if (std::atexit(C__killAll) != 0)
    std::perror("atexit ");
}
