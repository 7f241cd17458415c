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
exec wine "$@"
