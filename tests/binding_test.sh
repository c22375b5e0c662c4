#!/usr/bin/env bash
# usage: binding_test.sh NAME COMMAND...
# Runs a binding's example, COMMAND SETTINGS PORT TABLE, against the test
# server: it must leave rows 1 and 2 with their text intact in TABLE (sending
# a SELECT in between), and report a failed connect its language's way.
set -euo pipefail
name=$1
shift
source "$(dirname "$0")/server_env.sh"
table=sabrel_binding_$name
cleanup() {
    sql "$SABREL_TEST_DATABASE" -e "DROP TABLE IF EXISTS $table" || true
    rm -f "$client_cnf"*
}
trap cleanup EXIT
sql "$SABREL_TEST_DATABASE" -e "DROP TABLE IF EXISTS $table;
    CREATE TABLE $table (id INT, note VARCHAR(20)) CHARACTER SET utf8mb4"

output=$("$@" "$(settings_for "$SABREL_TEST_DATABASE")" "$SABREL_TEST_PORT" "$table") ||
    fail "$name: the example exited with $?"
echo "$output"
grep -q "failed connect" <<<"$output" || fail "$name: no failed connect was reported"
rows=$(sql "$SABREL_TEST_DATABASE" -e "SELECT GROUP_CONCAT(id, ':', note ORDER BY id) FROM $table")
[ "$rows" = "1:zażółć,2:gęślą" ] || fail "$name: rows '$rows', want '1:zażółć,2:gęślą'"
echo "ok $name: rows landed, text intact"
