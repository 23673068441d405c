// The text parser over whole inputs: headers, the variable table, lists and terms, the
// command-line import forms, and the fatal inputs. Polynomials are compared through their terms'
// exponents and residues against coefficients worked out here from fractions.
#include "tests/pelk/server/each_build/server_test.h"
#include "tests/pelk/server/each_build/text_input_test.h"

#include <cstring>
#include <map>
#include <vector>

#include "pelk/runtime/options.h"
#include "pelk/server/flags.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::capture_log;
using pelk_test::run_in_child;
using Mono = srv::Poly_api::I::M;

using pelk_test::current_primes;
using pelk_test::power_mod;

// Terms keyed by exponent vector, each with its residues.
using Canonical = std::map<std::vector<unsigned>, std::vector<uint32_t>>;

// Writes each term as its exponents, a colon and its residues, such as "0,1:9|70000", with "; "
// between terms. The map is sorted by exponent vector, so two polynomials with the same terms give
// the same text in whatever order their terms were stored.
std::string text_of(const Canonical &terms) {
  std::string text;
  for (const auto &[exponents, residues] : terms) {
    text += text.empty() ? "" : "; ";
    for (size_t i = 0; i < exponents.size(); ++i)
      text += (i ? "," : "") + std::to_string(exponents[i]);
    text += ":";
    for (size_t i = 0; i < residues.size(); ++i)
      text += (i ? "|" : "") + std::to_string(residues[i]);
  }
  return text;
}

// Walks the chain of terms and turns it into the same text that expected() makes. A null
// polynomial gives the empty string. The order of the terms in the chain is not checked.
std::string describe(srv::Poly *p) {
  Canonical terms;
  for (; p != nullptr; p = p->next) {
    std::vector<unsigned> exponents;
    for (unsigned i = 0; i < Mono::nb_var(); ++i)
      exponents.push_back(Mono::get(dmp::mono(p), i));
    // One residue per prime of the ring, in ring order; the single-prime build has one coefficient
    // and so one residue.
    std::vector<uint32_t> residues;
    for (unsigned i = 0; i < current_primes().size(); ++i)
#if PELK_VGF
      residues.push_back(p->coef.v[i]);
#else
      residues.push_back(p->coef);
#endif
    // Writing to the map would silently replace an earlier term, so a repeated monomial has to be
    // reported before the assignment.
    EXPECT_EQ(terms.count(exponents), 0u) << "a monomial twice";
    terms[exponents] = residues;
  }
  return text_of(terms);
}

// num/den times the monomial of exponents.
struct Term {
  // The numerator may be negative. The denominator must not be a multiple of a prime of the ring,
  // since it has to be inverted modulo each.
  long long num;
  long long den;
  std::vector<unsigned> exponents;
};

// Works the residues out independently of the parser, as num times the inverse of den modulo each
// prime. Each monomial must be listed once, because a second entry replaces the first instead of
// adding to it.
std::string expected(const std::vector<Term> &terms) {
  Canonical canonical;
  for (const Term &t : terms) {
    std::vector<uint32_t> residues;
    for (uint64_t p : current_primes()) {
      // The remainder of a negative number is negative in C++, so p is added before the second
      // reduction: -1 modulo 65521 becomes 65520.
      const uint64_t n = static_cast<uint64_t>((t.num % static_cast<long long>(p) + p) % p);
      // For a prime p, den to the power p - 2 is the inverse of den. The inverse of 2 modulo 65521
      // is 32761, as 2 * 32761 = 65522. Both factors are below p, so for 32-bit primes the product
      // fits in 64 bits.
      residues.push_back(
          static_cast<uint32_t>(n * power_mod(static_cast<uint64_t>(t.den) % p, p - 2, p) % p));
    }
    canonical[t.exponents] = residues;
  }
  return text_of(canonical);
}

// What one run of the parser gave: the letter that ended the header, the polynomials as text, and
// the captured log, which stays empty when nothing is captured.
struct Read {
  int letter = 0;
  std::vector<std::string> polys; // in the returned order
  std::string log;
};

