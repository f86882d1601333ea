#!/usr/bin/env bash
# The window tests' shared shell under the shape that flaked: a program
# started as a job and signalled at once, before its fork has reached exec.
# The fork must not run the test's cleanup: the test's folder stays.
source "$(dirname "$0")/window_common.bash"

# A fork signalled that early still writes bash's notes about the jobs it
# had to the test's standard error: they are no finding.
exec 3>&2 2>/dev/null
for i in $(seq 200); do
    for signal in TERM HUP; do
        (cd "$WORK" && exec sleep 5) &
        pid=$!
        kill -s "$signal" "$pid"
        { wait "$pid"; } || true
        [ -d "$WORK" ] || { echo "FAIL: SIG$signal at once (try $i) removed the test's folder" >&3; exit 1; }
    done
done
echo "PASS: 400 jobs signalled before their exec, the test's folder kept"
