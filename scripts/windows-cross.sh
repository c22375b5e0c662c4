#!/usr/bin/env bash
# Windows, 32- and 64-bit, for real: cross-builds MariaDB Connector/C and then
# Sabrel.dll, sabrel-run.exe and the tests with mingw-w64, checks the DLL
# (exactly the listed exports, undecorated, at their ordinals; no MinGW
# runtime DLL; a version resource), and runs the tests under Wine against a
# private MariaDB on this machine.
#
# usage: scripts/windows-cross.sh [i686|x86_64]...      (default: both)
# Heavy steps are cached under build-windows/: the client library by Debian's
# source version and architecture, and the Wine prefix.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(i686 x86_64)

sabrel_require_packages cmake libgtest-dev binutils-mingw-w64 g++-mingw-w64-x86-64-posix \
    g++-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix \
    mariadb-server mariadb-client
# 32-bit Windows programs need Wine's i386 half, from Debian's i386 architecture.
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
    [ "$(id -u)" -eq 0 ] || sabrel_die "Wine is missing; install it with:
    sudo dpkg --add-architecture i386 && sudo apt-get update &&
    sudo apt-get install -y wine64 wine32:i386"
    sabrel_say "installing Wine (wine64, wine32:i386) ..."
    dpkg --add-architecture i386
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || sabrel_die "apt-get update failed"
    apt-get install -y -qq --no-install-recommends wine64 wine32:i386 >/dev/null ||
        sabrel_die "apt-get install wine64 wine32:i386 failed"
fi
sabrel_require_packages wine64

cache=$SABREL_ROOT/build-windows/cache
export SABREL_WINEPREFIX=$SABREL_ROOT/build-windows/wine-prefix
expected_exports=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *@\([0-9][0-9]*\)$/\2 \1/p' \
    "$SABREL_ROOT/src/exports.txt" | sort -n)

for arch in "${architectures[@]}"; do
    step_start=$SECONDS
    client_library=$("$SABREL_ROOT/scripts/windows-client-library.sh" "$arch" "$cache")
    build_dir=$SABREL_ROOT/build-windows-$arch
    sabrel_build "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$SABREL_ROOT/cmake/toolchains/mingw.cmake" \
        -DSABREL_MINGW_ARCH="$arch" -DMySQL_ROOT="$client_library" -DCMAKE_BUILD_TYPE=Release \
        -DSABREL_BUILD_TESTS=ON -DSABREL_BUILD_BENCH=OFF \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$SABREL_ROOT/scripts/wine.sh"

    objdump=$arch-w64-mingw32-objdump
    dll=$build_dir/bin/Sabrel.dll
    exports=$(sabrel_pe_exports "$objdump" "$dll")
    if [ "$exports" != "$expected_exports" ]; then
        printf 'expected:\n%s\nfound in %s:\n%s\n' "$expected_exports" "$dll" "$exports" >&2
        sabrel_die "$arch: Sabrel.dll does not export exactly the listed names at their ordinals"
    fi
    imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
    for binary in "$dll" "$build_dir/bin/sabrel-run.exe" "$build_dir/bin/libmariadb.dll"; do
        if sabrel_needs_mingw_runtime "$objdump" "$binary"; then
            sabrel_die "$arch: $(basename "$binary") needs MinGW runtime DLLs"
        fi
    done
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
    strings -el "$dll" | grep -qx "$version" ||
        sabrel_die "$arch: Sabrel.dll has no version resource saying $version"
    sabrel_say "ok $arch: Sabrel.dll $version exports $(tr '\n' ' ' <<<"$exports")and imports $imports"

    sabrel_say "==> $arch: the tests under Wine"
    trap '"$SABREL_ROOT/scripts/test-server.sh" stop "$build_dir/test-server" 2>/dev/null || true
          env -u SABREL_TEST_HOST "$SABREL_ROOT/scripts/test-server.sh" stop "$build_dir/fault-server" 2>/dev/null || true' EXIT
    "$SABREL_ROOT/scripts/wine.sh" --start-server
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
    sabrel_say "==> $arch done in $((SECONDS - step_start)) s"
done
