// The server's command line: one option at a time is recognised and removed from the front of the
// words, and what it asks for is written into settings that the main, the lexer, the parser and the
// algorithms read later. Settings of the option store live in pelk/runtime/options.h; the ones
// below belong to one server build each.
#pragma once

#include "pelk/runtime/build.h"
#include "pelk/runtime/bus.h"

namespace PELK_SERVER_NS {

// Recognises argv[1] (which begins with '-') with its argument words, carries it out and moves
// argv and argc past them. "-version" ends the process with status 0; an unknown word or an option
// whose argument words are missing ends it with the bad-option error (status 3).
void flags(int &argc, char **&argv);

// Settings of this build, with the values they hold until an option writes them.
extern int want_hilbert_poly, want_hilbert_include;
extern int want_pretend_gbasis;
extern int want_map_compact, want_map_canonic, want_map_orbit;
extern int want_symmetric, want_problem, want_robot_display;
extern char *extra_pol;
extern char *tmp_eval_var_one;
extern int want_compute_change;
extern int want_fglm_matrix, want_fglm_ntl, want_fglm_prepare_ntl, want_staircase;
extern int want_fglm_compute_minpol; // -1
extern int want_decomp_step1;
extern const char *end_of_math; // ""
extern int want_immediate_display;
extern int want_ntl_output;
extern int want_stats_coefs, want_statistics;
extern char *message_Norq; // "list"
extern WBUS *bin_save_file;
extern int want_read_file, want_file_sample, want_test;
extern char *file_name;
extern int want_bin_sample, want_kat_sample;
extern int want_random_deg, want_random_dim;
extern int want_console;
// At the end of a run: fatal, naming the file, when the results -o or -omaple sent there did not all
// arrive.
void check_log_file();

// The banner: two comment lines on the log stream.
void officiel_banner();

} // namespace PELK_SERVER_NS
