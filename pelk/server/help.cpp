// Help texts of the server and the pager they are shown through.
#include "pelk/server/help.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pelk/runtime/messages.h"
#include "pelk/server/build_face.h"

namespace PELK_SERVER_NS {

namespace {

// Non-null exactly while a pager is being fed. start_pager sets it and close_pipe clears it; there
// is one slot, so one pager must be closed before the next is started.
FILE *open_pipe = nullptr;
// Set by run_with_pipe only once the stream exists, and needed by close_pipe to wait for the right
// child.
pid_t pager_pid = -1;
// The SIGPIPE handling in force before the pager, filled in by start_pager and put back by
// close_pipe or after a failed start.
struct sigaction saved_sigpipe;

// One element per printed line, without a newline, which write_lines adds. The count is taken from
// the array, so lines can be added or removed with no other change.
constexpr const char *usage_text[] = {
    "",
    "",
    "Compute Groebner bases and triangular sets with one of the algorithm:",
    "   - Buchberger (the algorithm by default).",
    "   - FGLM (very old implementation not efficient).",
    "   - Lextriangular",
    "",
    "                  ================================",
    "",
    "General usage:",
    "           serveur [-flags] read <input-file>",
    "",
    "                  ================================",
    "",
    "The syntax of <input-file> is described in serveur -help-protocol (the",
    "syntax is the same for Pelk,Ostrel,YTH and Norq).",
    "If <input-file> is '-' then Pelk read the input on the standard input.",
    "",
    "The most usual flags are:",
    "",
    "Help flags:",
    "-----------",
    "",
    "  -help           this text.",
    "  -help-protocol  display the description of an input file",
    "  -help-output    display the description of the output symbols (+,*, [...], ...)",
    "  -version        the current version of this Pelk serveur.",
    "",
    "How to control the output:",
    "--------------------------",
    "",
    "  -pipe           clean output: the output is displayed so that it can be used ",
    "                  by another Pelk/Norq/Ostrel/YTH programs.",
    "  -pipe2          same that -pipe except that some intermediate infos during the",
    "                  computation are displayed on the stderr.",
    "  -display        display immediately the list of polynomials and exit.",
    "  -quiet          no intermediate display.",
    "  -nooutput       n'affiche pas le resultat a la fin des calculs",
    "  -fortran        display the result in a 'fortran' form.",
    "  -last           display only the first polynomial in the input system.",
    "  -pelkpath <path>  specify a path for Pelk binaries (take precedence over PELKHOME environ variable).",
    "",
    "How to select an algorithm or options of one algorithm:",
    "-------------------------------------------------------",
    "",
    "  -fglm           use the FGLM algorithm to compute a lexico groebner basis",
    "                      (the input must be a DRL groebner basis)",
    "  -change         synonim for -fglm",
    "  -lextri         use the Lextriangular algorithm to compute a list of triangular sets",
    "                      (the input must be a lexico groebner basis)",
    "  -noreduc        the computed groebner basis is not fully reduced.",
    "  -nocheck        (only for a tgroebner serveur) does not check that the result is correct.",
    "  -pretend        does not check that the input is a Groebner basis.",
    "  -no-hilbert     The hilbert function is not computed at the end.",
    "  -sol            Compute the number of solutions as soon as the ",
    "                  ideal is zero dimensional during the computations ",
    "                  (might be slow if the number of solutions is > 1000).",
    "  -nosol          does not compute the number of solutions.",
    "  -prime <number> change the default prime number (serveur mod p only).",
    "",
    "The following options are for expert only:",
    "------------------------------------------",
    "",
    "  -fake           reduce completely an already computed Groebner basis.",
    "  -dGrob <number> compute a groebner basis up to degree <number>.",
    "  -dGrob_min <number> stop the computation of a groebner after <number> steps.",
    "  -header <string> replace the tag word '#list' by something else.",
    "  -trace          display a lot of debugging informations (must be compiled with #define TRACE).",
    "  -notrace        does not display debugging informations (must be compiled with #define TRACE).",
    "",
    "This flags are useful to convert from the Norq/YTH format to another format:",
    "--------------------------------------------------------------------------",
    "",
    "  -dravo          the result is displayed in the Dravo format.",
    "  -kronecker      the result is displayed in the Kronecker format.",
    "",
    "Examples",
    "--------",
    "",
    " a) compute a gbasis (DRL oredering) with integer coefficients",
    "  serveur__DMP__Dexp__INT -pipe2 -read ../calculs/cyclic5.norq > /tmp/cyclic5.drl",
    "",
    " b) compute a lexico groebner basis (FGLM)",
    "  serveur__DMP__Dexp__INT -fglm -pipe2 -read  /tmp/cyclic5.drl > /tmp/cyclic5.lex",
    "",
    " c) compute a list of triangular system (lextriangular)",
    "  serveur__DMP__Lexp__INT -lextri -pipe2 -read  /tmp/cyclic5.lex > /tmp/cyclic5.tiang",
};
// The tabs are part of the text and reach the pager as they are, so the columns depend on its tab
// stops. The lines are printed through "%s", so a '%' in them would need no doubling.
constexpr const char *protocol_text[] = {
    "",
    "                             Input Format File (ASCII)",
    "                                 Text version 1.1",
    "                         (Tue Sep 21 15:07:18 CEST 1999)",
    "",
    "________________________________________________________________________________",
    "",
    "I Commands",
    "  ========",
    "",
    "A command begin with # followed by a sequence of chararacters and",
    "eventually some parameters.",
    "",
    "  #<command name> {arg1 ... argn}",
    "",
    "The command finished with the end of the line.",
    "",
    "II Syntax",
    "   ======",
    "",
    "Blancks characters (' ' and TABS) may be ignored.",
    "",
    "An identificateur is a letter followed by a sequence of letters and",
    "digits.",
    "",
    "   x x1 veryLongName are identifiers",
    "",
    "A comment begin with #C or #comment. The rest of the line is a comment.",
    "Comments are ignored.",
    "",
    "A error begin with #error. The rest of the line is an error.",
    "",
    "III Format file",
    "    ===========",
    "",
    "The file must begin (eventually after some comments) by #vars or #union",
    "",
    "IV All the commands",
    "   ================",
    "",
    "#error [message]",
    "   Descr: describe an error",
    "   Status: Compulsory",
    "   Ex: #error x1 is not a variable !",
    "",
    "#vars [list of variables]",
    "   Descr:  The list of variables (might be reduced to one variable)",
    "   Status: Compulsory",
    "   Ex:     #vars [x1,x2,x4]",
    "",
    "#coeffring integer",
    "   Descr:  The ground ring is the ring of integers",
    "   Status: Optional",
    "",
    "#coeffring rational",
    "   Descr:  The ground ring is the ring of the rationals.",
    "   Status: Optional",
    "",
    "#coeffring modulo <p>",
    "   Descr:  The ground ring is the ring of the integers mod p.",
    "   Status: Optional",
    "   Ex:     #coeffring modulo 31991",
    "",
    "#properties [sequence of flags]",
    "   Descr:  Attributes of the input",
    "   Status: Compulsory",
    "   Ex:     #properties [GB, Dexp]",
    "",
    "   List of flags:",
    "        NONE\t\tNothing. (List of equations) [obsolete]",
    "        System\t\t(List of equations)",
    "        GB\t\tGroebner Basis completely reduced.",
    "\tGBNR\t\tGroebner Basis not completely reduced.",
    "\tDexp\t\tDegree Reverse LExico ordering",
    "\tLexp\t\tLexico ordering",
    "\tRR\t\tRational Representation [P_n, ..., P_1] (the order is not compulsory)",
    "\t\t\tP_n is a polynomial in x_n",
    "\t\t\tP_{n-1} is a polynomial in x_n,x_{n-1}",
    "\t\t\t...",
    "\t\t\tP_1 is a polynomial in x_1, ..., x_n",
    "\t\t\tif Q = monic(diff(P_n, x_n)) then",
    "\t\t\t\tQ * lt(P_j) + (P_j - lt(P_j)) is in the ideal. (j<n)",
    "\tUR\t\tBase Lexico in shape lema form.",
    "\tRUR\t\t[f(T), g(T), g1(T), ..., gn(T)]",
    "\t\t\t[n_f,  n_g,  n_g1, ...,  n_gn] (integers)",
    "\t\t\t[d_f,  d_g,  d_g1, ...,  d_gn] (integers)",
    "                                             d_g * n_gi * g_i (t)",
    "\t\t\t  such that X_i(t) = ---------------------",
    "                                             n_g * d_gi * g_i (t)",
    "\tUP\t\tUnivariate Polynomial",
    "\tTRIANG\t\tTriangular Set",
    "\tRADICAL\t\tThe corresponding ideal is radical.",
    "\tPRIME\t\tThe corresponding ideal is prime.",
    "\tREALNUM\t\t[UP, Left, Right, sign Left, sign Right]",
    "\t\t\t  Left or Right : (Bignum/small integer)",
    "\t\t\t\t\t\tor",
    "\t\t\t\t\t     double",
    "\t\t\t  sign Left or sign Right : 1 , -1, 0, +1",
    "\tINTERVAL\t[Left, Right]",
    "\tNBREAL\t\tInteger",
    "",
    "#list [data]",
    "   Descr:  List of data (the type is determined by the flags in #properties)",
    "   Status: Compulsory",
    "   Ex:     #list ",
    "           [x^2-y^2,",
    "            z^3+x]",
    "",
    "#union [file1, ..., filen] [not yet implemented]",
    "   Descr:  List of files describing each components",
    "   Status: Compulsory",
    "   Ex:     #union [c7.drl.1 c7.drl.2 c7.drl.3]",
    "",
    "V Where to find the latest version",
    "  ================================",
    "",
    "The latest version of this document can be obtained at:",
    "    the documentation of the Norq/Pelk distribution",
    "or ",
    "    serveur....  -help-protocol",
    "",
    "VI Example",
    "   =======",
    "",
    "#C Demo file for Norq and YTH",
    "#vars [x,y,z]",
    "",
    "#properties [System]",
    "",
    "#list",
    "",
    "[x^2-1,",
    "x+y+z,",
    "x*y*z-1]",
    "",
};
constexpr const char *output_text[] = {
    "",
    "This help describes the symbol displayed during the",
    "computation (use for instance the -pipe2 flag):",
    "",
    "  +              means a non zero reduction (Buchberger algoritm)",
    "  *              means a zero reduction (Buchberger algoritm)",
    "  [<number>]     is the totaldegree or the sugar degree of the current",
    "                 critical pair (Groebner algorithms)",
    "  |<number>|     the current staircase is closed, the number is an upper",
    "                 bound of the number of complex roots (with multiplicities)",
    "  <              displayed for each polynomials being completely reduced (Groebner algorithms)",
    "  /\\             a split in a decomposition algorithm",
    "  |              not split in a decomposition algorithm",
};

// The pieces are joined at compile time, so PELK_MONO_NAME and PELK_COEF_NAME must expand to
// string literals and not to variables.
constexpr const char *build_line = " Computing with " PELK_MONO_NAME " and " PELK_COEF_NAME " coefficients";

// The regular-file test is needed because directories normally carry the execute bit too and would
// pass access on their own. stat follows symbolic links, so a link to a program is accepted.
bool executable(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The candidate as a path to run: a name with a '/' as it stands, a bare name from PATH; empty when
// it cannot be run.
std::string find_command(const char *name) {
  if (std::strchr(name, '/') != nullptr)
    return executable(name) ? name : "";
  // Without PATH a bare name is never found, which is why more_pipe also lists absolute paths.
  const char *path = std::getenv("PATH");
  if (path == nullptr)
    return "";
  // The loop has no condition of its own: it ends by returning a match, or an empty string after
  // the last directory.
  for (const char *dir = path;; ++dir) {
    // Null when no colon is left, which marks the last directory; its length then runs to the end
    // of the string.
    const char *end = std::strchr(dir, ':');
    std::string directory(dir, end != nullptr ? static_cast<size_t>(end - dir) : std::strlen(dir));
    // An empty entry in PATH means the current directory. With "/bin::/usr/bin" and the name less,
    // the candidates are /bin/less, ./less and /usr/bin/less.
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (executable(candidate))
      return candidate;
    if (end == nullptr)
      return "";
    // Stands on the colon, and the ++dir of the loop steps over it. After a trailing colon, as in
    // "/bin:", one more round runs with an empty directory.
    dir = end;
  }
}

// Runs the program at path with its input on a new pipe; the pipe's write stream, or null.
FILE *run_with_pipe(const std::string &path) {
  int ends[2];
  if (pipe(ends) != 0)
    return nullptr;
  // Writes out what the streams still hold before the child exists, so earlier messages come ahead
  // of the pager's screen and the child inherits no pending output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return nullptr;
  }
  if (pid == 0) {
    // The pager reads its text from standard input, so the read end of the pipe takes that place
    // before the program is started.
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    // The child must drop its copy of the write end. If it kept one, the pipe would never count as
    // closed and the pager would wait for more input after the parent had finished.
    close(ends[1]);
    execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
    // Reached only when execl fails. _exit leaves out the exit handlers and stream flushing that
    // belong to the parent, and 127 is the shell's status for a command not found. The parent has
    // its stream regardless, which is why find_command tests the file beforehand.
    _exit(127);
  }
  // With the read end closed here, the pager holds the only one. Once it quits, writes fail at
  // once instead of filling a pipe that nobody empties.
  close(ends[0]);
  FILE *stream = fdopen(ends[1], "w");
  if (stream == nullptr) {
    // Closing comes before waiting: the child sees the end of its input and can finish, and
    // waitpid then collects it. In the other order both sides would wait for each other.
    close(ends[1]);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  pager_pid = pid;
  return stream;
}

// The results of fprintf are ignored on purpose of the pager: a user may quit after the first
// screen, and the remaining writes then simply fail.
void write_lines(FILE *out, const char *const *lines, size_t count) {
  for (size_t k = 0; k < count; ++k)
    std::fprintf(out, "%s\n", lines[k]);
}

// Taking the array by reference lets the compiler deduce N, so a text cannot be passed with a
// wrong count. An array that has decayed to a pointer would not compile here.
template <size_t N> void page(const char *const (&lines)[N]) {
  FILE *out = more_pipe();
  write_lines(out, lines, N);
  close_pipe();
}

} // namespace

// Returns the stream of the first candidate that can be run and started, in the order given. The
// caller writes to it and must end with close_pipe, which waits for the pager and restores
// SIGPIPE.
FILE *start_pager(const char *const *candidates, int count) {
  struct sigaction ignore;
  // Clearing the whole structure also sets sa_flags to 0, which sigaction would otherwise read
  // uninitialised.
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int k = 0; k < count; ++k) {
    std::string path = find_command(candidates[k]);
    if (path.empty())
      continue;
    // Ignored before the pager starts, so that a user who quits early causes a write error and not
    // the death of this process.
    sigaction(SIGPIPE, &ignore, &saved_sigpipe);
    open_pipe = run_with_pipe(path);
    if (open_pipe != nullptr)
      return open_pipe;
    // Undone before the next candidate. Otherwise the next round would save the ignored state as
    // the original one, and close_pipe would put that back.
    sigaction(SIGPIPE, &saved_sigpipe, nullptr);
  }
  // No return follows, so the function relies on Fatal ending the process.
  Fatal("Help file not correctly installed: cannot find more or less\n");
}

FILE *more_pipe() {
  // The bare names follow the user's PATH and are tried first; the absolute ones serve when PATH
  // is unset or lacks them. The count passed below must match this list.
  static const char *const pagers[] = {"less", "more", "/usr/bin/less", "/usr/bin/more"};
  return start_pager(pagers, 4);
}

// Does nothing when no pager is open, so a second call is harmless.
void close_pipe() {
  if (open_pipe == nullptr)
    return;
  // Sends the last buffered lines and gives the pager its end of input. It has to come before the
  // wait, since a pager still expecting input might never exit.
  std::fclose(open_pipe);
  open_pipe = nullptr;
  int status;
  // A signal that arrives during the wait makes waitpid fail with EINTR; the wait is then
  // repeated, so this process does not go on while the pager still owns the terminal.
  while (waitpid(pager_pid, &status, 0) < 0 && errno == EINTR) {
  }
  pager_pid = -1;
  // Restored last, because fclose above may still write to a pager that has quit and would raise
  // SIGPIPE under the old handling.
  sigaction(SIGPIPE, &saved_sigpipe, nullptr);
}

// Does not go through page because the version and build lines must precede the text on the same
// stream. It returns to its caller once the pager has ended and, unlike -version, does not end the
// process.
void show_help() {
  FILE *out = more_pipe();
  Warning("Help file not correctly installed\n");
  std::fprintf(out, "Pelk Ver 4.0.%u\n", 1642u);
  std::fprintf(out, "%s\n", build_line);
  write_lines(out, usage_text, std::size(usage_text));
  close_pipe();
}

// The texts need no heading of their own, so page does the whole job: it opens the pager, writes
// each line and waits until the user leaves it.
void show_help_protocol() { page(protocol_text); }

void show_help_output() { page(output_text); }

} // namespace PELK_SERVER_NS
