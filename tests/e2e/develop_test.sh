#!/usr/bin/env bash
# Develop mode in its real window on a virtual X server, used as an app's
# author would: keplets-desktop --develop app.kasm shows the app at once;
# every save of app.kasm shows the new app in the same window, where the user
# put it; a save that does not assemble keeps the running desktop and prints
# the error; a file that goes away is waited for and taken when it is back;
# Escape ends the run on its panic screen. The user's own run folder is never
# made. Every picture must equal, pixel for pixel, what keplets-run shows of
# the same app under the develop shell.
#
# usage: tests/e2e/develop_test.sh [BUILD_DIR]
#   The binaries (keplets-desktop, keplets-run, kpsasm) and the ready-to-run
#   folder run/ are taken from $KEPLETS_RELEASE_DIR when it is set, else from
#   BUILD_DIR.
# Exit status: 0 passed, 1 failed, 77 skipped (Xvfb, xdotool or ImageMagick
# missing).
set -euo pipefail
e2e_name=e2e_develop
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

e2e_begin "${1:-}"
readonly patience=15
launcher=$e2e_build/keplets-desktop
[ -x "$launcher" ] || e2e_fail "$launcher is missing (build the keplets-desktop target)"
[ -x "$e2e_build/kpsasm" ] || e2e_fail "$e2e_build/kpsasm is missing (build the kpsasm target)"
[ -f "$e2e_run_folder/develop/shell.kps" ] || e2e_fail "the ready-to-run folder has no develop/shell.kps"

app=$e2e_work/src/app.kasm
mkdir -p "$e2e_work/src"
: >"$e2e_work/mask"  # nothing on these desktops moves by itself

# save NAME: writes ref/NAME.kasm as app.kasm the way editors save, a new
# file renamed over the old one.
save() {
  cp "$e2e_work/ref/$1.kasm" "$app.new"
  mv "$app.new" "$app"
}

# until_said TEXT: waits for TEXT on the launcher's standard error.
until_said() {
  local deadline=$((SECONDS + patience))
  until grep -qF -- "$1" "$e2e_work/window.err"; do
    ((SECONDS < deadline)) || e2e_fail "the launcher did not say '$1'; its standard error: $(cat "$e2e_work/window.err")"
    e2e_window_alive || e2e_fail "the launcher ended; its standard error: $(cat "$e2e_work/window.err")"
    sleep 0.05
  done
}

# The window must still be the one the user moved to (0, 0).
same_window() {
  # shellcheck disable=SC2034
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$e2e_window_id")"
  [ "$X" = 0 ] && [ "$Y" = 0 ] || e2e_fail "the window moved to ($X, $Y)"
  [ "$(xdotool search --onlyvisible --name '^DOS Keplets$')" = "$e2e_window_id" ] ||
    e2e_fail "another window shows: $(xdotool search --onlyvisible --name '^DOS Keplets$' | tr '\n' ' ')"
}

e2e_step "references"
e2e_develop_version one First "Click me" 200
e2e_develop_version two Second "Press me" 120
e2e_develop_version three Third "Back again" 300
for name in one two three; do e2e_develop_reference "$name" & done
wait
for name in one two three; do [ -f "$e2e_work/ref/$name.png" ] || e2e_fail "no reference '$name'"; done

e2e_step "start: the app shows without a click"
e2e_start_xvfb
cp "$e2e_work/ref/one.kasm" "$app"
export XDG_CACHE_HOME=$e2e_work/cache XDG_DATA_HOME=$e2e_work/data
develop_folder=$XDG_CACHE_HOME/keplets/develop
e2e_window_command=("$launcher" --develop "$app")
e2e_start_window "$e2e_work"
e2e_place_window
e2e_wait_for_picture "$e2e_work/ref/one.png" "$e2e_work/mask" "$patience" one
until_said "keplets-desktop: developing $app in $develop_folder"

e2e_step "a save starts the desktop afresh with the new app, in the same window"
save two
e2e_wait_for_picture "$e2e_work/ref/two.png" "$e2e_work/mask" "$patience" two
until_said "$app: started afresh"
same_window

e2e_step "a save that does not assemble keeps the running desktop"
printf '    FROB x\n' >>"$app"
until_said "$app does not assemble; the desktop goes on as it was"
grep -qE "^$app:[0-9]+:5: error: " "$e2e_work/window.err" || e2e_fail "no error with its line and column: $(cat "$e2e_work/window.err")"
e2e_wait_for_picture "$e2e_work/ref/two.png" "$e2e_work/mask" "$patience" two-kept

e2e_step "a file that goes away is waited for, and taken when it is back"
rm "$app"
until_said "$app is gone; the desktop goes on, and starts afresh when it is back"
e2e_wait_for_picture "$e2e_work/ref/two.png" "$e2e_work/mask" "$patience" two-gone
save three
e2e_wait_for_picture "$e2e_work/ref/three.png" "$e2e_work/mask" "$patience" three
same_window

e2e_step "Escape ends the run on its panic screen; the user's run folder was never made"
e2e_escape_ends_run "$patience"
grep -qx 'Kernel Panic!' "$e2e_work/window.out" || e2e_fail "no panic screen on standard output"
[ ! -e "$XDG_DATA_HOME" ] || e2e_fail "the user's run folder $XDG_DATA_HOME/keplets was made"
cmp -s "$develop_folder/apps/user.kps" <("$e2e_build/kpsasm" "$e2e_work/ref/three.kasm" -o /dev/stdout) ||
  e2e_fail "the develop folder does not hold the last app"
grep -q 'KernelPanicQR:End' "$develop_folder/debuglog.txt" || e2e_fail "the develop folder's log has no panic"
until_said "keplets-desktop: this run's session (keys typed included) is in $develop_folder/ss/session.txt"
# Its last system, with the last app, replays in the develop folder to the same end.
(cd "$develop_folder" && "$e2e_keplets_run" --replay ss/session.txt --system 3) >"$e2e_work/replay.out" 2>&1 ||
  e2e_fail "the session does not replay: $(cat "$e2e_work/replay.out")"
grep -qx 'Kernel Panic!' "$e2e_work/replay.out" || e2e_fail "the replay did not end on the panic screen: $(cat "$e2e_work/replay.out")"

e2e_say "passed in $(e2e_elapsed)"
