#!/bin/sh
# Whole-process CPU time of the sugar package against Singular's std on the same systems, ordering
# (dp) and primes: cyclic-6, katsura-7 and katsura-8, single prime 65521 and a vector of 4 primes
# (Singular: one ring per prime). The two programs run in turn, RUNS times each; the medians and
# their ratio are printed.
#
#   bench/sugar_vs_singular.sh BUILD_DIR [RUNS]     (RUNS defaults to 3)
set -eu
build=${1:?usage: sugar_vs_singular.sh BUILD_DIR [RUNS]}
runs=${2:-3}
bench="$build/bench/sugar_bench"
singular=${SINGULAR:-Singular}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu() { # user+system seconds of one run of the command
  /usr/bin/time -f '%U %S' -o "$work/t" "$@" >/dev/null 2>&1
  awk '{ print $1 + $2 }' "$work/t"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %-8s %10s %10s %8s\n' system primes sugar singular ratio
for system in cyclic6 katsura7 katsura8; do
  for k in 0 4; do
    if [ "$k" = 0 ]; then flags=""; label=65521; else flags="-k $k"; label="4 primes"; fi
    # shellcheck disable=SC2086
    "$bench" "$system" $flags -S >"$work/ref.sing"
    : >"$work/a"
    : >"$work/b"
    i=0
    while [ "$i" -lt "$runs" ]; do
      # shellcheck disable=SC2086
      cpu "$bench" "$system" $flags >>"$work/a"
      cpu "$singular" -q --no-rc "$work/ref.sing" >>"$work/b"
      i=$((i + 1))
    done
    a=$(median <"$work/a")
    b=$(median <"$work/b")
    printf '%-10s %-8s %10s %10s %8.2f\n' "$system" "$label" "$a" "$b" "$(echo "$a $b" | awk '{ print ($2 > 0 ? $1 / $2 : 0) }')"
  done
done
