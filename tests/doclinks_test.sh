#!/usr/bin/env bash
# Every relative link in README.md and docs/*.md must lead to a file of the
# repository (and, with a #fragment, to a heading of that file), and every
# repository path the text names must exist.
#   doclinks_test.sh [REPOSITORY_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
bad() { echo "$1: $2" >&2; status=1; }

# The fragments that a file's headings give, one a line, as a Markdown
# renderer makes them: lower case, punctuation dropped, spaces as hyphens.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' |
    sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# The folders at the top of the repository that hold its files.
top=$(git ls-files 2>/dev/null | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u | paste -sd'|' -)
[[ -n $top ]] || top='\.ci|bench|cmake|docs|examples|fuzz|gpalist|gpasort|packaging|runtime|scripts|tests'
top=${top//./\\.}

for md in README.md docs/*.md; do
  dir=$(dirname "$md")
  # Links: [text](target), the target up to its closing parenthesis.
  while read -r target; do
    case $target in http://* | https://* | mailto:*) continue ;; esac
    path=${target%%#*}
    fragment=
    [[ $target == *'#'* ]] && fragment=${target#*#}
    file=$md
    if [[ -n $path ]]; then
      file=$dir/$path
      [[ -e $file ]] || { bad "$md" "link to $target: no $file"; continue; }
    fi
    if [[ -n $fragment ]] && ! anchors "$file" | grep -qxF "$fragment"; then
      bad "$md" "link to $target: no heading for #$fragment in $file"
    fi
  done < <(grep -oE '\]\([^) ]+\)' "$md" | sed 's/^](//; s/)$//')

  # Paths named in the text: a top folder, then the path's characters, not
  # preceded by what would make it part of another path (build/gpasort/...).
  # A path that goes on with a placeholder or a pattern (<cpu>, *) is no
  # file name.
  while read -r path; do
    path=${path#[^A-Za-z.]}
    [[ $path =~ [\<\*\{\$]$ ]] && continue
    path=${path%.}
    [[ -e $path ]] || bad "$md" "names $path, which is not in the repository"
  done < <(grep -oE "(^|[^A-Za-z0-9_./-])($top)/[A-Za-z0-9_./-]*[<*{\$]?" "$md")
done
exit $status
