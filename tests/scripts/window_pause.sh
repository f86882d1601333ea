#!/usr/bin/env bash
# In a real window: Pause holds the picture and stops the demo's clock until
# the next key, which is not taken as the demo's key press; the demo then
# carries on as if no time had passed. The title says that it is paused,
# the picture itself stays untouched. F12 meanwhile saves exactly the
# picture on the screen.
source "$(dirname "$0")/window_common.bash"

start_x
# Square pixels at scale 1: the window is the 320x200 picture itself.
start_demo --seed 3 --scale 1 --square-pixels
wait_for "$(stage_line show)" 60
[ "$(window_size)" = "320 200" ] || fail "the window is $(window_size), not 320 200"
sleep 1
# The demo writes a trace line at least every tick (55 ms): the last one
# dates this moment on the demo's clock.
before_t=$(last_trace_time)
before_at=$(wall)
press Pause
paused_at=$(wall)
wait_title "codedemo (paused)" 15
sleep 1  # for a present already under way
capture "$WORK/a.png"
take_screenshot 1
# Long against what a loaded machine adds to each press and look: the
# clock checks below allow for seconds and still see a pause counted.
sleep 4
capture "$WORK/b.png"
differ=$(differing_pixels "$WORK/a.png" "$WORK/b.png")
[ "$differ" = "0" ] || fail "$differ pixels changed while paused"
differ=$(differing_pixels "$WORK/a.png" "$WORK/$SCREENSHOT")
[ "$differ" = "0" ] || fail "the screenshot differs from the window's picture in $differ pixels"
[ -n "${KEEP_CAPTURES:-}" ] && cp "$WORK/a.png" "$WORK/$SCREENSHOT" "$KEEP_CAPTURES/"
note "paused: the title said so, the picture held still, and F12 saved exactly what the window showed"

press space  # ends the pause
resumed_at=$(wall)
wait_title "codedemo" 10
sleep 1
capture "$WORK/c.png"
[ "$(differing_pixels "$WORK/a.png" "$WORK/c.png")" != "0" ] || fail "the show did not go on after the pause"
[ "$(trace_count '"event":"key"')" -eq 0 ] || fail "the key that ended the pause was taken by the demo"
[ "$(trace_count "$(stage_line finale)")" -eq 0 ] || fail "the key that ended the pause skipped the show"

press space
pressed_at=$(wall)
wait_for '"event":"key"' 15
key_t=$(trace_time '"event":"key"')
# The demo's clock ran for the time outside the pause only: about
# (pressed - before) - (resumed - paused).
read -r real paused emulated < <(awk -v b="$before_at" -v p="$paused_at" -v r="$resumed_at" \
    -v k="$pressed_at" -v tb="$before_t" -v tk="$key_t" \
    'BEGIN { printf "%.3f %.3f %.3f\n", k - b, r - p, tk - tb }')
note "across the pause: $real s of real time, $paused s of it paused, $emulated s on the demo's clock"
awk -v real="$real" -v paused="$paused" -v em="$emulated" \
    'BEGIN { d = (real - paused) - em; exit !(d > -1.5 && d < 1.5) }' ||
    fail "the demo's clock did not stand still while paused"
# No moment of the show went missing: the pictures before and after the
# pause are far closer together than the pause was long (a caption stands
# for one second, a loaded machine may add some).
gap=$(grep '"event":"picture"' "$TRACE" | sed 's/.*"t":\([0-9.]*\).*/\1/' |
    awk -v from="$before_t" -v to="$key_t" '$1 >= from && $1 <= to { if (n++) { g = $1 - last; if (g > worst) worst = g } last = $1 } END { printf "%.3f", worst }')
awk -v g="$gap" 'BEGIN { exit !(g < 3) }' || fail "a gap of $gap s in the pictures across the pause"
wait_for "$(stage_line finale)" 15
kill -INT "$DEMO_PID"
wait_exit 15
echo "PASS"
