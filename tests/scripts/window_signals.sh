#!/usr/bin/env bash
# In a real window: Ctrl+C (SIGINT) and SIGTERM end the demo promptly with
# the statuses that say so, 130 and 143, with the window closed and the
# trace complete. Once during the show's frames, once inside the finale's
# long title waits.
source "$(dirname "$0")/window_common.bash"

start_x

# ends_with SIGNAL STATUS: sends the signal to the running demo and checks
# how it ended.
ends_with() {
    local signal=$1 status=$2
    kill "-$signal" "$DEMO_PID"
    wait_exit 2
    [ "$EXIT_STATUS" -eq "$status" ] || fail "SIG$signal ended the demo with status $EXIT_STATUS, not $status"
    grep -q "\"event\":\"end\",\"status\":$status" "$TRACE" || fail "the trace does not end with status $status"
    awk -v s="$EXIT_AFTER" 'BEGIN { exit !(s < 1.0) }' || fail "SIG$signal took $EXIT_AFTER s to end the demo"
    [ -z "$(xdotool search --name '^codedemo$' 2>/dev/null)" ] || fail "the window outlived the demo"
    note "SIG$signal ended the demo with status $status after $EXIT_AFTER s"
}

start_demo --seed 4 --scale 1
wait_for "$(stage_line show)" 20
sleep 1
ends_with INT 130

start_demo --seed 5 --scale 1
wait_for "$(stage_line show)" 20
press space
wait_for "$(stage_line finale)" 3
sleep 0.7  # inside the title's waits
[ "$(trace_count "$(stage_line swarm)")" -eq 0 ] || fail "the swarm began before the test could interrupt the title"
ends_with TERM 143
echo "PASS"
