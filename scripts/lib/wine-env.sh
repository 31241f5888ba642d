# Sets up the (bash) environment for running a Windows build's programs
# under Wine, headless and without prompts. Source it, optionally naming the
# Wine prefix (default: wineprefix under build-win32) and the target's
# width (win32, the default, or win64):
#   . scripts/lib/wine-env.sh [PREFIX [win32|win64]]
# Each target has a prefix of its own: a 32-bit prefix runs no 64-bit
# program ("Bad EXE format"), and 32-bit programs need no 64-bit one.
# TOLVAN_WINE is the Wine loader for the target's programs. The prefix is
# created once (wineboot -i, a few seconds); later calls reuse it. Create it
# before running tests in parallel so that several Wine processes do not
# race to initialise the same prefix.

_tolvan_root="$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/../.." && pwd)"
export WINEPREFIX="${1:-$_tolvan_root/build-win32/wineprefix}"
unset _tolvan_root
case "${2:-win32}" in
    win32) export WINEARCH=win32 TOLVAN_WINE=wine ;;
    win64) export WINEARCH=win64 TOLVAN_WINE=/usr/lib/wine/wine64 ;;
    *) echo "wine-env: no such Windows target: $2" >&2; return 1 2>/dev/null || exit 1 ;;
esac
# Wine wants an absolute path.
case "$WINEPREFIX" in /*) ;; *) WINEPREFIX="$PWD/$WINEPREFIX" ;; esac
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and this keeps Wine
# from offering to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# No X server: Wine runs console programs without one; an unset DISPLAY
# keeps it from trying to reach a stale one.
unset DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    # The registry files are written when wineserver exits, hence the wait.
    if ! { "$TOLVAN_WINE" wineboot -i >/dev/null 2>&1 && wineserver -w; } \
        || [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-env: could not initialise the Wine prefix $WINEPREFIX" >&2
        return 1 2>/dev/null || exit 1
    fi
fi

# wine_server_start: keeps one Wine server (and the prefix's own services)
# running for a whole test run, started here with its output detached. A
# server started by a test's first Wine process would inherit that test's
# output pipe, and ctest would wait out the server's linger (seconds) after
# every test. Does nothing when a server already runs for the prefix.
# wine_server_stop: stops the server wine_server_start started, if any.
wine_server_start() {
    if wineserver -p </dev/null >/dev/null 2>&1; then
        _tolvan_wine_server_ours=1
        "$TOLVAN_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
    fi
}
wine_server_stop() {
    if [ "${_tolvan_wine_server_ours:-0}" = 1 ]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
        _tolvan_wine_server_ours=0
    fi
}
