# shellcheck shell=bash
# Shared pieces of the package tests: the package made once by
# package_build.sh and unpacked into a scratch root, the launcher in it, and
# the virtual X server of the end-to-end tests. Sourced, not run; the caller
# sets e2e_name and calls package_begin FIXTURE_DIR.
#
# The fixture folder holds keplets.deb (the package) and root/ (the package
# unpacked with dpkg -x, as if installed with that folder as /).

# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# package_begin FIXTURE_DIR: finds the unpacked package, makes the work folder.
package_begin() {
  package_dir=$1
  package_root=$package_dir/root
  package_deb=$package_dir/keplets.deb
  [ -f "$package_deb" ] && [ -d "$package_root/usr/bin" ] ||
    e2e_fail "no unpacked package in $package_dir (package_build.sh makes it)"
  package_launcher=$package_root/usr/bin/keplets-desktop
  package_shipped=$package_root/usr/share/keplets
  e2e_work=$(mktemp -d "${TMPDIR:-/tmp}/keplets-package.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  mkdir -p "$e2e_work/home"
  # A stand-in for the terminal emulator: it runs the command it is given as a
  # terminal would and keeps what that shows and its own arguments.
  cat >"$e2e_work/terminal" <<'SCRIPT'
#!/bin/sh
folder=$(dirname "$0")
printf '%s\n' "$@" >"$folder/terminal.args"
while [ "$#" -gt 0 ] && [ "$1" != -e ]; do shift; done
shift
"$@" </dev/null >"$folder/terminal.shown" 2>&1
echo done >"$folder/terminal.done"
SCRIPT
  chmod +x "$e2e_work/terminal"
}

# package_launch DATA_HOME [ENV ARGUMENTS ...]: the installed launcher with
# the given data folder and no terminal of its own, its environment changed
# further as env(1) takes it (-u NAME, NAME=VALUE), its command line
# package_arguments (an array); its output in $e2e_work/launcher.out and .err.
# Runs in the background; $package_pid.
package_arguments=()
package_launch() {
  local data=$1
  shift
  # As for the window in the end-to-end tests: a sanitizer build's display
  # libraries (D-Bus, X drivers) leak at exit, which would end the launcher's
  # desktop with status 1 whether or not D-Bus happens to be reachable.
  local asan=${ASAN_OPTIONS:-}
  env "$@" HOME="$e2e_work/home" XDG_DATA_HOME="$data" KEPLETS_TERMINAL="$e2e_work/terminal" \
    ASAN_OPTIONS="${asan:+$asan:}detect_leaks=0" \
    "$package_launcher" "${package_arguments[@]}" >"$e2e_work/launcher.out" \
    2>"$e2e_work/launcher.err" </dev/null &
  package_pid=$!
}

# package_wait_launcher SECONDS: waits for the launcher to end; its status in
# $package_status.
package_wait_launcher() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$package_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || e2e_fail "the launcher is still running after $1 s; its errors: $(cat "$e2e_work/launcher.err")"
    sleep 0.1
  done
  package_status=0
  wait "$package_pid" || package_status=$?
}

# package_wait_file FILE SECONDS WHAT: waits until FILE exists and is not empty.
package_wait_file() {
  local deadline=$((SECONDS + $2))
  until [ -s "$1" ]; do
    ((SECONDS < deadline)) || e2e_fail "$3 did not appear within $2 s ($1)"
    sleep 0.1
  done
}
