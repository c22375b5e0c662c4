#!/usr/bin/env bash
# A private, throwaway MariaDB server for the tests and the quick start.
#
#   test-server.sh start DIR [--private] [--bind=ADDRESSES] [--tls=offer|require]
#                              initialise DIR/data, start mariadbd on 127.0.0.1
#                              (or the comma-separated loopback ADDRESSES; the
#                              first goes into the settings) and
#                              DIR/mysqld.sock, create the test user and
#                              database, write their settings to DIR/server.env.
#                              --tls gives it a certificate made now: offered,
#                              or required of every TCP connection.
#   test-server.sh stop DIR    stop the server started in DIR and drop its data
#   test-server.sh restart DIR stop the server started in DIR and start it again
#                              on the same data, port and socket
#   test-server.sh halt DIR    stop it, keeping its data, port and settings
#   test-server.sh resume DIR  start a halted server again
#
# When SABREL_TEST_HOST, _PORT, _USER, _PASSWORD and _DATABASE are all set, the
# caller has a server of its own, and start without --private starts none.
# Whatever the environment, stop, restart, halt and resume act only on a
# server that this script started in DIR, which it knows by its process.
#
# The port is the kernel's to give out only in its ephemeral range; the
# server takes one below it, and another when that one is taken.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|restart|halt|resume DIR [--private] [--bind=ADDRESSES] [--tls=offer|require]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
bind=127.0.0.1
tls=
private=
for option in "$@"; do
    case $option in
    --private) private=1 ;;
    --bind=*) bind=${option#--bind=} ;;
    --tls=offer | --tls=require) tls=${option#--tls=} ;;
    *) usage ;;
    esac
done

external_server() {
    [ -n "${SABREL_TEST_HOST:-}" ] && [ -n "${SABREL_TEST_PORT:-}" ] &&
        [ -n "${SABREL_TEST_USER:-}" ] && [ -n "${SABREL_TEST_PASSWORD:-}" ] &&
        [ -n "${SABREL_TEST_DATABASE:-}" ]
}

die() {
    echo "test-server: $*" >&2
    exit 1
}

pid_file=$dir/mariadbd.pid
socket=$dir/mysqld.sock

# The pid in our pid file, but only while it still is our mariadbd: a stale
# file must never make us signal someone else's process.
our_pid() {
    [ -f "$pid_file" ] || return 1
    local pid
    pid=$(cat "$pid_file")
    [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "--datadir=$dir/data" || return 1
    echo "$pid"
}

# Stops our mariadbd, if it runs; its data stays.
halt_server() {
    local pid
    if pid=$(our_pid); then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 300); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "test-server: mariadbd $pid did not stop in 30 s, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
}

stop_server() {
    halt_server
    rm -rf "$dir/data" "$dir/tmp" "$dir/tls" "$pid_file" "$dir/server.env" "$dir/options"
}

# A port below the kernel's ephemeral range, which it hands to outgoing
# connections: there only a listener can hold it, and launch() sees that.
candidate_port() {
    local low=32768
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
    [ "$low" -gt 11024 ] || low=11024
    echo $((10000 + RANDOM % (low - 10000)))
}

# Starts mariadbd on DIR/data and port $1 and waits until it answers.
# Returns 2 when the port was taken, 1 on any other failure.
launch() {
    local port=$1 pid
    : >"$dir/error.log"
    local tls_options=()
    if [ -n "$tls" ]; then
        tls_options=(--ssl-cert="$dir/tls/cert.pem" --ssl-key="$dir/tls/key.pem")
        [ "$tls" != require ] || tls_options+=(--require-secure-transport=ON)
    fi
    mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" "${as_user[@]}" \
        --bind-address="$bind" --port="$port" --socket="$socket" "${tls_options[@]}" \
        --pid-file="$pid_file" --log-error="$dir/error.log" \
        --skip-name-resolve --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size=64M \
        --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=64M \
        </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        die "mariadbd did not answer within 30 s; see $dir/error.log"
    fi
    grep -q 'Address already in use' "$dir/error.log" && return 2
    return 1
}

find_mariadbd() {
    command -v mariadbd >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    command -v mariadbd >/dev/null 2>&1 ||
        die "mariadbd not found: install the Debian package mariadb-server"
    as_user=()
    [ "$(id -u)" -ne 0 ] || as_user=(--user=root)
}

