#!/usr/bin/env bash
# The install rule: `cmake --install` into a temporary prefix puts each file
# where the GNU and freedesktop conventions say; the tree, moved elsewhere,
# records a video and opens a window with no build folder and no environment
# of its own, and without its modules it says so rather than finding the
# build's.
set -euo pipefail
program=${1:?usage: install_tree.sh BUILD/codedemo}
build=$(cd "$(dirname "$program")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$tmp/install.log")"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
bindir=$(sed -n 's/^CMAKE_INSTALL_BINDIR:PATH=//p' "$build/CMakeCache.txt")
expected=("$bindir/codedemo" "$libdir/codedemo/libcodedemo_video.so"
    "$libdir/codedemo/libcodedemo_window.so"
    share/applications/org.codedemo.codedemo.desktop
    share/metainfo/org.codedemo.codedemo.metainfo.xml)
for size in 48 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/codedemo.png"); done
if grep -q '^HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt"; then expected+=(share/man/man6/codedemo.6); fi
for f in "${expected[@]}"; do [ -f "$tmp/installed/$f" ] || fail "$f is not installed"; done

# Each icon is a PNG of its size.
for size in 48 128 256; do
    icon=$tmp/installed/share/icons/hicolor/${size}x$size/apps/codedemo.png
    shape=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$shape" = "${size}x$size" ] || fail "the ${size}px icon is $shape"
done

# What the desktop's and Debian's own tools say of the files, where they are installed.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$tmp/installed/share/applications/org.codedemo.codedemo.desktop" ||
        fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$tmp/installed/share/metainfo/org.codedemo.codedemo.metainfo.xml" \
        >"$tmp/appstream.txt" 2>&1 || fail "appstreamcli: $(cat "$tmp/appstream.txt")"
fi
manual=$tmp/installed/share/man/man6/codedemo.6
if [ -f "$manual" ]; then
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "the manual page warns: $warnings"
    fi
    # Every option of the help is in the manual page.
    for option in $("$program" --help | grep -o -- '--[a-z-]*' | sort -u); do
        grep -q -- "${option//-/\\\\-}" "$manual" || fail "the manual page lacks $option"
    done
fi

# Moved elsewhere, the tree still finds its module and records.
mv "$tmp/installed" "$tmp/moved"
cd "$tmp"
env -i PATH=/usr/bin:/bin "$tmp/moved/$bindir/codedemo" --headless --keys 1 \
    --record-size 64x40 --record run.mp4 >"$tmp/run.log" 2>&1 ||
    fail "the moved tree did not record: $(cat "$tmp/run.log")"
if command -v ffprobe >/dev/null; then
    stream=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
        -of csv=p=0 run.mp4)
    [ "$stream" = h264,64,40 ] || fail "the recording holds '$stream'"
else
    [ "$(head -c 8 run.mp4 | tail -c 4)" = ftyp ] || fail "the recording is no MP4"
fi

# Without its module the moved program says so, and records nothing.
rm "$tmp/moved/$libdir/codedemo/libcodedemo_video.so"
status=0
env -i PATH=/usr/bin:/bin "$tmp/moved/$bindir/codedemo" --headless --keys 1 \
    --record-size 64x40 --record lost.mp4 >"$tmp/lost.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "no video encoder" "$tmp/lost.log" ||
    fail "without the module: status $status, $(cat "$tmp/lost.log")"
[ ! -e lost.mp4 ] || fail "a recording without the module"

# The window's module is found the same way, and missed the same way.
env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy "$tmp/moved/$bindir/codedemo" --seed 1 \
    --start-at 44 >"$tmp/window.log" 2>&1 || fail "the moved tree opened no window: $(cat "$tmp/window.log")"
rm "$tmp/moved/$libdir/codedemo/libcodedemo_window.so"
status=0
env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy "$tmp/moved/$bindir/codedemo" --seed 1 \
    --start-at 44 >"$tmp/lost.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "no window module" "$tmp/lost.log" ||
    fail "without the window module: status $status, $(cat "$tmp/lost.log")"
echo "installed, moved and recorded from $tmp/moved"
