#!/bin/sh
# Whole-process CPU time of the sugar package against Singular's std on the same systems, ordering
# (dp) and primes. The two programs run in turn, RUNS times each; the medians and their ratio are
# printed.
#  - the package alone (sugar_bench): single prime 65521 and a vector of 4 primes (Singular: one ring
#    per prime);
#  - the servers as a user runs them, input file to printed basis: serveur_GFC -pipe -read FILE (prime
#    65521) and serveur_VGF -pipe -read FILE (its default prime, 4294967291; Singular's characteristic
#    stops below 2^31, so its side uses 2147483647).
#
#   bench/sugar_vs_singular.sh BUILD_DIR [RUNS]     (RUNS defaults to 3)
#   SYSTEMS="cyclic7 katsura9" SERVER_SYSTEMS="..." to change the lists.
set -eu
build=${1:?usage: sugar_vs_singular.sh BUILD_DIR [RUNS]}
runs=${2:-3}
bench="$build/bench/sugar_bench"
servers="$build/pelk/server"
singular=${SINGULAR:-Singular}
systems=${SYSTEMS:-cyclic6 katsura7 katsura8 cyclic7 katsura9}
server_systems=${SERVER_SYSTEMS:-cyclic6 katsura8 cyclic7 katsura9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu() { # user+system seconds of one run of the command
  /usr/bin/time -f '%U %S' -o "$work/t" "$@" >/dev/null 2>&1
  awk '{ print $1 + $2 }' "$work/t"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# compare LABEL SYSTEM PRIMES_LABEL COMMAND...: RUNS alternating runs of COMMAND and of Singular on
# $work/ref.sing, one table row.
compare() {
  label=$1 system=$2 primes=$3
  shift 3
  : >"$work/a"
  : >"$work/b"
  i=0
  while [ "$i" -lt "$runs" ]; do
    cpu "$@" >>"$work/a"
    cpu "$singular" -q --no-rc "$work/ref.sing" >>"$work/b"
    i=$((i + 1))
  done
  a=$(median <"$work/a")
  b=$(median <"$work/b")
  printf '%-12s %-10s %-10s %10s %10s %8.2f\n' "$label" "$system" "$primes" "$a" "$b" \
    "$(echo "$a $b" | awk '{ print ($2 > 0 ? $1 / $2 : 0) }')"
}

printf '%-12s %-10s %-10s %10s %10s %8s\n' program system primes ours singular ratio
for system in $systems; do
  for k in 0 4; do
    if [ "$k" = 0 ]; then flags=""; label=65521; else flags="-k $k"; label="4 primes"; fi
    # shellcheck disable=SC2086
    "$bench" "$system" $flags -S >"$work/ref.sing"
    # shellcheck disable=SC2086
    compare sugar_bench "$system" "$label" "$bench" "$system" $flags
  done
done
if [ -x "$servers/serveur_GFC" ] && [ -x "$servers/serveur_VGF" ]; then
  for system in $server_systems; do
    "$bench" "$system" -F >"$work/input.txt"
    "$bench" "$system" -S >"$work/ref.sing"
    compare serveur_GFC "$system" 65521 "$servers/serveur_GFC" -pipe -read "$work/input.txt"
    "$bench" "$system" -S -p 2147483647 >"$work/ref.sing"
    compare serveur_VGF "$system" 4294967291 "$servers/serveur_VGF" -pipe -read "$work/input.txt"
  done
fi
