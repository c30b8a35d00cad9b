#!/bin/sh
# Makes docs/desktop.png, the picture of the desktop in README.md, from the
# current build: keplets-run boots a copy of the ready-to-run folder, clicks
# two of the shell's buttons, types into Notes, and saves the screen; the BMP
# it writes becomes a PNG.
#
# Usage: regenerate/make_screenshot.sh [BUILD_FOLDER]    (default: build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in keplets-run; do
  [ -x "$build/$tool" ] || { echo "make_screenshot: no $build/$tool; build first" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "make_screenshot: needs ImageMagick's convert" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/run" "$work/run"

# Passes of 10 virtual milliseconds. The points are the middles of the
# shell's Notes and Monitor buttons (the shell's Keplet is at (8, 40), its
# buttons 146 x 16 at client y 36 and 55) and a point of Notes's writing area.
cat > "$work/events.txt" <<'EOF'
5 mouse 88 96 1
6 mouse 88 96 0
10 mouse 88 115 1
11 mouse 88 115 0
20 mouse 330 150 1
21 mouse 330 150 0
25 text Hello from DOS Keplets! These notes wrap at 36 letters; the Monitor on the right refreshes once a second.
400 mouse 620 400 0
EOF

(cd "$work/run" &&
  "$build/keplets-run" --passes 460 --clock 10 --seed 1 --events ../events.txt \
    --screenshot ../desktop.bmp)
mkdir -p "$root/docs"
convert "$work/desktop.bmp" "$root/docs/desktop.png"
echo "wrote $root/docs/desktop.png"
