# Shared by the real-window tests (tests/scripts/window_*.sh): a private X
# server, the demo running in it with its trace followed line by line, and
# the few X actions the tests need. Sourced, not run.
#
# Every wait here is bounded; a test that cannot get an X server skips
# (exit 77), everything else that goes wrong fails.

set -euo pipefail

BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/codedemo-window.XXXXXX")
TRACE="$WORK/trace.jsonl"
ERRORS="$WORK/stderr.txt"
XVFB_PID=""
DEMO_PID=""
WID=""

cleanup() {
    [ -n "$DEMO_PID" ] && kill "$DEMO_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$ERRORS" ]; then
        echo "--- codedemo's standard error:" >&2
        cat "$ERRORS" >&2
    fi
    if [ -s "$TRACE" ]; then
        echo "--- trace without pictures and waits (last 20 lines):" >&2
        grep -v '"event":"picture"\|"event":"wait"' "$TRACE" | tail -20 >&2
    fi
    exit 1
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

note() {
    echo "$*" >&2
}

# Seconds since the epoch with microseconds.
wall() {
    echo "$EPOCHREALTIME"
}

# A private X server on a display number it picks itself.
start_x() {
    command -v Xvfb >/dev/null || skip "Xvfb is not installed (scripts/setup installs it)"
    for tool in xdotool import compare identify cc; do
        command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
    done
    local fifo="$WORK/displayfd"
    : >"$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    local i
    for i in $(seq 100); do
        if [ -s "$fifo" ]; then
            export DISPLAY=":$(head -1 "$fifo")"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    skip "no X server could be started: $(tail -1 "$WORK/xvfb.log" 2>/dev/null)"
}

# Starts the demo with its trace on standard output, line by line, so the
# test can follow the run as it goes; then waits for its window.
start_demo() {
    (cd "$WORK" && exec stdbuf -oL "$BIN" --trace - "$@" >"$TRACE" 2>"$ERRORS") &
    DEMO_PID=$!
    WID=$(timeout 10 xdotool search --sync --name '^codedemo$' 2>/dev/null | head -1) ||
        fail "no window named codedemo appeared within 10 s"
    [ -n "$WID" ] || fail "no window named codedemo appeared within 10 s"
}

# wait_for REGEX SECONDS: until a trace line matches.
wait_for() {
    local pattern=$1 limit=$2
    local deadline
    deadline=$(awk -v now="$(wall)" -v s="$limit" 'BEGIN { printf "%.6f", now + s }')
    until grep -q -- "$pattern" "$TRACE" 2>/dev/null; do
        if awk -v now="$(wall)" -v d="$deadline" 'BEGIN { exit !(now > d) }'; then
            fail "no trace line matching $pattern within $limit s"
        fi
        sleep 0.02
    done
}

# The "t" of the first trace line matching REGEX.
trace_time() {
    grep -m1 -- "$1" "$TRACE" | sed 's/.*"t":\([0-9.]*\).*/\1/'
}

trace_count() {
    grep -c -- "$1" "$TRACE" || true
}

stage_line() {
    echo "\"event\":\"stage\",\"name\":\"$1\""
}

# wait_exit SECONDS: sets EXIT_STATUS and EXIT_AFTER (seconds waited) once
# the demo has ended.
wait_exit() {
    local limit=$1 began i
    began=$(wall)
    for i in $(seq "$(awk -v s="$limit" 'BEGIN { print int(s * 200) }')"); do
        if ! kill -0 "$DEMO_PID" 2>/dev/null; then
            EXIT_STATUS=0
            wait "$DEMO_PID" || EXIT_STATUS=$?
            EXIT_AFTER=$(awk -v a="$began" -v b="$(wall)" 'BEGIN { printf "%.3f", b - a }')
            DEMO_PID=""
            return 0
        fi
        sleep 0.005
    done
    fail "the demo was still running $limit s later"
}

press() {
    xdotool key --window "$WID" "$@"
}

# Width and height of the demo's window, as "W H".
window_size() {
    xdotool getwindowgeometry --shell "$WID" |
        awk -F= '/^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } END { print w, h }'
}

# wait_size "W H" SECONDS
wait_size() {
    local want=$1 limit=$2 i
    for i in $(seq "$(awk -v s="$limit" 'BEGIN { print int(s * 20) }')"); do
        [ "$(window_size)" = "$want" ] && return 0
        sleep 0.05
    done
    fail "the window is $(window_size), not $want, $limit s later"
}

capture() {
    import -window "$WID" "$1"
}

# Number of pixels that differ between two pictures.
differing_pixels() {
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Asks the window to close, as a window manager's close button does
# (WM_DELETE_WINDOW); xdotool can only destroy windows, which is no test.
close_window() {
    local closer="$WORK/close-window"
    if [ ! -x "$closer" ]; then
        cc -x c -o "$closer" - -lX11 <<'EOF' || fail "cannot build the window closer"
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
EOF
    fi
    "$closer" "$WID" || fail "cannot send the close request"
}