// A whole input: the header, then the first list. The log is captured unless the input must end
// the run (its fatal message then goes to the log stream as it is).
Read read_input(const std::string &text, bool capture = true) {
  // The ring and the empty table must be in place before the header is read, because the header
  // declares its variables into that table.
  pelk_test::start_ring();
  pelk_test::clear_names();
  Read r;
  String_or_File source(text.c_str());
  auto read = [&] {
    // Header and list share one source: the list parser goes on from where the header parser
    // stopped, so the two calls must keep this order.
    r.letter = srv::init_file_parse(source);
    for (srv::Poly_list *l = srv::PELK_DMP(parse_List_)(source); l != nullptr; l = l->next)
      r.polys.push_back(describe(l->poly));
  };
  if (capture)
    r.log = capture_log(read);
  else
    read();
  return r;
}

const char *const two = "#vars [x,y]\n#list\n";

// The polynomials are given as the parser returns them, the last one written coming first.
struct ListCase {
  const char *name;
  const char *input;
  std::vector<std::vector<Term>> polys; // in the returned order
  const char *log;
  const char *header = two;
};

TEST(SERVER_SUITE(Parser), ListsOfPolynomials) {
  // Some results are worth tracing. In "x - -y" the second minus closes a term with no factors,
  // which counts as -1, so the result is x - 1 - y, while "+ -" only negates. In "2 x y x^2" the
  // repeated x adds up to x^3. "2/3*y/5" divides twice, giving 2/15. 0^0 is taken as 1, so "-
  // 0^0*y" is -y, and 65536^3 is 2^48.
  const ListCase cases[] = {
      {"two polynomials, the last first",
       "[x^2-y, x*y+3]",
       {{{1, 1, {1, 1}}, {3, 1, {0, 0}}}, {{1, 1, {2, 0}}, {-1, 1, {0, 1}}}},
       ""},
      {"second minus closes an empty term",
       "[x - -y]",
       {{{1, 1, {1, 0}}, {-1, 1, {0, 0}}, {-1, 1, {0, 1}}}},
       ""},
      {"a plus then a minus negates", "[x + -y]", {{{1, 1, {1, 0}}, {-1, 1, {0, 1}}}}, ""},
      {"double-star powers", "[x**3*y**2 - y**12]", {{{1, 1, {3, 2}}, {-1, 1, {0, 12}}}}, ""},
      {"juxtaposition and repeated variables",
       "[2 x y x^2 + 3 y * 5]",
       {{{2, 1, {3, 1}}, {15, 1, {0, 1}}}},
       ""},
      {"rationals", "[3/4x + 1/2 - 2/3*y/5]", {{{3, 4, {1, 0}}, {1, 2, {0, 0}}, {-2, 15, {0, 1}}}}, ""},
      // Groups that stand alone in a sum, as other systems' files carry them; dropping them leaves
      // the polynomial as written.
      {"groups standing alone",
       "[(x+y), (y-1), ((x))+y, x+(y-1), (x+y)+(-2), (-y)+x, x+(-y)]",
       {{{1, 1, {1, 0}}, {-1, 1, {0, 1}}},
        {{1, 1, {1, 0}}, {-1, 1, {0, 1}}},
        {{1, 1, {1, 0}}, {1, 1, {0, 1}}, {-2, 1, {0, 0}}},
        {{1, 1, {1, 0}}, {1, 1, {0, 1}}, {-1, 1, {0, 0}}},
        {{1, 1, {1, 0}}, {1, 1, {0, 1}}},
        {{1, 1, {0, 1}}, {-1, 1, {0, 0}}},
        {{1, 1, {1, 0}}, {1, 1, {0, 1}}}},
       ""},
      {"like terms are summed", "[x + 2 + x - 2]", {{{2, 1, {1, 0}}}}, ""},
      {"big integers",
       "[9223372036854775807 x - 4294967296]",
       {{{9223372036854775807LL, 1, {1, 0}}, {-4294967296LL, 1, {0, 0}}}},
       ""},
      // Zero terms and polynomials are dropped as the polynomials drop them everywhere: a zero
      // entry used to stay as a term of coefficient 0, and one that cancelled ended the list there.
      {"a zero entry is dropped", "[x, 0, y]", {{{1, 1, {0, 1}}}, {{1, 1, {1, 0}}}}, ""},
      {"a vanishing polynomial is dropped and reading goes on",
       "[y, x - x, y, x*y - y*x]",
       {{{1, 1, {0, 1}}}, {{1, 1, {0, 1}}}},
       ""},
      {"zero terms are dropped",
       "[0*x^2 + y, x - 1 + 0]",
       {{{1, 1, {1, 0}}, {-1, 1, {0, 0}}}, {{1, 1, {0, 1}}}},
       ""},
      {"empty list", "[]", {}, ""},
      {"text before the list", "12 + 3 ,\n [x]", {{{1, 1, {1, 0}}}}, ""},
      {"comments inside",
       "[x --y\n + y, #C note\n 2]",
       {{{2, 1, {0, 0}}}, {{1, 1, {1, 0}}, {1, 1, {0, 1}}}},
       ""},
      // A number's power used to be dropped after a warning.
      {"powers of numbers",
       "[x +\n\n 2^3, 2**3*x - 3 ^2 y, x/2^3 + 5^0 - 0^0*y, 65536^3 + 10^12*x]",
       {{{1000000000000LL, 1, {1, 0}}, {1LL << 48, 1, {0, 0}}},
        {{1, 8, {1, 0}}, {1, 1, {0, 0}}, {-1, 1, {0, 1}}},
        {{8, 1, {1, 0}}, {-9, 1, {0, 1}}},
        {{1, 1, {1, 0}}, {8, 1, {0, 0}}}},
       ""},
      {"unknown directive goes on",
       "#foo\n[x]",
       {{{1, 1, {1, 0}}}},
       "#C Warning: Unknown fn #foo (ignored)\n"},
  };
  for (const ListCase &c : cases) {
    Read r = read_input(std::string(c.header) + c.input);
    EXPECT_EQ(r.letter, 'b') << c.name;
    // The lengths must agree before the loop below indexes both lists.
    ASSERT_EQ(r.polys.size(), c.polys.size()) << c.name;
    for (size_t i = 0; i < c.polys.size(); ++i)
      EXPECT_EQ(r.polys[i], expected(c.polys[i])) << c.name << " #" << i;
    EXPECT_EQ(r.log, c.log) << c.name;
  }
}

