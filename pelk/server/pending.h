// STUBS. Services of other packages that the command line, the signal handlers and the text lexer
// call, declared here under the names those packages will give them, inside the build's namespace.
// Each definition in pending.cpp stands in until its owner lands; then the declaration and the
// definition are removed here, and the unqualified calls in the server sources find the real ones.
#pragma once

#include <cstdio>

#include "pelk/runtime/boolean.h"
#include "pelk/runtime/string_or_file.h"
#include "pelk/server/build.h"
#if PELK_VGF
#include "pelk/runtime/VGF.h"
#else
#include "pelk/runtime/GFC.h"
#endif

struct BUS;
struct RBUS;
struct WBUS;

namespace PELK_SERVER_NS {

// ---- runtime: files, paths, dates, the build's allocator -------------------------------------------

// ---- channels --------------------------------------------------------------------------------------
// The assistant channel of the protocol dispatcher, and BUS::kill on it.
extern BUS *Assistant;
void kill_bus(BUS *channel);

// ---- coefficients ----------------------------------------------------------------------------------
#if PELK_VGF
// Stand-in for the residue vector handle: one residue modulo DEFAULT_MODULE_VGF. It hides the
// runtime's vector type inside the server until the lexer reads the real residues.
struct VGF {
  unsigned residue;
};
VGF String_to_VGF(const char *digits);
// After '<': one unsigned decimal per prime; after '{': raw words, from a stream only.
void parse_raw_VGF(String_or_File &source, VGF &value, char open);
#else
unsigned String_to_GFC(const char *digits);
void parse_raw_GFC(String_or_File &source, unsigned &value, char open);
#endif

// ---- variable table of the text parser -------------------------------------------------------------
void add_bvariable(const char *name);
void add_lvariable(const char *name);
unsigned assoc_map(const char *name, unsigned block, Boolean declare);
// Test support: the stand-in table's contents.
unsigned pending_variable_count(unsigned block);
const char *pending_variable(unsigned block, unsigned k);
unsigned pending_extra_count(bool leading);
const char *pending_extra(bool leading, unsigned k);
void pending_reset_variables();

// ---- server main -----------------------------------------------------------------------------------
// Comment text of the PolyData record: each character of a comment; -1 returns the text.
const char *record_comment(int ch);

// ---- algorithms ------------------------------------------------------------------------------------
// Information hook of the Gröbner drivers, called by the SIGUSR2 handler when set.
#if PELK_VGF
extern void (*SUCRE__DMP__BigDexp__VGF_handler)(void);
#define PELK_SUCRE_HANDLER SUCRE__DMP__BigDexp__VGF_handler
#else
extern void (*SUCRE__DMP__DRLDRL__GFC_handler)(void);
#define PELK_SUCRE_HANDLER SUCRE__DMP__DRLDRL__GFC_handler
#endif

} // namespace PELK_SERVER_NS
