#!/usr/bin/env bash
# Builds Sabrel and runs every test. The tests that need a server get a private
# MariaDB that the run starts (127.0.0.1, a free port, its own data directory in
# the build tree) and stops again, whatever the outcome.
#
# usage: scripts/test.sh [BUILD_DIR [CMAKE_ARGS...]]      (default: build)
#   e.g. scripts/test.sh build-asan -DSABREL_SANITIZE=address,undefined
# With SABREL_TEST_HOST, _PORT, _USER, _PASSWORD and _DATABASE set, the tests
# use that server instead and start none.
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"
build_dir=${1:-$SABREL_ROOT/build}
shift $(($# > 0 ? 1 : 0))

sabrel_require_packages cmake g++ pkg-config binutils libmariadb-dev libgtest-dev \
    mariadb-server mariadb-client python3 mono-devel luajit
sabrel_build "$build_dir" -DSABREL_BUILD_TESTS=ON "$@"
"$SABREL_ROOT/scripts/client-corpus.sh" "$build_dir/client-corpus"

# ctest stops the server itself; this covers a run cut short by a signal.
trap '"$SABREL_ROOT/scripts/test-server.sh" stop "$build_dir/test-server" 2>/dev/null || true' EXIT
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
