// The text lexer over string and stream sources: token sequences, directives, what reaches the log
// stream, line counting, and the bounds on every run it gathers.
#include "tests/pelk/server/each_build/server_test.h"
#include "tests/pelk/server/each_build/text_input_test.h"

#include <cstring>
#include <fcntl.h>

#include "pelk/runtime/bus.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/lexer.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::capture_log;
using pelk_test::residue;
using pelk_test::run_in_child;

// Names known before each case: x, y, z in block 0 (indices 0, 1, 2), t in block 1 (index 3); the
// ring's first prime is 65521.
void declare_names() {
  // The ring and an empty name table come first, so the names declared below get the indices that
  // the expected strings spell out. Tests that declare their own names from the input call
  // clear_names again after this function.
  pelk_test::start_ring();
  pelk_test::clear_names();
  // The last argument 1 enters the name in the table; with 0 the same call only looks a name up.
  // The order of the list fixes the indices, so changing it changes the v numbers in the expected
  // strings.
  for (const char *name : {"x", "y", "z"})
    srv::assoc_map(name, 0, 1);
  srv::assoc_map("t", 1, 1);
}

// The tokens of source, written compactly: v<index>^<exponent>, n<value>, i<value>, e<exponent>,
// m<prime> or m*<count>:<primes...>, the character of the others, $ at the end of input.
std::string tokens(String_or_File &source, Boolean declare = 0) {
  // Pulls tokens with get_token until the end of input and joins them with single spaces, so a
  // whole token sequence is compared as one string. With declare set, a name that is not in the
  // table is entered there; without it such a name is fatal.
  std::string text;
  // Room for the longest list the lexer stores. Callers whose input has no prime list can pass a
  // null pointer instead, as the #read test does.
  unsigned long primes[srv::max_primes];
  // The bound turns a lexer that never reports the end of input into a failed comparison, ending
  // in "(no end)", instead of a test that hangs.
  for (int guard = 0; guard < 10000; ++guard) {
    // Set afresh for each token, so that a field the lexer leaves alone prints as 0 and not as the
    // value of the token before.
    unsigned index = 0, exponent = 0;
    srv::Token_value value{};
    int kind = srv::get_token(source, index, exponent, value, declare, 0, primes);
    if (!text.empty())
      text += ' ';
    // The letters v, n, i, e and m carry a payload that is written after them. Other kinds are
    // their own character, so '+' or a directive's letter such as 'b' goes out unchanged by the
    // default branch.
    switch (kind) {
    case srv::token_end:
      return text + "$";
    case 'v':
      text += "v" + std::to_string(index) + "^" + std::to_string(exponent);
      break;
    // A number and a divisor both deliver their value in the same variable and differ only by the
    // letter: "2/3" gives n2 then i3. The value is reduced to one residue to be printable in
    // either build.
    case 'n':
    case 'i':
      text += static_cast<char>(kind) + std::to_string(residue(value));
      break;
    case 'e':
      text += "e" + std::to_string(exponent);
      break;
    case 'm':
      // An index of all ones marks the list form of #modulo: exponent then holds the count and
      // primes the values. Otherwise index is the single modulus itself, so "#modulo 65521" gives
      // m65521.
      if (index != ~0u) {
        text += "m" + std::to_string(index);
      } else {
        text += "m*" + std::to_string(exponent) + ":";
        // Four values at most are written, to keep long lists readable. The comma depends on the
        // full count, so a list of 20000 ends in "5," after its fourth value, which the test of
        // the overlong list expects.
        for (unsigned k = 0; k < exponent && k < 4; ++k)
          text += std::to_string(primes[k]) + (k + 1 < exponent ? "," : "");
      }
      break;
    default:
      text += static_cast<char>(kind);
    }
  }
  return text + " (no end)";
}

// One input with its compact token string, the exact text logged while reading it, and the line
// counter at the end. The counter starts at 1 and goes up by one per newline, including newlines
// inside comments, prime lists and #points text.
struct LexCase {
  const char *input;
  const char *tokens;
  const char *log;
  unsigned lines;
};

