#!/usr/bin/env bash
# In a real window: Alt+Enter and F11 toggle full screen, where the picture
# keeps its 4:3 shape between black bars; F12 saves a screenshot and names it
# on standard error; none of these keys is taken by the demo as a key press.
source "$(dirname "$0")/window_common.bash"

start_x
start_window_manager
start_demo --seed 2 --scale 2
wait_for "$(stage_line show)" 60
[ "$(window_size)" = "640 480" ] || fail "--scale 2 gave a $(window_size) window, not 640 480"

paused_full_screen "$WORK/full.png"
shot="$WORK/$SCREENSHOT"
[ "$(identify -format '%w %h' "$shot")" = "320 200" ] || fail "the screenshot is not 320x200"
[[ "$SCREENSHOT" =~ ^codedemo-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$ ]] || fail "screenshot name $SCREENSHOT"
# Four times 320x240 fills the 1280x1024 screen, with bars of 32 rows above
# and below; point-sampling the middle back down gives the picture itself.
for bar in 1280x32+0+0 1280x32+0+992; do
    [ "$(convert "$WORK/full.png" -crop "$bar" +repage -format '%[fx:maxima]' info:)" = "0" ] ||
        fail "the bar $bar around the full-screen picture is not black"
done
convert "$WORK/full.png" -crop 1280x960+0+32 +repage -sample 320x200! "$WORK/full-sampled.png"
[ -n "${KEEP_CAPTURES:-}" ] && cp "$WORK/full.png" "$shot" "$KEEP_CAPTURES/"
differ=$(differing_pixels "$WORK/full-sampled.png" "$shot")
[ "$differ" = "0" ] || fail "$differ pixels of the full-screen picture differ from the screenshot"
note "full screen shows the screenshot's picture at 4:3 between black bars"

press alt+Return
wait_size "640 480" 15
press F11
wait_size "1280 1024" 15
press F11
wait_size "640 480" 15
note "Alt+Enter and F11 both went to full screen and back"

take_screenshot 2
[ "$(ls "$WORK"/codedemo-*.png | wc -l)" -eq 2 ] || fail "a second F12 did not add a second screenshot"
note "a second F12 in the same second saved $SCREENSHOT beside the first"

press space  # ends the pause; the pause's own key
wait_title "codedemo" 15
sleep 0.5
kept_from_demo "a window key"
press Return
wait_for "$(stage_line finale)" 15
note "the window keys skipped nothing; an ordinary key still moves the show on"
kill -TERM "$DEMO_PID"
wait_exit 15
echo "PASS"
