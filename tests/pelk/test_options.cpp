// Start values and types of the option store.
#include "pelk/runtime/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

// Fixes what the option store holds before anything has touched it. The static_asserts settle the
// declared types while compiling; the tests then read the live globals through tables that pair a
// printable name with an address or a text pointer, so a failing row can be told by name. No test
// sets an option up first, so what is compared is the result of static initialisation. A test that
// changes a global therefore has to put it back, because other tests may run later in the same
// process.
static_assert(std::is_same_v<decltype(epsilon), long double>);
static_assert(std::is_same_v<decltype(dollar_sign), char>);
static_assert(std::is_same_v<decltype(want_offset_primes), unsigned>);
// decltype of a plain name keeps its qualifiers, so dropping volatile alone already breaks the
// build. This is the type that standard C and C++ let a signal handler write while the interrupted
// code reads it.
static_assert(std::is_same_v<decltype(want_interupt), volatile sig_atomic_t>);
static_assert(std::is_same_v<decltype(aux_cpu), float>);
static_assert(std::is_same_v<decltype(global_List_variables), char **>);
static_assert(std::is_same_v<decltype(handler_inter), void (*)(void)>);
// The non-const char * is part of the contract: callers may write through such pointers, and a
// change to const char * is rejected here.
static_assert(std::is_same_v<decltype(name_of_appli), char *>);
// The standard leaves the width of sig_atomic_t to the platform, so the type check on
// want_interupt does not fix its size; this line does.
static_assert(sizeof(want_quiet) == 4 && sizeof(want_interupt) == 4);

// Holds an address instead of a copy, so the value is read when the loop runs. The pointer type
// also acts as a check: a flag declared unsigned, float or volatile would not convert to const int
// *, and its row would not compile.
struct FlagCase {
  const char *name;
  const int *flag;
  int start;
};

