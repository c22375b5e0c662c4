#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly and in the project's own Wine
# prefix: the cross build's tests use it as their emulator.
#
# usage: scripts/wine.sh PROGRAM.exe [ARGS...]
# The prefix is $SABREL_WINEPREFIX, by default build-windows/wine-prefix; the
# first run creates it (about 10 s). One 64-bit prefix runs 32- and 64-bit
# programs alike; the program's own bitness picks the loader.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${SABREL_WINEPREFIX:-$SABREL_ROOT/build-windows/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
    exit 2
}

# The PE header's machine field: 0x14c is 32-bit x86.
pe_offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$1" | tr -d ' ')
loader=/usr/lib/wine/wine64
[ "$machine" != 014c ] || loader=/usr/lib/wine/wine
[ -x "$loader" ] || {
    echo "wine.sh: $loader is missing: install wine64, and for 32-bit programs wine32:i386" >&2
    exit 2
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    echo "wine.sh: creating the Wine prefix $WINEPREFIX" >&2
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
fi
exec "$loader" "$@"
