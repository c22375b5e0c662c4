#!/usr/bin/env bash
# usage: sabrel_run_cli.sh SABREL_RUN INCOMPLETE_LIBRARY
# sabrel-run's exit statuses and messages, and that a run stopped by bad input
# sends nothing at all.
set -euo pipefail
sabrel_run=$1
incomplete_library=$2
source "$(dirname "$0")/server_env.sh"
sabrel_run=$(run_program "$sabrel_run")

work=$(mktemp -d)
table=sabrel_cli
cleanup() {
    sql "$SABREL_TEST_DATABASE" -e "DROP TABLE IF EXISTS $table" || true
    rm -rf "$work" "$client_cnf"*
}
trap cleanup EXIT
sql "$SABREL_TEST_DATABASE" -e "DROP TABLE IF EXISTS $table; CREATE TABLE $table (id INT)"
rows() { sql "$SABREL_TEST_DATABASE" -e "SELECT COALESCE(GROUP_CONCAT(id ORDER BY id), '') FROM $table"; }

printf 'INSERT INTO %s VALUES (1);\nINSERT INTO %s VALUES (2);\n' $table $table >"$work/good.sql"
printf 'INSERT INTO %s VALUES (3);\n\nINSERT INTO %s VALUES ('"'"'x);\n' $table $table >"$work/broken.sql"
printf 'INSERT INTO %s VALUES (4);\n' $table >"$work/stdin.sql"
printf 'INSERT INTO %s VALUES (5);\nsource %s\n' $table "$work/broken.sql" >"$work/sources_broken.sql"

good_settings=$(settings_for "$SABREL_TEST_DATABASE")
wrong_password="not-$SABREL_TEST_PASSWORD"
wrong_settings="$SABREL_TEST_HOST#$SABREL_TEST_USER#$wrong_password#$SABREL_TEST_DATABASE"
port=$SABREL_TEST_PORT

# expect NAME STATUS PATTERN ROWS -- COMMAND...
#   the command exits with STATUS, a line of its standard error matches the
#   extended regular expression PATTERN ("" for any, EMPTY for no output at
#   all), and the table then holds ROWS ("" for none).
expect() {
    local name=$1 status=$2 pattern=$3 want_rows=$4
    shift 5
    sql "$SABREL_TEST_DATABASE" -e "TRUNCATE $table"
    local got=0
    "$@" <"$work/stdin.sql" >"$work/out" 2>"$work/err" || got=$?
    local problem=""
    [ "$got" -eq "$status" ] || problem="exit status $got, want $status"
    case $pattern in
    "") ;;
    EMPTY) [ ! -s "$work/err" ] || problem="$problem; stderr is not empty" ;;
    *) grep -Eq -- "$pattern" "$work/err" || problem="$problem; stderr does not match /$pattern/" ;;
    esac
    ! grep -Fq -- "$SABREL_TEST_PASSWORD" "$work/err" "$work/out" || problem="$problem; a password was printed"
    [ "$(rows)" = "$want_rows" ] || problem="$problem; rows '$(rows)', want '$want_rows'"
    report_case "$name" "$problem" "$work/err"
}

expect files_sent_in_order 0 "sent 2 statements" "1,2" -- \
    "$sabrel_run" "$good_settings" "$port" "$work/good.sql"
expect settings_from_environment 0 "" "1,2" -- \
    env SABREL_SETTINGS="$good_settings" "$sabrel_run" --quiet - "$port" "$work/good.sql"
expect standard_input_without_files 0 "sent 1 statement " "4" -- \
    "$sabrel_run" "$good_settings" "$port"
expect standard_input_as_dash_between_files 0 "sent 3 statements" "1,2,4" -- \
    "$sabrel_run" "$good_settings" "$port" "$work/good.sql" -
expect quiet_prints_nothing 0 EMPTY "1,2" -- \
    "$sabrel_run" --quiet "$good_settings" "$port" "$work/good.sql"
expect progress_when_asked 0 "2/2 statements" "1,2" -- \
    "$sabrel_run" --progress "$good_settings" "$port" "$work/good.sql"
expect wrong_password 1 "could not connect to $SABREL_TEST_HOST:$port as $SABREL_TEST_USER: Access denied" "" -- \
    "$sabrel_run" "$wrong_settings" "$port" "$work/good.sql"
expect missing_file_sends_nothing 2 "cannot read $work/missing.sql" "" -- \
    "$sabrel_run" "$good_settings" "$port" "$work/good.sql" "$work/missing.sql"
