// Text input parser of the server builds: the header of an input file (variables, coefficient ring,
// comments, the type directive), lists of polynomials, and the table of variable names that the
// lexer declares into and looks names up in.
#pragma once

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/build.h"
#include "pelk/runtime/string_or_file.h"
#include "pelk/server/lexer.h"
#if PELK_VGF
#include "pelk/runtime/BigDexp.h"
#include "pelk/runtime/DMP__BigDexp__VGF.h"
#else
#include "pelk/runtime/DMP__DRLDRL__GFC.h"
#include "pelk/runtime/DRLDRL.h"
#endif

// PELK_DMP(parse_) is parse_DMP__BigDexp__VGF or parse_DMP__DRLDRL__GFC; PELK_MONO(x_) pastes the
// build's monomial type the same way.
#if PELK_VGF
#define PELK_DMP(prefix) PK_CAT(prefix, DMP__BigDexp__VGF)
#define PELK_MONO(prefix) PK_CAT(prefix, BigDexp)
#else
#define PELK_DMP(prefix) PK_CAT(prefix, DMP__DRLDRL__GFC)
#define PELK_MONO(prefix) PK_CAT(prefix, DRLDRL)
#endif

namespace PELK_SERVER_NS {

using Poly_api = PELK_DMP(api_);
using Poly = Poly_api::Term;
using Poly_list = Poly_api::List;

// ---- variable table -----------------------------------------------------------------------------
inline constexpr unsigned block_capacity = 500;
inline constexpr unsigned max_leading_extra = 499;
inline constexpr unsigned max_trailing_extra = 10;

// The names of block 0 and of block 1 in declaration order, and their counts. A name's global index
// is its place in block 0, or the block-0 count at its declaration plus its place in block 1; the
// monomial type's name table holds it there. Names are never freed.
extern char *internal_id_vars[2][block_capacity];
extern unsigned current_id_vars[2];
// Trailing extra variables (-lvar), declared after the header; their count is also the monomial
// type's count of trailing extras.
extern char *memo_lvar[max_trailing_extra];
extern unsigned current_memo_lvar;

// Leading extra variable (-var): the next first name of block 0.
void add_bvariable(const char *name);
// Trailing extra variable (-lvar).
void add_lvariable(const char *name);
// Declares name at the next place of block (0 or 1) and returns that place.
unsigned add_variable(const char *name, unsigned block);
// declare: add_variable; otherwise the global index of the first name equal to name, block 0 first.
// An unknown name is fatal.
unsigned assoc_map(const char *name, unsigned block, Boolean declare);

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
