#!/usr/bin/env bash
# scripts/setup by role, against a fake apt and dpkg: what each role asks
# for, each optional package tried on its own, a failure remembered until
# --retry or a change of the lockfile, the apt-get line for a user who is
# neither root nor has sudo, and a failed npm ci (a registry that refuses
# every connection) not waited for again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
setup=$root/scripts/setup
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
list() { "$setup" --list "$1" | tr '\n' ' '; }
has() { [[ " $(list "$1") " == *" $2 "* ]]; }

# Each role asks for what it needs and nothing for the others' work.
for p in build-essential cmake libsdl2-dev libavcodec-dev libdeflate-dev; do
    has play "$p" || fail "play lacks $p"
done
for p in libgtest-dev libbenchmark-dev clang xvfb chromium emscripten nodejs lintian debhelper; do
    ! has play "$p" || fail "play asks for $p"
done
for p in libgtest-dev xvfb ffmpeg libsdl2-dev; do has test "$p" || fail "test lacks $p"; done
for p in emscripten chromium nodejs; do
    has web "$p" || fail "web lacks $p"
    ! has test "$p" || fail "test asks for $p"
done
for p in debhelper lintian help2man libsdl2-dev; do has package "$p" || fail "package lacks $p"; done
for r in play test web package; do
    for p in $(list "$r"); do has all "$p" || fail "all lacks $r's $p"; done
done
# Every usage error: one line, status 2.
for usage in "--list nosuch" "--list" "nosuch" "--nosuch"; do
    status=0
    # shellcheck disable=SC2086
    "$setup" $usage >/dev/null 2>"$tmp/err" || status=$?
    [ "$status" -eq 2 ] || fail "setup $usage gave status $status, not 2"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "setup $usage said: $(cat "$tmp/err")"
done

# A sandbox PATH: the tools setup uses, and fakes of dpkg-query, apt-get and
# id that keep their state in files.
fake=$tmp/fake
bin=$tmp/bin
mkdir -p "$fake" "$bin"
for tool in bash sh cat cksum cut sed sort tr awk comm grep head tail date mkdir dirname env sleep mktemp rm seq; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/bash
shift 2
for p; do grep -qx "$p" "$FAKE/installed" && echo "ii  $p"; done
exit 0
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/bash
args=()
for a; do case $a in -o) ;; DPkg::* | APT::*) ;; *) args+=("$a") ;; esac; done
echo "${args[*]}" >>"$FAKE/calls"
[ "${args[0]}" = install ] || exit 0
printf '%s\n' "${args[@]}" | grep -q -- --assume-no && exit 1
# Another's package lock, held for as many tenths of a second as $FAKE/locked says.
if [ -s "$FAKE/locked" ]; then
    for i in $(seq "$(cat "$FAKE/locked")"); do
        echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)..."
        sleep 0.1
    done
    : >"$FAKE/locked"
    echo "Reading package lists..."
fi
for p in "${args[@]}"; do
    if grep -qx -- "$p" "$FAKE/unavailable"; then
        echo "E: Unable to locate package $p"
        exit 100
    fi
done
printf '%s\n' "${args[@]}" | grep -v '^-' | sed 1d >>"$FAKE/installed"
EOF
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$bin/id"
chmod +x "$bin"/dpkg-query "$bin"/apt-get "$bin"/id

node=$tmp/node
mkdir -p "$node"
cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$node/"
run() {
    env -i PATH="$bin" HOME="$tmp" FAKE="$fake" FAKE_UID="${FAKE_UID:-0}" \
        CODEDEMO_SETUP_DIR="$tmp/state" CODEDEMO_NODE_DIR="$node" \
        npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 \
        "$setup" "$@"
}
calls() { if [ -f "$fake/calls" ]; then cat "$fake/calls"; fi; }

# All present but SDL; chromium is not to be had.
"$setup" --list play | grep -vx libsdl2-dev >"$fake/installed"
echo chromium >"$fake/unavailable"
run play web >"$tmp/out" 2>&1 || fail "setup failed: $(cat "$tmp/out")"
[ "$(calls | grep -c '^update')" -eq 1 ] || fail "the lists were not updated once: $(calls)"
calls | grep -q '^install -y --no-install-recommends libsdl2-dev$' || fail "libsdl2-dev not installed: $(calls)"
for p in emscripten chromium nodejs npm; do
    calls | grep -q "^install -y --no-install-recommends $p$" || fail "$p not tried on its own: $(calls)"
done
grep -q "chromium: Unable to locate package chromium" "$tmp/out" || fail "no reason shown: $(cat "$tmp/out")"
grep -q "^chromium	Unable to locate package chromium$" "$tmp/state/failed" || fail "chromium's failure not remembered"
# The update, the needed packages, each optional one, chromium's reason.
steps=$((3 + $("$setup" --list web | wc -l)))
[ "$(wc -l <"$tmp/out")" -le "$steps" ] || fail "more than a line per step: $(cat "$tmp/out")"
grep -q "Unable to locate" "$tmp/state/setup.log" || fail "apt's output is not in the log"

