#!/usr/bin/env bash
# Cross-builds MariaDB Connector/C for Windows with mingw-w64, as a static
# library for Sabrel.dll to carry inside, from the newest source of Debian's
# mariadb package, with our one patch (windows-client-library.patch). Kept in
# CACHE_DIR by Debian's source version and the architecture, so a rerun costs
# a lookup. CMake runs it when it configures a Windows build; run it by hand to
# rebuild the library from the source named in a release's licenses/ folder.
#
# usage: scripts/windows-client-library.sh i686|x86_64 CACHE_DIR
# Prints the prefix on standard output: PREFIX/include/mariadb/mysql.h,
# PREFIX/lib/libmariadbclient.a, and PREFIX/COPYING.LIB, PREFIX/connector-c.patch
# and PREFIX/SOURCE (the Debian source version) for the release's licenses/.
#
# Every authentication plugin (caching_sha2_password, sha256_password,
# client_ed25519, dialog...) is built in, and TLS is Windows' own Schannel.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"

[ $# -eq 2 ] || sabrel_die "usage: $0 i686|x86_64 CACHE_DIR"
arch=$1
case $arch in i686 | x86_64) ;; *) sabrel_die "unknown architecture '$arch': i686 or x86_64" ;; esac
cache=$(mkdir -p "$2" && cd "$2" && pwd)
patch_file=$SABREL_ROOT/scripts/windows-client-library.patch

sabrel_require_packages cmake dpkg-dev patch binutils-mingw-w64 gcc-mingw-w64-x86-64-posix \
    gcc-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix

# Debian's source, through a private apt configuration: the system's own
# sources and lists stay as they are. The point releases and the security
# archive are asked too, and the newest version that the mirror actually
# serves is taken (some index a version whose files they do not hold).
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/debian-src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
versions_of_source() {
    { apt-cache "${apt_options[@]}" showsrc mariadb 2>/dev/null || true; } |
        sed -n 's/^Version: //p' | sort -Vru
}
# The index is read again once a day, so that a new release is taken up.
if [ -z "$(find "$apt_dir/lists" -name '*Sources*' -mtime -1 2>/dev/null | head -n 1)" ]; then
    sabrel_say "==> reading Debian's source index"
    apt-get "${apt_options[@]}" -qq update >"$cache/apt-update.log" 2>&1 ||
        sabrel_die "apt-get update of the source index failed; see $cache/apt-update.log"
fi
versions=$(versions_of_source)
[ -n "$versions" ] || sabrel_die "Debian's source index lists no mariadb package"

download=$cache/download
mkdir -p "$download"
tarball_of() { ls "$download"/mariadb_"$1".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1; }
version=
for candidate in $versions; do
    key=${candidate#*:} # no epoch: a colon in a path upsets search path lists
    prefix=$cache/connector-c-$key-$arch-static
    if [ -f "$prefix/.complete" ] && cmp -s "$patch_file" "$prefix/connector-c.patch"; then
        echo "$prefix"
        exit 0
    fi
    upstream=${key%%-*}
    if [ -z "$(tarball_of "$upstream")" ]; then
        sabrel_say "==> downloading the source of Debian's mariadb $candidate (about 115 MB)"
        if ! (cd "$download" && apt-get "${apt_options[@]}" -qq source --download-only \
            "mariadb=$candidate") >"$cache/apt-source.log" 2>&1; then
            sabrel_say "    not served by the mirror (see $cache/apt-source.log); trying an older one"
            rm -f "$download"/mariadb_"$upstream"*
            continue
        fi
    fi
    version=$candidate
    break
done
[ -n "$version" ] || sabrel_die "no version of Debian's mariadb source could be fetched"
tarball=$(tarball_of "$upstream")
source_dir=$cache/source-$key-patched
sabrel_say "==> unpacking Connector/C from it, with $(basename "$patch_file")"
rm -rf "$source_dir"
mkdir -p "$source_dir"
tar -xf "$tarball" -C "$source_dir" --strip-components=1 --wildcards '*/libmariadb/*'
patch -p1 -d "$source_dir" --quiet <"$patch_file" ||
    sabrel_die "$(basename "$patch_file") no longer applies to mariadb $version; review it"

build=$cache/build-connector-c-$key-$arch
log=$cache/build-connector-c-$key-$arch.log
sabrel_say "==> building Connector/C $version for $arch Windows (log: $log)"
rm -rf "$build" "$prefix"
static_plugins=()
for plugin in DIALOG CLIENT_ED25519 CACHING_SHA2_PASSWORD SHA256_PASSWORD \
    MYSQL_CLEAR_PASSWORD MYSQL_OLD_PASSWORD AUTH_GSSAPI_CLIENT PVIO_NPIPE PVIO_SHMEM; do
    static_plugins+=("-DCLIENT_PLUGIN_$plugin=STATIC")
done
if ! { cmake -S "$source_dir/libmariadb" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$SABREL_ROOT/cmake/toolchains/mingw.cmake" \
    -DSABREL_MINGW_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF \
    -DWITH_CURL=OFF "${static_plugins[@]}" &&
    cmake --build "$build" --target mariadbclient --parallel "$(nproc 2>/dev/null || echo 2)" &&
    cmake --install "$build" --component Development; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    sabrel_die "building Connector/C for $arch failed; see $log"
fi

mv "$prefix/lib/mariadb/libmariadbclient.a" "$prefix/lib/"
cp "$source_dir/libmariadb/COPYING.LIB" "$patch_file" "$prefix/"
mv "$prefix/$(basename "$patch_file")" "$prefix/connector-c.patch"
echo "$version" >"$prefix/SOURCE"

# What the library must hold: the plugins inside.
symbols=$("$arch-w64-mingw32-nm" --defined-only "$prefix/lib/libmariadbclient.a" 2>/dev/null)
for plugin in caching_sha2_password sha256_password client_ed25519 dialog mysql_clear_password; do
    grep -q "${plugin}_client_plugin\$" <<<"$symbols" ||
        sabrel_die "$arch: libmariadbclient.a lacks the $plugin plugin"
done
rm -rf "$build" "$source_dir"
touch "$prefix/.complete"
echo "$prefix"
