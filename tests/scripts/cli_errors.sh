#!/usr/bin/env bash
# Every bad command line is refused before anything runs or is written: exit
# status 2, one short line on standard error that names what is wrong,
# nothing on standard output, and the working folder exactly as it was (no
# output, no folder, no temporary file).
source "$(dirname "$0")/common.bash"

# What a refused line must never create: given in many cases beside the
# bad part, so that an accepted or half-checked line shows up as a file.
# shellcheck disable=SC2034  # used by the cases, through eval
OUT="--trace t.jsonl --record r.gif --frames f"

# Expected fragment of the message | the arguments (shell words, so that ""
# passes an empty value). The working folder holds a-file and a-folder/.
CASES=$(
    cat <<'EOF'
--bogus                              | --bogus
-x                                   | -x
--bogus                              | --headless $OUT --bogus
stray                                | --headless stray
--seed                               | --headless $OUT --seed
--keys                               | --headless $OUT --keys
--start-time                         | --headless $OUT --start-time
--work-cost                          | --headless $OUT --work-cost
--trace                              | --headless --trace
--frames                             | --headless --frames
--record                             | --headless --record
--scale                              | $OUT --scale
abc                                  | --headless $OUT --seed abc
-3                                   | --headless $OUT --seed -3
nan                                  | --headless $OUT --seed nan
1e999                                | --headless $OUT --seed 1e999
0 to 4294967295                      | --headless $OUT --seed 99999999999999999999
0 to 4294967295                      | --headless $OUT --seed 4294967296
0 to 4294967295                      | --headless $OUT --seed 1.5
--seed                               | --headless $OUT --seed 1 --seed 2
-1                                   | --headless $OUT --keys -1
x                                    | --headless $OUT --keys 1,x
inf                                  | --headless $OUT --keys inf
ascending                            | --headless $OUT --keys 3,1
ascending                            | --headless $OUT --keys 1 --keys 0.5
--keys                               | --headless $OUT --keys 1,,2
86400                                | --headless $OUT --start-time 86400
1e5                                  | --headless $OUT --start-time 1e5
-1                                   | --headless $OUT --start-time -1
5s                                   | --headless $OUT --start-time 5s
nan                                  | --headless $OUT --start-time nan
-5                                   | --headless $OUT --work-cost -5
inf                                  | --headless $OUT --work-cost inf
ten                                  | --headless $OUT --work-cost ten
0 to 1000000                         | --headless $OUT --work-cost 1000001
0 to 1000000                         | $OUT --work-cost 1e7
--scale                              | $OUT --scale 0
--scale                              | $OUT --scale -2
--scale                              | $OUT --scale two
--scale                              | $OUT --scale 1.5
--scale                              | $OUT --scale 65
1 to 64                              | $OUT --scale x
.gif, .mp4, .webm or .mkv            | --headless --trace t.jsonl --frames f --record x.png
names an avi file                    | --headless --record x.MP4.avi
standard output only for --trace     | --headless --trace t.jsonl --record -
standard output only for --trace     | --headless --record r.gif --frames -
'missing'$'\n''x/r.gif'             | --headless $OUT --record $'missing\nx/r.gif'
'missing'$'\n''x/t.jsonl'           | --headless --trace $'missing\nx/t.jsonl' --record r.gif
'missing'$'\t\n''/f'                | --headless --record r.gif --frames $'missing\t\n/f'
'1'$'\n'                             | --headless $OUT --seed $'1\n'
'--bogus'$'\n'                       | --headless $OUT $'--bogus\n'
--headless takes no value            | --headless=yes $OUT
--headless is given more than once   | --headless $OUT --headless
--look needs --record or --frames    | --headless --trace t.jsonl --look crt
needs a video --record               | --headless $OUT --record-rate 30
24 to 70                             | --headless $OUT --record v.mp4 --record-rate 75
--record-rate needs a value          | --headless $OUT --record v.mp4 --record-rate
--loop is for the window             | --headless $OUT --loop
pages or picture                     | --headless $OUT --view plain
pages or picture                     | $OUT --view ""
--view pages needs --record          | --headless --trace t.jsonl --view pages
--look crt is for the picture        | --headless $OUT --view pages --look crt
--view is given more than once       | --headless $OUT --view pages --view picture
--speed is for the window            | --headless $OUT --speed 2
0.1 to 4                             | $OUT --speed 0.05
0.1 to 4                             | $OUT --speed 4.5
0.1 to 4                             | $OUT --speed fast
--speed needs a value                | $OUT --speed
--start-at                           | --headless $OUT --start-at -2
--start-at                           | $OUT --start-at soon
same                                 | --headless $OUT --record ./r.gif
same                                 | --headless --record v.mp4 --record ./v.mp4
v.mp4                                | --headless $OUT --record v.mp4 --record-size 1601x1200
even sides                           | --headless $OUT --record v.webm --record-size 640x401
at most 11059200 pixels              | --headless $OUT --record v.mkv --record-size 4096x4096
1 to 4096                            | --headless $OUT --record v.mp4 --record-size 0x0
1 to 4096                            | --headless $OUT --record-size 8192x6144
WIDTHxHEIGHT                         | --headless $OUT --record-size 1600
WIDTHxHEIGHT                         | --headless $OUT --record-size
more than once                       | --headless $OUT --record-size 640x400 --record-size 640x400
needs --record or --frames           | --headless --trace t.jsonl --record-size 640x400
stray                                | --headless --record v.mp4 stray
a-folder                             | --headless --record a-folder
missing/r.gif                        | --headless --record missing/r.gif
/proc/r.gif                          | --headless --record /proc/r.gif
a name is needed                     | --headless --record ""
a-file                               | --headless --frames a-file
missing/f                            | --headless --frames missing/f
a name is needed                     | --headless --frames ""
missing/t.jsonl                      | --headless --trace missing/t.jsonl
a-folder                             | --headless --trace a-folder
a name is needed                     | --headless --trace ""
missing/t.jsonl                      | --headless --frames f --record r.gif --trace missing/t.jsonl
a-folder                             | --headless --frames f --trace t.jsonl --record a-folder
a-file                               | --headless --trace t.jsonl --record r.gif --frames a-file
same                                 | --headless --record o.gif --trace o.gif
--fullscreen                         | --headless $OUT --fullscreen
--scale                              | --headless $OUT --scale 2
--square-pixels                      | --headless $OUT --square-pixels
--headless                           | $OUT --keys 1
--headless                           | $OUT --start-time 5
EOF
)

