#!/usr/bin/env bash
# The install rule: `cmake --install` into a temporary prefix (not the one
# configured, and with spaces and shell characters in its path) puts each
# file where the GNU and freedesktop conventions say, and the desktop
# entry's command runs the program installed there; the tree, moved
# elsewhere, records a video and opens a window with no build folder and no
# environment of its own, and without its modules it says so rather than
# finding the build's.
source "$(dirname "$0")/common.bash"
build=$(dirname "$BIN")

prefix="$WORK/a prefix's \$path & 100%"
cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$WORK/install.log")"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
bindir=$(sed -n 's/^CMAKE_INSTALL_BINDIR:PATH=//p' "$build/CMakeCache.txt")
expected=("$bindir/codedemo" "$libdir/codedemo/libcodedemo_video.so"
    "$libdir/codedemo/libcodedemo_window.so"
    share/applications/org.codedemo.codedemo.desktop
    share/metainfo/org.codedemo.codedemo.metainfo.xml)
for size in 48 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/codedemo.png"); done
if grep -q '^HELP2MAN:FILEPATH=/' "$build/CMakeCache.txt"; then expected+=(share/man/man6/codedemo.6); fi
for f in "${expected[@]}"; do [ -f "$prefix/$f" ] || fail "$f is not installed"; done

# Each icon is a PNG of its size.
for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/codedemo.png
    shape=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$shape" = "${size}x$size" ] || fail "the ${size}px icon is $shape"
done

# What the desktop's and Debian's own tools say of the files, where they are installed.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.codedemo.codedemo.desktop" ||
        fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.codedemo.codedemo.metainfo.xml" \
        >"$WORK/appstream.txt" 2>&1 || fail "appstreamcli: $(cat "$WORK/appstream.txt")"
fi
manual=$prefix/share/man/man6/codedemo.6
if [ -f "$manual" ]; then
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "the manual page warns: $warnings"
    fi
    # Every option of the help is in the manual page.
    for option in $("$BIN" --help | grep -o -- '--[a-z-]*' | sort -u); do
        grep -q -- "${option//-/\\\\-}" "$manual" || fail "the manual page lacks $option"
    done
fi

# The entry's TryExec and Exec, read as a desktop reads them (a string's
# escapes, then the command's quoting and its %%), name the program here,
# and its command runs it.
entry=$prefix/share/applications/org.codedemo.codedemo.desktop
mapfile -d '' command < <(python3 - "$entry" <<'PY'
import re, sys
entry = dict(l.split("=", 1) for l in open(sys.argv[1]).read().splitlines() if "=" in l)
def unescape(value):
    return re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), value)
def arguments(command):
    # Quoted arguments keep their spaces; inside, a backslash escapes " ` $ and itself.
    return [re.sub(r'\\(.)', r"\1", a[1:-1]) if a.startswith('"') else a
            for a in re.findall(r'"(?:[^"\\]|\\.)*"|[^ ]+', command)]
argv = [a.replace("%%", "%") for a in arguments(unescape(entry["Exec"]))]
sys.stdout.write("\0".join([unescape(entry["TryExec"])] + argv) + "\0")
PY
)
[ "${command[0]}" = "$prefix/$bindir/codedemo" ] || fail "TryExec names ${command[0]}"
[ "${#command[@]}" -eq 2 ] && [ "${command[1]}" = "$prefix/$bindir/codedemo" ] ||
    fail "Exec runs ${command[*]:1}"
version=$(env -i PATH=/usr/bin:/bin "${command[@]:1}" --version) || fail "the entry's command did not run"
[ "$version" = "$("$BIN" --version)" ] || fail "the entry's command says $version"

# Moved elsewhere, the tree still finds its module and records.
mv "$prefix" "$WORK/moved"
cd "$WORK"
env -i PATH=/usr/bin:/bin "$WORK/moved/$bindir/codedemo" --headless --keys 1 \
    --record-size 64x40 --record run.mp4 >"$WORK/run.log" 2>&1 ||
    fail "the moved tree did not record: $(cat "$WORK/run.log")"
if command -v ffprobe >/dev/null; then
    stream=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
        -of csv=p=0 run.mp4)
    [ "$stream" = h264,64,40 ] || fail "the recording holds '$stream'"
else
    [ "$(head -c 8 run.mp4 | tail -c 4)" = ftyp ] || fail "the recording is no MP4"
fi

# Without its module the moved program says so, and records nothing.
rm "$WORK/moved/$libdir/codedemo/libcodedemo_video.so"
status=0
env -i PATH=/usr/bin:/bin "$WORK/moved/$bindir/codedemo" --headless --keys 1 \
    --record-size 64x40 --record lost.mp4 >"$WORK/lost.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "no video encoder" "$WORK/lost.log" ||
    fail "without the module: status $status, $(cat "$WORK/lost.log")"
[ ! -e lost.mp4 ] || fail "a recording without the module"

# The window's module is found the same way, and missed the same way.
env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy "$WORK/moved/$bindir/codedemo" --seed 1 \
    --start-at 44 >"$WORK/window.log" 2>&1 || fail "the moved tree opened no window: $(cat "$WORK/window.log")"
rm "$WORK/moved/$libdir/codedemo/libcodedemo_window.so"
status=0
env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy "$WORK/moved/$bindir/codedemo" --seed 1 \
    --start-at 44 >"$WORK/lost.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "no window module" "$WORK/lost.log" ||
    fail "without the window module: status $status, $(cat "$WORK/lost.log")"
echo "installed, moved and recorded from $WORK/moved"
