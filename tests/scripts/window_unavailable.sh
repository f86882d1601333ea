#!/usr/bin/env bash
# Where no window can be opened, the demo says so in one line that names
# --headless, exits with status 2, and writes nothing.
set -euo pipefail
BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/codedemo-nowindow.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

status=0
(cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
    timeout 10 "$BIN" --trace trace.jsonl >out.txt 2>err.txt) || status=$?
[ "$status" -eq 2 ] || { echo "FAIL: status $status, not 2" >&2; cat "$WORK/err.txt" >&2; exit 1; }
[ "$(wc -l <"$WORK/err.txt")" -eq 1 ] || { echo "FAIL: not one line:" >&2; cat "$WORK/err.txt" >&2; exit 1; }
grep -q -- '--headless' "$WORK/err.txt" || { echo "FAIL: the message does not name --headless" >&2; exit 1; }
[ ! -s "$WORK/out.txt" ] || { echo "FAIL: something went to standard output" >&2; exit 1; }
leftovers=$(ls -A "$WORK" | grep -v '^out.txt$\|^err.txt$' || true)
[ -z "$leftovers" ] || { echo "FAIL: files left behind: $leftovers" >&2; exit 1; }
echo "without a display: $(cat "$WORK/err.txt")" >&2
echo "PASS"
