#!/usr/bin/env bash
# The installed package as the menu entry starts it: the launcher of the
# unpacked package, with a fresh data folder and no terminal, under a virtual
# X server. It must make the run folder from the shipped files, bring up the
# desktop inside it (its screenshot lands in the run folder and shows what
# keplets-run shows in that folder), and on Escape keep the panic screen in
# last-run.txt and show it in the terminal emulator. In develop mode it must
# start an installed example at once in a folder of its own, with the
# installed develop shell.
#
# usage: tests/package/package_desktop.sh FIXTURE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (Xvfb, xdotool or ImageMagick
# missing).
set -euo pipefail
e2e_name=package_desktop
# shellcheck source=tests/package/lib.sh
. "$(dirname "$0")/lib.sh"

for tool in Xvfb xdotool convert compare; do
  command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed (packages xvfb, xdotool, imagemagick)"
done
package_begin "$1"
run=$e2e_work/data/keplets

e2e_step "the launcher makes the run folder and starts the desktop"
e2e_start_xvfb
package_launch "$e2e_work/data"
e2e_window_pid=$package_pid
id=$(timeout 15 xdotool search --sync --onlyvisible --name '^DOS Keplets$' 2>/dev/null | head -n 1) || true
[ -n "$id" ] || e2e_fail "no window named 'DOS Keplets' within 15 seconds; the launcher said: $(cat "$e2e_work/launcher.err")"
e2e_window_id=$id
for file in apps/shell.kps apps/scrnsvr.kps images/cupcake.bmp; do
  cmp -s "$package_shipped/$file" "$run/$file" || e2e_fail "the run folder lacks the shipped $file"
done
[ -d "$run/ss" ] || e2e_fail "the run folder has no ss/"

e2e_step "the desktop runs inside the run folder"
timeout 5 xdotool windowfocus --sync "$e2e_window_id" 2>/dev/null || xdotool windowfocus "$e2e_window_id"
# Keys go to the focused window, as a person's would.
xdotool type '*'
package_wait_file "$run/ss/ss.bmp" 15 "the screenshot in the run folder"
sleep 0.2  # the file is renamed into place whole; give a slow disk a moment anyway
# The lower half of the screen, clear of the shell and its clock: the
# wallpaper, as keplets-run draws it from the same folder.
mkdir "$e2e_work/twin"
cp -r "$run/apps" "$run/images" "$e2e_work/twin/"
(cd "$e2e_work/twin" && "$package_root/usr/bin/keplets-run" --passes 50 --clock 10 --screenshot twin.bmp) ||
  e2e_fail "keplets-run of the package could not draw the same folder"
convert "$run/ss/ss.bmp" -alpha off -crop 800x300+0+300 +repage "PNG24:$e2e_work/window.png"
convert "$e2e_work/twin/twin.bmp" -alpha off -crop 800x300+0+300 +repage "PNG24:$e2e_work/twin.png"
differing=$(e2e_diff_count "$e2e_work/window.png" "$e2e_work/twin.png")
[ "$differing" = 0 ] || e2e_fail "the window's screenshot differs from keplets-run's picture in $differing pixels of the lower half"

e2e_step "Escape: the panic screen is kept and shown"
xdotool key Escape
package_wait_launcher 15
e2e_window_pid=""
[ "$package_status" = 0 ] || e2e_fail "the launcher ended with status $package_status: $(cat "$e2e_work/launcher.err")"
grep -q 'Kernel Panic!' "$run/last-run.txt" || e2e_fail "last-run.txt has no panic screen: $(cat "$run/last-run.txt")"
grep -q 'KernelPanicQR:End' "$run/debuglog.txt" || e2e_fail "the debug log in the run folder has no panic"
package_wait_file "$e2e_work/terminal.done" 15 "the terminal showing the panic screen"
grep -q 'Kernel Panic!' "$e2e_work/terminal.shown" || e2e_fail "the terminal showed: $(cat "$e2e_work/terminal.shown")"
head -n 2 "$e2e_work/terminal.args" | tr '\n' ' ' | grep -q -- '-T DOS Keplets' ||
  e2e_fail "the terminal was not given a title: $(cat "$e2e_work/terminal.args")"

e2e_step "develop mode starts an example at once, in its own folder"
develop=$e2e_work/cache/keplets/develop
rm -rf "$run"
package_arguments=(--develop "$package_shipped/examples/guide/first.kasm")
package_launch "$e2e_work/data" XDG_CACHE_HOME="$e2e_work/cache"
e2e_window_pid=$package_pid
id=$(timeout 15 xdotool search --sync --onlyvisible --name '^DOS Keplets$' 2>/dev/null | head -n 1) || true
[ -n "$id" ] || e2e_fail "no window in develop mode within 15 seconds; the launcher said: $(cat "$e2e_work/launcher.err")"
e2e_window_id=$id
cmp -s "$package_shipped/develop/shell.kps" "$develop/apps/shell.kps" || e2e_fail "the develop folder lacks the develop shell"
cmp -s "$package_shipped/examples/guide/first.kps" "$develop/apps/user.kps" || e2e_fail "the develop folder lacks the app"
timeout 5 xdotool windowfocus --sync "$e2e_window_id" 2>/dev/null || xdotool windowfocus "$e2e_window_id"
xdotool type '*'
package_wait_file "$develop/ss/ss.bmp" 15 "the screenshot in the develop folder"
sleep 0.2
rm -rf "$e2e_work/twin"
mkdir "$e2e_work/twin"
cp -r "$develop/apps" "$develop/images" "$e2e_work/twin/"
(cd "$e2e_work/twin" && "$package_root/usr/bin/keplets-run" --passes 50 --screenshot twin.bmp) ||
  e2e_fail "keplets-run of the package could not draw the develop folder"
convert "$develop/ss/ss.bmp" -alpha off "PNG24:$e2e_work/window.png"
convert "$e2e_work/twin/twin.bmp" -alpha off "PNG24:$e2e_work/twin.png"
differing=$(e2e_diff_count "$e2e_work/window.png" "$e2e_work/twin.png")
[ "$differing" = 0 ] || e2e_fail "develop mode's screenshot differs from keplets-run's picture of the app in $differing pixels"
xdotool key Escape
package_wait_launcher 15
e2e_window_pid=""
[ "$package_status" = 0 ] || e2e_fail "develop mode ended with status $package_status: $(cat "$e2e_work/launcher.err")"
grep -q 'Kernel Panic!' "$e2e_work/launcher.out" || e2e_fail "develop mode printed no panic screen"
[ ! -e "$run" ] || e2e_fail "develop mode made the user's run folder"
e2e_say "passed"
