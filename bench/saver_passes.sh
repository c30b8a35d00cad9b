#!/usr/bin/env bash
# Passes per second while the screen saver draws, before and after, on one
# machine in one run: in keplets-run and in the window (on a virtual X server
# of its own). The saver runs in place of the shell, alone on the desktop.
#   old     the saver as it shipped before composition by changes
#           (bench/fixtures/scrnsvr_old.kasm), on the baseline build and on
#           this one, with the tracking of changes on and off: the same work
#           before and after;
#   shipped the saver this build ships (apps/scrnsvr.kasm).
#
# usage: bench/saver_passes.sh BUILD_DIR BASE_BUILD_DIR [SECONDS] [ROUNDS]
#   BUILD_DIR       this build (keplets, keplets-run, run/ and bench/*.kps)
#   BASE_BUILD_DIR  the baseline's build (keplets, keplets-run, run/)
#   SECONDS         how long each run lasts (default: 5)
#   ROUNDS          rounds of every measurement; the medians are compared
#                   (default: 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
after=$(cd "${1:?usage: saver_passes.sh BUILD_DIR BASE_BUILD_DIR}" && pwd)
before=$(cd "${2:?usage: saver_passes.sh BUILD_DIR BASE_BUILD_DIR}" && pwd)
seconds=${3:-5}
rounds=${4:-3}
target=5

for needed in "$after/keplets" "$after/keplets-run" "$after/run" "$after/bench/scrnsvr_old.kps" \
  "$before/keplets" "$before/keplets-run" "$before/run"; do
  if [ ! -e "$needed" ]; then
    echo "saver_passes: $needed is missing" >&2
    exit 2
  fi
done
build=$after
# shellcheck source=bench/passes_lib.sh
. "$root/bench/passes_lib.sh"

# measure NAME BUILD SAVER [WHOLE]: the median passes per second of the
# window and of keplets-run with SAVER as the shell, into NAME.window and
# NAME.headless; WHOLE=1 turns the tracking of changes off.
measure() {
  local name=$1 saver=$3 whole=${4:-0} round copy
  build=$2
  window_env="" run_args=""
  if [ "$whole" = 1 ]; then
    window_env="KEPLETS_WHOLE_COMPOSITION=1" run_args="--whole-composition"
  fi
  : >"$work/$name.windows" >"$work/$name.headlesses"
  for round in $(seq "$rounds"); do
    copy="$work/$name-window-$round"
    cp -r "$build/run" "$copy"
    cp "$saver" "$copy/apps/shell.kps"
    window_rate "$copy"
    cat "$copy.rate" >>"$work/$name.windows"
    copy="$work/$name-headless-$round"
    cp -r "$build/run" "$copy"
    cp "$saver" "$copy/apps/shell.kps"
    headless_rate "$copy" >>"$work/$name.headlesses"
  done
  median <"$work/$name.windows" >"$work/$name.window"
  median <"$work/$name.headlesses" >"$work/$name.headless"
  printf '%-14s window %9s passes/s   keplets-run %9s passes/s\n' "$name" \
    "$(cat "$work/$name.window")" "$(cat "$work/$name.headless")"
}

ratio() {  # NAME OVER_NAME SIDE
  awk -v a="$(cat "$work/$1.$3")" -v b="$(cat "$work/$2.$3")" 'BEGIN { printf "%.2f", a / b }'
}

echo "Xvfb $display, $rounds rounds of $seconds s each"
old=$after/bench/scrnsvr_old.kps
measure old-before "$before" "$old"
measure old-after "$after" "$old"
measure old-whole "$after" "$old" 1
measure shipped-after "$after" "$after/run/apps/scrnsvr.kps"
below=0
for side in headless window; do
  r=$(ratio old-after old-before "$side")
  printf 'old saver, %-8s after / before: %s (goal %s or more)\n' "$side" "$r" "$target"
  printf 'old saver, %-8s tracking on / off, same build: %s\n' "$side" \
    "$(ratio old-after old-whole "$side")"
  printf 'shipped saver, %-8s after / old saver before: %s\n' "$side" \
    "$(ratio shipped-after old-before "$side")"
  if awk -v r="$r" -v t="$target" 'BEGIN { exit !(r < t) }'; then below=1; fi
done
if [ "$below" = 1 ]; then echo "below target"; fi
