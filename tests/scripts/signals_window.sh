#!/usr/bin/env bash
# In a real window under Xvfb, with the trace, the PNG frames and the GIF
# all being written: SIGINT, SIGTERM and closing the window, each during
# every stage (opening, show, finale title, swarm, closing message), end
# the program in that stage, long before it would have ended by itself,
# with status 130, 143 and 0, the window gone and every output complete.
#
# The trace is followed line by line as the run goes, so each action comes
# a set moment after its stage began; a key press skips the show and the
# swarm on the way to the later stages. The program is held (SIGSTOP)
# while a signal or a close request is sent, so that even the opening's few
# milliseconds in a window are hit. The bound of a few seconds only tells
# an answered action from an ignored one on a loaded machine; how fast the
# program answers is measured by scripts/window-cpu.
source "$(dirname "$0")/window_common.bash"
source "$(dirname "$0")/output_checks.bash"

# SDL's libdbus leaks at exit in the sanitizer build; ours must not.
SUPPRESSIONS=$(readlink -f "$(dirname "$0")/lsan_window.supp")
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS:${LSAN_OPTIONS:-}"
LIMIT_MS=5000
STAGES=(opening show finale swarm closing)

start_x
# Builds the window closer once, up front, with a harmless request to the
# root window, so that no case pays for the build.
(WID=$(xdotool search --maxdepth 0 "" 2>/dev/null | head -1) && close_window) >/dev/null 2>&1 ||
    fail "cannot build the window closer"

window_of() {
    xdotool search --all --pid "$1" --name '^codedemo$' 2>/dev/null | head -1
}

# step DIR PID DELAY WHAT ACTION: after DELAY seconds, presses a key (WHAT
# = key) or does the case's ACTION (WHAT = act). An action is done with the
# program held (SIGSTOP), which it may already be: finding the window and
# sending a close take longer than the opening lasts. The time runs from
# when the program may go on with the signal or request waiting for it.
step() {
    local dir=$1 pid=$2 delay=$3 what=$4 action=$5
    sleep "$delay"
    if [ "$what" = key ]; then
        xdotool key --window "$(window_of "$pid")" space
        return
    fi
    kill -STOP "$pid"
    if [ "$action" = close ]; then
        WID=$(window_of "$pid")
        close_window
    else
        kill -s "$action" "$pid"
    fi
    echo "$EPOCHREALTIME" >"$dir/sent"
    kill -CONT "$pid"
}

# window_case NAME ACTION STAGE: one run; writes "status stage ms" to
# NAME/result, or the problem to NAME/problem.
window_case() {
    local name=$1 action=$2 stage=$3
    local dir="$WORK/$name"
    rm -rf "$dir"
    mkdir -p "$dir"
    mkfifo "$dir/trace.fifo"
    # The opening lasts a few milliseconds, less than a loaded machine may
    # take to read its first line: there each drawing call costs a little
    # more, so that it stands long enough to be hit.
    local slower=()
    [ "$stage" != opening ] || slower=(--work-cost 20)
    (cd "$dir" && exec stdbuf -oL "$BIN" --seed 1 --scale 1 "${slower[@]}" --trace - \
        --frames frames --record run.gif >trace.fifo 2>stderr.txt) &
    local pid=$!
    # Each step: the stage whose start sets it off, the delay, what to do.
    local steps=()
    case $stage in
        opening) steps=("opening 0 act") ;;
        show) steps=("show 3 act") ;;
        finale) steps=("show 0.5 key" "finale 1 act") ;;
        swarm) steps=("show 0.5 key" "swarm 3 act") ;;
        closing) steps=("show 0.5 key" "swarm 1 key" "closing 0.7 act") ;;
    esac
    local next=0 line on delay what
    # Only the stage lines come to this loop: a shell reading every
    # picture's line falls seconds behind the run on a loaded machine.
    while IFS= read -r line; do
        [ "$next" -lt "${#steps[@]}" ] || continue
        read -r on delay what <<<"${steps[$next]}"
        if [[ "$line" == *"\"event\":\"stage\",\"name\":\"$on\""* ]]; then
            next=$((next + 1))
            # At once means at once: held here, before the step is forked.
            [ "$delay" != 0 ] || [ "$what" != act ] || kill -STOP "$pid"
            step "$dir" "$pid" "$delay" "$what" "$action" &
        fi
    done < <(tee "$dir/trace.jsonl" <"$dir/trace.fifo" | grep --line-buffered '"event":"stage"')
    local status=0
    wait "$pid" || status=$?
    local ended=$EPOCHREALTIME
    wait  # for the steps (this runs in a subshell of its own)
    if [ ! -s "$dir/sent" ]; then
        echo "the run ended (status $status) before the $action could be sent" >"$dir/problem"
        return
    fi
    local ms
    ms=$(awk -v a="$(cat "$dir/sent")" -v b="$ended" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
    echo "$status $(trace_last_stage "$dir/trace.jsonl") $ms" >"$dir/result"
    local problem
    if [ -n "$(window_of "$pid")" ]; then
        echo "the window outlived the program" >"$dir/problem"
    elif ! problem=$(check_outputs "$dir" "$status"); then
        echo "$problem" >"$dir/problem"
    fi
}

