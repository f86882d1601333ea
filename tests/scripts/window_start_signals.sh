#!/usr/bin/env bash
# A signal while the window is still opening: SIGTERM or SIGHUP a few
# milliseconds after the start, before or just after the window is there,
# over a user's earlier GIF and trace. Each ends with the signal's status
# and no message, leaves no temporary, and each earlier file is either kept
# byte for byte (the run had not begun) or replaced by a complete one.
source "$(dirname "$0")/window_common.bash"
source "$(dirname "$0")/output_checks.bash"

SUPPRESSIONS=$(readlink -f "$(dirname "$0")/lsan_window.supp")
# (a sanitized build lists the suppressions it used at exit unless told not to)
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS:print_suppressions=0:${LSAN_OPTIONS:-}"

start_x

tried=0
for signal in TERM HUP; do
    for delay in 0 0.005 0.02 0.05 0.2; do
        dir="$WORK/$signal-$delay"
        mkdir "$dir"
        head -c 2000 /dev/urandom >"$dir/a.gif"
        printf '{"earlier":true}\n' >"$dir/t.json"
        cp "$dir/a.gif" "$WORK/earlier.gif"
        cp "$dir/t.json" "$WORK/earlier.json"
        (cd "$dir" && exec "$BIN" --seed 1 --scale 1 --record a.gif --trace t.json 2>stderr.txt) &
        pid=$!
        sleep "$delay"
        kill -s "$signal" "$pid"
        status=0
        # A signal that lands before the program is under way ends it by the
        # signal's default action, with the same status, and nothing
        # written; bash's own note of that is no message of the program's.
        { wait "$pid"; } 2>/dev/null || status=$?
        want=143
        [ "$signal" = HUP ] && want=129
        what="SIG$signal after $delay s"
        [ "$status" -eq "$want" ] || fail "$what: status $status, not $want"
        [ ! -s "$dir/stderr.txt" ] || fail "$what: $(head -3 "$dir/stderr.txt")"
        # (absent when the signal came before the shell had even opened it)
        rm -f "$dir/stderr.txt"
        problem=$(check_no_leftovers "$dir") || fail "$what: $problem"
        if cmp -s "$dir/t.json" "$WORK/earlier.json"; then
            cmp -s "$dir/a.gif" "$WORK/earlier.gif" || fail "$what: the GIF was replaced, the trace not"
            outcome="earlier files kept"
        else
            problem=$(check_trace "$dir/t.json" "$want") || fail "$what: $problem"
            problem=$(check_gif "$dir/a.gif" "$(trace_end_time "$dir/t.json")") || fail "$what: $problem"
            outcome="complete new files"
        fi
        tried=$((tried + 1))
        note "$what: status $status, $outcome"
    done
done
echo "PASS: $tried signals while the window opened, each clean"
