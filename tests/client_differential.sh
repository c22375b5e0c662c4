#!/usr/bin/env bash
# usage: client_differential.sh SABREL_RUN DIR SCRIPT...
# Runs each SCRIPT (a path relative to DIR, where both programs run, so that
# its source commands find their files) through `mariadb --force` and through
# sabrel-run, and compares what each left on the server: every table with
# its rows, view, trigger, routine and event (tests/describe_server.py); and
# what the server received from each, in order, as its general log shows it.
# The client's own USE (a SELECT DATABASE() and an Init DB) counts as the
# statement USE `db`. The client sends a chunk of several statements as one
# text, which sabrel-run sends as the statements it holds: the logs are
# compared as one text, cut at every ";".
#
# The server must be private to this test: it turns the general log on and
# the scripts may change anything.
set -euo pipefail
[ $# -ge 3 ] || {
    echo "usage: $0 SABREL_RUN DIR SCRIPT..." >&2
    exit 2
}
sabrel_run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$2
shift 2
# The scripts touch the server's own schemas: they run as its administrator,
# whom server_env.sh then takes for the test user.
# shellcheck disable=SC1090
source "${SABREL_TEST_SERVER_ENV:?names the settings file of the private server}"
SABREL_TEST_USER=${SABREL_TEST_ADMIN_USER:?the private server names its administrator}
SABREL_TEST_PASSWORD=$SABREL_TEST_ADMIN_PASSWORD
source "$(dirname "$0")/server_env.sh"
sabrel_run=$(run_program "$sabrel_run")
trap 'rm -f "$client_cnf"*' EXIT
db=sabrel_differential
settings=$(settings_for "$db")

sql -e "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = ON"

# Each run starts from an empty database of its own and, of all others, only
# the server's own and those that the test suite's scripts take for granted,
# empty (a failed USE leaves no trace in the general log). Scripts that change
# the server's own schemas do the same to them on each run.
fresh_start() {
    local database
    for database in $(sql -e "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME
                              NOT IN ('mysql', 'sys', 'information_schema', 'performance_schema')"); do
        sql -e "DROP DATABASE \`$database\`"
    done
    sql -e "CREATE DATABASE $db; CREATE DATABASE test; CREATE DATABASE mtr;
            TRUNCATE TABLE mysql.general_log"
}

# One line per statement received since fresh_start, by any other connection:
# the command and the statement in hex (statements span lines).
received() {
    sql -e "SELECT command_type, HEX(argument) FROM mysql.general_log
            WHERE thread_id <> CONNECTION_ID() AND command_type IN ('Query', 'Init DB')"
}

# Each statement on one line, its line ends written \n. The library's own
# statements (it asks the server to report changes of session state, and
# reads some of them back) begin with /* sabrel */ and are left out. The
# client's USE (a SELECT DATABASE(), then an Init DB when the database
# exists) and sabrel-run's USE statement are written alike; a failed one
# leaves no Init DB, so a USE of a database that does not exist (the names in
# DATABASES do) is written so on both sides. --client reads the client's log.
readable() {
    python3 -c '
import os, re, sys
client = sys.argv[1:] == ["--client"]
databases = set(os.environ["DATABASES"].splitlines())
missing = "USE (a database that does not exist)"
rows = []
for line in sys.stdin.read().splitlines():
    kind, _, data = line.partition("\t")
    text = bytes.fromhex(data).decode("utf-8", "backslashreplace")
    if client and kind == "Init DB":
        rows[-1] = "USE `" + text.replace("`", "``") + "`"
        continue
    if client and text == "SELECT DATABASE()":
        text = missing
    if not client and text.startswith("/* sabrel */ "):
        continue
    use = re.fullmatch(r"USE `((?:[^`]|``)*)`", text)
    if not client and use and use.group(1).replace("``", "`") not in databases:
        text = missing
    rows.append(text)
# One statement a line, its line ends written \\n; cut at every ";", so that
# a chunk sent whole and its statements sent one by one read alike.
for piece in re.split(r";", ";".join(rows)):
    piece = piece.strip()
    if piece:
        print(piece.replace("\\", "\\\\").replace("\n", "\\n"))
' "$@"
}

# What the server holds, in a form to compare.
describe() { SABREL_CLIENT_CNF=$client_cnf python3 "$(dirname "$0")/describe_server.py"; }

failures=0
for script in "$@"; do
    [ -r "$dir/$script" ] || fail "$dir/$script is missing (scripts/client-corpus.sh gathers the real scripts)"
    fresh_start
    (cd "$dir" && mariadb --defaults-file="$client_cnf" --force --batch "$db" <"$script") \
        >/dev/null 2>&1 || true
    client=$(received)
    client=$(DATABASES=$(sql -e "SHOW DATABASES") readable --client <<<"$client")
    client_effects=$(describe)
    fresh_start
    (cd "$dir" && SABREL_SETTINGS=$settings "$sabrel_run" --quiet - "$SABREL_TEST_PORT" "$script") ||
        fail "sabrel-run exited with $? on $script"
    bridge=$(received)
    bridge=$(DATABASES=$(sql -e "SHOW DATABASES") readable <<<"$bridge")
    bridge_effects=$(describe)
    count=$(printf '%s' "$client" | grep -c '' || true)
    objects=$(printf '%s' "$client_effects" | grep -c '^\(table\|view\|routine\|trigger\|event\) ' || true)
    if [ "$client" = "$bridge" ] && [ "$client_effects" = "$bridge_effects" ]; then
        echo "same: $script ($count statements; $objects tables, views, routines, triggers and events)"
        continue
    fi
    failures=$((failures + 1))
    if [ "$client_effects" != "$bridge_effects" ]; then
        echo "DIFFERENT EFFECTS: $script; first differences (< mariadb, > sabrel-run):"
        diff <(printf '%s\n' "$client_effects") <(printf '%s\n' "$bridge_effects") | head -n 20 || true
    fi
    if [ "$client" != "$bridge" ]; then
        echo "DIFFERENT STATEMENTS: $script; first differences (< mariadb, > sabrel-run):"
        diff <(printf '%s\n' "$client") <(printf '%s\n' "$bridge") | head -n 20 || true
    fi
done
[ "$failures" -eq 0 ] || fail "$failures of $# scripts differ"
