#!/usr/bin/env bash
# Nothing lost, no failure reported as success: each fault below is tried
# in a folder that holds a user's earlier results (a GIF, a trace and a
# frames folder of an earlier run). Each case states the status and the
# message it must give (one line on standard error, or none), which earlier
# results must stay byte for byte, and no temporary may be left anywhere.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/output_checks.bash"

RUN="--headless --seed 3"
# Names of 251 to 255 characters: with a temporary's additions they would
# pass the file system's limit of 255.
long() { printf "$1%.0s" $(seq "$2"); }
LONG_GIF=$(long g 247).gif
LONG_TRACE=$(long t 250).json
LONG_FRAMES=$(long f 255)

# The earlier results: a.gif, v.mp4, v.webm, t.json and fr/ with an
# earlier run's frames.
earlier_results() {
    head -c 3000 /dev/urandom >a.gif
    head -c 3000 /dev/urandom >v.mp4
    head -c 3000 /dev/urandom >v.webm
    printf '{"earlier":true}\n' >t.json
    mkdir fr
    for n in 1 2 3 4 5 6 7 8 9; do printf 'earlier frame %d' "$n" >"fr/00000$n.png"; done
    printf 'ffconcat version 1.0\nfile 000001.png\n' >fr/frames.ffconcat
}

