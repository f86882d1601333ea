#!/usr/bin/env bash
# Memory that runs out while a video is recorded, under a limit on the
# address space (ulimit -v): whatever library ran out, and however it put
# it, the run ends with status 2 and one line saying "out of memory", the
# earlier file stays byte for byte, no temporary is left, and nothing of
# the libraries' own printing reaches the terminal. A sanitized build
# cannot run under such a limit (its shadow memory alone is terabytes of
# address space): there the test is skipped.
set -euo pipefail

BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")
source "$(dirname "$0")/output_checks.bash"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/codedemo-memory.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if nm "$BIN" 2>/dev/null | grep '__asan_init' >/dev/null; then
    echo "skip: a sanitized build cannot run under a limit on its address space"
    exit 77
fi

# Each case: the limit (MiB), the recording, what its one line says, and
# whether the recording may fit there (the address space a run takes grows
# with the processor count, by the C library's per-thread heaps): one that
# does is complete and says nothing. At these sizes the libraries fail each
# in their own way (libvpx's encoder, its frames or its threads; x264's
# frames, which it says itself).
CASES=$(
    cat <<'EOF2'
1024 | v.webm | cannot write v.webm: out of memory ( | may fit
1200 | v.webm | cannot write v.webm: out of memory ( | may fit
512  | v.webm | cannot write v.webm: out of memory ( | fails
512  | v.mp4  | cannot write v.mp4: out of memory (  | fails
EOF2
)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tried=0
while IFS='|' read -r limit recording message fits; do
    limit=${limit// /}
    recording=${recording// /}
    message=$(echo "$message" | sed 's/^ *//; s/ *$//')
    dir="$WORK/case"
    rm -rf "$dir"
    mkdir "$dir"
    head -c 3000 /dev/urandom >"$dir/$recording"
    cp "$dir/$recording" "$WORK/earlier"
    status=0
    (
        cd "$dir"
        ulimit -v $((limit * 1024))
        exec "$BIN" --headless --seed 3 --record "$recording"
    ) 2>"$WORK/stderr" || status=$?
    tried=$((tried + 1))
    what="$recording under $limit MiB"
    if [ "$status" -eq 0 ] && [[ "$fits" == *may* ]] && [ ! -s "$WORK/stderr" ] &&
        ! cmp -s "$WORK/earlier" "$dir/$recording"; then
        echo "$what: fits here, complete"
        continue
    fi
    [ "$status" -eq 2 ] || fail "$what: status $status, not 2: $(head -c 300 "$WORK/stderr")"
    [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "$what: not one line: $(head -c 600 "$WORK/stderr")"
    grep -q -F "codedemo: $message" "$WORK/stderr" || fail "$what: the message is $(cat "$WORK/stderr")"
    cmp -s "$WORK/earlier" "$dir/$recording" || fail "$what: the earlier $recording changed"
    check_no_leftovers "$dir" >"$WORK/left" || fail "$what: $(cat "$WORK/left")"
    echo "$what: status 2, $(cat "$WORK/stderr")"
done <<<"$CASES"
echo "PASS: $tried recordings running out of memory, each said as such with its earlier file kept"