// Globals without an initialiser start at zero, so these rows are the ones that notice a lost
// initialiser. The value -1 is distinct from both 0 and 1, yet it counts as true in a plain
// condition, so code reading such a flag must compare it explicitly to tell -1 from 1.
TEST(Options, FlagsWithNonZeroStartValues) {
  const FlagCase cases[] = {
      {"want_sugar_strag", &want_sugar_strag, 1},
      {"global_index_cut", &global_index_cut, 1},
      {"want_eval_var_one", &want_eval_var_one, -1},
      {"want_set_vectorize", &want_set_vectorize, -1},
      {"want_block", &want_block, -1},
      {"want_expand", &want_expand, 1},
      {"want_output", &want_output, 1},
      {"want_storage", &want_storage, 1},
      {"want_fortran", &want_fortran, 1},
      {"want_hilbert", &want_hilbert, 1},
      {"interactive", &interactive, 1},
      {"want_compute_nb_sol", &want_compute_nb_sol, 1},
      {"want_check_basis", &want_check_basis, 1},
      {"want_dGroebner", &want_dGroebner, -1},
      {"want_dGroebner_min", &want_dGroebner_min, -1},
      {"want_reduct", &want_reduct, 1},
      {"human_user", &human_user, 1},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every wrong
  // flag.
  for (const FlagCase &c : cases)
    EXPECT_EQ(*c.flag, c.start) << c.name;
}

TEST(Options, FlagsThatStartAtZero) {
  const FlagCase cases[] = {
      {"want_Maple_syntax", &want_Maple_syntax, 0},
      {"want_Maple_output", &want_Maple_output, 0},
      {"want_Maple_show", &want_Maple_show, 0},
      {"want_raw_output", &want_raw_output, 0},
      {"want_raw_binary_output", &want_raw_binary_output, 0},
      {"want_rational_output", &want_rational_output, 0},
      {"want_float_output", &want_float_output, 0},
      {"want_approx_rat", &want_approx_rat, 0},
      {"want_approx_rat_modp", &want_approx_rat_modp, 0},
      {"want_kronecker_output", &want_kronecker_output, 0},
      {"want_magma1_output", &want_magma1_output, 0},
      {"want_dravo_output", &want_dravo_output, 0},
      {"want_polydata_output", &want_polydata_output, 0},
      {"want_differentiate_output", &want_differentiate_output, 0},
      {"want_squarefreeform", &want_squarefreeform, 0},
      {"want_squarefreedecompform", &want_squarefreedecompform, 0},
      {"want_log_display", &want_log_display, 0},
      {"want_details", &want_details, 0},
      {"want_head", &want_head, 0},
      {"want_last_equation", &want_last_equation, 0},
      {"want_quotient_display", &want_quotient_display, 0},
      {"want_verbose_level", &want_verbose_level, 0},
      {"want_quiet", &want_quiet, 0},
      {"want_time", &want_time, 0},
      {"want_log", &want_log, 0},
      {"want_pipe", &want_pipe, 0},
      {"want_pipe2", &want_pipe2, 0},
      {"want_maple_input", &want_maple_input, 0},
      {"want_random_input", &want_random_input, 0},
      {"want_swap_variables", &want_swap_variables, 0},
      {"want_homog", &want_homog, 0},
      {"want_homog_before_compute", &want_homog_before_compute, 0},
      {"want_qhomogene", &want_qhomogene, 0},
      {"want_pseudonormalf", &want_pseudonormalf, 0},
      {"want_map_normalForm", &want_map_normalForm, 0},
      {"want_map_fglm", &want_map_fglm, 0},
      {"want_by_product", &want_by_product, 0},
      {"want_exquo", &want_exquo, 0},
      {"want_unrr", &want_unrr, 0},
      {"want_multZ", &want_multZ, 0},
      {"want_nbody", &want_nbody, 0},
      {"want_mingbasis_only", &want_mingbasis_only, 0},
      {"want_minimal", &want_minimal, 0},
      {"want_fake", &want_fake, 0},
      {"want_cste", &want_cste, 0},
      {"want_elim", &want_elim, 0},
      {"want_intersect", &want_intersect, 0},
      {"want_quotient", &want_quotient, 0},
      {"want_quotient_strict", &want_quotient_strict, 0},
      {"want_nf_lazy", &want_nf_lazy, 0},
      {"want_uspensky", &want_uspensky, 0},
      {"want_ntl_factor", &want_ntl_factor, 0},
      {"want_ntl_squarefree", &want_ntl_squarefree, 0},
      {"want_ntl_factor_uspensky", &want_ntl_factor_uspensky, 0},
      {"want_ntl_factor_split", &want_ntl_factor_split, 0},
      {"want_prepare_shape", &want_prepare_shape, 0},
      {"want_prepare_useless", &want_prepare_useless, 0},
      {"want_use_hist", &want_use_hist, 0},
      {"want_save_hist", &want_save_hist, 0},
      {"want_decomposition", &want_decomposition, 0},
      {"want_decomposition_first_level", &want_decomposition_first_level, 0},
      {"want_radical", &want_radical, 0},
      {"want_rr", &want_rr, 0},
      {"want_split_one", &want_split_one, 0},
      {"want_factor_decomp_step1", &want_factor_decomp_step1, 0},
      {"want_avoid_first_gbasis", &want_avoid_first_gbasis, 0},
      {"want_avoid_first_split", &want_avoid_first_split, 0},
      {"want_decomp_immediate_save", &want_decomp_immediate_save, 0},
      {"want_assist", &want_assist, 0},
      {"want_slave", &want_slave, 0},
      {"want_master", &want_master, 0},
      {"want_wait_master", &want_wait_master, 0},
      {"want_wait_FGLM_master", &want_wait_FGLM_master, 0},
      {"want_wait_Distrib_master", &want_wait_Distrib_master, 0},
      {"want_verbose_remote", &want_verbose_remote, 0},
      {"use_share_memory", &use_share_memory, 0},
  };
  for (const FlagCase &c : cases)
    EXPECT_EQ(*c.flag, c.start) << c.name;
  // These three stay out of the table because their addresses do not convert to const int *: one
  // is volatile, one unsigned and one float.
  EXPECT_EQ(want_interupt, 0);
  EXPECT_EQ(want_offset_primes, 0u);
  EXPECT_EQ(aux_cpu, 0.0f);
}

TEST(Options, TextsAndOtherStartValues) {
  // The text pointer is copied when the table is built, but the characters are still those of the
  // global's own storage.
  struct TextCase {
    const char *name;
    const char *text;
    const char *start; // null: no text at start
  };
  const TextCase cases[] = {
      {"name_of_appli", name_of_appli, "serveur"},
      {"default_job", default_job, "input"},
      {"host_name", host_name, "?"},
      {"job_name", job_name, "pelk.input"},
      {"poly_are_on_command_line", poly_are_on_command_line, nullptr},
      {"want_prepare_generic", want_prepare_generic, nullptr},
      {"want_pseudo_prime", want_pseudo_prime, nullptr},
      {"want_cut", want_cut, nullptr},
      {"want_graph", want_graph, nullptr},
      {"graph_cmd", graph_cmd, nullptr},
  };
  for (const TextCase &c : cases) {
    // A null start is compared as a pointer, so an empty string does not pass for an unset text.
    if (c.start == nullptr)
      EXPECT_EQ(c.text, nullptr) << c.name;
    else
      EXPECT_STREQ(c.text, c.start) << c.name;
  }
  // The L suffix matters: where long double is wider than double, 1e-20 and 1e-20L round to
  // different values, and this exact comparison would fail for an initialiser written without it.
  EXPECT_EQ(epsilon, 1e-20L);
  EXPECT_EQ(dollar_sign, '$');
  EXPECT_EQ(global_List_variables, nullptr);
  EXPECT_EQ(handler_inter, nullptr);
}

// The start texts are writable storage: a writer may edit them in place.
TEST(Options, StartTextsAreWritable) {
  // sizeof counts the terminator, so this is 11 bytes for 10 characters, and the copies below
  // carry the final zero along.
  char saved[sizeof "pelk.input"];
  std::memcpy(saved, job_name, sizeof saved);
  // Writing into a string literal is undefined and usually faults, so job_name has to point at a
  // real array for this line to work.
  job_name[0] = 'P';
  EXPECT_STREQ(job_name, "Pelk.input");
  // Puts the start text back; otherwise TextsAndOtherStartValues would see "Pelk.input" if it ran
  // after this test.
  std::memcpy(job_name, saved, sizeof saved);
  EXPECT_STREQ(job_name, "pelk.input");
}

} // namespace
