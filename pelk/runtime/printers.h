// Printers: small objects passed by value, each carrying at most one stream, whose type chooses the
// output syntax. Higher layers overload operator<< per printer type. A printer whose stream is none
// writes nothing.
#pragma once

#include <concepts>
#include <cstdio>
#include <type_traits>

#include "pelk/runtime/boolean.h"

// Layout symbols of the Fortran and TeX printers.
enum Special_Char : int {
  SPECIAL_MATH = 0,      // math delimiter
  SPECIAL_ARROW = 1,     // arrow
  SPECIAL_PARAGRAPH = 2, // paragraph break
  SPECIAL_TIMES = 3,     // multiplication sign
  SPECIAL_BLANK = 4,     // blank
};

// Fortran-like syntax on one stream.
struct Fortran_Print {
  FILE *stream;
  // The result stream axiom_output as it is now.
  Fortran_Print();
  // The file opened with ouvrir(path, "w").
  explicit Fortran_Print(const char *path);
  constexpr explicit Fortran_Print(FILE *s) : stream(s) {}
  void flush() const;
};

// Dravo syntax: the same single-stream form; its writers use the Fortran operators.
struct Dravo_Print : Fortran_Print {
  Dravo_Print() = default;
  explicit Dravo_Print(const char *path) : Fortran_Print(path) {}
  constexpr explicit Dravo_Print(FILE *s) : Fortran_Print(s) {}
};

struct Tex_Print {
  FILE *stream;
  void flush() const;
};

// Always writes to lisp_file.
struct Lisp_Print {
  void flush() const;
};

struct Lib_Print {
  FILE *stream;
};

// The three-line printer: superscript, text and subscript lines of 1000 columns, shared by every
// value of the type, written on the log stream in blocks.
struct Basic_Print {
  int word;
  // Writes the three lines up to the current column (nothing when it is 0); the column goes back to 0.
  static void flush();
};

// One column of the three-line printer: superscript, text, subscript.
struct Stack {
  char sup, text, sub;
};

extern Fortran_Print Fortran;
extern Dravo_Print Dravo;
extern Tex_Print Tex;
extern Lib_Print Lib;
extern Basic_Print Pretty;

// ---- Fortran and Dravo ----
template <typename P>
concept Fortran_Like = std::derived_from<P, Fortran_Print>;

void fortran_text(FILE *stream, const char *s);
void fortran_char(FILE *stream, char c);
void fortran_format(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fortran_special(FILE *stream, Special_Char c);

// The operators whose other operand is built-in carry the constraint as a template argument, checked
// before the signature is formed: clang 14 forms the signature first, and with P deduced from a
// built-in left operand (`1 << enumerator`) rejects an operator<< whose parameters are all built-in.
template <typename P> using If_Fortran_Like = std::enable_if_t<Fortran_Like<P>, int>;

template <typename P, If_Fortran_Like<P> = 0> P operator<<(P p, const char *s) {
  fortran_text(p.stream, s);
  return p;
}
template <typename P, If_Fortran_Like<P> = 0> P operator<<(P p, char c) {
  fortran_char(p.stream, c);
  return p;
}
// printf format of each number type the Fortran printer writes; the small integer types and float
// go as their promotions do.
template <typename T> constexpr const char *fortran_number_format() {
  if constexpr (std::is_same_v<T, int> || std::is_same_v<T, short> || std::is_same_v<T, unsigned short> ||
                std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> || std::is_same_v<T, bool>)
    return "%d";
  else if constexpr (std::is_same_v<T, unsigned>)
    return "%u";
  else if constexpr (std::is_same_v<T, long>)
    return "%ld";
  else if constexpr (std::is_same_v<T, unsigned long>)
    return "%lu";
  else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>)
    return "%.16lf";
  else if constexpr (std::is_same_v<T, long double>)
    return "%.10Lf";
  else
    return nullptr;
}
template <typename T>
concept Fortran_Number = fortran_number_format<T>()
!= nullptr;

// int "%d", unsigned "%u", long "%ld", unsigned long "%lu", double "%.16lf", long double "%.10Lf".
template <Fortran_Like P, Fortran_Number T> P operator<<(P p, T v) {
  fortran_format(p.stream, fortran_number_format<T>(), v);
  return p;
}
template <Fortran_Like P> P operator<<(P p, Special_Char c) {
  fortran_special(p.stream, c);
  return p;
}
// name and index run together: "%s%d".
template <Fortran_Like P> P var_index(P p, const char *name, int i) {
  fortran_format(p.stream, "%s%d", name, i);
  return p;
}
template <Fortran_Like P> P hexa(P p, const void *pointer) {
  fortran_format(p.stream, "%lx", reinterpret_cast<unsigned long>(pointer));
  return p;
}
// The four bytes of v in host order.
void fortran_raw(FILE *stream, unsigned v);
template <Fortran_Like P> P raw(P p, unsigned v) {
  fortran_raw(p.stream, v);
  return p;
}

// ---- TeX ----
Tex_Print operator<<(Tex_Print p, const char *s);
// A newline becomes " \\\\" and a newline.
Tex_Print operator<<(Tex_Print p, char c);
Tex_Print operator<<(Tex_Print p, int v);
Tex_Print operator<<(Tex_Print p, unsigned v);
Tex_Print operator<<(Tex_Print p, long v);
// Rounded to single precision, "%f".
Tex_Print operator<<(Tex_Print p, double v);
Tex_Print operator<<(Tex_Print p, long double v);
Tex_Print operator<<(Tex_Print p, Special_Char c);
Tex_Print var_index(Tex_Print p, const char *name, int i);

// ---- Lisp ----
Lisp_Print operator<<(Lisp_Print p, const char *s);
Lisp_Print operator<<(Lisp_Print p, char c);
Lisp_Print operator<<(Lisp_Print p, int v);
Lisp_Print operator<<(Lisp_Print p, unsigned v);
Lisp_Print operator<<(Lisp_Print p, long v);
Lisp_Print operator<<(Lisp_Print p, float v);
// Rounded to single precision, "%f".
Lisp_Print operator<<(Lisp_Print p, long double v);
void lisp_long(long v);
// "true" when b is 1, else "false".
void lisp_Boolean(Boolean b);

// ---- three-line printer ----
// Text line: each character in turn (a null text writes nothing).
Basic_Print operator<<(Basic_Print p, char c);
Basic_Print operator<<(Basic_Print p, const char *s);
Basic_Print operator<<(Basic_Print p, int v);
Basic_Print operator<<(Basic_Print p, unsigned v);
Basic_Print operator<<(Basic_Print p, long v);
Basic_Print operator<<(Basic_Print p, unsigned long v);
Basic_Print operator<<(Basic_Print p, long double v);
// One column given as its three characters.
Basic_Print operator<<(Basic_Print p, Stack s);
// Superscript line.
Basic_Print operator+(Basic_Print p, const char *s);
Basic_Print operator+(Basic_Print p, int v);
// Subscript line.
Basic_Print operator-(Basic_Print p, const char *s);
Basic_Print operator-(Basic_Print p, int v);
void pretty_sup_print(const char *s);
void pretty_inf_print(const char *s);
// e on the superscript line, or one blank on the text line when e is 1.
void pretty_exp(int e);
void pretty_Boolean(Boolean b);
void pretty_long(long v);
// Column 0, then flush (which then writes nothing).
void init_pretty(void);
