#!/usr/bin/env bash
# Passes per second of the desktop in its window against the headless
# keplets-run, on one machine in one run, and the ratio of the two. The window
# runs on a virtual X server of its own; both sides run the same apps from
# copies of the ready-to-run folder. Two workloads:
#   apps  the ready-to-run folder as built (the shell and what it starts);
#   four  the shell, Notes, Monitor and Sketch open (when the build made its
#         benchmark programs, bench/four_apps.kps);
#   busy  instead of the shell, an app that repaints a Keplet every few passes,
#         so that every picture the window shows is a new one (the worst case
#         for the window).
# The window build tells its passes per second on standard error when
# KEPLETS_REPORT_FPS=1; keplets-run publishes the kernel's own count as
# System.OS.Display.FPS, read back with --dump-vars.
#
# usage: bench/window_passes.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#   BUILD_DIR  a build folder holding keplets, keplets-run, kpsasm and run/
#              (default: build)
#   SECONDS    how long each side runs in each round (default: 5)
#   ROUNDS     rounds of window then headless per workload (default: 3); the
#              medians are compared, so that other work on the machine, which
#              comes and goes, weighs on both sides alike
# SDL's own variables pass through, e.g. SDL_RENDER_DRIVER=software.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-5}
rounds=${3:-3}
target=0.8

# shellcheck source=bench/passes_lib.sh
. "$root/bench/passes_lib.sh"

# compare NAME FOLDER: measures both sides on fresh copies of the folder,
# round after round.
below=0
compare() {
  local name=$1 folder=$2 window headless pictures ratio round copy
  : >"$work/$name.window" >"$work/$name.pictures" >"$work/$name.headless"
  for round in $(seq "$rounds"); do
    copy="$work/$name-window-$round"
    cp -r "$folder" "$copy"
    window_rate "$copy"
    cat "$copy.rate" >>"$work/$name.window"
    pictures_per_second "$copy" >>"$work/$name.pictures" || true
    copy="$work/$name-headless-$round"
    cp -r "$folder" "$copy"
    headless_rate "$copy" >>"$work/$name.headless"
  done
  window=$(median <"$work/$name.window")
  pictures=$(median <"$work/$name.pictures" || echo "?")
  headless=$(median <"$work/$name.headless")
  ratio=$(awk -v w="$window" -v h="$headless" 'BEGIN { printf "%.3f", w / h }')
  printf '%-5s window %10s passes/s (%s pictures/s)   headless %10s passes/s   window/headless %s\n' \
    "$name" "$window" "$pictures" "$headless" "$ratio"
  if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r < t) }'; then below=1; fi
}

echo "Xvfb $display, $rounds rounds of $seconds s a side; target window/headless >= $target"
compare apps "$build/run"

if [ -e "$build/bench/four_apps.kps" ]; then
  cp -r "$build/run" "$work/four"
  cp "$work/four/apps/shell.kps" "$work/four/apps/shell_itself.kps"
  cp "$build/bench/four_apps.kps" "$work/four/apps/shell.kps"
  compare four "$work/four"
else
  echo "four  skipped: $build/bench/four_apps.kps is missing"
fi

if [ -x "$build/kpsasm" ]; then
  cp -r "$build/run" "$work/busy"
  cat >"$work/busy.kasm" <<'EOF'
; Repaints a Keplet in a new colour every four passes.
main:
    DIMINT x
    DIMINT y
    DIMINT w
    DIMINT h
    DIMSTR title
    DIMSTR name
    DIMINT colour
    DIMINT left
    DIMINT top
    DIMINT right
    DIMINT bottom
    LET x 100
    LET y 100
    LET w 400
    LET h 300
    LET title "Busy"
    LET name "busy"
    LET left 10
    LET top 10
    LET right 380
    LET bottom 270
    KOPEN x y w h title name
loop:
    ADD colour colour 4099
    INK colour
    SHAPE fill name left top right bottom
    JUMP loop
EOF
  "$build/kpsasm" "$work/busy.kasm" -o "$work/busy/apps/shell.kps"
  compare busy "$work/busy"
else
  echo "busy  skipped: $build/kpsasm is missing"
fi

if [ "$below" = 1 ]; then echo "below target"; fi
