#!/bin/bash
# The composition and memory figures of many Keplets and programs, each a
# ratio or a total measured in one run of keplets-run on the headless screen:
#   - 1,000 and 4,000 stacked 200 x 150 Keplets opened by a program, one a
#     pass: the time of the second over the first (linear is 4), fastest and
#     median of five rounds;
#   - a program that RUNs itself and opens a Keplet in every copy: 200 passes;
#   - idle 80 x 60 Keplets on the screen: ns a pass over the empty loop, for
#     each Keplet, at 1 and at 100 Keplets;
#   - ten 200 x 150 KOPENs a pass until the run ends: how it ends, its time
#     and its peak resident memory;
#   - programs that grow the tables (8,054-odd copies of a program of 255
#     labels, a CNEW loop, the self-RUNning program) until "Out of memory!":
#     peak resident memory.
# Runs stop after LIMIT seconds (60 by default); a run that reaches it says so.
# Pin it as the figures were taken: taskset -c 2,3 bench/compose_figures.sh
#
# Usage: bench/compose_figures.sh [BUILD_FOLDER] [LIMIT]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
limit=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
asm="$build/kpsasm"
run="$build/keplets-run"

# folder NAME SOURCE...: a run folder whose shell is the source given.
folder() {
  local name=$1
  shift
  mkdir -p "$work/$name/apps"
  printf '%s\n' "$@" > "$work/$name/shell.kasm"
  "$asm" "$work/$name/shell.kasm" -o "$work/$name/apps/shell.kps" >/dev/null 2>&1
}

# seconds NAME ARGS...: wall time of keplets-run in that folder.
seconds() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  (cd "$work/$name" && timeout "$limit" "$run" "$@" >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

# ending NAME: runs to its end (or the limit); prints the reason, seconds and
# peak resident megabytes.
ending() {
  local name=$1 start end status
  start=$(date +%s.%N)
  status=0
  (cd "$work/$name" &&
    /usr/bin/time -v -o ../$name.time timeout "$limit" "$run" --clock 10 >../$name.out 2>/dev/null) ||
    status=$?
  end=$(date +%s.%N)
  local reason
  reason=$(grep '^Reason: ' "$work/$name.out" | tail -n 1)
  [ -n "$reason" ] || reason="no end within ${limit} s (status $status)"
  local kb
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
  local programs
  programs=$(grep -c '^Program name (' "$work/$name.out" || true)
  awk -v a="$start" -v b="$end" -v kb="$kb" -v r="$reason" -v p="$programs" \
    'BEGIN { printf "%s after %.1f s, %d programs listed, peak resident %.0f MB\n", r, b - a, p, kb / 1024 }'
}

declarations="DIMINT x
DIMINT y
DIMINT w
DIMINT h
DIMSTR t
DIMSTR n"
header="PACE burst
$declarations
LET x 100
LET y 100
LET t Stack"

# One 200 x 150 Keplet a pass, all at one place.
folder stacked main: "$header" "LET w 200" "LET h 150" loop: "PACE burst" "LET n K" \
  "KOPEN x y w h t n" "JUMP loop"
# Five rounds of both; the ratio of the fastest and of the medians.
for round in 1 2 3 4 5; do
  echo "$(seconds stacked --passes 1000 --clock 10) $(seconds stacked --passes 4000 --clock 10)"
done > "$work/stacked.times"
sort -n -k1,1 "$work/stacked.times" | awk '{ a[NR] = $1 } END { print a[1], a[3] }' > "$work/one"
sort -n -k2,2 "$work/stacked.times" | awk '{ b[NR] = $2 } END { print b[1], b[3] }' > "$work/four"
read -r one_min one_median < "$work/one"
read -r four_min four_median < "$work/four"
echo "stacked 200 x 150 Keplets: 1,000 in ${one_min%???} s, 4,000 in ${four_min%???} s (fastest of 5);" \
  "4,000 / 1,000: $(awk -v a="$one_min" -v b="$four_min" -v c="$one_median" -v d="$four_median" \
    'BEGIN { printf "%.2f / %.2f", b / a, d / c }') (fastest / median; goal 5 or less)"

# Every copy starts two more and opens a Keplet.
self="DIMSTR me
LET me ./apps/shell.kps
RUN me
$declarations
LET w 80
LET h 60
LET t Copy
LET n K
KOPEN x y w h t n
RUN me
HOLD"
folder selfrun main: "$self"
(cd "$work/selfrun" && timeout "$limit" "$run" --passes 100 --clock 10 \
  --dump-state ../selfrun.json >/dev/null 2>&1) || true
self200=$(seconds selfrun --passes 200 --clock 10)
echo "self-RUNning program, 200 passes: ${self200%???} s (or to its end, if sooner)"

# Idle Keplets tiling the 800 x 600 screen; the same shell without them.
grid() {
  local n=$1 i
  local lines=("$header" "LET w 80" "LET h 60")
  for ((i = 0; i < n; ++i)); do
    lines+=("LET x $(((i % 10) * 80))" "LET y $(((i / 10) % 10 * 60))" "LET n K$i" "KOPEN x y w h t n")
  done
  folder "idle$n" main: "${lines[@]}" "HOLD"
}
folder idle0 main: "HOLD"
grid 1
grid 100
pass_ns() {  # NAME -> ns a pass, start-up left out
  local a b
  a=$(seconds "$1" --passes 20000 --clock 10)
  b=$(seconds "$1" --passes 1020000 --clock 10)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", (b - a) * 1e9 / 1000000 }'
}
empty=$(pass_ns idle0)
at1=$(pass_ns idle1)
at100=$(pass_ns idle100)
echo "empty pass: $empty ns; each idle 80 x 60 Keplet: $(
  awk -v e="$empty" -v k="$at1" 'BEGIN { printf "%.1f", k - e }') ns at 1, $(
  awk -v e="$empty" -v k="$at100" 'BEGIN { printf "%.1f", (k - e) / 100 }') ns at 100 (goal 10 or less)"

