#!/usr/bin/env bash
# In a real window: the demo starts, a key pressed during the show moves it
# on to the finale, and closing the window ends it at once with status 0.
source "$(dirname "$0")/window_common.bash"

start_x
start_demo --seed 1 --scale 1
wait_for "$(stage_line show)" 60
note "window $WID is up and the show is running"

sleep 1
[ "$(trace_count "$(stage_line finale)")" -eq 0 ] || fail "the finale began before any key"
press space
wait_for "$(stage_line finale)" 15
[ "$(trace_count '"event":"key"')" -eq 1 ] || fail "one key press was not taken exactly once"
key_t=$(trace_time '"event":"key"')
finale_t=$(trace_time "$(stage_line finale)")
# Right after: no wait of the show between the key and the finale.
between=$(sed -n '/"event":"key"/,/"name":"finale"/p' "$TRACE" | grep -c '"event":"wait"' || true)
[ "$between" -eq 0 ] || fail "$between waits came between the key and the finale"
awk -v k="$key_t" -v f="$finale_t" 'BEGIN { exit !(f >= k) }' ||
    fail "the finale began at $finale_t, before the key at $key_t"
note "the key at t=$key_t moved the show on to the finale at t=$finale_t"

# The finale's title stands through long waits: closing must cut them short.
sleep 0.3
close_window
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || fail "closing the window ended the demo with status $EXIT_STATUS"
grep -q '"event":"end","status":0' "$TRACE" || fail "the trace does not end with status 0"
[ "$(trace_count "$(stage_line swarm)")" -eq 0 ] || fail "the swarm began after the window closed"
note "closing the window ended the demo with status 0 after ${EXIT_AFTER} s"
echo "PASS"
