// Start values of the option store. All of them are constant-initialised, so they are in place
// before any code of the system runs.
#include "pelk/runtime/options.h"

namespace {
// Writable storage for the texts that start with a value: writers may replace the pointers, and
// readers may treat the texts as plain char arrays.
char start_name_of_appli[] = "serveur";
char start_default_job[] = "input";
char start_host_name[] = "?";
char start_job_name[] = "pelk.input";
} // namespace

// The L suffix matters: without it the constant would first be rounded to double.
long double epsilon = 1e-20L;

int want_sugar_strag = 1;
int global_index_cut = 1;
// Since -1 is nonzero, a plain truth test takes the undecided state for "on"; code that reads such
// a setting has to tell -1 from 1.
int want_eval_var_one = -1;
int want_set_vectorize = -1;
int want_block = -1;
int want_expand = 1;
int want_output = 1;
// Starts on, so last_info runs the storage hooks unless this is cleared.
int want_storage = 1;
int want_fortran = 1;
int want_hilbert = 1;
// memo_interactive keeps the start-up value, so a later change here does not reach that copy.
int interactive = 1;
int want_compute_nb_sol = 1;
int want_check_basis = 1;
int want_dGroebner = -1;
int want_dGroebner_min = -1;
int want_reduct = 1;
int human_user = 1;
char dollar_sign = '$';
// These four pointers start at static arrays, so the start texts must not be freed, and a longer
// text needs a new pointer: the array behind host_name holds only "?" and its terminator.
char *name_of_appli = start_name_of_appli;
char *default_job = start_default_job;
char *host_name = start_host_name;
char *job_name = start_job_name;

int want_Maple_syntax = 0;
int want_Maple_output = 0;
int want_Maple_show = 0;
int want_raw_output = 0;
int want_raw_binary_output = 0;
int want_rational_output = 0;
int want_float_output = 0;
int want_approx_rat = 0;
int want_approx_rat_modp = 0;
int want_kronecker_output = 0;
int want_magma1_output = 0;
int want_dravo_output = 0;
int want_polydata_output = 0;
int want_differentiate_output = 0;
int want_squarefreeform = 0;
int want_squarefreedecompform = 0;
int want_log_display = 0;
int want_details = 0;
int want_head = 0;
int want_last_equation = 0;
int want_quotient_display = 0;
int want_verbose_level = 0;

// While this is 0 Inform writes its text; any other value silences it.
int want_quiet = 0;
int want_time = 0;
int want_log = 0;
int want_pipe = 0;
int want_pipe2 = 0;

int want_maple_input = 0;
int want_random_input = 0;
int want_swap_variables = 0;
// Null means that no text was given, so test the pointer before reading through it.
char *poly_are_on_command_line = nullptr;
int want_homog = 0;
int want_homog_before_compute = 0;
int want_qhomogene = 0;

int want_pseudonormalf = 0;
int want_map_normalForm = 0;
int want_map_fglm = 0;
int want_by_product = 0;
int want_exquo = 0;
int want_unrr = 0;
int want_multZ = 0;
int want_nbody = 0;
int want_mingbasis_only = 0;
int want_minimal = 0;
int want_fake = 0;
int want_cste = 0;
int want_elim = 0;
int want_intersect = 0;
int want_quotient = 0;
int want_quotient_strict = 0;
int want_nf_lazy = 0;
int want_uspensky = 0;
int want_ntl_factor = 0;
int want_ntl_squarefree = 0;
int want_ntl_factor_uspensky = 0;
int want_ntl_factor_split = 0;
char *want_prepare_generic = nullptr;
int want_prepare_shape = 0;
int want_prepare_useless = 0;
int want_use_hist = 0;
int want_save_hist = 0;
char *want_pseudo_prime = nullptr;
unsigned want_offset_primes = 0;

// sig_atomic_t can be written whole from a signal handler, and volatile makes each poll read
// memory again; with a plain int a long loop could keep testing an old value.
volatile sig_atomic_t want_interupt = 0;

int want_decomposition = 0;
int want_decomposition_first_level = 0;
char *want_cut = nullptr;
char *want_graph = nullptr;
char *graph_cmd = nullptr;
int want_radical = 0;
int want_rr = 0;
int want_split_one = 0;
int want_factor_decomp_step1 = 0;
int want_avoid_first_gbasis = 0;
int want_avoid_first_split = 0;
int want_decomp_immediate_save = 0;

int want_assist = 0;
int want_slave = 0;
int want_master = 0;
int want_wait_master = 0;
int want_wait_FGLM_master = 0;
int want_wait_Distrib_master = 0;
int want_verbose_remote = 0;
int use_share_memory = 0;

float aux_cpu = 0.0f;
// When set, it needs an entry for every variable, because variable_name indexes it without a
// bound; individual entries may be null.
char **global_List_variables = nullptr;
void (*handler_inter)(void) = nullptr;
