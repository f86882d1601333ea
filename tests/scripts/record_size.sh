#!/usr/bin/env bash
# Every recording of a run, and its frames, at the size --record-size gives,
# and at each one's own size without it: 1600x1200 for the browsers'
# videos, the display's 320x200 for the GIF, the frames and the lossless
# video. Short runs, skipped through by keys.
source "$(dirname "$0")/common.bash"

# The size of each output, "WxH": a video's stream, the GIF's screen, the
# frames' (all alike).
size_of() {
    case $1 in
        *.mp4 | *.mkv) ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
            -of csv=p=0:s=x "$1" ;;
        *.gif) identify -format '%Wx%H\n' "$1" | sort -u ;;
        *) identify -format '%wx%h\n' "$1"/*.png | sort -u ;;
    esac
}

# --record-size | GIF | frames | MP4 | Matroska
CASES=$(
    cat <<'EOF_CASES'
-        | 320x200 | 320x200 | 1600x1200 | 320x200
640x480  | 640x480 | 640x480 | 640x480   | 640x480
333x201  | 333x201 | 333x201 | -         | 333x201
EOF_CASES
)

tried=0
while IFS='|' read -r size gif frames mp4 mkv; do
    size=${size// /} gif=${gif// /} frames=${frames// /} mp4=${mp4// /} mkv=${mkv// /}
    dir="$WORK/$size"
    mkdir -p "$dir"
    args=(--headless --seed 4 --keys 1,5 --record "$dir/a.gif" --frames "$dir/frames"
        --record "$dir/v.mkv")
    [ "$mp4" = - ] || args+=(--record "$dir/v.mp4")
    [ "$size" = - ] || args+=(--record-size "$size")
    "$BIN" "${args[@]}" || fail "codedemo ${args[*]} ended with status $?"
    for pair in "a.gif $gif" "frames $frames" "v.mp4 $mp4" "v.mkv $mkv"; do
        read -r name want <<<"$pair"
        [ "$want" = - ] && continue
        got=$(size_of "$dir/$name")
        [ "$got" = "$want" ] || fail "--record-size $size: $name is $got, not $want"
        tried=$((tried + 1))
    done
done <<<"$CASES"
echo "PASS: $tried recordings at the size asked for, or their own"
