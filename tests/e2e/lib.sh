# shellcheck shell=bash
# Shared pieces of the end-to-end scripts that drive the real desktop window
# on a virtual X server: finding the binaries, the server and the window,
# pictures of the window, the headless twin's reference runs and the state
# dump. Sourced, not run; the caller sets e2e_name and calls e2e_begin.
#
# Everything lives in one temporary folder, $e2e_work. It is removed when the
# script succeeds and kept (its path printed) when it fails, with every
# picture taken on the way.

e2e_name=${e2e_name:-e2e}
e2e_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)  # the checkout
e2e_step_name="setting up"
e2e_work=""
e2e_keep=${KEPLETS_E2E_KEEP:-0}  # 1 keeps the work folder also when all goes well
e2e_xvfb_pid=""
e2e_window_pid=""
e2e_window_id=""
e2e_display=""

e2e_say() { echo "$e2e_name: $*"; }

e2e_started=$(date +%s%N)
e2e_elapsed() { echo "$((($(date +%s%N) - e2e_started) / 1000000)) ms"; }

e2e_step() {
  e2e_step_name=$1
  e2e_say "-- $1 (at $(e2e_elapsed))"
}

e2e_fail() {
  echo "$e2e_name: FAILED in step '$e2e_step_name': $*" >&2
  e2e_keep=1
  exit 1
}

e2e_skip() {
  echo "$e2e_name: SKIPPED: $*" >&2
  exit 77
}

e2e_cleanup() {
  local status=$?
  if [ -n "$e2e_window_pid" ] && kill -0 "$e2e_window_pid" 2>/dev/null; then
    kill -KILL "$e2e_window_pid" 2>/dev/null || true
    wait "$e2e_window_pid" 2>/dev/null || true
  fi
  if [ -n "$e2e_xvfb_pid" ] && kill -0 "$e2e_xvfb_pid" 2>/dev/null; then
    kill -TERM "$e2e_xvfb_pid" 2>/dev/null || true
    wait "$e2e_xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$e2e_work" ] && [ -d "$e2e_work" ]; then
    if [ "$e2e_keep" = 1 ] || { [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; }; then
      echo "$e2e_name: pictures and logs kept in $e2e_work" >&2
    else
      rm -rf "$e2e_work"
    fi
  fi
  exit "$status"
}

# e2e_begin BUILD_DIR: checks the tools (a missing one skips), finds the
# binaries and makes the work folder. The window binary and its twin come from
# $KEPLETS_RELEASE_DIR when that is set, else from BUILD_DIR.
e2e_begin() {
  local tool
  for tool in Xvfb xdotool import convert compare identify; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed (packages xvfb, xdotool, imagemagick)"
  done
  e2e_build=${KEPLETS_RELEASE_DIR:-${1:-}}
  [ -n "$e2e_build" ] || e2e_fail "no build folder given and KEPLETS_RELEASE_DIR is not set"
  e2e_build=$(cd "$e2e_build" 2>/dev/null && pwd) || e2e_fail "build folder ${KEPLETS_RELEASE_DIR:-$1} does not exist"
  e2e_keplets=$e2e_build/keplets
  e2e_keplets_run=$e2e_build/keplets-run
  e2e_run_folder=$e2e_build/run
  [ -x "$e2e_keplets" ] || e2e_fail "the window build $e2e_keplets is missing (is SDL2 installed? build the keplets target)"
  [ -x "$e2e_keplets_run" ] || e2e_fail "$e2e_keplets_run is missing (build the keplets-run target)"
  [ -d "$e2e_run_folder/apps" ] || e2e_fail "the ready-to-run folder $e2e_run_folder has no apps/"
  e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/keplets-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  mkdir -p "$e2e_work/ref" "$e2e_work/shots"
}

# A fresh copy of the ready-to-run folder, without an earlier screenshot; with
# $e2e_user_app (an app's file name in apps/) copied to apps/user.kps, the
# user's own app that the shell can start.
e2e_user_app=${e2e_user_app:-}
e2e_copy_run_folder() {
  rm -rf "$1"
  cp -r "$e2e_run_folder" "$1"
  rm -f "$1/ss/ss.bmp" "$1/apps/user.kps"
  if [ -n "$e2e_user_app" ]; then cp "$1/apps/$e2e_user_app" "$1/apps/user.kps"; fi
}

# --- The virtual X server and the window ---------------------------------------

