#!/usr/bin/env bash
# Gathers the real SQL scripts that the differential test runs through the
# mariadb client and through sabrel-run: those the server package installs,
# those MariaDB's test suite feeds its client (from the package
# mariadb-test-data), and schemas with stored routines and triggers that
# other projects ship (zoneminder, freeradius-config), whose chunks between
# two custom delimiters hold several statements. Packages are downloaded,
# not installed. Kept by the server's version and this script, so a rerun
# costs a lookup.
#
# usage: scripts/client-corpus.sh DEST SERVER_SCRIPT...
# Leaves DEST/server/SERVER_SCRIPT (from /usr/share/mysql), DEST/mysql-test/...
# and DEST/debian/...; the differential test lists which it runs. CTest runs
# this as a fixture.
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
# What was gathered depends on the server's version and on this script.
stamp="$version $(sha256sum <"$0" | cut -c1-16)"
[ "$(cat "$dest/.version" 2>/dev/null)" = "$stamp" ] && exit 0

rm -rf "$dest/server" "$dest/mysql-test" "$dest/debian" "$dest/download"
mkdir -p "$dest/server" "$dest/download"
for script in "${server_scripts[@]}"; do
    cp "/usr/share/mysql/$script" "$dest/server/" ||
        sabrel_die "the server package no longer installs /usr/share/mysql/$script"
done

packages=("mariadb-test-data=$version" zoneminder freeradius-config)
sabrel_say "==> downloading ${packages[*]} for their SQL scripts"
download() { (cd "$dest/download" && apt-get download -qq "${packages[@]}") >/dev/null 2>&1; }
if ! download; then
    [ "$(id -u)" -eq 0 ] || sabrel_die "apt-get download ${packages[*]} failed"
    apt-get update -qq && download || sabrel_die "apt-get download ${packages[*]} failed"
fi
extract() { dpkg-deb --fsys-tarfile "$dest"/download/"$1"_*.deb | tar -x -C "$dest/download" --wildcards "$2"; }
extract mariadb-test-data './usr/share/mysql/mysql-test/*.sql'
mv "$dest/download/usr/share/mysql/mysql-test" "$dest/mysql-test"
mkdir -p "$dest/debian"
extract zoneminder './usr/share/zoneminder/db/*.sql'
mv "$dest/download/usr/share/zoneminder/db" "$dest/debian/zoneminder"
extract freeradius-config './etc/freeradius/3.0/mods-config/sql/*/mysql/*.sql'
mv "$dest/download/etc/freeradius/3.0/mods-config/sql" "$dest/debian/freeradius"
rm -rf "$dest/download"

# ZoneMinder's schema sources its triggers from where the package installs
# them; here they are in the same folder. Its update scripts run on that schema: a
# script of ours creates it and runs the ones whose chunks hold a DROP and a
# CREATE TRIGGER each.
sed -i 's|^source /usr/share/zoneminder/db/triggers.sql|source zoneminder/triggers.sql|' \
    "$dest/debian/zoneminder/zm_create.sql"
# Sources are found from the working directory, as the client finds them.
for script in zm_create zm_update-1.31.26 zm_update-1.31.27 zm_update-1.31.35 zm_update-1.31.36; do
    echo "source zoneminder/$script.sql"
done >"$dest/debian/zoneminder/updates.sql"

# This one tests the client's error for a DELIMITER without a delimiter,
# which sabrel-run refuses before it sends anything: the copy goes without
# that line.
sed -i '/^delimiter$/d' "$dest/mysql-test/main/mysql_delimiter.sql"
echo "$stamp" >"$dest/.version"
