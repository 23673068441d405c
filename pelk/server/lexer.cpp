// Text input lexer. Every run it gathers (digits, names, directive words, file names, the #points
// text) goes into a fixed buffer with an explicit bound, so no input can overrun it.
#include "pelk/server/lexer.h"

#include <cstring>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"

namespace PELK_SERVER_NS {

namespace {
char memo_header_buffer[memo_header_size];
} // namespace
char *memo_header = memo_header_buffer;
unsigned memo_header_length = 0;
RBUS *read_from_txt = nullptr;
unsigned unknown_directives = 0;

const char *record_comment(int ch) {
  constexpr int capacity = 10000;
  static char *text = nullptr;
  static int position = 0;
  if (ch == -1)
    return text != nullptr ? text : "";
  if (text == nullptr) {
    text = static_cast<char *>(PK(Pelk_malloc)(capacity + 1));
    if (text == nullptr)
      Fatal("Not enough memory for record_comment\n");
    text[0] = '\0';
  }
  if (position >= capacity)
    Fatal("Cas pas fait dans record_comment\n");
  text[position++] = static_cast<char>(ch);
  text[position] = '\0';
  return text;
}

namespace {

// Buffers are static, not on the stack: a run may hold 60000 digits, and a fatal error leaves the
// lexer at any point without anything to release.
char digits[max_digits + 1];
char word[max_word + 1];

bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
bool is_letter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_blank(int ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }
bool is_space(int ch) { return is_blank(ch) || ch == '\r' || ch == '\v' || ch == '\f'; }

// The next character, counting a newline as a line of the source. No text holds a NUL byte: a
// source that gives one (a device, a binary file) would otherwise be read on without an end.
int next(String_or_File &source) {
  int ch = source.get();
  if (ch == '\n')
    ++source.line;
  else if (ch == '\0')
    Fatal("A NUL byte in the input, line %u\n", source.line);
  return ch;
}

// Gives back ch; a newline given back is uncounted, as it will be counted again.
void give_back(String_or_File &source, int ch) {
  if (ch == '\n')
    --source.line;
  source.unget(ch);
}

// Appends ch to the run in buffer; the run may hold limit characters.
void append(char *buffer, unsigned &length, unsigned limit, int ch, const char *limit_message) {
  if (length == limit)
    Fatal(limit_message, limit);
  buffer[length++] = static_cast<char>(ch);
}

// Reads the run that starts with first and goes on while in_run holds, into buffer; the character
// after the run is given back.
template <class InRun>
const char *read_run(String_or_File &source, int first, char *buffer, unsigned limit, InRun in_run,
                     const char *limit_message) {
  unsigned length = 0;
  int ch = first;
  while (ch != EOF && in_run(ch)) {
    append(buffer, length, limit, ch, limit_message);
    ch = next(source);
  }
  give_back(source, ch);
  buffer[length] = '\0';
  return buffer;
}

const char *read_digits(String_or_File &source, int first) {
  return read_run(source, first, digits, max_digits, is_digit, "Limit for ASCII size of digits is %u\n");
}

void skip_blanks(String_or_File &source) {
  int ch;
  do
    ch = next(source);
  while (is_blank(ch));
  give_back(source, ch);
}

// The rest of the line is dropped; false when the input ends first.
bool skip_line(String_or_File &source) {
  for (;;) {
    int ch = next(source);
    if (ch == '\n')
      return true;
    if (ch == EOF)
      return false;
  }
}

void memo_append(int ch) {
  if (memo_header_length + 1 >= memo_header_size)
    Fatal("Limit for ASCII size of #points is %u\n", memo_header_size);
  memo_header[memo_header_length++] = static_cast<char>(ch);
  memo_header[memo_header_length] = '\0';
}

void memo_append(const char *text) {
  for (; *text != '\0'; ++text)
    memo_append(*text);
}

// "#points": the text up to and including the first '>' goes to memo_header; false at end of input.
bool gather_points(String_or_File &source) {
  memo_append("\n#points ");
  for (;;) {
    int ch = next(source);
    if (ch == EOF) {
      memo_append('\n');
      return false;
    }
    memo_append(ch);
    if (ch == '>')
      break;
  }
  memo_append('\n');
  return true;
}

// "#C" and "#comment": echoed or recorded as the output modes ask; false at end of input.
bool comment_line(String_or_File &source, const char *name) {
  const bool opened = want_pipe && !want_polydata_output;
  if (opened) {
    if (want_kronecker_output || want_magma1_output)
      Output("/%c ", '/');
    else
      Output("#%s", name);
  }
  // Both script forms together drop the comment's text.
  const bool keep = !(want_kronecker_output && want_magma1_output);
  const bool echo = keep && !want_polydata_output && want_pipe && !want_magma1_output;
  // Echoed text goes out in blocks: a character at a time, a long comment takes minutes.
  char block[4096];
  int held = 0;
  auto echo_block = [&] {
    if (held > 0)
      Output("%.*s", held, block);
    held = 0;
  };
  for (;;) {
    int ch = next(source);
    if (ch == EOF) {
      echo_block();
      return false;
    }
    if (keep && want_polydata_output)
      record_comment(ch);
    else if (echo) {
      block[held++] = static_cast<char>(ch);
      if (held == static_cast<int>(sizeof block) || ch == '\n')
        echo_block();
    }
    if (ch == '\n') {
      // A comment whose text is dropped still ends its line: the script that follows the opener
      // must not start inside the comment.
      if (opened && !echo)
        Output("\n");
      return true;
    }
  }
}

[[noreturn]] void error_line(String_or_File &source, const char *name) {
  Output("#%s", name);
  for (;;) {
    int ch = next(source);
    if (ch == EOF) {
      Output("\n");
      break;
    }
    Output("%c", ch);
    if (ch == '\n')
      break;
  }
  Fatal("#error in input !\n");
}

// A "#modulo <p1 p2 ...>" list, after its '<'.
int prime_list(String_or_File &source, unsigned &index, unsigned &exponent, unsigned long *primes) {
  unsigned count = 0;
  unsigned capacity = primes != nullptr ? max_primes : 0;
  for (;;) {
    int ch = next(source);
    if (ch == EOF)
      Fatal("End of file while reading a list of primes\n");
    if (ch == '>')
      break;
    if (is_blank(ch))
      continue;
    give_back(source, ch);
    unsigned p;
    if (!read_unsigned(source, p)) {
      // Not a number: dropped, so that the list always moves on.
      next(source);
      continue;
    }
    if (count < capacity)
      primes[count++] = p;
    else
      Output("List of primes is too long (ignored)\n");
  }
  index = ~0u;
  exponent = count;
  return 'm';
}

struct Type_directive {
  const char *name;
  int token;
};
constexpr Type_directive type_directives[] = {
    {"begin", 'b'}, {"change", 'c'},       {"pretend", 'p'}, {"homog", 'h'}, {"display", 'd'},
    {"save", 's'},  {"decomp_step1", 'l'}, {"fglm", 'f'},    {"Map", 'M'},   {"list", 'b'},
};

bool in_directive_word(int ch) { return is_letter(ch) || is_digit(ch) || ch == '_'; }

const char *read_word(String_or_File &source, int first) {
  return read_run(source, first, word, max_word, in_directive_word,
                  "Limit for ASCII size of commands is %u\n");
}

// What a directive returns when it yields no token and reading goes on.
constexpr int directive_goes_on = 0;

// Carries out the directive after '#'; returns a token, or directive_goes_on.
int directive(String_or_File &source, unsigned &index, unsigned &exponent, unsigned long *primes) {
  const char *name = read_word(source, next(source));
  if (std::strcmp(name, "error") == 0)
    error_line(source, name);
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "comment") == 0)
    return comment_line(source, name) ? directive_goes_on : token_end;
  if (std::strcmp(name, "properties") == 0)
    return skip_line(source) ? directive_goes_on : token_end;
  if (std::strcmp(name, "points") == 0)
    return gather_points(source) ? directive_goes_on : token_end;
  if (std::strcmp(name, "vars") == 0)
    return directive_goes_on;
  if (std::strcmp(name, "coeffring") == 0) {
    skip_blanks(source);
    const char *kind = read_word(source, next(source));
    if (std::strcmp(kind, "modulo") == 0) {
      skip_blanks(source);
      index = read_unsigned(source);
      return 'm';
    }
    if (std::strcmp(kind, "integer") != 0 && std::strcmp(kind, "rational") != 0) {
      Warning("Unknow sub command %s of coeffring\n", kind);
      ++unknown_directives;
    }
    return directive_goes_on;
  }
  if (std::strcmp(name, "modulo") == 0) {
    skip_blanks(source);
    int ch = next(source);
    if (is_digit(ch)) {
      give_back(source, ch);
      index = read_unsigned(source);
      return 'm';
    }
    if (ch == '<')
      return prime_list(source, index, exponent, primes);
    Output("Syntax #modulo number or #modulo <p1 p2 ...>\n");
  } else if (std::strcmp(name, "read") == 0) {
    skip_blanks(source);
    const char *path = read_run(
        source, next(source), word, max_word, [](int ch) { return !is_space(ch); },
        "Limit for ASCII size of file names is %u\n");
    if (read_from_txt != nullptr) {
      read_from_txt->kill();
      delete read_from_txt;
      // Opening the next file may end the run (a missing file): nothing may point at the old one then.
      read_from_txt = nullptr;
    }
    read_from_txt = new RBUS(path);
    return 'r';
  } else {
    for (const Type_directive &d : type_directives)
      if (std::strcmp(name, d.name) == 0)
        return d.token;
  }
  Warning("Unknown fn #%s (ignored)\n", name);
  ++unknown_directives;
  return directive_goes_on;
}

