#!/usr/bin/env bash
# Builds the example program examples/tally against an installed runtime
# alone, once through the CMake package and once through pkg-config, and
# runs each build on its fixture and on its error cases.
#   installed_runtime_test.sh BUILD_DIR       installs the build tree into
#                                             a temporary prefix first
#   installed_runtime_test.sh --prefix DIR    the runtime as installed under
#                                             DIR (the package test's)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../examples/tally" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $1 == --prefix ]]; then
  prefix=$(cd "$2" && pwd)
else
  build=$(cd "$1" && pwd)
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
fi
echo "the runtime as installed under $prefix:"
(cd "$prefix" && find include/fieldio lib -path '*fieldio*' -type f | sort | sed 's/^/  /')

# Out of tree: a copy of the example, so nothing of this repository's
# sources is on any path the compiler sees.
cp -r "$source_dir" "$work/src"

cmake -S "$work/src" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "configure with find_package"; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "build with find_package"; }

pcdir=$(dirname "$(find "$prefix/lib" -path "*/pkgconfig/fieldio.pc" -print -quit)")
export PKG_CONFIG_PATH=$pcdir
mkdir "$work/pkgconfig"
# The program's own flags first: its standard, which fieldio.pc leaves to
# it, and -g for the report's lines.
# shellcheck disable=SC2046  # pkg-config's flags are words by design
c++ -std=c++20 -O2 -g $(pkg-config --cflags fieldio) "$work/src/tally.cpp" $(pkg-config --libs fieldio) \
  -o "$work/pkgconfig/tally" || fail "build with pkg-config"

# run PROGRAM ANSWER: runs PROGRAM in the fixture's folder with ANSWER
# typed, leaves its console in $work/console and returns its exit code.
run() { (cd "$work/src" && printf '%s\n' "$2" | "$1" >"$work/console"); }

for route in cmake pkgconfig; do
  tally=$work/$route/tally
  run "$tally" amounts.txt || fail "$route: exit code $? on amounts.txt"
  cmp "$work/console" "$work/src/amounts.expected" ||
    fail "$route: console on amounts.txt: $(cat -A "$work/console")"

  # A missing file and a malformed amount end with their run-time error,
  # and the report's address names the failed check's line: the IOCHECK
  # after RESET, the READLN statement itself.
  for case in "nosuch.txt 2 RESET(AMOUNTS) 1" "malformed.txt 106 READLN(AMOUNTS, 0"; do
    read -r file code statement after <<<"$case"
    rc=0
    run "$tally" "$file" || rc=$?
    [[ $rc -eq $code ]] || fail "$route: $file: exit code $rc, expected $code"
    addr=$(sed -n "s/.*Runtime error $code at \\\$\\([0-9A-F]\\{8\\}\\)\\r\$/\\1/p" "$work/console")
    [[ -n $addr ]] || fail "$route: $file: no report in: $(cat -A "$work/console")"
    line=$(addr2line -e "$tally" "0x$addr" | sed -n 's/.*tally\.cpp:\([0-9]*\).*/\1/p')
    expected=$(($(grep -nF "$statement" "$work/src/tally.cpp" | cut -d: -f1) + after))
    [[ $line == "$expected" ]] ||
      fail "$route: $file: report names tally.cpp:$line, expected $expected"
  done
  echo "ok: tally built through $route ran amounts.txt; nosuch.txt gave 2, malformed.txt 106"
done

# The library's face: its headers beside the standard ones, its names apart
# from a program's, and the program of docs/FIELDIO.md.
# A prefix given is a system's, whose include/ holds other headers too.
bash "$(dirname "$0")/installed_face_test.sh" "$prefix" ${2:+--shared}
