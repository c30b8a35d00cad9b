#!/bin/sh
# Makes docs/desktop.gif, the animation of the desktop in README.md, from the
# current build: keplets-run boots a copy of the ready-to-run folder, opens
# Notes and Monitor from the shell, types into Notes and drags Monitor by its
# caption, and records the screen as an animated GIF (--record).
#
# Usage: regenerate/make_animation.sh [BUILD_FOLDER]    (default: build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/keplets-run" ] || { echo "make_animation: no $build/keplets-run; build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/run" "$work/run"

# Passes of 20 virtual milliseconds, a frame every 5 passes: ten frames a
# second of virtual time. The points are the middles of the shell's Notes
# and Monitor buttons, a point of Notes's writing area and Monitor's caption.
{
  echo "5 mouse 88 96 1"
  echo "6 mouse 88 96 0"
  echo "15 mouse 88 115 1"
  echo "16 mouse 88 115 0"
  echo "30 mouse 330 150 1"
  echo "31 mouse 330 150 0"
  # One key every other pass.
  pass=40
  for key in $(printf 'Hello from DOS Keplets!' | od -An -tu1); do
    echo "$pass key $key"
    pass=$((pass + 2))
  done
  # Monitor's caption strip, dragged down and a little to the left, clear of
  # Notes (a held button moved onto a control clicks it), then let go.
  echo "120 mouse 630 46 1"
  step=1
  while [ $step -le 20 ]; do
    echo "$((120 + step)) mouse $((630 - step * 4)) $((46 + step * 12)) 1"
    step=$((step + 1))
  done
  echo "141 mouse 550 286 0"
} > "$work/events.txt"

(cd "$work/run" &&
  "$build/keplets-run" --passes 250 --clock 20 --seed 1 --events ../events.txt \
    --record ../desktop.gif --record-every 5)
mkdir -p "$root/docs"
cp "$work/desktop.gif" "$root/docs/desktop.gif"
echo "wrote $root/docs/desktop.gif ($(wc -c < "$root/docs/desktop.gif") bytes)"
