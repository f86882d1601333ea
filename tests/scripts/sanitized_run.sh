#!/usr/bin/env bash
# One whole headless run of the demo with every output: it ends with status
# 0 after all five stages, and the trace, the PNG frames and the GIF are
# complete and agree. In the sanitizer build this is the demo's own run
# under AddressSanitizer and UndefinedBehaviorSanitizer, which end the
# program with a non-zero status at their first report.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/output_checks.bash"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
build="a plain build"
if nm "$BIN" 2>/dev/null | grep '__asan_init' >/dev/null; then
    build="AddressSanitizer and UndefinedBehaviorSanitizer"
fi

status=0
(cd "$WORK" && exec "$BIN" --headless --seed 1 --work-cost 5 \
    --trace trace.jsonl --frames frames --record run.gif 2>stderr.txt) || status=$?
[ "$status" -eq 0 ] ||
    fail "the run ended with status $status ($build):"$'\n'"$(head -40 "$WORK/stderr.txt")"
[ ! -s "$WORK/stderr.txt" ] ||
    fail "the run wrote to standard error:"$'\n'"$(head -20 "$WORK/stderr.txt")"
problem=$(check_outputs "$WORK" 0) || fail "$problem"
stages=$(grep -c '"event":"stage"' "$WORK/trace.jsonl")
[ "$stages" -eq 5 ] || fail "$stages stages in the trace, not five"
echo "PASS: a whole run under $build: $(trace_pictures "$WORK/trace.jsonl") pictures," \
    "$(trace_end_time "$WORK/trace.jsonl") s, every output complete"
