# What every run leaves behind, checked the same way after a normal end and
# after an interruption: a trace that ends with the run's status, one PNG
# per picture with a concat list whose durations add up to the run, a GIF
# that decodes to the end and lasts as long, and no temporary file. Sourced,
# not run; each check prints what is wrong and returns non-zero.

# The trace's "t" of its end line.
trace_end_time() {
    tail -1 "$1" | sed -n 's/^{"t":\([0-9.]*\),"event":"end".*/\1/p'
}

# The name of the last stage the trace entered.
trace_last_stage() {
    grep '"event":"stage"' "$1" | tail -1 | sed 's/.*"name":"\([a-z]*\)".*/\1/'
}

trace_pictures() {
    grep -c '"event":"picture"' "$1" || true
}

# check_trace FILE STATUS: complete JSON lines, pictures numbered 1, 2, ...
# in order, the stages in the run's order, and an end line with the status
# as the very last line.
check_trace() {
    local trace=$1 status=$2
    [ -s "$trace" ] || { echo "no trace at $trace"; return 1; }
    local bad
    bad=$(grep -v -c -E '^\{"t":[0-9]+\.[0-9]{6},"event":"[a-z]+"(,"[a-z_]+":("[a-z]+"|-?[0-9.]+))*\}$' "$trace" || true)
    [ "$bad" -eq 0 ] || { echo "$bad malformed lines in the trace"; return 1; }
    tail -1 "$trace" | grep -q "\"event\":\"end\",\"status\":$status}\$" ||
        { echo "the trace ends with $(tail -1 "$trace"), not an end with status $status"; return 1; }
    [ "$(grep -c '"event":"end"' "$trace")" -eq 1 ] || { echo "more than one end line"; return 1; }
    awk -F'"n":' '/"event":"picture"/ { n = $2 + 0; if (n != ++want) { print "picture " n " where " want " was due"; exit 1 } }' \
        "$trace" || return 1
    local stages
    stages=$(grep '"event":"stage"' "$trace" | sed 's/.*"name":"\([a-z]*\)".*/\1/' | tr '\n' ' ')
    [[ "opening show finale swarm closing " == "$stages"* ]] ||
        { echo "stages out of order: $stages"; return 1; }
}

# The size of the frames and the GIF's screen, unless a test records at
# another (--record-size).
RECORDED_SIZE=${RECORDED_SIZE:-320x200}

# check_frames DIR PICTURES END_T: DIR/000001.png ... one per picture, all
# whole PNGs of RECORDED_SIZE, and a concat list naming them in order whose
# durations add up to the run's length.
check_frames() {
    local dir=$1 pictures=$2 end=$3
    local list="$dir/frames.ffconcat"
    [ -s "$list" ] || { echo "no $list"; return 1; }
    local files
    files=$(find "$dir" -maxdepth 1 -name '[0-9]*.png' | wc -l)
    [ "$files" -eq "$pictures" ] || { echo "$files PNG files for $pictures pictures"; return 1; }
    if [ "$pictures" -gt 0 ]; then
        local shapes
        shapes=$(identify -regard-warnings -format '%m %wx%h\n' "$dir"/[0-9]*.png 2>&1 | sort | uniq -c)
        if [ "$(echo "$shapes" | wc -l)" -ne 1 ] || [[ "$shapes" != *" $pictures PNG $RECORDED_SIZE" ]]; then
            echo "frames that are not whole $RECORDED_SIZE PNGs: $shapes"
            return 1
        fi
    fi
    head -1 "$list" | grep -q '^ffconcat version 1.0$' || { echo "the concat list has no header"; return 1; }
    awk -v n="$pictures" -v end="$end" '
        /^file / { f = $2; gsub("\047", "", f); if (++files <= n && f != sprintf("%06d.png", files)) bad = f }
        /^duration / { total += $2; durations++ }
        END {
            if (bad != "") { print "the concat list names " bad " out of order"; exit 1 }
            if (durations != n) { print durations " durations for " n " pictures"; exit 1 }
            if (total < end - 0.01 || total > end + 0.01) { print "durations add up to " total " s, the run lasted " end " s"; exit 1 }
        }' "$list"
}

# check_gif FILE END_T: decodes without a warning to its trailer, every
# frame on a screen of RECORDED_SIZE, and the delays add up to the run's length
# (to the GIF's hundredths).
check_gif() {
    local gif=$1 end=$2
    [ -s "$gif" ] || { echo "no GIF at $gif"; return 1; }
    [ "$(tail -c 1 "$gif" | od -An -tx1 | tr -d ' ')" = "3b" ] || { echo "the GIF has no trailer"; return 1; }
    local frames
    frames=$(identify -regard-warnings -format '%T %W %H\n' "$gif" 2>&1) || { echo "the GIF does not decode: $frames"; return 1; }
    echo "$frames" | awk -v end="$end" -v w="${RECORDED_SIZE%x*}" -v h="${RECORDED_SIZE#*x}" '
        NF != 3 || $2 != w || $3 != h { print "a GIF frame that is not on a " w "x" h " screen: " $0; exit 1 }
        { total += $1 }
        END { if (total < end * 100 - 2 || total > end * 100 + 2) { print "GIF delays add up to " total " cs, the run lasted " end " s"; exit 1 } }'
}

