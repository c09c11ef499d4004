# wine for the Windows executables of a build, for scripts that source this
# file with $windows set to the Windows build folder: exports GPA_WINE (the
# wine to run), WINEPREFIX and GPA_WINEPREFIX, and makes the prefix on
# first use. The prefix (about 700 MB) is kept in the build folder for the
# next run; GPA_WINEPREFIX names another place for it, for example one
# that several clones share.

GPA_WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$(readlink -f "$GPA_WINE")")/wineserver
prefix=${GPA_WINEPREFIX:-$windows/wineprefix}
export GPA_WINE
export WINEPREFIX=$prefix GPA_WINEPREFIX=$prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"

# One wine server for the whole run, kept until 60 s after its last
# program: with the default of a few seconds, a program started just as
# the server was going away failed to connect ("wine client error"), and
# the tests start many short programs. One that is running already (an
# earlier script's) is kept.
mkdir -p "$WINEPREFIX"
"$wineserver" -p60 2>/dev/null || true

# Making the prefix takes a while; do it once, before anything runs side by
# side in it. What wine says while it does (it reports a missing 32-bit
# part that these 64-bit programs never use) goes to a log of its own.
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  start=$SECONDS
  if ! "$GPA_WINE" wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1; then
    cat "$WINEPREFIX.log" >&2
    echo "making the wine prefix $WINEPREFIX failed" >&2
    exit 1
  fi
  echo "wine prefix made in $((SECONDS - start)) s: $WINEPREFIX (its log: $WINEPREFIX.log)"
fi

# The system's own processes start with the first program: one program
# alone, so that the programs that then start side by side find them up.
"$GPA_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
