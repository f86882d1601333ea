#!/usr/bin/env bash
# An output that fails only once the run is over (a full disk) is reported
# with status 2 and one line, and the other outputs of the run are still
# completed.
set -u
bin=$1
[ -w /dev/full ] || { echo "skip: no /dev/full"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bin" --headless --seed 1 --trace trace.jsonl --record /dev/full 2>err.txt
status=$?
fail() { echo "FAIL: $*"; cat err.txt; exit 1; }
[ "$status" -eq 2 ] || fail "status $status, not 2"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "not one line on standard error"
grep -q "/dev/full" err.txt || fail "the message does not name the output"
tail -n 1 trace.jsonl | grep -q '"event":"end"' || fail "the trace was not completed"
[ -z "$(ls -A | grep -v -e '^trace.jsonl$' -e '^err.txt$')" ] || fail "files left behind: $(ls -A)"
echo "a full disk at the end: status 2, one line, the trace complete"
