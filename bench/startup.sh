#!/usr/bin/env bash
# Start-up over a bare process: keplets-run --passes 1 (the system started in
# a ready-to-run folder, one pass, the end) against keplets-run --version
# (the same program, loaded and ended), the two interleaved in one run. Prints
# the median time of each and the ratio (goal: 2 or less).
#
# Usage: bench/startup.sh [BUILD_FOLDER] [ROUNDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/run" "$work/run"
cd "$work/run"

# Microseconds of one run of keplets-run with the arguments, from bash's own
# clock, so that no other process is timed with it.
micros() {
  local start=$EPOCHREALTIME
  "$build/keplets-run" "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for _ in 1 2 3 4 5; do micros --passes 1 >/dev/null; micros --version >/dev/null; done  # warm the caches
for _ in $(seq "$rounds"); do
  micros --version >>"$work/version"
  micros --passes 1 >>"$work/pass"
done
version=$(median <"$work/version")
pass=$(median <"$work/pass")
echo "keplets-run --version:  $version us (median of $rounds)"
echo "keplets-run --passes 1: $pass us (median of $rounds)"
awk -v p="$pass" -v v="$version" 'BEGIN { printf "start-up / bare process: %.2f (goal 2 or less)\n", p / v }'
