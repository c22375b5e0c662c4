#!/usr/bin/env bash
# Measures the bridge against the client library called directly, on a
# private MariaDB that this script starts and stops: the default preset's
# benchmark (bench/bench_statements.cpp), then the plot.
#
# usage: scripts/bench.sh [ROUNDS]      (default: 30)
# Writes build/default/bench-curves.csv and its plot, build/default/performance.png:
# cost per statement against statement size and against rows returned.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
rounds=${1:-30}
build_dir=$SABREL_ROOT/build/default

sabrel_require_packages cmake g++ pkg-config libmariadb-dev libgtest-dev mariadb-server \
    mariadb-client gnuplot-nox
sabrel_build_preset default sabrel_bench

server_dir=$build_dir/bench-server
trap '"$SABREL_ROOT/scripts/test-server.sh" stop "$server_dir"' EXIT
# Benchmark tables never go to a server of the caller's own.
"$SABREL_ROOT/scripts/test-server.sh" start "$server_dir" --private
source "$server_dir/server.env"
"$build_dir/bench/sabrel_bench" \
    "$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE" \
    "$SABREL_TEST_PORT" "$rounds" "$build_dir/bench-curves.csv"
gnuplot -e "csv='$build_dir/bench-curves.csv'; png='$build_dir/performance.png'" \
    "$SABREL_ROOT/bench/plot.gp"
sabrel_say "==> the plot: $build_dir/performance.png"
