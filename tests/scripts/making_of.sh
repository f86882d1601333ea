#!/usr/bin/env bash
# --view pages in the recordings: the trace byte for byte the plain run's,
# as many frames as the plain run has, each the making-of view at 976x440
# (1952x880 for the MP4, square pixels) or the size asked for, its monitor
# panel the plain picture of that moment. Short runs, skipped through by
# keys; the whole run for the traces.
set -euo pipefail

BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/codedemo-making.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The same run, plain and in the view: the trace is the plain one's.
for run in "--seed 7" "--seed 7 --keys 3,20 --work-cost 5"; do
    # shellcheck disable=SC2086  # the run's words
    "$BIN" --headless $run --trace "$WORK/plain.jsonl" || fail "$run: status $?"
    # shellcheck disable=SC2086
    "$BIN" --headless $run --view pages --frames "$WORK/pages" --trace "$WORK/pages.jsonl" ||
        fail "$run --view pages: status $?"
    cmp -s "$WORK/plain.jsonl" "$WORK/pages.jsonl" || fail "$run: --view pages changed the trace"
done

short=(--headless --seed 4 --keys 1,5)
"$BIN" "${short[@]}" --frames "$WORK/plain" || fail "the plain short run: status $?"
"$BIN" "${short[@]}" --view pages --frames "$WORK/view" --record "$WORK/view.gif" \
    --record "$WORK/view.mp4" || fail "the short run in the view: status $?"
"$BIN" "${short[@]}" --view pages --record-size 488x220 --frames "$WORK/half" ||
    fail "the view at 488x220: status $?"

count=$(ls "$WORK/plain"/*.png | wc -l)
[ "$(ls "$WORK/view"/*.png | wc -l)" -eq "$count" ] || fail "the view changed the number of frames"
[ "$(identify -format '%wx%h\n' "$WORK/view"/*.png | sort -u)" = "976x440" ] ||
    fail "the view's frames are not all 976x440"
[ "$(identify -format '%Wx%H\n' "$WORK/view.gif" | sort -u)" = "976x440" ] ||
    fail "the view's GIF is not 976x440"
video=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio \
    -of csv=p=0:s=x "$WORK/view.mp4")
[ "$video" = "1952x880x1:1" ] || fail "the view's MP4 is $video, not 1952x880 with square pixels"
[ "$(identify -format '%wx%h\n' "$WORK/half"/*.png | sort -u)" = "488x220" ] ||
    fail "--record-size 488x220 did not size the view's frames"

# The monitor panel is the plain picture, at the first frame and in the swarm.
for n in 000001 "$(printf %06d $((count * 3 / 4)))"; do
    convert "$WORK/view/$n.png" -crop 320x200+0+232 +repage "$WORK/monitor.png"
    differ=$(compare -metric AE "$WORK/monitor.png" "$WORK/plain/$n.png" null: 2>&1 || true)
    [ "$differ" = "0" ] || fail "frame $n: the monitor panel differs from the picture in $differ pixels"
done
echo "PASS: the traces as the plain runs', $count frames of the view at 976x440, the GIF, the MP4 at 1952x880"