// The digits of an exponent after '^' or "**". Without them the power is lost, and what follows
// would be read as another term: "x^" must not become x^0 = 1.
unsigned exponent_digits(String_or_File &source) {
  unsigned exponent = 0;
  if (!read_unsigned(source, exponent))
    Fatal("An exponent without digits, line %u\n", source.line);
  return exponent;
}

// The exponent after '^' or "**" of a variable, blanks of the line allowed before it ("x ^2" is
// x^2, as "2 ^3" is 8); any other character is given back.
void variable_exponent(String_or_File &source, unsigned &exponent) {
  int ch;
  do
    ch = next(source);
  while (ch == ' ' || ch == '\t');
  if (ch == '^') {
    exponent = exponent_digits(source);
  } else if (ch == '*') {
    ch = next(source);
    if (ch == '*')
      exponent = exponent_digits(source);
    else
      give_back(source, ch);
  } else {
    give_back(source, ch);
  }
}

bool in_name(int ch) { return is_letter(ch) || is_digit(ch) || ch == '_' || ch == '%'; }

// A character outside the format. Skipping it would read another text than the one written
// ("1.5" as 15, "a\xC3\xA9b" as two names, ';' joining two polynomials): the run stops instead.
[[noreturn]] void unknown_character(String_or_File &source, int ch) {
  if (ch > ' ' && ch < 0x7f)
    Fatal("An unknown character '%c', line %u\n", ch, source.line);
  Fatal("An unknown character, byte 0x%02X, line %u\n", static_cast<unsigned>(ch), source.line);
}

