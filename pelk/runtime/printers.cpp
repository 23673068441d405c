// Primitive operations of the printers and the three-line layout.
#include "pelk/runtime/printers.h"

#include <cstdarg>
#include <cstring>

#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"

// Holds the shared printer objects and the out-of-line writers behind their operators. Fortran,
// TeX and Lisp output goes straight to a FILE, and a null stream swallows it. Basic_Print output
// instead passes through three parallel line buffers with one shared column, cur_loc, and reaches
// Output only when a block is flushed. Text can therefore stay pending until a newline, a
// separator late in the line, a full line or an explicit flush.
Fortran_Print Fortran{static_cast<FILE *>(nullptr)};
// The cast selects the constexpr FILE constructor, as a bare nullptr would fit the path overload
// equally well. Constant initialisation comes before start_printers, so it cannot undo the streams
// set there.
Dravo_Print Dravo{static_cast<FILE *>(nullptr)};
Tex_Print Tex{nullptr};
Lib_Print Lib{nullptr};
Basic_Print Pretty{0};

namespace {

// After the log streams (priority 101): the result stream is still none here, so Fortran and Dravo
// start without a stream until the library initialisation sets them.
__attribute__((constructor(103))) void start_printers() {
  Fortran = Fortran_Print();
  Dravo = Dravo_Print();
  Tex.stream = stdout;
  Lib.stream = nullptr;
  Pretty.word = 0;
}

constexpr int COLUMNS = 1000;
// Past this column a separator starts a new block.
constexpr int BREAK_COLUMN = 59;

// Superscript, text and subscript lines, each with room for its terminator.
char lines[3][COLUMNS + 1];
// Next free column, common to the three lines; it stays within 0 and COLUMNS, and at COLUMNS the
// extra cell takes the terminator.
int cur_loc = 0;

enum Line { SUP = 0, TEXT = 1, SUB = 2 };

bool is_separator(char c) { return c == ',' || c == '[' || c == ']' || c == '+' || c == '-'; }

// Does not check for room: callers flush first when cur_loc has reached COLUMNS.
void put_column(char sup, char text, char sub) {
  lines[SUP][cur_loc] = sup;
  lines[TEXT][cur_loc] = text;
  lines[SUB][cur_loc] = sub;
  ++cur_loc;
}

void place(Line line, char c) {
  // Flushing comes before storing, so a separator opens the new block instead of ending the old
  // one. With 60 columns filled a ',' goes to column 0 of the next block; with 59 filled it stays.
  // Other characters run on up to column 999.
  if (cur_loc > COLUMNS - 1)
    Basic_Print::flush();
  else if (cur_loc > BREAK_COLUMN && is_separator(c))
    Basic_Print::flush();
  // A newline is never stored. On an empty block it writes nothing, because flush returns at
  // column 0.
  if (c == '\n') {
    Basic_Print::flush();
    return;
  }
  // The two other lines get a blank, which keeps all three aligned.
  char column[3] = {' ', ' ', ' '};
  column[line] = c;
  put_column(column[SUP], column[TEXT], column[SUB]);
}

void place_text(Line line, const char *s) {
  if (s == nullptr)
    return;
  for (; *s; ++s)
    place(line, *s);
}

// The text is cut at 63 characters. It goes through place, so the minus sign of a negative number
// counts as a separator and may start a new block.
template <typename T> void place_number(Line line, const char *format, T v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  place_text(line, text);
}

void stream_format(FILE *stream, const char *format, va_list args) {
  if (stream != nullptr)
    std::vfprintf(stream, format, args);
}

// Declared apart from its definition to carry the format attribute, which GCC does not accept
// after the declarator of a definition.
void stream_printf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void stream_printf(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  stream_format(stream, format, args);
  va_end(args);
}

// A value rounded to single precision, as the TeX and Lisp printers show it.
double single(long double v) { return static_cast<double>(static_cast<float>(v)); }

// Writes one formatted value and hands the printer back.
template <typename P, typename T> P formatted(P p, FILE *stream, const char *format, T v) {
  stream_printf(stream, format, v);
  return p;
}

// Uses fputs, so percent signs in the text are written as they stand.
void stream_text(FILE *stream, const char *s) {
  if (stream != nullptr && s != nullptr)
    std::fputs(s, stream);
}

} // namespace

// ---- Fortran and Dravo ----

Fortran_Print::Fortran_Print() : stream(axiom_output) {}

// No destructor closes this stream; printers copied by value share the same FILE.
Fortran_Print::Fortran_Print(const char *path) : stream(ouvrir(path, "w")) {}

void Fortran_Print::flush() const {
  if (stream != nullptr)
    std::fflush(stream);
}

void fortran_text(FILE *stream, const char *s) { stream_text(stream, s); }

void fortran_char(FILE *stream, char c) {
  if (stream != nullptr)
    std::fputc(c, stream);
}

void fortran_format(FILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  stream_format(stream, format, args);
  va_end(args);
}

void fortran_special(FILE *stream, Special_Char c) {
  // Indexed by Special_Char, so the order must follow the enum; a value outside 0 to 4 writes
  // nothing.
  static const char *const texts[] = {"", " <- ", "\n\n ", "*", " "};
  if (c >= 0 && c < 5)
    stream_text(stream, texts[c]);
}

void fortran_raw(FILE *stream, unsigned v) {
  if (stream != nullptr)
    std::fwrite(&v, 4, 1, stream);
}

// ---- TeX ----

void Tex_Print::flush() const {
  if (stream != nullptr)
    std::fflush(stream);
}

Tex_Print operator<<(Tex_Print p, const char *s) {
  stream_text(p.stream, s);
  return p;
}

