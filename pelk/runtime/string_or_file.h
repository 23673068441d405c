// A text source read one character at a time: a stream (kind 0), a zero-terminated character string
// (kind 1) or nothing (kind 2). At most one character is ever pushed back.
#pragma once

#include <cstdio>

struct String_or_File {
  // Kind 0: the stream read.
  FILE *stream = nullptr;
  // Kind 1: the next character to read; never moves past the terminating zero.
  const char *current = nullptr;
  // Kind 1: the first character of the string.
  const char *start = nullptr;
  int kind = 2;
  // Lines begin at 1; readers count each newline they consume.
  unsigned line = 1;

  String_or_File() = default;
  explicit String_or_File(FILE *in) : stream(in), kind(0) {}
  explicit String_or_File(const char *text) : current(text), start(text), kind(1) {}

  // The next character, or EOF at the end of input.
  int get() {
    switch (kind) {
    case 0:
      return std::getc(stream);
    case 1:
      if (*current == '\0')
        return EOF;
      return static_cast<unsigned char>(*current++);
    default:
      return EOF;
    }
  }

  // Skips white space and reads an unsigned decimal of 32 bits into out. False, with what was read
  // consumed, when no digit comes first (a sign included) or the number passes 32 bits: a scanf
  // "%u" would take "-5" as 2^32-5 and cut a longer number silently.
  bool read_decimal(unsigned &out) {
    int ch;
    do
      ch = get();
    while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r');
    unsigned long long value = 0;
    bool any = false;
    for (; ch >= '0' && ch <= '9'; ch = get()) {
      value = value * 10 + static_cast<unsigned>(ch - '0');
      if (value > 0xffffffffull)
        return false;
      any = true;
    }
    unget(ch);
    out = static_cast<unsigned>(value);
    return any;
  }

  // Gives back the character just read; EOF gives back nothing.
  void unget(int ch) {
    if (ch == EOF)
      return;
    if (kind == 0)
      std::ungetc(ch, stream);
    else if (kind == 1 && current != start)
      --current;
  }
};
