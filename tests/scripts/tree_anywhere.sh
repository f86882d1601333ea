#!/usr/bin/env bash
# The project's files alone (no .git, as `git archive` or a download gives
# them) in a folder whose path holds spaces and shell characters configure,
# build every target of the program and its installed files (the manual
# page from the help, the icons), and install as install_tree.sh checks;
# with Emscripten, scripts/build-web builds the page there; where Debian's
# packaging tools are installed, scripts/package builds the source and
# binary packages there, lintian-clean, and the program's package built
# without the page (the profile pkg.codedemo.noweb) is the same, byte for
# byte.
source "$(dirname "$0")/common.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)

tree="$WORK/a tree's \$path & (more)/codedemo"
mkdir -p "$tree"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./dist --exclude=./out \
    --exclude=node_modules -cf - . | tar -C "$tree" -xf -
[ ! -e "$tree/.git" ] || fail "the copy holds .git"
build=$tree/build
jobs=$(($(nproc 2>/dev/null || echo 2) / 2))
{ cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCODEDEMO_TESTS=OFF -DCODEDEMO_BENCH=OFF &&
    cmake --build "$build" -j"$((jobs > 0 ? jobs : 1))"; } >"$WORK/build.log" 2>&1 ||
    fail "the build failed: $(grep -v '^\[ *[0-9]*%\]' "$WORK/build.log" | tail -20)"
version=$(sed -n 's/^project(codedemo VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
[ "$("$build/codedemo" --version)" = "codedemo $version" ] || fail "the version: $("$build/codedemo" --version)"
[ -s "$build/data/codedemo.6" ] || ! grep -q '^HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt" ||
    fail "no manual page"
bash "$root/tests/scripts/install_tree.sh" "$build/codedemo" >"$WORK/install.log" 2>&1 ||
    fail "$(cat "$WORK/install.log")"
if command -v emcmake >/dev/null && command -v em++ >/dev/null; then
    # (the browser tests' Node packages are the checkout's: none is fetched for the copy)
    (cd "$tree" && CODEDEMO_NODE_DIR="$root/tests/web" scripts/build-web --base-url https://example.org/codedemo/) \
        >"$WORK/web.log" 2>&1 ||
        fail "scripts/build-web: $(tail -20 "$WORK/web.log")"
    [ -s "$tree/build-web/site/player.wasm" ] && [ -s "$tree/build-web/codedemo.html" ] ||
        fail "scripts/build-web made no site: $(ls "$tree/build-web")"
fi
if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null ||
    ! command -v lintian >/dev/null; then
    echo "SKIP: debhelper or lintian is not installed: built and installed from $tree, not packaged"
    exit 77
fi
(cd "$tree" && scripts/package) >"$WORK/package.log" 2>&1 || fail "scripts/package: $(tail -20 "$WORK/package.log")"
for f in "codedemo_$version.dsc" "codedemo_$version.tar.xz" "codedemo_${version}_$(dpkg --print-architecture).deb"; do
    [ -f "$tree/dist/$f" ] || fail "scripts/package made no $f: $(ls "$tree/dist")"
done
# The same files again (make, under debhelper, would expand the $ in the
# first path), built without the page.
again="$WORK/the same tree/codedemo-$version"
mkdir -p "$again"
tar -C "$tree" --exclude=./build* --exclude=./dist -cf - . | tar -C "$again" -xf -
(cd "$again" && dpkg-buildpackage -b -us -uc --build-profiles=pkg.codedemo.noweb) >"$WORK/noweb.log" 2>&1 ||
    fail "the build without the page: $(tail -20 "$WORK/noweb.log")"
deb=codedemo_${version}_$(dpkg --print-architecture).deb
[ ! -e "$WORK/the same tree/codedemo-web_${version}_all.deb" ] || fail "pkg.codedemo.noweb built codedemo-web"
cmp "$tree/dist/$deb" "$WORK/the same tree/$deb" || fail "$deb differs when built without the page"
echo "PASS: built, installed and packaged from $tree"
