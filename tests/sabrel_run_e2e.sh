#!/usr/bin/env bash
# usage: sabrel_run_e2e.sh SABREL_RUN SCRIPT
# Runs SCRIPT through the mariadb client into one database and through
# sabrel-run into another; both must then hold the same tables (definitions
# and row checksums), routines and triggers.
set -euo pipefail
sabrel_run=$1
script=$2
source "$(dirname "$0")/server_env.sh"
sabrel_run=$(run_program "$sabrel_run")

client_db=${SABREL_TEST_DATABASE}_e2e_client
bridge_db=${SABREL_TEST_DATABASE}_e2e_bridge
cleanup() {
    sql -e "DROP DATABASE IF EXISTS $client_db; DROP DATABASE IF EXISTS $bridge_db" || true
    rm -f "$client_cnf"*
}
trap cleanup EXIT
for db in "$client_db" "$bridge_db"; do
    sql -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db CHARACTER SET utf8mb4"
done

sql "$client_db" <"$script" >/dev/null || fail "the mariadb client rejected $script"
SABREL_SETTINGS=$(settings_for "$bridge_db") "$sabrel_run" --quiet - "$SABREL_TEST_PORT" "$script" ||
    fail "sabrel-run exited with $?"

# Everything the script can leave behind, in an order and a form that do not
# depend on the database's name.
describe() {
    local db=$1 table
    for table in $(sql -e "SELECT TABLE_NAME FROM information_schema.TABLES
                           WHERE TABLE_SCHEMA = '$db' ORDER BY TABLE_NAME"); do
        echo "== table $table: $(sql -e "SELECT COUNT(*) FROM $db.$table") rows," \
            "checksum $(sql -e "CHECKSUM TABLE $db.$table EXTENDED" | cut -f2)"
        sql -e "SHOW CREATE TABLE $db.$table" | cut -f2-
    done
    sql -e "SELECT ROUTINE_TYPE, ROUTINE_NAME, DTD_IDENTIFIER, IS_DETERMINISTIC, SQL_DATA_ACCESS,
                   ROUTINE_DEFINITION
            FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '$db' ORDER BY ROUTINE_NAME"
    sql -e "SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, DTD_IDENTIFIER
            FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = '$db'
            ORDER BY SPECIFIC_NAME, ORDINAL_POSITION"
    sql -e "SELECT TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_TIMING,
                   ACTION_STATEMENT
            FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '$db' ORDER BY TRIGGER_NAME"
}
client=$(describe "$client_db")
bridge=$(describe "$bridge_db")

# Guard against two equally empty databases passing as equal.
count() { sql -e "SELECT COUNT(*) FROM information_schema.$1 WHERE $2 = '$client_db'"; }
[ "$(count TABLES TABLE_SCHEMA)" -ge 3 ] && [ "$(count ROUTINES ROUTINE_SCHEMA)" -ge 3 ] &&
    [ "$(count TRIGGERS TRIGGER_SCHEMA)" -ge 1 ] ||
    fail "the mariadb client left too little to compare; is $script complete?"

if [ "$client" != "$bridge" ]; then
    diff <(echo "$client") <(echo "$bridge") >&2 || true
    fail "sabrel-run left a different database than the mariadb client (diff above: < client, > sabrel-run)"
fi
echo "sabrel-run and the mariadb client left the same tables, routines and triggers"
