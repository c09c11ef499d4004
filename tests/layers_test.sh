#!/usr/bin/env bash
# The runtime's layers as docs/ARCHITECTURE.md draws them, held against
# its code: no file includes a file of a layer above its own, and none
# names the namespace of one. A file of no layer fails too.
#   layers_test.sh [REPOSITORY_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
bad() { echo "$1: $2" >&2; status=1; }

# The drawing's lines below "runtime/fieldio/" and its note, top first:
# the first word of a line is a layer, a folder or a header at the top of
# runtime/fieldio/; another
# header that the line names (on it or on the lines that carry it on) is
# of that line's layer. Prints "LAYER RANK", the bottom layer ranked 1,
# and "HEADER LAYER".
drawing() {
  sed -n '/^runtime\/fieldio\//,/^```$/p' docs/ARCHITECTURE.md | sed '1,2d;$d' |
    awk '{ start = 1 }
         /^  [^ ]/ { layer = $1; order[++n] = layer; start = 2 }
         { for (i = start; i <= NF; i++) {
             w = $i; gsub(/[(),:;]/, "", w); sub(/^detail\//, "", w)
             if (w ~ /^[a-z_0-9]+\.h$/) named[w] = layer
           } }
         END {
           for (i = 1; i <= n; i++) print order[i], n + 1 - i
           for (h in named) print h, named[h]
         }'
}
declare -A rank headerlayer
while read -r a b; do
  if [[ $b =~ ^[0-9]+$ ]]; then rank[$a]=$b; else headerlayer[$a]=$b; fi
done < <(drawing)
((${#rank[@]} > 5)) || { echo "no drawing of the layers in docs/ARCHITECTURE.md" >&2; exit 1; }

# The layer of a path below runtime/ (fieldio/rtl.h,
# fieldio/detail/streams/streams.h), as the drawing names it (rtl.h,
# streams/).
layerof() {
  local path=${1#fieldio/}
  path=${path#detail/}
  set -- "$path"
  local first=${1%%/*}
  if [[ $1 == */* ]]; then echo "$first/"
  elif [[ -n ${rank[$1]:-} ]]; then echo "$1"
  else echo "${headerlayer[$1]:-}"; fi
}

# The layer of a namespace: its folder's, or as ARCHITECTURE.md's names
# say for the five named otherwise.
declare -A nsalias=([softext]=extended/ [posix]=platform/ [realtables]=conversions/
  [statement]=statements.h [rtl]=rtl.h)
nslayer() {
  if [[ -n ${nsalias[$1]:-} ]]; then echo "${nsalias[$1]}"
  elif [[ -n ${rank[$1/]:-} ]]; then echo "$1/"; fi
}

files=0
while read -r path; do
  file=${path#runtime/}
  layer=$(layerof "$file")
  mine=
  [[ -n $layer ]] && mine=${rank[$layer]:-}
  [[ -n $mine ]] || { bad "$path" "in no layer of the drawing"; continue; }
  files=$((files + 1))
  while read -r included; do
    theirs=$(layerof "$included")
    [[ -n $theirs && -n ${rank[$theirs]:-} ]] ||
      { bad "$path" "includes $included, of no layer"; continue; }
    ((rank[$theirs] <= mine)) || bad "$path" "includes $included, of $theirs above $layer"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$path")
  # Names as the code writes them, comments left out: N:: and the
  # namespaces a file opens.
  while read -r name; do
    theirs=$(nslayer "$name")
    [[ -n $theirs ]] || continue
    ((rank[$theirs] <= mine)) || bad "$path" "names $name, of $theirs above $layer"
  done < <(sed 's|//.*||' "$path" |
    grep -oE '\b[a-z_]+::|^ *namespace [a-z_:]+' | sed 's/^ *namespace //; s/::/\n/g' |
    grep -E '^[a-z_]+$' | sort -u)
done < <(git ls-files 'runtime/*.h' 'runtime/*.cpp' 2>/dev/null || find runtime -name '*.h' -o -name '*.cpp')
((status == 0)) && echo "ok: $files files, each naming and including only its own layer and those below"
exit $status
