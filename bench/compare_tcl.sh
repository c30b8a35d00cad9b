#!/usr/bin/env bash
# The interpreter's ADD against Tcl 8.6's `incr`, per operation, in one run on
# one machine: the ratio of the time per ADD to the time per incr (1.0 or
# less: the interpreter is as fast or faster).
#
# The KPS side is interpreter_bench's BM_AddBursts: bursts of 999 `ADD count
# count 1` after a `PACE a`, with a `JUMP` back; the time of a whole loop is
# charged to its 999 ADDs. Tcl runs the same counter inside a proc (so that it
# compiles it to byte code), in two forms: the plain loop
#   for {set i 0} {$i < $n} {incr i} {incr count}
# whose time is charged to its `incr count` (loop test and `incr i`
# included), and the loop with 100 `incr count` in its body, which leaves
# little but the `incr count` itself, as the bursts leave little but the ADD.
# The two sides take turns for several rounds and each keeps its best round,
# so that a busy machine disturbs both alike.
#
# usage: bench/compare_tcl.sh [BUILD_DIR] [ROUNDS]
#   BUILD_DIR  a build folder holding interpreter_bench (default: build)
#   ROUNDS     turns each side takes (default: 5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
bench="$build/interpreter_bench"
target=1.0

if [ ! -x "$bench" ]; then
  echo "compare_tcl: $bench is missing; build the interpreter_bench target first" >&2
  exit 2
fi
tclsh=$(command -v tclsh8.6 || command -v tclsh || true)
if [ -z "$tclsh" ]; then
  echo "compare_tcl: tclsh (Tcl 8.6) is not installed" >&2
  exit 2
fi

tcl_script=$(mktemp)
trap 'rm -f "$tcl_script"' EXIT
cat >"$tcl_script" <<'TCL'
proc plain {n} {
  set count 0
  for {set i 0} {$i < $n} {incr i} {incr count}
  return $count
}
set body [string repeat "incr count\n" 100]
proc unrolled {n} "set count 0\nfor {set i 0} {\$i < \$n} {incr i} {$body}\nreturn \$count"
plain 1000
unrolled 10
set incrs 10000000
set t0 [clock microseconds]
plain $incrs
set t1 [clock microseconds]
unrolled [expr {$incrs / 100}]
set t2 [clock microseconds]
puts "[expr {($t1 - $t0) * 1000.0 / $incrs}] [expr {($t2 - $t1) * 1000.0 / $incrs}]"
TCL

best_add=""
best_plain=""
best_unrolled=""
min() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b + 0 < a + 0) print b; else print a }'; }

for ((round = 1; round <= rounds; ++round)); do
  # real_time is the time of one loop: PACE, 999 ADDs and the JUMP.
  loop_ns=$("$bench" --benchmark_filter='^BM_AddBursts$' --benchmark_min_time=0.3 \
    2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | awk '$1 == "BM_AddBursts" && $3 == "ns" { print $2; exit }')
  add_ns=$(awk -v t="$loop_ns" 'BEGIN { printf "%.3f", t / 999 }')
  read -r plain_ns unrolled_ns < <("$tclsh" "$tcl_script")
  best_add=$(min "$best_add" "$add_ns")
  best_plain=$(min "$best_plain" "$plain_ns")
  best_unrolled=$(min "$best_unrolled" "$unrolled_ns")
  printf 'round %d: ADD %.2f ns   incr (plain loop) %.2f ns   incr (unrolled) %.2f ns\n' \
    "$round" "$add_ns" "$plain_ns" "$unrolled_ns"
done

awk -v add="$best_add" -v plain="$best_plain" -v unrolled="$best_unrolled" -v target="$target" '
BEGIN {
  printf "best: ADD %.2f ns, Tcl incr %.2f ns (plain loop), %.2f ns (unrolled)\n", add, plain, unrolled
  printf "KPS / Tcl per operation: %.3f against the plain loop (target %.1f or less)\n", add / plain, target
  printf "KPS / Tcl per operation: %.3f against the unrolled loop\n", add / unrolled
}'
