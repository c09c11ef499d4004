#!/usr/bin/env bash
# The installed library's face, as a program meets it, against an installed
# copy alone:
#   - every header a program includes compiles with g++ and clang, -Wall
#     -Wextra -Wshadow -Werror, before and after every standard header, in a
#     unit that compares getc's result with <cstdio>'s EOF;
#   - a program may declare at global scope every capitalised name the
#     installed headers use, but the library's macros (RTL_...,
#     FIELDIO_...) and the standard library's;
#   - the installed libraries define no external symbol outside the
#     namespace fieldio, main aside;
#   - docs/FIELDIO.md's program columns.cpp, taken from the page's text,
#     builds and prints what the page shows;
#   - fieldio.pc leaves the standard to the program, and under an older
#     one each header stops at its #error first;
#   - a field of a type the statements cannot write stops the compiler at
#     the program's line, with the static_assert that names the type;
#   - a program with a main of its own does not link, through pkg-config
#     or the CMake package;
#   - a program writes strings held elsewhere, is refused a name of 300
#     characters (123, no file made), and has the package's version.
#   installed_face_test.sh PREFIX [--shared]
#   --shared: PREFIX holds other packages' headers too (/usr), whose
#             include/ the library's alone is not; the package test checks
#             what the package puts there
set -euo pipefail

prefix=$(cd "$1" && pwd)
shared=${2:-}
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
grep -rhoE '\b[A-Z][A-Z0-9_]*\b' "$include" | grep -vE '^(RTL|FIELDIO)_' | sort -u >"$work/names"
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

# One include folder: what a program names is below include/fieldio/, the
# inside below include/fieldio/detail/, and each header reaches the others
# from include/ alone.
if [[ $shared != --shared ]]; then
  top=$(cd "$prefix/include" && ls -A)
  [[ $top == fieldio ]] || fail "include/ holds more than fieldio/: $top"
