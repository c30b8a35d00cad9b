#!/usr/bin/env bash
# Passes per second of the desktop in its window against the headless
# keplets-run, in one run on one machine, and the ratio of the two. The window
# runs on a virtual X server of its own; both run the same apps from copies of
# the ready-to-run folder. The window build tells its passes per second on
# standard error when KEPLETS_REPORT_FPS=1; keplets-run publishes the kernel's
# own count as System.OS.Display.FPS, read back with --dump-vars.
#
# usage: bench/window_passes.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  a build folder holding keplets, keplets-run and run/ (default: build)
#   SECONDS    how long each side runs (default: 6)
# SDL's own variables pass through, e.g. SDL_RENDER_DRIVER=software.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-6}
target=0.8

for needed in "$build/keplets" "$build/keplets-run" "$build/run"; do
  if [ ! -e "$needed" ]; then
    echo "window_passes: $needed is missing; build the keplets and keplets-run targets first" >&2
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
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

now() { date +%s.%N; }

# --- The window, on a virtual screen ------------------------------------------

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

cp -r "$build/run" "$work/window"
(cd "$work/window" && DISPLAY="$display" KEPLETS_REPORT_FPS=1 exec "$build/keplets") \
  >"$work/window.out" 2>"$work/window.err" &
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

# The first two reports cover start-up and the window's first pictures.
if ! window_rate=$(sed -n 's/^keplets: passes per second: \([0-9][0-9]*\).*/\1/p' "$work/window.err" |
  tail -n +3 | median); then
  echo "window_passes: the window build reported no passes; its standard error:" >&2
  cat "$work/window.err" >&2
  exit 1
fi
window_seconds=$(grep -c '^keplets: passes per second: ' "$work/window.err" || true)

# --- Headless ------------------------------------------------------------------

cp -r "$build/run" "$work/headless"
cd "$work/headless"
# A short run tells how many passes fill the time, so that the last published
# count covers a whole second well after start-up.
start=$(now)
"$build/keplets-run" --passes 20000 >/dev/null
end=$(now)
passes=$(awk -v s="$start" -v e="$end" -v t="$seconds" 'BEGIN { r = 20000 / (e - s); printf "%d", r * t }')
"$build/keplets-run" --passes "$passes" --dump-vars "$work/vars.txt" >/dev/null
headless_rate=$(awk -F '\t' 'tolower($2) == "system.os.display.fps" { print $4 }' "$work/vars.txt")
if [ -z "$headless_rate" ] || [ "$headless_rate" -le 0 ]; then
  echo "window_passes: keplets-run published no passes per second" >&2
  exit 1
fi

# --- Result --------------------------------------------------------------------

ratio=$(awk -v w="$window_rate" -v h="$headless_rate" 'BEGIN { printf "%.3f", w / h }')
echo "window (Xvfb $display, median of $((window_seconds > 2 ? window_seconds - 2 : 0)) seconds): $window_rate passes/s"
echo "headless keplets-run ($passes passes):                 $headless_rate passes/s"
echo "window / headless = $ratio (target at least $target)"
if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r < t) }'; then
  echo "below target"
fi
