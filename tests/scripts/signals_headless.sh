#!/usr/bin/env bash
# SIGINT and SIGTERM during each stage of a headless run end it in that
# stage with status 130 and 143, and every output is complete: the trace
# ends with the status, each picture recorded so far is a frame and in the
# GIF, nothing temporary is left. The bound of a few seconds only tells an
# answered signal from an ignored one on a loaded machine.
#
# A headless run spends its real time writing its pictures, so the stage
# of the moment is known from the frames already written: the signal goes
# out as soon as a picture chosen in the middle of the stage is on disk
# (numbered from a first, output-free run of the same command). The
# closing holds one picture and then ends without any more real work, so
# it is left to the window test.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/output_checks.bash"

# A work cost gives the opening's countup pictures of its own.
RUN=(--headless --seed 5 --work-cost 20)
LIMIT_MS=5000

"$BIN" "${RUN[@]}" --trace "$WORK/reference.jsonl" || fail "the reference run failed"

# picture_in STAGE WHERE: the number of a picture of STAGE in the
# reference run: its "middle" one, or its "first" (for a stage of few
# pictures: the signal then lands while the rest are written).
picture_in() {
    awk -v want="$1" -v where="$2" '
        /"event":"stage"/ { stage = $0; sub(/.*"name":"/, "", stage); sub(/".*/, "", stage) }
        /"event":"picture"/ && stage == want {
            n = $0; sub(/.*"n":/, "", n); n += 0
            if (!first) first = n
            last = n
        }
        END {
            if (!first) exit 1
            print (where == "first" ? first : int((first + last) / 2))
        }' "$WORK/reference.jsonl"
}

signal_number() {
    case $1 in
        INT) echo 2 ;;
        TERM) echo 15 ;;
    esac
}

# interrupt NAME SIGNAL PICTURE: runs the demo with every output and sends
# SIGNAL once picture PICTURE is written. Writes "status stage ms" to
# NAME/result, or the problem to NAME/problem.
interrupt() {
    local dir="$WORK/$1" signal=$2 picture=$3
    mkdir -p "$dir"
    (cd "$dir" && exec "$BIN" "${RUN[@]}" "${LARGER[@]}" --trace trace.jsonl --frames frames \
        --record run.gif 2>stderr.txt) &
    local pid=$! frame
    # Frames are written into a hidden folder beside the target until the
    # run ends.
    frame="$dir/.frames.tmp-$pid/$(printf '%06d' "$picture").png"
    until [ -e "$frame" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the run ended before picture $picture" >"$dir/problem"
            return
        fi
        sleep 0.002
    done
    local sent ended status=0
    sent=$EPOCHREALTIME
    kill -s "$signal" "$pid"
    wait "$pid" || status=$?
    ended=$EPOCHREALTIME
    local ms
    ms=$(awk -v a="$sent" -v b="$ended" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
    echo "$status $(trace_last_stage "$dir/trace.jsonl") $ms" >"$dir/result"
    local problem
    problem=$(check_outputs "$dir" "$status") || echo "$problem" >"$dir/problem"
}

tried=0
# verify NAME SIGNAL STAGE: the case ended as it should. Returns 2 when all
# is well but the signal landed in another stage than meant.
verify() {
    local dir="$WORK/$1" signal=$2 stage=$3
    [ ! -s "$dir/problem" ] || fail "SIG$signal in the $stage: $(cat "$dir/problem")"
    local status landed ms
    read -r status landed ms <"$dir/result"
    local want=$((128 + $(signal_number "$signal")))
    [ "$status" -eq "$want" ] || fail "SIG$signal in the $stage: status $status, not $want"
    [ "$ms" -le "$LIMIT_MS" ] || fail "SIG$signal in the $stage: the run took $ms ms to end"
    [ ! -s "$dir/stderr.txt" ] || fail "SIG$signal in the $stage: $(head -3 "$dir/stderr.txt")"
    echo "SIG$signal in the $landed: status $status after $ms ms," \
        "$(trace_pictures "$dir/trace.jsonl") pictures, all outputs complete"
    [ "$landed" = "$stage" ] || return 2
}

for stage in opening show finale swarm; do
    where=middle
    attempts=4
    # The frames are written behind the run, a few dozen pictures at most:
    # the opening's pictures are large there, so that the run, held to the
    # writing's pace, is still in the opening once the middle one is out.
    LARGER=()
    RECORDED_SIZE=320x200
    if [ "$stage" = opening ]; then
        LARGER=(--record-size 1600x1200)
        RECORDED_SIZE=1600x1200
    fi
    # The title flash is a handful of pictures, some milliseconds of real
    # time, less than the signal may take to follow the frame it waits for.
    # The aim sweeps back from its first picture into the show's last ones,
    # and as many attempts are allowed as that takes on a busy machine.
    if [ "$stage" = finale ]; then
        where=first
        attempts=40
    fi
    first=$(picture_in "$stage" "$where") || fail "no pictures of the $stage in the reference run"
    for signal in INT TERM; do
        # Every attempt is checked in full; those that land next door are
        # tried again.
        for attempt in $(seq "$attempts"); do
            picture=$first
            [ "$stage" = finale ] && picture=$((first - (attempt - 1) % 8))
            rm -rf "$WORK/$stage-$signal"
            interrupt "$stage-$signal" "$signal" "$picture"
            tried=$((tried + 1))
            landed=0
            verify "$stage-$signal" "$signal" "$stage" || landed=$?
            [ "$landed" -eq 0 ] && break
            [ "$attempt" -lt "$attempts" ] ||
                fail "SIG$signal never landed in the $stage in $attempt attempts"
        done
    done
done
echo "PASS: $tried interruptions, each ended in time with its status and nothing lost"
