# Sourced by the shell tests. Loads the test server's settings (from
# SABREL_TEST_* when all are set, else from the file the private server's start
# script wrote, named by SABREL_TEST_SERVER_ENV) and defines:
#   sql ARGS...    the mariadb client on that server, batch mode, no headers
#   root_sql_at    the same as root of a private server (below)
#   fail MESSAGE   report and exit 1
#   report_case    one case's outcome (below)
#   run_program PROGRAM  a path that runs PROGRAM, through $SABREL_RUN_EMULATOR
#                  when that is set (Wine, for a Windows build)
# Callers run `rm -f "$client_cnf"*` on exit, which also removes the wrapper.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ -z "${SABREL_TEST_HOST:-}" ] || [ -z "${SABREL_TEST_PORT:-}" ] ||
    [ -z "${SABREL_TEST_USER:-}" ] || [ -z "${SABREL_TEST_PASSWORD:-}" ] ||
    [ -z "${SABREL_TEST_DATABASE:-}" ]; then
    [ -r "${SABREL_TEST_SERVER_ENV:-}" ] ||
        fail "no test server: set SABREL_TEST_HOST, _PORT, _USER, _PASSWORD and _DATABASE, or run through ctest"
    # shellcheck disable=SC1090
    source "$SABREL_TEST_SERVER_ENV"
fi
command -v mariadb >/dev/null 2>&1 || fail "the mariadb client is missing (Debian: mariadb-client)"

# The password goes through a private option file, never the command line.
# utf8mb4 is what the library's connections use (the client library's default).
client_cnf=$(mktemp)
chmod 600 "$client_cnf"
cat >"$client_cnf" <<CNF
[client]
host=$SABREL_TEST_HOST
port=$SABREL_TEST_PORT
user=$SABREL_TEST_USER
password=$SABREL_TEST_PASSWORD
default-character-set=utf8mb4
CNF

sql() { mariadb --defaults-file="$client_cnf" --batch --skip-column-names "$@"; }
# root_sql_at SOCKET ARGS...: the client as root of a private server, through
# its socket (the only way root reaches it).
root_sql_at() {
    local socket=$1
    shift
    mariadb --no-defaults --socket="$socket" -uroot --batch --skip-column-names "$@"
}

# report_case NAME PROBLEMS ERR: "ok NAME" when PROBLEMS is empty, else a FAIL
# line with them ("; "-separated) and the case's standard error from file ERR;
# failures are counted in $failures.
failures=0
report_case() {
    if [ -n "$2" ]; then
        echo "FAIL $1: ${2#; }" >&2
        sed 's/^/    stderr: /' "$3" >&2
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

settings_for() { echo "$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$1"; }

run_program() {
    if [ -z "${SABREL_RUN_EMULATOR:-}" ]; then
        echo "$1"
        return
    fi
    local wrapper=$client_cnf-run
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$SABREL_RUN_EMULATOR" "$1" >"$wrapper"
    chmod +x "$wrapper"
    echo "$wrapper"
}
