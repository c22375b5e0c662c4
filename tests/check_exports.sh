#!/bin/sh
# usage: check_exports.sh LIBRARY EXPORT-LIST
# The library's dynamic symbol table must define exactly the listed names.
set -eu
library=$1
list=$2
want=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *@[0-9][0-9]*$/\1/p' "$list" | sort)
have=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)
if [ "$want" != "$have" ]; then
    echo "exports of $library differ from $list" >&2
    echo "--- expected" >&2
    echo "$want" >&2
    echo "--- found" >&2
    echo "$have" >&2
    exit 1
fi
echo "$library exports exactly: $(echo $want)"