failures=0
tried=0

# A listing of everything in the folder, hidden files included.
listing() {
    (cd "$1" && find . -printf '%p %y %s\n' | LC_ALL=C sort)
}

# The first thing wrong with how the line was refused, or nothing.
problem() {
    local expected=$1 status=$2 before=$3 after=$4
    local lines message
    lines=$(wc -l <"$WORK/stderr")
    message=$(head -1 "$WORK/stderr")
    if [ "$status" -ne 2 ]; then
        echo "exit status $status, not 2"
    elif [ -s "$WORK/stdout" ]; then
        echo "wrote to standard output: $(head -c 200 "$WORK/stdout")"
    elif [ "$lines" -ne 1 ]; then
        echo "$lines lines on standard error, not one: $(head -c 300 "$WORK/stderr")"
    elif [[ "$message" != *"$expected"* ]]; then
        echo "the message does not mention '$expected': $message"
    elif [ "${#message}" -gt 160 ]; then
        echo "a message of ${#message} characters is no short line: ${message:0:120}..."
    elif [ "$before" != "$after" ]; then
        echo "the folder changed: $(diff <(echo "$before") <(echo "$after") | grep "^[<>]" | head -5 | tr "\n" " ")"
    fi
}

run_case() {
    local expected=$1 words=$2
    local dir="$WORK/case" args before after status=0
    rm -rf "$dir"
    mkdir -p "$dir/a-folder"
    : >"$dir/a-file"
    before=$(listing "$dir")
    eval "args=($words)"
    # No video driver: a line wrongly taken for a window run ends at once
    # with its own message, which the fragment check then catches.
    (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none \
        timeout 20 "$BIN" "${args[@]}" \
        >"$WORK/stdout" 2>"$WORK/stderr") || status=$?
    after=$(listing "$dir")
    tried=$((tried + 1))
    local wrong
    wrong=$(problem "$expected" "$status" "$before" "$after")
    if [ -n "$wrong" ]; then
        echo "FAIL: codedemo ${args[*]}: $wrong" >&2
        failures=$((failures + 1))
    fi
}

while IFS='|' read -r expected words; do
    run_case "${expected%"${expected##*[! ]}"}" "$words"
done <<<"$CASES"

if [ "$failures" -gt 0 ]; then
    echo "$failures of $tried bad command lines were not refused as they should be" >&2
    exit 1
fi
echo "PASS: $tried bad command lines refused with one line and status 2, nothing written"
