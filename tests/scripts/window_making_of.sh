#!/usr/bin/env bash
# In a real window: --view pages opens the making-of view at its own size;
# paused in it, "." lets the demo make its next drawing call (the work page
# changes), "," goes back to the page as it was and "." on again to the
# same page; "," goes back across pictures too; F9 switches to the picture and back at any moment. None of
# these keys is the demo's: the trace has no key, the show goes on.
source "$(dirname "$0")/window_common.bash"

start_x
# Shown from 6 s: the next caption (9.48 s), whose calls draw no line,
# comes long after the pause.
start_demo --seed 7 --view pages --start-at 6
wait_for '"event":"picture"' 60
# The 1280x1024 screen holds the view once: 976x440.
[ "$(window_size)" = "976 440" ] || fail "the window is $(window_size), not 976 440"
sleep 0.5
press Pause
wait_title "codedemo (paused)" 15
sleep 1  # for a present already under way

# The work page's panel of a capture.
work_page() {
    capture "$WORK/whole.png"
    convert "$WORK/whole.png" -crop 320x200+328+16 +repage "$1"
}
step() {
    press "$1"
    sleep 1
    work_page "$2"
}
work_page "$WORK/held.png"
step period "$WORK/on.png"
[ "$(differing_pixels "$WORK/held.png" "$WORK/on.png")" != "0" ] ||
    fail "one drawing call on, the work page did not change"
step comma "$WORK/back.png"
differ=$(differing_pixels "$WORK/held.png" "$WORK/back.png")
[ "$differ" = "0" ] || fail "one call back, the work page differs from before it in $differ pixels"
step period "$WORK/again.png"
differ=$(differing_pixels "$WORK/on.png" "$WORK/again.png")
[ "$differ" = "0" ] || fail "the same call again left the work page different in $differ pixels"
note "paused in the view: '.' made the next call, ',' took it back, '.' made it again"

# Back over more calls than a frame makes: the monitor shows the picture
# before; as many forwards again, and the window is as it was.
# settled FILE: captures the window into FILE once it has stopped changing
# (the steps taken in, each moment made again and painted; slow on a loaded
# machine).
settled() {
    capture "$1"
    for _ in $(seq 60); do
        sleep 1
        capture "$WORK/settling.png"
        [ "$(differing_pixels "$1" "$WORK/settling.png")" = "0" ] && return 0
        mv "$WORK/settling.png" "$1"
    done
    fail "the window was still changing after a minute of steps"
}
keys() {
    local key=$1 n=$2
    # shellcheck disable=SC2046
    xdotool key --window "$WID" --delay 2 $(yes "$key" | head -n "$n")
}
settled "$WORK/before-back.png"
convert "$WORK/before-back.png" -crop 320x200+0+232 +repage "$WORK/monitor-now.png"
keys comma 400
settled "$WORK/far-back.png"
convert "$WORK/far-back.png" -crop 320x200+0+232 +repage "$WORK/monitor-back.png"
[ "$(differing_pixels "$WORK/monitor-now.png" "$WORK/monitor-back.png")" != "0" ] ||
    fail "400 calls back, the monitor still shows the picture of now"
keys period 400
settled "$WORK/forward-again.png"
differ=$(differing_pixels "$WORK/before-back.png" "$WORK/forward-again.png")
[ "$differ" = "0" ] || fail "400 calls back and 400 on, the window differs in $differ pixels"
note "400 calls back the monitor showed an earlier picture; 400 on, the window was as before"

press F9
sleep 1
capture "$WORK/picture.png"
[ "$(identify -format '%wx%h' "$WORK/picture.png")" = "976x440" ] || fail "F9 resized the window"
press F9
press space  # ends the pause
wait_title "codedemo" 10
sleep 2
kept_from_demo "a key of the view"
press space
wait_for "$(stage_line finale)" 15
echo "PASS: the view at 976x440, one drawing call on, back and on again, back across pictures and on, F9 both ways, no key taken"
