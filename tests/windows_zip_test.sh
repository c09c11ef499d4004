#!/usr/bin/env bash
# Unpacks the Windows archive (scripts/windows-zip) into a fresh folder and
# runs both programs from there under wine on their worked examples, as
# the archive holds them: each output file must be the one expected, and
# each console the Linux program's on the same answers, byte for byte.
#   windows_zip_test.sh ZIP LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail

zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
linux=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/support/worked.sh"
cd "$here/.."
source scripts/wine-env.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

unzip -q "$zip" -d "$work/unpacked"
folder=$(basename "$zip" .zip)
dir=$work/unpacked/$folder
echo "$(basename "$zip"):"
(cd "$work/unpacked" && find "$folder" -type f | sort | sed 's/^/  /')
for f in gpasort.exe gpalist.exe gpasort.txt gpalist.txt README.txt copyright.txt; do
  [[ -s $dir/$f ]] || fail "the archive lacks $folder/$f"
done
grep -q '^NAME' "$dir/gpalist.txt" || fail "gpalist.txt is not the manual page as text"
for f in README.txt copyright.txt gpasort.txt gpalist.txt; do
  ! grep -qv $'\r$' "$dir/$f" || fail "$f has a line without CR LF: $(grep -nv $'\r$' "$dir/$f" | head -1)"
done

# The archive's own page, README.txt, lists all the folder holds and names
# nothing it does not hold: each entry of its list, each program and each
# example it names is in the folder, and it has no link.
page=$(tr -d '\r' <"$dir/README.txt")
listed=$(sed -n '/^In this folder$/,/^Running a program$/ s/^  \([^ ][^ ]*\)  .*/\1/p' <<<"$page" |
  tr '\\' / | sort)
held=$(cd "$dir" && { find . -mindepth 1 -maxdepth 1 ! -name examples -printf '%P\n'
                      find examples -mindepth 1 -maxdepth 1; } | sort)
[[ $listed == "$held" ]] ||
  fail "README.txt's list is not what the folder holds: $(diff <(echo "$listed") <(echo "$held"))"
while read -r f; do
  [[ -e $dir/${f//\\//} ]] || fail "README.txt names $f, which the archive lacks"
done < <(grep -oE '[A-Za-z0-9_.\\-]+\.exe|examples\\[A-Za-z0-9_\\-]+(\.[a-z]+)?' <<<"$page")
! grep -nE '\]\(|https?://' <<<"$page" || fail "README.txt has a link"

# Its exit codes are the README's table's, after 0.
codes=$(sed -n '/^Exit codes$/,$ s/^  \([0-9][0-9]*\)  .*/\1/p' <<<"$page" | paste -sd' ')
table=$(sed -n '/^| Code | Cause |$/,/^$/ s/^| \([0-9][0-9]*\) |.*/\1/p' README.md | paste -sd' ')
[[ $codes == "0 $table" ]] || fail "README.txt's exit codes are $codes; the README's table: 0 $table"

# run PROGRAM_FILE DIR OUTFILE: runs the program in DIR on students.txt,
# the console into DIR/console; returns the exit code.
run() { (cd "$2" && printf '%s\n' students.txt "$3" | "${@:4}" "$1" >console); }

for program in gpalist:ranked.txt:expected_ranked gpasort:report.txt:expected_report; do
  IFS=: read -r name outfile expected <<<"$program"
  for where in wine linux; do
    mkdir -p "$work/$where-$name"
    cp "$dir/examples/$name/students.txt" "$work/$where-$name/"
  done
  run "$dir/$name.exe" "$work/wine-$name" "$outfile" "$GPA_WINE" ||
    fail "$name.exe under wine: exit code $?"
  run "$linux/$name/$name" "$work/linux-$name" "$outfile" || fail "$name: exit code $?"
  "$expected" | cmp - "$work/wine-$name/$outfile" || fail "$name.exe: $outfile"
  cmp "$work/linux-$name/console" "$work/wine-$name/console" ||
    fail "$name.exe: the console differs from the Linux program's"
  echo "ok: $name.exe from the unpacked archive ran examples/$name/students.txt"
done
echo "count: archive unpacked; both programs ran under wine"
