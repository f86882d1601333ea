#!/usr/bin/env bash
# A disk that fills up during the run: on a small tmpfs holding a user's
# earlier results, each output that runs out of space ends the run with
# status 2 and one line naming it with the system's reason, its earlier
# result stays byte for byte, and no temporary is left. Mounting needs root
# (and a system that lets it mount); elsewhere the test is skipped.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/output_checks.bash"
DISK="$WORK/disk"
mkdir "$DISK"
# Out of the disk first: a mount the test stands in cannot be taken away.
at_exit() { cd / && umount "$DISK" 2>/dev/null; }

[ "$(id -u)" -eq 0 ] || skip "a small tmpfs can only be mounted by root"
mount -t tmpfs -o size=512k tmpfs "$DISK" 2>/dev/null || skip "this system does not let root mount a tmpfs"

# Each case: the space to leave free (KiB), the expected message, the
# earlier result that must stay, the options. A video ends at once, in
# well under the time of its whole encode.
CASES=$(
    cat <<'EOF'
400 | cannot write a.gif: No space left on device          | a.gif  | --record a.gif
400 | cannot write v.webm: No space left on device         | v.webm | --record v.webm
400 | cannot write v.mp4: No space left on device          | v.mp4  | --record v.mp4
400 | cannot write fr/0000                                 | fr     | --frames fr
16  | cannot write t.json: No space left on device         | t.json | --trace t.json
EOF
)

mkdir "$WORK/whole"
WHOLE_WEBM=$(cd "$WORK/whole" && seconds_of "$BIN" --headless --seed 3 --record whole.webm)
rm -rf "$WORK/whole"

tried=0
while IFS='|' read -r free message kept options; do
    free=${free// /}
    message=$(echo "$message" | sed 's/^ *//; s/ *$//')
    kept=${kept// /}
    find "$DISK" -mindepth 1 -delete
    cd "$DISK"
    head -c 3000 /dev/urandom >a.gif
    head -c 3000 /dev/urandom >v.webm
    head -c 3000 /dev/urandom >v.mp4
    printf '{"earlier":true}\n' >t.json
    mkdir fr
    for n in 1 2 3; do printf 'earlier frame %d' "$n" >"fr/00000$n.png"; done
    printf 'ffconcat version 1.0\nfile 000001.png\n' >fr/frames.ffconcat
    cp -a "$DISK/$kept" "$WORK/kept"
    # The rest of the disk is taken by a filler.
    avail=$(df -k --output=avail . | tail -1)
    if [ "$avail" -gt "$free" ]; then
        head -c $(((avail - free) * 1024)) /dev/zero >filler 2>/dev/null || true
    fi
    status=0
    # shellcheck disable=SC2086  # the options are words
    at_once "$WHOLE_WEBM" "$BIN" --headless --seed 3 $options 2>"$WORK/stderr" || status=$?
    cd "$WORK"
    tried=$((tried + 1))
    what="$options with ${free} KiB free"
    [ "$status" -eq 2 ] || fail "$what: status $status, not 2"
    [ "$(wc -l <stderr)" -eq 1 ] || fail "$what: not one line: $(head -c 300 stderr)"
    grep -q -F "codedemo: $message" stderr || fail "$what: the message is $(cat stderr)"
    diff -r "$WORK/kept" "$DISK/$kept" >/dev/null || fail "$what: the earlier $kept changed"
    check_no_leftovers "$DISK" >"$WORK/left" || fail "$what: $(cat "$WORK/left")"
    rm -rf "$WORK/kept"
    echo "$what: status 2, $(cat stderr)"
done <<<"$CASES"
echo "PASS: $tried outputs running out of space, each reported with its earlier result kept"