Tex_Print operator<<(Tex_Print p, char c) {
  if (c == '\n')
    stream_text(p.stream, " \\\\\n");
  else if (p.stream != nullptr)
    std::fputc(c, p.stream);
  return p;
}

Tex_Print operator<<(Tex_Print p, int v) { return formatted(p, p.stream, "%d", v); }

Tex_Print operator<<(Tex_Print p, unsigned v) { return formatted(p, p.stream, "%u", v); }

Tex_Print operator<<(Tex_Print p, long v) { return formatted(p, p.stream, "%ld", v); }

// Digits beyond float precision are lost: 16777217 prints as 16777216.000000.
Tex_Print operator<<(Tex_Print p, double v) { return formatted(p, p.stream, "%f", single(v)); }

Tex_Print operator<<(Tex_Print p, long double v) { return formatted(p, p.stream, "%f", single(v)); }

Tex_Print operator<<(Tex_Print p, Special_Char c) {
  static const char *const texts[] = {"$", " $\\leftarrow$ ", "\n\n\\vspace*{5mm}\n\n\\noindent \\,", "\\,",
                                      "\\,"};
  if (c >= 0 && c < 5)
    stream_text(p.stream, texts[c]);
  return p;
}

// For name "x" and index 3 this writes " $x_{3}$ ", with its own math delimiters and surrounding
// blanks.
Tex_Print var_index(Tex_Print p, const char *name, int i) {
  stream_printf(p.stream, " $%s_{%d}$ ", name, i);
  return p;
}

// ---- Lisp ----

void Lisp_Print::flush() const {
  if (lisp_file != nullptr)
    std::fflush(lisp_file);
}

// The printer carries no stream; lisp_file is read at each write, so a change to it affects the
// next operator in a chain.
Lisp_Print operator<<(Lisp_Print p, const char *s) {
  stream_text(lisp_file, s);
  return p;
}

Lisp_Print operator<<(Lisp_Print p, char c) {
  if (lisp_file != nullptr)
    std::fputc(c, lisp_file);
  return p;
}

Lisp_Print operator<<(Lisp_Print p, int v) { return formatted(p, lisp_file, "%d", v); }

Lisp_Print operator<<(Lisp_Print p, unsigned v) { return formatted(p, lisp_file, "%u", v); }

Lisp_Print operator<<(Lisp_Print p, long v) { return formatted(p, lisp_file, "%ld", v); }

Lisp_Print operator<<(Lisp_Print p, float v) { return formatted(p, lisp_file, "%f", static_cast<double>(v)); }

Lisp_Print operator<<(Lisp_Print p, long double v) { return formatted(p, lisp_file, "%f", single(v)); }

void lisp_long(long v) { stream_printf(lisp_file, "%ld", v); }

void lisp_Boolean(Boolean b) { stream_text(lisp_file, b == 1 ? "true" : "false"); }

// ---- three-line printer ----

void Basic_Print::flush() {
  if (cur_loc <= 0)
    return;
  // Older characters may remain past cur_loc, so each line must be ended here before it is
  // printed.
  for (auto &line : lines)
    line[cur_loc] = '\0';
  cur_loc = 0;
  Output("%s\n%s\n%s\n", lines[SUP], lines[TEXT], lines[SUB]);
}

Basic_Print operator<<(Basic_Print p, char c) {
  place(TEXT, c);
  return p;
}

Basic_Print operator<<(Basic_Print p, const char *s) {
  place_text(TEXT, s);
  return p;
}

Basic_Print operator<<(Basic_Print p, int v) {
  place_number(TEXT, "%d", v);
  return p;
}

Basic_Print operator<<(Basic_Print p, unsigned v) {
  place_number(TEXT, "%u", v);
  return p;
}

Basic_Print operator<<(Basic_Print p, long v) {
  place_number(TEXT, "%ld", v);
  return p;
}

Basic_Print operator<<(Basic_Print p, unsigned long v) {
  place_number(TEXT, "%lu", v);
  return p;
}

Basic_Print operator<<(Basic_Print p, long double v) {
  place_number(TEXT, "%Lf", v);
  return p;
}

Basic_Print operator<<(Basic_Print p, Stack s) {
  // Only the full-line check applies here: a separator does not break the block, and a newline
  // character would be stored like any other.
  if (cur_loc > COLUMNS - 1)
    Basic_Print::flush();
  put_column(s.sup, s.text, s.sub);
  return p;
}

// Each superscript character takes a column of its own, after the text rather than above it. Since
// + binds tighter than <<, a chain needs parentheses: (Pretty << "x") + 2, not Pretty << "x" + 2.
Basic_Print operator+(Basic_Print p, const char *s) {
  place_text(SUP, s);
  return p;
}

Basic_Print operator+(Basic_Print p, int v) {
  place_number(SUP, "%d", v);
  return p;
}

Basic_Print operator-(Basic_Print p, const char *s) {
  place_text(SUB, s);
  return p;
}

Basic_Print operator-(Basic_Print p, int v) {
  place_number(SUB, "%d", v);
  return p;
}

void pretty_sup_print(const char *s) { place_text(SUP, s); }

void pretty_inf_print(const char *s) { place_text(SUB, s); }

// Only 1 is left out; 0 and negative exponents are written in full.
void pretty_exp(int e) {
  if (e == 1)
    place(TEXT, ' ');
  else
    place_number(SUP, "%d", e);
}

void pretty_Boolean(Boolean b) { place_text(TEXT, b == 1 ? "true" : "false"); }

void pretty_long(long v) { place_number(TEXT, "%ld", v); }

void init_pretty(void) {
  // Resetting the column first discards any pending text; call flush beforehand to keep it.
  cur_loc = 0;
  Basic_Print::flush();
}
