#!/usr/bin/env bash
# In a real window, paused, the demo's thread sleeps until the viewer does
# something, while the frames are written by threads of their own. The
# kernel may hand a signal to any of those threads: SIGINT given to one of
# them still ends the run at once, with status 130 and every frame written.
source "$(dirname "$0")/window_common.bash"

start_x
start_demo --seed 3 --scale 1 --frames frames
wait_for "$(stage_line show)" 60
press Pause
wait_title "codedemo (paused)" 15
sleep 1  # for the frames under way

worker=""
for task in /proc/"$DEMO_PID"/task/*; do
    [ "${task##*/}" = "$DEMO_PID" ] || { worker=${task##*/}; break; }
done
[ -n "$worker" ] || fail "the program has no thread besides the demo's"
python3 -c 'import ctypes, signal, sys
libc = ctypes.CDLL(None, use_errno=True)
sys.exit(libc.tgkill(int(sys.argv[1]), int(sys.argv[2]), signal.SIGINT) != 0)' "$DEMO_PID" "$worker" ||
    fail "could not signal thread $worker"
wait_exit 10
[ "$EXIT_STATUS" -eq 130 ] || fail "status $EXIT_STATUS, not 130"
pictures=$(trace_count '"event":"picture"')
frames=$(find "$WORK/frames" -name '*.png' | wc -l)
[ "$frames" -eq "$pictures" ] || fail "$frames frames written for $pictures pictures"
echo "PASS: SIGINT to a frame writer's thread ended the paused run in $EXIT_AFTER s, status 130, $frames frames"
