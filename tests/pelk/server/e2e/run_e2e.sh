#!/bin/sh
# End-to-end runs of the two server programs, each in a fresh temporary directory. Per case the
# standard output, the standard error and the exit status are compared with a golden file after
# timings and dates are masked. UPDATE_GOLDEN=1 rewrites the golden files instead.
# Usage: run_e2e.sh <directory of the programs> <directory of this script>
set -u
BIN=$1
HERE=$2
GOLDEN=$HERE/golden
INPUTS=$HERE/inputs
failed=0

# Timings ("0.03 sec", "0.00 seconds") and the dates of the memory reports change from run to run.
mask() {
  sed -E -e 's/[0-9]+\.[0-9]+ (sec|seconds)/T \1/g' \
    -e 's/^(>>> Extend Memory \([^)]*\)).*( alloc:)/\1 DATE\2/' \
    -e 's/^(\*\*\* Extend Memory \([^)]*\)).*( for )/\1 DATE\2/'
}

# case <name> <command...>: the command runs through sh in a fresh directory holding the inputs,
# with $S_VGF and $S_GFC naming the programs.
case_() {
  name=$1
  shift
  dir=$(mktemp -d)
  cp "$INPUTS"/* "$dir"/
  (cd "$dir" && S_VGF=$BIN/serveur_VGF S_GFC=$BIN/serveur_GFC timeout 120 sh -c "$*" >stdout 2>stderr
   echo "--- status $?" >status)
  {
    mask <"$dir/stdout"
    echo "--- stderr"
    mask <"$dir/stderr"
    cat "$dir/status"
  } >"$dir/result"
  if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$dir/result" "$GOLDEN/$name.txt"
  elif ! diff -u "$GOLDEN/$name.txt" "$dir/result"; then
    echo "FAILED: $name"
    failed=1
  fi
  rm -rf "$dir"
}

# The example of the protocol help: basis, dimension 0, degree 4.
case_ help_example_vgf '$S_VGF -read help_example.txt'
case_ help_example_gfc '$S_GFC -read help_example.txt'
case_ help_example_pipe_vgf '$S_VGF -pipe -read help_example.txt'
case_ help_example_pipe_gfc '$S_GFC -pipe -read help_example.txt'
# Hilbert series of monomial ideals.
case_ hilbert_squares '$S_VGF -hilbert-include -pipe -read squares.txt'
case_ hilbert_embedded '$S_GFC -hilbert-include -pipe -read embedded.txt'
case_ hilbert_axes '$S_VGF -hilbert-include -read axes.txt'
# Demonstrations on the built-in examples.
case_ demo_cyclic4_vgf '$S_VGF 4'
case_ demo_katsura3_vgf '$S_VGF -kat 3'
case_ demo_binary3_vgf '$S_VGF -bin 3'
case_ demo_cyclic4_gfc_block 'PELKBLOCK=1 $S_GFC 4'
# A list saved in protocol form by a "#save" file, and results copied to a -save channel.
case_ save_type '$S_GFC -read save.txt && od -An -tx1 output'
case_ save_channel '$S_GFC -quiet -no-hilbert -read help_example.txt -save saved && od -An -tx1 saved'
# The copy of -save starts with its ring: -file reads it back alone and gives the same basis, in both
# builds (it used to crash, then to stop, reading into a ring that was never set up).
case_ save_replayed_alone 'for S in "$S_GFC" "$S_VGF"; do $S -quiet -no-hilbert -read help_example.txt -save saved >/dev/null &&
  $S -quiet -no-hilbert -file saved | grep "^Output" || exit; done'
# The unit ideal has no zeros: read back from its -save copy in the single-prime build, its
# decomposition is the empty list (it used to stop, taking the constant for a triangular set).
case_ save_unit_ideal_gfc '$S_GFC -quiet -read unit.txt -save saved >/dev/null && $S_GFC -quiet -file saved'
# The cyclic-5 pipeline: the degree basis, read back as the input of the change of ordering.
case_ cyclic5_pipeline '$S_VGF -pipe2 -read cyclic5.txt >c5.drl && grep -v "^#modulo" c5.drl >c5.in &&
  $S_VGF -fglm -pipe2 -read c5.in'
# Normal forms of a second list, each from the previous one when its leading monomial allows. The
# result file has a fixed name in /tmp: it is written private, and a link in its place is refused
# without touching what the link points to.
case_ fglm_map 'rm -f /tmp/output && $S_GFC -read fglm_map.txt && ls -l /tmp/output | cut -c1-10 && cat /tmp/output &&
  rm -f /tmp/output'
case_ fglm_map_link 'rm -f /tmp/output && echo kept >target && ln -s "$PWD/target" /tmp/output &&
  $S_VGF -read fglm_map.txt; s=$?; rm -f /tmp/output; cat target; exit $s'
# The input types reached through the command-line overrides. Inputs are small enough to check by
# hand; actions_reference.sing recomputes the ideal operations, normal forms and decompositions.
# Cyclic-orbit maps: representatives, whole orbits, both.
case_ orbit_maps '$S_GFC -map-compact -read orbits.txt && $S_GFC -map-orbit -read orbits.txt &&
  $S_VGF -pipe -map-canonic -read orbits.txt'
# Intersection and quotient of ideals in the single-prime build; the multi-modular order cannot
# eliminate the auxiliary variable and refuses with a message.
case_ intersect_quotient '$S_GFC -intersect -read ideals.txt && $S_GFC -quotient -read ideals.txt &&
  $S_VGF -intersect -read ideals.txt'
# The scaling weights of a binomial system from the linear basis of its exponent logarithms.
case_ log_weights '$S_GFC -log -read binomials.txt && $S_VGF -quiet -log -read binomials.txt'
# Normal forms of a list by a second one in every mode, and by command-line polynomials.
case_ normal_forms 'for f in -map -mapnf -byproduct -exquo; do $S_GFC $f -read map.txt || exit; done &&
  $S_VGF -NF "x^2+3" -read map.txt && $S_GFC -EXQUO "[x-y]" -read map.txt && $S_VGF -pipe -read map.txt'
# A basis followed by the normal forms of command-line polynomials and their multipliers.
case_ gbasis_nf '$S_GFC -quiet -no-hilbert -gbasis-NF "[x*y+3,z^4]" -read help_example.txt &&
  $S_VGF -quiet -no-hilbert -gbasis-NF "x+y" -read help_example.txt'
# The real-root count; a list without the polynomial it needs is refused.
case_ real_roots '$S_GFC -uspensky -read univariate_roots.txt && $S_VGF -pipe2 -uspensky -read univariate_roots.txt &&
  $S_GFC -uspensky -read empty_list.txt'
case_ square_free '$S_GFC -sqfr -read univariate_roots.txt && $S_VGF -pipe -sqfr-decomp -read univariate_roots.txt'
# a*(t^2+t+1) modulo t^2-2, reduced by a-2: 6t+18 with multiplier 1.
case_ multz '$S_GFC -multZ -read multz.txt && $S_VGF -pipe -multZ -read multz.txt &&
  $S_GFC -multZ -read binomials.txt'
case_ nbody '$S_GFC -nbody -read nbody.txt'
# Multiplication matrices: by x over the second block reduced by a^2-2, and by y.
case_ robot_matrix '$S_GFC -pipe -robot -read matrix_block.txt && $S_VGF -robot -read matrix.txt'
# Three points, two on the line y=2: two triangular sets. The keyword, the -lextri override, and the
# multi-modular build that only writes the header.
case_ decomp_step1 '$S_GFC -read points.txt && $S_GFC -pipe2 -read points.txt &&
  $S_GFC -quiet -lextri -read points_begin.txt && $S_VGF -pipe -read points.txt'
# The triangular sets also go to the save channel, as a list of lists.
case_ decomp_save '$S_GFC -quiet -nooutput -read points.txt -save saved && od -An -tx1 saved'
# Two steps: the last three variables (-block 2 leaves b, c, d to the second block) split on d^2-1,
# then a^2-b*c splits each half: four points with a^2 = 6, one file each under -pipe and -cut. The
# minimal variant stops at the triangular sets; the multi-modular build only ends the run.
case_ two_step_decomposition '$S_GFC -pipe -split -block 2 -cut "comp%d" -read two_steps.txt && cat comp1.* &&
  $S_GFC -split -block 2 -mini -read two_steps.txt && $S_VGF -split -read two_steps.txt'
# The main variables of degree above one and those elements, with and without a generic linear form;
# the multi-modular build only ends the run.
case_ useful_part '$S_GFC -quiet -prepare-generic "x+y" -read points_begin.txt &&
  $S_GFC -quiet -prepare-shape -read points_begin.txt && $S_VGF -prepare-shape -read points_begin.txt'
# The shape form back from the rational form: [x-2t+1, t^3-3t+1] gives [x-t, t^3-3t+1]. An
# eliminating polynomial of two terms comes back monic and unconverted; the multi-modular build
# cannot invert modulo a longer one.
case_ shape_form '$S_GFC -unrr -read rational.txt && $S_VGF -pipe -unrr -read rational_short.txt &&
  $S_VGF -unrr -read rational.txt'
# The single-prime demonstration decomposes its zero-dimensional basis.
case_ demo_cyclic3_gfc_decomp 'PELKBLOCK=1 $S_GFC -quiet 3'
# The elements with a main-variable exponent of one; the multi-modular build prints the list.
case_ useless_part '$S_GFC -quiet -prepare-useless -read points_begin.txt &&
  $S_VGF -quiet -prepare-useless -read points_begin.txt'
# Without arguments: the self test.
case_ self_test_gfc '$S_GFC'
# Wrong use ends with the usage message and status 3.
case_ usage '$S_GFC one two three'
case_ missing_input '$S_VGF -read absent.txt'
# Protocol sources: a missing file is reported, never replaced by the standard input; -test replays
# the standard input, here empty, which ends as a QUIT does.
case_ missing_protocol_file 'echo unread | $S_GFC -read @absent'
case_ replay_empty_input '$S_VGF -test </dev/null'

# ---- The display letter, the change of ordering and the statistics ----
# One small system with header comments: echoed under -pipe; before the scripts each comment is a
# "//" line of its own (a dropped comment text used to leave its opener in front of the script's first
# line); kept for the PolyData record, whose dates are masked.
case_ display_pipe_stats_coefs '$S_VGF -display -pipe -stats-coefs -read display.txt'
case_ display_kronecker '$S_VGF -kronecker -pipe -read display.txt'
case_ display_decomposition_script '$S_GFC -check1 -pipe -read display.txt'
case_ display_polydata '$S_VGF -PolyData -read display.txt >record; s=$?;
  sed -E "s/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8}/DATE/" record; exit $s'
case_ display_dravo '$S_GFC -dravo -read display.txt'
# Symmetric representatives: y^2-z has none and vanishes; problem1 replaces the list.
case_ display_symmetric '$S_GFC -tosym -read display.txt'
case_ display_problem '$S_GFC -problem -read display.txt'
# Each polynomial, then its first and second derivatives, the whole list read back to front.
case_ display_derivatives '$S_VGF -display -diffs 2 -read univariate.txt'
case_ display_ntl_vgf '$S_VGF -NTL -read univariate.txt'
case_ display_ntl_gfc '$S_GFC -NTL -read univariate.txt'
# The robot's equations are x+7 .. x+20 and x+38 of x+1 .. x+40; a shorter list gives empty entries.
case_ display_robot '$S_VGF -robot -display -read robot.txt'
case_ display_robot_short '$S_GFC -robot -display -read display.txt'
# Change of ordering from a degree basis with 8 solutions (reference_change.sing): the staircase, the
# minimal polynomials of z and of x, the lexicographic basis in shape position and the matrix of the
# multiplication by z, as element assignments and as a Maple script.
case_ change_staircase '$S_VGF -staircase -pipe2 -read change_basis.txt'
case_ change_minpoly '$S_VGF -fglm-minpoly -pipe2 -read change_basis.txt'
case_ change_minpoly_x '$S_VGF -fglm-minpoly-xi 1 -pipe2 -read change_basis.txt'
case_ change_shape_ntl '$S_VGF -fglm3-ntl -pipe2 -read change_basis.txt'
case_ change_matrix '$S_VGF -fglm-matrix -pipe2 -read change_basis.txt'
case_ change_matrix_maple '$S_VGF -fglm-matrix -pipe2 -omaple script.txt -read change_basis.txt; s=$?;
  cat script.txt; exit $s'
# A shape basis with its prime and a quadratic system, as the NTL text; without the prime list the
# run stops with a message. The single-prime server writes only the header.
case_ change_ntl '$S_VGF -fglm-ntl -pipe2 -read change_ntl.txt'
case_ change_ntl_no_prime '$S_VGF -fglm-ntl -pipe2 -read change_ntl_alone.txt'
case_ change_header_gfc '$S_GFC -fglm-minpoly -pipe2 -read change_basis.txt'
# A protocol file that opens the text, reads its list and computes the basis, then QUIT, CHANGE and
# the closing QUIT:
# the multiplication matrix, or the change of ordering (the lexicographic basis; it used to be a
# placeholder that warned and printed the degree basis with status 0).
case_ protocol_change_matrix '. ./protocol_words.sh; { words 139 56 17; printf change_system.txt;
  words 141 146 3 25 3; } >proto && $S_VGF -fglm-matrix -file proto'
case_ protocol_change_placeholder '. ./protocol_words.sh; { words 139 56 17; printf change_system.txt;
  words 141 146 3 25 3; } >proto && $S_VGF -fglm -file proto'
# Statistics of the basis of a list read from a protocol file (the copy -save wrote), after its Hilbert
# report, and of a demonstration basis in both builds.
case_ protocol_file_stats '$S_VGF -quiet -no-hilbert -pretend -read change_system.txt -save list >/dev/null &&
  $S_VGF -stats -file list'
case_ demo_stats_vgf '$S_VGF -stats -quiet 4'
case_ demo_stats_gfc 'PELKBLOCK=1 $S_GFC -stats -quiet 4'

# ---- Saved lists read back, the decomposition step of the pipeline ----
# A list saved by a "#save" file carries its ring, so it reads back alone (-read @output) and gives
# the basis of the text itself: in each build, and with the block of the single-prime order.
# (The timing line is left out of the comparison.)
case_ save_read_back_vgf 'sed s/#save/#begin/ save.txt >direct.txt && $S_VGF -read save.txt >/dev/null &&
  $S_VGF -quiet -read @output | grep -v "^#C Time" >back && $S_VGF -quiet -read direct.txt | grep -v "^#C Time" >direct &&
  cmp back direct && cat back'
case_ save_read_back_gfc_block 'sed s/#save/#begin/ save_block.txt >direct.txt && $S_GFC -read save_block.txt >/dev/null &&
  $S_GFC -quiet -read @output | grep -v "^#C Time" >back && $S_GFC -quiet -read direct.txt | grep -v "^#C Time" >direct &&
  cmp back direct && cat back'
# The third step of the cyclic-5 pipeline: the multi-modular server writes the header of the
# triangular sets of the lexicographic basis and leaves the decomposition to the single-prime one.
case_ cyclic5_lextri '$S_VGF -pipe2 -read cyclic5.txt 2>/dev/null | grep -v "^#modulo" >c5.in &&
  $S_VGF -fglm -pipe2 -read c5.in 2>/dev/null | grep -v "^#modulo" >c5.lex && $S_VGF -lextri -pipe2 -read c5.lex'

# ---- Saved files and exit statuses ----
# Every 4-byte prefix of a saved file, read back: a file cut anywhere, even at a message boundary, is
# refused with status 3 before anything is computed; only the whole file reads (the count of each
# status and last line, the offsets masked).
case_ save_cut_read_back 'for S in "$S_GFC" "$S_VGF"; do $S -quiet -no-hilbert -read help_example.txt -save saved >/dev/null || exit;
  n=$(wc -c <saved); k=0; while [ $k -le $n ]; do head -c $k saved >cut; $S -quiet -no-hilbert -file cut >out 2>&1;
  echo "$? $(tail -n 1 out)"; k=$((k + 4)); done | sed -E "s/[0-9]+\.[0-9]+ sec/T sec/; s/offset [0-9]+/offset K/" | sort | uniq -c; done'
case_ save_type_cut_read_back '$S_GFC -read save.txt >/dev/null || exit; n=$(wc -c <output); k=0;
  while [ $k -le $n ]; do head -c $k output >cut; $S_GFC -quiet -no-hilbert -read @cut >out 2>&1; echo "$? $(tail -n 1 out)";
  k=$((k + 4)); done | sed -E "s/[0-9]+\.[0-9]+ sec/T sec/; s/offset [0-9]+/offset K/" | sort | uniq -c'
# A file that is not a protocol file (a text input; a set-up message then an unknown code): the
# unknown code is fatal, with its offset, in both readers.
case_ protocol_unknown_code '. ./protocol_words.sh; words 10 5 9999 >bad; $S_GFC -file help_example.txt;
  echo "status $?"; $S_VGF -read @bad; echo "status $?"; $S_GFC -file bad'
# A saved file is replaced only once complete: a run that fails keeps the old file and leaves no part.
# A save that cannot be opened stops the run at once.
case_ save_failed_run_keeps_file 'echo old >kept; $S_VGF -save kept -read absent.txt; s=$?; cat kept; ls kept.part* 2>&1;
  $S_GFC -save nodir/saved -read help_example.txt; echo "status $?"; exit $s'
# A link planted at the name of a saved file, of "output" or of the history record is refused: the
# file it points to is left as it was.
case_ save_links_refused 'echo kept >target; ln -s "$PWD/target" saved; $S_GFC -save saved -read help_example.txt;
  echo "status $?"; ln -s "$PWD/target" output; $S_VGF -read save.txt; echo "status $?";
  ln -s "$PWD/target" pelk.Whistory.gz; $S_GFC -quiet -no-hilbert -savehist -read help_example.txt; echo "status $?";
  cat target; ls -l saved output pelk.Whistory.gz | cut -c1'
# Results that could not be written to the standard output: status 3, said on the standard error.
case_ standard_output_lost '$S_GFC -read help_example.txt >/dev/full'
# An ideal not in shape position has no shape form: said, with status 3, instead of an empty list.
case_ change_fglm3_not_shape 'printf "#vars [x,y]\n#change\n[x^2, x*y, y^2]\n" >ns.txt; $S_VGF -fglm3 -pipe2 -read ns.txt 2>/dev/null'
# A run cut short by SIGTERM while it saves, and an interrupted basis (SIGUSR1): status 3, and the
# saved file kept as it was: a partial result is printed as one, never saved over a whole file.
case_ save_signals 'echo old >saved; $S_VGF -quiet -no-hilbert -save saved 8 >out 2>&1 & p=$!; sleep 1; kill -TERM $p; wait $p;
  echo "status $?"; tail -n 1 out; cat saved; ls saved.part* 2>&1;
  $S_VGF -quiet -no-hilbert -save saved 8 >out 2>&1 & p=$!; sleep 1; kill -USR1 $p; wait $p; echo "status $?";
  grep -E "^#C Partial|^#error" out; cat saved; ls saved.part* 2>&1'

# ---- Results that could not be written, inputs that could not be read ----
# The log file of -o on a full device; a record replayed from the standard input that is not one;
# a "#read" of a missing protocol file; a history record that cannot take its place.
case_ log_file_lost '$S_GFC -quiet -read help_example.txt -o /dev/full'
case_ replay_garbage 'printf "not a record of messages" | $S_VGF -test'
case_ read_missing_protocol_file 'printf "#vars [x,y]\n#begin\n#read absent\n" >r.txt; $S_GFC -quiet -read r.txt'
case_ history_not_completed 'mkdir pelk.Whistory.gz; $S_GFC -quiet -no-hilbert -savehist -read help_example.txt'
# Memory limits spread over the start of a basis computation: a run that lacks memory ends with
# the fatal message and status 3, never killed by a signal (only other endings are listed). A sanitized
# build cannot start under such a limit: nothing is run there.
case_ memory_limits '[ "${PELK_E2E_SANITIZED:-0}" = 1 ] && exit 0; v=8000; while [ $v -le 14000 ]; do (ulimit -v $v; PELKBLOCK=1 $S_VGF -quiet -no-hilbert 7 >out 2>&1;
  s=$?; [ $s = 0 ] || { [ $s = 3 ] && grep -q "^#error (fatal)" out; } || echo "$v: status $s"); v=$((v + 250)); done'


# ---- Wide rings, orderings the decomposition refuses, limits of the Hilbert series ----
# Linear systems of 60, 116 and 255 variables: the decomposition holds their monomials in full (it
# overran a buffer from 60 variables and crashed from 116), read as a basis and from a saved basis, and
# the multi-modular build gives their basis.
case_ wide_linear_systems_gfc '. ./linear_system.sh; for n in 60 116 255; do linear_system $n >lin.txt;
  $S_GFC -quiet -lextri -read lin.txt || exit; $S_GFC -quiet -no-hilbert -sol -read lin.txt -save saved >/dev/null || exit;
  $S_GFC -quiet -no-hilbert -sol -file saved >out || exit; grep "^Output: \[\[" out; done'
case_ wide_linear_systems_vgf '. ./linear_system.sh; for n in 60 116 255; do linear_system $n >lin.txt;
  $S_VGF -quiet -no-hilbert -read lin.txt || exit; done'
# The series of (v0, ..., v59) is exact; that of 70 or more variables has coefficients past 64 bits:
# the run stops and says so (it printed wrapped coefficients), also before the decomposition of a
# saved basis.
case_ hilbert_coefficient_limit '. ./linear_system.sh; linear_system 60 >lin.txt; $S_VGF -quiet -read lin.txt | grep "^#C D";
  linear_system 70 >lin.txt; $S_VGF -read lin.txt >out; s=$?; tail -n 1 out; echo "status $s";
  linear_system 116 >lin.txt; $S_GFC -quiet -no-hilbert -sol -read lin.txt -save saved >/dev/null;
  $S_GFC -quiet -file saved >out; s=$?; tail -n 1 out; echo "status $s"'
# Orderings under which no triangular set can be built are refused, naming the form needed, on every
# path to the decomposition (one block gave [[x+y+z]] for an ideal of degree 4): -lextri, the
# decomposition after a saved basis, a header asking for it; a second block that is no triangular set;
# a component whose leading monomial mixes two variables.
case_ decomposition_orderings_refused '$S_GFC -quiet -lextri -read help_example.txt; echo "status $?";
  $S_GFC -quiet -read help_example.txt -save saved >/dev/null; $S_GFC -quiet -file saved; echo "status $?";
  printf "#vars [x,y,z]\n#decomp_step1\n[x^2-1, x+y+z, x*y*z-1]\n" >one.txt; $S_GFC -quiet -read one.txt; echo "status $?";
  printf "#vars [x] [y,z]\n#decomp_step1\n[x-1, y^2-z, z^2-y]\n" >second.txt; $S_GFC -quiet -read second.txt; echo "status $?";
  printf "#vars [x,y] [z]\n#decomp_step1\n[x^2-x, x*y, y^2-y, z]\n" >mixed.txt; $S_GFC -quiet -read mixed.txt; echo "status $?"'

# ---- Results not computed, requests cut short, data after a saved file ----
# The single-prime server has no change of ordering: asked on the command line it refuses before
# reading anything; asked by the "#change" keyword it refuses after the header, status 3 both ways
# (it used to print the header and an empty result with status 0).
case_ change_refused_gfc '$S_GFC -fglm -read help_example.txt; echo "status $?"; $S_GFC -change -quiet 3; echo "status $?";
  $S_GFC -pipe -read change_basis.txt'
# The change of ordering after a basis read from a protocol file is the lexicographic basis, not the
# degree basis given back (reference_change.sing: minimal polynomial 8z8-100z6+438z4-760z2+361, then
# 361y+8z7+52z5-740z3+1425z and 361x-88z7+872z5-2690z3+2375z, made monic modulo 4294967291); the
# text path gives the same basis.
case_ protocol_fglm_lex_basis '. ./protocol_words.sh; { words 139 56 17; printf change_system.txt;
  words 141 146 3 25 3; } >proto && $S_VGF -quiet -fglm -file proto >file.out || exit; cat file.out;
  $S_VGF -quiet -fglm -read change_basis.txt >text.out || exit; grep -o "\[.*" file.out >file.lex;
  grep -o "\[.*" text.out >text.lex; cmp file.lex text.lex'
# The FGLM message computes nothing: refused, in a file and from a pipe.
case_ protocol_fglm_message_refused '. ./protocol_words.sh; words 172 1 0 13 2 84 3 >f84; $S_VGF -file f84; echo "status $?";
  words 9 65521 85 2 1 84 | $S_GFC -test'
# Requests whose announced items do not all arrive, from a pipe (-test reads the standard input) and
# from a file: a list cut between its polynomials, a polynomial between its terms, a list of lists
# between its lists, the words of a message. Each is refused with the offset and status 3 before
# anything is computed (the pipe ones used to be answered from what had arrived, with status 0).
# Terms are over x, y: one word of two 16-bit exponents; coefficients are one residue (171 1 r).
case_ protocol_requests_cut '. ./protocol_words.sh; ring="172 1 0 13 2"; x2="14 171 1 1 12 131072"; y="14 171 1 1 12 1";
  for cut in "15 16 0 6 $x2 $y" "6 $x2" "23 11 171 1 1 12 131072" "87 6 6 $y 7" "172 3 0" "13"; do
    words $ring $cut | $S_VGF -test; echo "status $?"; words $ring $cut >cut; $S_VGF -file cut; echo "status $?"; done 2>&1'
# A saved file followed by more bytes (the same file again, one stray byte, a word) is refused with
# the offset where they start, through -file and -read @F, in both builds.
case_ saved_file_trailing_data '$S_VGF -quiet -no-hilbert -read help_example.txt -save saved >/dev/null || exit;
  cat saved saved >twice; { cat saved; printf x; } >byte; { cat saved; printf abcd; } >word;
  for f in twice byte word; do $S_VGF -quiet -no-hilbert -file $f; echo "status $?"; done;
  $S_GFC -read save.txt >/dev/null && cat output output >twice && $S_GFC -quiet -read @twice; echo "status $?";
  { cat output; printf x; } >byte && $S_GFC -quiet -read @byte; echo "status $?"; $S_GFC -quiet -no-hilbert -read @output >back;
  echo "status $?"; head -n 1 back'

# ---- Text input read as it is written ----
# Each input below used to be read as another system and computed with status 0 (an empty item ended
# the list; unknown characters, parentheses and a number's exponent were skipped, ';' joined two
# polynomials). In both builds: the fatal message with its line and status 3, or the basis of the
# system as written.
case_ text_empty_item '. ./text_runs.sh; text_runs "[x-1,,y-1,z-1]" "[,x-1,y-1]" "[x-1,\n]" "[x-x, y-1, z^2-1]" "[]"'
case_ text_unknown_character '. ./text_runs.sh; text_runs "[1.5*x-1, y, z]" "[x-1; y-1, z]" "[x\\0303\\0251y]" "[x, y, z\n>]";
  printf "#vars [\\303\\251,\\303\\274,z]\\n#list\\n[\\303\\251^2-1, \\303\\274-1, z]\\n" >h.txt; $S_VGF -quiet -read h.txt; echo "status $?"'
case_ text_number_power '. ./text_runs.sh; text_runs "[2^3*x-1, y**2-3^2, z-2^4294967295]" "[x^2^3, y, z]" "[x, -^2]"'
case_ text_parentheses '. ./text_runs.sh; text_runs "[(x+y)*z-1, x, y]" "[-(x+y)+z, x, y]" "[(x+y)^2, z]" \
  "[(x+y, z]" "[x, y), z]" "[(x+y), (z-1), x+(y^2-1)]"'

# ---- A saved file replayed by "#read" in a text input ----
# As in the other readers, every 4-byte prefix of the file is refused, the whole one is read, and a file
# followed by more bytes is refused (a cut file replayed as a shorter list, with status 0, before).
case_ text_read_cut_or_longer '$S_GFC -read save.txt >/dev/null || exit; n=$(wc -c <output); k=0;
  while [ $k -le $n ]; do head -c $k output >cut; printf "#vars [x,y,z]\n#begin\n#read cut\n" >r.txt;
  $S_GFC -quiet -no-hilbert -read r.txt >out 2>&1; echo "$? $(tail -n 1 out)"; k=$((k + 4)); done |
  sed -E "s/[0-9]+\.[0-9]+ sec/T sec/; s/offset [0-9]+/offset K/" | sort | uniq -c;
  printf "#vars [x,y,z]\n#begin\n#read output\n" >r.txt; $S_GFC -quiet -no-hilbert -read r.txt | grep "^\["; echo "status $?";
  cat output output >twice; printf "#vars [x,y,z]\n#begin\n#read twice\n" >r.txt; $S_GFC -quiet -read r.txt; echo "status $?"'

exit $failed
