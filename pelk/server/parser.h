// Text input parser of the server builds: the header of an input file (variables, coefficient ring,
// comments, the type directive), lists of polynomials, and the table of variable names that the
// lexer declares into and looks names up in.
#pragma once

#include "pelk/runtime/string_or_file.h"
#include "pelk/server/build_face.h"
#include "pelk/server/lexer.h"
#include "pelk/server/variables.h"

namespace PELK_SERVER_NS {

// ---- input --------------------------------------------------------------------------------------
// Reads the header up to its type directive, declaring every name met, sets the ring's variables up
// and returns the type letter ('b', 'c', 'p', 'h', 'd', 's', 'f', 'l', 'M').
int init_file_parse(String_or_File &source);
// One polynomial up to ',', ']' or the end; null when it has no term.
Poly *PELK_DMP(parse_)(String_or_File &source);
// The next list: text before its '[' is skipped; polynomials come out in the reverse of the written
// order. A #read directive in its place replays that protocol file and gives the basis it leaves.
Poly_list *PELK_DMP(parse_List_)(String_or_File &source);
// A list from a command-line word: "{file}" reads the first list of file, "[...]" is a list, any
// other text the polynomials of a list.
Poly_list *PELK_DMP(import_List_)(const char *text);

} // namespace PELK_SERVER_NS
