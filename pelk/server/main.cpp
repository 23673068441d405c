// The server main, one source for both builds: start-up, the choice of a mode, the input types of a
// text file and their actions, the print convention and the end of run.
#include "pelk/server/main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pelk/algo/periphery/PERIPH.h"
#include "pelk/runtime/admin.h"
#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_io.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/paths.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/protocol_codes.h"
#include "pelk/runtime/timers.h"
#include "pelk/server/actions.h"
#include "pelk/server/dispatcher.h"
#include "pelk/server/display.h"
#include "pelk/server/flags.h"
#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/server/lexer.h"
#include "pelk/server/parser.h"
#include "pelk/server/signals.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/algo/normal/NORMAL.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/server/build_face.h"
#if PELK_VGF
#include "pelk/algo/fglm/classic.h"
#include "pelk/algo/fglm/exports.h"
#include "pelk/algo/ordering/mult_matrix.h"
#include "pelk/runtime/DMP__BigLexp__VGF.h"
#endif

namespace PELK_SERVER_NS {

using List = Poly_list;

int want_to_save = 0;
float t_start = 0;

namespace {

// The first outcome other than finished of the computations of this run.
sucre::Outcome run_outcome() {
  static sucre::Outcome seen = sucre::Outcome::finished;
  const sucre::Outcome now = Drivers::take_outcome();
  if (seen == sucre::Outcome::finished)
    seen = now;
  return seen;
}

// An interrupted basis is printed like a whole one: the reader is told before anything that comes
// from it, once.
bool partial_result() {
  static bool told = false;
  const bool partial = run_outcome() == sucre::Outcome::interrupted;
  if (partial && !told) {
    told = true;
    Output("#C Partial result: the computation was interrupted\n");
  }
  return partial;
}

} // namespace

[[noreturn]] void end_of_run() {
  const sucre::Outcome outcome = run_outcome();
  if (bin_save_file != nullptr) {
    // A partial result or none is never put in place of the saved file: its part is removed at exit.
    if (outcome == sucre::Outcome::interrupted)
      Fatal("the computation was interrupted: the result is partial and %s was left as it was\n",
            bin_save_file->target());
    if (outcome == sucre::Outcome::refused)
      Fatal("the computation was refused: there is no result and %s was left as it was\n",
            bin_save_file->target());
    // The closing message: without it the file reads as damaged, never as a shorter input.
    *save_channel() << MSG_PELK_QUIT;
    bin_save_file->kill();
    delete bin_save_file;
    bin_save_file = nullptr;
  }
  Flush();
  if (outcome == sucre::Outcome::interrupted)
    Fatal("the computation was interrupted: the result is partial\n");
  if (outcome == sucre::Outcome::refused)
    Fatal("the computation was refused: there is no result\n");
  check_standard_output();
  check_log_file();
  std::exit(0);
}

BUS *save_channel() {
  static bool ring_written = false;
  if (bin_save_file != nullptr && !ring_written) {
    // The shape of a protocol file: the set-up messages up to QUIT, then the lists, the first of which
    // -file takes as its input, then the closing QUIT.
    out_ring_setup(*bin_save_file);
    *bin_save_file << MSG_PELK_QUIT;
    ring_written = true;
  }
  return bin_save_file;
}

unsigned nvars() { return PELK_MONO(internal_nb_var_); }

// ---- print convention -------------------------------------------------------------------------------

void on_chosen_printer(const char *text) {
  if (want_fortran)
    Fortran << text;
  else if (want_dravo_output)
    Dravo << text;
  else
    Pretty << text;
}

void print_list(const char *label, List *r) {
  const bool partial = partial_result();
  if (want_output) {
    if (label != nullptr)
      on_chosen_printer(label);
    if (want_head)
      for (List *c = r; c != nullptr; c = c->next)
        if (c->poly != nullptr)
          c->poly->next = nullptr;
    if (want_last_equation && r != nullptr)
      while (r->next != nullptr)
        r = r->next;
    if (want_fortran && want_maple_input) {
      Fortran << "[\n";
      for (List *c = r; c != nullptr; c = c->next)
        Fortran << c->poly << "\n";
      Fortran << "]\n";
    } else if (want_fortran) {
      Fortran << r;
    } else if (want_dravo_output) {
      Dravo << r;
    } else {
      Pretty << r;
      Basic_Print::flush();
    }
  }
  if (want_to_save && bin_save_file != nullptr) {
    BUS &save = *save_channel();
    // The reader of the file refuses a list behind this mark.
    if (partial)
      save << MSG_PELK_ERROR;
    PELK_DMP(out_protocol_List_)(save, r, 0);
  }
  if (want_output)
    on_chosen_printer("\n");
}

// ---- headers -----------------------------------------------------------------------------------------

// The pipe header up to the properties text, which the caller writes.
bool pipe_header() {
  if (!want_pipe)
    return false;
  officiel_banner();
  PELK_MONO(afficherHeader_)(0);
  Output("%s", memo_header != nullptr ? memo_header : "");
  coefficient_header();
  return true;
}

void pipe_header_named(const char *kind, const char *after_name) {
  if (!pipe_header())
    return;
  Output("#properties [%s, ", kind);
  PELK_MONO(afficherName_)();
  Output("%s]\n\n#%s\n", after_name, message_Norq);
}

namespace {

// ---- reports -----------------------------------------------------------------------------------------

void hilbert_report(List *g) {
  partial_result();
  univarpoly *s2 = nullptr;
  int dim = 0, deg = 0;
  univarpoly *h = PK(compute_Hilbert)(g, s2, dim, deg);
  if (want_quiet) {
    if (want_hilbert_poly) {
      Output("#C Hilbert ");
      PK(affiche_Hilbert)(s2);
      Output("\n");
    }
    Output("#C Dimension %d   Degree %d\n", dim, deg);
  } else {
    Output("\n");
    PK(affiche_Hilbert)(h);
    Output("\n");
    PK(affiche_Hilbert)(s2);
    Output("\nDim : %d\n", dim);
    Output("\nDeg : %d\n", deg);
  }
  PK(kill_all_Hilb_Poly)(h);
  PK(kill_all_Hilb_Poly)(s2);
}

// The Hilbert report that follows a basis computed by a mode of the main.
void basis_reports(List *g) {
  if (want_hilbert && g != nullptr)
    hilbert_report(g);
}

} // namespace

// ---- actions of the input types -------------------------------------------------------------------

[[noreturn]] void main_computation(List *l) {
  List *g = want_pretend_gbasis ? l : Drivers::Groebner_d(l, 0, 0, Assistant);
  const float t1 = delay();
  want_to_save = 1;
  if (want_pipe && want_output)
    pipe_header_named("GB");
  PK(info_count_mult)();
  if (g != nullptr && want_hilbert)
    hilbert_report(g);
  if (poly_are_on_command_line != nullptr)
    g = command_line_normal_forms(g);
  if (want_eval_var_one >= 0)
    g = PK_CAT(PELK_DMP(eval_var_one_), _d)(g, unsigned(want_eval_var_one));
  if (want_quiet) {
    print_list(nullptr, g);
    if (want_output) {
      on_chosen_printer(end_of_math);
    }
  } else {
    print_list("Output: ", g);
  }
  Output("#C Time %.2f sec for computing a GB for a " PELK_MONO_NAME " ordering", t1 - t_start);
  Output("(Buchberger)\n");
#if !PELK_VGF
  decomposition_tail(g);
#endif
  end_of_run();
}

[[noreturn]] void hilbert_action(List *l) {
  want_to_save = 1;
  want_fake = 1;
  want_dGroebner = 1000000;
  want_dGroebner_min = 99999;
  List *g = Drivers::Groebner_d(l, 0, 0, Assistant);
  if (want_pipe && want_output)
    pipe_header_named("Hilbert");
  if (g != nullptr) {
    univarpoly *s2 = nullptr;
    int dim = 0, deg = 0;
    univarpoly *h = PK(compute_Hilbert)(g, s2, dim, deg);
    Output("\n[");
    PK(affiche_Hilbert)(h);
    Output(",");
    PK(affiche_Hilbert)(s2);
    Output(",%d,%d]%s\n", dim, deg, end_of_math);
    PK(kill_all_Hilb_Poly)(h);
    PK(kill_all_Hilb_Poly)(s2);
  }
  end_of_run();
}

[[noreturn]] void save_action(List *l) {
  Output("\nSauve en binaire dans output\n");
  WBUS channel("output");
  // The ring first, so that the file reads back alone (-read @output).
  out_ring_setup(channel);
  PELK_DMP(out_protocol_List_)(channel, l, 0);
  channel << MSG_PELK_QUIT;
  channel.kill();
  end_of_run();
}

namespace {
#if PELK_VGF
// Where the Maple script of -fglm-matrix leaves the matrix; only the script opens it.
constexpr const char *maple_matrix_path = "/tmp/a.mat";
#endif
} // namespace

[[noreturn]] void change_action(List *l, String_or_File &src) {
  if (pipe_header()) {
    Output("#properties [GB, Lexp]");
    Output("\n#%s\n", message_Norq);
  }
#if PELK_VGF
  if (want_fglm_matrix) {
    generate_Mult_by_xn__BigDexp__VGF(l, maple_matrix_path);
    end_of_run();
  }
  if (want_fglm_ntl) {
    List *prime = PELK_DMP(parse_List_)(src);
    List *quadratic = PELK_DMP(parse_List_)(src);
    // The prime of the exported system is the leading coefficient of the next list's first polynomial.
    if (prime == nullptr || prime->poly == nullptr)
      Fatal("-fglm-ntl: the basis must be followed by a list holding the prime\n");
    to_ntl_chg_order(prime->poly->coef[0], quadratic, l);
    end_of_run();
  }
  if (want_fglm_compute_minpol == -1) {
    if (want_staircase) {
      fortran_List_DMP__BigDexp__VGF(staircase__BigDexp__VGF(l));
      end_of_run();
    }
    set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(nvars(), 0, 0);
    fortran_List_DMP__BigLexp__VGF(degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(l));
  } else {
    set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(nvars(), 0, 0);
    const int m = want_fglm_compute_minpol;
    sList_DMP__BigLexp__VGF *r = m == -2 ? compute_C_Mult_by_xn__BigDexp__VGF(l)
                                 : m == -3
                                     ? compute_C_Mult_by_xi__BigDexp__VGF(l, -3, 1, Boolean(want_output), -1)
                                     : compute_C_Mult_by_xi__BigDexp__VGF(l, m, 0, 1, -1);
    // An ideal not in shape position has no shape form at any prime: an empty result would read as
    // the whole ring.
    if (m == -3 && r == nullptr)
      Fatal("-fglm3: the ideal is not in shape position: there is no shape form\n");
    fortran_List_DMP__BigLexp__VGF(r);
    if (want_fglm_prepare_ntl)
      Fortran << "[" << VGF::_prime[0] << "]\n";
  }
  if (want_output) {
    on_chosen_printer(end_of_math);
    on_chosen_printer("\n");
  }
#else
  (void)l;
  (void)src;
  Fatal("the single-prime server has no change of ordering: the #change input is not done\n");
#endif
  end_of_run();
}

[[noreturn]] void display_action(List *l) {
  if (want_stats_coefs)
    stats_coefs(l);
  if (want_symmetric) {
    for (List *c = l; c != nullptr; c = c->next)
      c->poly = PK_CAT(PELK_DMP(tosym_), _d)(c->poly);
  } else if (want_problem) {
    l = problem1(l);
  }
  if (want_eval_var_one >= 0)
    l = PK_CAT(PELK_DMP(eval_var_one_), _d)(l, unsigned(want_eval_var_one));
  if (want_differentiate_output != 0)
    l = with_derivatives(l, want_differentiate_output);
  if (want_output && want_dravo_output) {
    PELK_MONO(out_dravo_txt_)(Dravo);
    end_of_run();
  }
  if (want_polydata_output && want_pipe) {
    polydata_record(l, file_name, [](List *r) { print_list(nullptr, r); });
    end_of_run();
  }
  if (want_kronecker_output && want_pipe) {
    kronecker_script(l);
    end_of_run();
  }
  if (want_magma1_output && want_pipe) {
    decomposition_script(l);
    end_of_run();
  }
  if (want_ntl_output) {
    if constexpr (multi_modular)
      afficher_NTL_VGF();
    else
      Output("%u\n", prime_GFC());
  } else if (pipe_header()) {
    Output("\n#%s\n", message_Norq);
  }
  if (want_robot_display) {
    Output("\n#C robot display by Pelk\n\n");
    l = robot_selection(l);
  }
  if (want_ntl_output) {
    PELK_DMP(NTL_List_)(l);
    end_of_run();
  }
  print_list(nullptr, l);
  end_of_run();
}

namespace {
constexpr const char *normal_forms_path = "/tmp/output";

// The file of the 'f' action: a fixed name in a shared directory, so it is opened without following
// a link, created private, and kept only when it is a regular file of this user; it is emptied once
// it passed those checks, never before.
FILE *open_private_stream(const char *path) {
  const int fd = open_private_output(path);
  FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr)
    Fatal("Can't open %s !\n", path);
  return f;
}
} // namespace