// 12345678901234567890 modulo 65521.
#define BIG_RESIDUE "7173"
// Raw coefficients give one residue per prime of the ring.
#if PELK_VGF
#define RAW_PAIR "<5 6>+<7 8>"
// One residue more than the ring has primes, so the lexer meets a number where it needs the
// closing '>'.
#define RAW_TOO_MANY "<5 6 7>"
#define RAW_TOO_FEW "<5>"
// A string literal and not a number, so that it pastes into the expected messages by literal
// concatenation.
#define RAW_PRIMES "2"
// The first residue is good here and the second is negative, so the check must hold for the later
// residues as well as for the first.
#define RAW_NEGATIVE "<5 -6>"
// 4294967296 is 2^32, one more than the largest unsigned 32-bit value.
#define RAW_WIDE "<5 4294967296>"
#define RAW_SHORT "Error: Raw coefficient: 2 residues expected !\n"
#else
#define RAW_PAIR "<5>+<7>"
#define RAW_TOO_MANY "<5 6>"
#define RAW_TOO_FEW "<>"
#define RAW_PRIMES "1"
#define RAW_NEGATIVE "< -6>"
#define RAW_WIDE "<4294967296>"
// This line is logged before the fatal one, so the expected output of a short coefficient is this
// text followed by the fatal message.
#define RAW_SHORT "Error: Raw coefficient: no number to read !\n"
#endif

// Some rows pin down easily broken rules. A power after a name is folded into its v token, but
// after a number it is a token of its own: "2**3" gives n2 e3. Two adjacent minus signs open a
// comment, while "- -" stays two signs. A '/' without digits gives i0. "#modulo x y" swallows x,
// so only y remains. Both #begin and #list give the letter b.
const LexCase lex_cases[] = {
    {"3*x^2*y", "n3 v0^2 v1^1 $", "", 1},
    {"3 x^2 y", "n3 v0^2 v1^1 $", "", 1},
    {"x**3+y^12", "v0^3 + v1^12 $", "", 1},
    {"2**3", "n2 e3 $", "", 1},
    {"x*y*z", "v0^1 v1^1 v2^1 $", "", 1},
    {"x*\ny", "v0^1 v1^1 $", "", 2},
    {"x-y", "v0^1 - v1^1 $", "", 1},
    {"x - -y", "v0^1 - - v1^1 $", "", 1},
    {"x --y is a comment\nz", "v0^1 v2^1 $", "", 2},
    {"(x+1)", "( v0^1 + n1 ) $", "", 1},
    {"2/3", "n2 i3 $", "", 1},
    {"x/", "v0^1 i0 $", "", 1},
    {"[x, y]\r\n", "[ v0^1 , v1^1 ] $", "", 2},
    {"\tx\t^2 y ^ 3\r", "v0^2 v1^3 $", "", 1},
    {"x+", "v0^1 + $", "", 1},
    {"t^2", "v3^2 $", "", 1},
    {"12345678901234567890", "n" BIG_RESIDUE " $", "", 1},
    {RAW_PAIR, "n5 + n7 $", "", 1},
    {"#foo x", "v0^1 $", "#C Warning: Unknown fn #foo (ignored)\n", 1},
    {"# x", "v0^1 $", "#C Warning: Unknown fn # (ignored)\n", 1},
    {"#modulo 65521", "m65521 $", "", 1},
    {"#modulo\n <3 5\n 7>", "m*3:3,5,7 $", "", 3},
    {"#modulo <3 x 5>", "m*2:3,5 $", "", 1},
    {"#modulo x y", "v1^1 $",
     "Syntax #modulo number or #modulo <p1 p2 ...>\n#C Warning: Unknown fn #modulo (ignored)\n", 1},
    {"#coeffring modulo 31991", "m31991 $", "", 1},
    {"#coeffring\nrational x", "v0^1 $", "", 2},
    {"#coeffring complex x", "v0^1 $", "#C Warning: Unknow sub command complex of coeffring\n", 1},
    {"#properties [GB, Dexp]\nx", "v0^1 $", "", 2},
    {"#properties [GB]", "$", "", 1},
    {"#vars [x,y]", "[ v0^1 , v1^1 ] $", "", 1},
    {"#begin #change #pretend #homog #display #save #fglm #decomp_step1 #Map #list", "b c p h d s f l M b $",
     "", 1},
    {"#C a comment\nx", "v0^1 $", "", 2},
    {"#comment", "$", "", 1},
    {"#points <1,\n2>x", "v0^1 $", "", 2},
};

