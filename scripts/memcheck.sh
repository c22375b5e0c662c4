#!/usr/bin/env bash
# Runs the unit tests and the server tests under valgrind's memcheck: any
# invalid read or write, use of uninitialised memory, or definite leak fails.
# The servers are private ones that this script starts and stops.
#
# usage: scripts/memcheck.sh [BUILD_DIR]      (default: build-memcheck)
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
build_dir=${1:-$SABREL_ROOT/build-memcheck}

sabrel_require_packages cmake g++ pkg-config libmariadb-dev libgtest-dev valgrind \
    mariadb-server mariadb-client
sabrel_build "$build_dir" -DSABREL_BUILD_TESTS=ON -DSABREL_BUILD_TOOLS=OFF \
    -DSABREL_BUILD_BENCH=OFF -DSABREL_TEST_BINDINGS=OFF -DCMAKE_BUILD_TYPE=Debug

server=$build_dir/test-server
fault_server=$build_dir/fault-server
stop_servers() {
    "$SABREL_ROOT/scripts/test-server.sh" stop "$server" || true
    env -u SABREL_TEST_HOST "$SABREL_ROOT/scripts/test-server.sh" stop "$fault_server" || true
}
trap stop_servers EXIT
"$SABREL_ROOT/scripts/test-server.sh" start "$server"
env -u SABREL_TEST_HOST "$SABREL_ROOT/scripts/test-server.sh" start "$fault_server"
export SABREL_TEST_SERVER_ENV=$server/server.env SABREL_FAULT_SERVER_ENV=$fault_server/server.env

# The 160,000 connects of eight threads against the recording client library
# take minutes under valgrind, which runs one thread at a time; ThreadSanitizer
# covers that test instead.
declare -A filter=([sabrel_bridge_tests]=-Bridge.concurrent_connects_never_mix_fields)

failed=()
for test in sabrel_bridge_tests sabrel_server_tests sabrel_reconnect_tests; do
    sabrel_say "==> $test under valgrind (log: $build_dir/memcheck-$test.log)"
    if ! valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --track-origins=yes --log-file="$build_dir/memcheck-$test.log" \
        "$build_dir/tests/$test" --gtest_brief=1 --gtest_filter="${filter[$test]:-*}"; then
        grep -E '^==[0-9]+== (Invalid|Conditional|Use of|.*definitely lost)' \
            "$build_dir/memcheck-$test.log" | head -n 20 >&2 || true
        failed+=("$test")
    fi
done
[ ${#failed[@]} -eq 0 ] || sabrel_die "memcheck found errors in: ${failed[*]}"
sabrel_say "memcheck: no errors"
