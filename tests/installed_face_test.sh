#!/usr/bin/env bash
# The installed library's face, as a program meets it, against an installed
# copy alone:
#   - every header a program includes compiles with g++ and clang, -Wall
#     -Wextra -Wshadow -Werror, before and after every standard header, in a
#     unit that compares getc's result with <cstdio>'s EOF;
#   - a program may declare at global scope every capitalised name the
#     installed headers use, but the library's macros (RTL_...) and the
#     standard library's;
#   - the installed libraries define no external symbol outside the
#     namespace fieldio, main aside;
#   - docs/FIELDIO.md's program columns.cpp, taken from the page's text,
#     builds and prints what the page shows.
#   installed_face_test.sh PREFIX
set -euo pipefail

prefix=$(cd "$1" && pwd)
fieldio_md=$(cd "$(dirname "$0")/../docs" && pwd)/FIELDIO.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

include=$prefix/include/fieldio
pcdir=$(dirname "$(find "$prefix/lib" -path "*/pkgconfig/fieldio.pc" -print -quit)")
export PKG_CONFIG_PATH=$pcdir
read -ra cflags <<<"$(pkg-config --cflags fieldio)"

# The headers a program includes: those at the top of include/fieldio.
mapfile -t face < <(cd "$include" && find . -maxdepth 1 -name '*.h' | sed 's|^\./||' | sort)
((${#face[@]})) || fail "no header in $include"
faceincludes=$(printf '#include <fieldio/%s>\n' "${face[@]}")

# Every header of the C++ library this compiler has.
standard=(algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib
  cstring ctime cuchar cwchar cwctype deque exception execution filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers
  numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version)
stdincludes=$(for h in "${standard[@]}"; do
  printf '#if __has_include(<%s>)\n#include <%s>\n#endif\n' "$h" "$h"
done)

# Uses a name from each kind of the face, and <cstdio>'s EOF.
uses='
int NEXTCHAR(std::FILE *f) { const int c = std::getc(f); return c == EOF ? -1 : c; }
bool ENDED(fieldio::TEXT &t) { return fieldio::ATEOF(t); }
void LINE(fieldio::TEXT &t, fieldio::SMALLINT n, fieldio::REAL r) {
  WRITELN(t, "n=", n, fieldio::FIXED(r, 6, 2));
}
'
printf '%s\n%s\n%s\n' "$stdincludes" "$faceincludes" "$uses" >"$work/after.cpp"
printf '%s\n%s\n%s\n' "$faceincludes" "$stdincludes" "$uses" >"$work/before.cpp"

# The capitalised names of every installed header, less the library's
# macros and those the standard library defines as macros.
grep -rhoE '\b[A-Z][A-Z0-9_]*\b' "$include" | grep -v '^RTL_' | sort -u >"$work/names"
{
  echo "$stdincludes"
  # The name in quotes: a macro is not expanded there.
  while read -r name; do printf '#ifdef %s\nSTANDARDMACRO "%s"\n#endif\n' "$name" "$name"; done \
    <"$work/names"
} >"$work/standard.cpp"
c++ -std=c++20 -E "$work/standard.cpp" | sed -n 's/^STANDARDMACRO "\(.*\)"$/\1/p' | sort -u >"$work/macros"
comm -23 "$work/names" "$work/macros" >"$work/declared"
{
  printf '%s\n%s\n' "$faceincludes" "$stdincludes"
  sed 's/.*/int &;/' "$work/declared"
} >"$work/names.cpp"

for compiler in g++ clang++; do
  for unit in before after names; do
    "$compiler" -std=c++20 -Wall -Wextra -Wshadow -Werror "${cflags[@]}" \
      -c "$work/$unit.cpp" -o "$work/$unit.o" 2>"$work/$unit.log" ||
      { head -n 30 "$work/$unit.log" >&2; fail "$compiler: $unit.cpp"; }
  done
done
echo "ok: ${#face[@]} headers beside every standard header, and $(wc -l <"$work/declared") names" \
  "of theirs declared at global scope, with g++ and clang"

# Defined external symbols, demangled: each must be the namespace's.
mapfile -t libraries < <(find "$prefix/lib" -name 'libfieldio*.a' | sort)
((${#libraries[@]})) || fail "no libfieldio*.a under $prefix/lib"
outside=$(nm -C --defined-only --extern-only "${libraries[@]}" |
  awk 'NF >= 3 { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -vE '^((guard variable|TLS (init|wrapper) function|vtable|typeinfo( name)?) for )?fieldio::' |
  grep -vx 'main' || true)
[[ -z $outside ]] || fail "symbols outside fieldio: $outside"
echo "ok: ${#libraries[@]} libraries define nothing outside fieldio but main"

# The page's program, its input and its console, from the page itself.
block() { sed -n "/^\`\`\`[a-z]* $1\$/,/^\`\`\`\$/p" "$fieldio_md" | sed '1d;$d'; }
mkdir "$work/columns"
block columns.cpp >"$work/columns/columns.cpp"
block prices.txt >"$work/columns/prices.txt"
block columns.console | sed 's/$/\r/' >"$work/columns/expected"
[[ -s $work/columns/columns.cpp && -s $work/columns/expected ]] ||
  fail "docs/FIELDIO.md has no columns.cpp or columns.console block"
# shellcheck disable=SC2046  # pkg-config's flags are words by design
c++ -O2 -g "${cflags[@]}" "$work/columns/columns.cpp" $(pkg-config --libs fieldio) \
  -o "$work/columns/columns" || fail "build columns.cpp"
(cd "$work/columns" && ./columns </dev/null >console) || fail "columns.cpp: exit code $?"
cmp "$work/columns/console" "$work/columns/expected" ||
  fail "columns.cpp printed: $(cat -A "$work/columns/console")"
echo "ok: docs/FIELDIO.md's columns.cpp prints what the page shows"