# check_video FILE TRACE WIDTH HEIGHT [FRAMES]: ffprobe reads the stream
# at WIDTH x HEIGHT shown at 4:3 and decodes every frame without an error:
# one frame per picture of the trace, each starting at its picture's time
# (to WebM's milliseconds), the file lasting to the run's end (to the
# refresh, and at least one refresh after the last picture). With FRAMES, a lossless video's frames are the PNG frames'
# pixels exactly.
check_video() {
    local video=$1 trace=$2 width=$3 height=$4 frames=${5:-}
    [ -s "$video" ] || { echo "no video at $video"; return 1; }
    local shape
    shape=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,display_aspect_ratio \
        -of csv=p=0 "$video" 2>&1) || { echo "ffprobe cannot read $video: $shape"; return 1; }
    [ "$shape" = "$width,$height,4:3" ] || { echo "$video is $shape, not $width,$height,4:3"; return 1; }
    local times rate
    times=$(ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time \
        -of default=nw=1:nk=1 "$video" 2>&1) || { echo "$video does not decode: $times"; return 1; }
    grep -qv '^[0-9.]*$' <<<"$times" && { echo "$video decodes with errors: $(grep -v '^[0-9.]*$' <<<"$times" | head -3)"; return 1; }
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$video")
    local duration end
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
    end=$(trace_end_time "$trace")
    # Each picture from the tick of the rate nearest its refresh (the first
    # from 0) to the end's tick. MP4 and WebM hold a frame for every tick;
    # Matroska one for each picture, for as long as it stands.
    awk -v d="$duration" -v end="$end" -v name="$video" -v rate="${rate%/1}" -v every="${video##*.}" '
        function tick(refresh,    s, q, r) {
            s = refresh * rate; q = int(s / 70); r = 2 * (s - 70 * q)
            return (r > 70 || (r == 70 && q % 2 == 1)) ? q + 1 : q
        }
        NR == FNR { if (/"event":"picture"/) { t = $0; sub(/.*"t":/, "", t); at[++n] = n == 1 ? 0 : tick(int(t * 70 + 0.5)) }; next }
        { got[++m] = $1 }
        END {
            e = int(end * rate + 0.5)
            if (e < at[n] + 1) e = at[n] + 1
            if (every == "mkv") { for (i = 1; i <= n; i++) want[i] = at[i]; k = n }
            else for (k = 0; k < e; k++) want[k + 1] = k
            if (m != k) { print name " holds " m " frames, not " k; exit 1 }
            for (i = 1; i <= k; i++)
                if (got[i] * rate - want[i] > 0.04 || want[i] - got[i] * rate > 0.04) {
                    print name ": frame " i " starts at " got[i] " s, not at tick " want[i] " of " rate; exit 1
                }
            if (d * rate - e > 0.07 || e - d * rate > 0.07) { print name " lasts " d " s, the run " e / rate " s"; exit 1 }
        }' "$trace" - <<<"$times" || return 1
    [ -n "$frames" ] || return 0
    # The pixels, picture by picture (the last picture's repeat at the end
    # aside).
    local decoded shown
    decoded=$(ffmpeg -nostdin -v error -i "$video" -fps_mode passthrough -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }' | uniq)
    shown=$(ffmpeg -nostdin -v error -i "$frames/%06d.png" -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }' | uniq)
    [ "$decoded" = "$shown" ] || { echo "$video's pixels are not the PNG frames'"; return 1; }
}

# check_no_leftovers DIR...: no temporary or probe file anywhere under them.
check_no_leftovers() {
    local left
    left=$(find "$@" -name '.*' ! -name '.' ! -name '..' 2>/dev/null | head -5)
    [ -z "$left" ] || { echo "files left behind: $left"; return 1; }
}

# check_outputs DIR STATUS: a run in DIR with --trace DIR/trace.jsonl
# --frames DIR/frames --record DIR/run.gif ended with STATUS; everything it
# wrote is complete and agrees.
check_outputs() {
    local dir=$1 status=$2
    check_trace "$dir/trace.jsonl" "$status" || return 1
    local end pictures
    end=$(trace_end_time "$dir/trace.jsonl")
    pictures=$(trace_pictures "$dir/trace.jsonl")
    check_frames "$dir/frames" "$pictures" "$end" || return 1
    check_gif "$dir/run.gif" "$end" || return 1
    check_no_leftovers "$dir"
}

# row_dips IMAGE: how many rows are darker than the rows on both sides of
# them (each row averaged over its width): the scanlines' gaps of the look.
row_dips() {
    convert "$1" -colorspace Gray -scale "1x$(identify -format %h "$1")!" -depth 16 txt:- |
        awk -F'[(,)]' '/^0,/ { v[n++] = $4 } END {
            for (i = 1; i < n - 1; ++i) if (v[i] < v[i - 1] && v[i] < v[i + 1]) ++dips
            print dips + 0 }'
}

# seconds_of COMMAND...: runs it, its output thrown away, and prints how
# many seconds of wall time it took.
seconds_of() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}

# at_once WHOLE COMMAND...: runs a recording whose file cannot take it all,
# and says so on standard error (status 99) when it took more than a
# quarter of WHOLE, the seconds the whole recording takes: its encoders stop
# when the file fails, rather than encoding on towards the end first (which
# takes half of WHOLE and more).
at_once() {
    local whole=$1 start=$EPOCHREALTIME status=0
    shift
    "$@" || status=$?
    local took
    took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if awk -v t="$took" -v w="$whole" 'BEGIN { exit !(t > w / 4) }'; then
        echo "took $took s, as good as the whole recording's $whole s" >&2
        return 99
    fi
    return "$status"
}
