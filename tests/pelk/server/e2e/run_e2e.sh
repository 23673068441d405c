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
    -e 's/^(>>> Extend Memory \([^)]*\)).*( alloc:)/\1 DATE\2/'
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
# A saved channel holds no variable set-up: replayed alone, its first polynomial is refused with a
# message (it used to crash reading into a ring that was never set up).
case_ save_replayed_alone '$S_GFC -quiet -no-hilbert -read help_example.txt -save saved >/dev/null && $S_GFC -file saved'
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
# Without arguments: the self test.
case_ self_test_gfc '$S_GFC'
# Wrong use ends with the usage message and status 3.
case_ usage '$S_GFC one two three'
case_ missing_input '$S_VGF -read absent.txt'
# Protocol sources: a missing file is reported, never replaced by the standard input; -test replays
# the standard input, here empty, which ends as a QUIT does.
case_ missing_protocol_file 'echo unread | $S_GFC -read @absent'
case_ replay_empty_input '$S_VGF -test </dev/null'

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

exit $failed