// Normal forms of the next list modulo L, each built from the previous one when the previous leading
// monomial divides the current one (the technique of the change of ordering).
[[noreturn]] void fglm_normal_forms(List *l, String_or_File &src) {
  for (List *c = l; c != nullptr; c = c->next)
    c->poly = PELK_DMP(hMonic_)(c->poly);
  Output("Lit dans le fichier texte une liste de  polynomes\n");
  List *m = PELK_DMP(parse_List_)(src);
  Output("Map (techn. FGLM) normalform(.,Liste Reduction) sur la derniere liste\n");
  const float t0 = delay();
  std::vector<uint64_t> previous(1024), quotient(1024);
  bool have_previous = false;
  Poly *previous_nf = nullptr;
  List *result = nullptr;
  for (List *c = m; c != nullptr; c = c->next) {
    Poly *q = c->poly;
    if (q == nullptr)
      continue;
    const uint64_t *lead = dmp::mono(q);
    Poly *p = q;
    if (have_previous && PELK_MONO(is_sub_)(lead, previous.data())) {
      if (previous_nf != nullptr) {
        PELK_MONO(sub_)(lead, previous.data(), quotient.data());
        p = PELK_DMP(copy_dec_)(coefficient_one(), quotient.data(), previous_nf);
      }
    } else {
      Outputc('|');
    }
    PELK_MONO(copy_)(previous.data(), lead);
    have_previous = true;
    Poly_api::Coef mult = coefficient_one();
    Poly *nf = PK_CAT(PELK_DMP(normalForm_NORMAL__), _d)(p, l, mult);
    if (nf != nullptr) {
      List *cell = PELK_DMP(new_List_)();
      cell->poly = nf;
      cell->next = result;
      result = cell;
      Outputc('+');
    } else {
      Outputc('*');
    }
    previous_nf = nf;
  }
  Output("Time %2f sec\n", delay() - t0);
  Output("Affichage fortran dans fichier %s de Liste Reduction\n", normal_forms_path);
  FILE *out = open_private_stream(normal_forms_path);
  Fortran_Print(out) << result << "\n";
  check_results_written(out, normal_forms_path);
  if (std::fclose(out) != 0)
    results_lost(normal_forms_path);
  end_of_run();
}

