// The table of variable names of the server builds, which the lexer declares into and looks names up
// in, and the extra variables of the command line.
#pragma once

#include "pelk/runtime/boolean.h"
#include "pelk/server/build_face.h"

namespace PELK_SERVER_NS {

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

// Whether name is held by a variable of either block or by a trailing extra variable.
bool is_declared(const char *name);

} // namespace PELK_SERVER_NS