# run_mid SIGNAL ARGS...: starts the demo with ARGS, sends SIGNAL once
# its 60th picture is on disk (in the frames folder's hidden temporary),
# and returns its status.
run_mid() {
    local signal=$1
    shift
    if [ "$signal" = HUP ] && (($(grep SigIgn /proc/$$/status | cut -f2 | sed 's/^/0x/') & 1)); then
        echo "skip: SIGHUP is ignored here (nohup), and a run rightly outlives it" >&3
        return 129
    fi
    "$BIN" "$@" &
    local pid=$!
    until [ -e ".fr.tmp-$pid/000060.png" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    kill -s "$signal" "$pid" 2>/dev/null || true
    local status=0
    # (bash's own note of a killed job is no message of the program's)
    { wait "$pid"; } 2>/dev/null || status=$?
    return "$status"
}

# run_blocked SIGNAL ARGS...: the same once the demo has waited a moment
# (for a pipe's reader that never comes).
run_blocked() {
    local signal=$1
    shift
    "$BIN" "$@" &
    local pid=$!
    sleep 0.3
    kill -s "$signal" "$pid"
    local status=0
    wait "$pid" || status=$?
    return "$status"
}

# alone_with_module: the program copied into the case's folder, beside the
# libcodedemo_video.so the case put there, records a video; the copy and
# that module are removed after. Bounded in time: a module's place that
# holds the loader (a named pipe) would otherwise hang the suite.
alone_with_module() {
    cp "$BIN" alone
    local s=0
    timeout -s KILL 20 ./alone $RUN --trace t.json --record v.mp4 || s=$?
    rm -rf alone libcodedemo_video.so
    return "$s"
}

# interrupted_twice ARGS...: as run_mid INT, and once the frames are
# complete (renamed into place, before the videos are finished) a second
# SIGINT, which must end the run at once, bounded loosely: an ignored one
# lets the finishing go on for seconds.
interrupted_twice() {
    "$BIN" "$@" &
    local pid=$!
    until [ -e ".fr.tmp-$pid/000060.png" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    kill -INT "$pid" 2>/dev/null || true
    until [ ! -e ".fr.tmp-$pid" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    sleep 0.1
    kill -INT "$pid" 2>/dev/null || true
    local start status=0
    start=$(date +%s%N)
    { wait "$pid"; } 2>/dev/null || status=$?
    local took=$((($(date +%s%N) - start) / 1000000))
    [ "$took" -lt 1500 ] || { echo "ended $took ms after the second signal" >&2; return 98; }
    return "$status"
}

# on_terminal ARGS...: as run_mid INT, with standard error a terminal;
# what the terminal showed, the progress line aside, goes to standard error.
on_terminal() {
    local status=0 quoted
    quoted=$(printf ' %q' "$BIN" "$@")
    script -qec "bash -c 'echo \$\$ >pid; exec $quoted'" /dev/null >terminal.out &
    local script=$!
    until [ -s pid ]; do sleep 0.005; done
    local pid
    pid=$(cat pid)
    until [ -e ".fr.tmp-$pid/000060.png" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    kill -INT "$pid" 2>/dev/null || true
    wait "$script" || status=$?
    tr '\r' '\n' <terminal.out | grep -av '^codedemo: render' | grep -av '^$' >&2 || true
    rm pid terminal.out
    return "$status"
}

# Status | message fragment, one for each line (several divided by ";;";
# "-": no message at all) | the earlier results
# that stay ("complete": the run's own t.json, fr and a.gif are complete up
# to its end) | the command, run by bash in the case's folder. An output that
# fails takes no other down with it: those are completed as the run ends.
CASES=$(
    cat <<'EOF'
2   | cannot write /dev/full: No space left on device   | t.json fr  | $BIN $RUN --trace /dev/full --record a.gif
2   | cannot write /dev/full: No space left on device   | a.gif fr   | $BIN $RUN --trace t.json --record /dev/full
2   | cannot write standard output: No space left on device | a.gif t.json fr | $BIN $RUN --trace - >/dev/full
2   | cannot write standard output: Bad file descriptor | a.gif t.json fr | $BIN $RUN --trace - --record a.gif --frames fr >&-
141 | -                                                 | t.json     | $BIN $RUN --trace - --record a.gif --frames fr | head -1 >/dev/null; exit ${PIPESTATUS[0]}
141 | -                                                 | t.json     | $BIN $RUN --record /dev/stdout --frames fr | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}
2   | cannot write a.gif: File too large                | a.gif      | ulimit -f 20; exec $BIN $RUN --record a.gif --trace t.json
2   | cannot write fr/000001.png: File too large        | fr         | ulimit -f 1; exec $BIN $RUN --frames fr
2   | cannot write v.mp4: File too large                | a.gif v.mp4 t.json fr | ulimit -f 20; exec $BIN $RUN --record v.mp4
2   | cannot write v.mp4: File too large                | a.gif v.mp4 fr | ulimit -f 200; $BIN $RUN --record v.mp4 --trace t.json; s=$?; check_trace t.json 2 >&2 || exit 99; exit $s
2   | cannot write v.mp4: File too large ;; cannot write v.mkv: File too large | a.gif v.mp4 t.json fr | ulimit -f 200; $BIN $RUN --record v.mp4 --record v.mkv; s=$?; [ ! -e v.mkv ] || exit 99; exit $s
2   | cannot write v.mp4: File too large                | a.gif v.mp4 fr | ulimit -f 20; exec $BIN $RUN --trace t.json --record v.mp4
2   | cannot write v.mp4: no video encoder:             | a.gif v.mp4 t.json fr | cp "$BIN" alone; ./alone $RUN --trace t.json --record v.mp4; s=$?; rm alone; exit $s
2   | libcodedemo_video.so, which is damaged (cut short) |  a.gif v.mp4 t.json fr | cp "$BIN" alone; head -c 100000 "$(dirname "$BIN")/libcodedemo_video.so" >libcodedemo_video.so; ./alone $RUN --trace t.json --record v.mp4; s=$?; rm alone libcodedemo_video.so; exit $s
2   | libcodedemo_video.so, which is a named pipe, not a library | a.gif v.mp4 t.json fr | mkfifo libcodedemo_video.so; alone_with_module
2   | libcodedemo_video.so, which is a folder, not a library | a.gif v.mp4 t.json fr | mkdir libcodedemo_video.so; alone_with_module
2   | libcodedemo_video.so, which is a device, not a library | a.gif v.mp4 t.json fr | ln -s /dev/zero libcodedemo_video.so; alone_with_module
2   | libcodedemo_video.so, which is a symbolic link in a loop | a.gif v.mp4 t.json fr | ln -s libcodedemo_video.so libcodedemo_video.so; alone_with_module
2   | libcodedemo_video.so, which is a symbolic link to gone.so, which does not exist | a.gif v.mp4 t.json fr | ln -s gone.so libcodedemo_video.so; alone_with_module
2   | libcodedemo_video.so, which is libz.so.1, another library | a.gif v.mp4 t.json fr | cp "$(ldconfig -p | awk '$1 == "libz.so.1" { print $NF; exit }')" libcodedemo_video.so; alone_with_module
2   | cannot write full.webm: No space left on device   | a.gif fr   | ln -s /dev/full full.webm; $BIN $RUN --trace t.json --record full.webm; s=$?; rm full.webm; exit $s
2   | cannot write v.webm: File too large               | a.gif v.webm t.json fr | ulimit -f 200; at_once "$WHOLE_WEBM" $BIN $RUN --record v.webm
2   | --trace a.gif and --record ./a.gif name the same file | a.gif t.json fr | $BIN $RUN --trace a.gif --record ./a.gif
2   | --trace fr/frames.ffconcat lies inside the folder of --frames fr | a.gif t.json fr | $BIN $RUN --frames fr --trace fr/frames.ffconcat
2   | --trace fr/../a.gif and --record a.gif name the same file | a.gif t.json fr | $BIN $RUN --trace fr/../a.gif --record a.gif
2   | --trace - and --record /dev/stdout name the same file | a.gif t.json fr | $BIN $RUN --trace - --record /dev/stdout
2   | --trace - and --record a.gif name the same file   | a.gif t.json fr | $BIN $RUN --trace - --record a.gif >>a.gif
2   | --record link.gif lies inside the folder of --frames fr | a.gif t.json fr | ln -s fr/000001.png link.gif; $BIN $RUN --record link.gif --frames fr
2   | cannot write fr: it holds notes.txt, which is not a frame of a run | a.gif t.json fr | echo mine >fr/notes.txt; $BIN $RUN --frames fr; s=$?; [ "$(cat fr/notes.txt)" = mine ] && rm fr/notes.txt && exit $s
2   | cannot write fr: it holds sub, which is not a frame of a run | a.gif t.json fr | mkdir fr/sub; $BIN $RUN --frames fr; s=$?; rmdir fr/sub && exit $s
0   | -                                                 | a.gif t.json fr | $BIN $RUN --record "$LONG_GIF" --frames "$LONG_FRAMES" --trace "$LONG_TRACE" && check_outputs_of "$LONG_TRACE" "$LONG_FRAMES" "$LONG_GIF"
0   | -                                                 | a.gif      | $BIN $RUN --frames fr --trace t.json
130 | -                                                 | complete   | run_mid INT $RUN --trace t.json --frames fr --record a.gif
143 | -                                                 | complete   | run_mid TERM $RUN --trace t.json --frames fr --record a.gif
129 | -                                                 | complete   | run_mid HUP $RUN --trace t.json --frames fr --record a.gif
141 | -                                                 | complete   | run_mid PIPE $RUN --trace t.json --frames fr --record a.gif
130 | -                                                 | complete   | run_mid INT $RUN --trace t.json --frames fr --record a.gif --record v.mp4 --record v.webm --record v.mkv; s=$?; check_videos >&2; exit $s
130 | -                                                 | a.gif v.mp4 t.json | head -c 3000 /dev/urandom >v.webm; cp v.webm earlier.webm; interrupted_twice $RUN --trace t.json --frames fr --record v.webm; s=$?; cmp -s v.webm earlier.webm || exit 99; rm v.webm earlier.webm; exit $s
130 | codedemo: finishing v.webm…                       | complete   | on_terminal $RUN --trace t.json --frames fr --record a.gif --record v.webm; s=$?; check_video v.webm t.json 1600 1200 >&2 && rm v.webm; exit $s
137 | -                                                 | a.gif t.json fr | run_mid KILL $RUN --trace t.json --frames fr --record a.gif
143 | -                                                 | a.gif t.json fr | mkfifo pipe.gif; run_blocked TERM $RUN --trace t.json --frames fr --record pipe.gif; status=$?; rm pipe.gif; exit $status
EOF
)

failures=0
tried=0

# The first thing wrong with how the case ended, or nothing.
problem() {
    local status=$1 expected=$2 fragment=$3 kept=$4
    local lines message
    lines=$(wc -l <stderr.out)
    message=$(head -1 stderr.out)
    if [ "$status" -ne "$expected" ]; then
        echo "exit status $status, not $expected: $(head -c 300 stderr.out)"
        return
    fi
    if [ "$fragment" = "-" ]; then
        [ "$lines" -eq 0 ] || { echo "a message where none was due: $(head -c 300 stderr.out)"; return; }
    else
        # One line for each fragment, in their order.
        local parts=() line=0 part
        IFS=';' read -r -a parts <<<"${fragment//;;/;}"
        if [ "$lines" -ne "${#parts[@]}" ]; then
            echo "$lines lines on standard error, not ${#parts[@]}: $(head -c 300 stderr.out)"
            return
        fi
        for part in "${parts[@]}"; do
            part=$(echo "$part" | sed 's/^ *//; s/ *$//')
            line=$((line + 1))
            message=$(sed -n "${line}p" stderr.out)
            [[ "$message" == *"$part"* ]] || { echo "line $line does not say '$part': $message"; return; }
        done
    fi
    local item
    for item in $kept; do
        [ "$item" = complete ] && continue
        diff -r "../earlier/$item" "$item" >/dev/null 2>&1 || { echo "the earlier $item changed"; return; }
    done
    if [ "$expected" -eq 137 ]; then
        # Killed outright: the files had no name yet, and the frames'
        # temporary folder is all there is left, hidden beside the target.
        local left
        left=$(find . -name '.*' ! -name . ! -regex '\./\.fr\.tmp-[0-9]+' | head -5)
        [ -z "$left" ] || { echo "files left behind: $left"; return; }
    else
        check_no_leftovers . || return
    fi
    if [ "$kept" = complete ]; then
        # An interrupted run still completes every output up to that moment.
        check_outputs_of t.json fr a.gif "$expected" || return
    fi
}

# check_outputs_of TRACE FRAMES GIF [STATUS]: the three outputs of one run
# are complete and agree.
check_outputs_of() {
    check_trace "$1" "${4:-0}" || return 1
    local end pictures
    end=$(trace_end_time "$1")
    pictures=$(trace_pictures "$1")
    check_frames "$2" "$pictures" "$end" || return 1
    check_gif "$3" "$end"
}

# The videos of an interrupted run in the case's folder: complete and
# playable up to the interruption, as the trace and the frames are.
check_videos() {
    check_video v.mp4 t.json 1600 1200 && check_video v.webm t.json 1600 1200 &&
        check_video v.mkv t.json 320 200 fr && rm v.mp4 v.webm v.mkv
}

exec 3>&1
# How long the whole WebM takes here, for the faults that must end it sooner.
mkdir "$WORK/whole"
WHOLE_WEBM=$(cd "$WORK/whole" && seconds_of "$BIN" $RUN --record whole.webm)
rm -rf "$WORK/whole"
mkdir "$WORK/earlier"
(cd "$WORK/earlier" && earlier_results)
while IFS='|' read -r expected fragment kept command; do
    expected=${expected// /}
    fragment=$(echo "$fragment" | sed 's/^ *//; s/ *$//')
    dir="$WORK/case"
    rm -rf "$dir"
    mkdir "$dir"
    cp -a "$WORK/earlier/." "$dir/"
    status=0
    (
        cd "$dir"
        eval "$command"
    ) >"$dir/stdout.out" 2>"$dir/stderr.out" || status=$?
    tried=$((tried + 1))
    wrong=$(cd "$dir" && problem "$status" "$expected" "$fragment" "$kept") || true
    if [ -n "$wrong" ]; then
        echo "FAIL: $command: $wrong" >&2
        failures=$((failures + 1))
    fi
done <<<"$CASES"

if [ "$failures" -gt 0 ]; then
    echo "$failures of $tried output faults did not end as they should" >&2
    exit 1
fi
echo "PASS: $tried output faults, each with its status and message, earlier results kept, no temporary left"