e2e_start_xvfb() {
  # -displayfd: the server takes the first display number that is free (no
  # socket in /tmp/.X11-unix, no lock file) and writes it once it takes
  # clients, so runs side by side never collide.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$e2e_work/display" \
    >"$e2e_work/xvfb.log" 2>&1 &
  e2e_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$e2e_work/display" ] && break
    kill -0 "$e2e_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$e2e_work/display" ] || e2e_fail "Xvfb did not start; its log: $(cat "$e2e_work/xvfb.log")"
  e2e_display=":$(head -n 1 "$e2e_work/display")"
  export DISPLAY=$e2e_display
  e2e_say "Xvfb on display $e2e_display"
}

# e2e_start_window FOLDER [VAR=VALUE ...]: the window build in FOLDER, its
# standard output and error in $e2e_work/window.out and window.err. With
# e2e_window_command set (an array), that command runs in place of keplets.
e2e_window_command=()
e2e_start_window() {
  local folder=$1 command=("$e2e_keplets")
  shift
  ((${#e2e_window_command[@]} == 0)) || command=("${e2e_window_command[@]}")
  # A sanitizer build of the window links the display libraries, whose own
  # allocations LeakSanitizer reports at exit (D-Bus, X drivers opened and
  # closed at run time). Memory errors still stop it; the system's own code is
  # checked for leaks by the unit tests.
  local asan=${ASAN_OPTIONS:-}
  (cd "$folder" && exec env ASAN_OPTIONS="${asan:+$asan:}detect_leaks=0" "$@" "${command[@]}") \
    >"$e2e_work/window.out" 2>"$e2e_work/window.err" &
  e2e_window_pid=$!
  local id
  id=$(timeout 15 xdotool search --sync --onlyvisible --name '^DOS Keplets$' 2>/dev/null | head -n 1) || true
  if [ -z "$id" ]; then
    kill -0 "$e2e_window_pid" 2>/dev/null || e2e_fail "keplets ended before showing a window; its standard error: $(cat "$e2e_work/window.err")"
    e2e_fail "no window named 'DOS Keplets' appeared within 15 seconds"
  fi
  e2e_window_id=$id
}

# Moves the window to the top left of the X screen, so that window pixels and
# X screen pixels are the same, and checks that it shows the 800 x 600 screen
# at one times: its size is the mode's size.
e2e_place_window() {
  # Set by getwindowgeometry --shell, with WINDOW and SCREEN.
  # shellcheck disable=SC2034
  local X Y WIDTH HEIGHT WINDOW SCREEN
  xdotool windowmove "$e2e_window_id" 0 0
  for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$e2e_window_id")"
    [ "$X" = 0 ] && [ "$Y" = 0 ] && break
    sleep 0.1
  done
  [ "$X" = 0 ] && [ "$Y" = 0 ] || e2e_fail "the window did not move to (0, 0); it is at ($X, $Y)"
  [ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || e2e_fail "the window is ${WIDTH}x${HEIGHT}, not the 800x600 of the start-up mode"
  # Keys go to the focused window; there is no window manager to give focus.
  timeout 5 xdotool windowfocus --sync "$e2e_window_id" 2>/dev/null || xdotool windowfocus "$e2e_window_id"
}

e2e_window_alive() { kill -0 "$e2e_window_pid" 2>/dev/null; }

# e2e_escape_ends_run SECONDS: presses Escape and waits that long for the
# window's program to end, which must be with exit status 0.
e2e_escape_ends_run() {
  local deadline=$((SECONDS + $1)) status=0
  xdotool key Escape
  while e2e_window_alive && ((SECONDS < deadline)); do sleep 0.05; done
  e2e_window_alive && e2e_fail "the window's program still runs $1 s after Escape"
  wait "$e2e_window_pid" || status=$?
  e2e_window_pid=""
  [ "$status" = 0 ] || e2e_fail "the window's program ended with exit status $status; its standard error: $(cat "$e2e_work/window.err")"
}

# e2e_capture FILE: the window's content as PNG (RGB, no alpha).
e2e_capture() {
  e2e_window_alive || e2e_fail "keplets is no longer running; its standard error: $(cat "$e2e_work/window.err")"
  import -window "$e2e_window_id" "PNG24:$1" 2>"$e2e_work/import.err" ||
    e2e_fail "cannot take a picture of the window: $(cat "$e2e_work/import.err")"
}

# The pointer to (x, y) of the window.
e2e_pointer() { xdotool mousemove --window "$e2e_window_id" "$1" "$2"; }

# --- Pictures -----------------------------------------------------------------

# Rectangles left out of a comparison, as "x1,y1,x2,y2" (corners included),
# one a line in a mask file; an empty file leaves out nothing.

# e2e_apply_mask IN MASK OUT: IN with the masked rectangles painted black.
e2e_apply_mask() {
  local draw=() x1 y1 x2 y2
  while IFS=, read -r x1 y1 x2 y2; do
    [ -n "$x1" ] && draw+=(-draw "rectangle $x1,$y1 $x2,$y2")
  done <"$2"
  convert "$1" -alpha off -fill black "${draw[@]}" "PNG24:$3"
}

# e2e_diff_count A B [MASK]: the number of pixels in which A and B differ,
# outside the masked rectangles; with $e2e_fuzz set (as 1%), by more than that
# in a channel.
e2e_diff_count() {
  local a=$1 b=$2 out
  if [ -n "${3:-}" ] && [ -s "$3" ]; then
    e2e_apply_mask "$1" "$3" "$e2e_work/masked-a.png"
    e2e_apply_mask "$2" "$3" "$e2e_work/masked-b.png"
    a=$e2e_work/masked-a.png
    b=$e2e_work/masked-b.png
  fi
  out=$(compare -metric AE ${e2e_fuzz:+-fuzz "$e2e_fuzz"} "$a" "$b" null: 2>&1) || true
  case $out in
    '' | *[!0-9.e+]*) e2e_fail "cannot compare $1 with $2: $out" ;;
  esac
  printf '%.0f\n' "$out"
}

# e2e_region_diff A B X1 Y1 X2 Y2: pixels that differ in that rectangle
# (corners included, clipped to the screen).
e2e_region_diff() {
  local x1=$(($3 < 0 ? 0 : $3)) y1=$(($4 < 0 ? 0 : $4))
  local x2=$(($5 > 799 ? 799 : $5)) y2=$(($6 > 599 ? 599 : $6))
  if ((x2 < x1 || y2 < y1)); then
    echo 0
    return
  fi
  local geometry="$((x2 - x1 + 1))x$((y2 - y1 + 1))+$x1+$y1"
  convert "$1" -alpha off -crop "$geometry" +repage "PNG24:$e2e_work/region-a.png"
  convert "$2" -alpha off -crop "$geometry" +repage "PNG24:$e2e_work/region-b.png"
  e2e_diff_count "$e2e_work/region-a.png" "$e2e_work/region-b.png"
}

# e2e_wait_for_picture REF MASK SECONDS NAME: takes pictures of the window
# until one equals REF outside the mask; the last is kept as shots/NAME.png.
# Fails with a picture of the differences when none does in time.
e2e_wait_for_picture() {
  local ref=$1 mask=$2 seconds=$3 name=$4
  local shot=$e2e_work/shots/$name.png deadline=$((SECONDS + seconds)) count
  local masked_ref=$e2e_work/masked-ref.png masked_shot=$e2e_work/masked-shot.png
  e2e_apply_mask "$ref" "$mask" "$masked_ref"
  while :; do
    e2e_capture "$shot"
    e2e_apply_mask "$shot" "$mask" "$masked_shot"
    count=$(e2e_diff_count "$masked_shot" "$masked_ref")
    [ "$count" = 0 ] && return 0
    if ((SECONDS >= deadline)); then
      compare "$shot" "$ref" "$e2e_work/shots/$name-diff.png" 2>/dev/null || true
      e2e_fail "the window still differs from keplets-run's picture $ref in $count pixels after $seconds s (window: $shot, differences: $e2e_work/shots/$name-diff.png, left out: $(tr '\n' ' ' <"$mask"))"
    fi
    sleep 0.05
  done
}

# --- The headless twin -------------------------------------------------------

# e2e_reference NAME PASSES EVENTS [keplets-run options ...]: runs keplets-run
# in a fresh copy of the ready-to-run folder and leaves ref/NAME.png (the
# screen, kept as PNG: a failed run keeps dozens of them) and ref/NAME.json
# (the state dump).
e2e_reference() {
  local name=$1 passes=$2 events=$3
  shift 3
  local folder=$e2e_work/headless-$name
  e2e_copy_run_folder "$folder"
  (cd "$folder" && "$e2e_keplets_run" --passes "$passes" --events "$events" "$@" \
    --dump-state "$e2e_work/ref/$name.json" --screenshot "$e2e_work/ref/$name.bmp") \
    >"$e2e_work/ref/$name.out" 2>&1 ||
    e2e_fail "keplets-run failed for the reference '$name': $(cat "$e2e_work/ref/$name.out")"
  convert "$e2e_work/ref/$name.bmp" -alpha off "PNG24:$e2e_work/ref/$name.png"
  rm -rf "$folder" "$e2e_work/ref/$name.bmp"
}

# e2e_settled_reference NAME PASSES EVENTS: keplets-run's picture and state
# after PASSES passes of the EVENTS file (ref/NAME.png, ref/NAME.json), and
# the mask of the Keplets whose insides do not stay put (ref/NAME.mask):
# those in which two more runs of the same events, with other clocks, times
# of day, seeds and pass counts, differ, and the Monitor, which shows live
# numbers.
e2e_settled_reference() {
  local name=$1 pass=$2 events=$3 ref=$e2e_work/ref/$1 line
  local runs=() run
  e2e_reference "$name" "$pass" "$events" --clock 10 --time 12:00:00 --seed 1 &
  runs+=($!)
  e2e_reference "$name-twin1" "$((pass + 777))" "$events" --clock 7 --time 07:07:07 --seed 2 &
  runs+=($!)
  e2e_reference "$name-twin2" "$((pass + 1999))" "$events" --clock 3 --time 19:19:19 --seed 3 &
  runs+=($!)
  for run in "${runs[@]}"; do
    wait "$run" || e2e_fail "keplets-run did not make the reference pictures for '$name'"
  done
  # White wherever either twin differs from the picture.
  convert "$ref.png" "$ref-twin1.png" -compose difference -composite \
    \( "$ref.png" "$ref-twin2.png" -compose difference -composite \) \
    -compose lighten -composite -colorspace gray -threshold 0 "PNG24:$ref.motion.png"
  # The inside of every visible Keplet, within the screen.
  local indices=() titles=() rects=() crops=() index x1 y1 x2 y2 top
  while read -r line; do
    index=$(e2e_num "$line" index)
    [ "$index" -gt 0 ] && [ "$(e2e_num "$line" visible)" = 1 ] || continue
    top=12
    [ "$(e2e_num "$line" hasCaption)" = 1 ] || top=1
    x1=$(($(e2e_num "$line" x1) + 1)) y1=$(($(e2e_num "$line" y1) + top))
    x2=$(($(e2e_num "$line" x2) - 2)) y2=$(($(e2e_num "$line" y2) - 2))
    x1=$((x1 < 0 ? 0 : x1)) y1=$((y1 < 0 ? 0 : y1))
    x2=$((x2 > 799 ? 799 : x2)) y2=$((y2 > 599 ? 599 : y2))
    ((x1 <= x2 && y1 <= y2)) || continue
    indices+=("$index")
    titles+=("$(e2e_text "$line" title)")
    rects+=("$x1,$y1,$x2,$y2")
    crops+=(\( mpr:motion -crop "$((x2 - x1 + 1))x$((y2 - y1 + 1))+$x1+$y1" +repage \))
  done < <(e2e_json_keplets "$ref.json")
  # The brightest pixel of each inside, in one go: 0 where nothing moved.
  local moved=() i
  if ((${#crops[@]} > 0)); then
    mapfile -t moved < <(convert "$ref.motion.png" -write mpr:motion +delete "${crops[@]}" \
      -format '%[max]\n' info:)
  fi
  : >"$ref.mask"
  for ((i = 0; i < ${#indices[@]}; i++)); do
    if [ "$(tr '[:upper:]' '[:lower:]' <<<"${titles[i]}")" = monitor ] || [ "${moved[i]:-1}" != 0 ]; then
      echo "${rects[i]}" >>"$ref.mask"
      e2e_say "left out: the inside of Keplet ${indices[i]} '${titles[i]}', which changes by itself"
    fi
  done
  local draw=()
  while IFS=, read -r x1 y1 x2 y2; do
    [ -n "$x1" ] && draw+=(-draw "rectangle $x1,$y1 $x2,$y2")
  done <"$ref.mask"
  [ "$(convert "$ref.motion.png" -fill black "${draw[@]}" -format '%[max]' info:)" = 0 ] ||
    e2e_fail "keplets-run's picture changes outside the Keplets' insides between runs of the same input (ref/$name.motion.png); nothing stable to compare"
}

# --- Develop mode --------------------------------------------------------------

# e2e_develop_version NAME TITLE TEXT AT: the guide's first app with another
# title, button text and place (its Keplet AT, AT and 200 x 200), as
# ref/NAME.kasm.
e2e_develop_version() {
  sed -e "s/LET name First/LET name $2/; s/First Count/$2 Count/g; s/\"Click me\"/\"$3\"/" \
    -e "s/LET at 200/LET at $4/" "$e2e_source/docs/examples/first.kasm" >"$e2e_work/ref/$1.kasm"
}

# e2e_develop_reference NAME: keplets-run's picture of ref/NAME.kasm as the
# develop shell starts it, as ref/NAME.png.
e2e_develop_reference() {
  local folder=$e2e_work/headless-$1
  e2e_copy_run_folder "$folder"
  cp "$e2e_run_folder/develop/shell.kps" "$folder/apps/shell.kps"
  "$e2e_build/kpsasm" "$e2e_work/ref/$1.kasm" -o "$folder/apps/user.kps" >"$e2e_work/ref/$1.out" 2>&1 ||
    e2e_fail "ref/$1.kasm does not assemble: $(cat "$e2e_work/ref/$1.out")"
  (cd "$folder" && "$e2e_keplets_run" --passes 200 --screenshot "$e2e_work/ref/$1.bmp") \
    >>"$e2e_work/ref/$1.out" 2>&1 || e2e_fail "keplets-run failed for '$1': $(cat "$e2e_work/ref/$1.out")"
  convert "$e2e_work/ref/$1.bmp" -alpha off "PNG24:$e2e_work/ref/$1.png"
  rm -rf "$folder" "$e2e_work/ref/$1.bmp"
}

# --- The state dump (one line of JSON, flat objects in arrays) ---------------

# Every flat object of the dump, one a line; texts may hold braces.
e2e_json_objects() {
  grep -oE '\{("([^"\\]|\\.)*"|[^{}"])*\}' "$1"
}
e2e_json_keplets() { e2e_json_objects "$1" | grep '"hasCaption":' || true; }
e2e_json_controls() { e2e_json_objects "$1" | grep '^{"number":' || true; }
e2e_json_programs() { e2e_json_objects "$1" | grep '"file":' || true; }

# e2e_num OBJECT KEY / e2e_text OBJECT KEY: one field of an object line
# (a text as it stands in the dump, escapes and all); empty when missing.
e2e_num() {
  local re="[{,]\"$2\":(-?[0-9]+)"
  if [[ $1 =~ $re ]]; then echo "${BASH_REMATCH[1]}"; fi
}
e2e_text() {
  local re="[{,]\"$2\":\"(([^\"\\\\]|\\\\.)*)\""
  if [[ $1 =~ $re ]]; then echo "${BASH_REMATCH[1]}"; fi
}

# The z-order list, indices separated by blanks.
e2e_zorder() {
  { grep -oE '"zOrder":\[[-0-9,]*\]' "$1" || true; } | sed -E 's/.*\[//; s/\]//; s/,/ /g'
}

# e2e_keplet_by_index DUMP INDEX / e2e_keplet_by_title DUMP TITLE (any case):
# the Keplet's object line, empty when there is none.
e2e_keplet_by_index() {
  e2e_json_keplets "$1" | grep -E "^\{\"index\":$2," | head -n 1
}
e2e_keplet_by_title() {
  local line want
  want=$(tr '[:upper:]' '[:lower:]' <<<"$2")
  while read -r line; do
    [ "$(e2e_text "$line" title | tr '[:upper:]' '[:lower:]')" = "$want" ] && {
      echo "$line"
      return
    }
  done < <(e2e_json_keplets "$1")
}

# A control of program PROGRAM whose text (or else name) is WORD, any case.
e2e_control_by_word() {
  local dump=$1 program=$2 want line field
  want=$(tr '[:upper:]' '[:lower:]' <<<"$3")
  for field in text name; do
    while read -r line; do
      [ "$(e2e_num "$line" program)" = "$program" ] || continue
      [ "$(e2e_text "$line" "$field" | tr '[:upper:]' '[:lower:]')" = "$want" ] && {
        echo "$line"
        return
      }
    done < <(e2e_json_controls "$dump")
  done
}

# The screen point in the middle of a control: its Keplet's client origin is
# (x1 + 1, y1 + 12) with a caption bar and (x1 + 1, y1 + 1) without.
e2e_control_centre() {
  local dump=$1 control=$2 keplet top
  keplet=$(e2e_keplet_by_index "$dump" "$(e2e_num "$control" keplet)")
  top=12
  [ "$(e2e_num "$keplet" hasCaption)" = 1 ] || top=1
  echo "$(($(e2e_num "$keplet" x1) + 1 + $(e2e_num "$control" x) + $(e2e_num "$control" width) / 2))" \
    "$(($(e2e_num "$keplet" y1) + top + $(e2e_num "$control" y) + $(e2e_num "$control" height) / 2))"
}
