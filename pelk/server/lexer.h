// Text input lexer of the server builds: cuts a text source into tokens for the header, polynomial
// and list readers, and carries out the '#' directives of the input format on the way.
#pragma once

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/string_or_file.h"
#include "pelk/server/build_face.h"
#include "pelk/server/variables.h"

class RBUS;

namespace PELK_SERVER_NS {

// Bounds of what one token may gather; a longer run ends the run with a fatal error.
inline constexpr unsigned max_digits = 60000;
inline constexpr unsigned max_word = 1000;
inline constexpr unsigned max_primes = 20000;
inline constexpr unsigned memo_header_size = 200000;

// Token kinds besides the characters '+', ',', '-', '[', ']', '(', ')' and the type letters.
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

// The directives not understood so far, each warned about. Inside a list one is refused: the word
// it took as its own would be missing from a polynomial ("[x*#y]" read as x).
extern unsigned unknown_directives;

// Comment text of the PolyData record, which the lexer gathers in PolyData mode: each character of a
// comment; -1 returns the text.
const char *record_comment(int ch);

} // namespace PELK_SERVER_NS