TEST(SERVER_SUITE(Parser), HugePowerOfANumberIsTakenModuloEachPrime) {
  // These powers are far too large for a Term, so the expected text is put together by hand with
  // power_mod. 65521 is a prime of the ring, so its residue there is 0 and its power 0 must still
  // be 1.
  Read r = read_input(std::string(two) + "[2^4294967295*x - 65521^0, 3^4294967294]");
  ASSERT_EQ(r.polys.size(), 2u);
  std::string first = "0,0:", second = "1,0:";
  std::string minus_one = "0,0:";
  for (uint64_t p : current_primes()) {
    // No bar after the last residue, to match the format of text_of.
    const bool more = p != current_primes().back();
    first += std::to_string(power_mod(3, 4294967294u, p)) + (more ? "|" : "");
    second += std::to_string(power_mod(2, 4294967295u, p)) + (more ? "|" : "");
    minus_one += std::to_string(p - 1) + (more ? "|" : "");
  }
  // The list comes back reversed, so the power of 3, written last, is first. In the other
  // polynomial the constant stands before x because "0,0" sorts before "1,0".
  EXPECT_EQ(r.polys[0], first);
  // 65521^0 is 1 whatever the residue of 65521.
  EXPECT_EQ(r.polys[1], minus_one + "; " + second);
  EXPECT_EQ(r.log, "");
}

TEST(SERVER_SUITE(Parser), RawCoefficientsGiveTheirResidues) {
#if PELK_VGF
  // '<' one decimal per prime, unchanged; '{' raw host words from a stream.
  const uint32_t words[2] = {9, 70000};
  // The words are appended as bytes in host order, the form in which the '{' coefficient is read.
  // They contain zero bytes, which are data here and not the fatal NUL of ordinary text.
  std::string input = std::string(two) + "[<5 7>*x, {";
  input.append(reinterpret_cast<const char *>(words), sizeof words);
  input += "*y]";
  const std::string want[2] = {"0,1:9|70000", "1,0:5|7"};
#else
  // In the single-prime build both forms are decimal; 70000 - 65521 leaves 4479.
  const std::string input = std::string(two) + "[<5>*x, {70000 *y]";
  const std::string want[2] = {"0,1:4479", "1,0:5"};
#endif
  pelk_test::start_ring();
  pelk_test::clear_names();
  // read_input works on a string, so this test opens a stream itself. The explicit size is needed
  // because the raw words would end a C string early.
  FILE *stream = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
  String_or_File source(stream);
  EXPECT_EQ(srv::init_file_parse(source), 'b');
  std::vector<std::string> got;
  std::string log = capture_log([&] {
    for (srv::Poly_list *l = srv::PELK_DMP(parse_List_)(source); l != nullptr; l = l->next)
      got.push_back(describe(l->poly));
  });
  std::fclose(stream);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_EQ(log, "");
}

