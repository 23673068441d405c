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

// ---- actions.cpp ------------------------------------------------------------------------------------

// The letters whose action is in actions.cpp: 'C', 'I', 'L', 'M', 'R', 'S', 'U', 'V', 'W', 'Z', and
// 'D', 'G', 'P', 'l' of the single-prime build. False, without output, for any other letter.
bool has_action(int type);
// Runs that action on the input list l; src is the text source still open after l.
[[noreturn]] void run_action(int type, Poly_list *l, String_or_File &src);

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
