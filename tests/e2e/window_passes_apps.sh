#!/usr/bin/env bash
# Passes per second of the desktop in its window, with the shell and three
# apps open, against keplets-run with the same apps open, in one run on one
# machine, and the ratio of the two. The apps are opened as a person would:
# the window's are clicked open on the shell (and seen to be open: its picture
# equals keplets-run's after the same clicks), keplets-run's by the same
# clicks in an event script. The window build tells its passes per second on
# standard error when KEPLETS_REPORT_FPS=1; keplets-run publishes the kernel's
# own count as System.OS.Display.FPS, read back with --dump-vars.
#
# usage: tests/e2e/window_passes_apps.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#   BUILD_DIR  folder with keplets, keplets-run and run/ (default: build of
#              this checkout; $KEPLETS_RELEASE_DIR wins when set)
#   SECONDS    how long each side is measured in each round (default: 5)
#   ROUNDS     rounds of window then headless (default: 3); the medians are
#              compared, so that other work on the machine weighs on both alike
# The apps: $KEPLETS_BENCH_APPS, default "Notes Monitor Sketch".
set -euo pipefail

e2e_name=window_passes_apps
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

root=$(cd "$(dirname "$0")/../.." && pwd)
e2e_begin "${1:-$root/build}"
seconds=${2:-5}
rounds=${3:-3}
read -ra bench_apps <<<"${KEPLETS_BENCH_APPS:-Notes Monitor Sketch}"
readonly target=0.8 settle=1500

median() {
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# --- The clicks that open the apps ------------------------------------------------

e2e_step "find the apps' buttons"
: >"$e2e_work/none.txt"
e2e_reference start "$settle" "$e2e_work/none.txt" --clock 10
events=$e2e_work/events.txt
: >"$events"
pass=$settle
clicks=()
for app in "${bench_apps[@]}"; do
  button=$(e2e_control_by_word "$e2e_work/ref/start.json" 0 "$app")
  [ -n "$button" ] || e2e_fail "the shell has no button for '$app'"
  read -r bx by < <(e2e_control_centre "$e2e_work/ref/start.json" "$button")
  clicks+=("$bx $by")
  printf '%s mouse %s %s 0\n%s mouse %s %s 1\n%s mouse %s %s 0\n' \
    "$pass" "$bx" "$by" $((pass + 1)) "$bx" "$by" $((pass + 2)) "$bx" "$by" >>"$events"
  pass=$((pass + settle))
done
open_pass=$pass
e2e_settled_reference open "$open_pass" "$events"
keplets_open=$(($(e2e_json_keplets "$e2e_work/ref/open.json" | wc -l) - 1))
((keplets_open >= 1 + ${#bench_apps[@]})) ||
  e2e_fail "keplets-run shows $keplets_open Keplets after the clicks, not the shell's and one for each of ${bench_apps[*]}"

# --- The two sides ---------------------------------------------------------------

e2e_start_xvfb

# window_rate ROUND: the median of the window's per-second reports while the
# apps are open, into $e2e_work/window.rates.
window_rate() {
  local folder=$e2e_work/window-$1 click from
  e2e_copy_run_folder "$folder"
  e2e_start_window "$folder" KEPLETS_REPORT_FPS=1
  e2e_place_window
  for click in "${clicks[@]}"; do
    # shellcheck disable=SC2086
    e2e_pointer $click
    xdotool click 1
    sleep 0.2
  done
  e2e_wait_for_picture "$e2e_work/ref/open.png" "$e2e_work/ref/open.mask" 15 "open-$1"
  from=$(($(wc -l <"$e2e_work/window.err") + 1))
  sleep "$seconds"
  cp "$e2e_work/window.err" "$folder.err"
  xdotool key Escape
  for _ in $(seq 100); do
    e2e_window_alive || break
    sleep 0.05
  done
  e2e_window_alive && e2e_fail "keplets did not end on Escape"
  wait "$e2e_window_pid" || true
  e2e_window_pid=""
  # The first report after the apps opened may cover the clicks.
  tail -n +"$from" "$folder.err" | sed -n 's/^keplets: passes per second: \([0-9][0-9]*\).*/\1/p' |
    tail -n +2 | median >>"$e2e_work/window.rates" ||
    e2e_fail "the window build reported no passes per second; its standard error: $(cat "$folder.err")"
  tail -n +"$from" "$folder.err" | sed -n 's/^keplets: passes per second: [0-9]*; pictures: \([0-9][0-9]*\).*/\1/p' |
    tail -n +2 | median >>"$e2e_work/window.pictures" || true
}

# headless_rate ROUND: keplets-run on the real clock, the apps opened by the
# same clicks, run for about the set time after they are open; the last count
# the kernel published goes into $e2e_work/headless.rates.
headless_rate() {
  local folder=$e2e_work/headless-$1 start end passes rate
  e2e_copy_run_folder "$folder"
  # A first run tells how fast the passes go with the apps open.
  start=$(date +%s%N)
  (cd "$folder" && "$e2e_keplets_run" --passes $((open_pass + 40000)) --events "$events" >/dev/null)
  end=$(date +%s%N)
  passes=$(awk -v p=$((open_pass + 40000)) -v ns=$((end - start)) -v s="$seconds" -v o="$open_pass" \
    'BEGIN { printf "%d", o + p / (ns / 1e9) * s }')
  (cd "$folder" && "$e2e_keplets_run" --passes "$passes" --events "$events" \
    --dump-vars "$folder.vars" --dump-state "$folder.json" >/dev/null)
  (($(e2e_json_keplets "$folder.json" | wc -l) == keplets_open + 1)) ||
    e2e_fail "keplets-run did not open the apps in round $1"
  rate=$(awk -F '\t' 'tolower($2) == "system.os.display.fps" { print $4 }' "$folder.vars")
  [ -n "$rate" ] && [ "$rate" -gt 0 ] || e2e_fail "keplets-run published no passes per second"
  echo "$rate" >>"$e2e_work/headless.rates"
}

for list in window.rates window.pictures headless.rates; do : >"$e2e_work/$list"; done
for round in $(seq "$rounds"); do
  e2e_step "round $round of $rounds: the window, then keplets-run, $seconds s each"
  window_rate "$round"
  headless_rate "$round"
  e2e_say "window $(tail -n 1 "$e2e_work/window.rates") passes/s, keplets-run $(tail -n 1 "$e2e_work/headless.rates") passes/s"
done

window=$(median <"$e2e_work/window.rates")
pictures=$(median <"$e2e_work/window.pictures" || echo "?")
headless=$(median <"$e2e_work/headless.rates")
ratio=$(awk -v w="$window" -v h="$headless" 'BEGIN { printf "%.3f", w / h }')
e2e_step "result"
echo "shell + ${bench_apps[*]} open, Xvfb $e2e_display, $rounds rounds of $seconds s a side"
echo "window    $window passes/s ($pictures pictures/s)"
echo "headless  $headless passes/s"
echo "window / headless = $ratio (target at least $target)"
if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r < t) }'; then echo "below target"; fi
