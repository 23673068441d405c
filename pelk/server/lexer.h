// Text input lexer of the server builds: cuts a text source into tokens for the header, polynomial
// and list readers, and carries out the '#' directives of the input format on the way.
#pragma once

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/build.h"
#include "pelk/runtime/string_or_file.h"
#if PELK_VGF
#include "pelk/runtime/VGF.h"
#else
#include "pelk/runtime/GFC.h"
#endif

class RBUS;

namespace PELK_SERVER_NS {

// A number: a residue vector over the current primes (fresh storage for every number), or the
// residue modulo the current prime.
#if PELK_VGF
using Token_value = VGF;
#else
using Token_value = unsigned;
#endif

// Bounds of what one token may gather; a longer run ends the run with a fatal error.
inline constexpr unsigned max_digits = 60000;
inline constexpr unsigned max_word = 1000;
inline constexpr unsigned max_primes = 20000;
inline constexpr unsigned memo_header_size = 200000;

// Token kinds besides the characters '+', ',', '-', '[', ']' and the type letters.
inline constexpr int token_end = -1;

// Returns the kind of the next token of source. index: variable index of 'v', prime of 'm' (all ones
// for a list); exponent: of 'v' and 'e', number of primes of an 'm' list; value: number of 'n',
// divisor of 'i'. declare: identifiers are new variables of block, else looked up. primes: room
// for max_primes entries of a #modulo list, or null (every listed prime is then dropped).
int get_token(String_or_File &source, unsigned &index, unsigned &exponent, Token_value &value,
              Boolean declare, unsigned block, unsigned long *primes);

// Skips white space (counting newlines), then reads a decimal run into out. Without a digit, out is
// 0, the character met is pushed back and the result is false.
bool read_unsigned(String_or_File &source, unsigned &out);
inline unsigned read_unsigned(String_or_File &source) {
  unsigned value = 0;
  read_unsigned(source, value);
  return value;
}

// The "#points" text gathered so far (zero-terminated), and its length.
extern char *memo_header;
extern unsigned memo_header_length;
// The channel opened by the last #read directive; a new #read closes the one before.
extern RBUS *read_from_txt;

} // namespace PELK_SERVER_NS
