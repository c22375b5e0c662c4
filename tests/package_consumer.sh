#!/usr/bin/env bash
# usage: package_consumer.sh BUILD_DIR
# Installs BUILD_DIR into a temporary prefix and builds a tiny consumer
# against it twice: with find_package(Sabrel), and with pkg-config.
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log"
libdir=$(dirname "$(find "$work/prefix" -name 'libSabrel.so' | head -n 1)")

cmake -S "$here/package_consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/consumer"

export PKG_CONFIG_PATH=$libdir/pkgconfig
echo "pkg-config: $(pkg-config --modversion sabrel): $(pkg-config --cflags --libs sabrel)"
# shellcheck disable=SC2046
cc -Wall -Werror "$here/package_consumer/main.c" $(pkg-config --cflags --libs sabrel) \
    -o "$work/pkg-config-consumer"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-consumer"
