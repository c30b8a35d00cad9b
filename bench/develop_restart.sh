#!/usr/bin/env bash
# Develop mode's turnaround, in the real window on a virtual X server: the
# time from starting keplets-desktop --develop app.kasm to the app's first
# picture in the window, and from saving app.kasm to the new app's picture,
# read back from the window every half millisecond (tests/e2e/picture_time)
# until it equals keplets-run's picture of the same app. Prints the median,
# smallest and largest of each, and the ratio of the medians, in one run.
#
# usage: bench/develop_restart.sh [BUILD_DIR] [STARTS] [SAVES]
#   BUILD_DIR  folder with keplets-desktop, keplets-run, kpsasm, run/ and
#              picture_time (default: build of this checkout;
#              $KEPLETS_RELEASE_DIR wins)
#   STARTS     how many starts (default: 5); SAVES saves after each (default: 10)
set -euo pipefail

e2e_name=develop_restart
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"

probe=${PICTURE_TIME:-${1:-$root/build}/picture_time}
e2e_begin "${1:-$root/build}"
starts=${2:-5}
saves=${3:-10}
[ -x "$probe" ] || e2e_fail "$probe is missing (build the picture_time target; it needs libx11-dev)"

e2e_step "references"
e2e_develop_version one First "Click me" 200
e2e_develop_version two Second "Press me" 120
e2e_develop_reference one
e2e_develop_reference two
# Both apps' Keplets lie within this rectangle of the screen.
readonly area=(120 120 280 280)
for name in one two; do
  convert "$e2e_work/ref/$name.png" -crop "${area[2]}x${area[3]}+${area[0]}+${area[1]}" +repage \
    "rgb:$e2e_work/ref/$name.rgb"
done

e2e_start_xvfb
export XDG_CACHE_HOME=$e2e_work/cache XDG_DATA_HOME=$e2e_work/data
app=$e2e_work/app.kasm
now() { date +%s%N; }

# shows NAME: starts the probe for ref/NAME's picture; its moment lands in
# $e2e_work/shown.
shows() {
  "$probe" 'DOS Keplets' "${area[@]}" "$e2e_work/ref/$1.rgb" 15000 >"$e2e_work/shown" &
  probe_pid=$!
}
# took NAME BEFORE FILE: waits for the probe and adds the microseconds from
# BEFORE to the picture to FILE.
took() {
  wait "$probe_pid" || e2e_fail "the picture '$1' did not show; the launcher said: $(cat "$e2e_work/window.err" 2>/dev/null)"
  echo $((($(cat "$e2e_work/shown") - $2) / 1000)) >>"$3"
}

: >"$e2e_work/starts.txt"
: >"$e2e_work/saves.txt"
for ((round = 1; round <= starts; round++)); do
  e2e_step "start $round, then $saves saves"
  cp "$e2e_work/ref/one.kasm" "$app"
  shows one
  before=$(now)
  "$e2e_build/keplets-desktop" --develop "$app" >"$e2e_work/window.out" 2>"$e2e_work/window.err" &
  e2e_window_pid=$!
  took one "$before" "$e2e_work/starts.txt"
  current=one
  for ((save = 1; save <= saves; save++)); do
    next=two
    [ "$current" = two ] && next=one
    shows "$next"
    sleep 0.3  # the probe has the window and reads the old picture
    before=$(now)
    cp "$e2e_work/ref/$next.kasm" "$app.new"
    mv "$app.new" "$app"
    took "$next" "$before" "$e2e_work/saves.txt"
    current=$next
  done
  kill -TERM "$e2e_window_pid"  # the window closes: the run ends on its panic screen
  wait "$e2e_window_pid" || true
  e2e_window_pid=""
done

summary() {
  sort -n "$2" | awk -v what="$1" '{ v[NR] = $1 / 1000 }
    END { printf "%s, ms: median %.1f, smallest %.1f, largest %.1f (%d times)\n",
          what, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
summary "start to the app's picture" "$e2e_work/starts.txt"
summary "save to the new app's picture" "$e2e_work/saves.txt"
awk -v save="$(median "$e2e_work/saves.txt")" -v start="$(median "$e2e_work/starts.txt")" \
  'BEGIN { printf "save / start, medians: %.2f\n", save / start }'
