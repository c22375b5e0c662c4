#!/usr/bin/env bash
# Sabrel on a cluster: a 3-node MariaDB Galera cluster behind haproxy, all on
# 127.0.0.1, and sabrel-run sending through the balancer.
#
#   1. 10,000 INSERTs through haproxy; all three nodes must hold the same rows.
#   2. 100,000 INSERTs through haproxy; the writer node is killed (SIGKILL) 30%
#      of the way in. At most the statement in flight may be lost. Prints how
#      many landed and how long writes stalled.
#   3. A new sabrel-run through haproxy lands on a survivor.
#
# usage: scripts/cluster-check.sh
# It builds sabrel-run with the release preset, into build/release.
# SABREL_CLUSTER_LIBRARY=PATH sends through another build of the library.
# Everything it starts it stops again by PID, also on failure, and its data
# (build/release/cluster) goes with it.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
build_dir=$SABREL_ROOT/build/release
work=$build_dir/cluster

sabrel_require_packages cmake g++ pkg-config libmariadb-dev mariadb-server mariadb-client \
    galera-4 rsync haproxy lsof
sabrel_build_preset release sabrel-run
sabrel_run=$build_dir/sabrel-run
if [ -n "${SABREL_CLUSTER_LIBRARY:-}" ]; then
    sabrel_run_with_library() { "$build_dir/sabrel-run" --library "$SABREL_CLUSTER_LIBRARY" "$@"; }
    sabrel_run=sabrel_run_with_library
fi
PATH=$PATH:/usr/sbin
provider=/usr/lib/galera/libgalera_smm.so
[ -f "$provider" ] || sabrel_die "no Galera provider at $provider (Debian: galera-4)"

# --- what this script started, and only that, is stopped -----------------

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    done
    rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# Ports below the kernel's ephemeral range, which it hands to outgoing
# connections; one that a listener holds is passed over.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ephemeral_low=32768
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
[ "$ephemeral_low" -gt 11024 ] || ephemeral_low=11024
taken=" "
free_port() {
    local port
    while :; do
        port=$((10000 + RANDOM % (ephemeral_low - 10000)))
        case $taken in *" $port "*) continue ;; esac
        port_in_use "$port" || break
    done
    taken="$taken$port "
    echo "$port"
}

# mariadbd refuses to run as root without --user, and the rsync transfer
# that fills a joining node runs as the server's user: as root, the nodes run
# as mysql (Debian's mariadb-server creates it), which owns their folders.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id mysql >/dev/null 2>&1 || sabrel_die "no user mysql to run the nodes as"
    as_user=(--user=mysql)
fi

declare -a sql_port gcomm_port ist_port sst_port
for n in 1 2 3; do
    sql_port[n]=$(free_port)
    gcomm_port[n]=$(free_port)
    ist_port[n]=$(free_port)
    sst_port[n]=$(free_port)
done
balancer_port=$(free_port)
members="127.0.0.1:${gcomm_port[1]},127.0.0.1:${gcomm_port[2]},127.0.0.1:${gcomm_port[3]}"

# A node applies what the others committed a moment later: checks wait for it
# (causal reads). node_sql_now reads without waiting, as progress polls must
# while the cluster stalls.
node_sql_now() {
    local n=$1
    shift
    mariadb --no-defaults --socket="$work/node$n/mysqld.sock" -uroot --batch --skip-column-names "$@"
}
node_sql() {
    local n=$1
    shift
    node_sql_now "$n" --init-command="SET SESSION wsrep_sync_wait = 1" "$@"
}
status_of() { node_sql_now "$1" -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2; }

