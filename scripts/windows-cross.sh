#!/usr/bin/env bash
# Cross-builds Sabrel.dll and sabrel-run.exe for 32- and 64-bit Windows with
# mingw-w64, then checks the DLL's export table: exactly the listed names,
# undecorated, at their ordinals; and that neither needs a MinGW runtime DLL.
#
# No Windows build of the client library is at hand here, so the DLL links
# against an import library for libmariadb.dll made from the client functions
# the bridge calls (32-bit: their __stdcall names, exported without "@N").
#
# usage: scripts/windows-cross.sh
set -euo pipefail
SABREL_ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$SABREL_ROOT/scripts/common.sh"

sabrel_require_packages cmake libmariadb-dev binutils-mingw-w64 \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix

# name and bytes of arguments (the 32-bit __stdcall suffix); none for the
# variadic mariadb_get_infov, which is cdecl
client_functions=(mysql_init:4 mysql_real_connect:32 mysql_real_query:12 mysql_close:4
    mysql_use_result:4 mysql_free_result:4 mysql_next_result:4 mysql_options:12 mysql_errno:4
    mariadb_get_infov:)

expected_exports=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *@\([0-9][0-9]*\)$/\2 \1/p' \
    "$SABREL_ROOT/src/exports.txt" | sort -n)

for arch in i686 x86_64; do
    build_dir=$SABREL_ROOT/build-windows-$arch
    stage=$build_dir/client-library
    rm -rf "$stage"
    mkdir -p "$stage/include" "$stage/lib"
    cp -r /usr/include/mariadb "$stage/include/"
    {
        echo "LIBRARY libmariadb.dll"
        echo "EXPORTS"
        for entry in "${client_functions[@]}"; do
            if [ "$arch" = i686 ] && [ -n "${entry##*:}" ]; then
                echo "    ${entry%%:*}@${entry##*:}"
            else
                echo "    ${entry%%:*}"
            fi
        done
    } >"$stage/lib/libmariadb.def"
    "$arch-w64-mingw32-dlltool" --kill-at -d "$stage/lib/libmariadb.def" \
        -l "$stage/lib/libmariadb.dll.a"

    sabrel_build "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$SABREL_ROOT/cmake/toolchains/mingw.cmake" \
        -DSABREL_MINGW_ARCH="$arch" -DCMAKE_FIND_ROOT_PATH="$stage" -DCMAKE_BUILD_TYPE=Release \
        -DSABREL_BUILD_TESTS=OFF -DSABREL_BUILD_BENCH=OFF

    dll=$build_dir/Sabrel.dll
    dump=$("$arch-w64-mingw32-objdump" -p "$dll")
    # "Ordinal base" plus each "[index] name" row of the name pointer table.
    base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)/\1/p' <<<"$dump")
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\(.*\)$/\1 \2/p' |
        while read -r index name; do echo "$((index + base)) $name"; done | sort -n)
    if [ "$exports" != "$expected_exports" ]; then
        printf 'expected:\n%s\nfound in %s:\n%s\n' "$expected_exports" "$dll" "$exports" >&2
        sabrel_die "$arch: Sabrel.dll does not export exactly the listed names at their ordinals"
    fi
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort | tr '\n' ' ')
    for binary in "$dll" "$build_dir/sabrel-run.exe"; do
        if "$arch-w64-mingw32-objdump" -p "$binary" | grep -Eqi 'DLL Name: *lib(stdc|gcc|winpthread)'; then
            sabrel_die "$arch: $(basename "$binary") needs MinGW runtime DLLs"
        fi
    done
    sabrel_say "ok $arch: Sabrel.dll exports $(tr '\n' ' ' <<<"$exports")and imports $imports"
done
