# Shared by the real-window tests (tests/scripts/window_*.sh): a private X
# server, the demo running in it with its trace followed line by line, and
# the few X actions the tests need. Sourced, not run.
#
# Every wait here is for a condition, bounded by many seconds so that a
# loaded machine never fails a test that a stuck program would; a test
# that cannot get an X server skips (exit 77), everything else that goes
# wrong fails.

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

TRACE="$WORK/trace.jsonl"
ERRORS="$WORK/stderr.txt"
XVFB_PID=""
WM_PID=""
DEMO_PID=""
WID=""

at_exit() {
    [ -n "$DEMO_PID" ] && kill "$DEMO_PID" 2>/dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
}

explain_failure() {
    if [ -s "$ERRORS" ]; then
        echo "--- codedemo's standard error:"
        cat "$ERRORS"
    fi
    if [ -s "$TRACE" ]; then
        echo "--- trace without pictures and waits (last 20 lines):"
        grep -v '"event":"picture"\|"event":"wait"' "$TRACE" | tail -20
    fi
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
    WID=$(timeout 60 xdotool search --sync --name '^codedemo$' 2>/dev/null | head -1) ||
        fail "no window named codedemo appeared within 60 s"
    [ -n "$WID" ] || fail "no window named codedemo appeared within 60 s"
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

# The "t" of the trace's last line.
last_trace_time() {
    tail -n 1 "$TRACE" | sed 's/.*"t":\([0-9.]*\).*/\1/'
}

trace_count() {
    grep -c -- "$1" "$TRACE" || true
}

stage_line() {
    echo "\"event\":\"stage\",\"name\":\"$1\""
}

# kept_from_demo WHAT: keys that were the window's, not the demo's, during
# the show: no key press in the trace, and the show not skipped.
kept_from_demo() {
    [ "$(trace_count '"event":"key"')" -eq 0 ] || fail "$1 was taken as the demo's key press"
    [ "$(trace_count "$(stage_line finale)")" -eq 0 ] || fail "$1 skipped the show"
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

# wait_title TITLE SECONDS: until the demo's window has this title.
wait_title() {
    local want=$1 limit=$2 i
    for i in $(seq "$(awk -v s="$limit" 'BEGIN { print int(s * 20) }')"); do
        [ "$(xdotool getwindowname "$WID" 2>/dev/null)" = "$want" ] && return 0
        sleep 0.05
    done
    fail "the window's title is '$(xdotool getwindowname "$WID" 2>/dev/null)', not '$want', $limit s later"
}

capture() {
    import -window "$WID" "$1"
}

# Number of pixels that differ between two pictures.
differing_pixels() {
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# take_screenshot N: presses F12 and waits for the N-th "screenshot saved"
# line; sets SCREENSHOT to the file's name (in the demo's current folder).
take_screenshot() {
    local n=$1 i
    press F12
    for i in $(seq 750); do
        [ "$(grep -c '^codedemo: screenshot saved to ' "$ERRORS")" -ge "$n" ] && break
        sleep 0.02
    done
    SCREENSHOT=$(sed -n 's/^codedemo: screenshot saved to //p' "$ERRORS" | sed -n "${n}p")
    [ -n "$SCREENSHOT" ] || fail "F12 number $n said nothing about a screenshot"
    [ -f "$WORK/$SCREENSHOT" ] || fail "the screenshot $SCREENSHOT is not in the current folder"
}

# paused_full_screen FILE: pauses the demo (the picture holds still while it
# is looked at), goes to full screen on the 1280x1024 screen and captures it
# into FILE; then takes a screenshot (SCREENSHOT, as take_screenshot 1).
paused_full_screen() {
    press Pause
    wait_title "codedemo (paused)" 15
    press alt+Return
    wait_size "1280 1024" 15
    sleep 1  # for the full-screen picture to be presented
    capture "$1"
    take_screenshot 1
}

# build_helper NAME: compiles the C program on standard input against Xlib
# into $WORK/NAME (once).
build_helper() {
    [ -x "$WORK/$1" ] || cc -x c -o "$WORK/$1" - -lX11 || fail "cannot build the $1 helper"
}

# Asks the window to close, as a window manager's close button does
# (WM_DELETE_WINDOW); xdotool can only destroy windows, which is no test.
close_window() {
    build_helper close-window <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
EOF
    "$WORK/close-window" "$WID" || fail "cannot send the close request"
}

# Full screen is the window manager's business. Xvfb has none, so this
# starts the smallest one that does what a desktop's does for the demo:
# maps windows, lets them configure themselves, and honours
# _NET_WM_STATE_FULLSCREEN requests by covering the whole screen.
start_window_manager() {
    build_helper window-manager <<'EOF'
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
static int ignoreErrors(Display* d, XErrorEvent* e) { (void)d; (void)e; return 0; }
int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XSetErrorHandler(ignoreErrors);
    Window root = DefaultRootWindow(d);
    int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom supported[] = {state, full};
    Window self = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(d, self, check, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&self, 1);
    XChangeProperty(d, root, check, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&self, 1);
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, (unsigned char*)supported, 2);
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);
    puts("ready");
    fflush(stdout);
    Window fullWindow = 0;
    int savedX = 0, savedY = 0;
    unsigned savedW = 1, savedH = 1;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest) {
            XMapWindow(d, e.xmaprequest.window);
            XSetInputFocus(d, e.xmaprequest.window, RevertToPointerRoot, CurrentTime);
        } else if (e.type == ConfigureRequest) {
            XConfigureRequestEvent* r = &e.xconfigurerequest;
            XWindowChanges c = {r->x, r->y, r->width, r->height, r->border_width, r->above, r->detail};
            XConfigureWindow(d, r->window, (unsigned)r->value_mask, &c);
        } else if (e.type == ClientMessage && e.xclient.message_type == state &&
                   ((Atom)e.xclient.data.l[1] == full || (Atom)e.xclient.data.l[2] == full)) {
            Window w = e.xclient.window;
            long action = e.xclient.data.l[0]; /* 0 remove, 1 add, 2 toggle */
            int isFull = w == fullWindow;
            int want = action == 2 ? !isFull : action == 1;
            if (want && !isFull) {
                Window ignored;
                unsigned border, depth;
                XGetGeometry(d, w, &ignored, &savedX, &savedY, &savedW, &savedH, &border, &depth);
                XMoveResizeWindow(d, w, 0, 0, (unsigned)screenW, (unsigned)screenH);
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, (unsigned char*)&full, 1);
                fullWindow = w;
            } else if (!want && isFull) {
                XMoveResizeWindow(d, w, savedX, savedY, savedW, savedH);
                XDeleteProperty(d, w, state);
                fullWindow = 0;
            }
        }
    }
}
EOF
    "$WORK/window-manager" >"$WORK/wm.out" 2>&1 &
    WM_PID=$!
    local i
    for i in $(seq 100); do
        grep -q ready "$WORK/wm.out" && return 0
        sleep 0.05
    done
    fail "the window manager did not start"
}