// The '>' that closes a '<' coefficient once it has all its residues. One residue more or a stray
// character there would otherwise be read as a factor of the term.
void close_raw(String_or_File &source) {
  int ch;
  do
    ch = next(source);
  while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r');
  if (ch != '>')
    Fatal("A '<' coefficient not closed by '>' after its residues (one per prime: %u), line %u\n",
          raw_residue_count(), source.line);
}

} // namespace

bool read_unsigned(String_or_File &source, unsigned &out) {
  int ch;
  do
    ch = next(source);
  while (is_space(ch));
  unsigned long long value = 0;
  bool any = false;
  while (is_digit(ch)) {
    value = value * 10 + static_cast<unsigned>(ch - '0');
    if (value > 0xffffffffull)
      Fatal("Limit for unsigned numbers is %u\n", 0xffffffffu);
    any = true;
    ch = next(source);
  }
  give_back(source, ch);
  out = static_cast<unsigned>(value);
  return any;
}

int get_token(String_or_File &source, unsigned &index, unsigned &exponent, Token_value &value,
              Boolean declare, unsigned block, unsigned long *primes) {
  for (;;) {
    int ch = next(source);
    switch (ch) {
    case EOF:
      return token_end;
    case '+':
    case ',':
    case '[':
    case ']':
      return ch;
    case '(':
    case ')':
      // Groups are the parser's to judge: only those whose dropping leaves the polynomial as it is
      // are read.
      return ch;
    case '\t':
    case ' ':
    case '\n':
    case '\r':
      continue;
    case '*':
      ch = next(source);
      if (ch == '*') {
        exponent = exponent_digits(source);
        return 'e';
      }
      if (ch == EOF)
        return token_end;
      give_back(source, ch);
      continue;
    case '-':
      ch = next(source);
      if (ch == '-') {
        if (!skip_line(source))
          return token_end;
        continue;
      }
      give_back(source, ch);
      return '-';
    case '/':
      value = decimal_value(read_digits(source, next(source)));
      return 'i';
    case '<':
    case '{':
      if (!raw_value(source, value, ch))
        Fatal("A '%c' coefficient without its %u residues (unsigned 32-bit decimals), line %u\n", ch,
              raw_residue_count(), source.line);
      if (ch == '<')
        close_raw(source);
      return 'n';
    case '^':
      exponent = exponent_digits(source);
      return 'e';
    case '#': {
      int token = directive(source, index, exponent, primes);
      if (token != directive_goes_on)
        return token;
      continue;
    }
    default:
      break;
    }
    if (ch == '%' || is_letter(ch)) {
      const char *name =
          read_run(source, ch, word, max_word, in_name, "Limit for ASCII size of names is %u\n");
      index = assoc_map(name, block, declare);
      exponent = 1;
      variable_exponent(source, exponent);
      return 'v';
    }
    if (is_digit(ch)) {
      value = decimal_value(read_digits(source, ch));
      return 'n';
    }
    unknown_character(source, ch);
  }
}

} // namespace PELK_SERVER_NS
