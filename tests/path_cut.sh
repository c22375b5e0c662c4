#!/usr/bin/env bash
# Cuts, or mends, the network path to one private test server: every TCP
# packet to or from its address and port is dropped, as a failed switch or a
# pulled cable would, while the server itself goes on. The rules name the
# port in a comment, and mending removes exactly those, as often as they were
# added; it is safe to run when none are there.
#
# usage: path_cut.sh cut|mend SERVER_DIR     (the server's settings in SERVER_DIR/server.env)
set -euo pipefail
[ $# -eq 2 ] || {
    echo "usage: $0 cut|mend SERVER_DIR" >&2
    exit 2
}
action=$1
env_file=$2/server.env
command -v iptables >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
command -v iptables >/dev/null 2>&1 || {
    echo "path_cut.sh: iptables is missing (Debian: iptables)" >&2
    exit 1
}
if [ ! -r "$env_file" ]; then
    [ "$action" = mend ] && exit 0 # no server, so nothing was cut
    echo "path_cut.sh: no server settings in $env_file" >&2
    exit 1
fi
host=$(sed -n 's/^SABREL_TEST_HOST=//p' "$env_file")
port=$(sed -n 's/^SABREL_TEST_PORT=//p' "$env_file")
case $host in
127.*) ;;
*)
    echo "path_cut.sh: $host is not a private loopback server; its path is never cut" >&2
    exit 1
    ;;
esac
tag=(-m comment --comment "sabrel-test-server-$port")
rules=("-p tcp -d $host --dport $port" "-p tcp -s $host --sport $port")
case $action in
cut)
    for rule in "${rules[@]}"; do
        # shellcheck disable=SC2086
        iptables -I INPUT $rule "${tag[@]}" -j DROP
    done
    ;;
mend)
    for rule in "${rules[@]}"; do
        # shellcheck disable=SC2086
        while iptables -D INPUT $rule "${tag[@]}" -j DROP 2>/dev/null; do :; done
    done
    ;;
*)
    echo "usage: $0 cut|mend SERVER_DIR" >&2
    exit 2
    ;;
esac