# Another's lock: the screen says whose, and how long it was waited for.
echo libsdl2-dev >>"$fake/installed"
sed -i '/^cmake$/d' "$fake/installed"
echo 15 >"$fake/locked"
run play >"$tmp/out" 2>&1 || fail "setup failed: $(cat "$tmp/out")"
grep -q "^setup: installing what play needs (.*) \.\.\. waiting for the package manager's lock (held by process 4242 (apt-get)) \.\.\. [12] s waited, [0-9]* s$" "$tmp/out" ||
    fail "the wait for the lock: $(cat "$tmp/out")"

# A checkout that cannot be written, with nothing missing, goes on: its
# state is kept in the user's cache, or, where that cannot be written
# either, for the call alone. (A file stands where a folder would be made,
# which stops root too.)
checkout=$tmp/checkout
mkdir -p "$checkout/scripts"
cp "$setup" "$checkout/scripts/setup"
: >"$checkout/build-setup"
: >"$tmp/no-cache"
for cache in "$tmp/cache" "$tmp/no-cache"; do
    : >"$fake/calls"
    env -i PATH="$bin" HOME="$tmp" FAKE="$fake" XDG_CACHE_HOME="$cache" CODEDEMO_NODE_DIR="$node" \
        "$checkout/scripts/setup" play >"$tmp/out" 2>&1 ||
        fail "a read-only checkout, cache $cache: $(cat "$tmp/out")"
    [ ! -s "$tmp/out" ] && [ ! -s "$fake/calls" ] || fail "with nothing missing it said $(cat "$tmp/out") and ran $(calls)"
done
[ -f "$tmp/cache/codedemo-setup/ready-play" ] || fail "the state is not in the cache"

# Later calls neither update nor try chromium again, and say nothing ...
: >"$fake/calls"
run play web >"$tmp/out" 2>&1
[ ! -s "$fake/calls" ] && [ ! -s "$tmp/out" ] || fail "a later call ran $(calls) and said $(cat "$tmp/out")"
# ... until --retry, or a change of the lockfile, tries chromium alone.
for again in "--retry" "lockfile"; do
    : >"$fake/calls"
    if [ "$again" = lockfile ]; then
        echo >>"$node/package-lock.json"
        run play web >/dev/null 2>&1
    else
        run --retry play web >/dev/null 2>&1
    fi
    calls | grep -q '^install -y --no-install-recommends chromium$' || fail "$again did not retry chromium: $(calls)"
    [ "$(calls | grep -c '^install -y')" -eq 1 ] || fail "$again retried more than chromium: $(calls)"
done

# Neither root nor sudo: the line to run as root, no apt call, status 1 when
# a needed package is missing; status 0 when all is there.
export FAKE_UID=1000
rm -rf "$tmp/state"
: >"$fake/calls"
sed -i '/^libsdl2-dev$/d' "$fake/installed"
status=0
run play >"$tmp/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a missing package without sudo gave status $status"
grep -q "apt-get install --no-install-recommends libsdl2-dev$" "$tmp/out" || fail "no apt-get line: $(cat "$tmp/out")"
[ ! -s "$fake/calls" ] || fail "apt-get ran without root: $(calls)"
echo libsdl2-dev >>"$fake/installed"
run play >"$tmp/out" 2>&1 || fail "all present, yet: $(cat "$tmp/out")"
[ ! -s "$tmp/out" ] || fail "all present, yet it said: $(cat "$tmp/out")"
unset FAKE_UID

# npm ci against a registry that refuses: remembered, not waited for again.
if ! command -v npm >/dev/null; then
    echo "SKIP: npm is not installed: the rest of the roles were checked"
    exit 77
fi
rm -rf "$tmp/state"
cat >"$bin/npm" <<EOF
#!/bin/bash
echo "npm \$*" >>"$fake/calls"
exec "$(command -v npm)" "\$@"
EOF
chmod +x "$bin/npm"
ln -s "$(command -v node)" "$bin/node"
printf '%s\n' emscripten chromium nodejs npm >>"$fake/installed"
: >"$fake/calls"
run web >"$tmp/out" 2>&1 || fail "a failed npm ci failed setup: $(cat "$tmp/out")"
[ "$(calls | grep -c '^npm ci')" -eq 1 ] || fail "npm ci not tried once: $(calls)"
grep -q "^npm packages	npm ci: .*ECONNREFUSED" "$tmp/state/failed" || fail "npm's failure not remembered: $(cat "$tmp/state/failed")"
: >"$fake/calls"
run web >/dev/null 2>&1
[ ! -s "$fake/calls" ] || fail "npm ci tried again: $(calls)"
echo "setup roles, failure memory and npm's refusal: as expected"