// Each input is read twice, as a string and as a stream, and both must give the same tokens, log
// and line count.
TEST(SERVER_SUITE(Lexer), TokensFromStringAndStreamSources) {
  for (const LexCase &c : lex_cases) {
    for (int kind : {1, 0}) {
      declare_names();
      // The length leaves out the terminating zero, because a zero byte inside a stream is fatal
      // to the lexer. The const_cast only satisfies the signature of fmemopen: mode "r" does not
      // write to the literal.
      FILE *stream = kind == 0 ? fmemopen(const_cast<char *>(c.input), std::strlen(c.input), "r") : nullptr;
      String_or_File source = kind == 0 ? String_or_File(stream) : String_or_File(c.input);
      std::string got;
      // Only the reading runs under the capture, so the log compared below holds nothing from the
      // setup.
      std::string log = capture_log([&] { got = tokens(source); });
      EXPECT_EQ(got, c.tokens) << c.input << " kind " << kind;
      EXPECT_EQ(log, c.log) << c.input << " kind " << kind;
      EXPECT_EQ(source.line, c.lines) << c.input << " kind " << kind;
      if (stream != nullptr)
        std::fclose(stream);
    }
  }
}

// The helper is called for its ring; the second clear_names then removes its names, so that a, b1
// and %c_2 are numbered from 0 as they are met. The last name shows that '%' may start a name and
// that '_' may stand inside one. A source built from nothing gives the end at once.
TEST(SERVER_SUITE(Lexer), DeclaringGivesNewIndicesAndNoSourceGivesTheEnd) {
  declare_names();
  pelk_test::clear_names();
  String_or_File source("[a, b1, %c_2]");
  EXPECT_EQ(tokens(source, 1), "[ v0^1 , v1^1 , v2^1 ] $");
  EXPECT_STREQ(srv::internal_id_vars[0][2], "%c_2");
  String_or_File nothing;
  EXPECT_EQ(tokens(nothing), "$");
}

TEST(SERVER_SUITE(Lexer), PointsTextIsGathered) {
  declare_names();
  // Length and text are both reset, since the gathered text is global and must hold only what this
  // test adds.
  srv::memo_header_length = 0;
  srv::memo_header[0] = '\0';
  String_or_File source("#points <1,\n2> x #points < 3 >");
  EXPECT_EQ(tokens(source), "v0^1 $");
  // Each block is stored as a newline, "#points ", the input from just after the directive through
  // '>', and a newline. The double space is therefore the stored one plus the one from the input,
  // and the newline inside the first list is kept.
  EXPECT_STREQ(srv::memo_header, "\n#points  <1,\n2>\n\n#points  < 3 >\n");
}

struct EchoCase {
  int pipe, kronecker, magma, polydata;
  const char *log;
};

