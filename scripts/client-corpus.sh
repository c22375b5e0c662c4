#!/usr/bin/env bash
# Gathers the real SQL scripts that the differential test runs through the
# mariadb client and through sabrel-run: those the server package installs,
# and those MariaDB's test suite feeds its client (from the package
# mariadb-test-data, downloaded, not installed). Kept by the server's version,
# so a rerun costs a lookup.
#
# usage: scripts/client-corpus.sh DEST SERVER_SCRIPT...
# Leaves DEST/server/SERVER_SCRIPT (from /usr/share/mysql) and DEST/mysql-test/...;
# the differential test lists which it runs. CTest runs this as a fixture.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
[ $# -ge 2 ] || sabrel_die "usage: $0 DEST SERVER_SCRIPT..."
dest=$(mkdir -p "$1" && cd "$1" && pwd)
shift
server_scripts=("$@")

command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 ||
    sabrel_die "the scripts come from Debian's MariaDB packages: this needs dpkg and apt"
sabrel_require_packages mariadb-server
version=$(dpkg-query -W -f='${Version}' mariadb-server)
[ "$(cat "$dest/.version" 2>/dev/null)" = "$version" ] && exit 0

rm -rf "$dest/server" "$dest/mysql-test" "$dest/download"
mkdir -p "$dest/server" "$dest/download"
for script in "${server_scripts[@]}"; do
    cp "/usr/share/mysql/$script" "$dest/server/" ||
        sabrel_die "the server package no longer installs /usr/share/mysql/$script"
done

sabrel_say "==> downloading mariadb-test-data $version for its SQL scripts"
download() { (cd "$dest/download" && apt-get download -qq "mariadb-test-data=$version") >/dev/null 2>&1; }
if ! download; then
    [ "$(id -u)" -eq 0 ] || sabrel_die "apt-get download mariadb-test-data=$version failed"
    apt-get update -qq && download || sabrel_die "apt-get download mariadb-test-data=$version failed"
fi
dpkg-deb --fsys-tarfile "$dest"/download/mariadb-test-data_*.deb |
    tar -x -C "$dest/download" --wildcards './usr/share/mysql/mysql-test/*.sql'
mv "$dest/download/usr/share/mysql/mysql-test" "$dest/mysql-test"
rm -rf "$dest/download"

# This one tests the client's error for a DELIMITER without a delimiter,
# which sabrel-run refuses before it sends anything: the copy goes without
# that line.
sed -i '/^delimiter$/d' "$dest/mysql-test/main/mysql_delimiter.sql"
echo "$version" >"$dest/.version"
