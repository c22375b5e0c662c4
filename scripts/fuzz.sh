#!/usr/bin/env bash
# Builds the fuzzers with clang, libFuzzer, ASan and UBSan, and runs each for
# SECONDS (default 60) from the seed corpus in fuzz/corpus. A crash leaves its
# input in the build directory and fails the run.
#
# usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
seconds=${1:-60}
build_dir=$SABREL_ROOT/build-fuzz

sabrel_require_packages cmake clang libclang-rt-14-dev pkg-config libmariadb-dev
CXX=clang++ sabrel_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSABREL_BUILD_FUZZ=ON \
    -DSABREL_BUILD_TESTS=OFF -DSABREL_BUILD_BENCH=OFF -DSABREL_BUILD_TOOLS=ON \
    -DSABREL_SANITIZE=address,undefined,fuzzer-no-link

corpus=$build_dir/corpus
mkdir -p "$corpus"
cp "$SABREL_ROOT"/fuzz/corpus/* "$SABREL_ROOT"/tests/data/*.sql "$SABREL_ROOT"/examples/*.sql "$corpus/"
sabrel_say "==> sql_split_fuzzer for $seconds s"
cd "$build_dir"
status=0
./fuzz/sql_split_fuzzer -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
    >fuzz.log 2>&1 || status=$?
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' fuzz.log >&2 || true
[ "$status" -eq 0 ] || sabrel_die "the fuzzer found a failure (status $status); see $build_dir/fuzz.log"
sabrel_say "no failure found"
