#!/usr/bin/env bash
# usage: check_pe.sh OBJDUMP DLL EXPORT-LIST VERSION
# A Windows DLL of the library: its export table holds exactly the listed
# names, undecorated, at their ordinals; it imports only DLLs that are part of
# every Windows 10 (no MinGW runtime, no client library beside it); and its
# version resource says VERSION.
set -euo pipefail
objdump=$1 dll=$2 list=$3 version=$4
dump=$("$objdump" -p "$dll")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# "Ordinal Base" plus each "[index] name" row of the name pointer table.
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)/\1/p' <<<"$dump")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\(.*\)$/\1 \2/p' |
    while read -r index name; do echo "$((index + base)) $name"; done | sort -n)
expected=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *@\([0-9][0-9]*\)$/\2 \1/p' "$list" | sort -n)
[ "$exports" = "$expected" ] || fail "exports:
$exports
expected:
$expected"

# Windows' own DLLs, and its C runtime, which every Windows 10 carries.
allowed=" advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll secur32.dll shell32.dll shlwapi.dll user32.dll ws2_32.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
for import in $imports; do
    case $allowed in *" $import "*) ;; *) fail "imports $import, which is not part of Windows" ;; esac
done

strings -el "$dll" | grep -qx "$version" || fail "no version resource saying $version"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$dll"): exports $(tr '\n' ' ' <<<"$exports")and imports only $(tr '\n' ' ' <<<"$imports")"
