#!/usr/bin/env bash
# An output that fails (a full disk) ends the run there: it is reported
# with status 2 and one line, and the other outputs of the run are still
# completed up to that moment.
source "$(dirname "$0")/common.bash"
[ -w /dev/full ] || skip "no /dev/full"
cd "$WORK"
explain_failure() { cat err.txt; }
status=0
"$BIN" --headless --seed 1 --trace trace.jsonl --record /dev/full 2>err.txt || status=$?
[ "$status" -eq 2 ] || fail "status $status, not 2"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "not one line on standard error"
grep -q "/dev/full" err.txt || fail "the message does not name the output"
tail -n 1 trace.jsonl | grep -q '"event":"end","status":2}' || fail "the trace was not completed with status 2"
end=$(tail -n 1 trace.jsonl | sed 's/^{"t":\([0-9]*\).*/\1/')
[ "$end" -lt 40 ] || fail "the run played on to $end s after its output failed"
[ -z "$(ls -A | grep -v -e '^trace.jsonl$' -e '^err.txt$')" ] || fail "files left behind: $(ls -A)"
echo "a full disk: the run ended at $end s with status 2, one line, the trace complete"
