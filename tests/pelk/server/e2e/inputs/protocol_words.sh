# words N...: each number as one protocol word (32 bits, most significant byte first), for the cases
# that write a protocol file.
words() {
  for w in "$@"; do
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((w >> 24 & 255)) $((w >> 16 & 255)) $((w >> 8 & 255)) $((w & 255)))"
  done
}