[[noreturn]] void pretend_action(List *l) {
  if (l != nullptr)
    hilbert_report(l);
  end_of_run();
}

namespace {

[[noreturn]] void run_type(int type, List *l, String_or_File &src) {
  type = override_type(type);
  if (want_homog)
    l = homog_d(l, nvars() - 1);
  if (const Action *action = find_action(type))
    action->run(l, src);
  Output("Unknown type %c of file!\n", type);
  end_of_run();
}

// ---- modes -------------------------------------------------------------------------------------------

// The protocol loop: messages until MSG_PELK_QUIT (or the end of the channel, which reads as one, but
// is fatal in a file).
void protocol_loop(BUS &channel) {
  replay_protocol(channel);
  require_closing(channel);
}

[[noreturn]] void protocol_text_mode() {
  RBUS channel(file_name + 1);
  protocol_loop(channel);
  require_file_end(channel);
  String_or_File nothing;
  t_start = delay();
  run_type('b', memo_last_Groebner, nothing);
}

// What follows a basis computed from a protocol file, by build.
[[noreturn]] void after_protocol_basis(List *g) {
#if PELK_VGF
  if (!want_compute_change)
    end_of_run();
  if (PK(dim_of_basis) < 0) {
    Warning(" not a zero dimensinal system\n");
    end_of_run();
  }
  // The options of the change of ordering ask for the same after a basis read from a protocol file as
  // after a text: the degree basis given back in place of the lexicographic one would read as it.
  String_or_File no_more_lists;
  change_action(g, no_more_lists);
#else
  decomposition_after_basis(g);
#endif
  end_of_run();
}

// The next message code of a protocol file, fatal at the file's end: every item of a complete file
// is followed by more, down to the closing message.
Messages next_code(BUS &channel) {
  Messages code = MSG_PELK_QUIT;
  channel >> code;
  require_closing(channel);
  return code;
}

// Reads the items after the input list down to the closing message, so that a file cut anywhere is
// refused before anything is computed from it.
void read_to_closing(BUS &channel) {
  int depth = 0;
  for (Messages m = next_code(channel); depth > 0 || m != MSG_PELK_QUIT; m = next_code(channel)) {
    if (m == MSG_PELK_Begin)
      ++depth;
    else if (m == MSG_PELK_End && depth > 0)
      --depth;
    else if (m == MSG_PELK_ERROR && depth == 0)
      continue;
    else if (depth > 0)
      PELK_DMP(kill_all_)(PELK_DMP(read_)(channel, m));
    else
      Fatal("unexpected message %u at offset %lld of the file\n", unsigned(m), channel.in_offset() - 4);
  }
  require_file_end(channel);
}

[[noreturn]] void protocol_file_mode() {
  RBUS channel(file_name);
  protocol_loop(channel);
  const Messages code = next_code(channel);
  if (code == MSG_PELK_ERROR)
    Fatal("%s holds a partial result (its computation was interrupted): it is not read\n", file_name);
  if (code == MSG_PELK_QUIT)
    Fatal("%s holds no list\n", file_name);
  if (code == MSG_PELK_CHANGE || code == MSG_PELK_LEXTRI) {
    read_to_closing(channel);
    after_protocol_basis(memo_last_Groebner);
  }
  List *l = PELK_DMP(read_List_)(channel);
  require_closing(channel);
  read_to_closing(channel);
  l = PELK_DMP(trier_List_)(l, PELK_DMP(comp_List_));
  print_list("Input: ", l);
  const float t0 = delay();
  List *g = want_pretend_gbasis ? l : Drivers::Groebner_d(l, 0, 0, Assistant);
  const float t1 = delay();
  want_to_save = 1;
  const float remembered = aux_cpu;
  aux_cpu = 0;
  print_list("Output: ", g);
  if (!want_quiet)
    Output("       Nb sol: %d Sp dim: %u Serveur: %.2f sec\n", PK(dim_of_basis), unsigned(sparse_dim(g)),
           (t1 - t0) + remembered);
  basis_reports(g);
  if (want_statistics)
    display_stats(g);
  after_protocol_basis(g);
}

// The replay reads the standard input, on purpose and through a channel of its own.
[[noreturn]] void protocol_replay_mode() {
  BUS channel(STDIN_FILENO);
  // Replayed messages are a record, read as a file is: an unknown code, or a record cut before its
  // closing message, is damage. An empty input replays nothing and ends as a QUIT does.
  channel.is_file = 1;
  replay_protocol(channel);
  if (channel.in_offset() > 0)
    require_closing(channel);
  Messages code = MSG_PELK_QUIT;
  channel >> code;
  end_of_run();
}

[[noreturn]] void socket_mode(const char *host, const char *port) {
  std::signal(SIGTSTP, SIG_IGN);
  BUS channel(std::atoi(port), host);
  protocol_loop(channel);
  channel.kill();
  end_of_run();
}

[[noreturn]] void text_file_mode() {
  if (file_name[0] == '@')
    protocol_text_mode();
  FILE *in = ouvrir(file_name, "r");
  if (in == nullptr)
    Fatal("Can't open %s !\n", file_name);
  String_or_File src(in);
  const int type = init_file_parse(src);
  List *l = PELK_DMP(parse_List_)(src);
  if (extra_pol != nullptr) {
    const size_t n = std::strlen(extra_pol) + 3;
    char *text = static_cast<char *>(std::malloc(n));
    if (text == nullptr)
      Fatal("Not enough memory for -sum\n");
    std::snprintf(text, n, "[%s]", extra_pol);
    String_or_File more(text);
    l = PELK_DMP(append_List_)(l, PELK_DMP(parse_List_)(more));
  }
  t_start = delay();
  run_type(type, l, src);
}

// The number of variables of a demonstration. Text that is not a number gives none, like 0: the
// examples need at least one variable.
int demonstration_size(const char *text) {
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || n <= 0)
    Fatal("no variables\n");
  if (*end != '\0' || n > INT_MAX)
    Fatal("%s is not a number of variables\n", text);
  return static_cast<int>(n);
}

