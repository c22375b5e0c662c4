#!/usr/bin/env bash
# usage: package_check.sh ARCHIVE [PLAIN_HOST]
# The release archive that cpack made, unpacked into an empty folder: its own
# sabrel-run, run from there, lands every row on the private server. With
# PLAIN_HOST (Windows): the archive's Sabrel.dll, copied alone into a
# subfolder of the host's, is loaded by that plain host by its full path, run
# from yet another folder, and lands rows, in clear and over TLS to a server
# that requires it (SABREL_TLS_SERVER_ENV).
set -euo pipefail
archive=$1
plain_host=${2:-}
source "$(dirname "$0")/server_env.sh"
[ -r "$archive" ] || fail "no archive at $archive: the package step makes it"
work=$(mktemp -d)
tables=()
cleanup() {
    local table
    for table in "${tables[@]}"; do sql "$SABREL_TEST_DATABASE" -e "DROP TABLE IF EXISTS $table" || true; done
    rm -rf "$work" "$client_cnf"*
}
trap cleanup EXIT
new_table() {
    sql "$SABREL_TEST_DATABASE" -e "DROP TABLE IF EXISTS $1; CREATE TABLE $1 (id INT)"
    tables+=("$1")
}
rows() { sql "$SABREL_TEST_DATABASE" -e "SELECT GROUP_CONCAT(id ORDER BY id) FROM $1"; }

case $archive in
*.zip) unzip -q "$archive" -d "$work/unpacked" ;;
*) mkdir -p "$work/unpacked" && tar -xzf "$archive" -C "$work/unpacked" ;;
esac
folder=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
name=$(basename "$archive" .zip)
[ "$(basename "$folder")" = "${name%.tar.gz}" ] ||
    fail "$(basename "$archive") does not unpack to one folder of its name"
for text in README.txt LICENSE.txt; do
    [ -s "$folder/$text" ] || fail "$(basename "$archive") lacks $text"
done

table=sabrel_release_check
new_table "$table"
printf 'INSERT INTO %s VALUES (1), (2);\nSELECT * FROM %s;\nINSERT INTO %s VALUES (3);\n' \
    "$table" "$table" "$table" >"$work/check.sql"
program=$folder/bin/sabrel-run
[ -z "${SABREL_RUN_EMULATOR:-}" ] || program=$program.exe
(cd "$work" && SABREL_SETTINGS=$(settings_for "$SABREL_TEST_DATABASE") \
    $(run_program "$program") --quiet - "$SABREL_TEST_PORT" check.sql) ||
    fail "the archive's sabrel-run failed in an empty folder"
[ "$(rows "$table")" = "1,2,3" ] || fail "rows '$(rows "$table")', want '1,2,3'"
echo "ok: $(basename "$archive") unpacked into an empty folder, its sabrel-run landed every row"

[ -n "$plain_host" ] || exit 0
mkdir -p "$work/host/extensions/sabrel" "$work/elsewhere"
cp "$plain_host" "$work/host/"
cp "$folder/bin/Sabrel.dll" "$work/host/extensions/sabrel/"
dll="Z:$(tr '/' '\\' <<<"$work/host/extensions/sabrel/Sabrel.dll")"
host=$(run_program "$work/host/$(basename "$plain_host")")
# In clear to the package server, then over TLS to one that requires it.
table=sabrel_plain_host
new_table "$table"
(cd "$work/elsewhere" && "$host" "$dll" "$(settings_for "$SABREL_TEST_DATABASE")" \
    "$SABREL_TEST_PORT" "$table") || fail "the plain host could not use $dll"
[ "$(rows "$table")" = "1,2" ] || fail "plain host: rows '$(rows "$table")', want '1,2'"
echo "ok: a plain host loaded Sabrel.dll alone from a subfolder, by full path, and landed rows"

# shellcheck disable=SC1090
tls=$(source "$SABREL_TLS_SERVER_ENV" && echo "$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE $SABREL_TEST_PORT $SABREL_TEST_SOCKET")
read -r tls_settings tls_port tls_socket <<<"$tls"
tls_sql() { root_sql_at "$tls_socket" sabrel_test "$@"; }
tls_sql -e "DROP TABLE IF EXISTS $table; CREATE TABLE $table (id INT)"
(cd "$work/elsewhere" && "$host" "$dll" "$tls_settings" "$tls_port" "$table") ||
    fail "the plain host could not use $dll over TLS"
[ "$(tls_sql -e "SELECT GROUP_CONCAT(id ORDER BY id) FROM $table")" = "1,2" ] ||
    fail "plain host over TLS: the rows did not land"
echo "ok: the same over TLS, to a server that requires it"
