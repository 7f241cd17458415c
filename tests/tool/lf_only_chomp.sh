#!/bin/sh
# zelcomputers with a ZelCommon whose ZelChomp removes only the LF (the
# double, preloaded under ZelCommon's soname): the tool shows what the
# library reads, names that end in CR, and its survey agrees (exit 0).
# Usage: lf_only_chomp.sh ZELCOMPUTERS DOUBLE
set -eu
tool=$1
double=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '10.0.0.1\tpc-a\r\n10.0.0.2\tpc-b\r\n' >"$dir/list.txt"

check() { # what expected command...
    what=$1 expected=$2
    shift 2
    if ! got=$("$@" 2>"$dir/err"); then
        echo "$what: exit status $? ($(cat "$dir/err"))" >&2
        exit 1
    fi
    if [ "$got" != "$expected" ]; then
        printf '%s: got\n%s\nexpected\n%s\n' "$what" "$got" "$expected" >&2
        exit 1
    fi
}

lf_only() {
    LD_PRELOAD=$double ZEL_DOUBLE_CHOMP=lf ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0 "$@"
}
cr=$(printf '\r')
check "list" "$(printf '10.0.0.1  pc-a\\x0d\n10.0.0.2  pc-b\\x0d')" lf_only "$tool" list "$dir/list.txt"
check "list as TSV" "$(printf '10.0.0.1\tpc-a\r\n10.0.0.2\tpc-b\r')" \
    lf_only "$tool" --format tsv list "$dir/list.txt"
check "find" '10.0.0.2  pc-b\x0d' lf_only "$tool" find "$dir/list.txt" 10.0.0.2
check "find by a name with its CR" '10.0.0.1  pc-a\x0d' lf_only "$tool" find "$dir/list.txt" "pc-a$cr"
# The shipped ZelCommon takes the CR for part of the line end.
check "list, shipped ZelCommon" "$(printf '10.0.0.1  pc-a\n10.0.0.2  pc-b')" "$tool" list "$dir/list.txt"
# An edit's survey reads the file as the library does: the CRs are the
# names' own, the lines end in LF, and the rewrite is the file plus a line.
cp "$dir/list.txt" "$dir/before.txt"
lf_only "$tool" add "$dir/list.txt" 10.0.0.3 pc-c 2>"$dir/err" ||
    { echo "add: exit status $? ($(cat "$dir/err"))" >&2; exit 1; }
printf '10.0.0.3\tpc-c\n' >>"$dir/before.txt"
cmp "$dir/before.txt" "$dir/list.txt" || { echo "add: the file is not the list plus its line" >&2; exit 1; }
