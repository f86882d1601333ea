#!/usr/bin/env bash
# Videos recorded from a real window: skipped through by keys and ended by
# SIGTERM in the swarm, the run leaves an MP4 at the default 1600x1200 and
# a lossless Matroska video that hold every picture the window showed, each
# from its own time, and play to the run's end; the lossless one has the
# PNG frames' pixels exactly.
source "$(dirname "$0")/window_common.bash"
source "$(dirname "$0")/output_checks.bash"

# SDL's libdbus leaks at exit in the sanitizer build; ours must not (and a
# sanitized build lists the suppressions it used at exit unless told not to).
SUPPRESSIONS=$(readlink -f "$(dirname "$0")/lsan_window.supp")
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS:print_suppressions=0:${LSAN_OPTIONS:-}"

start_x
start_demo --seed 2 --scale 1 --frames frames --record demo.mp4 --record demo.mkv
# Bounds of many seconds: only a run that never gets there fails.
wait_for "$(stage_line show)" 60
sleep 2
press space
wait_for "$(stage_line swarm)" 60
sleep 1
kill -TERM "$DEMO_PID"
wait_exit 120
[ "$EXIT_STATUS" -eq 143 ] || fail "status $EXIT_STATUS after SIGTERM, not 143"
[ ! -s "$ERRORS" ] || fail "a message on standard error"
problem=$(check_trace "$TRACE" 143 && check_video "$WORK/demo.mp4" "$TRACE" 1600 1200 &&
    check_video "$WORK/demo.mkv" "$TRACE" 320 200 "$WORK/frames" && check_no_leftovers "$WORK") ||
    fail "$problem"
echo "PASS: $(trace_pictures "$TRACE") pictures of a window run in both videos, each at its time"
