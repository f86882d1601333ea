#!/usr/bin/env bash
# --start-at T, headless: the trace is the whole run's from T on, the frames
# begin with the picture visible at T and hold the rest of the run; a moment
# past the run's end is refused with the run's length, writing nothing.
source "$(dirname "$0")/common.bash"
cd "$WORK"

# A key in the show, before the moment: it is taken as usual and ends the
# show early, so the part after the moment differs from a run without it.
RUN=(--headless --seed 7 --keys 10)
"$BIN" "${RUN[@]}" --trace whole.jsonl --frames whole
"$BIN" "${RUN[@]}" --start-at 12 --trace later.jsonl --frames later
"$BIN" --headless --seed 7 --trace nokey.jsonl

awk -F'"t":' '{ split($2, a, ","); if (a[1] + 0 >= 12) print }' whole.jsonl >expected.jsonl
[ -s expected.jsonl ] || fail "the whole run has nothing after 12 s"
cmp -s expected.jsonl later.jsonl || fail "the trace from 12 s is not the whole run's: $(diff expected.jsonl later.jsonl | head -5)"
cmp -s whole.jsonl nokey.jsonl && fail "the key before the moment changed nothing"

# The picture visible at 12 s: the last one the whole run recorded before.
visible=$(awk -F'"t":' '/"event":"picture"/ { split($2, a, ","); if (a[1] + 0 < 12) n++ } END { print n }' whole.jsonl)
cmp -s "whole/$(printf %06d "$visible").png" later/000001.png ||
    fail "the first frame is not the picture visible at 12 s (number $visible)"
after=$(ls whole/*.png | wc -l)
[ "$(ls later/*.png | wc -l)" -eq $((after - visible + 1)) ] || fail "the frames do not hold the rest of the run"
# Their durations add up to the run's rest.
total=$(awk '/^duration/ { s += $2 } END { printf "%.3f", s }' later/frames.ffconcat)
rest=$(tail -n 1 whole.jsonl | sed 's/.*"t":\([0-9.]*\).*/\1/' | awk '{ printf "%.3f", $1 - 12 }')
[ "$total" = "$rest" ] || fail "the frames last $total s, the run's rest $rest s"

# From 0 s: the whole run, byte for byte.
"$BIN" "${RUN[@]}" --start-at 0 --trace zero.jsonl --record zero.gif
"$BIN" "${RUN[@]}" --record whole.gif
cmp -s whole.jsonl zero.jsonl || fail "--start-at 0 changed the trace"
cmp -s whole.gif zero.gif || fail "--start-at 0 changed the recording"

# Past the end: status 2, one line with the run's length to full precision
# (which the trace gives to the microsecond), never rounded onto the moment
# refused: the length rounded up to the hundredth is refused as later than
# it; an earlier trace stays.
end=$(tail -n 1 whole.jsonl | sed 's/.*"t":\([0-9.]*\).*/\1/')
rounded=$(awk -v e="$end" 'BEGIN { printf "%.2f", e }')
just_past=$(awk -v e="$end" -v r="$rounded" 'BEGIN { printf "%.2f", (r >= e ? r : r + 0.01) }')
for moment in 1000 "$just_past"; do
    echo earlier >old.jsonl
    status=0
    "$BIN" "${RUN[@]}" --start-at "$moment" --trace old.jsonl --record old.gif 2>err.txt || status=$?
    [ "$status" -eq 2 ] || fail "--start-at $moment: status $status, not 2"
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "--start-at $moment: not one line: $(cat err.txt)"
    length=$(sed -n "s/^codedemo: --start-at $moment is past the run's end at \([0-9.]*\) s\$/\1/p" err.txt)
    [ -n "$length" ] || fail "--start-at $moment: the message: $(cat err.txt)"
    awk -v l="$length" -v m="$moment" -v e="$end" 'BEGIN { exit !(l < m && sprintf("%.6f", l) == e) }' ||
        fail "--start-at $moment: the run's length reads $length s, the trace's end is $end s"
    [ "$(cat old.jsonl)" = earlier ] || fail "the earlier trace was touched"
    [ ! -e old.gif ] || fail "a recording was written"
done
echo "PASS"
