#!/usr/bin/env bash
# In a real window with --work-cost: the cost is paid in real time, so the
# opening takes as long as on a slow machine and its countup is seen
# picture by picture, not in one flash.
source "$(dirname "$0")/window_common.bash"

COST_US=40
# The opening's drawing and printing calls, as a headless run counts them.
OPENING_CALLS=65000

start_x
start_demo --seed 3 --scale 1 --work-cost "$COST_US"
# Bounds of many seconds: only a run that never gets there fails.
wait_for "$(stage_line show)" 120
show_t=$(trace_time "$(stage_line show)")
least=$(awk -v c="$COST_US" -v n="$OPENING_CALLS" 'BEGIN { printf "%.3f", c * n / 1e6 }')
awk -v t="$show_t" -v l="$least" 'BEGIN { exit !(t >= l) }' ||
    fail "the opening took $show_t s, less than the $least s its cost adds up to"
countup=$(awk -v t="$show_t" -F'"t":' '/"event":"picture"/ { split($2, a, ","); if (a[1] + 0 < t) n++ } END { print n + 0 }' "$TRACE")
[ "$countup" -ge 20 ] || fail "only $countup pictures of the opening were shown"
note "with --work-cost $COST_US the opening took $show_t s (at least $least s) and showed $countup pictures"
kill -INT "$DEMO_PID"
wait_exit 30
[ "$EXIT_STATUS" -eq 130 ] || fail "status $EXIT_STATUS after SIGINT, not 130"
echo "PASS"
