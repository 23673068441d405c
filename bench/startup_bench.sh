#!/usr/bin/env bash
# Whole-process figures of small and mid-size problems: each case runs as a separate process several
# times, and the median CPU seconds (user + system), peak resident memory and minor page faults of the
# process are printed, as the operating system accounts for the finished child (start-up, set-up and exit
# included). Every case runs with the descriptor's _index at 0 (the engine's own bound) and at 1000000, as
# the replay program passes it: a bound must not cost memory that the problem does not use. Beside the engine, Singular's std runs on the same inputs when it is installed (skipped
# otherwise).
#
#   startup_bench.sh [-b startup_bench] [-r bugreplay] [-n runs] [case...]
#
# A case is trivial-modp, trivial-q, cyclic6-modp, cyclic7-modp, katsura10-modp, katsura11-modp,
# katsura8-q, katsura10-q or bugreplay0 (all of them by default). Modular cases are modulo 65521.
# bugreplay0 is the replay program's three small runs (`bugreplay 0`), with the descriptor it passes.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench="$here/../build/bench/startup_bench"
replay="$here/../build/replay/bugreplay"
runs=5
while getopts "b:r:n:" opt; do
  case $opt in
    b) bench=$OPTARG ;;
    r) replay=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) echo "usage: $0 [-b startup_bench] [-r bugreplay] [-n runs] [case...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(trivial-modp trivial-q cyclic6-modp cyclic7-modp katsura10-modp katsura11-modp
  katsura8-q katsura10-q bugreplay0)
[ -x "$bench" ] || { echo "no bench program at $bench (give -b)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 2; }

singular=$(command -v Singular || true)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The system of a case: its variables (space-separated) and polynomials (one a line), for the other
# programs' input files.
system_of() {
  case $1 in
    trivial) printf 'x1 x2\nx1^2-x2\nx2^2-1\n' ;;
    cyclic*)
      local n=${1#cyclic} i j k
      local vars=() p
      for ((i = 1; i <= n; ++i)); do vars+=("x$i"); done
      echo "${vars[*]}"
      for ((k = 1; k < n; ++k)); do
        p=""
        for ((i = 0; i < n; ++i)); do
          local m=""
          for ((j = 0; j < k; ++j)); do m+="${m:+*}${vars[(i + j) % n]}"; done
          p+="${p:++}$m"
        done
        echo "$p"
      done
      p=""
      for ((i = 0; i < n; ++i)); do p+="${p:+*}${vars[i]}"; done
      echo "$p-1"
      ;;
    katsura*)
      # x1..x(n+1), x_(l+1) standing for u_l with u_(-l) = u_l and u_l = 0 beyond n.
      local n=${1#katsura} l i vars=() p
      for ((i = 1; i <= n + 1; ++i)); do vars+=("x$i"); done
      echo "${vars[*]}"
      u() { local a=${1#-}; ((a <= n)) && echo "x$((a + 1))" || echo ""; }
      p="-1"
      for ((i = -n; i <= n; ++i)); do p+="+$(u "$i")"; done
      echo "$p"
      for ((l = 0; l < n; ++l)); do
        p="-$(u "$l")"
        for ((i = -n; i <= n; ++i)); do
          local a b
          a=$(u "$i")
          b=$(u $((l - i)))
          [ -n "$a" ] && [ -n "$b" ] && p+="+$a*$b"
        done
        echo "$p"
      done
      ;;
  esac
}

# Singular's std on a system: characteristic $2 (0 over the rationals), degree reverse lexicographic.
singular_input() {
  local sys=$1 ch=$2
  system_of "$sys" >"$tmp/sys"
  local vars polys
  vars=$(head -1 "$tmp/sys" | tr ' ' ',')
  polys=$(tail -n +2 "$tmp/sys" | paste -sd, -)
  printf 'ring r=%s,(%s),dp;\nideal i=%s;\noption(redSB);\nideal g=std(i);\nsize(g);\nquit;\n' \
    "$ch" "$vars" "$polys" >"$tmp/in.sing"
}

# Runs a command `runs` times; prints the median CPU seconds, the median peak MiB and the median count of
# minor page faults. The CPU time is
# bash's (to the millisecond; /usr/bin/time's own is in hundredths), the peak /usr/bin/time's, whose
# own small footprint is the floor of what a child can show.
measure() {
  : >"$tmp/cpu"
  : >"$tmp/peak"
  : >"$tmp/faults"
  local TIMEFORMAT='%3U %3S' r t
  for ((r = 0; r < runs; ++r)); do
    { t=$( { time /usr/bin/time -f "%M %R" -o "$tmp/time" "$@" >"$tmp/out" 2>&1 </dev/null; } 2>&1 ); } || {
      echo "failed: $*" >&2
      cat "$tmp/out" >&2
      return 1
    }
    echo "$t" | awk '{print $1 + $2}' >>"$tmp/cpu"
    tail -1 "$tmp/time" | awk '{print $1}' >>"$tmp/peak"
    tail -1 "$tmp/time" | awk '{print $2}' >>"$tmp/faults"
  done
  printf "%9.3f %9.1f %9d" "$(median <"$tmp/cpu")" "$(median <"$tmp/peak" | awk '{print $1 / 1024}')" \
    "$(median <"$tmp/faults")"
}

printf "%-16s %8s %9s %9s %9s  %-18s  %9s %9s %9s\n" case _index cpu_s peak_MiB minflt digest singular_s \
  sing_MiB sing_flt
# The floor: a process that does nothing, measured the same way (on a loaded machine it is far from 0).
printf "%-16s %8s %s\n" "(/bin/true)" - "$(measure /bin/true)"
for c in "${cases[@]}"; do
  if [ "$c" = bugreplay0 ]; then
    [ -x "$replay" ] || { echo "no replay program at $replay (give -r)" >&2; exit 2; }
    # Its output is the same at every run; the digest column shows its checksum.
    digest=$(cd "$tmp" && "$replay" 0 2>&1 | grep -v -i 'time' | cksum | awk '{print $1}')
    engine=$(cd "$tmp" && measure "$replay" 0)
    printf "%-16s %8s %s  %-18s  %s\n" "$c" 1000000 "$engine" "$digest" "        -         -         -"
    continue
  fi
  sys=${c%-*}
  field=${c##*-}
  case $field in
    modp) flags=() ch=65521 ;;
    q) flags=(-q) ch=0 ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
  if [ "$sys" = trivial ]; then
    system_of trivial >"$tmp/trivial.txt"
    arg="$tmp/trivial.txt"
  else
    arg=$sys
  fi
  sing="        -         -         -"
  if [ -n "$singular" ]; then
    singular_input "$sys" "$ch"
    sing=$(measure "$singular" -q --no-rc "$tmp/in.sing")
  fi
  for index in 0 1000000; do
    "$bench" "${flags[@]}" -i $index "$arg" >"$tmp/first"
    digest=$(awk '{print $NF}' "$tmp/first")
    engine=$(measure "$bench" "${flags[@]}" -i $index "$arg")
    printf "%-16s %8s %s  %-18s  %s\n" "$c" $index "$engine" "$digest" "$sing"
  done
done
