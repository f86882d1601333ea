#!/usr/bin/env bash
# In a real window with --look crt: the picture is drawn at the size it
# fills, each line's centre in the picture's own colours with a dimmer gap
# row after it; a window too small for scanlines shows the exact pixels.
source "$(dirname "$0")/window_common.bash"
source "$(dirname "$0")/output_checks.bash"

start_x
start_window_manager
start_demo --seed 2 --scale 2 --look crt
wait_for "$(stage_line show)" 60

# Full screen: 1280x960 between bars, 4 columns and 4.8 rows per picture
# pixel; the middle of each is the pixel's own colour.
paused_full_screen "$WORK/full.png"
shot="$WORK/$SCREENSHOT"
convert "$WORK/full.png" -crop 1280x960+0+32 +repage "$WORK/picture.png"
convert "$WORK/picture.png" -sample 320x200! "$WORK/sampled.png"
[ -n "${KEEP_CAPTURES:-}" ] && cp "$WORK/full.png" "$shot" "$KEEP_CAPTURES/"
differ=$(differing_pixels "$WORK/sampled.png" "$shot")
[ "$differ" = "0" ] || fail "$differ pixel centres of the look differ from the screenshot"
dips=$(row_dips "$WORK/picture.png")
[ "$dips" -ge 190 ] || fail "only $dips of the 200 picture lines end in a darker row"
note "full screen: $dips scanline gaps, the pixels' centres as the screenshot"

# At 320x240 there is no room for a gap after each line: exact pixels, in
# the picture's own colours only.
press alt+Return
wait_size "640 480" 15
xdotool windowsize "$WID" 320 240
wait_size "320 240" 15
sleep 1
capture "$WORK/small.png"
colours=$(identify -format %k "$WORK/small.png")
[ "$colours" -le 16 ] || fail "the 320x240 window shows $colours colours, more than the picture's"
convert "$WORK/small.png" -sample 320x200! "$WORK/small-sampled.png"
differ=$(differing_pixels "$WORK/small-sampled.png" "$shot")
[ "$differ" = "0" ] || fail "$differ pixels of the small window differ from the screenshot"
note "320x240: the exact pixels"

kill -TERM "$DEMO_PID"
wait_exit 15
echo "PASS"
