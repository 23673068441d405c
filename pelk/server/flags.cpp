// The command line as one table: each option's name, the number of words it takes and its effect.
#include "pelk/server/flags.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pelk/runtime/allocator.h"
#include "pelk/runtime/bus.h"
#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/paths.h"
#include "pelk/server/help.h"
#include "pelk/server/memory_report.h"
#include "pelk/server/parser.h"

namespace PELK_SERVER_NS {

int want_hilbert_poly = 0, want_hilbert_include = 0;
int want_pretend_gbasis = 0;
int want_map_compact = 0, want_map_canonic = 0, want_map_orbit = 0;
int want_symmetric = 0, want_problem = 0, want_robot_display = 0;
char *extra_pol = nullptr;
char *tmp_eval_var_one = nullptr;
int want_compute_change = 0;
int want_fglm_matrix = 0, want_fglm_ntl = 0, want_fglm_prepare_ntl = 0, want_staircase = 0;
// -1 means no such option was given, -fglm-minpoly stores -2, and -fglm3 and -fglm3-ntl store -3.
// -fglm-minpoly-xi stores its word minus one, so values from 0 up are positions counted from 0.
int want_fglm_compute_minpol = -1;
int want_decomp_step1 = 0;
const char *end_of_math = "";
int want_immediate_display = 0;
int want_ntl_output = 0;
int want_stats_coefs = 0, want_statistics = 0;
namespace {
// A writable array rather than a literal, because message_Norq is a plain char pointer and a
// string literal does not convert to one.
char start_message_Norq[] = "list";
} // namespace
// Points at the static array until set_header swaps in an allocated copy, so code that holds this
// pointer cannot assume that it may be freed.
char *message_Norq = start_message_Norq;
// Stays null unless -save creates the object with new, so readers must test it first.
WBUS *bin_save_file = nullptr;
int want_read_file = 0, want_file_sample = 0, want_test = 0;
// Shared by -read and -file and pointing straight at the command-line word, not at a copy. When
// both options are given the later name wins, while want_read_file and want_file_sample both stay
// set.
char *file_name = nullptr;
int want_bin_sample = 0, want_kat_sample = 0;
int want_random_deg = 0, want_random_dim = 0;
// -assist looks at this at the moment it is carried out, so -console must come before -assist on
// the command line to make stdout the log stream.
int want_console = 0;

// Also called by flags ahead of the bad-option error, so it must work before the options have all
// been read.
void officiel_banner() {
  Output("#C *** Pelk Ver %s (%u) ", "4.0", 1642u);
  Output("(%s) ***\n", "Norq/Pelk");
  Output("#C  %s\n", "Norq/Pelk");
}

namespace {

// The file -o or -omaple named, and its stream, which the results go to unless an option after
// replaces the log stream.
const char *log_file_name = nullptr;
// Kept apart from log_output because -assist and the slave options point log_output elsewhere;
// check_log_file still needs the stream that belongs to the named file.
FILE *log_file = nullptr;

void open_log_file(const char *name) {
  // Both variables receive the same stream. A second -o or -omaple overwrites the stream and the
  // name together, so the pair used by check_log_file always matches.
  log_output = log_file = ouvrir(name, "w");
  // Only the pointer is kept, so the word must stay alive until check_log_file has run at the end.
  log_file_name = name;
}

// Set by "-vect"; "-offset" after it draws a warning.
int vu_flag_offset = 0;

// Size of the default prime table that "-vect" and "-offset" choose a window of.
constexpr long prime_table_size = 20000;

// A signed decimal: leading white space, a sign, digits up to the first other character; no digit
// gives 0. Values beyond the int range are clamped.
int number(const char *word) {
  // strtol itself saturates at the limits of long, so a word too large even for long still lands
  // in one of the two clamps below. "3000000000" gives 2147483647 where long has 64 bits, and
  // "12abc" gives 12.
  long value = std::strtol(word, nullptr, 10);
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

// Stricter than number(): the whole word must be digits, so a sign, a space or trailing text is
// refused. Leading zeros pass as long as the word has at most five characters: "00007" is 7.
bool is_prime_below_65536(const char *word) {
  // The length limit keeps the accumulated value at 99999 or less, so the sum in the loop cannot
  // wrap round and bring a huge number back into range.
  if (*word == '\0' || std::strlen(word) > 5)
    return false;
  unsigned p = 0;
  for (const char *c = word; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9')
      return false;
    p = p * 10 + static_cast<unsigned>(*c - '0');
  }
  // 0 and 1 must be refused here, because the division loop below would find no divisor for them
  // and call them prime.
  if (p < 2 || p > 65535)
    return false;
  // Trial division up to the square root, so d never passes 255 for the values let through. For 91
  // the loop reaches d = 7, where 49 <= 91 and 91 % 7 is 0, and the word is refused.
  for (unsigned d = 2; d * d <= p; ++d)
    if (p % d == 0)
      return false;
  return true;
}

// The word is checked before it is converted, so a bad one ends the run and leaves both default
// moduli untouched.
void set_prime(char **arg) {
  if (!is_prime_below_65536(arg[0]))
    Fatal("-prime %s: a prime below 65536 is expected\n", arg[0]);
  // No error check is needed: the test above has already shown that the word is one to five
  // digits.
  unsigned p = static_cast<unsigned>(std::strtoul(arg[0], nullptr, 10));
  // This is not a template, so the branch not taken is still compiled in full: both
  // DEFAULT_MODULE_VGF and DEFAULT_MODULE_GFC must be declared in every build.
  if constexpr (multi_modular) {
    // The multi-modular ring is built from its table of primes; this prime never enters it.
    Warning("-prime %u is not used by the multi-modular server: it computes modulo its table of primes "
            "(-vect, -offset)\n",
            p);
    // The value is stored even after the warning, so the default modulus does change although the
    // ring does not use it.
    DEFAULT_MODULE_VGF = p;
  } else {
    DEFAULT_MODULE_GFC = p;
  }
}

// n primes from the offset on must lie in the default table.
void check_prime_window(long n, long offset) {
  // The end of the window is n + offset and may equal the table size. One prime at offset 19999
  // gives 20000 and passes; one prime at offset 20000 gives 20001 and is fatal.
  if (n < 1 || offset < 0 || n + offset > prime_table_size)
    Fatal("-vect %ld with -offset %ld: the %ld primes of the table do not hold them\n", n, offset,
          prime_table_size);
}

// Order matters: the window is checked against the offset known so far, before any setting
// changes. In the multi-modular build set_VGF then runs at once with the count, and set_offset
// does not call it again for an offset that comes later.
void set_vect(char **arg) {
  int n = number(arg[0]);
  check_prime_window(n, static_cast<long>(want_offset_primes));
  want_set_vectorize = n;
  vu_flag_offset = 1;
  if constexpr (multi_modular)
    set_VGF(static_cast<unsigned>(n));
}

void set_offset(char **arg) {
  int n = number(arg[0]);
  // Without an earlier -vect the count is not known yet, so a window of one prime is checked and
  // set_vect checks the real one later. "-offset 19990 -vect 20" passes here and fails there, as
  // 20010 exceeds 20000; in the reverse order it fails here.
  check_prime_window(vu_flag_offset ? want_set_vectorize : 1, n);
  want_offset_primes = static_cast<unsigned>(n);
  // Only a warning: the new offset has already been stored and stays in force.
  if (vu_flag_offset)
    Warning("-offset <n> should be befor -vect <m> !\n");
}

// A "-cut" pattern names files with one integer: exactly one integer conversion, "%%" aside.
bool one_integer_conversion(const char *pattern) {
  // "part%03d" passes: after the '%' the flag 0 and the width 3 are skipped and d is counted.
  // "%%d" counts nothing and "%d%d" counts two, so both are refused.
  int conversions = 0;
  for (const char *c = pattern; *c != '\0'; ++c) {
    if (*c != '%')
      continue;
    // Steps onto the character after the '%'. When the pattern ends there, this is the terminator,
    // the skips below do nothing and the test for the conversion letter returns false.
    ++c;
    if (*c == '%')
      continue;
    // The terminator is tested first because strchr also finds the '\0' that ends its list, which
    // would carry the scan past the end of the pattern.
    while (*c != '\0' && std::strchr("-+ #0", *c) != nullptr)
      ++c;
    while (*c >= '0' && *c <= '9')
      ++c;
    if (*c == '.') {
      ++c;
      while (*c >= '0' && *c <= '9')
        ++c;
    }
    // Only plain int conversions are let through. Length modifiers as in "%ld" and a '*' width
    // fail here, since they would need another argument type or a second argument. The terminator
    // is tested apart for the same strchr reason as above.
    if (*c == '\0' || std::strchr("diouxX", *c) == nullptr)
      return false;
    // c still stands on the conversion letter; the step of the for loop moves past it.
    ++conversions;
  }
  return conversions == 1;
}

// The pattern is kept as a pointer to the command-line word, and numbering starts at 1. The check
// comes first, so a refused pattern never reaches want_cut.
void set_cut(char **arg) {
  if (!one_integer_conversion(arg[0]))
    Fatal("-cut %s: the pattern needs exactly one integer conversion such as %%d\n", arg[0]);
  want_cut = arg[0];
  global_index_cut = 1;
}

// Works on a copy because message_Norq is a pointer to writable text. The block holds the word and
// its terminator and nothing more, so it may be changed in place but not lengthened.
void set_header(char **arg) {
  size_t length = std::strlen(arg[0]);
  char *copy = static_cast<char *>(PK(Pelk_malloc)(static_cast<unsigned>(length + 1)));
  if (copy == nullptr)
    Fatal("Not enough memory for -header\n");
  std::memcpy(copy, arg[0], length + 1);
  message_Norq = copy;
}

// Common part of the -split options, each of which then adds its own setting. It runs once for
// each such option, so a command with two of them passes "@" and "?" to the variable lists twice.
// The argument is ignored.
void split(char **) {
  want_factor_decomp_step1 = 1;
  want_decomposition = 1;
  add_bvariable("@");
  add_lvariable("?");
}

// Opens a new stream at each call and does not record it in log_file, so check_log_file never
// looks at what was written to it.
FILE *silent_log() { return ouvrir("/dev/null", "w"); }

// One row of the table. The effects are lambdas without captures, which convert to plain function
// pointers, so an effect can reach only its argument words and namespace-level state.
struct Option {
  const char *name;
  // flags both checks that this many words are present and skips this many, so it must agree with
  // the highest index the effect reads.
  int words; // argument words after the name
  // arg points at the first word after the name. For an option without words that may be the next
  // option or the null at the end of argv, so such an effect must not read it.
  void (*effect)(char **arg);
};

// clang-format off
const Option options[] = {
    // Help and version.
    {"-help", 0, [](char **) { show_help(); }},
    {"-help-protocol", 0, [](char **) { show_help_protocol(); }},
    {"-help-output", 0, [](char **) { show_help_output(); }},
    {"-version", 0, [](char **) { officiel_banner(); std::exit(0); }},
    // Bases, bounds and criteria.
    {"-sol", 0, [](char **) { want_compute_nb_sol = 1; }},
    {"-nosol", 0, [](char **) { want_compute_nb_sol = 0; }},
    {"-no-hilbert", 0, [](char **) { want_compute_nb_sol = 0; want_hilbert = 0; }},
    {"-hilbert", 0, [](char **) { want_hilbert_poly = 1; want_hilbert = 1; }},
    {"-hilbert-include", 0, [](char **) { want_hilbert_include = 1; want_hilbert = 1; }},
    {"-no-sugar", 0, [](char **) { want_sugar_strag = 0; }},
    {"-fake", 0, [](char **) { want_dGroebner = 1000000; want_dGroebner_min = 99999; want_fake = 1; }},
    {"-mingbasis", 0, [](char **) { want_mingbasis_only = 1; }},
    {"-dGrob", 1, [](char **a) { want_dGroebner = number(a[0]); }},
    {"-dlim", 1, [](char **a) { want_dGroebner = number(a[0]); }},
    {"-dGrob_min", 1, [](char **a) { want_dGroebner_min = number(a[0]); }},
    {"-noreduc", 0, [](char **) { want_reduct = 0; }},
    {"-nocheck", 0, [](char **) { want_check_basis = 0; }},
    {"-ignore-cste", 0, [](char **) { want_cste = 1; }},
    {"-pretend", 0, [](char **) { want_pretend_gbasis = 1; }},
    {"-homog", 0, [](char **) { want_homog = 1; }},
    {"-qhomog", 0, [](char **) { want_qhomogene = 1; }},
    {"-elim", 0, [](char **) { want_elim = 1; }},
    {"-block", 1, [](char **a) { want_block = number(a[0]); }},
    {"-usehist", 0, [](char **) { want_use_hist = 1; }},
    {"-savehist", 0, [](char **) { want_save_hist = 1; }},
    {"-diff", 0, [](char **) { want_differentiate_output = 1; }},
    {"-diffs", 1, [](char **a) { want_differentiate_output = number(a[0]); }},
    // Ideal operations.
    {"-intersect", 0, [](char **) { want_intersect = 1; want_elim = 1; }},
    {"-quotient", 0, [](char **) { want_intersect = 1; want_quotient = 1; want_elim = 1; }},
    {"-quotient-display", 0, [](char **) {
       want_intersect = 1; want_quotient = 1; want_quotient_display = 1; want_elim = 1; }},
    {"-quotient-strict", 0, [](char **) {
       want_intersect = 1; want_quotient = 1; want_quotient_strict = 1; want_elim = 1; }},
    {"-quotient-modulo", 0, [](char **) {
       // Writes the same four settings as -quotient-strict, so the two options cannot be told
       // apart afterwards.
       want_intersect = 1; want_quotient = 1; want_quotient_strict = 1; want_elim = 1; }},
    // Normal forms, maps and special inputs.
    {"-map", 0, [](char **) { want_map_normalForm = 1; }},
    {"-mapnf", 0, [](char **) { want_map_normalForm = 1; want_pseudonormalf = 1; }},
    {"-NF", 1, [](char **a) { want_map_normalForm = 1; want_pseudonormalf = 1; poly_are_on_command_line = a[0]; }},
    {"-gbasis-NF", 1, [](char **a) { poly_are_on_command_line = a[0]; }},
    {"-byproduct", 0, [](char **) { want_map_normalForm = 1; want_by_product = 1; }},
    {"-exquo", 0, [](char **) { want_map_normalForm = 1; want_by_product = 1; want_exquo = 1; }},
    {"-EXQUO", 1, [](char **a) {
       // Same settings as -exquo, with the polynomials taken from the command-line word, which is
       // kept by pointer.
       want_map_normalForm = 1; want_by_product = 1; want_exquo = 1; poly_are_on_command_line = a[0]; }},
    {"-map-fglm", 0, [](char **) { want_map_fglm = 1; }},
    {"-map-compact", 0, [](char **) { want_map_compact = 1; }},
    {"-map-canonic", 0, [](char **) { want_map_canonic = 1; }},
    {"-map-orbit", 0, [](char **) { want_map_orbit = 1; }},
    {"-multZ", 0, [](char **) { want_multZ = 1; }},
    {"-nbody", 0, [](char **) { want_nbody = 1; }},
    {"-tosym", 0, [](char **) { want_immediate_display = 1; want_symmetric = 1; }},
    {"-problem", 0, [](char **) { want_immediate_display = 1; want_problem = 1; }},
    {"-sum", 1, [](char **a) { extra_pol = a[0]; }},
    {"-eval-one", 1, [](char **a) { tmp_eval_var_one = a[0]; }},
    {"-swap-variables", 0, [](char **) { want_swap_variables = 1; }},
    {"-var", 1, [](char **a) { add_bvariable(a[0]); }},
    {"-lvar", 1, [](char **a) { add_lvariable(a[0]); }},
    // Change of ordering and related outputs.
    {"-change", 0, [](char **) { want_compute_change = 1; }},
    {"-fglm", 0, [](char **) { want_compute_change = 1; }},
    {"-nochange", 0, [](char **) { want_compute_change = 0; }},
    {"-fglm-matrix", 0, [](char **) { want_compute_change = 1; want_fglm_matrix = 1; }},
    {"-fglm-ntl", 0, [](char **) { want_compute_change = 1; want_fglm_ntl = 1; }},
    {"-fglm-minpoly", 0, [](char **) { want_fglm_compute_minpol = -2; want_compute_change = 1; }},
    {"-fglm3", 0, [](char **) { want_fglm_compute_minpol = -3; want_compute_change = 1; }},
    {"-fglm3-ntl", 0, [](char **) {
       want_fglm_compute_minpol = -3; want_compute_change = 1; want_fglm_prepare_ntl = 1; }},
    {"-fglm-minpoly-xi", 1, [](char **a) {
       // The user counts from 1 and the setting from 0: "3" stores 2. A word that reads as 0
       // stores -1, the value that stands for no request.
       want_compute_change = 1; want_fglm_compute_minpol = number(a[0]) - 1; }},
    {"-staircase", 0, [](char **) { want_compute_change = 1; want_staircase = 1; }},
    {"-sqfr", 0, [](char **) { want_squarefreeform = 1; }},
    {"-sqfr-decomp", 0, [](char **) { want_squarefreeform = 1; want_squarefreedecompform = 1; }},
    {"-rr", 0, [](char **) { want_rr = 1; }},
    {"-unrr", 0, [](char **) { want_unrr = 1; }},
    {"-uspensky", 0, [](char **) { want_uspensky = 1; }},
    {"-radical", 0, [](char **) { want_radical = 1; }},
    {"-robot", 0, [](char **) { want_robot_display = 1; }},
    {"-robot-lazy", 0, [](char **) { want_robot_display = 1; want_nf_lazy = 1; }},
    // Triangular decomposition.
    {"-lextri", 0, [](char **) { want_decomp_step1 = 1; }},
    {"-decomp", 0, [](char **) { want_decomp_step1 = 1; }},
    {"-nodecomp_step1", 0, [](char **) { want_decomp_step1 = 0; }},
    {"-decomp-full", 0, [](char **) { want_decomp_step1 = 1; want_factor_decomp_step1 = 1; }},
    {"-decomp-full-real", 0, [](char **) {
       want_decomp_step1 = 1; want_factor_decomp_step1 = 1; want_ntl_factor_uspensky = 1; }},
    {"-split", 0, [](char **a) { split(a); }},
    {"-split-save", 0, [](char **a) { split(a); want_decomp_immediate_save = 1; }},
    {"-split-simple", 0, [](char **a) { split(a); want_decomposition_first_level = 1; }},
    {"-split-one", 0, [](char **a) { split(a); want_split_one = 1; }},
    {"-avoid-first-gbasis", 0, [](char **) { want_avoid_first_gbasis = 1; }},
    {"-avoid-first-split", 0, [](char **) { want_avoid_first_split = 1; }},
    {"-cut", 1, set_cut},
    {"-graph", 2, [](char **a) { want_graph = a[0]; graph_cmd = a[1]; }},
    {"-prepare-generic", 1, [](char **a) { want_prepare_generic = a[0]; }},
    {"-prepare-useless", 0, [](char **) { want_prepare_useless = 1; }},
    {"-prepare-shape", 0, [](char **) { want_prepare_shape = 1; }},
    // Output syntax and content.
    {"-quiet", 0, [](char **) { want_quiet = 1; }},
    {"-pipe", 0, [](char **) { want_quiet = 1; want_pipe = 1; want_fortran = 1; }},
    {"-pipe2", 0, [](char **) { want_quiet = 1; want_pipe = 1; want_pipe2 = 1; want_fortran = 1; }},
    {"-fortran", 0, [](char **) { want_fortran = 1; }},
    {"-raw", 0, [](char **) { want_raw_output = 1; }},
    {"-binary", 0, [](char **) { want_raw_output = 1; want_raw_binary_output = 1; }},
    {"-out-rational", 0, [](char **) { want_rational_output = 1; }},
    {"-out-float", 1, [](char **a) { want_rational_output = 1; want_float_output = number(a[0]); }},
    {"-out-approx", 1, [](char **a) { want_rational_output = 1; want_approx_rat = number(a[0]); }},
    {"-out-approx-modp", 2, [](char **a) {
       // The second word goes to the same setting as that of -out-float-modp, so when both options
       // are given the later one decides it.
       want_rational_output = 1; want_approx_rat = number(a[0]); want_approx_rat_modp = number(a[1]); }},
    {"-out-float-modp", 2, [](char **a) {
       want_rational_output = 1; want_float_output = number(a[0]); want_approx_rat_modp = number(a[1]); }},
    {"-dravo", 0, [](char **) { want_immediate_display = 1; want_dravo_output = 1; }},
    {"-kronecker", 0, [](char **) { want_immediate_display = 1; want_kronecker_output = 1; }},
    {"-check1", 0, [](char **) { want_immediate_display = 1; want_magma1_output = 1; }},
    {"-PolyData", 0, [](char **) {
       // Contains the three settings of -pipe as well, so -PolyData needs no -pipe beside it.
       want_immediate_display = 1; want_polydata_output = 1; want_quiet = 1; want_pipe = 1; want_fortran = 1; }},
    {"-NTL", 0, [](char **) { want_immediate_display = 1; want_ntl_output = 1; }},
    {"-display", 0, [](char **) { want_immediate_display = 1; }},
    {"-stats-coefs", 0, [](char **) { want_stats_coefs = 1; want_immediate_display = 1; }},
    {"-stats", 0, [](char **) { want_statistics = 1; }},
    {"-last", 0, [](char **) { want_last_equation = 1; }},
    {"-head", 0, [](char **) { want_head = 1; }},
    {"-mini", 0, [](char **) { want_minimal = 1; }},
    {"-maple-input", 0, [](char **) { want_maple_input = 1; }},
    {"-nooutput", 0, [](char **) { want_output = 0; }},
    {"-noexpand", 0, [](char **) { want_expand = 0; }},
    {"-expand", 0, [](char **) { want_expand = 1; }},
    {"-log", 0, [](char **) { want_log_display = 1; }},
    {"-header", 1, set_header},
    {"-details", 0, [](char **) { want_details = 1; }},
    {"-verb", 1, [](char **a) { want_verbose_level = number(a[0]); }},
    // Output streams and cooperation with other servers. A replaced stream is left open.
    {"-o", 1, [](char **a) { open_log_file(a[0]); }},
    {"-omaple", 1, [](char **a) { open_log_file(a[0]); end_of_math = ":"; want_Maple_output = 1; }},
    {"-stderr", 1, [](char **a) { pelk_stderr = std::strcmp(a[0], "-") == 0 ? stdout : ouvrir(a[0], "w"); }},
    {"-save", 1, [](char **a) { bin_save_file = new WBUS(a[0]); }},
    {"-console", 0, [](char **) { want_console = 1; }},
    {"-assist", 0, [](char **) { want_assist = 1; log_output = want_console ? stdout : silent_log(); }},
    {"-master", 0, [](char **) { want_master = 1; }},
    {"-slave", 0, [](char **) { want_wait_master = 1; log_output = silent_log(); }},
    {"-FGLM_slave", 0, [](char **) { want_wait_FGLM_master = 1; log_output = silent_log(); }},
    {"-Distrib_slave", 0, [](char **) { want_wait_Distrib_master = 1; log_output = silent_log(); }},
    // Input selection.
    {"-read", 1, [](char **a) { want_read_file = 1; file_name = a[0]; }},
    {"-file", 1, [](char **a) { want_file_sample = 1; file_name = a[0]; }},
    {"-test", 0, [](char **) { want_test = 1; }},
    {"-bin", 0, [](char **) { want_bin_sample = 1; }},
    {"-kat", 0, [](char **) { want_kat_sample = 1; }},
    {"-random", 2, [](char **a) {
       want_random_input = 1; want_random_deg = number(a[0]); want_random_dim = number(a[1]); }},
    // Coefficients, primes and process set-up.
    {"-prime", 1, set_prime},
    {"-vect", 1, set_vect},
    {"-offset", 1, set_offset},
    {"-pseudo", 1, [](char **a) { want_pseudo_prime = a[0]; }},
    {"-pelkpath", 1, [](char **a) { set_path_PELKHOME(a[0]); }},
    {"-useshare", 0, [](char **) { use_share_memory = 1; }},
    {"-test-memory", 2, [](char **a) { memory_test(number(a[0]), static_cast<unsigned>(number(a[1]))); }},
    {"-trace", 0, [](char **) { Warning("Must compile with -Dtrace !\n"); }},
    {"-notrace", 0, [](char **) { Warning("Must compile with -Dtrace !\n"); }},
};
// clang-format on

} // namespace

// Does nothing unless -o or -omaple was given. It checks the file they opened even when log_output
// has since been pointed elsewhere.
void check_log_file() {
  if (log_file != nullptr)
    check_results_written(log_file, log_file_name);
}

// Handles one option per call and needs argc to be at least 2, since argv[1] is read without a
// test. Settings change in command-line order, so of two options that write the same setting the
// later one wins.
void flags(int &argc, char **&argv) {
  const char *word = argv[1];
  for (const Option &option : options) {
    if (std::strcmp(word, option.name) != 0)
      continue;
    // argc counts the program name and the option as well, hence the 2: "-graph a b" needs an argc
    // of at least 4. With too few words the loop is left and the bad-option error below is
    // reached.
    if (argc < option.words + 2)
      break;
    // Runs before argv moves, so argv + 2 is still the first word after the option name.
    option.effect(argv + 2);
    // For "prog -dGrob 5 -sol" argv moves by 2 and argc drops from 4 to 2: argv[1] is now "-sol",
    // ready for the next call. argv[0] is then "5" and no longer the program name, so the message
    // below uses name_of_appli.
    argv += option.words + 1;
    argc -= option.words + 1;
    return;
  }
  officiel_banner();
  Fatal("Bad option %s !\nTry `%s -help' for more information.\n", word, name_of_appli);
}

} // namespace PELK_SERVER_NS
