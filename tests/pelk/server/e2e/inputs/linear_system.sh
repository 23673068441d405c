# linear_system N: the system v0-1, v1-2, ..., v(N-1)-N of N variables, the last one alone in the
# second block, as a "#begin" text input.
linear_system() {
  first="" polys="" i=0
  while [ $i -lt $(($1 - 1)) ]; do
    first="$first${first:+,}v$i"
    polys="$polys${polys:+,}v$i-$((i + 1))"
    i=$((i + 1))
  done
  printf '#vars [%s] [v%d]\n#begin\n[%s]\n' "$first" $i "$polys${polys:+,}v$i-$((i + 1))"
}