// Without want_pipe nothing is echoed. With it the line keeps its "#C"; the Kronecker mode
// replaces that by "// ", the Magma mode also drops the text and wins over Kronecker, and the
// polydata mode silences the line. The "%s" in the comment must come out as written, not be taken
// as a format.
TEST(SERVER_SUITE(Lexer), CommentLinesFollowTheOutputMode) {
  const EchoCase cases[] = {
      {0, 0, 0, 0, ""},      {1, 0, 0, 0, "#C hello %s\n"}, {1, 1, 0, 0, "//  hello %s\n"},
      {1, 0, 1, 0, "// \n"}, {1, 1, 1, 0, "// \n"},         {1, 0, 0, 1, ""},
  };
  for (const EchoCase &c : cases) {
    want_pipe = c.pipe;
    want_kronecker_output = c.kronecker;
    want_magma1_output = c.magma;
    want_polydata_output = c.polydata;
    declare_names();
    String_or_File source("#C hello %s\nx");
    std::string got;
    std::string log = capture_log([&] { got = tokens(source); });
    // The modes are globals shared by the whole process, so they are put back before the checks
    // and later tests start from zero.
    want_pipe = want_kronecker_output = want_magma1_output = want_polydata_output = 0;
    EXPECT_EQ(got, "v0^1 $");
    EXPECT_EQ(log, c.log) << c.pipe << c.kronecker << c.magma << c.polydata;
  }
}

// The input is a std::string so that it can be built by repetition and can hold zero bytes.
struct FatalCase {
  const char *name;
  std::string input;
  std::string log;
};

std::string repeat(char ch, size_t n) { return std::string(n, ch); }

TEST(SERVER_SUITE(Lexer), FatalInputs) {
  const FatalCase cases[] = {
      {"error", "x #error bad %s%n\ny", "#error bad %s%n\n#error (fatal): #error in input !\n"},
      {"error at end", "#error", "#error\n#error (fatal): #error in input !\n"},
      {"unknown variable", "x+q", "#error (fatal): q n'est pas une variable !\n"},
      {"open prime list", "#modulo <3 5", "#error (fatal): End of file while reading a list of primes\n"},
      {"long number", repeat('7', 60001), "#error (fatal): Limit for ASCII size of digits is 60000\n"},
      {"long divisor", "/" + repeat('7', 60001), "#error (fatal): Limit for ASCII size of digits is 60000\n"},
      {"long name", repeat('x', 1001), "#error (fatal): Limit for ASCII size of names is 1000\n"},
      {"long directive", "#" + repeat('w', 1001),
       "#error (fatal): Limit for ASCII size of commands is 1000\n"},
      {"long file name", "#read " + repeat('f', 1001),
       "#error (fatal): Limit for ASCII size of file names is 1000\n"},
      {"long points", "#points <" + repeat('1', 200000) + ">",
       "#error (fatal): Limit for ASCII size of #points is 200000\n"},
      {"huge exponent", "x^4294967296", "#error (fatal): Limit for unsigned numbers is 4294967295\n"},
      // A power without its digits used to become the power 0, and what followed another term.
      {"caret at the end", "x+\ny^", "#error (fatal): An exponent without digits, line 2\n"},
      {"caret before a name", "x^y", "#error (fatal): An exponent without digits, line 1\n"},
      {"caret before a sign", "x^-2", "#error (fatal): An exponent without digits, line 1\n"},
      {"double star at the end", "x**", "#error (fatal): An exponent without digits, line 1\n"},
      {"stray caret", "2^ x", "#error (fatal): An exponent without digits, line 1\n"},
      {"stray double star", "2 ** x", "#error (fatal): An exponent without digits, line 1\n"},
      // Characters outside the format used to be skipped with a warning, reading another text.
      {"a decimal point", "1.5*x", "#error (fatal): An unknown character '.', line 1\n"},
      {"a stray character", "x\n@y", "#error (fatal): An unknown character '@', line 2\n"},
      {"a semicolon", "x-1; y", "#error (fatal): An unknown character ';', line 1\n"},
      {"a closing brace", "x}", "#error (fatal): An unknown character '}', line 1\n"},
      {"a '>' of no coefficient", "x > y", "#error (fatal): An unknown character '>', line 1\n"},
      {"an underscore first", "_x", "#error (fatal): An unknown character '_', line 1\n"},
      {"a UTF-8 letter",
       "x\xC3\xA9"
       "y",
       "#error (fatal): An unknown character, byte 0xC3, line 1\n"},
      {"a control byte", "x\x01", "#error (fatal): An unknown character, byte 0x01, line 1\n"},
      {"a vertical tab", "x\vy", "#error (fatal): An unknown character, byte 0x0B, line 1\n"},
      {"a byte 0xFF", "\n\xFF", "#error (fatal): An unknown character, byte 0xFF, line 2\n"},
      // A '<' coefficient holds one residue per prime: one more used to become a factor of its term.
      {"a residue too many", RAW_TOO_MANY,
       "#error (fatal): A '<' coefficient not closed by '>' after its residues (one per prime: " RAW_PRIMES
       "), line 1\n"},
      {"a residue too few", RAW_TOO_FEW,
       RAW_SHORT "#error (fatal): A '<' coefficient without its " RAW_PRIMES
                 " residues (unsigned 32-bit decimals), line 1\n"},
      {"a coefficient cut", "<5",
       PELK_VGF ? "Error: Raw coefficient: 2 residues expected !\n#error (fatal): A '<' coefficient without "
                  "its 2 residues (unsigned 32-bit decimals), line 1\n"
                : "#error (fatal): A '<' coefficient not closed by '>' after its residues (one per prime: "
                  "1), line 1\n"},
      // A scanf "%u" read a negative residue as 2^32 less its value, and cut one past 32 bits.
      {"a negative residue", RAW_NEGATIVE,
       RAW_SHORT "#error (fatal): A '<' coefficient without its " RAW_PRIMES
                 " residues (unsigned 32-bit decimals), line 1\n"},
      {"a residue past 32 bits", RAW_WIDE,
       RAW_SHORT "#error (fatal): A '<' coefficient without its " RAW_PRIMES
                 " residues (unsigned 32-bit decimals), line 1\n"},
  };
  for (const FatalCase &c : cases) {
    // A fatal input ends the process, so each case runs in a child; the parent then compares the
    // exit status and the whole output.
    pelk_test::ChildResult r = run_in_child([&] {
      declare_names();
      String_or_File source(c.input.c_str());
      tokens(source);
    });
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.out, c.log) << c.name;
  }
}

