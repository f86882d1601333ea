#!/usr/bin/env bash
# Where no window can be opened, the demo says so in one line that names a
# command that gives a result there (--headless --record demo.mp4), exits
# with status 2 at once, and writes nothing: with no display at all or one
# that is gone (it must not fall back to a screenless driver and play to
# nobody), and with a driver chosen that cannot reach one.
source "$(dirname "$0")/common.bash"
# Under the sanitizer, the list of leak suppressions used (SDL's attempt at a
# display leaves D-Bus's allocations) would be more lines beside the one.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

# An X display number nobody serves, and a Wayland socket that is not there:
# what a stale DISPLAY or WAYLAND_DISPLAY names after its server went away.
STALE=99
while [ -e "/tmp/.X11-unix/X$STALE" ] || [ -e "/tmp/.X$STALE-lock" ]; do STALE=$((STALE + 1)); done
mkdir "$WORK/runtime"

# Expected fragment | the environment beside the unset DISPLAY and
# WAYLAND_DISPLAY | the outputs asked for.
CASES=$(
    cat <<END
no display                      | -u SDL_VIDEODRIVER | --trace trace.jsonl --frames frames --record run.gif
no display                      | SDL_VIDEODRIVER= | --trace trace.jsonl --record run.gif
cannot open a window            | SDL_VIDEODRIVER=x11 | --trace trace.jsonl --record run.gif
the display :$STALE (DISPLAY)   | -u SDL_VIDEODRIVER DISPLAY=:$STALE | --trace trace.jsonl --frames frames --record run.gif
the display gone-0 (WAYLAND_DISPLAY) | -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=$WORK/runtime WAYLAND_DISPLAY=gone-0 | --trace trace.jsonl --record run.gif
the display gone-1 (WAYLAND_DISPLAY) | -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=gone-1 | --trace trace.jsonl --record run.gif
END
)

while IFS='|' read -r expected environment outputs; do
    expected=${expected%"${expected##*[! ]}"}
    read -ra environment <<<"$environment"
    read -ra outputs <<<"$outputs"
    dir="$WORK/case"
    rm -rf "$dir"
    mkdir "$dir"
    # The user's earlier outputs, which a run that cannot start leaves be.
    echo earlier >"$dir/trace.jsonl"
    echo earlier >"$dir/run.gif"
    status=0
    # Refusing takes milliseconds; the bound only catches a demo that plays.
    (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY "${environment[@]}" \
        timeout 30 "$BIN" "${outputs[@]}" \
        >out.txt 2>err.txt) || status=$?
    what="with ${environment[*]}"
    fail() { echo "FAIL: $what: $*" >&2; cat "$dir/err.txt" >&2; exit 1; }
    [ "$status" -eq 2 ] || fail "status $status, not 2"
    [ "$(wc -l <"$dir/err.txt")" -eq 1 ] || fail "not one line"
    grep -q -- "$expected" "$dir/err.txt" || fail "the message does not say '$expected'"
    grep -qF -- 'codedemo --headless --record demo.mp4 ' "$dir/err.txt" || fail "the message does not name a command that renders the demo"
    [ ! -s "$dir/out.txt" ] || fail "something went to standard output"
    for earlier in trace.jsonl run.gif; do
        [ "$(cat "$dir/$earlier")" = earlier ] || fail "the earlier $earlier was touched"
    done
    leftovers=$(ls -A "$dir" | grep -v '^out.txt$\|^err.txt$\|^trace.jsonl$\|^run.gif$' || true)
    [ -z "$leftovers" ] || fail "files left behind: $leftovers"
    echo "$what: $(cat "$dir/err.txt")"
done <<<"$CASES"

# scripts/play says so too, before it installs or builds anything.
checkout=$WORK/checkout
mkdir -p "$checkout/scripts"
cp "$(dirname "$0")/../../scripts/play" "$checkout/scripts/"
printf '#!/bin/sh\ntouch "$(dirname "$0")/../setup-ran"\n' >"$checkout/scripts/setup"
chmod +x "$checkout/scripts/setup"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER CODEDEMO_PLAY_DIR="$checkout/build-play" \
    "$checkout/scripts/play" --seed 3 >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
what="scripts/play"
dir=$WORK
[ "$status" -eq 2 ] || fail "status $status, not 2"
[ "$(wc -l <"$WORK/err.txt")" -eq 1 ] || fail "not one line"
grep -qF -- '--headless --record demo.mp4 ' "$WORK/err.txt" || fail "the message names no command that renders the demo"
[ ! -e "$checkout/setup-ran" ] && [ ! -e "$checkout/build-play" ] || fail "it set up or built first"
echo "$what: $(cat "$WORK/err.txt")"
echo "PASS"