expect directory_as_file_sends_nothing 2 "(cannot read $work|$work:1: cannot read): (Is a directory|Permission denied)" "" -- \
    "$sabrel_run" "$good_settings" "$port" "$work/good.sql" "$work"
expect broken_quote_sends_nothing 2 "$work/broken.sql:3: unterminated string" "" -- \
    "$sabrel_run" "$good_settings" "$port" "$work/good.sql" "$work/broken.sql"
if [ -z "${SABREL_RUN_EMULATOR:-}" ]; then
    # A pipe named as a FILE gives its bytes once; both passes still see them.
    expect pipe_as_file_is_read_once 0 "sent 3 statements" "1,2,4" -- \
        sh -c 'cat "$5" | "$1" "$2" "$3" "$4" /dev/stdin' sh "$sabrel_run" "$good_settings" \
        "$port" "$work/good.sql" "$work/stdin.sql"
fi
if [ -z "${SABREL_RUN_EMULATOR:-}" ]; then
    # A sourced FIFO or pipe gives its bytes once too: the checking pass keeps
    # them for the sending pass, which would otherwise wait for ever.
    mkfifo "$work/fifo.sql"
    printf 'source %s\n' "$work/fifo.sql" >"$work/sources_fifo.sql"
    printf 'source /dev/stdin\n' >"$work/sources_stdin.sql"
    expect sourced_fifo_is_read_once 0 "sent 3 statements" "1,2,6" -- \
        sh -c '{ timeout 60 sh -c "echo \"INSERT INTO $1 VALUES (6);\" >$2" & } &&
               exec timeout 60 "$3" "$4" "$5" "$6" "$7"' sh $table "$work/fifo.sql" \
        "$sabrel_run" "$good_settings" "$port" "$work/good.sql" "$work/sources_fifo.sql"
    expect sourced_pipe_is_read_once 0 "sent 3 statements" "1,2,4" -- \
        sh -c 'cat | timeout 60 "$@"' sh "$sabrel_run" "$good_settings" "$port" "$work/good.sql" \
        "$work/sources_stdin.sql"
    # Endless or oversized input stops in the checking pass.
    expect nul_bytes_without_end_send_nothing 2 "standard input:1: a NUL byte" "" -- \
        sh -c 'timeout 60 "$@" </dev/zero' sh "$sabrel_run" "$good_settings" "$port" \
        "$work/good.sql" -
    expect statement_over_a_gibibyte_sends_nothing 2 "standard input:1: a statement over 1 GiB" "" -- \
        sh -c 'head -c 1100000000 /dev/zero | tr "\0" x | timeout 120 "$@"' sh "$sabrel_run" \
        "$good_settings" "$port" "$work/good.sql" -
fi
expect broken_sourced_file_sends_nothing 2 "$work/broken.sql:3: unterminated string" "" -- \
    "$sabrel_run" "$good_settings" "$port" "$work/good.sql" "$work/sources_broken.sql"
expect library_that_does_not_exist 2 "^  $work/no-such-library.so: (cannot open|Module not found)" "" -- \
    "$sabrel_run" --library "$work/no-such-library.so" "$good_settings" "$port" "$work/good.sql"
expect library_without_an_export 2 "$incomplete_library has no export sbMySQL_WyslijZapytanie" "" -- \
    "$sabrel_run" --library "$incomplete_library" "$good_settings" "$port" "$work/good.sql"
expect settings_dash_without_environment 2 "SABREL_SETTINGS is not set" "" -- \
    env -u SABREL_SETTINGS "$sabrel_run" - "$port" "$work/good.sql"
expect port_out_of_range 2 "PORT must be a whole number" "" -- \
    "$sabrel_run" "$good_settings" 65536 "$work/good.sql"
# --help answers on standard output and exits 0 without connecting: nothing
# lands, and standard error stays empty.
expect help_connects_to_nothing 0 EMPTY "" -- \
    sh -c '"$1" --help "$2" "$3" "$4" | grep -q "^usage: sabrel-run"' sh "$sabrel_run" \
    "$good_settings" "$port" "$work/good.sql"

if [ -n "${SABREL_RUN_EMULATOR:-}" ]; then
    # Windows: Sabrel.dll carries the client library inside, so it works alone
    # in any folder.
    build_bin=$(dirname "$1")
    mkdir -p "$work/lonely"
    cp "$build_bin/Sabrel.dll" "$work/lonely/"
    expect library_alone_in_another_folder 0 "sent 2 statements" "1,2" -- \
        "$sabrel_run" --library "$work/lonely/Sabrel.dll" "$good_settings" "$port" "$work/good.sql"
fi

[ "$failures" -eq 0 ] || fail "$failures case(s) failed"