TEST(SERVER_SUITE(Parser), HeaderFillsTheVariableTable) {
  // -var @ and -lvar ? around the header's names; the type letter ends the header. The single-prime
  // build puts the trailing name in the block after the header's first list.
  pelk_test::start_ring();
  pelk_test::clear_names();
  // The extra names are registered before the header is parsed: "@" has to come out ahead of the
  // header's names and "?" behind them.
  srv::add_bvariable("@");
  srv::add_lvariable("?");
  String_or_File source("#C comment\n#vars [x, y]\n#coeffring modulo 65521\n#properties [GB]\n#fglm\n[x]");
  // The letter is f because #fglm is the directive that ends this header. The list stays unread in
  // the source and is parsed further down.
  EXPECT_EQ(srv::init_file_parse(source), 'f');
  const char *names[] = {"@", "x", "y", "?"};
#if PELK_VGF
  ASSERT_EQ(srv::current_id_vars[0], 4u);
  EXPECT_STREQ(srv::internal_id_vars[0][3], "?");
#else
  ASSERT_EQ(srv::current_id_vars[0], 3u);
  ASSERT_EQ(srv::current_id_vars[1], 1u);
  EXPECT_STREQ(srv::internal_id_vars[1][0], "?");
#endif
  // The global list is flat: it holds the four names in order in both builds, even where "?" sits
  // in the second block.
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_STREQ(global_List_variables[k], names[k]);
  for (unsigned k = 0; k < 3; ++k)
    EXPECT_STREQ(srv::internal_id_vars[0][k], names[k]);
  EXPECT_EQ(Mono::nb_var(), 4u);
  // The lookup gives the place among all variables and not the place inside a block, so "?" is 3
  // in both builds although block 0 is asked for.
  EXPECT_EQ(srv::assoc_map("?", 0, 0), 3u);
  srv::Poly_list *l = srv::PELK_DMP(parse_List_)(source);
  ASSERT_NE(l, nullptr);
  // "@" occupies place 0, so x has its exponent in place 1.
  EXPECT_EQ(describe(l->poly), expected({{1, 1, {0, 1, 0, 0}}}));
}

TEST(SERVER_SUITE(Parser), BlocksOfTheHeader) {
  // Multi-modular: one block, ']' passed over. Single prime: a block per bracketed list.
  pelk_test::start_ring();
  pelk_test::clear_names();
  // The two bracketed lists declare four names either way; only how they are divided between the
  // blocks differs from build to build.
  String_or_File source("#vars [x,y][z,t] #list [z*x + t^2]");
  EXPECT_EQ(srv::init_file_parse(source), 'b');
#if PELK_VGF
  EXPECT_EQ(srv::current_id_vars[0], 4u);
  EXPECT_EQ(srv::current_id_vars[1], 0u);
#else
  EXPECT_EQ(srv::current_id_vars[0], 2u);
  EXPECT_EQ(srv::current_id_vars[1], 2u);
  EXPECT_STREQ(srv::internal_id_vars[1][1], "t");
  EXPECT_EQ(nb_first_block_DRLDRL(), 2u);
#endif
  EXPECT_EQ(Mono::nb_var(), 4u);
  // Picks one letter of "xyzt" and makes a string of it, to be compared with the name in that
  // place.
  for (unsigned k = 0; k < 4; ++k)
    EXPECT_STREQ(global_List_variables[k], std::string(1, "xyzt"[k]).c_str());
  srv::Poly_list *l = srv::PELK_DMP(parse_List_)(source);
  ASSERT_NE(l, nullptr);
  // Exponents run through both blocks in declaration order x, y, z, t, so z*x sets places 0 and 2,
  // and t^2 sets place 3.
  EXPECT_EQ(describe(l->poly), expected({{1, 1, {1, 0, 1, 0}}, {1, 1, {0, 0, 0, 2}}}));
}

