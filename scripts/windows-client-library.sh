#!/usr/bin/env bash
# Cross-builds MariaDB Connector/C for Windows with mingw-w64, from the source
# of Debian's mariadb package, and installs it into a prefix that CMake takes
# as -DMySQL_ROOT. The result is cached by Debian's source version and the
# architecture, so a rerun costs a lookup.
#
# usage: scripts/windows-client-library.sh ARCH CACHE_DIR     (ARCH: i686 | x86_64)
# Prints the prefix on standard output: PREFIX/include/mariadb/mysql.h,
# PREFIX/lib/liblibmariadb.dll.a, PREFIX/bin/libmariadb.dll, PREFIX/COPYING.LIB.
#
# The DLL carries its authentication plugins (caching_sha2_password,
# sha256_password, client_ed25519, dialog...) inside, uses Schannel for TLS and
# needs no MinGW runtime DLL.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"

[ $# -eq 2 ] || sabrel_die "usage: $0 i686|x86_64 CACHE_DIR"
arch=$1
case $arch in i686 | x86_64) ;; *) sabrel_die "unknown architecture '$arch': i686 or x86_64" ;; esac
cache=$(mkdir -p "$2" && cd "$2" && pwd)

sabrel_require_packages cmake dpkg-dev binutils-mingw-w64 gcc-mingw-w64-x86-64-posix \
    gcc-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix

# Debian's source, through a private apt configuration: the system's own
# sources and lists stay as they are.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/debian-src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
version_of_source() {
    { apt-cache "${apt_options[@]}" showsrc mariadb 2>/dev/null || true; } |
        sed -n 's/^Version: //p' | sort -V | tail -n 1
}
version=$(version_of_source)
if [ -z "$version" ]; then
    sabrel_say "==> reading Debian's source index"
    apt-get "${apt_options[@]}" -qq update >"$cache/apt-update.log" 2>&1 ||
        sabrel_die "apt-get update of the source index failed; see $cache/apt-update.log"
    version=$(version_of_source)
fi
[ -n "$version" ] || sabrel_die "Debian's source index lists no mariadb package"

key=${version#*:} # no epoch: a colon in a path upsets search path lists
prefix=$cache/connector-c-$key-$arch
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

upstream=${key%%-*}
source_dir=$cache/source-$key
if [ ! -d "$source_dir/libmariadb" ]; then
    download=$cache/download
    mkdir -p "$download"
    tarball() { ls "$download"/mariadb_"$upstream".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1; }
    if [ -z "$(tarball)" ]; then
        sabrel_say "==> downloading the source of Debian's mariadb $version (about 115 MB)"
        (cd "$download" && apt-get "${apt_options[@]}" -qq source --download-only \
            "mariadb=$version") >"$cache/apt-source.log" 2>&1 ||
            sabrel_die "apt-get source mariadb=$version failed; see $cache/apt-source.log"
    fi
    sabrel_say "==> unpacking Connector/C from it"
    rm -rf "$source_dir.partial"
    mkdir -p "$source_dir.partial"
    tar -xf "$(tarball)" -C "$source_dir.partial" \
        --strip-components=1 --wildcards '*/libmariadb/*'
    # The variadic mysql_load_plugin is declared without STDCALL and defined
    # with it, which 32-bit compilers refuse; variadic functions are cdecl.
    plugin_source=$source_dir.partial/libmariadb/libmariadb/ma_client_plugin.c.in
    grep -q '^struct st_mysql_client_plugin \* STDCALL$' "$plugin_source" ||
        sabrel_die "ma_client_plugin.c.in changed; review the STDCALL fix"
    sed -i '/^struct st_mysql_client_plugin \* STDCALL$/{N;s/ \* STDCALL\nmysql_load_plugin(/ *\nmysql_load_plugin(/}' \
        "$plugin_source"
    rm -rf "$source_dir"
    mv "$source_dir.partial" "$source_dir"
fi

build=$cache/build-connector-c-$key-$arch
log=$cache/build-connector-c-$key-$arch.log
sabrel_say "==> building Connector/C $version for $arch Windows (log: $log)"
rm -rf "$build" "$prefix"
# Every plugin that can be built in is: a host reaching a MySQL 8 server, or
# one using ed25519 or PAM, needs no plugin folder beside the DLL.
static_plugins=()
for plugin in DIALOG CLIENT_ED25519 CACHING_SHA2_PASSWORD SHA256_PASSWORD \
    MYSQL_CLEAR_PASSWORD MYSQL_OLD_PASSWORD AUTH_GSSAPI_CLIENT PVIO_NPIPE PVIO_SHMEM; do
    static_plugins+=("-DCLIENT_PLUGIN_$plugin=STATIC")
done
if ! { cmake -S "$source_dir/libmariadb" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$SABREL_ROOT/cmake/toolchains/mingw.cmake" \
    -DSABREL_MINGW_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF \
    -DWITH_CURL=OFF "${static_plugins[@]}" -DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc &&
    cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" &&
    cmake --install "$build"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    sabrel_die "building Connector/C for $arch failed; see $log"
fi

# One layout for both architectures: headers, import library, DLL.
mkdir -p "$prefix/bin"
mv "$prefix/lib/mariadb/libmariadb.dll" "$prefix/bin/"
mv "$prefix/lib/mariadb/liblibmariadb.dll.a" "$prefix/lib/"
cp "$source_dir/libmariadb/COPYING.LIB" "$prefix/"
dll=$prefix/bin/libmariadb.dll
objdump=$arch-w64-mingw32-objdump

if [ "$arch" = i686 ]; then
    # The DLL exports undecorated names, but 32-bit callers of its STDCALL
    # functions look for mysql_init@4: build the import library from the
    # decorated names in the static library, data marked as DATA.
    static_library=$prefix/lib/mariadb/libmariadbclient.a
    def=$build/libmariadb-decorated.def
    {
        echo "LIBRARY libmariadb.dll"
        echo "EXPORTS"
        # First the static library's functions, "_mysql_init@4" filed under
        # "mysql_init"; then each export, decorated if it is one of them.
        awk 'NR == FNR {
                 if ($2 == "T") {
                     name = substr($3, 2)
                     plain = name
                     sub(/@.*/, "", plain)
                     if (!(plain in decorated)) decorated[plain] = name
                 }
                 next
             }
             {print "    " ($2 in decorated ? decorated[$2] : $2 " DATA")}' \
            <("$arch-w64-mingw32-nm" -g --defined-only "$static_library" 2>/dev/null) \
            <(sabrel_pe_exports "$objdump" "$dll")
    } >"$def"
    "$arch-w64-mingw32-dlltool" --kill-at -d "$def" -l "$prefix/lib/liblibmariadb.dll.a"
fi

# What the DLL must hold: the plugins inside, and no MinGW runtime DLL.
for plugin in caching_sha2_password sha256_password client_ed25519 dialog \
    mysql_clear_password; do
    grep -qa "$plugin" "$dll" || sabrel_die "$arch: libmariadb.dll lacks the $plugin plugin"
done
if sabrel_needs_mingw_runtime "$objdump" "$dll"; then
    sabrel_die "$arch: libmariadb.dll needs MinGW runtime DLLs"
fi
rm -rf "$build"
touch "$prefix/.complete"
echo "$prefix"
