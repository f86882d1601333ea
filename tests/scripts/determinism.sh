#!/usr/bin/env bash
# A headless run is a function of its command line: the same command run
# three times (in other folders, one with another time zone and locale, one
# naming the default look) writes the same trace, frames and GIF, byte for
# byte. And a run that
# starts a second before midnight plays across it to a normal end.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/output_checks.bash"

# play DIR ARGS...: one headless run in DIR with every output; its status
# goes to DIR/status.
play() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local status=0
    (cd "$dir" && exec "$BIN" --headless "$@" --trace trace.jsonl --frames frames \
        --record run.gif 2>stderr.txt) || status=$?
    echo "$status" >"$dir/status"
}

# A key in the show and one in the swarm, and a work cost that makes the
# opening's countup visible: every path of the run's timing is in it.
same=(--seed 7 --work-cost 3 --keys "12.5,20")
play "$WORK/a" "${same[@]}" &
play "$WORK/b" "${same[@]}" --look exact &
(export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 && play "$WORK/c" "${same[@]}") &
wait

for run in a b c; do
    [ "$(cat "$WORK/$run/status")" -eq 0 ] || fail "run $run ended with status $(cat "$WORK/$run/status")"
    problem=$(check_outputs "$WORK/$run" 0) || fail "run $run: $problem"
done
for run in b c; do
    for file in trace.jsonl run.gif; do
        cmp -s "$WORK/a/$file" "$WORK/$run/$file" || fail "$file of run $run differs from run a's"
    done
    diff -r -q "$WORK/a/frames" "$WORK/$run/frames" >/dev/null ||
        fail "frames of run $run differ from run a's: $(diff -r -q "$WORK/a/frames" "$WORK/$run/frames" | head -3)"
done
[ "$(grep -c '"event":"key"' "$WORK/a/trace.jsonl")" -eq 2 ] || fail "the runs did not take both keys"
pictures=$(trace_pictures "$WORK/a/trace.jsonl")
echo "three runs of the same command: identical traces, $pictures identical frames, identical GIFs"

# Across midnight: the clock's readings keep rising through it, so the run
# is the same length as one at noon and ends normally after all five stages.
play "$WORK/noon" --seed 3 --start-time 43200 &
play "$WORK/midnight" --seed 3 --start-time 86399 &
play "$WORK/last-tick" --seed 3 --start-time 86399.99 &
wait
noon_end=$(trace_end_time "$WORK/noon/trace.jsonl")
for run in midnight last-tick; do
    dir="$WORK/$run"
    [ "$(cat "$dir/status")" -eq 0 ] || fail "the $run run ended with status $(cat "$dir/status")"
    problem=$(check_outputs "$dir" 0) || fail "the $run run: $problem"
    stages=$(grep '"event":"stage"' "$dir/trace.jsonl" | sed 's/.*"name":"\([a-z]*\)".*/\1/' | tr '\n' ' ')
    [ "$stages" = "opening show finale swarm closing " ] || fail "the $run run went through: $stages"
    captions=$(grep -c '"event":"caption"' "$dir/trace.jsonl")
    [ "$captions" -eq 9 ] || fail "the $run run showed $captions captions, not 9"
    end=$(trace_end_time "$dir/trace.jsonl")
    awk -v a="$end" -v b="$noon_end" 'BEGIN { d = a - b; exit !(d < 0.2 && d > -0.2) }' ||
        fail "the $run run lasted $end s, the noon run $noon_end s"
    echo "the $run run: five stages, 9 captions, a normal end at $end s (noon: $noon_end s)"
done
echo "PASS"
