#!/usr/bin/env bash
# scripts/build-web --base-url: an address that is not an absolute http(s)
# one with a host, or that holds whitespace, a control or a quote character,
# is refused in one line with status 2 before anything is built or written.
# Where Emscripten is installed: an address with a ; reaches the page whole,
# and a page build that fails leaves neither a half site nor the single page
# of the build before.
source "$(dirname "$0")/common.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
export CODEDEMO_WEB_BUILD_DIR=$WORK/out CODEDEMO_NATIVE_BUILD_DIR=$(dirname "$BIN")

# Expected fragment | the address.
while IFS='|' read -r expected url; do
    expected=${expected%"${expected##*[! ]}"}
    url=$(printf '%b.' "$url")
    url=${url%.}
    status=0
    "$root/scripts/build-web" --base-url "$url" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
    what="--base-url $(printf '%q' "$url")"
    [ "$status" -eq 2 ] || fail "$what: status $status, not 2"
    [ "$(wc -l <"$WORK/err.txt")" -eq 1 ] || fail "$what: $(cat "$WORK/err.txt")"
    grep -q -- "$expected" "$WORK/err.txt" || fail "$what: $(cat "$WORK/err.txt")"
    [ ! -e "$WORK/out" ] || fail "$what: something was built"
done <<'END'
names no host                    |http://
names no host                    |https://user@:8000/codedemo/
is not an http:// or https://    |ftp://example.org/
is not an http:// or https://    |//example.org/codedemo/
is not an http:// or https://    |example.org
holds a space                    |https://example.org/a b/
holds a control character        |https://example.org/\n
holds a control character        |https://example.org/\t/
holds a quote                    |https://example.org/"/
holds a quote                    |https://example.org/it's/
which no address does            |https://example.org/<b>/
END

if ! command -v emcmake >/dev/null || ! command -v em++ >/dev/null; then
    echo "SKIP: Emscripten is not installed: the refusals were checked, no page built"
    exit 77
fi
"$root/scripts/build-web" --base-url 'https://example.org/a;b/' >"$WORK/build.txt" 2>&1 ||
    fail "the page did not build: $(tail -20 "$WORK/build.txt")"
grep -q '<meta property="og:image" content="https://example.org/a;b/preview.png">' "$WORK/out/site/index.html" ||
    fail "the preview's address: $(grep -o '<meta property="og:image"[^>]*>' "$WORK/out/site/index.html")"
# The next build cannot write its page (a folder stands where it goes).
rm "$WORK/out/site/index.html"
mkdir "$WORK/out/site/index.html"
status=0
"$root/scripts/build-web" --base-url 'https://example.org/c/' >"$WORK/build.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a failed page build: status $status"
[ ! -e "$WORK/out/site" ] && [ ! -e "$WORK/out/codedemo.html" ] ||
    fail "a failed page build left $(ls "$WORK/out/site" 2>/dev/null | tr '\n' ' ')$(ls "$WORK/out"/codedemo.html 2>/dev/null)"
echo "PASS: refusals before any build; a ; kept; a failed build leaves nothing"
