#!/usr/bin/env bash
# --start-at in the window: the run before the moment is replayed unseen, and
# the window goes on in real time from there: its trace begins at the moment
# and the end comes as soon after it as the run's rest lasts, not a whole
# run later. With --loop the window then plays the next run, until closed;
# a signal during that later run ends the program with its status, as
# during the first.
source "$(dirname "$0")/window_common.bash"

start_x
# 43.4 s is in the closing message, one picture from 43.2 s to the end.
(cd "$WORK" && "$BIN" --headless --seed 5 --start-at 43.4 --frames expected)
began=$(wall)
start_demo --seed 5 --start-at 43.4 --loop
take_screenshot 1
if [ "$(trace_count '"event":"end"')" -eq 0 ]; then
    # Taken before the run's end: the picture visible at 43.4 s.
    [ "$(differing_pixels "$WORK/$SCREENSHOT" "$WORK/expected/000001.png")" = 0 ] ||
        fail "the window does not show the picture visible at 43.4 s"
else
    note "the screenshot may have come after the run's end: not compared"
fi
wait_for '"event":"end"' 40
took=$(awk -v a="$began" -v b="$(wall)" 'BEGIN { printf "%.3f", b - a }')
first=$(head -n 1 "$TRACE" | sed 's/.*"t":\([0-9.]*\).*/\1/')
awk -v t="$first" 'BEGIN { exit !(t >= 43.4) }' || fail "the trace begins at $first s, before 43.4 s"
# The rest is under 2 s; a whole run would be 45.
awk -v s="$took" 'BEGIN { exit !(s < 30) }' || fail "the end came $took s after the start"
note "from 43.4 s: the end after $took s"

# The next run of the loop: the window stays.
sleep 2
kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo ended instead of playing again"
[ "$(trace_count '"event":"end"')" -eq 1 ] || fail "the trace holds more than the first run"
close_window
wait_exit 15
[ "$EXIT_STATUS" -eq 0 ] || fail "closing the loop's window: status $EXIT_STATUS"

for signal in INT:130 TERM:143 HUP:129; do
    start_demo --seed 5 --start-at 43.4 --loop
    wait_for '"event":"end"' 40
    sleep 1
    kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo ended instead of playing again"
    kill -s "${signal%:*}" "$DEMO_PID"
    wait_exit 15
    [ "$EXIT_STATUS" -eq "${signal#*:}" ] ||
        fail "SIG${signal%:*} in the loop's next run: status $EXIT_STATUS, not ${signal#*:}"
done
echo "PASS"
