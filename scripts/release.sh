#!/usr/bin/env bash
# Builds the release archives from a clean tree (the committed HEAD, exported
# afresh) and writes them to dist/:
#   sabrel-VERSION-linux-x86_64.tar.gz   libSabrel.so, its client library from the system
#   sabrel-VERSION-windows-x86.zip       Sabrel.dll with libmariadb.dll beside it, 32-bit
#   sabrel-VERSION-windows-x64.zip       the same, 64-bit
# each unpacking to one folder with the library, sabrel-run, include/sabrel.h,
# a README for hosts and the licenses. Then it unpacks each archive into an
# empty folder and runs its sabrel-run there (the Windows ones under Wine)
# against a private MariaDB: nothing may be missing, and the rows must land.
#
# usage: scripts/release.sh
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"

sabrel_require_packages cmake g++ pkg-config binutils libmariadb-dev zip unzip \
    mariadb-server mariadb-client binutils-mingw-w64 g++-mingw-w64-x86-64-posix \
    g++-mingw-w64-i686-posix
work=$SABREL_ROOT/build-release-dist
dist=$SABREL_ROOT/dist
rm -rf "$work"
mkdir -p "$work" "$dist"

if [ -n "$(git -C "$SABREL_ROOT" status --porcelain 2>/dev/null)" ]; then
    sabrel_say "note: the work tree has uncommitted changes; the release is built from HEAD"
fi
source_tree=$work/source
mkdir -p "$source_tree"
git -C "$SABREL_ROOT" archive HEAD | tar -x -C "$source_tree"
version=$(sed -n 's/^project(Sabrel VERSION \([0-9.]*\).*/\1/p' "$source_tree/CMakeLists.txt")
[ -n "$version" ] || sabrel_die "no version in CMakeLists.txt"

# readme PLATFORM CONTENTS PLACEMENT TRY CLIENT_LICENSE > FILE
readme() {
    python3 - "$source_tree/docs/release-readme.txt" "$version" "$@" <<'PY'
import sys
text = open(sys.argv[1]).read()
for key, value in zip(["VERSION", "PLATFORM", "CONTENTS", "PLACEMENT", "TRY", "CLIENT_LICENSE"],
                      sys.argv[2:]):
    text = text.replace("@" + key + "@", value)
sys.stdout.write(text)
PY
}

# Builds, installs with stripped binaries into $2 (a folder named as the
# archive); the rest of the arguments go to CMake.
build_and_install() {
    local build=$1 folder=$2
    shift 2
    SABREL_ROOT=$source_tree sabrel_build "$build" -DCMAKE_BUILD_TYPE=Release \
        -DSABREL_BUILD_TESTS=OFF -DSABREL_BUILD_BENCH=OFF "$@"
    cmake --install "$build" --prefix "$folder" --strip >"$build/install.log" 2>&1 ||
        sabrel_die "installing from $build failed; see $build/install.log"
    cp "$source_tree/LICENSE" "$folder/LICENSE.txt"
}

step_start=$SECONDS
name=sabrel-$version-linux-x86_64
folder=$work/$name
build_and_install "$work/build-linux" "$folder" -DCMAKE_INSTALL_LIBDIR=lib
readme "Linux x86_64" \
    "  lib/libSabrel.so*     the library; it loads the system's MariaDB Connector/C
                        (Debian and Ubuntu: apt-get install libmariadb3)
  bin/sabrel-run        the reference host: sends SQL scripts through the library
  include/sabrel.h      the declarations, with each function's contract
  lib/cmake/Sabrel, lib/pkgconfig/sabrel.pc   for find_package(Sabrel) and pkg-config
  share/sabrel/bindings Python, C#, LuaJIT and C bindings, each one small file" \
    "Load lib/libSabrel.so.${version%%.*} with dlopen, or link against lib/libSabrel.so.
The client library comes from the system: libmariadb.so.3." \
    "  SABREL_SETTINGS='127.0.0.1#user#password#database' bin/sabrel-run - 3306 script.sql" \
    "" >"$folder/README.txt"
tar -czf "$dist/$name.tar.gz" -C "$work" "$name"
sabrel_say "==> $dist/$name.tar.gz ($(du -h "$dist/$name.tar.gz" | cut -f1), $((SECONDS - step_start)) s)"