TEST(SERVER_SUITE(Parser), SwapVariablesAndEvalOne) {
  // The settings are globals, so they are changed in a child and do not reach other tests; the
  // child prints what the parent has to compare.
  pelk_test::ChildResult r = run_in_child([] {
    want_swap_variables = 1;
    srv::tmp_eval_var_one = const_cast<char *>("y");
    Read read = read_input("#vars [x,y,z]\n#list\n[x]");
    std::printf("%s %s %s %d %s", srv::internal_id_vars[0][0], srv::internal_id_vars[0][1],
                srv::internal_id_vars[0][2], want_eval_var_one, read.polys.at(0).c_str());
  });
  EXPECT_EQ(r.status, 0);
  // Swapping moves the last name to the front, so x, y, z becomes z, x, y. The evaluated variable
  // y is then at place 2, and x has its exponent at place 1. The two-prime build prints a residue
  // for each prime.
  EXPECT_EQ(r.out, PELK_VGF ? "z x y 2 0,1,0:1|1" : "z x y 2 0,1,0:1");
}

#if !PELK_VGF
TEST(SERVER_SUITE(Parser), IntersectVariableLeadsBlockZero) {
  pelk_test::ChildResult r = run_in_child([] {
    // An extra name hy is placed ahead of the header's names, and the list can use it at once:
    // "hy*x" gives the exponents 1,1,0.
    want_intersect = 1;
    Read read = read_input("#vars [x,y]\n#list\n[hy*x]", false);
    std::printf("%s %s %s %u %u %d %u|%s", srv::internal_id_vars[0][0], srv::internal_id_vars[0][1],
                srv::internal_id_vars[0][2], srv::current_id_vars[0], srv::current_id_vars[1], want_block,
                nb_first_block_DRLDRL(), read.polys.at(0).c_str());
    // Block 1 has places but no names: a name outside block 0 is still unknown.
    String_or_File source("[q]");
    srv::PELK_DMP(parse_List_)(source);
  });
  EXPECT_EQ(r.status, 3);
  // The figures are three names in block 0, two places in block 1, want_block at 1 and a first
  // block of 1 variable. The fatal message follows from the second source.
  EXPECT_EQ(r.out, "hy x y 3 2 1 1|1,1,0:1#error (fatal): q n'est pas une variable !\n");
}
#endif

TEST(SERVER_SUITE(Parser), ImportForms) {
  pelk_test::TempDir dir;
  const std::string file = dir.file("sys.txt");
  FILE *out = std::fopen(file.c_str(), "w");
  // The file has header text and a second list after the first; only the first list is expected
  // back.
  std::fputs("#C any header text\n[x+1, y] [x]", out);
  std::fclose(out);
  pelk_test::start_ring();
  pelk_test::clear_names();
  // The import forms carry no variable declarations, so the names must be in the table before the
  // first import.
  String_or_File header("#vars [x,y] #list");
  srv::init_file_parse(header);
  const std::string braced = "{" + file + "}ignored";
  struct ImportCase {
    std::string text;
    std::vector<std::vector<Term>> polys;
  };
  // A leading brace means a file name, ended by the closing brace or by the end of the text, and
  // what follows the closing brace is ignored. Other text is the list itself, and here its
  // brackets may be left out, while an input file without them is fatal.
  const ImportCase cases[] = {
      {braced, {{{1, 1, {0, 1}}}, {{1, 1, {1, 0}}, {1, 1, {0, 0}}}}},
      {"{" + file, {{{1, 1, {0, 1}}}, {{1, 1, {1, 0}}, {1, 1, {0, 0}}}}},
      {"[x, y^2]", {{{1, 1, {0, 2}}}, {{1, 1, {1, 0}}}}},
      {"x+1, y", {{{1, 1, {0, 1}}}, {{1, 1, {1, 0}}, {1, 1, {0, 0}}}}},
  };
  for (const ImportCase &c : cases) {
    std::vector<std::string> got;
    for (srv::Poly_list *l = srv::PELK_DMP(import_List_)(c.text.c_str()); l != nullptr; l = l->next)
      got.push_back(describe(l->poly));
    ASSERT_EQ(got.size(), c.polys.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], expected(c.polys[i])) << c.text;
  }
}

TEST(SERVER_SUITE(Parser), LongListsReportProgress) {
  std::string input = std::string(two) + "[";
  // 200 entries x and a last y make 201 polynomials.
  for (int k = 0; k < 200; ++k)
    input += "x,";
  input += "y]";
  pelk_test::ChildResult r = run_in_child([&] {
    want_pipe2 = 1;
    // Progress goes to pelk_stderr, which is pointed at the standard output so that it lands in
    // the text compared below.
    pelk_stderr = stdout;
    Read read = read_input(input, false);
    std::printf("|%zu", read.polys.size());
  });
  EXPECT_EQ(r.status, 0);
  // Progress is shown at 128 and again at the end of the list, where the figure is one more than
  // the 201 polynomials read.
  EXPECT_EQ(r.out, "<128><202>\n|201");
}

