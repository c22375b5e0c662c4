#!/usr/bin/env bash
# Measures the bridge against the client library called directly, on a
# private MariaDB that this script starts and stops.
#
# usage: scripts/bench.sh [BUILD_DIR] [ROUNDS]      (defaults: build-release, 30)
# Also writes BUILD_DIR/bench-curves.csv and its plot, BUILD_DIR/performance.png:
# cost per statement against statement size and against rows returned.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
build_dir=${1:-$SABREL_ROOT/build-release}
rounds=${2:-30}

sabrel_require_packages cmake g++ pkg-config libmariadb-dev mariadb-server mariadb-client gnuplot-nox
sabrel_build "$build_dir" -DSABREL_BUILD_BENCH=ON -DSABREL_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release

server_dir=$build_dir/bench-server
trap '"$SABREL_ROOT/scripts/test-server.sh" stop "$server_dir" || true' EXIT
# A server of the caller's own is not for benchmark tables: always a private one.
env -u SABREL_TEST_HOST "$SABREL_ROOT/scripts/test-server.sh" start "$server_dir"
source "$server_dir/server.env"
"$build_dir/bench/sabrel_bench" \
    "$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE" \
    "$SABREL_TEST_PORT" "$rounds" "$build_dir/bench-curves.csv"
gnuplot -e "csv='$build_dir/bench-curves.csv'; png='$build_dir/performance.png'" \
    "$SABREL_ROOT/bench/plot.gp"
sabrel_say "==> the plot: $build_dir/performance.png"
