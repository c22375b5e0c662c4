#!/usr/bin/env bash
# Measures, on a private MariaDB that this script starts and stops:
# - the bridge against the client library called directly: the default
#   preset's benchmark (bench/bench_statements.cpp), then the plot;
# - sabrel-run against the mariadb client, side by side, on a 300 MB dump of
#   16 MB extended INSERTs (bench/make_dump.py): wall time and peak memory.
#
# usage: scripts/bench.sh [ROUNDS [DUMP_ROUNDS]]      (defaults: 30 and 3)
# Writes build/default/bench-curves.csv and its plot, build/default/performance.png:
# cost per statement against statement size and against rows returned.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
rounds=${1:-30}
dump_rounds=${2:-3}
build_dir=$SABREL_ROOT/build/default

sabrel_require_packages cmake g++ pkg-config libmariadb-dev libgtest-dev mariadb-server \
    mariadb-client gnuplot-nox python3 time bc
sabrel_build_preset default sabrel_bench sabrel-run

server_dir=$build_dir/bench-server
trap '"$SABREL_ROOT/scripts/test-server.sh" stop "$server_dir"' EXIT
# Benchmark tables never go to a server of the caller's own.
"$SABREL_ROOT/scripts/test-server.sh" start "$server_dir" --private
set -a # the variables go to the programs below too
source "$server_dir/server.env"
set +a
"$build_dir/bench/sabrel_bench" \
    "$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE" \
    "$SABREL_TEST_PORT" "$rounds" "$build_dir/bench-curves.csv"
gnuplot -e "csv='$build_dir/bench-curves.csv'; png='$build_dir/performance.png'" \
    "$SABREL_ROOT/bench/plot.gp"
sabrel_say "==> the plot: $build_dir/performance.png"

dump=$build_dir/bench-dump-300MB-16MB.sql
if [ ! -s "$dump" ]; then
    sabrel_say "==> writing $dump"
    python3 "$SABREL_ROOT/bench/make_dump.py" 300 16 "$dump.part" && mv "$dump.part" "$dump"
fi
sabrel_say "==> sabrel-run against the mariadb client, $dump_rounds rounds"
"$SABREL_ROOT/bench/sabrel_run_vs_client.sh" "$build_dir/sabrel-run" "$dump" "$dump_rounds"