[[noreturn]] void demonstration(int n) {
  Drivers::set(unsigned(n), 0, 0);
  // The multi-modular ring takes its table of primes whatever the environment says.
  const char *prime = std::getenv("PELKPRIME");
  if constexpr (multi_modular)
    set_vect_module_VGF(nullptr);
  else
    set_module_GFC(prime != nullptr ? uint32_t(std::atoi(prime)) : DEFAULT_MODULE_GFC);
  if (want_random_input)
    PELK_DMP(random_List_)(want_random_deg, want_random_dim);
  List *l = want_bin_sample   ? PELK_DMP(exemple_binaire_List_)(n, Boolean(want_homog))
            : want_kat_sample ? PELK_DMP(katsura_List_)(n, Boolean(want_homog))
                              : PELK_DMP(cyclic_List_)(n, Boolean(want_homog));
  l = PELK_DMP(trier_List_)(l, PELK_DMP(comp_List_));
  print_list("Input: ", l);
  const float t0 = delay();
  List *g = Drivers::Groebner_d(l, 0, 0, Assistant);
  const float t1 = delay();
  want_to_save = 1;
  print_list("Output: ", g);
  if (!want_quiet)
    Output("       Nb sol: %d Sp dim: %u Serveur: %.2f sec + %.2f sec\n", PK(dim_of_basis), unsigned(sparse_dim(g)),
           t1 - t0, aux_cpu);
  if (want_statistics)
    display_stats(g);
  basis_reports(g);
  aux_cpu = 0;
#if PELK_VGF
  if (want_compute_change) {
    if (PK(dim_of_basis) < 0) {
      Warning(" not a zero dimensinal system\n");
    } else {
      set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(unsigned(n), 0, 0);
      if (want_output)
        on_chosen_printer("Output: ");
      const float c0 = delay();
      auto *lex = degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(g);
      if (want_output)
        pretty_List_DMP__BigLexp__VGF(lex);
      const float c1 = delay();
      if (want_output)
        on_chosen_printer("\n");
      if (!want_quiet)
        Output("                Serveur: %.2f sec\n", c1 - c0);
    }
  }
#else
  decomposition_after_basis(g);
#endif
  end_of_run();
}

} // namespace
} // namespace PELK_SERVER_NS

