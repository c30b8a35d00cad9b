#!/usr/bin/env bash
# The launcher of the unpacked package started twice, with a new release of
# the package in between: an app the user edited in the run folder is kept,
# an app left as shipped is updated, a new app is added, and the launcher
# says which file it kept. No display is needed: without one the desktop ends
# at once through its panic screen, which the launcher keeps.
#
# usage: tests/package/package_keeps_user_files.sh FIXTURE_DIR
set -euo pipefail
e2e_name=package_keeps_user_files
# shellcheck source=tests/package/lib.sh
. "$(dirname "$0")/lib.sh"

package_begin "$1"
# A root of our own, since the second release changes its files.
cp -a "$package_root" "$e2e_work/root"
package_root=$e2e_work/root
package_launcher=$package_root/usr/bin/keplets-desktop
package_shipped=$package_root/usr/share/keplets
run=$e2e_work/data/keplets
no_display=(-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11)

e2e_step "first start"
package_launch "$e2e_work/data" "${no_display[@]}"
package_wait_launcher 30
[ "$package_status" = 0 ] || e2e_fail "the launcher ended with status $package_status: $(cat "$e2e_work/launcher.err")"
grep -q 'Kernel Panic!' "$run/last-run.txt" || e2e_fail "no panic screen kept: $(cat "$run/last-run.txt")"
cmp -s "$package_shipped/apps/notes.kps" "$run/apps/notes.kps" || e2e_fail "notes.kps was not copied"

e2e_step "the user edits an app; a new release changes two and adds one"
printf 'my own notes\n' >"$run/apps/notes.kps"
printf 'new notes\n' >"$package_shipped/apps/notes.kps"
cp "$package_shipped/apps/hello.kps" "$package_shipped/apps/greeting.kps"
printf 'new shell\n' >>"$package_shipped/apps/shell.kps"

e2e_step "second start"
rm -f "$e2e_work/terminal.done"
package_launch "$e2e_work/data" "${no_display[@]}"
package_wait_launcher 30
[ "$package_status" = 0 ] || e2e_fail "the second start ended with status $package_status"
[ "$(cat "$run/apps/notes.kps")" = "my own notes" ] || e2e_fail "the user's notes.kps was written over"
cmp -s "$package_shipped/apps/shell.kps" "$run/apps/shell.kps" || e2e_fail "the unchanged shell.kps was not updated"
cmp -s "$package_shipped/apps/greeting.kps" "$run/apps/greeting.kps" || e2e_fail "the new greeting.kps was not added"
grep -q "kept your apps/notes.kps" "$e2e_work/launcher.err" ||
  e2e_fail "the launcher did not say it kept notes.kps: $(cat "$e2e_work/launcher.err")"
[ "$(grep -c 'KernelPanicQR:End' "$run/debuglog.txt")" = 2 ] || e2e_fail "the debug log does not hold both runs' panics"
e2e_say "passed"
