// Byte order of the wire: 32-bit and 16-bit values travel most significant byte first whatever the
// host. The tables are measured at start-up (before main) and give, for each host byte of a value,
// its position on the wire.
#pragma once

#include <cstdint>

extern unsigned char sizeOfLong;
extern int already_initProtocol;
// Test patterns whose bytes, least significant first, hold their significance ranks.
extern uint16_t test16;
extern uint32_t test32;
extern uint64_t test64;

extern unsigned char Pelk_m_UI16_0, Pelk_m_UI16_1;
extern unsigned char Pelk_m_UI32_0, Pelk_m_UI32_1, Pelk_m_UI32_2, Pelk_m_UI32_3;

// Runs once (later calls return at once): the tables, then the channels' exit handler.
void C__initProtocol(void);
void init_protocol_16(void);
void init_protocol_32(void);
void init_protocol_64(void);
// Exit handler of the channels; it has nothing to do.
void C__killAll(void);

// One host value to its wire bytes and back, through the tables.
inline void wire_put32(unsigned char *wire, const unsigned char *host) {
  wire[Pelk_m_UI32_0] = host[0];
  wire[Pelk_m_UI32_1] = host[1];
  wire[Pelk_m_UI32_2] = host[2];
  wire[Pelk_m_UI32_3] = host[3];
}
inline void wire_get32(unsigned char *host, const unsigned char *wire) {
  host[0] = wire[Pelk_m_UI32_0];
  host[1] = wire[Pelk_m_UI32_1];
  host[2] = wire[Pelk_m_UI32_2];
  host[3] = wire[Pelk_m_UI32_3];
}
inline void wire_put16(unsigned char *wire, const unsigned char *host) {
  wire[Pelk_m_UI16_0] = host[0];
  wire[Pelk_m_UI16_1] = host[1];
}
inline void wire_get16(unsigned char *host, const unsigned char *wire) {
  host[0] = wire[Pelk_m_UI16_0];
  host[1] = wire[Pelk_m_UI16_1];
}
