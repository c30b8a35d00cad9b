#!/usr/bin/env bash
# The desktop in its real window on a virtual X server, used as a person would
# use it: open Notes from the shell, raise it, drag it by its caption bar,
# type into it until it scrolls, open the other apps and About, click every
# shell button again (no second copy may load), click Press on Controls 100
# times while its bars move, raise a Keplet over Notes, save a screenshot
# with "*", make the window smaller and click in it, F1 and "*" again, end
# with Escape, and replay the session the window wrote: the same screenshots,
# byte for byte. After every step the window's picture must equal, pixel for
# pixel, what keplets-run shows after the same input, except inside Keplets
# whose content changes by itself (found by running keplets-run again
# with other clocks, seeds and pass counts) and the Monitor, which shows live
# numbers. Positions come from keplets-run's state dump, never from here.
#
# usage: tests/e2e/window_test.sh [BUILD_DIR]
#   The binaries (keplets, keplets-run) and the ready-to-run folder run/ are
#   taken from $KEPLETS_RELEASE_DIR when it is set, else from BUILD_DIR.
# Exit status: 0 passed, 1 failed, 77 skipped (Xvfb, xdotool or ImageMagick
# missing).
set -euo pipefail

e2e_name=e2e_window
# The user's own app that "Run user.kps" starts: one that opens no Keplet.
e2e_user_app=hello.kps
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

e2e_begin "${1:-}"

# How long the window may take to reach each expected picture.
readonly patience=15
# Passes keplets-run gives the apps after each input before its picture is
# taken; the apps settle in far fewer.
readonly settle=1500
readonly typed_text="Hello Keplets 42"
# Enough to scroll Notes, whose twelve lines hold 36 letters each, in parts
# that the key queue, which keeps the latest keys, takes whole.
readonly long_parts=(" The quick brown fox jumps over the lazy dog, 0123456789 times."
  " Pack my box with five dozen liquor jugs! Sphinx of black quartz, judge my vow."
  " How vexingly quick daft zebras jump; the five boxing wizards jump quickly."
  " Jackdaws love my big sphinx of quartz. Waltz, bad nymph, for quick jigs vex."
  " Bright vixens jump; dozy fowl quack. Quick wafting zephyrs vex bold Jim."
  " Two driven jocks help fax my big quiz. Five quacking zephyrs jolt my wax bed.")

events=$e2e_work/events.txt
: >"$events"
pass=1

# --- The references ------------------------------------------------------------

# reference NAME: keplets-run's picture, state and mask after the events so
# far (ref/NAME.png, .json, .mask).
reference() { e2e_settled_reference "$1" "$pass" "$events"; }

# event LINE...: appends events at the current pass, one pass apart.
event() {
  local line
  for line in "$@"; do
    echo "$pass $line" >>"$events"
    pass=$((pass + 1))
  done
}

after_input() { pass=$((pass + settle)); }

# click_events X Y / click_window X Y: a click for keplets-run (pointer
# there, press, release, a pass each) and the same in the window.
click_events() { event "mouse $1 $2 0" "mouse $1 $2 1" "mouse $1 $2 0"; }
click_window() {
  e2e_pointer "$1" "$2"
  xdotool click 1
}

# The apps the shell starts, each by a button showing its name. About is the
# shell's own Keplet, which its button shows.
readonly apps=(Notes Monitor Sketch Controls)

# Reads a dump's Keplets and controls into arrays for the geometry questions.
load_tables() {
  local dump=$1 line
  k_index=() k_x1=() k_y1=() k_x2=() k_y2=() k_visible=() k_caption=()
  c_keplet=() c_left=() c_top=() c_right=() c_bottom=() c_enabled=()
  while read -r line; do
    local i
    i=$(e2e_num "$line" index)
    k_index+=("$i")
    k_x1[i]=$(e2e_num "$line" x1) k_y1[i]=$(e2e_num "$line" y1)
    k_x2[i]=$(e2e_num "$line" x2) k_y2[i]=$(e2e_num "$line" y2)
    k_visible[i]=$(e2e_num "$line" visible) k_caption[i]=$(e2e_num "$line" hasCaption)
  done < <(e2e_json_keplets "$dump")
  while read -r line; do
    local k top left
    k=$(e2e_num "$line" keplet)
    top=$((k_y1[k] + 12 + $(e2e_num "$line" y)))
    [ "${k_caption[k]}" = 1 ] || top=$((top - 11))
    left=$((k_x1[k] + 1 + $(e2e_num "$line" x)))
    c_keplet+=("$k")
    c_left+=("$left")
    c_top+=("$top")
    c_right+=("$((left + $(e2e_num "$line" width)))")
    c_bottom+=("$((top + $(e2e_num "$line" height)))")
    c_enabled+=("$(e2e_num "$line" enabled)")
  done < <(e2e_json_controls "$dump")
  read -ra z_order <<<"$(e2e_zorder "$dump")"
}

