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

# check_frames DIR PICTURES END_T: DIR/000001.png ... one per picture, all
# whole PNGs of 320x200, and a concat list naming them in order whose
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
        if [ "$(echo "$shapes" | wc -l)" -ne 1 ] || [[ "$shapes" != *" $pictures PNG 320x200" ]]; then
            echo "frames that are not whole 320x200 PNGs: $shapes"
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
# frame on a 320x200 screen, and the delays add up to the run's length
# (to the GIF's hundredths).
check_gif() {
    local gif=$1 end=$2
    [ -s "$gif" ] || { echo "no GIF at $gif"; return 1; }
    [ "$(tail -c 1 "$gif" | od -An -tx1 | tr -d ' ')" = "3b" ] || { echo "the GIF has no trailer"; return 1; }
    local frames
    frames=$(identify -regard-warnings -format '%T %W %H\n' "$gif" 2>&1) || { echo "the GIF does not decode: $frames"; return 1; }
    echo "$frames" | awk -v end="$end" '
        NF != 3 || $2 != 320 || $3 != 200 { print "a GIF frame that is not on a 320x200 screen: " $0; exit 1 }
        { total += $1 }
        END { if (total < end * 100 - 2 || total > end * 100 + 2) { print "GIF delays add up to " total " cs, the run lasted " end " s"; exit 1 } }'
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
