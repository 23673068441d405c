// The option store: every setting of the system as a plain global with its start value. The flag
// parser and the library initialisation write them; code everywhere reads them directly. The
// process-wide streams of the store are declared in pelk/runtime/messages.h.
#pragma once

#include <csignal>

// Numeric tolerance; init_admin replaces it from PELKEPSILON.
extern long double epsilon;

// Settings with a start value other than zero. -1 means "not decided yet" for the reader.
extern int want_sugar_strag;
extern int global_index_cut;
extern int want_eval_var_one;
extern int want_set_vectorize;
extern int want_block;
extern int want_expand;
extern int want_output;
extern int want_storage;
extern int want_fortran;
extern int want_hilbert;
extern int interactive;
extern int want_compute_nb_sol;
extern int want_check_basis;
extern int want_dGroebner;
extern int want_dGroebner_min;
extern int want_reduct;
extern int human_user;
extern char dollar_sign;
extern char *name_of_appli;
extern char *default_job;
extern char *host_name;
extern char *job_name;

// Output syntax and display.
extern int want_Maple_syntax;
extern int want_Maple_output;
extern int want_Maple_show;
extern int want_raw_output;
extern int want_raw_binary_output;
extern int want_rational_output;
extern int want_float_output;
extern int want_approx_rat;
extern int want_approx_rat_modp;
extern int want_kronecker_output;
extern int want_magma1_output;
extern int want_dravo_output;
extern int want_polydata_output;
extern int want_differentiate_output;
extern int want_squarefreeform;
extern int want_squarefreedecompform;
extern int want_log_display;
extern int want_details;
extern int want_head;
extern int want_last_equation;
extern int want_quotient_display;
extern int want_verbose_level;

// Progress and logging.
extern int want_quiet;
extern int want_time;
extern int want_log;
extern int want_pipe;
extern int want_pipe2;

// Input.
extern int want_maple_input;
extern int want_random_input;
extern int want_swap_variables;
extern char *poly_are_on_command_line;
extern int want_homog;
extern int want_homog_before_compute;
extern int want_qhomogene;

// Computation modes.
extern int want_pseudonormalf;
extern int want_map_normalForm;
extern int want_map_fglm;
extern int want_by_product;
extern int want_exquo;
extern int want_unrr;
extern int want_multZ;
extern int want_nbody;
extern int want_mingbasis_only;
extern int want_minimal;
extern int want_fake;
extern int want_cste;
extern int want_elim;
extern int want_intersect;
extern int want_quotient;
extern int want_quotient_strict;
extern int want_nf_lazy;
extern int want_uspensky;
extern int want_ntl_factor;
extern int want_ntl_squarefree;
extern int want_ntl_factor_uspensky;
extern int want_ntl_factor_split;
extern char *want_prepare_generic;
extern int want_prepare_shape;
extern int want_prepare_useless;
extern int want_use_hist;
extern int want_save_hist;
extern char *want_pseudo_prime;
// Shift of the default primes down their table.
extern unsigned want_offset_primes;

// Written by the interruption signal handler, re-read by every poll of the long loops.
extern volatile sig_atomic_t want_interupt;

// Decomposition into components.
extern int want_decomposition;
extern int want_decomposition_first_level;
extern char *want_cut;
extern char *want_graph;
extern char *graph_cmd;
extern int want_radical;
extern int want_rr;
extern int want_split_one;
extern int want_factor_decomp_step1;
extern int want_avoid_first_gbasis;
extern int want_avoid_first_split;
extern int want_decomp_immediate_save;

// Server roles.
extern int want_assist;
extern int want_slave;
extern int want_master;
extern int want_wait_master;
extern int want_wait_FGLM_master;
extern int want_wait_Distrib_master;
extern int want_verbose_remote;
extern int use_share_memory;

// Other.
extern float aux_cpu;
// One name per variable; when set, monomial printers take the names from it.
extern char **global_List_variables;
// Information routine of the server, called by the information signal handler when set.
extern void (*handler_inter)(void);
