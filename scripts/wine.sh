#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly and in the project's own Wine
# prefix: the cross build's tests use it as their emulator.
#
# usage: scripts/wine.sh PROGRAM.exe [ARGS...]
#        scripts/wine.sh --start-server
# The second form readies the prefix and starts a wineserver that stays for a
# minute after its last program ends. Start one before running programs in
# parallel: when each program starts its own, one that comes as another exits
# loses its connection ("recvmsg: Connection reset by peer").
# The prefix is $SABREL_WINEPREFIX, by default build/cache/wine-prefix; the
# first run creates it (about 10 s). One 64-bit prefix runs 32- and 64-bit
# programs alike; the program's own bitness picks the loader.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${SABREL_WINEPREFIX:-$SABREL_ROOT/build/cache/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM.exe [ARGS...] | --start-server" >&2
    exit 2
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    echo "wine.sh: creating the Wine prefix $WINEPREFIX" >&2
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
fi
if [ "$1" = --start-server ]; then
    /usr/lib/wine/wineserver -p60 2>/dev/null || true # already running: fine
    # Wine's own background programs start with the first program and stay as
    # long as the server: let them start here, without the caller's output
    # pipes, which they would otherwise hold open after each program ends.
    /usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    exit 0
fi

# The PE header's machine field: 0x14c is 32-bit x86.
pe_offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$1" | tr -d ' ')
loader=/usr/lib/wine/wine64
[ "$machine" != 014c ] || loader=/usr/lib/wine/wine
[ -x "$loader" ] || {
    echo "wine.sh: $loader is missing: install wine64, and for 32-bit programs wine32:i386" >&2
    exit 2
}
exec "$loader" "$@"
