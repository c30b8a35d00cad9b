#!/bin/sh
# Passes per second of keplets-run with four Keplets open (the shell and three
# apps it starts), with and without a drag under way. A drag redraws the whole
# desktop every pass, so the second figure is the loop's worst steady case.
#
# Usage: bench/keplets_run_passes.sh [BUILD_FOLDER] [PASSES]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
passes=${2:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/run" "$work/run"

# The shell's Notes, Monitor and Sketch buttons, then (for the drag) the left
# button held on the Notes caption bar.
cat > "$work/open.txt" <<'EOT'
5 mouse 88 90 1
6 mouse 88 90 0
10 mouse 88 109 1
11 mouse 88 109 0
15 mouse 88 128 1
16 mouse 88 128 0
EOT
cp "$work/open.txt" "$work/drag.txt"
echo "30 mouse 260 46 1" >> "$work/drag.txt"

rate() {  # events-file passes -> passes per second
  start=$(date +%s.%N)
  (cd "$work/run" && "$build/keplets-run" --passes "$2" --clock 10 --seed 1 --events "$1" \
    --dump-state ../state.json)
  end=$(date +%s.%N)
  awk -v n="$2" -v a="$start" -v b="$end" 'BEGIN { print n / (b - a) }' 
}

still=$(rate "$work/open.txt" "$passes")
dragging=$(rate "$work/drag.txt" $((passes / 10)))
grep -q '"dragging":1' "$work/state.json" || { echo "the drag did not start" >&2; exit 1; }
printf 'passes per second, no drag:  %.0f\n' "$still"
printf 'passes per second, dragging: %.0f\n' "$dragging"
awk -v d="$dragging" -v s="$still" 'BEGIN { printf "ratio dragging / no drag:    %.3f\n", d / s }' 
