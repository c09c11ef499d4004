#!/usr/bin/env bash
# The manual pages must format without a single groff warning, fit a
# terminal of 80 columns as man shows them there, and name the version.
#   manpages_test.sh DOCS_DIR VERSION
set -euo pipefail
docs=${1:-$(dirname "$0")/../docs}
version=${2:-}
status=0
for page in "$docs"/gpasort.1 "$docs"/gpalist.1; do
  for device in ps utf8; do
    out=$(groff -T"$device" -ww -z -man "$page" 2>&1)
    if [[ -n $out ]]; then
      echo "$page (-T$device):" >&2
      echo "$out" >&2
      status=1
    fi
  done
  # What man -l gives at 80 columns (a line length of 78), without bold
  # and underlining. Lines a page does not fill, such as examples, must
  # still end by column 80.
  wide=$(groff -man -Tutf8 -rLL=78n -rLT=78n -P-c -P-b -P-u "$page" |
         LC_ALL=C.UTF-8 grep -nE '^.{81,}' || true)
  if [[ -n $wide ]]; then
    echo "$page: lines wider than 80 columns:" >&2
    echo "$wide" >&2
    status=1
  fi
  if [[ -n $version ]] && ! grep -q "^\.TH .* \"gpa $version\"" "$page"; then
    echo "$page: the .TH line does not name gpa $version" >&2
    status=1
  fi
done
exit $status
