#!/usr/bin/env bash
# Builds the Debian packages from a build tree, checks them with lintian,
# runs both programs from where the first puts them, on the bundled worked
# examples, and builds and runs the example program on the runtime as the
# second (the -dev package) installs it.
#
#   package_test.sh BUILD_DIR            unpack with dpkg-deb -x into a
#                                        temporary directory; changes nothing
#   package_test.sh BUILD_DIR --install  install with dpkg -i, run from
#                                        /usr/bin, remove again (CI only)
set -euo pipefail

# Without Debian's package tools there is nothing to check here: the test
# is skipped with its reason (77, its SKIP_RETURN_CODE), and scripts/check's
# stage, which runs it directly, fails.
for tool in dpkg-deb dpkg-architecture lintian; do
  command -v "$tool" >/dev/null ||
    { echo "SKIP: no $tool on this machine (bash scripts/deps linux installs it)"; exit 77; }
done

build=$(cd "$1" && pwd)
mode=${2:-extract}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
packages=()
cleanup() {
  if ((${#packages[@]})); then dpkg -r "${packages[@]}" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/support/worked.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" \
     >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
fi
debs=("$work"/pkg/*.deb)
[[ ${#debs[@]} -eq 2 ]] || fail "expected two .deb files, got: ${debs[*]}"
deb=
for d in "${debs[@]}"; do
  case $(dpkg-deb -f "$d" Section) in
    utils) deb=$d ;;
    libdevel) devdeb=$d ;;
    *) fail "$(basename "$d"): unexpected section" ;;
  esac
  echo "package: $(basename "$d") ($(dpkg-deb -f "$d" Package), depends: $(dpkg-deb -f "$d" Depends))"
done
[[ -n $deb && -n ${devdeb:-} ]] || fail "expected the programs' package and the -dev package"
name=$(dpkg-deb -f "$deb" Package)
devname=$(dpkg-deb -f "$devdeb" Package)

version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-deb -f "$devdeb" Version) == "$version" ]] || fail "$devname's version differs"

# has DEB FILE...: the package holds each file.
has() {
  local contents f
  contents=$(dpkg-deb -c "$1")
  shift
  for f in "$@"; do
    grep -q " \./$f\$" <<<"$contents" || fail "package lacks /$f"
  done
}
has "$deb" usr/bin/gpasort usr/bin/gpalist \
  usr/share/man/man1/gpasort.1.gz usr/share/man/man1/gpalist.1.gz \
  "usr/share/doc/$name/copyright" "usr/share/doc/$name/changelog.gz" \
  "usr/share/doc/$name/examples/gpasort/students.txt" \
  "usr/share/doc/$name/examples/gpalist/students.txt"
lib=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
has "$devdeb" usr/include/fieldio/rtl.h usr/include/fieldio/statements.h \
  "$lib/libfieldio.a" "$lib/libfieldio_start.a" \
  "$lib/cmake/fieldio/fieldio-config.cmake" "$lib/pkgconfig/fieldio.pc" \
  "usr/share/doc/$devname/copyright" "usr/share/doc/$devname/changelog.gz" \
  "usr/share/doc/$devname/examples/tally/tally.cpp"
# The programs' package holds no part of the runtime, and the other way round.
! dpkg-deb -c "$deb" | grep -qE 'include/|\.a$|tally' || fail "$name holds a part of $devname"
! dpkg-deb -c "$devdeb" | grep -qE 'bin/|man1/' || fail "$devname holds a part of $name"

# Debian's own checker: no error and no warning. What it only mentions
# (I:) is shown, and so are the tags the packages override (O:), whose
# reasons are in packaging/lintian/.
for d in "$deb" "$devdeb"; do
  lintian --fail-on error,warning --display-info "$d" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(grep -v '^running with root' "$work/lintian.log")"
  grep -E '^[A-Z]: ' "$work/lintian.log" | sed 's/^/lintian: /' || true
  lintian --show-overrides "$d" 2>/dev/null | grep '^O: ' | sed 's/^/lintian: /' || true
done

# The -dev package's headers are below include/fieldio/ alone: none can be
# reached by a bare name.
outside=$(dpkg-deb -c "$devdeb" | awk '{ print $NF }' | grep '^\./usr/include/' |
  grep -v '^\./usr/include/$' | grep -v '^\./usr/include/fieldio/' || true)
[[ -z $outside ]] || fail "$devname installs headers outside include/fieldio/: $outside"

if [[ $mode == --install ]]; then
  dpkg -i "$deb" "$devdeb" >/dev/null
  packages=("$name" "$devname")
  root=
  [[ $(command -v gpalist) == /usr/bin/gpalist ]] || fail "gpalist is not /usr/bin/gpalist"
  [[ $(command -v gpasort) == /usr/bin/gpasort ]] || fail "gpasort is not /usr/bin/gpasort"
else
  dpkg-deb -x "$deb" "$work/root"
  dpkg-deb -x "$devdeb" "$work/root"
  root=$work/root
fi
bin=$root/usr/bin
examples=$root/usr/share/doc/$name/examples

# A file as the package holds it.
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./$1"; }

docs=$here/../docs
for page in gpalist gpasort; do
  packaged "usr/share/man/man1/$page.1.gz" | gzip -dc | cmp -s - "$docs/$page.1" ||
    fail "packaged $page.1.gz is not docs/$page.1"
  # The program and the package give one version.
  got=$("$root/usr/bin/$page" --version | tr -d '\r')
  [[ $got == "$page ($name) $version" ]] || fail "$page --version says '$got', package $version"
done
changed=$(packaged "usr/share/doc/$name/changelog.gz" | gzip -dc | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
[[ $changed == "$version" ]] || fail "changelog's latest entry is $changed, package $version"

# run DIR PROGRAM ANSWERS...: runs PROGRAM in DIR with the answers typed,
# leaves its console output in DIR/console and returns its exit code.
run() {
  local dir=$1 program=$2
  shift 2
  (cd "$dir" && printf '%s\n' "$@" | "$program" >console)
}

# gpalist on its worked example: the ranked list, CR LF line ends.
mkdir "$work/gpalist"
cp "$examples/gpalist/students.txt" "$work/gpalist/"
run "$work/gpalist" "$bin/gpalist" students.txt ranked.txt || fail "gpalist exit code $?"
expected_ranked >"$work/expected"
cmp "$work/expected" "$work/gpalist/ranked.txt" || fail "gpalist ranked.txt"
tail -c 2 "$work/gpalist/console" | cmp -s - <(printf '\r\n') || fail "gpalist console end"
grep -q 'The program is now successfully finished\.' "$work/gpalist/console" ||
  fail "gpalist closing line"

# gpasort on its worked example.
mkdir "$work/gpasort"
cp "$examples/gpasort/students.txt" "$work/gpasort/"
run "$work/gpasort" "$bin/gpasort" students.txt report.txt || fail "gpasort exit code $?"
expected_report >"$work/expected"
cmp "$work/expected" "$work/gpasort/report.txt" || fail "gpasort report.txt"
grep -q '^END OF PROGRAM' "$work/gpasort/console" || fail "gpasort closing text"

# The installed program keeps what addr2line needs to name the failing line.
rc=0
run "$work/gpalist" "$bin/gpalist" nosuch.txt || rc=$?
[[ $rc -eq 2 ]] || fail "gpalist on a missing file: exit code $rc, expected 2"
addr=$(sed -n 's/^Runtime error 2 at \$\([0-9A-F]\{8\}\)\r$/\1/p' "$work/gpalist/console")
[[ -n $addr ]] || fail "no report line in: $(cat -A "$work/gpalist/console" | tail -5)"
where=$(addr2line -e "$bin/gpalist" "0x$addr")
[[ $where =~ gpalist\.cpp:[0-9]+ ]] || fail "addr2line gave '$where'"

echo "ok: $mode, $bin/gpalist and $bin/gpasort ran the worked examples; report resolves to $where"

# A program of one's own on the runtime as $devname installs it.
bash "$here/installed_runtime_test.sh" --prefix "$root/usr"