for arch in i686 x86_64; do
    step_start=$SECONDS
    bits=x64
    [ "$arch" = x86_64 ] || bits=x86
    client_library=$("$source_tree/scripts/windows-client-library.sh" "$arch" "$SABREL_ROOT/build-windows/cache")
    name=sabrel-$version-windows-$bits
    folder=$work/$name
    build_and_install "$work/build-windows-$arch" "$folder" \
        -DCMAKE_TOOLCHAIN_FILE="$source_tree/cmake/toolchains/mingw.cmake" \
        -DSABREL_MINGW_ARCH="$arch" -DMySQL_ROOT="$client_library"
    "$arch-w64-mingw32-strip" "$folder/bin/libmariadb.dll"
    mkdir -p "$folder/licenses"
    cp "$client_library/COPYING.LIB" "$folder/licenses/libmariadb-COPYING.LIB.txt"
    source_version=$(basename "$client_library" | sed "s/^connector-c-//; s/-$arch\$//")
    bitness=64
    [ "$arch" = x86_64 ] || bitness=32
    readme "Windows, $bitness-bit" \
        "  bin\\Sabrel.dll        the library ($bitness-bit)
  bin\\libmariadb.dll    MariaDB Connector/C, the client library it calls ($bitness-bit)
  bin\\sabrel-run.exe    the reference host: sends SQL scripts through the library
  lib\\libSabrel.dll.a   import library, for MinGW programs that link it directly
  include\\sabrel.h      the declarations, with each function's contract
  share\\sabrel\\bindings Python, C#, LuaJIT and C bindings, each one small file" \
        "Copy bin\\Sabrel.dll and bin\\libmariadb.dll, both, beside your program's .exe.
Their bitness must be your program's: a $bitness-bit program needs this $bitness-bit
pair. A 'module not found' error (126) loading Sabrel.dll usually means that
libmariadb.dll is not beside it; 'bad image' (193), the wrong bitness.
Both DLLs need nothing else: no runtime DLL, no plugin folder (the client
library's authentication plugins, including MySQL 8's caching_sha2_password,
are built in). TLS uses Windows' own Schannel." \
        "  bin\\sabrel-run.exe 127.0.0.1#user#password#database 3306 script.sql" \
        "The client library, libmariadb.dll, is MariaDB Connector/C under the GNU
Lesser General Public License 2.1: licenses\\libmariadb-COPYING.LIB.txt. It
was built unmodified but for one declaration fix (a calling convention that
32-bit compilers refuse) from the source of Debian's mariadb package,
version $source_version: directory libmariadb/ of mariadb_${source_version%%-*}.orig.tar.gz,
which 'apt-get source mariadb=1:$source_version' fetches from Debian's archive." \
        | sed 's/$/\r/' >"$folder/README.txt"
    sed -i 's/$/\r/' "$folder/LICENSE.txt"
    rm -f "$dist/$name.zip"
    (cd "$work" && zip -qr "$dist/$name.zip" "$name")
    sabrel_say "==> $dist/$name.zip ($(du -h "$dist/$name.zip" | cut -f1), $((SECONDS - step_start)) s)"
done

# Each archive, unpacked into an empty folder, against a private server.
server=$work/check-server
trap '"$SABREL_ROOT/scripts/test-server.sh" stop "$server" >/dev/null 2>&1 || true' EXIT
env -u SABREL_TEST_HOST "$SABREL_ROOT/scripts/test-server.sh" start "$server" 2>/dev/null
source "$server/server.env"
export SABREL_SETTINGS="$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE"
sql() { mariadb --no-defaults --socket="$SABREL_TEST_SOCKET" -uroot --batch --skip-column-names "$@"; }
check() {
    local archive=$1 table=$2
    shift 2
    local empty
    empty=$(mktemp -d "$work/unpacked.XXXXXX")
    case $archive in
    *.zip) unzip -q "$archive" -d "$empty" ;;
    *) tar -xzf "$archive" -C "$empty" ;;
    esac
    local folder
    folder=$(find "$empty" -mindepth 1 -maxdepth 1 -type d)
    printf 'CREATE TABLE %s (id INT);\nINSERT INTO %s VALUES (1), (2);\nSELECT * FROM %s;\nINSERT INTO %s VALUES (3);\n' \
        "$table" "$table" "$table" "$table" >"$empty/check.sql"
    (cd "$empty" && "$@" "$folder/bin/sabrel-run$([ "${archive%.zip}" = "$archive" ] || echo .exe)" \
        --quiet - "$SABREL_TEST_PORT" check.sql) ||
        sabrel_die "$(basename "$archive"): its sabrel-run failed in an empty folder"
    [ "$(sql -e "SELECT GROUP_CONCAT(id ORDER BY id) FROM sabrel_test.$table")" = "1,2,3" ] ||
        sabrel_die "$(basename "$archive"): the rows did not land"
    sabrel_say "ok $(basename "$archive"): unpacked into an empty folder, its sabrel-run landed every row"
}
check "$dist/sabrel-$version-linux-x86_64.tar.gz" release_linux
export SABREL_WINEPREFIX=$SABREL_ROOT/build-windows/wine-prefix
"$SABREL_ROOT/scripts/wine.sh" --start-server
check "$dist/sabrel-$version-windows-x86.zip" release_windows_x86 "$SABREL_ROOT/scripts/wine.sh"
check "$dist/sabrel-$version-windows-x64.zip" release_windows_x64 "$SABREL_ROOT/scripts/wine.sh"
ls -l "$dist"