void PK(Pelk_main)(int argc, char **argv) {
  using namespace PELK_SERVER_NS;
  const char *program = argv[0];
  human_user = 0;
  Fortran.stream = stdout;
  pelk_stderr = stderr;
  install_signal_handlers();
  // Tables the computations grow with their input come from the standard allocator: its failure
  // ends the run as the pools' does, not with an uncaught exception.
  std::set_new_handler([] { out_of_memory("a table of the computation"); });
  // A closed reader of the results gives the write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  while (argc > 1 && argv[1][0] == '-')
    flags(argc, argv);
  // Known before anything is read or computed: the asked result would never come.
  if (!multi_modular && want_compute_change)
    Fatal("the single-prime server has no change of ordering: -change, -fglm and their variants are not done\n");
  set_PELKHOME(program);
  init_admin();
  init_pretty();
  Drivers::init();
  if constexpr (multi_modular)
    init_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF();
  else
    init_LEXTRI__DMP__DRLDRL__GFC();
  axiom_output = log_output;
  Fortran.stream = log_output;
  Dravo.stream = log_output;
  if (want_read_file)
    text_file_mode();
  if (want_file_sample)
    protocol_file_mode();
  if (want_test)
    protocol_replay_mode();
  if (argc == 2)
    demonstration(demonstration_size(argv[1]));
  if (argc == 3)
    socket_mode(argv[1], argv[2]);
  if (argc == 1) {
    Drivers::test();
    end_of_run();
  }
  Fatal("Usage: serveur <hostname> <socket number>\n");
}
