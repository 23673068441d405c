# text_runs <list>...: each list, after the header "#vars [x,y,z]" and "#list" (printf %b escapes
# allowed), read by both servers: what they print, then their exit status.
text_runs() {
  for t in "$@"; do
    printf "#vars [x,y,z]\n#list\n%b\n" "$t" >in.txt
    for S in "$S_VGF" "$S_GFC"; do
      $S -quiet -no-hilbert -pipe -read in.txt >out 2>&1
      s=$?
      grep -v "^#C Time" out
      echo "status $s"
    done
  done
}
