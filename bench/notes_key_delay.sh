#!/usr/bin/env bash
# The delay from a typed key to its letter in Notes, in the real window on a
# virtual X server: opens Notes from the shell as a person would, clicks its
# writing area, then types letters one at a time with the X test extension
# and reads the window back until the letter shows (tests/e2e/key_to_glyph).
# Prints every delay's median, 90th percentile and largest, in milliseconds.
#
# usage: bench/notes_key_delay.sh [BUILD_DIR] [KEYS]
#   BUILD_DIR  folder with keplets, keplets-run, run/ and key_to_glyph
#              (default: build of this checkout; $KEPLETS_RELEASE_DIR wins)
#   KEYS       how many keys (default: 100)
set -euo pipefail

e2e_name=notes_key_delay
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/e2e/lib.sh
. "$root/tests/e2e/lib.sh"

probe=${KEY_TO_GLYPH:-${1:-$root/build}/key_to_glyph}
e2e_begin "${1:-$root/build}"
keys=${2:-100}
[ -x "$probe" ] || e2e_fail "$probe is missing (build the key_to_glyph target; it needs libxtst-dev)"

e2e_step "open Notes"
: >"$e2e_work/none.txt"
e2e_reference start 100 "$e2e_work/none.txt" --clock 10
button=$(e2e_control_by_word "$e2e_work/ref/start.json" 0 Notes)
[ -n "$button" ] || e2e_fail "the shell has no button for Notes"
read -r bx by < <(e2e_control_centre "$e2e_work/ref/start.json" "$button")
printf '100 mouse %s %s 1\n101 mouse %s %s 0\n' "$bx" "$by" "$bx" "$by" >"$e2e_work/open.txt"
e2e_reference open 300 "$e2e_work/open.txt" --clock 10
notes=$(e2e_keplet_by_title "$e2e_work/ref/open.json" Notes)
[ -n "$notes" ] || e2e_fail "keplets-run opens no Notes"
nx1=$(e2e_num "$notes" x1) ny1=$(e2e_num "$notes" y1)

e2e_start_xvfb
e2e_copy_run_folder "$e2e_work/window"
e2e_start_window "$e2e_work/window"
e2e_place_window
sleep 0.5
e2e_pointer "$bx" "$by"
xdotool click 1
sleep 0.5
# The writing area, clear of the Clear button: a click there raises Notes,
# so that the keys go to it.
e2e_pointer $((nx1 + 150)) $((ny1 + 100))
xdotool click 1
sleep 0.3

e2e_step "type $keys keys"
"$probe" "$e2e_window_id" $((nx1 + 4)) $((ny1 + 47)) 290 123 "$keys" >"$e2e_work/delays.txt" ||
  e2e_fail "the probe failed after $(wc -l <"$e2e_work/delays.txt") keys"
sort -n "$e2e_work/delays.txt" | awk '{ v[NR] = $1 }
  END { printf "key to glyph, ms: median %.1f, 90th percentile %.1f, largest %.1f, smallest %.1f (%d keys)\n",
        v[int((NR + 1) / 2)], v[int(NR * 0.9 + 0.5)], v[NR], v[1], NR }'
