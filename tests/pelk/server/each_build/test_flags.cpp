// The command line: option sequences and the settings they leave, the exiting options and the
// refused words.
#include "tests/pelk/server/each_build/server_test.h"

#include <cstring>

#include "pelk/runtime/messages.h"
#include "pelk/runtime/options.h"
#include "pelk/server/flags.h"
#include "pelk/server/parser.h"

namespace {

namespace srv = PELK_SERVER_NS;
using pelk_test::run_in_child;
using pelk_test::run_options;

#if PELK_VGF
// Bound by reference, so a test that reads default_prime after run_options sees what "-prime"
// stored, under one name in both builds.
unsigned &default_prime = ::DEFAULT_MODULE_VGF;
#else
unsigned &default_prime = ::DEFAULT_MODULE_GFC;
#endif

// Expected ahead of the "Bad option" message as well as from "-version". The fatal messages about
// a bad argument of "-prime", "-cut", "-vect" or "-offset" come without it.
const std::string banner = "#C *** Pelk Ver 4.0 (1642) (Norq/Pelk) ***\n#C  Norq/Pelk\n";

// One expected number. The address is kept rather than the value, because the table is built
// before the options run and the setting must be read afterwards. An unsigned setting such as
// default_prime does not fit this pointer type and is printed by its own test.
struct IntIs {
  const char *name;
  const int *setting;
  int value;
};
// One expected string. The extra level of pointer matters: an option may make the setting point to
// another string, and a plain char pointer copied into the table would still hold the old one.
struct TextIs {
  const char *name;
  char *const *setting;
  const char *value;
};

// One command line and what it must leave behind. Settings missing from ints and texts are not
// checked, so a row lists just those it is about. The words left over and the log are compared in
// full, and an empty list or string there means that nothing may remain or be printed.
struct SequenceCase {
  std::vector<std::string> words;
  std::vector<IntIs> ints;
  std::vector<TextIs> texts;
  std::vector<std::string> left;
  // Text expected on the log stream (standard output).
  std::string log;
};

// The # operator turns the argument into the name shown on a mismatch, so the message and the
// address cannot drift apart. The SRV_ forms take settings of the server namespace and print them
// without the qualifier.
#define INT(s, v)                                                                                            \
  IntIs { #s, &s, v }
#define SRV_INT(s, v)                                                                                        \
  IntIs { #s, &srv::s, v }
#define TEXT(s, v)                                                                                           \
  TextIs { #s, &s, v }
#define SRV_TEXT(s, v)                                                                                       \
  TextIs { #s, &srv::s, v }

// Covers how words combine: a later "-nochange" undoes "-change", and one option may set several
// settings, as "-pipe2" also sets want_pipe. The options stop at the first word that is not one:
// after "-read in.txt", the word "x" ends them, so the "-pipe" behind it stays in left and
// want_pipe remains 0.
TEST(SERVER_SUITE(Flags), OptionSequencesLeaveTheirSettings) {
  // Numbers are read leniently here: " -12abc" gives -12 and "x" gives 0. The argument of
  // "-fglm-minpoly-xi" is stored less one, so 4 becomes 3 and 0 becomes -1.
  const SequenceCase cases[] = {
      {{"-pipe"},
       {INT(want_quiet, 1), INT(want_pipe, 1), INT(want_pipe2, 0), INT(want_fortran, 1)},
       {},
       {},
       ""},
      {{"-pipe2", "-nooutput"}, {INT(want_pipe2, 1), INT(want_pipe, 1), INT(want_output, 0)}, {}, {}, ""},
      {{"-fake", "-dGrob", "5"},
       {INT(want_dGroebner, 5), INT(want_dGroebner_min, 99999), INT(want_fake, 1)},
       {},
       {},
       ""},
      {{"-dGrob", "x"}, {INT(want_dGroebner, 0)}, {}, {}, ""},
      {{"-dlim", " -12abc", "-dGrob_min", "+7"},
       {INT(want_dGroebner, -12), INT(want_dGroebner_min, 7)},
       {},
       {},
       ""},
      {{"-change", "-nochange"}, {SRV_INT(want_compute_change, 0)}, {}, {}, ""},
      {{"-fglm-minpoly-xi", "0"},
       {SRV_INT(want_fglm_compute_minpol, -1), SRV_INT(want_compute_change, 1)},
       {},
       {},
       ""},
      {{"-fglm-minpoly-xi", "4"}, {SRV_INT(want_fglm_compute_minpol, 3)}, {}, {}, ""},
      {{"-fglm3-ntl"},
       {SRV_INT(want_fglm_compute_minpol, -3), SRV_INT(want_compute_change, 1),
        SRV_INT(want_fglm_prepare_ntl, 1)},
       {},
       {},
       ""},
      {{"-random", "3", "4"},
       {INT(want_random_input, 1), SRV_INT(want_random_deg, 3), SRV_INT(want_random_dim, 4)},
       {},
       {},
       ""},
      {{"-quotient-modulo"},
       {INT(want_intersect, 1), INT(want_quotient, 1), INT(want_quotient_strict, 1), INT(want_elim, 1),
        INT(want_quotient_display, 0)},
       {},
       {},
       ""},
      {{"-no-hilbert", "-hilbert-include"},
       {INT(want_compute_nb_sol, 0), INT(want_hilbert, 1), SRV_INT(want_hilbert_include, 1),
        SRV_INT(want_hilbert_poly, 0)},
       {},
       {},
       ""},
      {{"-PolyData"},
       {SRV_INT(want_immediate_display, 1), INT(want_polydata_output, 1), INT(want_quiet, 1),
        INT(want_pipe, 1), INT(want_fortran, 1)},
       {},
       {},
       ""},
      {{"-out-approx-modp", "7", "11"},
       {INT(want_rational_output, 1), INT(want_approx_rat, 7), INT(want_approx_rat_modp, 11),
        INT(want_float_output, 0)},
       {},
       {},
       ""},
      {{"-EXQUO", "[x-1]"},
       {INT(want_map_normalForm, 1), INT(want_by_product, 1), INT(want_exquo, 1)},
       {TEXT(poly_are_on_command_line, "[x-1]")},
       {},
       ""},
      {{"-graph", "-a", "dot"}, {}, {TEXT(want_graph, "-a"), TEXT(graph_cmd, "dot")}, {}, ""},
      {{"-cut", "comp%%%05d.txt"}, {INT(global_index_cut, 1)}, {TEXT(want_cut, "comp%%%05d.txt")}, {}, ""},
      {{"-header", "basis", "-sum", "[x]", "-eval-one", "t"},
       {},
       {SRV_TEXT(message_Norq, "basis"), SRV_TEXT(extra_pol, "[x]"), SRV_TEXT(tmp_eval_var_one, "t")},
       {},
       ""},
      {{"-read", "in.txt", "x", "-pipe"},
       {SRV_INT(want_read_file, 1), INT(want_pipe, 0)},
       {SRV_TEXT(file_name, "in.txt")},
       {"x", "-pipe"},
       ""},
      {{"-vect", "3", "-offset", "2"},
       {INT(want_set_vectorize, 3)},
       {},
       {},
       "#C Warning: -offset <n> should be befor -vect <m> !\n"},
      {{"-offset", "2", "-vect", "3"}, {INT(want_set_vectorize, 3)}, {}, {}, ""},
      {{"-trace", "-pipe"}, {INT(want_pipe, 1)}, {}, {}, "#C Warning: Must compile with -Dtrace !\n"},
      {{"-split-one"},
       {INT(want_factor_decomp_step1, 1), INT(want_decomposition, 1), INT(want_split_one, 1),
        INT(want_decomp_immediate_save, 0)},
       {},
       {},
       ""},
      {{"-mini", "-decomp-full-real"},
       {INT(want_minimal, 1), SRV_INT(want_decomp_step1, 1), INT(want_factor_decomp_step1, 1),
        INT(want_ntl_factor_uspensky, 1)},
       {},
       {},
       ""},
      {{"-omaple", "-", "-swap-variables"},
       {INT(want_Maple_output, 1), INT(want_swap_variables, 1)},
       {},
       {},
       ""},
  };
  for (const SequenceCase &c : cases) {
    // Each row needs its own child because the settings are globals: want_pipe set by the first
    // row would otherwise break the "-read" row, which expects 0.
    pelk_test::ChildResult r = run_in_child([&] {
      std::vector<std::string> left = run_options(srv::flags, c.words);
      // Mismatches are written to stderr, since stdout carries the log that is compared
      // separately. An empty r.err therefore means that every expectation of the row held.
      for (const IntIs &e : c.ints)
        if (*e.setting != e.value)
          std::fprintf(stderr, "%s is %d, not %d\n", e.name, *e.setting, e.value);
      // A setting that no option touched may be null, so it is tested before strcmp and replaced
      // by "(null)" for the message.
      for (const TextIs &e : c.texts)
        if (*e.setting == nullptr || std::strcmp(*e.setting, e.value) != 0)
          std::fprintf(stderr, "%s is %s, not %s\n", e.name, *e.setting ? *e.setting : "(null)", e.value);
      // The words themselves are compared, but just their number is reported: a message with the
      // right count means that their text or order differs.
      if (left != c.left)
        std::fprintf(stderr, "%zu words left\n", left.size());
    });
    std::string words;
    for (const std::string &w : c.words)
      words += w + " ";
    // A nonzero status shows that an option ended the run, in which case the comparisons above
    // were not reached and r.err could be empty for the wrong reason.
    EXPECT_EQ(r.status, 0) << words;
    EXPECT_EQ(r.err, "") << words;
    EXPECT_EQ(r.out, c.log) << words;
  }
}

// The three option runs share one child on purpose, so settings add up from one to the next. A bar
// closes each printed group, which lets one string comparison check them all.
TEST(SERVER_SUITE(Flags), StreamsAndPrimes) {
  pelk_test::ChildResult r = run_in_child([] {
    run_options(srv::flags, {"-stderr", "-", "-prime", "65521"});
    std::printf("%d %u|", pelk_stderr == stdout, default_prime);
    // The order counts: with "-console" first the log is still on stdout after "-assist". The
    // second child below checks the reverse.
    run_options(srv::flags, {"-console", "-assist"});
    std::printf("%d %d|", log_output == stdout, want_assist);
    run_options(srv::flags, {"-prime", "3", "-split"});
    std::printf("%u %u %s %s|", default_prime, srv::current_id_vars[0], srv::internal_id_vars[0][0],
                srv::memo_lvar[0]);
  });
  EXPECT_EQ(r.status, 0);
#if PELK_VGF
  // The multi-modular ring never uses the prime: it says so.
  const std::string unused = " is not used by the multi-modular server: it computes modulo its table of primes "
                             "(-vect, -offset)\n";
  // The warning goes to the same stream as the printf results and is issued while the options are
  // read, so each one precedes the group of its run. The prime is stored all the same, hence 65521
  // and 3 in the output.
  EXPECT_EQ(r.out, "#C Warning: -prime 65521" + unused + "1 65521|1 1|#C Warning: -prime 3" + unused + "3 1 @ ?|");
#else
  EXPECT_EQ(r.out, "1 65521|1 1|3 1 @ ?|");
#endif

  // Without "-console" first, "-assist" silences the log.
  r = run_in_child([] {
    // A "-console" that comes after "-assist" does not bring the log back to stdout. The printf
    // writes to stdout directly and still shows, while the text given to Output must not, so the
    // exact result "0" checks both.
    run_options(srv::flags, {"-assist", "-console"});
    std::printf("%d", log_output == stdout);
    Output("not shown");
  });
  EXPECT_EQ(r.out, "0");
}

TEST(SERVER_SUITE(Flags), LogFileOption) {
  struct LogCase {
    std::vector<std::string> words;
    const char *file;
  };
  // The word after "-o" is the file name even when it looks like an option.
  const LogCase cases[] = {
      {{"-o", "log", "-version"}, "log"},
      {{"-o", "-pipe", "-omaple", "-", "-o", "-version", "-version"}, "-version"},
  };
  // In the second row the first "-o" takes "-pipe" as its file and "-omaple" takes "-". The next
  // "-o" takes "-version", and just the last word acts as an option, writing the banner to the
  // file opened latest.
  for (const LogCase &c : cases) {
    pelk_test::TempDir dir;
    // The names are relative, so the child moves into the temporary directory first and the parent
    // keeps its own. Status 2 tells a failed chdir from the 3 of a fatal option error.
    pelk_test::ChildResult r = run_in_child([&] {
      if (chdir(dir.path.c_str()) != 0)
        std::exit(2);
      run_options(srv::flags, c.words);
    });
    EXPECT_EQ(r.status, 0) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    // Read once the child has ended, when its buffered log has reached the file. The empty r.out
    // above shows that the banner went there instead of to stdout.
    EXPECT_EQ(pelk_test::read_file(dir.file(c.file)), banner) << c.file;
  }
}

// A command line that must end the run. The log is the whole of stdout, so anything printed after
// the expected end makes the comparison fail.
struct ExitCase {
  std::vector<std::string> words;
  int status;
  std::string log;
};

// The word must appear exactly as typed. The "-%s%n" row relies on this: its percent signs come
// out unchanged, which shows that the word is not used as a format.
std::string bad(const std::string &word) {
  return banner + "#error (fatal): Bad option " + word + " !\nTry `serveur -help' for more information.\n";
}

// An option short of arguments is refused like an unknown one, as "-random 3" shows. For "-prime",
// 65535 is in range but divisible by 3, while 65537 is prime but too large. For "-vect" and
// "-offset" the sum may not pass 20000: 19990 + 11 and 19991 + 10 both give 20001 and are refused,
// whichever option comes first.
TEST(SERVER_SUITE(Flags), ExitingAndRefusedWords) {
  const ExitCase cases[] = {
      {{"-version", "-pipe"}, 0, banner},
      {{"-o"}, 3, bad("-o")},
      {{"-random", "3"}, 3, bad("-random")},
      {{"-graph", "a"}, 3, bad("-graph")},
      {{"-"}, 3, bad("-")},
      {{"--pipe"}, 3, bad("--pipe")},
      {{"-PIPE"}, 3, bad("-PIPE")},
      {{"-message", "tag"}, 3, bad("-message")},
      {{"-nohilbert"}, 3, bad("-nohilbert")},
      {{"-pipe", "-%s%n"}, 3, bad("-%s%n")},
      {{"-prime", "65535"}, 3, "#error (fatal): -prime 65535: a prime below 65536 is expected\n"},
      {{"-prime", "65537"}, 3, "#error (fatal): -prime 65537: a prime below 65536 is expected\n"},
      {{"-prime", "101x"}, 3, "#error (fatal): -prime 101x: a prime below 65536 is expected\n"},
      {{"-prime", "1"}, 3, "#error (fatal): -prime 1: a prime below 65536 is expected\n"},
      {{"-cut", "c%s"},
       3,
       "#error (fatal): -cut c%s: the pattern needs exactly one integer conversion such as %d\n"},
      {{"-cut", "c%d%d"},
       3,
       "#error (fatal): -cut c%d%d: the pattern needs exactly one integer conversion such as %d\n"},
      {{"-cut", "c%ld"},
       3,
       "#error (fatal): -cut c%ld: the pattern needs exactly one integer conversion such as %d\n"},
      {{"-cut", "plain"},
       3,
       "#error (fatal): -cut plain: the pattern needs exactly one integer conversion such as %d\n"},
      {{"-vect", "0"},
       3,
       "#error (fatal): -vect 0 with -offset 0: the 20000 primes of the table do not hold them\n"},
      {{"-vect", "20001"},
       3,
       "#error (fatal): -vect 20001 with -offset 0: the 20000 primes of the table do not hold them\n"},
      {{"-offset", "19990", "-vect", "11"},
       3,
       "#error (fatal): -vect 11 with -offset 19990: the 20000 primes of the table do not hold them\n"},
      {{"-vect", "10", "-offset", "19991"},
       3,
       "#error (fatal): -vect 10 with -offset 19991: the 20000 primes of the table do not hold them\n"},
      {{"-offset", "-1"},
       3,
       "#error (fatal): -vect 1 with -offset -1: the 20000 primes of the table do not hold them\n"},
      {{"-o", "/no/such/dir/log"},
       3,
       // A person is assumed by default: a new name is asked, and the empty input ends the run.
       "fopen(/no/such/dir/log,w) : No such file or directory\nJe ne peux pas ouvrir /no/such/dir/log !\n"
       "Entrer un nouveau nom: #error (fatal): Fichier /no/such/dir/log non ouvrable !\n"},
  };
  for (const ExitCase &c : cases) {
    // Reaching the printf means that run_options returned. Its text then spoils r.out, which
    // catches a run that goes on even in the "-version" row, where the expected status is 0
    // anyway.
    pelk_test::ChildResult r = run_in_child([&] {
      run_options(srv::flags, c.words);
      std::printf("went on\n");
    });
    // The label is just the first word, so rows of the same option are told apart by the text in
    // r.out.
    EXPECT_EQ(r.status, c.status) << c.words[0];
    EXPECT_EQ(r.out, c.log) << c.words[0];
  }
}

// The accepted side of the limits refused above. Offset 19999 leaves room for exactly one prime,
// which is enough without "-vect", and 2 is the smallest prime.
TEST(SERVER_SUITE(Flags), EdgesOfThePrimeWindowAreAccepted) {
  pelk_test::ChildResult r = run_in_child([] {
    run_options(srv::flags, {"-offset", "19999", "-prime", "2"});
    std::printf("%u %u|", want_offset_primes, default_prime);
  });
  EXPECT_EQ(r.out, PELK_VGF ? "#C Warning: -prime 2 is not used by the multi-modular server: it computes modulo its "
                              "table of primes (-vect, -offset)\n19999 2|"
                            : "19999 2|");
  r = run_in_child([] {
    // All 20000 primes from offset 0 fill the table exactly. The warning depends on the order of
    // the two options and not on the value, so even an offset of 0 after "-vect" brings it, and
    // both settings are still stored.
    run_options(srv::flags, {"-vect", "20000", "-offset", "0"});
    std::printf("%d %u|", want_set_vectorize, want_offset_primes);
  });
  EXPECT_EQ(r.out, "#C Warning: -offset <n> should be befor -vect <m> !\n20000 0|");
}

} // namespace
