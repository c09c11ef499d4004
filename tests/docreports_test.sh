#!/usr/bin/env bash
# The reports that the README and the manual pages show, against the
# programs of this build: each page's run is made again, and the source
# lines that addr2line gives for its report must be the lines the page
# shows (the addresses themselves differ from build to build, as the pages
# say). A page's report and its addr2line command must name the same
# addresses.
#   docreports_test.sh REPOSITORY_ROOT GPASORT GPALIST ADDR2LINE
set -euo pipefail
root=$1 gpasort=$2 gpalist=$3 addr2line=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
bad() { echo "$1: $2" >&2; status=1; }

# The source lines of a report's addresses, as FILE:LINE, one a line.
lines() { "$addr2line" -e "$1" "${@:2}" | sed -E 's|.*/||; s| \(discriminator [0-9]+\)$||'; }

# What a page shows: the addresses after its "addr2line" and the lines
# that follow them; and the addresses of its reports.
shown_addresses() { grep -m1 -oE 'addr2line .*0x[0-9A-F]{8}.*' "$1" | grep -oE '0x[0-9A-F]{8}'; }
shown_lines() {
  local n
  n=$(shown_addresses "$1" | wc -l)
  grep -m1 -A"$n" -E 'addr2line .*0x' "$1" | tail -n "$n" |
    sed -E 's|.*/||; s| \(discriminator [0-9]+\)$||'
}
shown_reports() { grep -oE '^ *(Runtime error [0-9]+ at )?\$[0-9A-F]{8}' "$1" | grep -oE '[0-9A-F]{8}'; }

# check PAGE PROGRAM EXITCODE ANSWERS [INPUTFILE CONTENTS]
check() {
  local page=$1 program=$2 code=$3 answers=$4 rc=0 got
  local dir=$work/${page//\//_}
  mkdir -p "$dir"
  [[ $# -gt 4 ]] && printf '%b' "$6" >"$dir/$5"
  (cd "$dir" && printf '%b' "$answers" | "$program" >console) || rc=$?
  [[ $rc -eq $code ]] || { bad "$page" "the run ended with $rc, not $code"; return; }
  mapfile -t got < <(sed -n 's/^Runtime error [0-9]* at \$\([0-9A-F]\{8\}\)\r$/\1/p; s/^  \$\([0-9A-F]\{8\}\)\r$/\1/p' \
    "$dir/console" | sed 1d)
  ((${#got[@]})) || { bad "$page" "no report"; return; }
  local want have
  want=$(shown_lines "$root/$page")
  have=$(lines "$program" "${got[@]/#/0x}")
  [[ $want == "$have" ]] ||
    bad "$page" "shows the lines"$'\n'"$want"$'\n'"where this build's report names"$'\n'"$have"
  # The page's report and its addr2line command, one set of addresses.
  local a r
  a=$(shown_addresses "$root/$page" | sed 's/^0x//' | sort -u)
  r=$(shown_reports "$root/$page" | sort -u)
  [[ $a == "$r" ]] || bad "$page" "its reports show $(echo $r), its addr2line $(echo $a)"
}

check README.md "$gpasort" 2 'nosuch.txt\nreport.txt\n'
check docs/gpasort.1 "$gpasort" 2 'nosuch.txt\nreport.txt\n'
check docs/gpalist.1 "$gpalist" 201 'bad.txt\nranked.txt\n' bad.txt 'Adams\n40000\n3.5\n'
exit $status
