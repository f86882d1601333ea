#!/usr/bin/env bash
# --print-encoder-settings, which the measuring scripts read, says what the
# video module itself encodes with: one JSON line per video format at its
# default size and rate, none of it in the help.
set -euo pipefail
BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$BIN" --help | grep -q -- --print-encoder-settings && fail "the help names --print-encoder-settings"
settings=$("$BIN" --print-encoder-settings) || fail "status $?"
python3 - "$settings" <<'PY' || fail "the settings: $settings"
import json, sys
rows = [json.loads(line) for line in sys.argv[1].splitlines()]
shapes = {r["format"]: (r["settings"]["encoder"], r["settings"]["width"], r["settings"]["height"],
                        r["settings"]["rate"], r["settings"]["pixels"]) for r in rows}
assert shapes == {"mp4": ("libx264", 1600, 1200, 60, "yuv420p"),
                  "webm": ("libvpx-vp9", 1600, 1200, 60, "yuv420p"),
                  "mkv": ("ffv1", 320, 200, 70, "bgr0")}, shapes
for r in rows:
    s = r["settings"]
    assert s["threads"] >= 1 and s["side_by_side"] >= 1, s
    assert all(len(pair) == 2 for pair in s["encoder_options"] + s["muxer_options"]), s
    assert s["matrix"] == ("bt709" if s["pixels"] == "yuv420p" else "gbr"), s
PY
echo "PASS: the encoders' settings of $(wc -l <<<"$settings") formats"
