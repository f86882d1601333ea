#!/usr/bin/env bash
# --look crt in the recordings: the frames and the GIF at the size asked
# for, each picture line a row in its own colours and a darker gap row
# after it; the GIF stores the very images the frames hold. A short run,
# skipped through by keys.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/output_checks.bash"

run=(--headless --seed 4 --keys 1,5)
"$BIN" "${run[@]}" --frames "$WORK/exact" || fail "the exact run ended with status $?"
"$BIN" "${run[@]}" --look crt --record-size 640x400 --frames "$WORK/crt" --record "$WORK/crt.gif" ||
    fail "the crt run ended with status $?"

count=$(ls "$WORK/exact"/*.png | wc -l)
[ "$(ls "$WORK/crt"/*.png | wc -l)" -eq "$count" ] || fail "the look changed the number of frames"
[ "$(identify -format '%wx%h\n' "$WORK/crt"/*.png | sort -u)" = "640x400" ] ||
    fail "the look's frames are not all 640x400"
# Two rows per picture line: the first of each is the line itself. The
# first frame is in the show, the one at three quarters in the swarm.
for n in 000001 "$(printf %06d $((count * 3 / 4)))"; do
    convert "$WORK/crt/$n.png" -define sample:offset=25 -sample 320x200! "$WORK/lines.png"
    differ=$(compare -metric AE "$WORK/lines.png" "$WORK/exact/$n.png" null: 2>&1 || true)
    [ "$differ" = "0" ] || fail "frame $n: $differ pixels of the look's lines differ from the picture"
    dips=$(row_dips "$WORK/crt/$n.png")
    [ "$dips" -ge 180 ] || fail "frame $n: only $dips of the 200 lines end in a darker row"
done
differ=$(compare -metric AE "$WORK/crt.gif[0]" "$WORK/crt/000001.png" null: 2>&1 || true)
[ "$differ" = "0" ] || fail "the GIF's first image differs from the first frame in $differ pixels"
echo "PASS: $count frames with the look at 640x400, the GIF as the frames"
