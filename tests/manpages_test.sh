#!/usr/bin/env bash
# The manual pages must format without a single groff warning.
set -euo pipefail
docs=${1:-$(dirname "$0")/../docs}
status=0
for page in "$docs"/*.1; do
  for device in ps utf8; do
    out=$(groff -T"$device" -ww -z -man "$page" 2>&1)
    if [[ -n $out ]]; then
      echo "$page (-T$device):" >&2
      echo "$out" >&2
      status=1
    fi
  done
done
ls "$docs"/gpasort.1 "$docs"/gpalist.1 >/dev/null
exit $status