expected_status() {
    case $1 in
        INT) echo 130 ;;
        TERM) echo 143 ;;
        close) echo 0 ;;
    esac
}

describe() {
    case $1 in
        INT | TERM) echo "SIG$1" ;;
        close) echo "closing the window" ;;
    esac
}

# Whether the closing message stood its full 2 s before the run ended.
closing_stood() {
    awk -F'"t":' '/"name":"closing"/ { split($2, a, ","); c = a[1] }
        /"event":"end"/ { split($2, a, ","); e = a[1] }
        END { print (e - c >= 2.0 ? "yes" : "no") }' "$1"
}

tried=0
# verify NAME ACTION STAGE: the case ended as it should. Returns 2 when all
# is well but the action landed in another stage than meant.
verify() {
    local dir="$WORK/$1" action=$2 stage=$3 what
    what=$(describe "$action")
    tried=$((tried + 1))
    if [ -s "$dir/problem" ]; then
        [ ! -s "$dir/stderr.txt" ] || note "codedemo's standard error: $(head -5 "$dir/stderr.txt")"
        fail "$what in the $stage: $(cat "$dir/problem")"
    fi
    local status landed ms want
    read -r status landed ms <"$dir/result"
    want=$(expected_status "$action")
    [ "$status" -eq "$want" ] || fail "$what in the $stage: status $status, not $want"
    [ "$ms" -le "$LIMIT_MS" ] || fail "$what in the $stage: the program took $ms ms to end"
    # The closing message ends the program by itself after 2 s: an action
    # that came later than that (a loaded machine) proves nothing.
    if [ "$landed" = closing ] && [ "$(closing_stood "$dir/trace.jsonl")" = yes ]; then
        note "$what in the closing came after the message had stood its 2 s; again"
        return 2
    fi
    note "$what in the $landed: status $status after $ms ms," \
        "$(trace_pictures "$dir/trace.jsonl") pictures, window gone, all outputs complete"
    [ "$landed" = "$stage" ] || return 2
}

for action in INT TERM close; do
    cases=()
    for stage in "${STAGES[@]}"; do
        window_case "$stage-$action" "$action" "$stage" &
        cases+=($!)
    done
    # Only the cases: a bare wait would wait for the X server too.
    wait "${cases[@]}"
    for stage in "${STAGES[@]}"; do
        # On a busy machine an action may still come just after a short
        # stage. Every attempt is checked in full; a few may land next door.
        for attempt in 1 2 3 4; do
            landed=0
            verify "$stage-$action" "$action" "$stage" || landed=$?
            [ "$landed" -eq 0 ] && break
            [ "$attempt" -lt 4 ] || fail "$(describe "$action") never landed in the $stage"
            window_case "$stage-$action" "$action" "$stage" &
            wait "$!"
        done
    done
done
echo "PASS: $tried interruptions and closes in a window, each ended in time with its status and nothing lost"
