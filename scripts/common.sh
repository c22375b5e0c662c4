# Shared by the scripts in this folder; source it, do not run it. The scripts
# are thin callers of CMakePresets.json for a person at a terminal: they
# install what is missing, then run presets.

sabrel_say() { printf '%s\n' "$*" >&2; }
sabrel_die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Installs the Debian packages that are missing: as root directly, otherwise
# it prints the line to run and stops. Machines without dpkg are left to the
# build to complain about what it cannot find. PACKAGE:i386 names a package of
# Debian's 32-bit architecture, which is added first.
sabrel_require_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local i386=""
    case " ${missing[*]}" in *:i386*) i386="sudo dpkg --add-architecture i386 && " ;; esac
    if [ "$(id -u)" -ne 0 ]; then
        sabrel_die "missing packages; install them with:
    ${i386}sudo apt-get update && sudo apt-get install -y ${missing[*]}"
    fi
    sabrel_say "installing ${missing[*]} ..."
    [ -z "$i386" ] || dpkg --add-architecture i386
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || sabrel_die "apt-get update failed"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
        sabrel_die "apt-get install ${missing[*]} failed"
}

# Configures and builds a preset (and TARGETs, if given), quietly: the output
# goes to build/PRESET.log, and its end to the terminal when something fails.
sabrel_build_preset() {
    local preset=$1
    shift
    local log=$SABREL_ROOT/build/$preset.log
    mkdir -p "$SABREL_ROOT/build"
    sabrel_say "==> building the $preset preset (log: $log)"
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    if ! { cmake --preset "$preset" -S "$SABREL_ROOT" &&
        cmake --build --preset "$preset" "${targets[@]}"; } >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        sabrel_die "the build failed; the whole log is in $log"
    fi
}
