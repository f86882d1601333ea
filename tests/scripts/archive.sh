#!/usr/bin/env bash
# The Matroska recording as archives keep it, measured with tools that no
# one here wrote: every FFV1 packet a key frame lasting until the next one
# starts (ffprobe), the native codec ID (mkvmerge), FFV1 version 3 with
# slice CRCs (mediainfo), MediaConch's checks passed, and the --checksums
# file the same as FFmpeg's framemd5 of the decoded file. At the default
# size and rate, and at an odd size and another rate.
set -euo pipefail

BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/codedemo-archive.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in ffprobe ffmpeg mkvmerge mediainfo mediaconch; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup test)"; exit 77; }
done

# Extra options | the rate
CASES=$(
    cat <<'EOF_CASES'
                                          | 70
--record-size 333x201 --record-rate 24    | 24
EOF_CASES
)

tried=0
while IFS="|" read -r options rate <&3; do
    rate=${rate// /}
    rm -f a.mkv a.mkv.framemd5
    # shellcheck disable=SC2086
    "$BIN" --headless --seed 3 --keys 12 $options --record a.mkv --checksums ||
        fail "$options: status $?"
    what="a.mkv ($options)"

    # Each packet a key frame whose end is the next one's start, the last's
    # the file's end; no picture stored twice in a row.
    ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration,flags \
        -of csv=p=0 a.mkv >packets
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 a.mkv)
    awk -F, -v d="$duration" -v name="$what" '
        $3 !~ /^K/ { print name ": packet " NR " is no key frame"; bad = 1; exit }
        NR > 1 && $1 != end { print name ": packet " NR " starts at " $1 ", the one before ended at " end; bad = 1; exit }
        { end = $1 + $2; n = NR }
        END {
            if (bad) exit 1
            if (n < 100) { print name " holds " n " packets"; exit 1 }
            if (end != int(d * 1000 + 0.5)) { print name " ends its last packet at " end " ms, the file at " d " s"; exit 1 }
        }' packets || fail "the packets above"
    ffmpeg -v error -i a.mkv -f framemd5 - | grep -v '^#' | cut -d, -f6 >decoded
    [ "$(uniq decoded | wc -l)" -eq "$(wc -l <decoded)" ] || fail "$what stores a picture twice in a row"

    id=$(mkvmerge -J a.mkv | python3 -c 'import json, sys; print(json.load(sys.stdin)["tracks"][0]["properties"]["codec_id"])')
    [ "$id" = V_FFV1 ] || fail "$what has the codec ID $id"
    info=$(mediainfo --Details=0 a.mkv)
    grep -Eq '^Format version +: Version 3' <<<"$(grep -A3 '^Format  *: FFV1' <<<"$info")" ||
        fail "$what is not FFV1 version 3: $(grep -i version <<<"$info")"
    grep -Eq '^ErrorDetectionType +: Per slice' <<<"$info" || fail "$what has no slice CRCs"
    grep -Eq '^Format settings, GOP +: N=1$' <<<"$info" || fail "$what has a GOP of more than one"
    conch=$(mediaconch a.mkv)
    [[ "$conch" == "pass! a.mkv"* ]] || fail "MediaConch: $conch"

    # The checksums: one for each frame, as FFmpeg decodes it, with the
    # frame's time and its picture's length in ticks of the rate.
    grep -v '^#' a.mkv.framemd5 | cut -d, -f6 | diff -q - decoded >/dev/null ||
        fail "$what.framemd5 differs from FFmpeg's framemd5 of the file"
    grep -q "^#tb 0: 1/$rate\$" a.mkv.framemd5 || fail "$what.framemd5 is not in ticks of $rate"
    awk -F, -v rate="$rate" '
        NR == FNR { start[FNR] = $1; length_[FNR] = $2; next }
        /^#/ { next }
        { k++; if ($3 * 1000 / rate - start[k] > 1 || start[k] - $3 * 1000 / rate > 1 || ($4 * 1000 / rate - length_[k]) ^ 2 > 4) { print "checksum line " k " says " $3 ", " $4 "; the packet " start[k] ", " length_[k] " ms"; exit 1 } }
    ' packets a.mkv.framemd5 || fail "$what.framemd5 times"
    tried=$((tried + 1))
done 3<<<"$CASES"

# Checksums are for the archive alone, and a file they would replace is
# named before anything runs.
message=$("$BIN" --headless --record a.mp4 --checksums 2>&1) && fail "--checksums without .mkv ran"
[ "$message" = "codedemo: --checksums needs an archive --record (.mkv) (see --help)" ] ||
    fail "without .mkv: $message"
message=$("$BIN" --headless --record b.mkv --checksums --trace b.mkv.framemd5 2>&1) &&
    fail "--checksums over the trace ran"
[[ "$message" == *"b.mkv.framemd5 name the same file"* ]] || fail "over the trace: $message"
[ ! -e b.mkv ] || fail "a refused run wrote b.mkv"

echo "PASS: $tried Matroska recordings as archives keep them, their checksums FFmpeg's"
