// Internal to the server builds: the output conventions of the main (main.cpp) and the actions of the
// input types that live in actions.cpp. Every action prints its result and ends the run.
#pragma once

#include "pelk/runtime/build.h"
#include "pelk/runtime/string_or_file.h"
#include "pelk/server/parser.h"

namespace PELK_SERVER_NS {

// ---- main.cpp ---------------------------------------------------------------------------------------

// Results go to the save channel once a computation has produced them.
extern int want_to_save;
// CPU time once the input was read.
extern float t_start;

// Closes the save channel and exits with status 0.
[[noreturn]] void end_of_run();
// The channel of -save, or null; the first call writes the ring on it, so that the copy of the
// results reads back alone (-file).
BUS *save_channel();
unsigned nvars();
// text on the printer of the chosen syntax (Fortran, Dravo or the plain one).
void on_chosen_printer(const char *text);
// The print convention of a result list: label, head and last-equation cuts, the list on the chosen
// printer, the copy to the save channel, the newline. r may be cut by it.
void print_list(const char *label, Poly_list *r);
// The pipe header up to the properties text, which the caller writes; false without -pipe.
bool pipe_header();
// The pipe header with "#properties [<kind>, <monomial type name><after_name>]" and the tag.
void pipe_header_named(const char *kind, const char *after_name = "");

// The actions of the input types that live in main.cpp ('b', 'H', 'p', 's', 'c', 'd', 'f').
[[noreturn]] void main_computation(Poly_list *l);
[[noreturn]] void hilbert_action(Poly_list *l);
[[noreturn]] void pretend_action(Poly_list *l);
[[noreturn]] void save_action(Poly_list *l);
[[noreturn]] void change_action(Poly_list *l, String_or_File &src);
[[noreturn]] void display_action(Poly_list *l);
[[noreturn]] void fglm_normal_forms(Poly_list *l, String_or_File &src);

// ---- actions.cpp ------------------------------------------------------------------------------------

// The table of the input types of a text file. A new letter is one row: its handler, which builds
// have it, the command-line flags that choose it for a 'b' file, and its line of description.
enum Builds : unsigned { multi_modular_build = 1, single_prime_build = 2, both_builds = 3 };
inline constexpr Builds this_build = multi_modular ? multi_modular_build : single_prime_build;

// A command-line flag that turns a 'b' file into this letter; rank orders the flags of all rows
// (the lowest set one wins), 0 marks an unused choice.
struct Flag_choice {
  unsigned rank = 0;
  bool (*set)() = nullptr;
};

struct Action {
  int letter;
  Builds builds;
  // Runs the action on the input list l; src is the text source still open after l. Never returns.
  void (*run)(Poly_list *l, String_or_File &src);
  Flag_choice chosen_by[2];
  const char *help;
};

// The row of letter in this build, or null.
const Action *find_action(int letter);
// type, or for 'b' the letter that the command-line flags choose instead.
int override_type(int type);
// The letters of this build's rows, in table order (zero-terminated, static storage).
const char *action_letters();

// The basis g replaced by the normal forms of the -gbasis-NF polynomials by g, each followed by its
// multiplier as a constant, the last polynomial first.
Poly_list *command_line_normal_forms(Poly_list *g);

#if !PELK_VGF
// The triangular decomposition of a zero-dimensional basis g that follows a basis computed from a
// protocol file or a demonstration; nothing when the last basis is not zero-dimensional.
void decomposition_after_basis(Poly_list *g);
// The decomposition that ends the main computation under -lextri.
void decomposition_tail(Poly_list *g);
#endif

} // namespace PELK_SERVER_NS