start_node() {
    local n=$1
    shift
    local dir=$work/node$n
    mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" "${as_user[@]}" \
        --bind-address=127.0.0.1 --port="${sql_port[n]}" --socket="$dir/mysqld.sock" \
        --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" --skip-name-resolve \
        --character-set-server=utf8mb4 --innodb-buffer-pool-size=64M \
        --innodb-flush-log-at-trx-commit=2 --innodb-autoinc-lock-mode=2 --binlog-format=ROW \
        --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=sabrel_check \
        --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n" \
        --wsrep-node-address="127.0.0.1:${gcomm_port[n]}" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${gcomm_port[n]};ist.recv_addr=127.0.0.1:${ist_port[n]}" \
        --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:${sst_port[n]}" \
        "$@" </dev/null >/dev/null 2>&1 &
    pids+=($!)
    node_pid[n]=$!
    disown $! # its end, killed or not, is this script's own doing: no job notice
    local _
    for _ in $(seq 600); do
        kill -0 "${node_pid[n]}" 2>/dev/null || sabrel_die "node $n exited; see $dir/error.log"
        [ "$(status_of "$n" wsrep_local_state_comment)" = Synced ] && return 0
        sleep 0.1
    done
    sabrel_die "node $n did not reach Synced within 60 s; see $dir/error.log"
}

declare -a node_pid
sabrel_say "==> starting a 3-node Galera cluster in $work"
started=$SECONDS
for n in 1 2 3; do
    mkdir -p "$work/node$n/data" "$work/node$n/tmp"
done
mariadb-install-db --no-defaults --datadir="$work/node1/data" "${as_user[@]}" \
    --auth-root-authentication-method=normal --skip-test-db >"$work/install.log" 2>&1 ||
    sabrel_die "mariadb-install-db failed; see $work/install.log"
