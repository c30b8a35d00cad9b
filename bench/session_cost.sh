#!/usr/bin/env bash
# What recording the session costs the desktop in its window, on one machine
# in one run: passes per second with the session recorded (as always) and
# with KEPLETS_SESSION=0, round after round in turn, and the ratio of the
# medians; the session's size per minute of an idle desktop and of busy use
# (the pointer moving and keys typed all the time); and the replay's passes
# per second against keplets-run's on the same passes.
#
# usage: bench/session_cost.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#   BUILD_DIR  a build folder holding keplets, keplets-run and run/ (default: build)
#   SECONDS    how long each window run lasts (default: 5)
#   ROUNDS     rounds of recorded then unrecorded (default: 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-5}
rounds=${3:-3}
target=0.97

command -v xdotool >/dev/null || {
  echo "session_cost: xdotool is not installed" >&2
  exit 2
}
# shellcheck source=bench/passes_lib.sh
. "$root/bench/passes_lib.sh"

per_minute() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / s * 60 / 1024 }'; }

: >"$work/on" >"$work/off" >"$work/idle-size"
for round in $(seq "$rounds"); do
  copy=$work/on-$round
  cp -r "$build/run" "$copy"
  window_env="" window_rate "$copy"
  cat "$copy.rate" >>"$work/on"
  wc -c <"$copy/ss/session.txt" >>"$work/idle-size"
  copy=$work/off-$round
  cp -r "$build/run" "$copy"
  window_env="KEPLETS_SESSION=0" window_rate "$copy"
  cat "$copy.rate" >>"$work/off"
done
on=$(median <"$work/on")
off=$(median <"$work/off")
idle=$(median <"$work/idle-size")
ratio=$(awk -v a="$on" -v b="$off" 'BEGIN { printf "%.3f", a / b }')
echo "Xvfb $display, $rounds rounds of $seconds s a side; target recorded/unrecorded >= $target"
echo "passes per second: recorded $on, unrecorded $off, recorded/unrecorded $ratio"
echo "idle desktop: the session grows $(per_minute "$idle" "$seconds") KB a minute"

# Busy use: the pointer sweeps the screen and a key is typed every tenth of a
# second, in a window of its own.
busy=$work/busy
cp -r "$build/run" "$busy"
(cd "$busy" && exec env DISPLAY="$display" "$build/keplets") >"$busy.out" 2>"$busy.err" &
window_pid=$!
sleep 1
end=$((SECONDS + seconds))
x=0
while ((SECONDS < end)); do
  x=$(((x + 37) % 780))
  DISPLAY=$display xdotool mousemove $((x + 10)) $((100 + x / 3)) type --delay 0 k 2>/dev/null || true
  sleep 0.01
done
kill -TERM "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
window_pid=""
echo "busy use: the session grows $(per_minute "$(wc -c <"$busy/ss/session.txt")" $((seconds + 1))) KB a minute" \
  "($(grep -c ' mouse ' "$busy/ss/session.txt") pointer and $(grep -c ' key ' "$busy/ss/session.txt") key lines)"

# The replay of the first recorded round against keplets-run over as many
# passes on the real clock, in the same folder.
replayed=$work/on-1
passes=$(tail -n 1 "$replayed/ss/session.txt" | cut -d' ' -f1)
cd "$replayed"
start=$(now)
"$build/keplets-run" --replay ss/session.txt >/dev/null
middle=$(now)
"$build/keplets-run" --passes "$passes" >/dev/null
end_time=$(now)
cd - >/dev/null
awk -v p="$passes" -v s="$start" -v m="$middle" -v e="$end_time" 'BEGIN {
  printf "replay: %d passes in %.2f s (%.0f passes/s); keplets-run: %.2f s (%.0f passes/s); replay/keplets-run speed %.3f\n",
    p, m - s, p / (m - s), e - m, p / (e - m), (e - m) / (m - s) }'
if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r < t) }'; then echo "below target"; fi
