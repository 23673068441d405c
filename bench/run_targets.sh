#!/usr/bin/env bash
# Runs the modular F4 engine on the target systems, one process per run, and prints per system the
# median, least and largest CPU seconds of the groebner call, the median wall seconds of the whole
# process and its largest peak resident memory.
#
#   run_targets.sh [-b f4_bench] [-n runs] [-p prime] [system...]
#
# Systems default to katsura10 katsura11 cyclic7 (see f4_bench for the names it reads).
set -euo pipefail

bench="$(dirname "$0")/../build/bench/f4_bench"
runs=5
prime=65521
while getopts "b:n:p:" opt; do
  case $opt in
    b) bench=$OPTARG ;;
    n) runs=$OPTARG ;;
    p) prime=$OPTARG ;;
    *) echo "usage: $0 [-b f4_bench] [-n runs] [-p prime] [system...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
systems=("$@")
[ ${#systems[@]} -gt 0 ] || systems=(katsura10 katsura11 cyclic7)
[ -x "$bench" ] || { echo "no bench program at $bench (give -b)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf "%-12s %6s %9s %9s %9s %9s %7s %10s\n" system runs cpu_med cpu_min cpu_max wall_med basis peak_MiB
for s in "${systems[@]}"; do
  : >"$tmp/cpu"
  : >"$tmp/wall"
  : >"$tmp/peak"
  basis=?
  for ((r = 0; r < runs; ++r)); do
    /usr/bin/time -f "%e %M" -o "$tmp/time" "$bench" -p "$prime" "$s" >"$tmp/out"
    line=$(awk -v s="$s" '$1 == s {print $2, $4}' "$tmp/out")
    [ -n "$line" ] || { echo "$s: no figures from $bench" >&2; cat "$tmp/out" >&2; exit 1; }
    echo "${line% *}" >>"$tmp/cpu"
    basis=${line#* }
    read -r wall kib <"$tmp/time"
    echo "$wall" >>"$tmp/wall"
    echo "$kib" >>"$tmp/peak"
  done
  printf "%-12s %6d %9.3f %9.3f %9.3f %9.3f %7s %10.1f\n" "$s" "$runs" \
    "$(median <"$tmp/cpu")" "$(sort -g "$tmp/cpu" | head -1)" "$(sort -g "$tmp/cpu" | tail -1)" \
    "$(median <"$tmp/wall")" "$basis" "$(sort -g "$tmp/peak" | tail -1 | awk '{print $1 / 1024}')"
done
