// The binary protocol dispatcher, one source for both server builds. Every length or count a message
// carries is checked against the tables it indexes before it is used; a bad one is fatal.
#include "pelk/server/dispatcher.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pelk/algo/normal/NORMAL.h"
#include "pelk/runtime/allocator.h"
#include "pelk/runtime/files.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/monomial_common.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/string_or_file.h"
#include "pelk/runtime/timers.h"
#include "pelk/algo/hilbert/hilbert.h"
#include "pelk/server/actions.h"
#include "pelk/server/parser.h"
#include "pelk/server/protocol_replay.h"
#if PELK_VGF
#include "pelk/algo/fglm/classic.h"
#include "pelk/algo/ordering/staircase.h"
#include "pelk/runtime/VGF.h"
#else
#include "pelk/algo/lextri/GSL.h"
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#include "pelk/runtime/GFC.h"
#endif

namespace PELK_SERVER_NS {

// Verbosity of the Hilbert computation (set by its messages).
extern int verboselevel;

using L = Dispatch_list;
using LL = Dispatch_list_list;
using T = Poly;
using A = Poly_api;

L *memo_last_Groebner = nullptr;
LL *memo_last_triang_sets = nullptr;
sList_DMP__BigLexp__VGF *memo_lex_Groebner = nullptr;
BUS *Assistant = nullptr;

void kill_bus(BUS *channel) {
  if (channel != nullptr)
    channel->kill();
}

namespace {

// ---- the build's algorithms ------------------------------------------------------------------------

inline unsigned extra_leading() { return PELK_MONO(extra_nb_vars_); }
inline unsigned extra_trailing() { return PELK_MONO(extra_nb_end_vars_); }
inline unsigned variable_count() { return PELK_MONO(Nombre_variables_)(); }
inline char **variable_names() { return PELK_MONO(Liste_variables_); }
inline void set_drivers(unsigned n, unsigned m) { Drivers::set(n, m, 0); }
inline L *reduced_basis(L *l, int f1, int f2) { return Drivers::Groebner_d(l, f1, f2, Assistant); }
inline L *nonreduced_basis(L *l, int f1, int f2) { return Drivers::NRGroebner_d(l, f1, f2, Assistant); }
inline T *normal_form(T *p, L *B, Coef &u) { return PK_CAT(PELK_DMP(normalForm_NORMAL__), _d)(p, B, u); }
inline T *fast_normal_form(T *p, L *B) {
  Coef u{}, u2{};
  return PK_CAT(PELK_MC(fastnormalForm__), _d)(p, B, u, u2);
}

// ---- dispatcher state --------------------------------------------------------------------------------

L *memo_last_reduc_Groebner = nullptr;
L *memo_list_reduc = nullptr;
float memo_last_time_Groebner = 0;
T *last_pol = nullptr;
L *last_lpol = nullptr;
Coef last_pol_coef{};
String_or_File file_to_parse;

// Longest string item that is not a file name or a host.
constexpr unsigned max_text_item = 1u << 20;
constexpr unsigned max_path_item = PATH_MAX;

int &dimension() { return PK(dim_of_basis); }

// ---- argument readers --------------------------------------------------------------------------------

// Every argument a message announces must arrive: a peer that closes before it has not asked for
// anything that can be done.
Messages word(BUS &bus) { return bus.next_word("the arguments of a message"); }

int integer(BUS &bus) {
  int v;
  bus >> v;
  return v;
}

// A list whose opening word the dispatcher reads itself.
L *list(BUS &bus) {
  word(bus);
  return A::read_List_(bus);
}

T *polynomial(BUS &bus) { return A::read_(bus, word(bus)); }

// A file name or host (freed by the caller).
char *path_item(BUS &bus) { return bus.parse_Atome(MSG_PELK_UNKNOWN, max_path_item); }

// ---- reply helpers ---------------------------------------------------------------------------------

float elapsed_with_aux(float start) {
  const float t = delay() - start + aux_cpu;
  aux_cpu = 0;
  return t;
}

L *monic(L *l) {
  for (L *c = l; c != nullptr; c = c->next)
    c->poly = A::hMonic_(c->poly);
  return l;
}

void homogenise_when_asked(L *&l) {
  if (want_homog_before_compute)
    l = homog_d(l, variable_count() - 1);
}

// The Gröbner computation of a protocol mode; the result becomes the current basis.
void compute_basis(L *l, int mode) {
  const bool reduced = mode < 128;
  if (!reduced)
    mode -= 128;
  const int f1 = mode == 2, f2 = mode == 1;
  memo_last_Groebner = reduced ? reduced_basis(l, f1, f2) : nonreduced_basis(l, f1, f2);
}

// The Lib printer on the standard output (port < 1) or on a new socket channel left open.
void choose_lib(BUS &bus) {
  char *host = path_item(bus);
  const int port = integer(bus);
  if (port < 1)
    Lib.stream = stdout;
  else
    Lib.stream = (new BUS(port, host))->wsocket_file();
  std::free(host);
}

// The list in protocol form into the file at path.
void save_binary(const char *path, L *l, Boolean homog) {
  const int fd = open_private_output(path);
  if (fd < 0)
    return;
  BUS file(fd);
  A::out_protocol_List_(file, l, homog);
  file.kill();
}

// The list by the Fortran printer into the file at path, then a newline.
template <class List> void save_text(const char *path, List *l) {
  const int fd = open_private_output(path);
  if (fd < 0)
    return;
  FILE *stream = fdopen(fd, "w");
  if (stream == nullptr) {
    close(fd);
    return;
  }
  Fortran_Print out(stream);
  out << l;
  std::fputs("\n", stream);
  std::fclose(stream);
}

// A text-file message: the path item, the verbose line with the path, the save.
template <class List> void save_text_message(BUS &bus, const char *verbose_line, List *l) {
  char *path = path_item(bus);
  if (want_verbose_remote)
    Output(verbose_line, path);
  save_text(path, l);
  std::free(path);
}

void verbose(const char *text) {
  if (want_verbose_remote)
    Output("%s", text);
}

#if !PELK_VGF
// A copy of the current basis without its zero polynomials, which add nothing to the ideal and which
// the orderings of the decomposition and of the rational form cannot compare.
L *nonzero_copy_of_basis() {
  L *r = nullptr;
  for (L *c = memo_last_Groebner; c != nullptr; c = c->next)
    if (c->poly != nullptr)
      r = A::cons_List_(A::copy_(c->poly), r);
  return A::reverse_List_(r);
}

// The decomposition takes its list apart; the current basis must stay whole for the messages after.
LL *decompose_current_basis() { return decomp_step1(nonzero_copy_of_basis()); }
#endif

void close_text_source() {
  if (file_to_parse.kind == 0 && file_to_parse.stream != nullptr)
    close_ouvrir(file_to_parse.stream);
  else if (file_to_parse.kind == 1)
    std::free(const_cast<char *>(file_to_parse.start));
  file_to_parse = String_or_File();
}

// Reduces p by the reduction list; a non-zero result is kept on memo_list_reduc.
T *reduce_and_keep(T *p, Coef &u) {
  T *r = normal_form(p, memo_last_reduc_Groebner, u);
  if (r != nullptr)
    memo_list_reduc = A::cons_List_(A::copy_(r), memo_list_reduc);
  return r;
}

// Writes the Hilbert reply or report of the current basis; returns dimension and degree.
void hilbert(int &dim, int &deg, BUS *reply) {
  univarpoly *reduced = nullptr, *numerator = nullptr;
  dim = 0;
  deg = 0;
  // No basis: no series either; the reply is the zero numerator.
  if (memo_last_Groebner != nullptr)
    numerator = PK(compute_Hilbert)(memo_last_Groebner, reduced, dim, deg);
  if (reply != nullptr)
    PK(out_Hilb_Poly)(*reply, reduced, dim, deg);
  // The reduced numerator may be the numerator itself.
  if (reduced != nullptr && reduced != numerator)
    PK(kill_all_Hilb_Poly)(reduced);
  if (numerator != nullptr)
    PK(kill_all_Hilb_Poly)(numerator);
}

void install_text_source(char *text, bool read_header) {
  // A string source is the dispatcher's own copy: once replaced nothing reads it any more. A file
  // source is left open, as the message asks.
  if (file_to_parse.kind == 1)
    std::free(const_cast<char *>(file_to_parse.start));
  file_to_parse = String_or_File(text);
  if (read_header)
    init_file_parse(file_to_parse);
}

// ---- the computing messages ----------------------------------------------------------------------------

// The codes a peer may send that this server takes and leaves without effect.
void nothing(BUS &, Messages) {}

// A prime below 65535 (the single-prime ring's bound). Only the single-prime build calls it.
[[maybe_unused]] bool usable_prime(uint32_t p) {
  if (p < 2 || p > 65534)
    return false;
  for (uint32_t d = 2; d * d <= p; ++d)
    if (p % d == 0)
      return false;
  return true;
}

void set_module(BUS &bus, Messages) {
  const Messages p = word(bus);
  if constexpr (multi_modular)
    set_vect_module_VGF(nullptr);
  // A modulus the ring cannot take is refused here, so that the peer gets the error word and the
  // previous prime stays, instead of the ring's fatal.
  else if (!usable_prime(static_cast<uint32_t>(p)) || set_module_GFC(static_cast<uint32_t>(p)) == 0)
    bus << MSG_PELK_SYSTEM_ERROR;
}

// MSG_PELK_set_nb_var, or MSG_PELK_set_nb_block which also gives the size of the first block.
void set_variable_count(BUS &bus, Messages m) {
  const bool blocks = m == MSG_PELK_set_nb_block;
  const unsigned n = static_cast<unsigned>(word(bus));
  const unsigned b = blocks ? static_cast<unsigned>(word(bus)) : 0;
  const unsigned e = extra_leading(), f = extra_trailing();
  if (n > block_capacity || uint64_t{e} + f + n > monomial_common::max_nb_var)
    Fatal("Number of variables out of range: %u (with %u extra) !\n", n, e + f);
  if (b > n)
    Fatal("Block of %u variables out of range: %u variables !\n", b, n);
  set_drivers(e + f + n, blocks ? e + b : 0);
}

void groebner(BUS &bus, Messages) {
  const int mode = integer(bus);
  L *l = list(bus);
  const float start = delay();
  compute_basis(l, mode);
  const float t = elapsed_with_aux(start);
  A::out_List_(bus, memo_last_Groebner);
  bus << t << dimension();
  bus.flush();
}

void normal_form_reply(BUS &bus, Messages) {
  T *p = polynomial(bus);
  const float start = delay();
  Coef u{};
  T *r = normal_form(p, memo_last_Groebner, u);
  A::out_(bus, r);
  bus << delay() - start;
  bus.flush();
  A::kill_all_(r);
}

#if PELK_VGF
// MSG_PELK_CHANGE replies the whole lexicographic basis, MSG_PELK_CHANGE_FIRST_POL its first
// polynomial.
void change_of_ordering(BUS &bus, Messages m) {
  const float start = delay();
  set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(variable_count(), 0, 0);
  if (m == MSG_PELK_CHANGE)
    out_List_DMP__BigLexp__VGF(bus, degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(memo_last_Groebner));
  else
    out_DMP__BigLexp__VGF(bus,
                          first_pol_degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(memo_last_Groebner));
  bus << delay() - start;
  bus.flush();
}
#else
void shape_form(BUS &bus, Messages) {
  const float start = delay();
  A::out_List_(bus, GSL_form(nonzero_copy_of_basis()));
  bus << delay() - start;
  bus.flush();
}

void triangular_sets(BUS &bus, Messages) {
  const float start = delay();
  memo_last_triang_sets = decompose_current_basis();
  // The time keeps the assistant's share, which stays for the next computation.
  const float t = delay() - start + aux_cpu;
  A::out_List_List_(bus, memo_last_triang_sets);
  bus << t << static_cast<int>(A::size_List_List_(memo_last_triang_sets));
  bus.flush();
}
#endif

// The message stands for a change of ordering that no build does under it: answering would pass the
// current basis off as changed.
[[noreturn]] void fglm_refused(BUS &, Messages) {
  Fatal("message %u (FGLM): no change of ordering is done by this message; nothing was computed\n",
        static_cast<unsigned>(MSG_PELK_FGLM));
}

void pretend_basis(BUS &bus, Messages) {
  memo_last_Groebner = monic(list(bus));
  dimension() = A::calculer_nb_solutions_(memo_last_Groebner);
  bus << dimension();
  bus.flush();
}

void fast_normal_form_reply(BUS &bus, Messages) {
  T *p = polynomial(bus);
  const float start = delay();
  T *r = fast_normal_form(p, memo_last_Groebner);
  const float t = delay() - start;
  A::out_(bus, r);
  bus << t;
  bus.flush();
  A::kill_all_(r);
}

void groebner_to_lib(BUS &bus, Messages) {
  char *host = path_item(bus);
  const int port = integer(bus);
  const int mode = integer(bus);
  L *l = list(bus);
  const float start = delay();
  compute_basis(l, mode);
  A::out_List_(bus, memo_last_Groebner);
  if (port < 1)
    Lib.stream = stdout;
  else
    Lib.stream = (new BUS(port, host))->wsocket_file();
  std::free(host);
  Preparation(memo_last_Groebner);
  std::fflush(Lib.stream);
  bus << elapsed_with_aux(start) << dimension();
  bus.flush();
}

// MSG_PELK_PGROEBNER2 prepares the current basis, MSG_PELK_LPGROEBNER the current triangular sets.
void current_to_lib(BUS &bus, Messages m) {
  const float start = delay();
  choose_lib(bus);
  if (m == MSG_PELK_PGROEBNER2)
    Preparation(memo_last_Groebner);
  else
    Preparation(memo_last_triang_sets);
  std::fflush(Lib.stream);
  bus << elapsed_with_aux(start);
  bus.flush();
}

void pretend_triangular_sets(BUS &bus, Messages) {
  word(bus);
  memo_last_triang_sets = A::read_List_List_(bus);
  for (LL *c = memo_last_triang_sets; c != nullptr; c = c->next)
    monic(c->list);
  Pretty << "Pretend triangular sets arg: -> " << memo_last_triang_sets << "\n";
  bus << static_cast<int>(A::size_List_List_(memo_last_triang_sets));
  bus.flush();
}

void hilbert_reply(BUS &bus, Messages) {
  const float start = delay();
  verboselevel = integer(bus);
  int dim, deg;
  hilbert(dim, deg, &bus);
  bus << delay() - start;
  bus.flush();
}

void cyclic(BUS &bus, Messages) {
  const int n = static_cast<int>(word(bus));
  if (n < 1 || static_cast<unsigned>(n) > variable_count())
    Fatal("Cyclic system of %d variables out of range: %u variables !\n", n, variable_count());
  A::out_List_(bus, A::cyclic_List_(n, 0));
  bus.flush();
  aux_cpu = 0;
}

void loopback(BUS &bus, Messages) {
  if (word(bus) == MSG_PELK_SYNC) {
    bus << MSG_PELK_SYNC;
    bus.flush();
  }
}

void set_vector(BUS &bus, Messages) {
  const unsigned k = static_cast<unsigned>(word(bus));
  if (k < 1 || uint64_t{k} + want_offset_primes > 20000)
    Fatal("Number of primes out of range: %u at offset %u !\n", k, want_offset_primes);
  if constexpr (multi_modular)
    set_VGF(k);
  for (unsigned i = 0; i < k; ++i)
    word(bus);
}

// The code that sets the pipe modes has no name in the code table.
constexpr Messages pipe_modes_code = static_cast<Messages>(191);

void pipe_modes(BUS &bus, Messages) {
  word(bus);
  const Messages w = word(bus);
  want_quiet = want_pipe = want_fortran = 1;
  want_pipe2 = w != 0;
}

// ---- the remote-control family -------------------------------------------------------------------------

void remote_groebner(BUS &bus, Messages) {
  const int mode = integer(bus);
  if (want_verbose_remote)
    Output("Calcul de la base de groebner debug=%d\n", mode);
  L *l = list(bus);
  homogenise_when_asked(l);
  const float start = delay();
  compute_basis(l, mode);
  memo_last_time_Groebner = elapsed_with_aux(start);
}

void remote_normal_form(BUS &bus, Messages) {
  T *p = polynomial(bus);
  const int d0 = totalDegree(p);
  verbose("Forme normale d'un polynome par Liste Reduction\n");
  const float start = delay();
  Coef u{};
  T *r = reduce_and_keep(p, u);
  const int d1 = totalDegree(r);
  Output(r != nullptr ? "<>" : "=");
  Output(" 0 (deg %u -> deg %u)\n", d0, d1);
  Output("Time %2f sec\n", delay() - start);
  A::kill_all_(r);
}

[[noreturn]] void remote_quit(BUS &, Messages) {
  verbose("exit du programme !\n");
  std::exit(0);
}

void recompute(BUS &bus, Messages) {
  if (want_verbose_remote)
    Output("Ajoute a la base de groebner courrante la Liste Reduction %s et recalcule une base de Groebner\n",
           want_homog_before_compute ? "homogene" : "");
  const int mode = integer(bus);
  Output("Add %u polynoms\n", A::size_List_(memo_list_reduc));
  homogenise_when_asked(memo_list_reduc);
  L *all = A::append_List_(memo_last_Groebner, memo_list_reduc);
  memo_list_reduc = nullptr;
  const float start = delay();
  compute_basis(all, mode);
  const float t = elapsed_with_aux(start);
  Output("Time %.2f sec, dim = %d\n", t, dimension());
}

// MSG_PELK_RMT_SAVE, or MSG_PELK_RMT_SAVE_HOMOG which saves in homogeneous mode.
void save_basis(BUS &bus, Messages m) {
  const bool homog = m == MSG_PELK_RMT_SAVE_HOMOG;
  if (!homog)
    verbose("Sauver la dernier base de Groebner dans un fichier binaire\n");
  char *path = path_item(bus);
  if (homog && want_verbose_remote)
    Output("Sauver dans fichier binaire %s la base de Groebner (mode homog)\n", path);
  save_binary(path, memo_last_Groebner, homog);
  std::free(path);
}

void remote_hilbert(BUS &bus, Messages) {
  verbose("Calcul de la fonction de Hilbert de la derniere base calculee\n");
  verboselevel = integer(bus);
  const float start = delay();
  int dim, deg;
  hilbert(dim, deg, nullptr);
  Output("Hilbert time %.2f sec dim= %d deg= %d \n", delay() - start, dim, deg);
}

void load(BUS &bus, Messages) {
  verbose("parse le fichier: ");
  char *path = path_item(bus);
  RBUS file(path);
  Output("Load %s file\n", path);
  std::free(path);
  replay_protocol(file);
  file.kill();
}

void load_basis(BUS &bus, Messages) {
  char *path = path_item(bus);
  RBUS file(path);
  Output("Load gbasis from %s file\n", path);
  std::free(path);
  L *l = list(file);
  Output("%u polynomes in memory\n", A::size_List_(l));
  memo_last_Groebner = monic(l);
  dimension() = A::calculer_nb_solutions_(memo_last_Groebner);
  Output("Dim of basis = %d\n", dimension());
  file.kill();
}

void open_text_file(BUS &bus, Messages) {
  verbose("Le fichier texte suivant est prepare pour la lecture (lecture des variables)\n");
  char *path = path_item(bus);
  FILE *in = ouvrir(path, "r");
  file_to_parse = String_or_File(in);
  Output("Open %s as a parse file\n", path);
  std::free(path);
  if (in != nullptr)
    init_file_parse(file_to_parse);
}

void read_list_from_file(BUS &, Messages) {
  verbose("Lit dans le fichier texte une liste de  polynomes\n");
  last_lpol = PELK_DMP(parse_List_)(file_to_parse);
  if (want_verbose_remote)
    Output("%d polynomes dans la liste\n", A::size_List_(last_lpol));
}

void normal_form_of_last(BUS &, Messages) {
  const float start = delay();
  verbose("Forme normale du dernier polynome par Liste Reduction\n");
  last_pol = reduce_and_keep(last_pol, last_pol_coef);
  memo_last_time_Groebner = delay() - start;
}

void pretend_last_is_basis(BUS &, Messages) {
  const float start = delay();
  verbose("La derniere liste de polynomes est transformee en base de Groebner sans verification\n");
  last_lpol = monic(A::trier_List_(last_lpol, A::comp_List_));
  memo_last_Groebner = last_lpol;
  dimension() = A::calculer_nb_solutions_(memo_last_Groebner);
  memo_last_time_Groebner = delay() - start;
}

void basis_of_last(BUS &, Messages) {
  verbose("Calcule la base de Groebner de la derniere liste de polynomes\n");
  homogenise_when_asked(last_lpol);
  const float start = delay();
  compute_basis(last_lpol, 0);
  last_lpol = memo_last_Groebner;
  memo_last_time_Groebner = elapsed_with_aux(start);
}

void map_normal_form_of_last(BUS &, Messages) {
  const float start = delay();
  verbose("Map normalform(.,Liste Reduction) sur la derniere liste\n");
  for (L *c = last_lpol; c != nullptr; c = c->next) {
    Coef u{};
    T *r = reduce_and_keep(c->poly, u);
    c->poly = nullptr;
    Output(r != nullptr ? "+" : "*");
    A::kill_all_(r);
  }
  Output("Time %2f sec\n", delay() - start);
  last_lpol = nullptr;
}

void toggle_verbose(BUS &, Messages) {
  if (want_verbose_remote)
    Output("verbose est maintenant off\n");
  else
    Output("verbose est maintenant on\n");
  want_verbose_remote = !want_verbose_remote;
}

#if PELK_VGF
void remote_change(BUS &, Messages) {
  verbose("Algorithme FGLM a partir de la derniere base !\n");
  set_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(variable_count(), 0, 0);
  const float start = delay();
  memo_lex_Groebner = degre_to_lexico_ORDERING__DMP__BigDexp__VGF__DMP__BigLexp__VGF(memo_last_Groebner);
  Output("Time %.2f sec\n", delay() - start);
}

void send_lex_basis(BUS &bus, Messages) {
  out_List_DMP__BigLexp__VGF(bus, memo_lex_Groebner);
  bus << memo_last_time_Groebner << dimension();
  bus.flush();
}
#else
void remote_triangular_sets(BUS &, Messages) {
  const float start = delay();
  memo_last_triang_sets = decompose_current_basis();
  memo_last_time_Groebner = delay() - start;
}

void send_triangular_sets(BUS &bus, Messages) {
  A::out_List_List_(bus, memo_last_triang_sets);
  bus << memo_last_time_Groebner;
  bus.flush();
}
#endif

void send_basis(BUS &bus, Messages) {
  A::out_List_(bus, memo_last_Groebner);
  bus << memo_last_time_Groebner << dimension();
  bus.flush();
}

// MSG_PELK_RMT_OPEN_FILE_STRING reads the variables' header of the text; the reopening does not.
void open_text_string(BUS &bus, Messages m) {
  const bool fresh = m == MSG_PELK_RMT_OPEN_FILE_STRING;
  char *text = bus.parse_Atome(MSG_PELK_UNKNOWN, max_text_item);
  if (want_verbose_remote)
    Output(fresh ? "Ouverture d'une string en lecture de longueur(%u)\n"
                 : "Reouverture d'une string en lecture de longueur(%u)\n",
           static_cast<unsigned>(std::strlen(text)));
  // The string is the source's own copy: it is freed when the source is closed.
  install_text_source(text, fresh);
}

void send_last_polynomial(BUS &bus, Messages) {
  A::out_(bus, last_pol);
  bus << memo_last_time_Groebner;
  bus.flush();
  A::kill_all_(last_pol);
  last_pol = nullptr;
}

void send_variables(BUS &bus, Messages) {
  const unsigned k = current_id_vars[0];
  bus << static_cast<Messages>(k);
  for (unsigned i = 0; i < k; ++i)
    bus.out_Atome(variable_names()[i], 0);
  bus.flush();
}

void list_variables(BUS &bus, Messages) {
  const unsigned total = variable_count(), extras = extra_leading() + extra_trailing();
  const unsigned n = total > extras ? total - extras : 0;
  if (current_id_vars[0] + n + current_memo_lvar > block_capacity)
    Fatal("Too many variable names: %u more in a table of %u\n", n + current_memo_lvar, block_capacity);
  // The table keeps its own copy of each name.
  for (unsigned i = 0; i < n; ++i) {
    char *name = bus.parse_Atome(MSG_PELK_UNKNOWN, max_path_item);
    add_variable(name, 0);
    std::free(name);
  }
  for (unsigned i = 0; i < current_memo_lvar; ++i)
    add_variable(memo_lvar[i], 0);
}

// ---- the table of messages -----------------------------------------------------------------------------

#if PELK_VGF
#define PELK_MULTI_MODULAR_ONLY(f) f
#else
#define PELK_MULTI_MODULAR_ONLY(f) nullptr
#endif

// One message of the protocol: its code, the builds that have it and its handler, which reads the
// message's arguments from bus and writes its reply there. m is the code, for handlers that serve
// several.
struct Message_row {
  Messages code;
  Builds builds;
  void (*run)(BUS &bus, Messages m);
};

// A new message is one row here, in code order; a code absent from this build's rows is unknown.
constexpr Message_row message_rows[] = {
    {MSG_PELK_QUIT, both_builds, nothing},
    {MSG_PELK_Begin, both_builds, [](BUS &bus, Messages) { memo_last_Groebner = A::read_List_(bus); }},
    {MSG_PELK_set_module, both_builds, set_module},
    {MSG_PELK_GF, both_builds, [](BUS &bus, Messages) { word(bus); }},
    {MSG_PELK_GDMP, both_builds, nothing},
    {MSG_PELK_set_nb_var, both_builds, set_variable_count},
    {MSG_PELK_LAST_GDMP, both_builds, nothing},
    {MSG_PELK_GROEBNER, both_builds, groebner},
    {MSG_PELK_slave, both_builds,
     [](BUS &bus, Messages) {
       word(bus);
       want_slave = 1;
     }},
    {MSG_PELK_NORMAL_FORM, both_builds, normal_form_reply},
    {MSG_PELK_CHANGE, multi_modular_build, PELK_MULTI_MODULAR_ONLY(change_of_ordering)},
    {MSG_PELK_INDEX, both_builds, nothing},
    {MSG_PELK_COMPUTE_SYZ, both_builds, nothing},
    {MSG_PELK_BASE, both_builds, nothing},
    {MSG_PELK_SET_INT, both_builds, nothing},
    {MSG_PELK_PRETEND_GBASIS, both_builds, pretend_basis},
    {MSG_PELK_FAST_NORMAL_FORM, both_builds, fast_normal_form_reply},
    {MSG_PELK_NO_COMPUTE_NB_SOL, both_builds, [](BUS &, Messages) { want_compute_nb_sol = 0; }},
    {MSG_PELK_COMPUTE_NB_SOL, both_builds, [](BUS &, Messages) { want_compute_nb_sol = 1; }},
    {MSG_PELK_PGROEBNER, both_builds, groebner_to_lib},
    {MSG_PELK_PGROEBNER2, both_builds, current_to_lib},
    // The multi-modular build has no shape form: it takes the message without a reply.
    {MSG_PELK_GSL, multi_modular_build, nothing},
    {MSG_PELK_GSL, single_prime_build, PELK_SINGLE_PRIME_ONLY(shape_form)},
    {MSG_PELK_LEXTRI, single_prime_build, PELK_SINGLE_PRIME_ONLY(triangular_sets)},
    {MSG_PELK_FGLM, both_builds, fglm_refused},
    {MSG_PELK_set_nb_block, both_builds, set_variable_count},
    {MSG_PELK_LPGROEBNER, both_builds, current_to_lib},
    {MSG_PELK_PRETEND_TRIANGSETS, both_builds, pretend_triangular_sets},
    {MSG_PELK_FN_HILBERT, both_builds, hilbert_reply},
    {MSG_PELK_NEED_SORT, both_builds, nothing},
    {MSG_PELK_RMT_GROEBNER, both_builds, remote_groebner},
    {MSG_PELK_RMT_NORMAL_FORM, both_builds, remote_normal_form},
    {MSG_PELK_RMT_QUIT, both_builds, remote_quit},
    {MSG_PELK_RMT_RECOMPUTE, both_builds, recompute},
    {MSG_PELK_RMT_SAVE, both_builds, save_basis},
    {MSG_PELK_RMT_HILBERT, both_builds, remote_hilbert},
    {MSG_PELK_RMT_DEHOMOG, both_builds,
     [](BUS &, Messages) {
       verbose("Desomogeneise la derniere base de groebner\n");
       memo_last_Groebner = de_homog_d(memo_last_Groebner, variable_count() - 1);
     }},
    {MSG_PELK_RMT_HOMOG, both_builds,
     [](BUS &, Messages) {
       verbose("Flag a homogeneiser <- TRUE\n");
       want_homog_before_compute = 1;
     }},
    {MSG_PELK_RMT_LOAD, both_builds, load},
    {MSG_PELK_RMT_PRETEND_GBASIS, both_builds,
     [](BUS &bus, Messages) {
       verbose("Lire sur le bus une liste de polynomes et on admet que c'est une base de Groebner\n");
       memo_last_Groebner = monic(list(bus));
       dimension() = A::calculer_nb_solutions_(memo_last_Groebner);
     }},
    {MSG_PELK_RMT_LOAD_GBASIS, both_builds, load_basis},
    {MSG_PELK_RMT_USE_AS_REDUC, both_builds,
     [](BUS &, Messages) {
       verbose("Liste Reduction <- Derniere base de groebner\n");
       memo_last_reduc_Groebner = memo_last_Groebner;
     }},
    {MSG_PELK_RMT_REVERSE_REDUC, both_builds,
     [](BUS &, Messages) {
       verbose("Liste Reduction <- reverse(Liste reduction)\n");
       memo_last_reduc_Groebner = A::reverse_List_(memo_last_reduc_Groebner);
     }},
    {MSG_PELK_RMT_SAVE_HOMOG, both_builds, save_basis},
    {MSG_PELK_RMT_OPEN_FILE, both_builds, open_text_file},
    {MSG_PELK_RMT_READ_POLY_FROM_FILE, both_builds,
     [](BUS &, Messages) {
       verbose("Lit dans le fichier texte un polynome\n");
       last_pol = PELK_DMP(parse_)(file_to_parse);
     }},
    {MSG_PELK_RMT_READ_LIST_POLY_FROM_FILE, both_builds, read_list_from_file},
    {MSG_PELK_RMT_CLOSE_FILE, both_builds,
     [](BUS &, Messages) {
       verbose("Fermeture du fichier de lecture\n");
       close_text_source();
     }},
    {MSG_PELK_RMT_NORMAL_FORM_LAST, both_builds, normal_form_of_last},
    {MSG_PELK_RMT_PRETEND_GBASIS_LAST, both_builds, pretend_last_is_basis},
    {MSG_PELK_RMT_SEE_LAST, both_builds,
     [](BUS &, Messages) {
       verbose("Affichage sous forme fortran de la derniere liste et du dernier polynome\n");
       Fortran << "last pol " << last_pol << "\n" << "last lpol " << last_lpol << "\n";
     }},
    {MSG_PELK_RMT_COMPUTE_GBASIS_LAST, both_builds, basis_of_last},
    {MSG_PELK_RMT_SAVE_TXT_REDUC, both_builds,
     [](BUS &bus, Messages) {
       save_text_message(bus, "Affichage fortran dans fichier %s de Liste Reduction\n", memo_list_reduc);
     }},
    {MSG_PELK_RMT_MAP_NORMAL_FORM_LAST, both_builds, map_normal_form_of_last},
    {MSG_PELK_RMT_SAVE_TXT_GBASIS, both_builds,
     [](BUS &bus, Messages) {
       save_text_message(bus, "Affichage fortran dans fichier %s de la derniere base de Groebner\n",
                         memo_last_Groebner);
     }},
    {MSG_PELK_RMT_SORT_LAST, both_builds,
     [](BUS &, Messages) {
       verbose("Trier la derniere liste de polynomes\n");
       last_lpol = A::trier_List_(last_lpol, A::comp_List_);
     }},
    {MSG_PELK_RMT_VERBOSE, both_builds, toggle_verbose},
    {MSG_PELK_RMT_MAP_FGLM_NORMAL_FORM_LAST, both_builds, nothing},
    {MSG_PELK_CHANGE_FIRST_POL, multi_modular_build, PELK_MULTI_MODULAR_ONLY(change_of_ordering)},
    {MSG_PELK_RMT_SAVE_TXT_LEX, multi_modular_build,
     PELK_MULTI_MODULAR_ONLY([](BUS &bus, Messages) {
       save_text_message(bus, "Affichage fortran dans fichier %s de la derniere base lex (FGLM)\n",
                         memo_lex_Groebner);
     })},
    {MSG_PELK_RMT_CHANGE, multi_modular_build, PELK_MULTI_MODULAR_ONLY(remote_change)},
    {MSG_PELK_RMT_LEXTRI, single_prime_build, PELK_SINGLE_PRIME_ONLY(remote_triangular_sets)},
    {MSG_PELK_RMT_SAVE_TXT_LEXTRI, single_prime_build,
     PELK_SINGLE_PRIME_ONLY([](BUS &bus, Messages) {
       save_text_message(bus, "Affichage fortran dans fichier %s des derniers ensembles triangulaires\n",
                         memo_last_triang_sets);
     })},
    {MSG_PELK_RMT_SEND_GBASIS, both_builds, send_basis},
    {MSG_PELK_RMT_OPEN_FILE_STRING, both_builds, open_text_string},
    {MSG_PELK_RMT_REOPEN_FILE_STRING, both_builds, open_text_string},
    {MSG_PELK_RMT_SEND_LAST_POL, both_builds, send_last_polynomial},
    {MSG_PELK_RMT_SEND_DIMENSION, both_builds,
     [](BUS &bus, Messages) {
       bus << dimension();
       bus.flush();
     }},
    {MSG_PELK_CYCLIC, both_builds, cyclic},
    {MSG_PELK_LOOPBACK, both_builds, loopback},
    {MSG_PELK_RMT_SEND_VARIABLES, both_builds, send_variables},
    {MSG_PELK_RMT_SEND_LAST_LPOL, both_builds,
     [](BUS &bus, Messages) {
       A::out_List_(bus, last_lpol);
       bus.flush();
     }},
    {MSG_PELK_QUIET, both_builds, [](BUS &, Messages) { want_quiet = 1; }},
    {MSG_PELK_RMT_LIST_VARIABLES, both_builds, list_variables},
    {MSG_PELK_set_vect, both_builds, set_vector},
    {MSG_PELK_RMT_SEND_GLBASIS, multi_modular_build, PELK_MULTI_MODULAR_ONLY(send_lex_basis)},
    {MSG_PELK_RMT_SEND_TRIANG, single_prime_build, PELK_SINGLE_PRIME_ONLY(send_triangular_sets)},
    {pipe_modes_code, both_builds, pipe_modes},
};
#undef PELK_MULTI_MODULAR_ONLY

constexpr bool in_code_order() {
  for (std::size_t i = 1; i < std::size(message_rows); ++i)
    if (message_rows[i].code < message_rows[i - 1].code)
      return false;
  return true;
}
static_assert(in_code_order(), "the rows of the messages are kept in code order");

// The largest code of the table is its last.
constexpr std::size_t code_count = static_cast<std::size_t>(message_rows[std::size(message_rows) - 1].code) + 1;

// The row of code m in this build, or null.
const Message_row *find_message(Messages m) {
  // Indexed by code, built once; a code has at most one row per build.
  static const std::array<const Message_row *, code_count> by_code = [] {
    std::array<const Message_row *, code_count> index{};
    for (const Message_row &row : message_rows)
      if ((row.builds & this_build) != 0) {
        assert(index[row.code] == nullptr && row.run != nullptr);
        index[row.code] = &row;
      }
    return index;
  }();
  const auto code = static_cast<std::size_t>(m);
  return m >= 0 && code < code_count ? by_code[code] : nullptr;
}

// In a file an unknown code means damage, and what follows it cannot be told apart from noise.
void unknown(const BUS &bus, Messages m) {
  if (bus.is_file)
    Fatal("unknown message %u at offset %lld of the file\n", static_cast<unsigned>(m), bus.in_offset() - 4);
  Pretty << "unknown msg " << static_cast<unsigned>(m) << " " << C__debugMessages(m) << "\n";
}

void execute(BUS &bus, Messages m) {
  if (const Message_row *row = find_message(m))
    row->run(bus, m);
  else
    unknown(bus, m);
}

} // namespace

long PK(parse)(BUS &channel, Messages &out, Messages m) {
  if (m == MSG_PELK_UNKNOWN)
    channel >> m;
  out = m;
  execute(channel, m);
  return 0;
}

void out_ring_setup(BUS &channel) {
  if constexpr (multi_modular) {
    // The server installs its default primes for a count; the primes follow for the reader's eye.
    channel << MSG_PELK_set_vect << static_cast<Messages>(size_of_vectors);
    for (uint32_t i = 0; i < size_of_vectors; ++i)
      channel << static_cast<Messages>(VGF::_prime[i]);
  } else {
    channel << MSG_PELK_set_module << static_cast<Messages>(prime_GFC());
  }
  const unsigned e = extra_leading(), extras = e + extra_trailing(), total = variable_count();
  const unsigned n = total > extras ? total - extras : 0;
  if constexpr (multi_modular) {
    channel << MSG_PELK_set_nb_var << static_cast<Messages>(n);
  } else {
    const unsigned first = nb_first_block_DRLDRL();
    channel << MSG_PELK_set_nb_block << static_cast<Messages>(n)
            << static_cast<Messages>(first > e ? first - e : 0);
  }
  // Names go only when every variable has one: the message reads exactly n of them.
  for (unsigned i = 0; i < n; ++i)
    if (variable_names()[e + i] == nullptr)
      return;
  channel << MSG_PELK_RMT_LIST_VARIABLES;
  for (unsigned i = 0; i < n; ++i)
    channel.out_Atome(variable_names()[e + i], 0);
}

void replay_protocol(BUS &channel) {
  for (Messages m = MSG_PELK_UNKNOWN; m != MSG_PELK_QUIT;)
    PK(parse)(channel, m, MSG_PELK_UNKNOWN);
}

Poly_list *replayed_basis(RBUS &file) {
  replay_protocol(file);
  // A file cut between two messages, or followed by more, would replay as some other input.
  require_closing(file);
  require_file_end(file);
  return memo_last_Groebner;
}

void require_closing(const BUS &channel) {
  if (channel.is_file && channel.ended)
    Fatal("the file ends before its closing message\n");
}

void require_file_end(BUS &channel) {
  if (channel.is_file && !channel.at_end())
    Fatal("data after the closing message at offset %lld of the file\n", channel.in_offset());
}

void forget_dispatcher_state() {
  memo_last_Groebner = nullptr;
  memo_last_triang_sets = nullptr;
  memo_lex_Groebner = nullptr;
  memo_last_reduc_Groebner = memo_list_reduc = last_lpol = nullptr;
  last_pol = nullptr;
  close_text_source();
}

} // namespace PELK_SERVER_NS
