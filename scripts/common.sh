# Shared by the scripts in this folder; source it, do not run it.

sabrel_say() { printf '%s\n' "$*" >&2; }
sabrel_die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Installs the Debian packages that are missing: as root directly, otherwise
# it prints the line to run and stops. Machines without dpkg are left to the
# build to complain about what it cannot find.
sabrel_require_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        sabrel_die "missing packages; install them with:
    sudo apt-get update && sudo apt-get install -y ${missing[*]}"
    fi
    sabrel_say "installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || sabrel_die "apt-get update failed"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        sabrel_die "apt-get install ${missing[*]} failed"
}

# Configures $1 with the remaining arguments and builds it; the output goes to
# $1/build.log, and its end to the terminal when something fails.
sabrel_build() {
    local build_dir=$1
    shift
    mkdir -p "$build_dir"
    local log=$build_dir/build.log
    sabrel_say "==> building in $build_dir (log: $log)"
    if ! { cmake -S "$SABREL_ROOT" -B "$build_dir" "$@" &&
        cmake --build "$build_dir" --parallel "$(nproc 2>/dev/null || echo 2)"; } >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        sabrel_die "the build failed; the whole log is in $log"
    fi
}

# The exports of a Windows DLL, one "ordinal name" line each, by ordinal.
#   sabrel_pe_exports OBJDUMP DLL     (OBJDUMP: the mingw-w64 objdump)
sabrel_pe_exports() {
    local dump base
    dump=$("$1" -p "$2")
    # "Ordinal Base" plus each "[index] name" row of the name pointer table.
    base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)/\1/p' <<<"$dump")
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\(.*\)$/\1 \2/p' |
        while read -r index name; do echo "$((index + base)) $name"; done | sort -n
}

# Succeeds when a Windows program or DLL needs one of MinGW's runtime DLLs.
#   sabrel_needs_mingw_runtime OBJDUMP FILE
sabrel_needs_mingw_runtime() {
    "$1" -p "$2" | grep -Eqi 'DLL Name: *lib(stdc|gcc|winpthread)'
}