fi
inside=$(cd "$include" && find . -mindepth 1 -maxdepth 1 ! -name detail ! -name '*.h')
[[ -z $inside ]] || fail "beside the face and detail/ in include/fieldio: $inside"
while read -r header; do
  while read -r included; do
    [[ $included == fieldio/* && -f $prefix/include/$included ]] ||
      fail "${header#"$prefix"/} includes \"$included\", not a path below include/"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header")
done < <(find "$include" -name '*.h')
mapfile -t pcinclude < <(printf '%s\n' "${cflags[@]}" | sed -n 's/^-I//p')
# None where it is one the compiler searches anyway (/usr/include).
((${#pcinclude[@]} == 0)) || [[ ${#pcinclude[@]} -eq 1 && $(cd "${pcinclude[0]}" && pwd) == "$prefix/include" ]] ||
  fail "fieldio.pc's include folders: ${pcinclude[*]}"
mkdir -p "$work/folders/own"
cat >"$work/folders/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(folders LANGUAGES CXX)
find_package(fieldio 1 CONFIG REQUIRED)
foreach(target fieldio::runtime fieldio::start)
  get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
  message(STATUS "include folders of ${target}: ${folders}")
endforeach()
PROJECT
cmake -S "$work/folders" -B "$work/folders/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/folders/cmake.log" 2>&1 || { cat "$work/folders/cmake.log" >&2; fail "configure folders"; }
while read -r target folders; do
  [[ $folders == "$prefix/include" || $folders == NOTFOUND || $folders == folders-NOTFOUND ]] ||
    fail "the CMake package's include folders of $target: $folders"
done < <(sed -n 's/^-- include folders of \([^:]*\): \(.*\)$/\1 \2/p' "$work/folders/cmake.log")
grep -q "include folders of fieldio::runtime: $prefix/include\$" "$work/folders/cmake.log" ||
  { cat "$work/folders/cmake.log" >&2; fail "the CMake package gives no include folder"; }
# A program's own header of a name the library's face has.
printf '#pragma once\nconstexpr int OWNOPTIONS = 1;\n' >"$work/folders/own/options.h"
printf '%s\n' '#include <options.h>' '#include <fieldio/options.h>' \
  'static_assert(OWNOPTIONS == 1);' >"$work/folders/own.cpp"
c++ -std=c++20 -fsyntax-only -I "$work/folders/own" "${cflags[@]}" "$work/folders/own.cpp" ||
  fail "a program's own <options.h> beside fieldio's flags"
echo "ok: one include folder, include/, through pkg-config and CMake; the face at the top of" \
  "include/fieldio/, the inside in detail/; a program's own <options.h> is its own"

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
c++ -std=c++20 -O2 -g "${cflags[@]}" "$work/columns/columns.cpp" $(pkg-config --libs fieldio) \
  -o "$work/columns/columns" || fail "build columns.cpp"
(cd "$work/columns" && ./columns </dev/null >console) || fail "columns.cpp: exit code $?"
cmp "$work/columns/console" "$work/columns/expected" ||
  fail "columns.cpp printed: $(cat -A "$work/columns/console")"
echo "ok: docs/FIELDIO.md's columns.cpp prints what the page shows"

# The standard is the program's: a later one stays, an older one meets the
# headers' #error before anything else.
read -ra pcflags <<<"$(pkg-config --cflags --libs fieldio)"
printf '%s\n' "${pcflags[@]}" | grep -q '^-std' && fail "fieldio.pc gives a standard: ${pcflags[*]}"
printf '%s\n%s\n' "$faceincludes" 'static_assert(__cplusplus > 202002L);' >"$work/later.cpp"
for compiler in g++ clang++; do
  "$compiler" -std=c++2b -fsyntax-only "${cflags[@]}" "$work/later.cpp" 2>"$work/later.log" ||
    { head -n 20 "$work/later.log" >&2; fail "$compiler: -std=c++2b with fieldio.pc's flags"; }
  for header in "${face[@]}"; do
    [[ $header == version.h ]] && continue  # macros alone, for any standard
    printf '#include <fieldio/%s>\n' "$header" >"$work/older.cpp"
    if "$compiler" -std=c++17 -fsyntax-only "${cflags[@]}" "$work/older.cpp" 2>"$work/older.log"; then
      fail "$compiler: $header compiles under -std=c++17"
    fi
    first=$(grep -m1 'error' "$work/older.log")
    [[ $first == *'fieldio needs C++20 or later'* ]] ||
      fail "$compiler: $header under -std=c++17, first error: $first"
  done
done
echo "ok: fieldio.pc gives no standard; under C++17 each header's first error is its #error"

# A field the statements cannot write: one error, the static_assert, which
# names the field's type, and the program's own line.
for field in "long:5L" "double:fieldio::REAL(2.5)" "bool:true"; do
  type=${field%%:*}
  printf '%s\n' '#include <fieldio/statements.h>' 'void LINE() {' \
    "  WRITELN(fieldio::OUTPUT, \"n=\", ${field#*:});" '}' >"$work/field.cpp"
  for compiler in g++ clang++; do
    if "$compiler" -std=c++20 -fsyntax-only "${cflags[@]}" "$work/field.cpp" 2>"$work/field.log"; then
      fail "$compiler: a $type field compiles"
    fi
    if ! { grep -q 'WRITE and WRITELN take a string' "$work/field.log" &&
      grep -q "WRITABLEFIELD<$type" "$work/field.log" &&
      grep -q 'field\.cpp:3:' "$work/field.log" &&
      [[ $(grep -c 'error:' "$work/field.log") -eq 1 ]]; }; then
      cat "$work/field.log" >&2
      fail "$compiler: a $type field: not the one static_assert at field.cpp:3"
    fi
  done
done
echo "ok: a long, a REAL and a bool field stop both compilers at the program's line, named"

# A main of the program's own: the start-up's main is linked all the same,
# and the two collide.
mkdir "$work/twomains"
cat >"$work/twomains/twomains.cpp" <<'PROGRAM'
#include <fieldio/statements.h>
void MAINPROGRAM() { WRITELN(fieldio::OUTPUT, "from MAINPROGRAM"); }
int main() { MAINPROGRAM(); }
PROGRAM
cat >"$work/twomains/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(twomains LANGUAGES CXX)
find_package(fieldio 1 CONFIG REQUIRED)
add_executable(twomains twomains.cpp)
target_link_libraries(twomains PRIVATE fieldio::fieldio)
PROJECT
# shellcheck disable=SC2046  # pkg-config's flags are words by design
if c++ -std=c++20 "${cflags[@]}" "$work/twomains/twomains.cpp" $(pkg-config --libs fieldio) \
  -o "$work/twomains/pkgconfig" 2>"$work/twomains/pkgconfig.log"; then
  fail "a program with its own main links through pkg-config"
fi
cmake -S "$work/twomains" -B "$work/twomains/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/twomains/cmake.log" 2>&1 || { cat "$work/twomains/cmake.log" >&2; fail "configure twomains"; }
if cmake --build "$work/twomains/build" >>"$work/twomains/cmake.log" 2>&1; then
  fail "a program with its own main links through the CMake package"
fi
for log in pkgconfig cmake; do
  grep -q "multiple definition of .main'" "$work/twomains/$log.log" ||
    { cat "$work/twomains/$log.log" >&2; fail "$log: no collision of two mains reported"; }
done
echo "ok: a program with its own main fails to link, two mains, through pkg-config and CMake"

# A program of a stranger's kind: strings of its own written, a name of
# 300 characters refused as a C string and as characters and a length,
# and the version the package has.
mkdir "$work/stranger"
cat >"$work/stranger/stranger.cpp" <<'PROGRAM'
#include <fieldio/rtl.h>
#include <fieldio/statements.h>
#include <fieldio/version.h>

#include <string>
#include <string_view>

namespace fio = fieldio;

fio::TEXT STOCK;

void MAINPROGRAM() {
  const std::string item = "bolt";
  const std::string_view unit = "box";
  WRITELN(fio::OUTPUT, "item ", item, " per ", unit, " (", item.c_str(), ")");
  WRITELN(fio::OUTPUT, "fieldio ", FIELDIO_VERSION);
  const std::string name(300, 'n');
  fio::ASSIGN(STOCK, name.c_str());
  fio::REWRITE(STOCK);
  const fio::LONGINT refused = fio::INOUTRES;
  fio::INOUTRES = 0;
  WRITELN(fio::OUTPUT, "C string: ", refused);
  fio::ASSIGN(STOCK, name.data(), name.size());
  fio::REWRITE(STOCK);
  IOCHECK();
}
PROGRAM
# shellcheck disable=SC2046  # pkg-config's flags are words by design
c++ -std=c++20 -O2 -g "${cflags[@]}" "$work/stranger/stranger.cpp" $(pkg-config --libs fieldio) \
  -o "$work/stranger/stranger" || fail "build stranger.cpp"
rc=0
(cd "$work/stranger" && ./stranger </dev/null >console) || rc=$?
[[ $rc -eq 123 ]] || fail "stranger.cpp: exit code $rc, expected 123"
printf 'item bolt per box (bolt)\r\nfieldio %s\r\nC string: 123\r\n' "$(pkg-config --modversion fieldio)" \
  >"$work/stranger/expected"
if ! { head -c "$(wc -c <"$work/stranger/expected")" "$work/stranger/console" |
  cmp - "$work/stranger/expected" >/dev/null &&
  grep -q '^Runtime error 123 at ' "$work/stranger/console"; }; then
  fail "stranger.cpp printed: $(cat -A "$work/stranger/console")"
fi
made=$(cd "$work/stranger" && find . -name 'n*')
[[ -z $made ]] || fail "stranger.cpp made a file under a cut name: $made"
echo "ok: a program writes its own strings, is refused a 300-character name (123, no file)," \
  "and has version $(pkg-config --modversion fieldio)"

# Nothing printed is lost: the C library's buffers go out before the
# runtime's at every end but a fault, and HALT's code keeps the rule of the
# run-time errors. The program ends as its argument says.
mkdir "$work/mixed"
cat >"$work/mixed/mixed.cpp" <<'PROGRAM'
#include <fieldio/checks.h>
#include <fieldio/statements.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

void MAINPROGRAM() {
  const char *how = std::getenv("HOW");
  std::printf("a.");
  std::cout << "b.";
  WRITELN(fieldio::OUTPUT, "c");
  if (std::strcmp(how, "atexit") == 0) std::atexit([] { std::printf("d."); });
  if (std::strcmp(how, "halt") == 0) fieldio::HALT(3);
  if (std::strcmp(how, "wide") == 0) {
    int code = 512;
    fieldio::HALT(code);
  }
  if (std::strcmp(how, "error") == 0) RUNERROR(9);
}
PROGRAM
# shellcheck disable=SC2046  # pkg-config's flags are words by design
c++ -std=c++20 -O2 -g -Wall -Wextra -Werror "${cflags[@]}" "$work/mixed/mixed.cpp" \
  $(pkg-config --libs fieldio) -o "$work/mixed/mixed" || fail "build mixed.cpp"
for row in "end 0 a.b.c" "atexit 0 a.b.cd." "halt 3 a.b.c" "wide 255 a.b.c" "error 9 a.b.c"; do
  read -r how code text <<<"$row"
  rc=0
  HOW=$how "$work/mixed/mixed" </dev/null >"$work/mixed/$how" || rc=$?
  [[ $rc -eq $code ]] || fail "mixed.cpp, $how: exit code $rc, expected $code"
  want=${text/c/c$'\r'$'\n'}
  printf '%s' "$want" >"$work/mixed/want"
  head -c "${#want}" "$work/mixed/$how" | cmp -s - "$work/mixed/want" ||
    fail "mixed.cpp, $how: $(cat -A "$work/mixed/$how")"
  if [[ $how == error ]]; then
    tail -c "+$((${#want} + 1))" "$work/mixed/$how" | head -n 1 | grep -q '^Runtime error 9 at ' ||
      fail "mixed.cpp, error: the report is not the last thing written: $(cat -A "$work/mixed/$how")"
  else
    [[ $(wc -c <"$work/mixed/$how") -eq ${#want} ]] || fail "mixed.cpp, $how: $(cat -A "$work/mixed/$how")"
  fi
done
rc=0
HOW=end "$work/mixed/mixed" </dev/null >/dev/full || rc=$?
[[ $rc -eq 101 ]] || fail "mixed.cpp to /dev/full: exit code $rc, expected 101"
echo "ok: what printf and std::cout wrote kept before the console's at each end, an atexit" \
  "handler's too; HALT(512) exits 255; nothing written to a full device exits 101"
