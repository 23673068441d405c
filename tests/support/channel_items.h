// One sequence of every item kind a channel carries, its writer, a checking reader, and an echo that
// decodes each item and writes it back (run by the server that the launcher tests start).
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pelk/runtime/bus.h"

namespace channel_items {

// The values sit at the edges of their kinds: 0x7FFF and 0x8000 lie on either side of the 16-bit
// sign bit, and 0x01020304 and 0x0102 have distinct bytes, so a wrong byte order changes them.
struct Sequence {
  int integer = -123456789;
  // An exact binary fraction, so read_sequence can compare it with != after the round trip.
  float real = -2.75f;
  std::string atom = "atome % with %s and blanks";
  std::string long_atom = std::string(9000, 'z');
  std::vector<unsigned short> indices = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
  std::vector<int> words = {0, 1, -1, 0x01020304, static_cast<int>(0x80000000u)};
  std::vector<unsigned short> shorts = {0x0102, 0xFEDC, 7};
  // The explicit length 5 keeps the bytes after the embedded zero; from the literal alone the
  // string would end after "r".
  std::string raw = std::string("r\0a\xffw", 5);
  std::string text;
  int yth = 424242;
  Sequence() {
    for (int i = 0; i < 5000; ++i)
      text += static_cast<char>('A' + i % 50);
  }
};

// Item tags used for the bare arrays: a count word, then the values.
constexpr Messages WORDS_TAG = MSG_PELK_VECTEUR;
constexpr Messages SHORTS_TAG = MSG_PELK_DIRPCAT;
constexpr Messages RAW_TAG = MSG_PELK_char;

// The count goes out in elements, the length passed to ecrirei is in bytes: the five default words
// give count 5 and 20 bytes. read_counted expects the count right after the tag.
inline void write_words(BUS &bus, const std::vector<int> &w) {
  bus << WORDS_TAG << static_cast<Messages>(w.size());
  bus.ecrirei(w.data(), static_cast<int>(4 * w.size()));
}
inline void write_shorts(BUS &bus, const std::vector<unsigned short> &s) {
  bus << SHORTS_TAG << static_cast<Messages>(s.size());
  bus.ecrires(s.data(), static_cast<int>(2 * s.size()));
}
inline void write_raw(BUS &bus, const std::string &r) {
  bus << RAW_TAG << static_cast<Messages>(r.size());
  bus.ecrirec(r.data(), static_cast<int>(r.size()));
}
// The reader sees the text as one or more chunks, each introduced by MSG_PELK_stream, then
// MSG_PELK_OK; read_text undoes this.
inline void write_text(BUS &bus, const std::string &t) {
  bus.begin_stream();
  bus.ecrire_string(t.data(), static_cast<int>(t.size()));
  bus.end_stream();
}

// Every item once, in a fixed order, ended by MSG_PELK_End.
inline void write_sequence(BUS &bus, const Sequence &s) {
  bus << MSG_PELK_Begin;
  bus << s.integer;
  bus << s.real;
  bus.out_Atome(s.atom.c_str(), 0);
  bus.out_Atome(s.long_atom.c_str(), 0);
  bus.sendIndice(static_cast<int>(s.indices.size()), s.indices.data());
  write_words(bus, s.words);
  write_shorts(bus, s.shorts);
  write_raw(bus, s.raw);
  write_text(bus, s.text);
  out_SI(bus, s.yth);
  bus << MSG_PELK_End;
  bus.flush();
}

// The chunks of a text stream whose MSG_PELK_stream word has been read, up to its MSG_PELK_OK.
inline std::string read_text(BUS &bus) {
  std::string text;
  for (;;) {
    int length;
    bus.lirei(&length, 4);
    // Checked before the length sizes the chunk. The minimum is 1 because each chunk carries one
    // closing byte.
    if (length < 1 || length > BUS_BUFFER_SIZE)
      std::abort();
    std::string chunk(static_cast<size_t>(length), '\0');
    bus.lirec(chunk.data(), length);
    // Drops the closing byte: length 6 adds five characters, length 1 adds none.
    text.append(chunk, 0, chunk.size() - 1);
    Messages m;
    bus >> m;
    if (m == MSG_PELK_OK)
      return text;
    if (m != MSG_PELK_stream)
      std::abort();
  }
}

// The caller has consumed the tag; the count is read here. width must equal sizeof(T), since it
// selects the reader and turns the count into bytes: three shorts read 6 bytes.
template <typename T> std::vector<T> read_counted(BUS &bus, int width) {
  int n;
  bus.lirei(&n, 4);
  std::vector<T> values(static_cast<size_t>(n));
  if (width == 4)
    bus.lirei(values.data(), 4 * n);
  else if (width == 2)
    bus.lires(values.data(), 2 * n);
  else
    bus.lirec(values.data(), n);
  return values;
}

// Reads the sequence back with the readers; the first mismatch is described in `failure`.
inline bool read_sequence(BUS &bus, const Sequence &s, std::string &failure) {
  auto fail = [&](const std::string &what) {
    failure = what;
    return false;
  };
  Messages m;
  bus >> m;
  if (m != MSG_PELK_Begin)
    return fail("opening word " + std::to_string(m));
  int integer = 0;
  bus >> integer;
  if (integer != s.integer)
    return fail("integer " + std::to_string(integer));
  float real = 0;
  bus >> real;
  if (real != s.real)
    return fail("float " + std::to_string(real));
  for (const std::string *expected : {&s.atom, &s.long_atom}) {
    // The tag is still unread here, hence MSG_PELK_UNKNOWN; echo has already read it and passes it
    // on. The returned string belongs to the caller, who releases it with free.
    char *atom = bus.parse_Atome(MSG_PELK_UNKNOWN);
    std::string got = atom;
    std::free(atom);
    if (got != *expected)
      return fail("atom " + got.substr(0, 40));
  }
  // Holds 16 indices; a longer Sequence::indices needs a larger array and limit.
  unsigned short indices[16];
  int n = bus.receive(indices, 16);
  if (std::vector<unsigned short>(indices, indices + n) != s.indices)
    return fail("index array");
  bus >> m;
  // The || stops at a wrong tag, so the count and values are read only after the right one.
  if (m != WORDS_TAG || read_counted<int>(bus, 4) != s.words)
    return fail("words");
  bus >> m;
  if (m != SHORTS_TAG || read_counted<unsigned short>(bus, 2) != s.shorts)
    return fail("16-bit words");
  bus >> m;
  // A wrong tag leaves raw empty, which differs from the expected bytes and fails the next test.
  std::vector<char> raw = m == RAW_TAG ? read_counted<char>(bus, 1) : std::vector<char>();
  if (std::string(raw.begin(), raw.end()) != s.raw)
    return fail("raw bytes");
  bus >> m;
  if (m != MSG_PELK_stream || read_text(bus) != s.text)
    return fail("text stream");
  int yth = 0;
  in_SI(bus, yth);
  if (yth != s.yth)
    return fail("real-solving integer");
  bus >> m;
  if (m != MSG_PELK_End)
    return fail("closing word " + std::to_string(m));
  return true;
}

// Decodes items from `in` and writes each back on `out` until MSG_PELK_QUIT or the end of input.
inline void echo(BUS &in, BUS &out) {
  for (;;) {
    Messages m;
    in >> m;
    switch (m) {
    case MSG_PELK_QUIT:
      return;
    case MSG_PELK_int: {
      int v;
      in.lirei(&v, 4);
      out << v;
      break;
    }
    case MSG_PELK_float: {
      float f;
      in.lirei(&f, 4);
      out << f;
      break;
    }
    case MSG_PELK_Atome: {
      char *atom = in.parse_Atome(m);
      out.out_Atome(atom, 0);
      std::free(atom);
      break;
    }
    case MSG_PELK_ARRAY_Indices: {
      int n;
      in.lirei(&n, 4);
      std::vector<unsigned short> v(static_cast<size_t>(n));
      in.lires(v.data(), 2 * n);
      out.sendIndice(n, v.data());
      break;
    }
    case WORDS_TAG:
      write_words(out, read_counted<int>(in, 4));
      break;
    case SHORTS_TAG:
      write_shorts(out, read_counted<unsigned short>(in, 2));
      break;
    case RAW_TAG: {
      std::vector<char> raw = read_counted<char>(in, 1);
      write_raw(out, std::string(raw.begin(), raw.end()));
      break;
    }
    case MSG_PELK_stream:
      write_text(out, read_text(in));
      break;
    case MSG_YTH_int: {
      int v;
      in.lirei(&v, 4);
      out_SI(out, v);
      break;
    }
    // Words without a payload, such as MSG_PELK_Begin and MSG_PELK_End, go back unchanged.
    default:
      out << m;
    }
    // Flushing after each item lets a peer wait for one answer before it sends the next item.
    out.flush();
  }
}

} // namespace channel_items
