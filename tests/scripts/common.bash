# The frame of every whole-program test (tests/scripts/*.sh, each given the
# program's path by CTest): the program, a private working folder that goes
# at exit, and how a test fails, skips and tells what it saw. Sourced, not
# run; window_common.bash builds on it.
#
# A test that starts something (a server, a mount) ends it in a function
# `at_exit`, run before the folder goes; one that has more to show when it
# fails (the program's standard error) prints it in `explain_failure`.

set -euo pipefail

BIN=$(readlink -f "${1:?usage: $0 <path-to-codedemo>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/codedemo-$(basename "$0" .sh).XXXXXX")

# A job started with & runs in a fork of this shell, which keeps its traps
# until it execs: a signal that comes before then (a test that signals a
# program as it starts) would have the fork run this and remove the test's
# own folder under it. Only the test's shell cleans up.
finish() {
    [ "$BASHPID" -eq "$$" ] || return 0
    if declare -F at_exit >/dev/null; then at_exit || true; fi
    rm -rf "$WORK"
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    if declare -F explain_failure >/dev/null; then explain_failure >&2; fi
    exit 1
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

note() {
    echo "$*" >&2
}
