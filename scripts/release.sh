#!/usr/bin/env bash
# The release archives, in dist/: installs what the builds and their checks
# need (mingw-w64, and Wine with its 32-bit half, from Debian's i386
# architecture), then runs the release workflows. Each builds, packs its
# archive with cpack and checks it from an empty folder against a private
# server (the Windows ones under Wine, with a plain host loading Sabrel.dll
# from a subfolder):
#   sabrel-VERSION-linux-x86_64.tar.gz   cmake --workflow --preset release
#   sabrel-VERSION-windows-x86.zip       cmake --workflow --preset windows-i686
#   sabrel-VERSION-windows-x64.zip       cmake --workflow --preset windows-x86_64
#
# usage: scripts/release.sh
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"

sabrel_require_packages cmake g++ pkg-config binutils libmariadb-dev libgtest-dev zip unzip \
    mariadb-server mariadb-client openssl dpkg-dev patch binutils-mingw-w64 \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix \
    gcc-mingw-w64-i686-posix wine64 wine32:i386
if [ -n "$(git -C "$SABREL_ROOT" status --porcelain 2>/dev/null)" ]; then
    sabrel_say "note: the work tree has uncommitted changes, and they go into the archives"
fi
cd "$SABREL_ROOT"
for preset in release windows-i686 windows-x86_64; do
    sabrel_say "==> cmake --workflow --preset $preset"
    cmake --workflow --preset "$preset"
done
ls -l dist