# The hit tests of the desktop, on the loaded tables; each sets hit.
# keplet_at X Y: the topmost visible Keplet whose inside holds the point.
keplet_at() {
  local x=$1 y=$2 p k
  hit=0
  for ((p = 1; p < ${#z_order[@]}; p++)); do
    k=${z_order[p]}
    if ((k_visible[k] == 1 && k_x1[k] < x && x < k_x2[k] && k_y1[k] < y && y < k_y2[k])); then
      hit=$k
      return
    fi
  done
}
# control_at X Y: 1 when an enabled control of a visible Keplet holds the
# point, whichever Keplet lies on top there.
control_at() {
  local x=$1 y=$2 j k
  hit=0
  for ((j = 0; j < ${#c_keplet[@]}; j++)); do
    k=${c_keplet[j]}
    if ((k_visible[k] == 1 && c_enabled[j] == 1 && c_left[j] < x && x < c_right[j] &&
      c_top[j] < y && y < c_bottom[j])); then
      hit=1
      return
    fi
  done
}
# caption_owner X Y: the Keplet whose caption strip takes a press at the
# point (lowest index first, hidden ones too), 0 for none.
caption_owner() {
  local x=$1 y=$2 k
  hit=0
  for k in "${k_index[@]}"; do
    ((k > 0)) || continue
    if ((k_x1[k] < x && x < k_x2[k] && k_y1[k] < y && y < k_y1[k] + 12)); then
      if ((k_caption[k] == 1)); then hit=$k; fi
      return 0
    fi
  done
}

# A point inside Keplet K, in its client area, where a press hits K and
# nothing else: no control, no caption strip.
plain_point_in() {
  local k=$1 x y hit=0
  for ((y = k_y1[k] + 14; y < k_y2[k] - 1; y += 3)); do
    for ((x = k_x1[k] + 2; x < k_x2[k] - 1; x += 3)); do
      keplet_at "$x" "$y"
      ((hit == k)) || continue
      control_at "$x" "$y"
      ((hit == 0)) || continue
      caption_owner "$x" "$y"
      ((hit == 0)) || continue
      echo "$x $y"
      return
    done
  done
}

# A point on Keplet K's caption strip where a press starts its drag and
# presses no control.
grab_point_of() {
  local k=$1 x y=$((k_y1[$1] + 6)) mid=$(((k_x1[$1] + k_x2[$1]) / 2)) d hit=0
  for ((d = 0; d < k_x2[k] - k_x1[k]; d++)); do
    for x in $((mid - d)) $((mid + d)); do
      ((k_x1[k] < x && x < k_x2[k])) || continue
      caption_owner "$x" "$y"
      ((hit == k)) || continue
      keplet_at "$x" "$y"
      ((hit == k)) || continue
      control_at "$x" "$y"
      ((hit == 0)) || continue
      echo "$x $y"
      return
    done
  done
}

# overlap AX1 AY1 AX2 AY2 BX1 BY1 BX2 BY2: sets area to the area that two
# rectangles share (x2, y2 one past the last column and row).
overlap() {
  local w=$(($3 < $7 ? $3 : $7)) h=$(($4 < $8 ? $4 : $8))
  w=$((w - ($1 > $5 ? $1 : $5)))
  h=$((h - ($2 > $6 ? $2 : $6)))
  area=$((w > 0 && h > 0 ? w * h : 0))
}

# drop_place_for K TITLE LAYOUT_DUMP: where Keplet K (titled TITLE) can be
# dragged to lie wholly on the screen, clear of its old place and covering as
# little as possible of the Keplets in the dump of all apps open, and above
# all nothing of the shell's.
drop_place_for() {
  local k=$1 w=$((k_x2[$1] - k_x1[$1])) h=$((k_y2[$1] - k_y1[$1])) title=$2 area=0
  local ox1=() oy1=() ox2=() oy2=() weight=() line x y best="" best_score="" score j
  while read -r line; do
    [ "$(e2e_num "$line" index)" -gt 0 ] && [ "$(e2e_num "$line" visible)" = 1 ] || continue
    [ "$(e2e_text "$line" title)" = "$title" ] && continue
    ox1+=("$(e2e_num "$line" x1)") oy1+=("$(e2e_num "$line" y1)")
    ox2+=("$(e2e_num "$line" x2)") oy2+=("$(e2e_num "$line" y2)")
    if [ "$(e2e_num "$line" index)" = 1 ]; then weight+=(1000); else weight+=(1); fi
  done < <(e2e_json_keplets "$3")
  for ((y = 20; y + h <= 600; y += 10)); do
    for ((x = 10; x + w <= 800; x += 10)); do
      overlap "$x" "$y" $((x + w)) $((y + h)) "${k_x1[k]}" "${k_y1[k]}" "${k_x2[k]}" "${k_y2[k]}"
      ((area == 0)) || continue
      score=0
      for ((j = 0; j < ${#ox1[@]}; j++)); do
        overlap "$x" "$y" $((x + w)) $((y + h)) "${ox1[j]}" "${oy1[j]}" "${ox2[j]}" "${oy2[j]}"
        score=$((score + weight[j] * area))
      done
      if [ -z "$best_score" ] || ((score < best_score)); then
        best="$x $y" best_score=$score
        ((score == 0)) && break 2
      fi
    done
  done
  [ -n "$best" ] && echo "$best"
}

# --- Start-up --------------------------------------------------------------

e2e_step "start the desktop in a window"
e2e_start_xvfb
window_folder=$e2e_work/window
e2e_copy_run_folder "$window_folder"
e2e_start_window "$window_folder"
e2e_place_window
e2e_say "window $e2e_window_id, 800x600 at (0, 0)"

e2e_step "the start-up picture equals keplets-run's"
after_input
reference start
start_dump=$e2e_work/ref/start.json
shell_program=$(e2e_json_programs "$start_dump" | head -n 1)
[ "$(e2e_text "$shell_program" file)" = ./apps/shell.kps ] ||
  e2e_fail "keplets-run loaded no shell (program 0 is '$(e2e_text "$shell_program" file)')"
[ -n "$(e2e_keplet_by_index "$start_dump" 1)" ] || e2e_fail "the shell opened no Keplet"
e2e_wait_for_picture "$e2e_work/ref/start.png" "$e2e_work/ref/start.mask" "$patience" start

# Where every app opens, to know where Notes can be dragged without hiding
# any: keplets-run with all of them started from the shell.
layout_events=$e2e_work/layout-events.txt
: >"$layout_events"
layout_pass=$pass
for app in "${apps[@]}"; do
  button=$(e2e_control_by_word "$start_dump" 0 "$app")
  [ -n "$button" ] || continue
  read -r bx by < <(e2e_control_centre "$start_dump" "$button")
  printf '%s mouse %s %s 1\n%s mouse %s %s 0\n' "$layout_pass" "$bx" "$by" $((layout_pass + 1)) "$bx" "$by" >>"$layout_events"
  layout_pass=$((layout_pass + settle))
done
e2e_reference layout "$layout_pass" "$layout_events" --clock 10

# --- Open Notes from the shell -----------------------------------------------

e2e_step "click the shell's Notes button and see the Notes Keplet appear"
notes_button=$(e2e_control_by_word "$start_dump" 0 Notes)
[ -n "$notes_button" ] || e2e_fail "the shell has no control named or labelled 'Notes'"
read -r bx by < <(e2e_control_centre "$start_dump" "$notes_button")
e2e_say "Notes button at ($bx, $by)"
click_events "$bx" "$by"
after_input
reference notes
notes_dump=$e2e_work/ref/notes.json
notes=$(e2e_keplet_by_title "$notes_dump" Notes)
[ -n "$notes" ] || e2e_fail "keplets-run shows no Keplet titled 'Notes' after the click"
notes_index=$(e2e_num "$notes" index)
click_window "$bx" "$by"
e2e_wait_for_picture "$e2e_work/ref/notes.png" "$e2e_work/ref/notes.mask" "$patience" notes
nx1=$(e2e_num "$notes" x1) ny1=$(e2e_num "$notes" y1) nx2=$(e2e_num "$notes" x2) ny2=$(e2e_num "$notes" y2)
changed=$(e2e_region_diff "$e2e_work/shots/start.png" "$e2e_work/shots/notes.png" "$nx1" "$ny1" $((nx2 - 1)) $((ny2 - 1)))
[ "$changed" -gt 0 ] || e2e_fail "the window's picture did not change where the Notes Keplet ($nx1,$ny1)-($nx2,$ny2) opened"
e2e_say "Notes is Keplet $notes_index at ($nx1, $ny1)-($nx2, $ny2); $changed pixels changed there"

# --- Raise it -----------------------------------------------------------------

e2e_step "click the Notes Keplet to raise it"
load_tables "$notes_dump"
read -r px py < <(plain_point_in "$notes_index") ||
  e2e_fail "no point of the Notes Keplet is free of other Keplets, controls and caption bars"
click_events "$px" "$py"
after_input
reference raised
read -ra raised_z <<<"$(e2e_zorder "$e2e_work/ref/raised.json")"
[ "${raised_z[1]:-}" = "$notes_index" ] ||
  e2e_fail "keplets-run did not raise Notes on the click at ($px, $py): z-order ${raised_z[*]}"
click_window "$px" "$py"
e2e_wait_for_picture "$e2e_work/ref/raised.png" "$e2e_work/ref/raised.mask" "$patience" raised
e2e_say "clicked at ($px, $py); Notes is on top"

# --- Drag it by its caption bar -----------------------------------------------

e2e_step "drag the Notes Keplet by its caption bar"
load_tables "$e2e_work/ref/raised.json"
read -r gx gy < <(grab_point_of "$notes_index") || e2e_fail "no point of Notes' caption bar starts a drag of it"
read -r dx1 dy1 < <(drop_place_for "$notes_index" "$(e2e_text "$notes" title)" "$e2e_work/ref/layout.json") || e2e_fail "no place on the screen to drag Notes to"
fx=$((gx + dx1 - nx1)) fy=$((gy + dy1 - ny1))
e2e_say "grab at ($gx, $gy), drop at ($fx, $fy): Notes to ($dx1, $dy1)"
event "mouse $gx $gy 0" "mouse $gx $gy 1"
for i in 1 2 3 4 5; do
  event "mouse $((gx + (fx - gx) * i / 6)) $((gy + (fy - gy) * i / 6)) 1"
done
event "mouse $fx $fy 1" "mouse $fx $fy 0"
after_input
reference dragged
dragged=$(e2e_keplet_by_index "$e2e_work/ref/dragged.json" "$notes_index")
[ "$(e2e_num "$dragged" x1) $(e2e_num "$dragged" y1)" = "$dx1 $dy1" ] ||
  e2e_fail "keplets-run put Notes at ($(e2e_num "$dragged" x1), $(e2e_num "$dragged" y1)), not ($dx1, $dy1)"
e2e_pointer "$gx" "$gy"
sleep 0.1
xdotool mousedown 1
# The press must be seen on the caption bar before the pointer moves on.
sleep 0.2
for i in 1 2 3 4 5; do
  e2e_pointer $((gx + (fx - gx) * i / 6)) $((gy + (fy - gy) * i / 6))
  sleep 0.03
done
e2e_pointer "$fx" "$fy"
# Released only once the Keplet is seen at its new place, so that the last
# move has been taken before the button goes up.
e2e_wait_for_picture "$e2e_work/ref/dragged.png" "$e2e_work/ref/dragged.mask" "$patience" dragging
xdotool mouseup 1
e2e_wait_for_picture "$e2e_work/ref/dragged.png" "$e2e_work/ref/dragged.mask" "$patience" dragged
# Where Notes was, the window shows again what it showed before Notes opened.
left_behind=$(e2e_region_diff "$e2e_work/shots/dragged.png" "$e2e_work/ref/start.png" "$nx1" "$ny1" $((nx2 - 1)) $((ny2 - 1)))
[ "$left_behind" = 0 ] ||
  e2e_fail "Notes' old place ($nx1,$ny1)-($nx2,$ny2) differs from the picture before Notes opened in $left_behind pixels"
arrived=$(e2e_region_diff "$e2e_work/shots/dragged.png" "$e2e_work/shots/raised.png" "$dx1" "$dy1" $((dx1 + nx2 - nx1 - 1)) $((dy1 + ny2 - ny1 - 1)))
[ "$arrived" -gt 0 ] || e2e_fail "nothing changed at Notes' new place"
e2e_say "Notes moved; its old place shows the desktop again"

# --- Type into Notes -----------------------------------------------------------

e2e_step "type into Notes and see the text"
event "text $typed_text"
after_input
reference typed
xdotool type --delay 20 "$typed_text"
e2e_wait_for_picture "$e2e_work/ref/typed.png" "$e2e_work/ref/typed.mask" "$patience" typed
shown=$(e2e_region_diff "$e2e_work/shots/typed.png" "$e2e_work/shots/dragged.png" "$dx1" "$dy1" $((dx1 + nx2 - nx1 - 1)) $((dy1 + ny2 - ny1 - 1)))
[ "$shown" -gt 0 ] || e2e_fail "typing '$typed_text' changed nothing in the Notes Keplet"
e2e_say "'$typed_text' shows in Notes ($shown pixels), as keplets-run draws it"

e2e_step "type on into Notes until it scrolls, the latest lines in view"
long_text=""
for part in "${long_parts[@]}"; do
  event "text $part"
  pass=$((pass + ${#part}))
  long_text+=$part
done
after_input
reference scrolled
xdotool type --delay 4 "$long_text"
e2e_wait_for_picture "$e2e_work/ref/scrolled.png" "$e2e_work/ref/scrolled.mask" "$patience" scrolled
e2e_say "$((${#typed_text} + ${#long_text})) letters: Notes shows the last twelve lines as keplets-run does"

# --- The other apps ---------------------------------------------------------------

last=scrolled
for app in "${apps[@]:1}"; do
  e2e_step "click the shell's $app button and see its Keplet appear"
  button=$(e2e_control_by_word "$start_dump" 0 "$app")
  [ -n "$button" ] || e2e_fail "the shell has no control named or labelled '$app'"
  read -r bx by < <(e2e_control_centre "$start_dump" "$button")
  before=$(e2e_json_keplets "$e2e_work/ref/$last.json" | wc -l)
  click_events "$bx" "$by"
  after_input
  reference "$app"
  after=$(e2e_json_keplets "$e2e_work/ref/$app.json" | wc -l)
  ((after > before)) || e2e_fail "keplets-run shows no new Keplet after the click on $app at ($bx, $by)"
  shown=$(e2e_diff_count "$e2e_work/ref/$last.png" "$e2e_work/ref/$app.png")
  ((shown > 0)) || e2e_fail "the click on $app changes nothing on keplets-run's screen"
  click_window "$bx" "$by"
  e2e_wait_for_picture "$e2e_work/ref/$app.png" "$e2e_work/ref/$app.mask" "$patience" "$app"
  e2e_say "$app opened '$(e2e_text "$(e2e_keplet_by_index "$e2e_work/ref/$app.json" "$before")" title)'; $shown pixels changed"
  last=$app
done

# --- About, the shell's own Keplet ----------------------------------------------

e2e_step "click the shell's About button and see About appear"
button=$(e2e_control_by_word "$start_dump" 0 About)
[ -n "$button" ] || e2e_fail "the shell has no control named or labelled 'About'"
read -r bx by < <(e2e_control_centre "$start_dump" "$button")
click_events "$bx" "$by"
after_input
reference About
about=$(e2e_keplet_by_title "$e2e_work/ref/About.json" "About DOS Keplets")
[ "$(e2e_num "$about" visible)" = 1 ] || e2e_fail "keplets-run shows no About after the click at ($bx, $by)"
click_window "$bx" "$by"
e2e_wait_for_picture "$e2e_work/ref/About.png" "$e2e_work/ref/About.mask" "$patience" About
last=About

# --- No invisible copies ------------------------------------------------------------

e2e_step "click every shell button again: nothing loads a second copy"
programs_before=$(e2e_json_programs "$e2e_work/ref/$last.json" | wc -l)
for app in "${apps[@]}" About User; do
  button=$(e2e_control_by_word "$start_dump" 0 "$app")
  [ -n "$button" ] || e2e_fail "the shell has no control named or labelled '$app'"
  read -r bx by < <(e2e_control_centre "$start_dump" "$button")
  click_events "$bx" "$by"
  after_input
  click_window "$bx" "$by"
done
reference again
programs_after=$(e2e_json_programs "$e2e_work/ref/again.json" | wc -l)
[ "$programs_after" = $((programs_before + 1)) ] ||
  e2e_fail "keplets-run has $programs_after programs after the second clicks and Run user.kps, not $((programs_before + 1))"
[ "$(e2e_text "$(e2e_json_programs "$e2e_work/ref/again.json" | tail -n 1)" file)" = ./apps/user.kps ] ||
  e2e_fail "the one program loaded by the second clicks is not ./apps/user.kps"
# "user.kps running" is UserOn, drawn over User, which is disabled meanwhile
# so that clicks reach UserOn, which does nothing.
user_button=$(e2e_control_by_word "$e2e_work/ref/again.json" 0 User)
user_on=$(e2e_control_by_word "$e2e_work/ref/again.json" 0 UserOn)
[ "$(e2e_text "$user_on" text)" = "user.kps running" ] && [ "$(e2e_num "$user_on" visible)" = 1 ] &&
  [ "$(e2e_num "$user_button" enabled)" = 0 ] ||
  e2e_fail "the shell's Run user.kps button does not read 'user.kps running': $user_on over $user_button"
e2e_wait_for_picture "$e2e_work/ref/again.png" "$e2e_work/ref/again.mask" "$patience" again
e2e_say "each app's button says it is open and loads nothing more; Run user.kps started ./apps/user.kps once"
last=again

# --- Every click counts while a timer-like animation runs ---------------------------

e2e_step "click Press on Controls 100 times while its bars move: 100 clicks counted"
load_tables "$e2e_work/ref/$last.json"
controls=$(e2e_keplet_by_title "$e2e_work/ref/$last.json" Controls)
controls_index=$(e2e_num "$controls" index)
press=""
while read -r line; do
  [ "$(e2e_num "$line" keplet)" = "$controls_index" ] && [ "$(e2e_text "$line" name)" = Press ] && press=$line
done < <(e2e_json_controls "$e2e_work/ref/$last.json")
[ -n "$press" ] || e2e_fail "Controls has no button Press"
read -r bx by < <(e2e_control_centre "$e2e_work/ref/$last.json" "$press")
for i in $(seq 100); do
  event "mouse $bx $by 0" "mouse $bx $by 1" "mouse $bx $by 0"
  pass=$((pass + i % 5))
done
after_input
reference pressed
cx1=$(e2e_num "$controls" x1) cy1=$(e2e_num "$controls" y1)
# The row of the click count, and the progress bar above it.
count_row="$((cx1 + 6)) $((cy1 + 127)) $((cx1 + 151)) $((cy1 + 134))"
bar_row="$((cx1 + 6)) $((cy1 + 107)) $((cx1 + 151)) $((cy1 + 118))"
# shellcheck disable=SC2086
[ "$(e2e_region_diff "$e2e_work/ref/pressed.png" "$e2e_work/ref/$last.png" $count_row)" -gt 0 ] ||
  e2e_fail "the 100 clicks change nothing in keplets-run's click count row"
e2e_capture "$e2e_work/shots/bars-a.png"
e2e_pointer "$bx" "$by"
xdotool click --repeat 100 --delay 25 1
e2e_capture "$e2e_work/shots/bars-b.png"
# shellcheck disable=SC2086
moved=$(e2e_region_diff "$e2e_work/shots/bars-a.png" "$e2e_work/shots/bars-b.png" $bar_row)
((moved > 0)) || e2e_fail "the bars of Controls did not move while Press was clicked"
deadline=$((SECONDS + patience))
while :; do
  e2e_capture "$e2e_work/shots/pressed.png"
  # shellcheck disable=SC2086
  [ "$(e2e_region_diff "$e2e_work/shots/pressed.png" "$e2e_work/ref/pressed.png" $count_row)" = 0 ] && break
  ((SECONDS < deadline)) || e2e_fail "the window's click count row differs from keplets-run's 'Clicks: 100' (shots/pressed.png, ref/pressed.png)"
  sleep 0.1
done
e2e_say "Controls counted all 100 clicks while its bars moved ($moved pixels of the bars changed)"
last=pressed

# --- A click raises a Keplet over another ------------------------------------------

e2e_step "click a Keplet that lies partly under Notes and see it come over Notes"
load_tables "$e2e_work/ref/$last.json"
notes_x1=${k_x1[notes_index]} notes_y1=${k_y1[notes_index]} notes_x2=${k_x2[notes_index]} notes_y2=${k_y2[notes_index]}
below=""
seen_notes=0
for ((p = 1; p < ${#z_order[@]}; p++)); do
  k=${z_order[p]}
  if ((k == notes_index)); then
    seen_notes=1
    continue
  fi
  ((seen_notes == 1 && k_visible[k] == 1)) || continue
  area=0
  overlap "${k_x1[k]}" "${k_y1[k]}" "${k_x2[k]}" "${k_y2[k]}" "$notes_x1" "$notes_y1" "$notes_x2" "$notes_y2"
  ((area > 0)) || continue
  if read -r px py < <(plain_point_in "$k"); then
    below=$k
    break
  fi
done
if [ -z "$below" ]; then
  e2e_say "no open Keplet lies under Notes; the raise was seen in the z-order only"
else
  click_events "$px" "$py"
  after_input
  reference raised-over
  read -ra over_z <<<"$(e2e_zorder "$e2e_work/ref/raised-over.json")"
  [ "${over_z[1]:-}" = "$below" ] ||
    e2e_fail "keplets-run did not raise Keplet $below on the click at ($px, $py): z-order ${over_z[*]}"
  # Where the two overlap, the raised Keplet now shows instead of Notes.
  lap_x1=$((k_x1[below] > notes_x1 ? k_x1[below] : notes_x1)) lap_y1=$((k_y1[below] > notes_y1 ? k_y1[below] : notes_y1))
  lap_x2=$((k_x2[below] < notes_x2 ? k_x2[below] : notes_x2)) lap_y2=$((k_y2[below] < notes_y2 ? k_y2[below] : notes_y2))
  click_window "$px" "$py"
  e2e_wait_for_picture "$e2e_work/ref/raised-over.png" "$e2e_work/ref/raised-over.mask" "$patience" raised-over
  covered=$(e2e_region_diff "$e2e_work/shots/$last.png" "$e2e_work/shots/raised-over.png" "$lap_x1" "$lap_y1" $((lap_x2 - 1)) $((lap_y2 - 1)))
  ((covered > 0)) || e2e_fail "raising Keplet $below changed nothing where it overlaps Notes ($lap_x1,$lap_y1)-($lap_x2,$lap_y2)"
  e2e_say "clicked Keplet $below '$(e2e_text "$(e2e_keplet_by_index "$e2e_work/ref/raised-over.json" "$below")" title)' at ($px, $py); it now covers Notes in ($lap_x1,$lap_y1)-($lap_x2,$lap_y2), $covered pixels changed"
  last=raised-over
fi

# --- "*" saves the screen -------------------------------------------------------

e2e_step "press * and find ss/ss.bmp equal to the window"
screenshot=$window_folder/ss/ss.bmp
xdotool type '*'
deadline=$((SECONDS + patience))
saved=""
while ((SECONDS < deadline)); do
  if [ -s "$screenshot" ] && size=$(identify -format '%wx%h' "$screenshot" 2>/dev/null) && [ "$size" = 800x600 ]; then
    # Taken again until two reads agree, in case the file was still being written.
    convert "$screenshot" -alpha off "PNG24:$e2e_work/shots/ss-a.png" 2>/dev/null &&
      sleep 0.1 &&
      convert "$screenshot" -alpha off "PNG24:$e2e_work/shots/ss.png" 2>/dev/null &&
      [ "$(e2e_diff_count "$e2e_work/shots/ss-a.png" "$e2e_work/shots/ss.png")" = 0 ] && {
      saved=1
      break
    }
  fi
  sleep 0.1
done
[ -n "$saved" ] || e2e_fail "no 800x600 picture appeared as $screenshot within $patience s"
cp "$screenshot" "$e2e_work/shots/ss-800.bmp"
e2e_capture "$e2e_work/shots/after-star.png"
# The Keplets that change by themselves may have changed between the two.
mismatch=$(e2e_diff_count "$e2e_work/shots/ss.png" "$e2e_work/shots/after-star.png" "$e2e_work/ref/$last.mask")
[ "$mismatch" = 0 ] ||
  e2e_fail "ss/ss.bmp differs from the window in $mismatch pixels (shots/ss.png, shots/after-star.png)"
mismatch=$(e2e_diff_count "$e2e_work/shots/ss.png" "$e2e_work/ref/$last.png" "$e2e_work/ref/$last.mask")
[ "$mismatch" = 0 ] || e2e_fail "ss/ss.bmp differs from keplets-run's picture in $mismatch pixels"
live=$(e2e_diff_count "$e2e_work/shots/ss.png" "$e2e_work/shots/after-star.png")
e2e_say "ss/ss.bmp is the window's picture ($(wc -c <"$screenshot") bytes; $live pixels of live content changed since)"

# --- A smaller window -----------------------------------------------------------

# wait_for_scaled REF MASK PAN NAME: pictures of the window until one shows
# keplets-run's picture REF as a 600 x 400 window does: area-averaged to three
# quarters (600 x 450), from row PAN down; each channel may differ by the
# rounding of a mean. The masked rectangles are scaled alike, a pixel wider.
wait_for_scaled() {
  local x1 y1 x2 y2
  while IFS=, read -r x1 y1 x2 y2; do
    [ -n "$x1" ] && echo "$((x1 * 3 / 4 - 1)),$((y1 * 3 / 4 - 1 - $3)),$((x2 * 3 / 4 + 1)),$((y2 * 3 / 4 + 1 - $3))"
  done <"$2" >"$e2e_work/ref/$4-scaled.mask"
  convert "$1" -alpha off -scale 600x450 -crop "600x400+0+$3" +repage "PNG24:$e2e_work/ref/$4-scaled.png"
  e2e_fuzz=1% e2e_wait_for_picture "$e2e_work/ref/$4-scaled.png" "$e2e_work/ref/$4-scaled.mask" "$patience" "$4"
}

e2e_step "make the window 600 x 400: the screen at three quarters, every letter kept"
xdotool windowsize "$e2e_window_id" 600 400
e2e_pointer 300 0
wait_for_scaled "$e2e_work/ref/$last.png" "$e2e_work/ref/$last.mask" 0 small
e2e_say "the window shows the screen area-averaged to 600 x 450, its top 400 rows with the pointer at the top"

e2e_step "click About's OK in the small window: the click lands where the pointer is"
about_dump=$e2e_work/ref/$last.json
about=$(e2e_keplet_by_title "$about_dump" "About DOS Keplets")
ok=""
while read -r line; do
  [ "$(e2e_num "$line" keplet)" = "$(e2e_num "$about" index)" ] && [ "$(e2e_text "$line" name)" = Ok ] && ok=$line
done < <(e2e_json_controls "$about_dump")
[ -n "$ok" ] || e2e_fail "About has no button Ok"
read -r sx sy < <(e2e_control_centre "$about_dump" "$ok")
# The window point over screen pixel (sx, sy): x at three quarters; y slides,
# the picture moving up by y x 50 / 399 rows as the pointer goes down.
wx=$((sx * 3 / 4))
wy=0
while (((wy + wy * 50 / 399) * 4 / 3 < sy)); do wy=$((wy + 1)); done
pan=$((wy * 50 / 399))
click_events "$sx" "$sy"
after_input
reference ok-small
[ "$(e2e_num "$(e2e_keplet_by_title "$e2e_work/ref/ok-small.json" "About DOS Keplets")" visible)" = 0 ] ||
  e2e_fail "keplets-run did not hide About on the click at ($sx, $sy)"
click_window "$wx" "$wy"
wait_for_scaled "$e2e_work/ref/ok-small.png" "$e2e_work/ref/ok-small.mask" "$pan" ok-small
e2e_say "clicked at window ($wx, $wy), screen ($sx, $sy): About is hidden, as in keplets-run"

# --- F1 and "*" again: the 640 x 480 screen saved --------------------------------

e2e_step "press F1 and then *: ss/ss.bmp is the 640 x 480 screen"
xdotool key F1
sleep 0.3
xdotool type '*'
deadline=$((SECONDS + patience))
until [ -s "$screenshot" ] && [ "$(identify -format '%wx%h' "$screenshot" 2>/dev/null)" = 640x480 ]; do
  ((SECONDS < deadline)) || e2e_fail "no 640x480 picture as $screenshot within $patience s of F1 and *"
  sleep 0.1
done
sleep 0.2
cp "$screenshot" "$e2e_work/shots/ss-640.bmp"
e2e_say "ss/ss.bmp is 640 x 480"

# --- Escape ends the run through the panic screen ----------------------------------

e2e_step "press Escape: exit status 0, the panic screen, three log lines"
log=$window_folder/debuglog.txt
log_lines_before=0
[ -f "$log" ] && log_lines_before=$(wc -l <"$log")
e2e_escape_ends_run "$patience"

out=$e2e_work/window.out
grep -qx 'Kernel Panic!' "$out" || e2e_fail "'Kernel Panic!' is not on standard output ($out)"
# The framed picture: 27 full blocks, 13 rows between full blocks, 27 upper
# half blocks; made ASCII (F full, L lower half, U upper half, S space) first.
full=$(printf '\342\226\210') lower=$(printf '\342\226\204') upper=$(printf '\342\226\200')
LC_ALL=C sed -e "s/$full/F/g; s/$lower/L/g; s/$upper/U/g; s/ /S/g" "$out" >"$e2e_work/panic.txt"
top=$(grep -n -x 'F\{27\}' "$e2e_work/panic.txt" | head -n 1 | cut -d: -f1)
[ -n "$top" ] || e2e_fail "no top edge of 27 full blocks in the panic screen ($out)"
rows=$(sed -n "$((top + 1)),$((top + 13))p" "$e2e_work/panic.txt" | grep -c -x 'F[FLUS]\{25\}F' || true)
[ "$rows" = 13 ] || e2e_fail "the framed picture has $rows proper rows, not 13 ($out)"
sed -n "$((top + 14))p" "$e2e_work/panic.txt" | grep -q -x 'U\{27\}' ||
  e2e_fail "no bottom edge of 27 upper half blocks under the picture ($out)"
if command -v zbarimg >/dev/null 2>&1; then
  # Each character is two pixels high; a white pixel where the block is lit.
  sed -n "${top},$((top + 14))p" "$e2e_work/panic.txt" | awk '
    { up = ""; down = ""
      for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        up = up ((c == "F" || c == "U") ? "0 " : "1 ")
        down = down ((c == "F" || c == "L") ? "0 " : "1 ")
      }
      print up; print down }' >"$e2e_work/panic.body"
  { echo P1; echo "27 30"; cat "$e2e_work/panic.body"; } >"$e2e_work/panic.pbm"
  convert "$e2e_work/panic.pbm" -scale 800% -bordercolor white -border 40 "$e2e_work/panic.png"
  decoded=$(zbarimg -q --raw "$e2e_work/panic.png" 2>/dev/null || true)
  [[ $decoded == *"PANIC 2"* ]] || e2e_fail "the panic picture does not decode to a text with 'PANIC 2' (got '$decoded'; $e2e_work/panic.png)"
  e2e_say "the panic picture reads: $decoded"
else
  e2e_say "zbarimg is not installed; the panic picture was checked for shape only"
fi

[ -f "$log" ] || e2e_fail "no debuglog.txt in the run folder"
log_lines_after=$(wc -l <"$log")
[ $((log_lines_after - log_lines_before)) = 3 ] ||
  e2e_fail "debuglog.txt gained $((log_lines_after - log_lines_before)) lines, not 3"
tail -n 3 "$log" | tr -d '\r' >"$e2e_work/log-tail.txt"
printf '%s\n' KernelPanicQR '(Switching to text mode)' KernelPanicQR:End >"$e2e_work/log-expected.txt"
sed -E 's/^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]: //' "$e2e_work/log-tail.txt" | cmp -s - "$e2e_work/log-expected.txt" ||
  e2e_fail "the new debuglog.txt lines are not the time of day, ': ' and KernelPanicQR, (Switching to text mode), KernelPanicQR:End: $(cat "$e2e_work/log-tail.txt")"
[ "$(tail -n 3 "$log" | grep -c $'\r$')" = 3 ] || e2e_fail "the new debuglog.txt lines do not end in CR LF"

# --- The session replays to the same pictures --------------------------------------

e2e_step "./ss/session.txt replays in keplets-run to the window's screenshot, byte for byte"
session=$window_folder/ss/session.txt
[ -s "$session" ] || e2e_fail "the window wrote no ss/session.txt"
grep -q "^keplets: this run's session .* is in ./ss/session.txt" "$e2e_work/window.err" ||
  e2e_fail "standard error does not say where the session is: $(cat "$e2e_work/window.err")"
for kind in "mouse [0-9]* [0-9]* 1" "key 255 59" "key 42" "key 27" "screenshot" "mode 640 480 32 yes" "end panic"; do
  grep -q "^[0-9]* $kind" "$session" || e2e_fail "the session has no line '$kind'"
done
replay_folder=$e2e_work/replay
e2e_copy_run_folder "$replay_folder"
# The first "*" is also taken as a picture after its pass; the last one stays as ss/ss.bmp.
first_star=$(grep -m 1 '^[0-9]* screenshot$' "$session" | cut -d' ' -f1)
replay_status=0
(cd "$replay_folder" && "$e2e_keplets_run" --replay "$session" --screenshot first.bmp \
  --screenshot-at "$first_star" >"$e2e_work/replay.out" 2>"$e2e_work/replay.err") || replay_status=$?
[ "$replay_status" = 0 ] || e2e_fail "keplets-run --replay ended with status $replay_status: $(cat "$e2e_work/replay.err")"
cmp -s "$e2e_work/shots/ss-800.bmp" "$replay_folder/first-$first_star.bmp" ||
  e2e_fail "the replay's screen after pass $first_star differs from the window's first ss/ss.bmp"
cmp -s "$e2e_work/shots/ss-640.bmp" "$replay_folder/ss/ss.bmp" ||
  e2e_fail "the replay's ss/ss.bmp differs from the window's (shots/ss-640.bmp, replay/ss/ss.bmp)"
cmp -s "$out" "$e2e_work/replay.out" || e2e_fail "the replay's panic screen differs from the window's"
tail -n 3 "$log" | cmp -s - "$replay_folder/debuglog.txt" ||
  e2e_fail "the replay's debug log lines differ from the window's: $(cat "$replay_folder/debuglog.txt")"
e2e_say "the session ($(wc -c <"$session") bytes, $(tail -n 1 "$session" | cut -d' ' -f1) passes) replays to the same screenshot, panic screen and log lines"

e2e_step "done"
e2e_say "PASSED"
