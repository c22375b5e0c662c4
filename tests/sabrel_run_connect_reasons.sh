#!/usr/bin/env bash
# usage: sabrel_run_connect_reasons.sh SABREL_RUN
# When the library cannot connect, sabrel-run says why in the server's or the
# client library's words, and names the trap behind the commonest failures.
# Accounts are made for it on a private server that offers TLS on 127.0.0.1.
set -euo pipefail
sabrel_run=$1
# Only the private server named by SABREL_TEST_SERVER_ENV: never the caller's.
unset SABREL_TEST_HOST SABREL_TEST_PORT SABREL_TEST_USER SABREL_TEST_PASSWORD SABREL_TEST_DATABASE
source "$(dirname "$0")/server_env.sh"
sabrel_run=$(run_program "$sabrel_run")

work=$(mktemp -d)
root_sql() { root_sql_at "$SABREL_TEST_SOCKET" "$@"; }
accounts="'sabrel_app'@'%', 'sabrel_tls'@'127.%', ''@'127.%'"
cleanup() {
    root_sql -e "DROP USER IF EXISTS $accounts; DROP DATABASE IF EXISTS sabrel_test_reasons" || true
    rm -rf "$work" "$client_cnf"*
}
trap cleanup EXIT
app_password=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
# An account of any host, shadowed from 127.0.0.1 by an anonymous account of a
# host that matches more closely (as ''@'localhost' shadows 'app'@'%' on many
# installs); and one that only TLS admits, which the library does not use on
# loopback. Accounts of the anonymous account's own host, as the test user's,
# come before it.
root_sql <<SQL
DROP USER IF EXISTS $accounts;
CREATE USER 'sabrel_app'@'%' IDENTIFIED BY '$app_password';
CREATE USER ''@'127.%';
CREATE USER 'sabrel_tls'@'127.%' IDENTIFIED BY '$app_password' REQUIRE SSL;
CREATE DATABASE sabrel_test_reasons;
GRANT ALL ON sabrel_test_reasons.* TO 'sabrel_app'@'%', 'sabrel_tls'@'127.%';
CREATE TABLE sabrel_test_reasons.landed (id INT);
SQL
echo "INSERT INTO sabrel_test_reasons.landed VALUES (1);" >"$work/insert.sql"
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

host=$SABREL_TEST_HOST
port=$SABREL_TEST_PORT
user=$SABREL_TEST_USER
# name | settings | port | the server's or client library's words | the hint
cases=(
    "wrong_password|$host#$user#not-$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE|$port|Access denied for user '$user'@'$host' \(using password: YES\) \(error 1045\)|Check the user and the password"
    "unknown_database|$host#$user#$SABREL_TEST_PASSWORD#sabrel_test_absent|$port|Unknown database 'sabrel_test_absent' \(error 1049\)|does not exist on this server"
    "database_without_rights|$host#$user#$SABREL_TEST_PASSWORD#mysql|$port|Access denied for user '$user'@'[^']*' to database 'mysql' \(error 1044\)|has no rights on it"
    "nothing_listens_on_the_port|$host#$user#$SABREL_TEST_PASSWORD|$closed_port|Can't connect to server on '$host' .*\(error 200[23]\)|Nothing answered at $host port $closed_port"
    "unknown_host|no-such-host.invalid#$user#$SABREL_TEST_PASSWORD|$port|Unknown server host 'no-such-host.invalid'.*\(error 2005\)|does not resolve"
    "anonymous_account_shadows_the_user|$host#sabrel_app#$app_password#sabrel_test_reasons|$port|Access denied for user 'sabrel_app'@'$host' \(using password: YES\) \(error 1045\)|The anonymous account ''@'127.%' takes this connection.*DROP USER ''@'127.%'"
    "account_that_requires_tls_on_loopback|$host#sabrel_tls#$app_password#sabrel_test_reasons|$port|Access denied for user 'sabrel_tls'@'$host' .*\(error 1045\)|With TLS this connect succeeds"
)
if [ -z "${SABREL_RUN_EMULATOR:-}" ]; then
    # On Windows, localhost is reached over TCP.
    cases+=("localhost_is_the_unix_socket|localhost#$user#$SABREL_TEST_PASSWORD|$port|Can't connect to local server through socket '$work/no.sock'|means the Unix socket, not TCP")
fi

for case in "${cases[@]}"; do
    IFS='|' read -r name settings case_port words hint <<<"$case"
    got=0
    MYSQL_UNIX_PORT="$work/no.sock" "$sabrel_run" "$settings" "$case_port" "$work/insert.sql" \
        >"$work/out" 2>"$work/err" || got=$?
    problem=""
    [ "$got" -eq 1 ] || problem="exit status $got, want 1"
    grep -Eq -- "^sabrel-run: could not connect to .*: $words" "$work/err" ||
        problem="$problem; no line gives the reason /$words/"
    grep -Eq -- "^sabrel-run: .*$hint" "$work/err" || problem="$problem; no hint /$hint/"
    ! grep -Fq -- "$SABREL_TEST_PASSWORD" "$work/err" || problem="$problem; a password was printed"
    ! grep -Fq -- "$app_password" "$work/err" || problem="$problem; a password was printed"
    [ "$(root_sql -e 'SELECT COUNT(*) FROM sabrel_test_reasons.landed')" = 0 ] ||
        problem="$problem; a statement landed"
    report_case "$name" "$problem" "$work/err"
done
[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
