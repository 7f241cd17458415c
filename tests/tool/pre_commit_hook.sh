#!/usr/bin/env bash
# The repository's .pre-commit-hooks.yaml under Debian's pre-commit, in a
# scratch repository that uses it: a commit of a list with an error is
# refused, and a commit of a clean one goes through.
#   pre_commit_hook.sh SOURCE-DIR TOOL-DIR (the folder zelcomputers is in)
set -euo pipefail
source=$(cd "${1:?usage: pre_commit_hook.sh SOURCE-DIR TOOL-DIR}" && pwd)
tools=$(cd "${2:?}" && pwd)
export PATH="$tools:$PATH"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch PRE_COMMIT_HOME=$scratch/cache
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.invalid
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.invalid

# The hooks file as it stands, committed in a repository of its own, which
# pre-commit clones at that commit.
hooks=$scratch/hooks
git init -q "$hooks"
cp "$source/.pre-commit-hooks.yaml" "$hooks/"
git -C "$hooks" add .pre-commit-hooks.yaml
git -C "$hooks" commit -q -m hooks
rev=$(git -C "$hooks" rev-parse HEAD)

repo=$scratch/repo
git init -q "$repo"
cd "$repo"
printf 'repos:\n- repo: %s\n  rev: %s\n  hooks:\n  - id: zelcomputers-check\n' "$hooks" "$rev" \
    >.pre-commit-config.yaml
git add .pre-commit-config.yaml
git commit -q -m config --no-verify
pre-commit install >/dev/null

printf '10.0.0.1\tgateway\nno tab here\n' >computers.txt
git add computers.txt
if git commit -q -m bad >"$scratch/bad.log" 2>&1; then
    echo "FAILED: a list with a line the library skips was committed" >&2
    cat "$scratch/bad.log" >&2
    exit 1
fi
grep -q 'computers.txt:2: error: one field, no TAB: the line is skipped \[fields\]' "$scratch/bad.log" || {
    echo "FAILED: the refusal does not name the line" >&2
    cat "$scratch/bad.log" >&2
    exit 1
}
[ -z "$(git rev-list -n 1 --all -- computers.txt)" ] || { echo "FAILED: committed" >&2; exit 1; }

printf '10.0.0.1\tgateway\n10.0.0.2\tprinter\n' >computers.txt
git add computers.txt
git commit -q -m good >"$scratch/good.log" 2>&1 || {
    echo "FAILED: a clean list was refused" >&2
    cat "$scratch/good.log" >&2
    exit 1
}
grep -q '^zelcomputers check.*Passed' "$scratch/good.log" || {
    echo "FAILED: the hook did not run on the clean list" >&2
    cat "$scratch/good.log" >&2
    exit 1
}
echo "pre-commit refused the bad list and took the clean one"
