// Printer layouts: the three-line printer's blocks and columns, and the TeX, Fortran, Dravo and Lisp
// forms of numbers, texts and layout symbols.
#include "pelk/runtime/printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pelk/runtime/messages.h"
#include "runtime_support.h"

namespace {

using runtime_test::MemStream;

// Redirects the log stream (where the three-line printer writes) for one test.
class PrettyPrinter : public testing::Test {
protected:
  // The log is redirected before init_pretty, so that the printer is set up with the test's stream
  // already in place.
  void SetUp() override {
    saved_ = log_output;
    log_output = log_.get();
    init_pretty();
  }
  // The flush comes first: a block still pending must go to log_, not to the stream that is about
  // to be restored.
  void TearDown() override {
    Basic_Print::flush();
    log_output = saved_;
  }
  // Gives what has reached the stream. Columns wait in the printer until a flush or a break, so a
  // test flushes before it calls this.
  std::string text() { return log_.text(); }
  MemStream log_;

private:
  FILE *saved_ = nullptr;
};

// The printer operators must leave the built-in shift alone, also where the right operand is an
// enumerator: a compiler that forms an operator's signature before checking its constraint would
// otherwise reject the whole file.
static_assert((1 << SPECIAL_TIMES) == 8);

// Builds one expected block: superscript line, text line, subscript line. The printer pads all
// three to the same width, so the caller passes strings of equal length with the blanks written
// out.
std::string block(const std::string &sup, const std::string &text, const std::string &sub) {
  return sup + "\n" + text + "\n" + sub + "\n";
}

TEST_F(PrettyPrinter, ThreeLineLayouts) {
  struct Case {
    const char *name;
    std::function<void()> print;
    std::string expected;
  };
  // Each printed character takes a column of its own on one of the three lines, and the other two
  // lines get a blank there. For x with superscript 2, x is column 0 and 2 is column 1, hence " 2"
  // over "x ".
  const Case cases[] = {
      {"superscript", [] { (Pretty << "x") + 2; }, block(" 2", "x ", "  ")},
      {"subscript", [] { (Pretty << "a") - 10 << "b"; }, block("    ", "a  b", " 10 ")},
      {"exponent one is a blank",
       [] {
         // y takes column 0, the exponent 1 leaves a blank in column 1, and the exponent 3 lands
         // in column 2 of the upper line.
         Pretty << "y";
         pretty_exp(1);
         pretty_exp(3);
       },
       block("  3", "y  ", "   ")},
      {"numbers", [] { Pretty << 7 << ' ' << 8u << ' ' << -9L << ' ' << 10UL; },
       block("         ", "7 8 -9 10", "         ")},
      {"booleans and long",
       [] {
         // The widths are 4 for true, 5 for false and 2 for -5, so the empty upper and lower lines
         // are 11 blanks.
         pretty_Boolean(1);
         pretty_Boolean(0);
         pretty_long(-5L);
       },
       block("           ", "truefalse-5", "           ")},
      {"stack column",
       [] {
         // A Stack fills all three lines of a single column, unlike + and -, which move on to new
         // columns.
         Pretty << Stack{'^', 'x', '_'};
       },
       block("^", "x", "_")},
      {"newline flushes and places nothing", [] { Pretty << "ab\ncd"; },
       block("  ", "ab", "  ") + block("  ", "cd", "  ")},
      {"null text", [] { Pretty << static_cast<const char *>(nullptr); }, ""},
  };
  // Flushing before the comparison also empties the printer, so a case starts at column 0 whatever
  // the one before it printed.
  for (const Case &c : cases) {
    MemStream log;
    log_output = log.get();
    c.print();
    Basic_Print::flush();
    EXPECT_EQ(log.text(), c.expected) << c.name;
  }
  // The last case's stream is gone once the loop ends, and TearDown still flushes, so the log must
  // point at a living stream again.
  log_output = log_.get();
}

TEST_F(PrettyPrinter, LongSumBreaksAtTheFirstSeparatorAfterColumnSixty) {
  // Terms "x1+" ... : the block breaks before the first '+' or '-' placed past column 59.
  std::string sum;
  // 30 terms of 3 characters make 90 columns, with the separators at columns 0, 3, ..., 87.
  for (int i = 0; i < 30; ++i)
    sum += (i % 2 ? "-" : "+") + std::string("ab");
  Pretty << sum.c_str();
  Basic_Print::flush();
  std::string all = text();
  // Blocks of 60 columns: separators at columns 0, 3, ..., 57 stay; the one at 60 starts a new block.
  std::string first = sum.substr(0, 60), second = sum.substr(60);
  // The separator that causes the break opens the second block and is not left at the end of the
  // first: 60 columns, then the remaining 30.
  EXPECT_EQ(all, block(std::string(60, ' '), first, std::string(60, ' ')) +
                     block(std::string(30, ' '), second, std::string(30, ' ')));
}

TEST_F(PrettyPrinter, ThousandColumnsFillOneBlock) {
  // A run without any separator offers no place to break, so only the limit of 1000 columns splits
  // it; the 1001st character starts a block alone.
  std::string run(1001, 'w');
  Pretty << run.c_str();
  Basic_Print::flush();
  EXPECT_EQ(text(), block(std::string(1000, ' '), std::string(1000, 'w'), std::string(1000, ' ')) +
                        block(" ", "w", " "));
}

TEST(Printers, StreamPrinterForms) {
  struct Case {
    const char *name;
    std::function<void(FILE *)> print;
    std::string expected;
  };
  // The number of decimals depends on the printer and the type: Fortran gives 16 for a double and
  // 10 for a long double, TeX gives 6 for both. raw writes the low byte first, so 0x64636261 comes
  // out as 61, 62, 63, 64, which is "abcd".
  const Case cases[] = {
      {"fortran numbers", [](FILE *f) { Fortran_Print(f) << 3 << ' ' << 4u << ' ' << -5L << ' ' << 6UL; },
       "3 4 -5 6"},
      {"fortran double", [](FILE *f) { Fortran_Print(f) << 0.5; }, "0.5000000000000000"},
      {"fortran long double", [](FILE *f) { Fortran_Print(f) << 0.25L; }, "0.2500000000"},
      {"fortran specials",
       [](FILE *f) {
         // The letters separate the symbols in the result: the math symbol writes nothing before
         // a, the arrow is " <- ", the paragraph is two newlines and a blank, and times is "*".
         Fortran_Print(f) << SPECIAL_MATH << "a" << SPECIAL_ARROW << "b" << SPECIAL_PARAGRAPH << "c"
                          << SPECIAL_TIMES << "d" << SPECIAL_BLANK;
       },
       "a <- b\n\n c*d "},
      {"fortran null text", [](FILE *f) { Fortran_Print(f) << static_cast<const char *>(nullptr) << "x"; },
       "x"},
      {"fortran var_index and hexa",
       [](FILE *f) { hexa(var_index(Fortran_Print(f), "x", 12), reinterpret_cast<void *>(0xbeef)); },
       "x12beef"},
      {"fortran raw", [](FILE *f) { raw(Fortran_Print(f), 0x64636261u); }, "abcd"},
      {"dravo uses the fortran forms", [](FILE *f) { Dravo_Print(f) << "{" << 2 << SPECIAL_TIMES << "}"; },
       "{2*}"},
      {"tex newline", [](FILE *f) { Tex_Print{f} << 'a' << '\n'
                                                 << 'b'; }, "a \\\\\nb"},
      {"tex numbers",
       [](FILE *f) { Tex_Print{f} << 1 << ' ' << 2u << ' ' << 3L << ' ' << 0.1 << ' ' << 2.5L; },
       "1 2 3 0.100000 2.500000"},
      {"tex specials",
       [](FILE *f) {
         // Nothing is printed between the symbols, so the expected text is their forms joined in
         // this order, blanks included.
         Tex_Print{f} << SPECIAL_MATH << SPECIAL_ARROW << SPECIAL_PARAGRAPH << SPECIAL_TIMES << SPECIAL_BLANK;
       },
       "$ $\\leftarrow$ \n\n\\vspace*{5mm}\n\n\\noindent \\,\\,\\,"},
      {"tex var_index", [](FILE *f) { var_index(Tex_Print{f}, "y", 3); }, " $y_{3}$ "},
  };
  for (const Case &c : cases) {
    MemStream out;
    c.print(out.get());
    EXPECT_EQ(out.text(), c.expected) << c.name;
  }
}

TEST(Printers, LispWritesOnTheLispStream) {
  MemStream out;
  FILE *saved = lisp_file;
  // Lisp_Print takes no stream argument; it writes through the global lisp_file, which is
  // therefore swapped for the test and put back before the local stream goes away.
  lisp_file = out.get();
  Lisp_Print lisp;
  lisp << "(" << 1 << ' ' << 2u << ' ' << -3L << ' ' << 1.5f << ' ' << 0.25L << ")";
  lisp_long(9L);
  lisp_Boolean(1);
  // Only 1 was printed as true: 2 is not zero and still gives false.
  lisp_Boolean(2);
  lisp.flush();
  lisp_file = saved;
  EXPECT_EQ(out.text(), "(1 2 -3 1.500000 0.250000)9truefalse");
}

// Before the library initialisation the result printers have no stream; they write nothing.
TEST(Printers, StartValuesAndStreamlessPrinters) {
  EXPECT_EQ(Fortran.stream, nullptr);
  EXPECT_EQ(Dravo.stream, nullptr);
  EXPECT_EQ(Tex.stream, stdout);
  EXPECT_EQ(Lib.stream, nullptr);
  // There is nothing to compare here: the check is that printing and flushing with a null stream
  // return normally.
  Fortran << "nothing" << 1 << 2.0;
  Fortran.flush();
  FILE *saved = axiom_output;
  MemStream result;
  axiom_output = result.get();
  // Built without an argument while axiom_output points at result, the printer writes there, so
  // the redirection has to come before this declaration.
  Fortran_Print now;
  now << "r";
  axiom_output = saved;
  EXPECT_EQ(result.text(), "r");
}

} // namespace
