#!/usr/bin/env bash
# The quick start: installs what is missing (as root; otherwise it prints the
# apt-get line), builds Sabrel and its reference host sabrel-run with the
# release preset, starts a private MariaDB (127.0.0.1, a free port, its own
# data directory), sends examples/quickstart.sql through sabrel-run, shows the
# rows it left with the mariadb client, and stops the server again.
#
# usage: scripts/quickstart.sh [PORT]
# With SABREL_SETTINGS="host#user#password#database" and PORT, it uses that
# server instead and starts none.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
build_dir=$SABREL_ROOT/build/release
example=$SABREL_ROOT/examples/quickstart.sql

[ $# -le 1 ] || sabrel_die "usage: scripts/quickstart.sh [PORT]"
port=${1:-}
settings=${SABREL_SETTINGS:-}
if [ -n "$settings" ] && [ -z "$port" ]; then
    sabrel_die "SABREL_SETTINGS is set: give the server's port too, as in: scripts/quickstart.sh 3306"
fi
if [ -z "$settings" ] && [ -n "$port" ]; then
    sabrel_die "a port was given but SABREL_SETTINGS is not set (host#user#password#database)"
fi

# The build's and the tests' packages: after this, the README's test command
# (cmake --workflow --preset default) finds what it needs too.
sabrel_require_packages cmake g++ pkg-config libmariadb-dev libgtest-dev mariadb-server \
    mariadb-client
sabrel_build_preset release sabrel-run

client_cnf=$(mktemp)
server_dir=$build_dir/quickstart-server
cleanup() {
    rm -f "$client_cnf"
    if [ -z "${SABREL_SETTINGS:-}" ]; then
        sabrel_say "==> stopping the private MariaDB"
        "$SABREL_ROOT/scripts/test-server.sh" stop "$server_dir"
    fi
}
trap cleanup EXIT
if [ -z "$settings" ]; then
    sabrel_say "==> starting a private MariaDB in $server_dir"
    "$SABREL_ROOT/scripts/test-server.sh" start "$server_dir" --private
    source "$server_dir/server.env"
    settings="$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE"
    port=$SABREL_TEST_PORT
fi

# The settings as the library splits them (runs of '#' are one separator), for
# the mariadb client; its password goes through a private option file.
IFS='#' read -r -a raw_fields <<<"$settings"
fields=()
for field in "${raw_fields[@]}"; do [ -z "$field" ] || fields+=("$field"); done
chmod 600 "$client_cnf"
{
    echo "[client]"
    echo "port=$port"
    echo "default-character-set=utf8mb4"
    [ ${#fields[@]} -lt 1 ] || echo "host=${fields[0]}"
    [ ${#fields[@]} -lt 2 ] || echo "user=${fields[1]}"
    [ ${#fields[@]} -lt 3 ] || echo "password=${fields[2]}"
    [ ${#fields[@]} -lt 4 ] || echo "database=${fields[3]}"
} >"$client_cnf"

sabrel_say "==> sabrel-run - $port examples/quickstart.sql"
SABREL_SETTINGS=$settings "$build_dir/sabrel-run" - "$port" "$example"
sabrel_say "==> what it left, read back with the mariadb client"
mariadb --defaults-file="$client_cnf" --table \
    -e "SELECT id, city, note FROM sabrel_quickstart ORDER BY id"
