#!/usr/bin/env bash
# Passes per second of the desktop in its window against the headless
# keplets-run, on one machine in one run, and the ratio of the two. The window
# runs on a virtual X server of its own; both sides run the same apps from
# copies of the ready-to-run folder. Two workloads:
#   apps  the ready-to-run folder as built (the shell and what it starts);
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

for needed in "$build/keplets" "$build/keplets-run" "$build/run"; do
  if [ ! -e "$needed" ]; then
    echo "window_passes: $needed is missing; build keplets and keplets-run first" >&2
    exit 2
  fi
done
if ! command -v Xvfb >/dev/null; then
  echo "window_passes: Xvfb is not installed" >&2
  exit 2
fi

work=$(mktemp -d)
xvfb_pid=""
window_pid=""
cleanup() {
  if [ -n "$window_pid" ]; then kill -KILL "$window_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The median of the numbers on standard input, one a line.
median() {
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

now() { date +%s.%N; }

# -displayfd makes the server pick a free display number and write it once it
# is ready to take clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "window_passes: Xvfb did not start" >&2
  exit 1
fi
display=":$(head -n 1 "$work/display")"

# window_rate FOLDER: runs the window build there for the set time and writes
# to FOLDER.rate the median of its per-second reports, leaving out the first
# two (start-up and the window's first pictures). Runs in this shell, so that
# the clean-up knows the window's process.
window_rate() {
  local folder=$1
  (cd "$folder" && DISPLAY="$display" KEPLETS_REPORT_FPS=1 exec "$build/keplets") \
    >"$folder.out" 2>"$folder.err" &
  window_pid=$!
  sleep "$seconds"
  # SDL turns the signal into a window close, which ends the run through the
  # panic screen like Escape.
  kill -TERM "$window_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$window_pid" 2>/dev/null; then
    echo "window_passes: keplets did not end on SIGTERM; killed" >&2
    kill -KILL "$window_pid" 2>/dev/null || true
  fi
  wait "$window_pid" 2>/dev/null || true
  window_pid=""
  if ! sed -n 's/^keplets: passes per second: \([0-9][0-9]*\).*/\1/p' "$folder.err" |
    tail -n +3 | median >"$folder.rate"; then
    echo "window_passes: the window build reported no passes; its standard error:" >&2
    cat "$folder.err" >&2
    return 1
  fi
}

# pictures_per_second FOLDER: the median pictures a second of the last window run.
pictures_per_second() {
  sed -n 's/^keplets: passes per second: [0-9]*; pictures: \([0-9][0-9]*\) .*/\1/p' "$1.err" |
    tail -n +3 | median
}

# headless_rate FOLDER: runs keplets-run there for about the set time and
# prints the last passes-per-second count the kernel published.
headless_rate() {
  local folder=$1 passes=1000 start end elapsed rate
  cd "$folder"
  # Short runs tell how many passes fill the time, so that the last published
  # count covers a whole second well after start-up.
  while :; do
    start=$(now)
    "$build/keplets-run" --passes "$passes" >/dev/null
    end=$(now)
    elapsed=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
    if awk -v t="$elapsed" 'BEGIN { exit !(t >= 0.5) }'; then break; fi
    passes=$((passes * 4))
  done
  passes=$(awk -v p="$passes" -v t="$elapsed" -v s="$seconds" 'BEGIN { printf "%d", p / t * s }')
  "$build/keplets-run" --passes "$passes" --dump-vars "$folder.vars" >/dev/null
  cd - >/dev/null
  rate=$(awk -F '\t' 'tolower($2) == "system.os.display.fps" { print $4 }' "$folder.vars")
  if [ -z "$rate" ] || [ "$rate" -le 0 ]; then
    echo "window_passes: keplets-run published no passes per second" >&2
    return 1
  fi
  echo "$rate"
}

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
