#!/usr/bin/env bash
# The package held to the checkers Debian and the desktops use: lintian with
# no error and no warning, desktop-file-validate on the menu entry,
# appstreamcli on the AppStream description, mandoc on every manual page; and
# what the package holds: a manual page for each program, the icon in every
# size, the dependencies dpkg-shlibdeps found, and apt able to install it.
#
# usage: tests/package/package_checks.sh FIXTURE_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (a checker is missing).
set -euo pipefail
e2e_name=package_checks
# shellcheck source=tests/package/lib.sh
. "$(dirname "$0")/lib.sh"

for tool in lintian desktop-file-validate appstreamcli mandoc apt-get; do
  command -v "$tool" >/dev/null 2>&1 ||
    e2e_skip "$tool is not installed (packages lintian, desktop-file-utils, appstream, mandoc)"
done
package_begin "$1"

e2e_step "lintian"
# Root is how CI runs; lintian says so on every run.
if ! lintian --fail-on error,warning --display-info "$package_deb" >"$e2e_work/lintian.txt" 2>&1; then
  e2e_fail "lintian: $(grep -v 'running with root privileges' "$e2e_work/lintian.txt")"
fi
grep -v 'running with root privileges' "$e2e_work/lintian.txt" || true

e2e_step "the menu entry and the AppStream description"
desktop_files=("$package_root"/usr/share/applications/*.desktop)
metainfo_files=("$package_root"/usr/share/metainfo/*.metainfo.xml)
[ ${#desktop_files[@]} = 1 ] && [ -f "${desktop_files[0]}" ] || e2e_fail "not one menu entry: ${desktop_files[*]}"
[ ${#metainfo_files[@]} = 1 ] && [ -f "${metainfo_files[0]}" ] || e2e_fail "not one metainfo file: ${metainfo_files[*]}"
desktop-file-validate "${desktop_files[0]}" || e2e_fail "desktop-file-validate found faults in ${desktop_files[0]}"
appstreamcli validate --no-net "${metainfo_files[0]}" >"$e2e_work/appstream.txt" 2>&1 ||
  e2e_fail "appstreamcli: $(cat "$e2e_work/appstream.txt")"
[ "$(basename "${desktop_files[0]}")" = "$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfo_files[0]}")" ] ||
  e2e_fail "the metainfo file does not name the menu entry $(basename "${desktop_files[0]}")"
exec_line=$(grep '^Exec=' "${desktop_files[0]}")
[ "$exec_line" = "Exec=keplets-desktop" ] || e2e_fail "the menu entry starts '$exec_line', not the launcher"
icon=$(sed -n 's/^Icon=//p' "${desktop_files[0]}")
for size in 16 22 24 32 48 64 128 256; do
  file=$package_root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ "$(identify -format '%w x %h' "$file" 2>/dev/null)" = "$size x $size" ] ||
    e2e_fail "no ${size} x ${size} icon $icon.png ($file)"
done

e2e_step "manual pages"
for program in "$package_root"/usr/bin/*; do
  page=$package_root/usr/share/man/man1/$(basename "$program").1.gz
  [ -f "$page" ] || e2e_fail "$(basename "$program") has no manual page"
  # The pages refer to each other and to x-terminal-emulator(1), which mandoc
  # looks for among the installed ones; everything else it finds is a fault.
  faults=$(mandoc -T lint -W style "$page" 2>&1 | grep -v 'referenced manual not found' || true)
  [ -z "$faults" ] || e2e_fail "mandoc: $faults"
done
[ "$(find "$package_root/usr/bin" -type f | wc -l)" = 5 ] ||
  e2e_fail "not the five programs in usr/bin: $(ls "$package_root/usr/bin")"

e2e_step "dependencies"
depends=$(dpkg-deb -f "$package_deb" Depends)
e2e_say "Depends: $depends"
for library in libc6 libsdl2-2.0-0 libstdc++6; do
  [[ ", $depends," == *", $library "* ]] || e2e_fail "Depends lacks $library: $depends"
done
# apt resolves the package's dependencies against this machine, installing
# nothing.
apt-get install --simulate --no-install-recommends "$package_deb" >"$e2e_work/apt.txt" 2>&1 ||
  e2e_fail "apt cannot install the package: $(cat "$e2e_work/apt.txt")"
e2e_say "passed"
