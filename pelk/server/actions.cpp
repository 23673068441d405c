// The input types whose actions call the algorithm packages: the cyclic-orbit maps, ideal
// intersection and quotient, the scaling analysis, normal forms, the real-root count, square-free
// forms, the shape form, the periphery computations and, in the single-prime build, the triangular
// decompositions.
#include "pelk/server/actions.h"

#include <cstring>
#include <iterator>

#include "pelk/algo/lextri/GSL.h"
#include "pelk/algo/periphery/PERIPH.h"
#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/runtime/printers.h"
#include "pelk/runtime/timers.h"
#include "pelk/server/dispatcher.h"
#include "pelk/server/flags.h"
#include "pelk/server/lexer.h"
#include "pelk/server/build_face.h"
#if !PELK_VGF
#include "pelk/algo/lextri/LEXTRI__DMP__DRLDRL__GFC.h"
#endif

namespace PELK_SERVER_NS {
namespace {

using List = Poly_list;

// Thin wrapper that fixes which driver is used. The remainder is returned and its multiplier comes
// back through mult, so callers that print multipliers read mult only after the call.
Poly *normal_form(Poly *p, List *by, Coef &mult) { return Drivers::Links::GC_normalForm(p, by, mult); }

// The polynomial at position i (from 0) of l; none past its end.
Poly *nth(List *l, unsigned i) {
  // Stops early when the list runs out: with i = 2 on a list of two nodes, two steps leave l null
  // and the result is null.
  for (; i > 0 && l != nullptr; --i)
    l = l->next;
  return l != nullptr ? l->poly : nullptr;
}
// An action that takes the first k polynomials refuses a shorter list instead of reading past it.
void need(List *l, unsigned k, int type) {
  // Must run before an action dereferences l or its successors. With k = 3, a list of exactly
  // three passes, and l->next->next->next is then null, which stands for an empty remainder of the
  // list.
  if (Poly_api::size_List_(l) < k)
    Fatal("Type %c of file needs at least %u polynomial(s)\n", type, k);
}

// ---- 'C' ---------------------------------------------------------------------------------------------

[[noreturn]] void orbit_map(List *l) {
  want_to_save = 1;
  List *r = nullptr;
  for (List *c = l; c != nullptr; c = c->next) {
    // The canonical form wins over the orbit form when both flags are set, and the compact form is
    // the default. A file that names type C itself, with none of these flags, therefore gets the
    // compact form.
    Poly *p = want_map_canonic ? Poly_api::canonic_(c->poly)
              : want_map_orbit ? Poly_api::orbit_(c->poly)
                               : Poly_api::compact__d(c->poly);
    // Consing at the front reverses the order: inputs p1, p2, p3 give the images of p3, p2, p1.
    r = Poly_api::cons_List_(p, r);
  }
  pipe_header_named("Compact");
  print_list(nullptr, r);
  end_of_run();
}

// ---- 'I' ---------------------------------------------------------------------------------------------

[[noreturn]] void intersection(List *l, String_or_File &src) {
  want_to_save = 1;
  pipe_header_named("GB");
  // The second list follows the first in the same text source, so it is parsed here, where src
  // already stands after l.
  List *l2 = PELK_DMP(parse_List_)(src);
  // The quotient flag only selects the operation within this action. What turns a 'b' file into
  // 'I' is want_intersect, the single flag in that row of the table.
  List *r = want_quotient ? Drivers::quotient_dd(l, l2, Assistant) : Drivers::intersect_dd(l, l2, Assistant);
  Fortran << r << "\n";
  end_of_run();
}

// ---- 'L' ---------------------------------------------------------------------------------------------

[[noreturn]] void log_analysis(List *l) {
  want_to_save = 1;
  Poly_api::analyse_system(Drivers::linear_Groebner_d(Poly_api::log_List_(l)));
  // A negative dimension is what decomposition_after_basis and decomposition_tail read as "not
  // zero-dimensional".
  PK(dim_of_basis) = -1;
  // Measured from the end of reading the input, so it covers the logarithm list, its linear basis
  // and the analysis together.
  Output("#C Serveur: %.2f sec\n", delay() - t_start);
  end_of_run();
}

// ---- 'M' ---------------------------------------------------------------------------------------------

// The reducers made monic in place.
void make_monic(List *d) {
  for (List *c = d; c != nullptr; c = c->next)
    c->poly = Poly_api::hMonic_(c->poly);
}

// With the exact-quotient mode, the quotients of the exact divisions only, the last first; otherwise
// each remainder followed by its quotient, in input order.
List *remainders_and_quotients(List *l, List *d) {
  // The exact-quotient mode builds a new list from empty. The other mode splices quotients into l
  // itself, so its head is already the result.
  List *r = want_exquo ? nullptr : l;
  for (List *c = l; c != nullptr; c = c->next) {
    Coef mult;
    Poly *q = nullptr;
    Poly *rest = Drivers::GC_byNormalForm_d(c->poly, d, mult, q);
    if (want_exquo) {
      // A null remainder means that the division was exact. For an inexact one the quotient is
      // dropped and nothing marks its place.
      if (rest == nullptr)
        r = Poly_api::cons_List_(q, r);
      continue;
    }
    c->poly = rest;
    // The quotient is linked right behind its remainder, and the extra step moves onto it so that
    // the loop's own step reaches the next input. [p1, p2] becomes [r1, q1, r2, q2]; without that
    // step q1 would be divided in its turn and p2 would never be reached. A zero remainder keeps
    // its place as a null polynomial.
    c->next = Poly_api::cons_List_(q, c->next);
    c = c->next;
  }
  return r;
}

// "[r1,m1 , r2,m2 , ...]" with the multiplier of each normal form; "0,0" for a zero one.
void pseudo_normal_forms(List *l, List *d) {
  Fortran << "[";
  for (List *c = l; c != nullptr; c = c->next) {
    if (c != l)
      Fortran << " , ";
    Coef mult;
    Poly *r = normal_form(c->poly, d, mult);
    if (r != nullptr)
      Fortran << r << "," << mult;
    else
      Fortran << "0,0";
  }
  Fortran << "]" << end_of_math << "\n";
}

// The monic normal forms that are not zero, in input order.
List *monic_normal_forms(List *l, List *d) {
  // A dummy node on the stack lets the first kept node be linked like the later ones, and leaves a
  // null result when none is kept.
  List head;
  List *tail = &head;
  for (List *c = l; c != nullptr; c = c->next) {
    Coef mult;
    // Reuses the input nodes: each polynomial is overwritten by its normal form, so the caller's
    // list no longer holds the inputs afterwards.
    c->poly = Poly_api::hMonic_(normal_form(c->poly, d, mult));
    if (c->poly != nullptr)
      tail = tail->next = c;
  }
  // The last kept node may still point at a dropped one. If p3 of [p1, p2, p3] reduces to zero,
  // tail is p2 and p2->next is still p3, so the chain has to be cut here.
  tail->next = nullptr;
  return head.next;
}

// Chooses which list is reduced and which one reduces, makes the reducers monic, then prints in
// one of three forms. want_by_product is tested before want_pseudonormalf, so it wins when both
// are set.
[[noreturn]] void normal_forms(List *l, String_or_File &src) {
  want_to_save = 1;
  // pipe_header stops before the properties text, so this action writes that line itself, and only
  // when a header was written.
  if (pipe_header()) {
    Output("#properties [NONE]\n");
    Output("\n#%s\n", message_Norq);
  }
  List *d;
  if (poly_are_on_command_line != nullptr) {
    // The roles depend on the mode. With exact quotients the command line gives the divisors and
    // the file's list is divided; otherwise the file's list holds the reducers and the
    // command-line polynomials are reduced. In both cases src is not read further.
    if (want_exquo) {
      d = PELK_DMP(import_List_)(poly_are_on_command_line);
    } else {
      d = l;
      l = PELK_DMP(import_List_)(poly_are_on_command_line);
    }
  } else {
    d = PELK_DMP(parse_List_)(src);
  }
  // Done after the roles are settled, so that the reducers are monic whichever source they came
  // from.
  make_monic(d);
  List *r;
  if (want_by_product) {
    r = remainders_and_quotients(l, d);
  } else if (want_pseudonormalf) {
    pseudo_normal_forms(l, d);
    // Does not return, so r is never read unset below.
    end_of_run();
  } else {
    r = monic_normal_forms(l, d);
  }
  Fortran << r << end_of_math << "\n";
  end_of_run();
}

// ---- 'R', 'S', 'U' -------------------------------------------------------------------------------------

[[noreturn]] void real_roots(List *l) {
  want_to_save = 1;
  need(l, 1, 'R');
  // Only the first polynomial is counted; later ones in the list are ignored.
  const unsigned count = Poly_api::uspensky(l->poly);
  if (!want_pipe2)
    Output("# %u real root(s)\n", count);
  end_of_run();
}

[[noreturn]] void square_free(List *l) {
  want_to_save = 1;
  need(l, 1, 'S');
  // The decomposition form replaces the whole list by one polynomial, or by an empty list when
  // sqfr_ gives null.
  if (want_squarefreedecompform) {
    Poly *s = Poly_api::sqfr_(l->poly);
    l = s != nullptr ? Poly_api::cons_List_(s, nullptr) : nullptr;
  } else {
    // Only the head changes; further polynomials stay in l and are printed as they were read.
    l->poly = Poly_api::sqfr_radical_(l->poly);
  }
  pipe_header_named("GB");
  print_list(nullptr, l);
  end_of_run();
}

[[noreturn]] void shape_form(List *l) {
  want_to_save = 1;
  List *r = GSL_unform(l);
  pipe_header_named("GB");
  print_list(nullptr, r);
  end_of_run();
}

// ---- 'V', 'W', 'Z' -------------------------------------------------------------------------------------

Coef minus_one() {
  using C = Poly_api::I::C;
  // The ring is given an unsigned 1, which is then negated in place. Modulo 7, for instance, 1
  // becomes 6. Each call allocates its own coefficient.
  Coef k = C::alloc();
  C::set_ui(k, 1);
  C::neg(k, k);
  return k;
}

[[noreturn]] void multiply_by_z(List *l) {
  want_to_save = 1;
  need(l, 3, 'V');
  Coef mult;
  // The second polynomial goes in with its sign changed, and everything after the third is passed
  // as a list, null when there were exactly three. mult is filled by this call, so the result list
  // must be built in a later statement.
  Poly *r1 = multZ(nth(l, 0), Poly_api::scal_(minus_one(), nth(l, 1)), nth(l, 2), l->next->next->next, mult);
  // Two entries are printed: the computed polynomial, then its multiplier turned into a constant
  // polynomial.
  List *r = Poly_api::cons_List_(r1, Poly_api::cons_List_(coefficient_as_poly(mult), nullptr));
  pipe_header_named("Inverse");
  print_list(nullptr, r);
  end_of_run();
}

[[noreturn]] void nbody(List *l) {
  want_to_save = 1;
  need(l, 2, 'W');
  List *r = traitement_nbody(nth(l, 0), nth(l, 1), l->next->next);
  pipe_header_named("Inverse");
  print_list(nullptr, r);
  end_of_run();
}

[[noreturn]] void multiplication_matrix(List *l, String_or_File &src) {
  want_to_save = 1;
  List *l2 = PELK_DMP(parse_List_)(src);
  unsigned d = 0;
  // construct_Matrix sets d through its reference, so the "#matrix [d,d]" line can only be written
  // after it.
  Poly_api::ListList *m = construct_Matrix(l, l2, d);
  if (want_pipe) {
    officiel_banner();
    Output("#matrix [%u,%u]\n", d, d);
    // The stored header goes through "%s", so percent signs in it are not taken as formats, and a
    // null one prints as nothing.
    Output("%s", memo_header != nullptr ? memo_header : "");
    coefficient_header();
    Output("\n#list\n");
  }
  Fortran << m << "\n";
  end_of_run();
}

#if !PELK_VGF
// ---- triangular decompositions -------------------------------------------------------------------------

// The print convention for a list of lists: the label and the lists on the chosen printer, the copy
// to the save channel, end and the newline.
void print_list_list(const char *label, LexListList t, const char *end = "") {
  // Display and saving are independent: with want_output off the list still reaches the save
  // channel. Fortran takes precedence over Dravo, and the plain printer is the fallback.
  if (want_output) {
    if (label != nullptr)
      on_chosen_printer(label);
    if (want_fortran)
      Fortran << t;
    else if (want_dravo_output)
      Dravo << t;
    else {
      Pretty << t;
      Basic_Print::flush();
    }
  }
  // Both conditions are needed: a run without a save file writes no copy, nor does one whose
  // results are not yet marked for saving.
  if (want_to_save && bin_save_file != nullptr)
    out_protocol_List_List_DMP__DRLDRL__GFC(*save_channel(), t, 0);
  if (want_output) {
    on_chosen_printer(end);
    on_chosen_printer("\n");
  }
}

[[noreturn]] void decomposition(List *l, String_or_File &) {
  want_to_save = 1;
  pipe_header_named("GB", ", TRIANG");
  const float t0 = delay();
  LexListList t = decomp_step1(l);
  // Fixed before printing, so that the display is timed apart from t2 on.
  const float dt = delay() - t0;
  const float t2 = delay();
  print_list_list(nullptr, t, end_of_math);
  if (!want_quiet)
    Output("                Serveur: %.2f sec\n", dt);
  if (want_pipe2)
    Stderr("Time decomp %.2f sec + Time display %.2f sec\n", dt, delay() - t2);
  end_of_run();
}

[[noreturn]] void two_step_decomposition(List *l, String_or_File &) {
  want_to_save = 1;
  // Converted to int so that n - 3 is computed with a sign: two variables give -1 instead of
  // wrapping to a huge unsigned number.
  const int n = int(Nombre_variables_DRLDRL());
  const float t0 = delay();
  // The components go to files and graph lines: the list of lists given back is always empty.
  if (want_minimal)
    decomp_2steps_minimal(l, n - 3);
  else
    decomp_2steps(l, n - 3);
  const float dt = delay() - t0;
  print_list_list(want_quiet ? nullptr : "Output: ", nullptr);
  // Under -pipe the timing goes to the error stream, which keeps it out of the results on standard
  // output.
  if (want_pipe)
    Stderr("#C Time for decomposing %.2f sec\n", dt);
  else
    Output("#C Time for decomposing %.2f sec\n", dt);
  end_of_run();
}

[[noreturn]] void useful_part(List *l, String_or_File &) {
  want_to_save = 1;
  // No list is handed to a printer here, unlike useless_part, which prints what its extraction
  // returns.
  extract_useful_part(l);
  end_of_run();
}

[[noreturn]] void useless_part(List *l, String_or_File &) {
  want_to_save = 1;
  print_list(nullptr, extract_useless_part(l));
  end_of_run();
}
#endif

} // namespace

namespace {

// The flag choices of one row, by rank; the ranks are the order in which the flags are tried.
#define PELK_FLAG(rank, test) Flag_choice{rank, [] { return bool(test); }}

// Each row is one input type of one build or both; the ranks 1 to 19 order the flag choices.
constexpr Action actions[] = {
    {'b', both_builds, [](List *l, String_or_File &) { main_computation(l); }, {}, "the Groebner basis"},
    {'H', both_builds, [](List *l, String_or_File &) { hilbert_action(l); },
     {PELK_FLAG(3, want_hilbert_include == 1)}, "the Hilbert series of the basis, as a list"},
    {'p', both_builds, [](List *l, String_or_File &) { pretend_action(l); }, {},
     "the Hilbert report of the list taken as a basis"},
    {'h', both_builds,
     [](List *l, String_or_File &) {
       print_list("Homog: ", l);
       end_of_run();
     },
     {}, "the list (homogenised by -homog)"},
    {'s', both_builds, [](List *l, String_or_File &) { save_action(l); }, {}, "the list saved in protocol form"},
    {'c', both_builds, change_action, {PELK_FLAG(14, want_compute_change == 1)}, "the change of ordering"},
    {'d', both_builds, [](List *l, String_or_File &) { display_action(l); },
     {PELK_FLAG(1, want_immediate_display == 1)}, "the list displayed"},
    {'f', both_builds, fglm_normal_forms, {PELK_FLAG(16, want_map_fglm == 1)},
     "normal forms of the next list by the change-of-ordering technique"},
    {'C', both_builds, [](List *l, String_or_File &) { orbit_map(l); },
     {PELK_FLAG(19, want_map_compact == 1 || want_map_canonic == 1 || want_map_orbit == 1)},
     "the compact, canonical or orbit form of each polynomial"},
    {'I', both_builds, intersection, {PELK_FLAG(15, want_intersect == 1)},
     "the intersection (or quotient) with the next list"},
    {'L', both_builds, [](List *l, String_or_File &) { log_analysis(l); }, {PELK_FLAG(2, want_log_display == 1)},
     "the scaling analysis"},
    {'M', both_builds, normal_forms, {PELK_FLAG(4, want_by_product == 1), PELK_FLAG(12, want_map_normalForm == 1)},
     "normal forms by the next list"},
    {'R', both_builds, [](List *l, String_or_File &) { real_roots(l); }, {PELK_FLAG(6, want_uspensky == 1)},
     "the count of real roots"},
    {'S', both_builds, [](List *l, String_or_File &) { square_free(l); },
     {PELK_FLAG(18, want_squarefreeform == 1)}, "the square-free form"},
    {'U', both_builds, [](List *l, String_or_File &) { shape_form(l); }, {PELK_FLAG(7, want_unrr == 1)},
     "the shape form"},
    {'V', both_builds, [](List *l, String_or_File &) { multiply_by_z(l); }, {PELK_FLAG(8, want_multZ == 1)},
     "the inverse by multiplication by Z"},
    {'W', both_builds, [](List *l, String_or_File &) { nbody(l); }, {PELK_FLAG(9, want_nbody == 1)},
     "the n-body treatment"},
    {'Z', both_builds, multiplication_matrix, {PELK_FLAG(5, want_robot_display == 1)},
     "the multiplication matrix by the next list"},
    // The multi-modular build has no triangular decomposition: its rows of these letters write what
    // the pipe asks for and end.
    {'D', multi_modular_build, [](List *, String_or_File &) { end_of_run(); },
     {PELK_FLAG(17, want_decomposition == 1)}, "nothing"},
    {'G', multi_modular_build, [](List *, String_or_File &) { end_of_run(); },
     {PELK_FLAG(10, want_prepare_generic != nullptr || want_prepare_shape != 0)}, "nothing"},
    {'P', multi_modular_build,
     [](List *l, String_or_File &) {
       print_list(nullptr, l);
       end_of_run();
     },
     {PELK_FLAG(11, want_prepare_useless != 0)}, "the list"},
    {'l', multi_modular_build,
     [](List *, String_or_File &) {
       pipe_header_named("GB", ", TRIANG");
       end_of_run();
     },
     {PELK_FLAG(13, want_decomp_step1 == 1)}, "the pipe header of triangular sets"},
    {'D', single_prime_build, PELK_SINGLE_PRIME_ONLY(two_step_decomposition),
     {PELK_FLAG(17, want_decomposition == 1)}, "the decomposition in two steps"},
    {'G', single_prime_build, PELK_SINGLE_PRIME_ONLY(useful_part),
     {PELK_FLAG(10, want_prepare_generic != nullptr || want_prepare_shape != 0)}, "the useful part"},
    {'P', single_prime_build, PELK_SINGLE_PRIME_ONLY(useless_part), {PELK_FLAG(11, want_prepare_useless != 0)},
     "the useless part"},
    {'l', single_prime_build, PELK_SINGLE_PRIME_ONLY(decomposition), {PELK_FLAG(13, want_decomp_step1 == 1)},
     "the triangular decomposition"},
};
#undef PELK_FLAG

// Must equal the highest rank in the table, now that of 'C'. override_type stops here, so a flag
// given rank 20 without raising this would never be tried.
constexpr unsigned last_rank = 19;

// The builds are bits: both_builds is 3 and matches either build, while a single-prime row (2)
// gives 0 against the multi-modular build (1). Letters such as 'D' have one row per build, and the
// single-prime rows hold a null handler in the multi-modular build, so this test must come before
// a row is used.
bool in_this_build(const Action &a) { return (a.builds & this_build) != 0; }

} // namespace

const Action *find_action(int letter) {
  for (const Action &a : actions)
    if (a.letter == letter && in_this_build(a))
      return &a;
  return nullptr;
}

int override_type(int type) {
  // A type other than 'b' stated by the input stands, whatever flags are set.
  if (type != 'b')
    return type;
  // Ranks form the outer loop so that they decide, not the table order: with want_intersect (15)
  // and want_by_product (4) both set, 'M' wins although the row of 'I' comes first. Starting at 1
  // skips the unused choices of rank 0, whose null test must not be called.
  for (unsigned rank = 1; rank <= last_rank; ++rank)
    for (const Action &a : actions)
      if (in_this_build(a))
        for (const Flag_choice &c : a.chosen_by)
          if (c.rank == rank && c.set())
            return a.letter;
  return 'b';
}

const char *action_letters() {
  // Sized for the rows of both builds plus the terminator. Static storage starts as zeros, so the
  // string is already terminated after the last letter written.
  static char letters[std::size(actions) + 1];
  // An empty first character means not yet filled; later calls return the same string unchanged.
  if (letters[0] == '\0') {
    unsigned n = 0;
    for (const Action &a : actions)
      if (in_this_build(a))
        letters[n++] = static_cast<char>(a.letter);
  }
  return letters;
}

List *command_line_normal_forms(List *g) {
  List *r = nullptr;
  for (List *x = PELK_DMP(import_List_)(poly_are_on_command_line); x != nullptr; x = x->next) {
    Coef mult;
    Poly *n = normal_form(x->poly, g, mult);
    // The multiplier is consed first and the normal form in front of it, so inputs x1, x2 give
    // [n2, m2, n1, m1]. A zero normal form stays in as a null polynomial, which keeps the pairs
    // aligned.
    r = Poly_api::cons_List_(n, Poly_api::cons_List_(coefficient_as_poly(mult), r));
  }
  return r;
}

#if !PELK_VGF
namespace {
// The unit ideal has no zeros, so no triangular set: its constant, whose leading monomial lies in
// no block, must not be taken for a triangular set of the second block.
LexListList triangular_sets(List *g) {
  // Null polynomials are skipped before the constant test. One non-zero constant anywhere in the
  // list is enough to return the empty result.
  for (List *n = g; n != nullptr; n = n->next)
    if (n->poly != nullptr && Poly_api::constante_(n->poly))
      return nullptr;
  // The decomposition takes its list apart, so g must not be used as the basis after this call.
  return decomp_step1(g);
}
} // namespace

void decomposition_after_basis(List *g) {
  if (PK(dim_of_basis) < 0)
    return;
  const float t0 = delay();
  LexListList t = triangular_sets(g);
  const float t1 = delay();
  // Set before printing, because print_list_list makes its saved copy only under this flag.
  want_to_save = 1;
  print_list_list("Output: ", t);
  if (!want_quiet)
    Output("                Serveur: %.2f sec\n", t1 - t0);
}

void decomposition_tail(List *g) {
  // Needs both the flag and a non-negative dimension. Unlike decomposition_after_basis, this
  // function leaves want_to_save as it finds it, so the saved copy depends on what the caller has
  // set.
  if (!want_decomp_step1 || PK(dim_of_basis) < 0)
    return;
  const float t0 = delay();
  LexListList t = triangular_sets(g);
  const float t1 = delay();
  print_list_list(nullptr, t);
  // t1 was taken before printing, so the display is not counted. This line appears even under
  // want_quiet.
  Output("#C Serveur: %.2f sec\n", t1 - t0);
}
#endif

} // namespace PELK_SERVER_NS
