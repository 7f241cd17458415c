#!/usr/bin/env bash
# The tool's bash completion offers its commands, each command's options
# and their values.   bash_completion.sh COMPLETION-FILE
set -uo pipefail
# shellcheck source=/dev/null # the file under test, named by the caller
source "${1:?usage: bash_completion.sh COMPLETION-FILE}"
failed=0
# expect WANTED WORD...: the completions of the last WORD, in order.
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zelcomputers 2>/dev/null
    if [ "${COMPREPLY[*]}" != "$wanted" ]; then
        echo "FAILED: [$*] gives '${COMPREPLY[*]}', not '$wanted'" >&2
        failed=1
    fi
}
expect "list find add remove image check help" zelcomputers ""
expect "check" zelcomputers ch
expect "--help --version" zelcomputers --
expect "--help --format= --ignore=" zelcomputers check --
expect "--help --normalize --wait=" zelcomputers remove --
expect "text json" zelcomputers check --format = ""
expect "text tsv json" zelcomputers list --format = ""
expect "json" zelcomputers find --format=j
expect "cr,not-an-address cr,not-utf8" zelcomputers check --ignore = cr,no
expect "list find add remove image check" zelcomputers help ""
exit $failed