// A string source ends at its zero; a stream may hold NUL bytes (a device, a binary file), which no
// text has: the run stops at the first one, wherever it is read, instead of reading on forever.
TEST(SERVER_SUITE(Lexer), NulByteOfAStreamIsFatal) {
  // The lengths are given explicitly because a std::string built from a bare literal would stop at
  // the first zero and lose the byte under test.
  const FatalCase cases[] = {
      {"between tokens", std::string("x\n+ \0 y", 7), "#error (fatal): A NUL byte in the input, line 2\n"},
      {"in a comment", std::string("#C a\0b\nx", 8), "#error (fatal): A NUL byte in the input, line 1\n"},
      {"in a skipped line", std::string("x --\0\n", 6), "#error (fatal): A NUL byte in the input, line 1\n"},
      {"only NUL bytes", std::string(5000, '\0'), "#error (fatal): A NUL byte in the input, line 1\n"},
  };
  for (const FatalCase &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] {
      declare_names();
      // The size comes from the string and not from strlen, which would cut the stream just before
      // its first zero byte.
      FILE *stream = fmemopen(const_cast<char *>(c.input.data()), c.input.size(), "r");
      String_or_File source(stream);
      tokens(source);
    });
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.out, c.log) << c.name;
  }
}

TEST(SERVER_SUITE(Lexer), LongCommentIsEchoedWhole) {
  // Echoed text goes out in blocks; a comment longer than a block keeps every character in order.
  std::string text;
  // The running numbers make every stretch of the text different, so a block that is lost,
  // repeated or out of order changes the result. Together they come to 13890 characters.
  for (int k = 0; k < 3000; ++k)
    text += std::to_string(k) + ' ';
  want_pipe = 1;
  declare_names();
  const std::string input = "#C " + text + "\ny";
  String_or_File source(input.c_str());
  std::string got;
  std::string log = capture_log([&] { got = tokens(source); });
  want_pipe = 0;
  EXPECT_EQ(got, "v1^1 $");
  EXPECT_EQ(log, "#C " + text + "\n");
}

