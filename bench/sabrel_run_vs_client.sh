#!/usr/bin/env bash
# usage: sabrel_run_vs_client.sh SABREL_RUN DUMP ROUNDS
# sabrel-run against the mariadb client on one dump, side by side on the
# server that SABREL_TEST_* name: ROUNDS rounds, each the client then
# sabrel-run, so that both meet the server in the same state. Prints each
# run's wall time and peak memory (from /usr/bin/time), the checking pass's
# time, and the medians' ratio.
set -euo pipefail
sabrel_run=$1
dump=$2
rounds=$3
for name in HOST PORT USER PASSWORD DATABASE; do
    var=SABREL_TEST_$name
    [ -n "${!var:-}" ] || { echo "error: $var is not set" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "error: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cnf=$work/client.cnf
(umask 077 && printf '[client]\nhost=%s\nport=%s\nuser=%s\npassword=%s\n' "$SABREL_TEST_HOST" \
    "$SABREL_TEST_PORT" "$SABREL_TEST_USER" "$SABREL_TEST_PASSWORD" >"$cnf")
export SABREL_SETTINGS="$SABREL_TEST_HOST#$SABREL_TEST_USER#$SABREL_TEST_PASSWORD#$SABREL_TEST_DATABASE"

largest=$(LC_ALL=C awk '{ if (length($0) > m) m = length($0) } END { print m }' "$dump")
size=$(stat -c %s "$dump")
printf 'dump: %s, %d MB, largest line %.1f MiB\n' "$dump" $((size / 1000000)) \
    "$(echo "$largest / 1048576" | bc -l)"
printf '%-6s %-12s %9s %10s %s\n' round program wall_s peak_MiB note

# Each measured run: wall seconds and peak resident KiB into $work/last.
measure() {
    /usr/bin/time -f '%e %M' -o "$work/last" "$@"
}
client_times=() run_times=() run_peaks=()
for round in $(seq "$rounds"); do
    measure mariadb --defaults-file="$cnf" --force "$SABREL_TEST_DATABASE" <"$dump"
    read -r wall peak <"$work/last"
    client_times+=("$wall")
    printf '%-6s %-12s %9s %10.1f\n' "$round" mariadb "$wall" "$(echo "$peak / 1024" | bc -l)"

    measure "$sabrel_run" - "$SABREL_TEST_PORT" "$dump" 2>"$work/run.err"
    read -r wall peak <"$work/last"
    checked=$(sed -n 's/.*checked in \([0-9.]*\) s.*/\1/p' "$work/run.err")
    run_times+=("$wall")
    run_peaks+=("$peak")
    printf '%-6s %-12s %9s %10.1f %s\n' "$round" sabrel-run "$wall" "$(echo "$peak / 1024" | bc -l)" \
        "checking pass ${checked:-?} s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
client=$(median "${client_times[@]}")
run=$(median "${run_times[@]}")
peak=$(printf '%s\n' "${run_peaks[@]}" | sort -g | tail -1)
bound=$(echo "(1.5 * $largest + 16 * 1048576) / 1024" | bc)
printf 'median wall: mariadb %s s, sabrel-run %s s, ratio %.3f\n' "$client" "$run" \
    "$(echo "$run / $client" | bc -l)"
printf 'sabrel-run peak memory: %.1f MiB, against 1.5 x the largest statement + 16 MiB = %.1f MiB\n' \
    "$(echo "$peak / 1024" | bc -l)" "$(echo "$bound / 1024" | bc -l)"