struct FatalCase {
  const char *name;
  std::string input;
  std::string out;
};

TEST(SERVER_SUITE(Parser), FatalInputs) {
#if PELK_VGF
  // Both builds refuse a list of primes in the header, each with its own message.
  const char *prime_list = "#error (fatal): VGF is not compiled for 64bits !\n";
#else
  const char *prime_list = "#error (fatal): set_module_GFC not implemented\n";
#endif
  std::string many = "#vars [";
  // v0 to v500 are 501 names, more than the first block takes.
  for (int k = 0; k < 501; ++k)
    many += "v" + std::to_string(k) + ",";
  many += "]";
  // The "%s %n" must be printed as it stands. 65521 is a prime of the ring, so dividing by it has
  // no inverse. The exponent 40000 is past the limit of both builds, 32768 and 128, so one input
  // serves for both.
  const FatalCase cases[] = {
      {"error directive", "#vars [x]\n#error bad %s %n\n#list [x]",
       "#error bad %s %n\n#error (fatal): #error in input !\n"},
      {"unknown variable", "#vars [x]\n#list\n[x+q]", "#error (fatal): q n'est pas une variable !\n"},
      {"list of primes", "#modulo <3 5 7>\n#vars [x]\n#list [x]", prime_list},
      // Names met in the header declare variables: the text after the list holds none, as x here
      // would be declared twice.
      {"end of the header", "#vars [x] 2+1",
       "#error (fatal): EOF premature dans l'init d'un fichier en lecture !\n"},
      {"block full", many, "#error (fatal): Too much variables in the 0 block!\n"},
      {"division by zero", "#vars [x]\n#list\n[x/65521]", "#error (fatal): not inversible for p=65521\n"},
      {"exponent beyond the monomials", "#vars [x]\n#list\n[x^40000]",
       PELK_VGF ? "#error (fatal): Exponent or degree reaching 32768 in BigDexp !\n"
                : "#error (fatal): Exponent or degree reaching 128 in DRLDRL !\n"},
  };
  for (const FatalCase &c : cases) {
    // Capture is off so that the fatal message reaches the child's output, where the parent
    // compares it.
    pelk_test::ChildResult r = run_in_child([&] { read_input(c.input, false); });
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// Inputs that are broken or cut short: each used to be computed as some other, valid-looking
// system. The run stops with the line and status 3 instead.
TEST(SERVER_SUITE(Parser), BrokenInputs) {
  const FatalCase cases[] = {
    {"cut after a caret", "#vars [x,y]\n#list\n[x^", "#error (fatal): An exponent without digits, line 3\n"},
    {"cut after a sign", "#vars [x,y]\n#list\n[x^2-",
     "#error (fatal): The input ends inside a list, line 3\n"},
    {"a sign before a comma", "#vars [x,y]\n#list\n[x-, y]",
     "#error (fatal): A sign with no term after it, line 3\n"},
    {"a sign before the bracket", "#vars [x,y]\n#list\n[x, y +\n]",
     "#error (fatal): A sign with no term after it, line 4\n"},
    {"a sign alone", "#vars [x,y]\n#list\n[x, -, y]",
     "#error (fatal): A sign with no term after it, line 3\n"},
    {"cut after an item", "#vars [x,y]\n#list\n[x^2-1, x+y\n",
     "#error (fatal): The input ends inside a list, line 4\n"},
    {"cut after a comma", "#vars [x,y]\n#list\n[x,",
     "#error (fatal): The input ends inside a list, line 3\n"},
    {"cut after the bracket", "#vars [x,y]\n#list\n[",
     "#error (fatal): The input ends inside a list, line 3\n"},
    {"closing brackets only", "#vars [x,y]\n#list\nx^2-1, y-1]]]]",
     "#error (fatal): A ']' without its '[', line 3\n"},
    {"no brackets at all", "#vars [x,y]\n#list\n\nx^2-1, y-1\n",
     "#error (fatal): Polynomials without their '[', line 4\n"},
    {"no list at all", "#vars [x,y]\n#list\nx + y",
     "#error (fatal): Polynomials without their '[', line 3\n"},
    {"a bracket closed twice", "#vars [x,y]\n#list\n[x-1] ]",
     "#error (fatal): A ']' without its '[', line 3\n"},
    {"a list in a list", "#vars [x,y]\n#list\n[[x-1],\n[y]]",
     "#error (fatal): A '[' inside a list, line 3\n"},
    {"empty variable list", "#vars []\n#list\n[1]", "#error (fatal): no variables\n"},
    {"no variable list", "#list\n[1]", "#error (fatal): no variables\n"},
    {"a name twice", "#vars [x,\ny,x]\n#list\n[x]",
     "#error (fatal): The variable x is declared twice, line 2\n"},
    // An empty item used to end the list, and the polynomials after it were never read.
    {"an empty item", "#vars [x,y]\n#list\n[x-1,\n,y-1]",
     "#error (fatal): An empty item in a list, line 4\n"},
    {"an empty first item", "#vars [x,y]\n#list\n[,x-1,y-1]",
     "#error (fatal): An empty item in a list, line 3\n"},
    {"an empty last item", "#vars [x,y]\n#list\n[x-1,y-1,]",
     "#error (fatal): An empty item in a list, line 3\n"},
    {"an empty group as an item", "#vars [x,y]\n#list\n[x, ()]",
     "#error (fatal): An empty item in a list, line 3\n"},
    // Characters outside the format used to be skipped: 1.5 read as 15, names losing letters.
    {"a decimal point", "#vars [x,y]\n#list\n[x, 1.5*y-1]",
     "#error (fatal): An unknown character '.', line 3\n"},
    {"a non-ASCII name in the header", "#vars [\xC3\xA9,z]\n#list\n[z]",
     "#error (fatal): An unknown character, byte 0xC3, line 1\n"},
    {"a non-ASCII letter in a name",
     "#vars [z]\n#list\n[z,\nz\xC3\xA9"
     "z]",
     "#error (fatal): An unknown character, byte 0xC3, line 4\n"},
    {"a semicolon between polynomials", "#vars [x,y]\n#list\n[x-1; y-1]",
     "#error (fatal): An unknown character ';', line 3\n"},
    // A directive not understood inside a list took the word after '#' from the polynomial.
    {"an unknown directive inside a list", "#vars [x,y]\n#list\n[x*#y]",
     "#C Warning: Unknown fn #y (ignored)\n#error (fatal): A directive not understood inside a list, line "
     "3\n"},
    {"an unknown coefficient ring inside a list", "#vars [x,y]\n#list\n[x,\n#coeffring y]",
     "#C Warning: Unknow sub command y of coeffring\n"
     "#error (fatal): A directive not understood inside a list, line 4\n"},
    // Parentheses used to be skipped: (x+y)*z was read as x+y*z, -(x+y) as -x+y.
    {"a group times a name", "#vars [x,y,z]\n#list\n[(x+y)*z-1]",
     "#error (fatal): A parenthesised group in a product, line 3\n"},
    {"a name times a group", "#vars [x,y,z]\n#list\n[z\n(x+y)]",
     "#error (fatal): A parenthesised group in a product, line 4\n"},
    {"a number times a group", "#vars [x,y]\n#list\n[2*(x+y)]",
     "#error (fatal): A parenthesised group in a product, line 3\n"},
    {"a group divided", "#vars [x,y]\n#list\n[(x+y)/2]",
     "#error (fatal): A parenthesised group in a product, line 3\n"},
    {"two groups multiplied", "#vars [x,y]\n#list\n[(x+y)(x-y)]",
     "#error (fatal): A parenthesised group in a product, line 3\n"},
    {"a group in a group's product", "#vars [x,y]\n#list\n[(x*(y+1))]",
     "#error (fatal): A parenthesised group in a product, line 3\n"},
    {"a negated group", "#vars [x,y,z]\n#list\n[-(x+y)+z]",
     "#error (fatal): A '-' before a parenthesised group, line 3\n"},
    {"a group subtracted", "#vars [x,y,z]\n#list\n[z-(x+y)]",
     "#error (fatal): A '-' before a parenthesised group, line 3\n"},
    {"a group squared", "#vars [x,y]\n#list\n[(x+y)^2]",
     "#error (fatal): A power of a parenthesised group, line 3\n"},
    {"a group not closed", "#vars [x,y]\n#list\n[(x+y, y]",
     "#error (fatal): A '(' without its ')', line 3\n"},
    {"a group not opened", "#vars [x,y]\n#list\n[x+y), y]",
     "#error (fatal): A ')' without its '(', line 3\n"},
    // An exponent that is not a number's used to be dropped after a warning.
    {"a power of a power", "#vars [x,y]\n#list\n[x^2^3]",
     "#error (fatal): An exponent after a power, line 3\n"},
    {"a number's power of a power", "#vars [x,y]\n#list\n[2^3^2*x]",
     "#error (fatal): An exponent after a power, line 3\n"},
    {"an exponent after a sign", "#vars [x,y]\n#list\n[x-^2]",
     "#error (fatal): An exponent with no number or name before it, line 3\n"},
    {"an exponent first", "#vars [x,y]\n#list\n[x,\n**2]",
     "#error (fatal): An exponent with no number or name before it, line 4\n"},
#if PELK_VGF
    // The test ring's primes are 65521 and 2147483647: a multiple of one of them only.
    {"a coefficient divisible by one prime", "#vars [x,y]\n#list\n[x, 65521*x^2 + y]",
     "#error (fatal): A coefficient is divisible by the prime 65521 (polynomial ending on line 3): "
     "choose other primes\n"},
    {"a sum divisible by one prime", "#vars [x,y]\n#list\n[2147483646*x + x\n+ y]",
     "#error (fatal): A coefficient is divisible by the prime 2147483647 (polynomial ending on line 4): "
     "choose other primes\n"},
#else
    {"a name twice across the blocks", "#vars [x,y][t,y]\n#list\n[x]",
     "#error (fatal): The variable y is declared twice, line 1\n"},
#endif
  };
  for (const FatalCase &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] { read_input(c.input, false); });
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

#if !PELK_VGF
TEST(SERVER_SUITE(Parser), PrimeAsCoefficientIsZero) {
  // Modulo the one prime, 65521 is 0: its term is no term (it used to be fatal as "not inversible").
  Read r = read_input("#vars [x,y]\n#list\n[65521*x^2 + y, 65521]");
  ASSERT_EQ(r.polys.size(), 1u);
  EXPECT_EQ(r.polys[0], expected({{1, 1, {0, 1}}}));
}
#endif

TEST(SERVER_SUITE(Parser), TrailingNameOfTheHeaderIsRefused) {
  pelk_test::ChildResult r = run_in_child([] {
    pelk_test::start_ring();
    pelk_test::clear_names();
    srv::add_lvariable("y");
    String_or_File source("#vars [x,\ny]\n#list\n[x]");
    srv::init_file_parse(source);
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "#error (fatal): The variable y is declared twice, line 2\n");
}

TEST(SERVER_SUITE(Parser), FatalSettings) {
  struct SettingCase {
    const char *name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*setting)();
    const char *out;
  };
  // The messages have no line number because the fault lies in a setting and not in the input
  // text, which is valid here. Some name the option concerned, -var for leading names and -lvar
  // for trailing ones.
  const SettingCase cases[] = {
      {"the same extra name twice",
       [] {
         srv::add_bvariable("e");
         srv::add_bvariable("e");
       },
       "#error (fatal): -var e: the variable is declared twice\n"},
      {"an empty trailing name", [] { srv::add_lvariable(""); },
       "#error (fatal): -lvar: an empty variable name\n"},
      {"eval-one of no variable", [] { srv::tmp_eval_var_one = const_cast<char *>("q"); },
       "#error (fatal): q n'est pas une variable !\n"},
      {"eleven trailing extras",
       [] {
         for (int k = 0; k < 11; ++k)
           srv::add_lvariable(("e" + std::to_string(k)).c_str());
       },
       "#error (fatal): Too much extra variables\n"},
      {"five hundred leading extras",
       [] {
         for (int k = 0; k < 500; ++k)
           srv::add_bvariable(("e" + std::to_string(k)).c_str());
       },
       "#error (fatal): Too much extra variables\n"},
  };
  for (const SettingCase &c : cases) {
    pelk_test::ChildResult r = run_in_child([&] {
      // The table is emptied before the setting is made, so that names from earlier tests play no
      // part in the result.
      pelk_test::clear_names();
      c.setting();
      // A setting may be refused when it is made or only when the header is read, so a valid input
      // follows to bring out the later refusals.
      read_input("#vars [x]\n#list\n[x]", false);
    });
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

} // namespace
