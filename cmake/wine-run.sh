#!/bin/sh
# Runs a Windows program under Wine, in the prefix the environment names.
# Debian's wineserver quits the moment its last program exits, and a
# program that starts while it quits cannot start or loses its exit status.
# So the first program to find no server starts one that stays 10 s idle,
# and Wine's services on no output of the caller's (they outlive the
# program and would hold its pipe open): programs run one after another,
# as the build lists each test program's cases, share that server. A ctest
# run holds one server throughout (wine_server_start in ZelTestEmulator.cmake).
if wineserver -p10 </dev/null >/dev/null 2>&1; then
    wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
fi

# Under load, Wine now and then fails to map a program it is given and
# falls back to opening it as a document, which fails before the program
# has run at all: start.exe writes "ShellExecuteEx failed: Internal error"
# to standard output and exits 1. Such a start is tried again, twice at
# most, and said so. The program's output is held until it ends, to be
# told from that message.
out=$(mktemp) && err=$(mktemp) || exit 125
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
    status=0
    wine "$@" >"$out" 2>"$err" || status=$?
    if [ "$attempt" -eq 3 ] || [ "$status" -ne 1 ] ||
        ! grep -q '^ShellExecuteEx failed: Internal error' "$out"; then
        break
    fi
    echo "wine-run.sh: Wine could not start $1; trying again" >&2
    sleep 1
done
cat "$out"
cat "$err" >&2
exit "$status"