# Ten KOPENs a pass, until the run ends.
ten=("$header" "LET w 200" "LET h 150" loop: "PACE burst")
for ((i = 0; i < 10; ++i)); do ten+=("LET n K" "KOPEN x y w h t n"); done
folder ten main: "${ten[@]}" "JUMP loop"
echo "ten 200 x 150 KOPENs a pass: $(ending ten)"

# The tables grown until the ceiling: copies of a program of 255 labels...
mkdir -p "$work/labels/apps"
{
  echo "main:"
  echo " HOLD"
  for ((i = 1; i < 255; ++i)); do printf 'l%d:\n HOLD\n' "$i"; done
} > "$work/labels/labels.kasm"
"$asm" "$work/labels/labels.kasm" -o "$work/labels/apps/labels.kps" >/dev/null 2>&1
folder labels main: "DIMSTR p" "LET p ./apps/labels.kps" loop: "RUN p" "JUMP loop"
echo "copies of a program of 255 labels: $(ending labels)"
# ... controls made in a loop ...
cnew=("$header" "LET w 200" "LET h 150" "LET n K" "KOPEN x y w h t n" loop: "PACE burst")
for ((i = 0; i < 10; ++i)); do cnew+=("CNEW K b$i 1"); done
folder cnew main: "${cnew[@]}" "JUMP loop"
echo "a CNEW loop: $(ending cnew)"
# ... and the program that RUNs itself (its Keplets are under the image
# ceiling, not this one), also without its Keplets.
cp -r "$work/selfrun" "$work/selfend"
echo "the self-RUNning program: $(ending selfend)"
folder selfnok main: "${self/KOPEN x y w h t n
/}"
echo "the self-RUNning program without its Keplets: $(ending selfnok)"
