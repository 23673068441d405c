// A text source of the readers: a stream, or a character string read from a position.
#pragma once

#include <cstdio>

struct String_or_File {
  union {
    FILE *stream; // kind 0
    char *at;     // kind 1: the next character; the string ends at its zero
  };
  char *start; // kind 1: the start of the string
  int kind;    // 0 stream, 1 character string, 2 no input
  unsigned line;
};