start_server() {
    find_mariadbd
    command -v mariadb-install-db >/dev/null 2>&1 || die "mariadb-install-db not found"
    # sun_path holds 108 bytes; a deeper build tree cannot host the socket.
    [ ${#socket} -lt 100 ] || die "socket path too long (${#socket} bytes): $socket"

    stop_server # leftovers of an interrupted run

    # Temporary files too stay in DIR: two servers bootstrapping at once in a
    # shared /tmp have been seen to trip over each other's temporary tables.
    mkdir -p "$dir/data" "$dir/tmp"
    echo "bind=$bind tls=$tls" >"$dir/options" # for a restart
    if [ -n "$tls" ]; then
        command -v openssl >/dev/null 2>&1 || die "openssl not found: install the Debian package openssl"
        mkdir -p "$dir/tls"
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=sabrel-test-server" \
            -keyout "$dir/tls/key.pem" -out "$dir/tls/cert.pem" >"$dir/tls/openssl.log" 2>&1 ||
            die "openssl could not make a certificate; see $dir/tls/openssl.log"
    fi
    mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" "${as_user[@]}" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 ||
        die "mariadb-install-db failed; see $dir/install.log"

    local attempt port
    for attempt in 1 2 3 4 5; do
        port=$(candidate_port)
        launch "$port" && break
        [ $? -eq 2 ] || die "mariadbd failed to start; see $dir/error.log"
        echo "test-server: port $port was taken, trying another (attempt $attempt)" >&2
        port=
    done
    [ -n "$port" ] || die "no free port found after 5 attempts"

    local password admin_password
    password=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
    admin_password=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
    # The admin user is for tests that change global settings or kill other
    # sessions, over TCP, so that Windows test programs can use it too.
    mariadb --no-defaults --socket="$socket" -uroot <<SQL || die "creating the test users failed"
CREATE DATABASE sabrel_test CHARACTER SET utf8mb4;
CREATE USER 'sabrel'@'127.%' IDENTIFIED BY '$password';
CREATE USER 'sabrel'@'localhost' IDENTIFIED BY '$password';
GRANT ALL ON \`sabrel\\_test%\`.* TO 'sabrel'@'127.%', 'sabrel'@'localhost';
CREATE USER 'sabrel_admin'@'127.%' IDENTIFIED BY '$admin_password';
GRANT ALL ON *.* TO 'sabrel_admin'@'127.%';
-- root, without a password, reaches the server through its socket in DIR only.
SET @drop = (SELECT CONCAT('DROP USER ', GROUP_CONCAT(QUOTE(user), '@', QUOTE(host)))
             FROM mysql.user WHERE user = 'root' AND host <> 'localhost');
EXECUTE IMMEDIATE @drop;
SQL
    cat >"$dir/server.env" <<ENV
SABREL_TEST_HOST=${bind%%,*}
SABREL_TEST_PORT=$port
SABREL_TEST_USER=sabrel
SABREL_TEST_PASSWORD=$password
SABREL_TEST_DATABASE=sabrel_test
SABREL_TEST_SOCKET=$socket
SABREL_TEST_ADMIN_USER=sabrel_admin
SABREL_TEST_ADMIN_PASSWORD=$admin_password
ENV
    echo "test-server: mariadbd $(cat "$pid_file") on $bind port $port${tls:+ (TLS: $tls)} and $socket" >&2
}

resume_server() {
    find_mariadbd
    [ -f "$dir/server.env" ] || die "no server was started in $dir"
    eval "$(sed 's/ /\n/' "$dir/options")" # bind and tls, as started
    local port
    port=$(sed -n 's/^SABREL_TEST_PORT=//p' "$dir/server.env")
    launch "$port" || die "mariadbd did not start again on port $port; see $dir/error.log"
}

case $action in
start)
    if [ -z "$private" ] && external_server; then
        echo "test-server: using $SABREL_TEST_HOST:$SABREL_TEST_PORT, starting none" >&2
        exit 0
    fi
    start_server
    ;;
stop)
    stop_server
    ;;
restart | halt | resume)
    [ -f "$dir/options" ] || die "no server of this script's was started in $dir"
    [ "$action" = resume ] || halt_server
    [ "$action" = halt ] || resume_server
    ;;
*) usage ;;
esac