TEST(SERVER_SUITE(Lexer), LongestAcceptedRuns) {
  declare_names();
  // 59999 zeros and a 7 make exactly 60000 digits, the largest run accepted, with a value that is
  // still easy to check.
  std::string digits = repeat('0', 59999) + "7";
  std::string name = repeat('x', 1000);
  // The longest file name, naming something that opens: the working directory.
  std::string here;
  // "./" repeated 500 times is exactly 1000 characters and still names the current directory.
  while (here.size() < 1000)
    here += "./";
  std::string input = digits + " " + name + "^4294967295 #read " + here;
  String_or_File declaring(input.c_str());
  // With the table emptied, the name of 1000 characters is declared as index 0; x, y and z would
  // otherwise push it to a later index.
  pelk_test::clear_names();
  EXPECT_EQ(tokens(declaring, 1), "n7 v0^4294967295 r $");
}

TEST(SERVER_SUITE(Lexer), PrimeListBeyondTheTableIsDropped) {
  std::string input = "#modulo <";
  // The list starts at 2 and runs two entries past the table, so the log has the warning twice
  // while the count stays at 20000. The value 4 is kept too: the lexer stores the numbers without
  // checking that they are prime.
  for (unsigned k = 0; k < srv::max_primes + 2; ++k)
    input += std::to_string(k + 2) + " ";
  input += ">";
  String_or_File source(input.c_str());
  std::string got;
  std::string log = capture_log([&] { got = tokens(source); });
  EXPECT_EQ(got, "m*20000:2,3,4,5, $");
  EXPECT_EQ(log, "List of primes is too long (ignored)\nList of primes is too long (ignored)\n");
}

TEST(SERVER_SUITE(Lexer), ReadDirectiveClosesTheChannelBefore) {
  pelk_test::TempDir dir;
  const std::string first = dir.file("first"), second = dir.file("second");
  // #read needs files that open; empty ones will do, as only the channel is looked at.
  for (const std::string &path : {first, second})
    std::fclose(std::fopen(path.c_str(), "w"));
  declare_names();
  const std::string input = "#read " + first + " #read " + second;
  String_or_File source(input.c_str());
  unsigned index, exponent;
  srv::Token_value value{};
  // get_token is called directly, because the descriptor has to be looked at between the two
  // tokens.
  ASSERT_EQ(srv::get_token(source, index, exponent, value, 0, 0, nullptr), 'r');
  const int first_fd = srv::read_from_txt->fd;
  ASSERT_GE(first_fd, 0);
  ASSERT_EQ(srv::get_token(source, index, exponent, value, 0, 0, nullptr), 'r');
  // A descriptor takes the lowest free number: the first channel's, once it is closed.
  EXPECT_EQ(srv::read_from_txt->fd, first_fd);
  // F_GETFD succeeds only on an open descriptor, so this shows that the number belongs to the
  // second channel and is not left over from the closed first one.
  EXPECT_GE(fcntl(first_fd, F_GETFD), 0);
}

#if PELK_VGF
// In this build '{' introduces raw host words, which can be taken only from a stream; a string
// source is refused.
TEST(SERVER_SUITE(Lexer), RawWordsNeedAStream) {
  pelk_test::ChildResult r = run_in_child([] {
    declare_names();
    String_or_File source("{1}");
    tokens(source);
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "#error (fatal): NYA read in String_or_File for String\n");
}
#else
// In the single-prime build '{' is followed by a decimal, which is reduced: 70000 - 65521 = 4479,
// and 65521 itself becomes 0. The space before '>' is allowed.
TEST(SERVER_SUITE(Lexer), RawResidueIsReduced) {
  declare_names();
  String_or_File source("{70000 +<65521 >");
  std::string got;
  std::string log = capture_log([&] { got = tokens(source); });
  EXPECT_EQ(got, "n4479 + n0 $");
  // A '{' residue has no closing character; the '>' of a '<' one is its own.
  EXPECT_EQ(log, "");
}
#endif

} // namespace