[ ${#as_user[@]} -eq 0 ] || chown -R mysql: "$work"
start_node 1 --wsrep-new-cluster
password=$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
node_sql 1 <<SQL
CREATE DATABASE sabrel_cluster;
CREATE USER 'sabrel'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON sabrel_cluster.* TO 'sabrel'@'127.0.0.1';
CREATE USER 'haproxy_check'@'127.0.0.1';
CREATE TABLE sabrel_cluster.spread (id INT PRIMARY KEY, note VARCHAR(40));
CREATE TABLE sabrel_cluster.failover (id INT PRIMARY KEY);
SQL
start_node 2
start_node 3
sabrel_say "cluster of $(status_of 1 wsrep_cluster_size) nodes synced in $((SECONDS - started)) s"

# One writer, two standbys: haproxy sends every connection to node 1 while
# its health check passes, and to node 2 once it fails. A connection that
# fails on node 1 marks it down at once and goes to the standby.
cat >"$work/haproxy.cfg" <<CFG
global
    maxconn 256
defaults
    mode tcp
    timeout connect 2s
    timeout client 1h
    timeout server 1h
    retries 3
    option redispatch 1
listen mariadb
    bind 127.0.0.1:$balancer_port
    option mysql-check user haproxy_check post-41
    default-server check inter 500ms fall 2 rise 2 observe layer4 error-limit 1 on-error mark-down
    server node1 127.0.0.1:${sql_port[1]}
    server node2 127.0.0.1:${sql_port[2]} backup
    server node3 127.0.0.1:${sql_port[3]} backup
CFG
haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
pids+=($!)
disown $!
for _ in $(seq 100); do
    port_in_use "$balancer_port" && break
    sleep 0.1
done
port_in_use "$balancer_port" || sabrel_die "haproxy did not listen; see $work/haproxy.log"
export SABREL_SETTINGS="127.0.0.1#sabrel#$password#sabrel_cluster"

# --- 1. the same rows on every node ------------------------------------------

inserts() { seq "$1" "$2" | awk -v t="$3" '{print "INSERT INTO " t " VALUES (" $1 (t == "spread" ? ", '"'"'row " $1 "'"'"'" : "") ");"}'; }
inserts 1 10000 spread >"$work/spread.sql"
sabrel_say "==> 10,000 INSERTs through haproxy"
started=$SECONDS
"$sabrel_run" --quiet - "$balancer_port" "$work/spread.sql"
spread_seconds=$((SECONDS - started))
for n in 1 2 3; do
    count[n]=$(node_sql "$n" -e "SELECT COUNT(*) FROM sabrel_cluster.spread")
    checksum[n]=$(node_sql "$n" -e "CHECKSUM TABLE sabrel_cluster.spread" | cut -f2)
done
if [ "${count[1]}" != 10000 ] || [ "${count[2]}" != "${count[1]}" ] || [ "${count[3]}" != "${count[1]}" ] ||
    [ "${checksum[2]}" != "${checksum[1]}" ] || [ "${checksum[3]}" != "${checksum[1]}" ]; then
    sabrel_die "the nodes differ: rows ${count[*]}, checksums ${checksum[*]}"
fi
sabrel_say "ok: 10,000 rows on each node, checksum ${checksum[1]} on all three, in $spread_seconds s"

# Each autocommitted statement waits for the cluster to certify it; one
# transaction waits once.
{
    echo "BEGIN;"
    sed 's/INSERT INTO spread VALUES (\([0-9]*\)/INSERT INTO spread VALUES (\1 + 10000/' "$work/spread.sql"
    echo "COMMIT;"
} >"$work/spread-transaction.sql"
started=$(date +%s.%N)
"$sabrel_run" --quiet - "$balancer_port" "$work/spread-transaction.sql"
transaction_seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
[ "$(node_sql 3 -e "SELECT COUNT(*) FROM sabrel_cluster.spread")" = 20000 ] ||
    sabrel_die "the 10,000 INSERTs of one transaction did not all reach node 3"
sabrel_say "ok: the same 10,000 INSERTs in one transaction: $transaction_seconds s"

# --- 2. the writer dies 30% of the way in ------------------------------------

total=100000
inserts 1 "$total" failover >"$work/failover.sql"
sabrel_say "==> $total INSERTs through haproxy; node 1, the writer, is killed at 30%"
started=$SECONDS
"$sabrel_run" --quiet - "$balancer_port" "$work/failover.sql" &
run_pid=$!
pids+=($run_pid)
rows_on() { node_sql_now "$1" -e "SELECT COUNT(*) FROM sabrel_cluster.failover" 2>/dev/null || echo 0; }
rows_synced_on() { node_sql "$1" -e "SELECT COUNT(*) FROM sabrel_cluster.failover"; }
while [ "$(rows_on 2)" -lt $((total * 3 / 10)) ]; do
    kill -0 "$run_pid" 2>/dev/null || sabrel_die "sabrel-run ended before 30%"
    sleep 0.05
done
kill -KILL "${node_pid[1]}"
killed_at=$(date +%s.%N)
rows_at_kill=$(rows_on 2)
# Writes are back when a row beyond those at the kill reaches a survivor.
while [ "$(rows_on 2)" -le "$rows_at_kill" ]; do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.05
done
resumed_at=$(date +%s.%N)
run_status=0
wait "$run_pid" || run_status=$?
failover_seconds=$((SECONDS - started))
[ "$run_status" -eq 0 ] || sabrel_die "sabrel-run exited with $run_status"
landed=$(rows_synced_on 2)
[ "$(rows_synced_on 3)" = "$landed" ] ||
    sabrel_die "the survivors differ: node 2 $landed rows, node 3 $(rows_synced_on 3)"
lost=$((total - landed))
stall=$(awk -v a="$killed_at" -v b="$resumed_at" 'BEGIN {printf "%.1f", b - a}')
sabrel_say "killed node 1 at $rows_at_kill rows; writes resumed on node 2 after $stall s"
sabrel_say "$landed of $total statements landed on both survivors, $lost lost, in $failover_seconds s"
[ "$lost" -le 1 ] || sabrel_die "$lost statements lost; at most the one in flight may be"


# --- 3. a new run lands on a survivor ----------------------------------------

echo "INSERT INTO failover VALUES ($((total + 1)));" >"$work/after.sql"
"$sabrel_run" --quiet - "$balancer_port" "$work/after.sql"
for n in 2 3; do
    [ "$(node_sql "$n" -e "SELECT COUNT(*) FROM sabrel_cluster.failover WHERE id = $((total + 1))")" = 1 ] ||
        sabrel_die "a new run through haproxy did not reach node $n"
done
sabrel_say "ok: a new sabrel-run through haproxy landed on the survivors"
printf 'cluster-check: 10,000 INSERTs in %d s (%s s in one transaction), the same on 3 nodes; failover: %d of %d lost, writes stalled %s s\n' \
    "$spread_seconds" "$transaction_seconds" "$lost" "$total" "$stall"
