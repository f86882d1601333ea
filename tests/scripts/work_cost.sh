#!/usr/bin/env bash
# Every work cost the option takes plays the demo to its end by time: the
# show and the swarm end even when one of their frames steps over the end
# second, and nothing overflows at the largest cost, also across midnight.
source "$(dirname "$0")/common.bash"

# Work cost in microseconds | start time of day.
CASES=$(
    cat <<'END'
0       | 43200
2000    | 43200
5000    | 43200
1000000 | 86399.99
END
)

stages() {
    grep -o '"event":"stage","name":"[a-z]*"' "$1" | sed 's/.*"name":"\([a-z]*\)"/\1/' | tr '\n' ' '
}

while IFS='|' read -r cost start; do
    cost=${cost// /}
    start=${start// /}
    status=0
    # Each run takes a few seconds at most; the bound only catches one that
    # never ends.
    timeout 120 "$BIN" --headless --seed 2 --work-cost "$cost" --start-time "$start" \
        --trace "$WORK/trace.jsonl" 2>"$WORK/err.txt" || status=$?
    what="--work-cost $cost --start-time $start"
    [ "$status" -eq 0 ] || fail "$what: status $status: $(cat "$WORK/err.txt")"
    got=$(stages "$WORK/trace.jsonl")
    [ "$got" = "opening show finale swarm closing " ] || fail "$what: stages $got"
    ! grep -q '"event":"key"' "$WORK/trace.jsonl" || fail "$what: a key was taken"
    echo "$what: status 0 after $(tail -1 "$WORK/trace.jsonl" | sed 's/.*"t":\([0-9.]*\).*/\1/') emulated seconds"
done <<<"$CASES"
echo "PASS"
