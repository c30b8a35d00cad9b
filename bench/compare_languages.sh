#!/usr/bin/env bash
# The interpreter against LuaJIT with its JIT off (luajit -joff), Lua 5.4 and
# Tcl 8.6, per operation, in one run on one machine. For each figure the
# ratio of the KPS time per instruction to each language's time per
# statement (the targets are on the plain loops), Tcl's beside.
#
# The KPS side is interpreter_bench: bursts of 999 of one instruction after a
# `PACE a`, with a `JUMP` back; the time of a whole loop is charged to its 999
# instructions. Lua runs each statement on globals in a numeric for loop:
#   for i = 1, n do c = c + 1 end
# plainly (loop step included in the time) and with 100 copies of the
# statement in the body, which leaves little but the statement itself, as the
# bursts leave little but the instruction. LuaJIT runs the same script with
# its JIT off, so that its interpreter is what is measured. Tcl runs the same
# inside a proc, so that it compiles it to byte code. The sides take turns
# for several rounds and each keeps its best of three tries per round, so
# that a busy machine disturbs all alike.
#
#   figure  KPS                  Lua                   Tcl                 LuaJIT / Lua target
#   add     ADD c c 1            c = c + 1             incr c              0.5 / 0.5
#   sub     SUB c c 1            c = c - 1             incr c -1               / 0.5
#   mul     MUL c c -1           c = c * -1            set c [expr {$c * -1}]  / 0.5
#   div     DIV c c -1           c = c // -1           set c [expr {$c / -1}]  / 0.5
#   let     LET a hello          a = "hello"           set a hello         1.0 / 1.0
#   cat     CAT s x y            s = x .. y            set s $x$y              / 0.5
#   letadd  LET t 12, ADD c c t  t = "12" c = c + t    set t 12; incr c $t 0.7
# (x holds abc and y defgh; LuaJIT has no // and leaves div out; letadd is
# timed per pair, a new text read as a number every time.) Besides: ADD
# bursts with 1,000 other programs loaded against none (target 1.3); a JUMP
# loop, one iteration a pass of the main loop, against LuaJIT's empty loop
# iteration `for i = 1, n do end` (target 12); the empty main loop (a shell
# with no code) in ns a pass (target 35); each of 1,000 programs in an
# `l: ADD c c 1 / JUMP l` loop, ns a pass over the empty loop (target 5).
#
# usage: bench/compare_languages.sh [BUILD_DIR] [ROUNDS] [BEFORE_DIR]
#   BUILD_DIR   a build folder holding interpreter_bench (default: build)
#   ROUNDS      turns each side takes (default: 5)
#   BEFORE_DIR  another build's folder, measured in the same rounds, whose
#               figures are shown beside as "before"
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
before=${3:+$(cd "$3" && pwd)}

for dir in "$build" ${before:+"$before"}; do
  if [ ! -x "$dir/interpreter_bench" ]; then
    echo "compare_languages: $dir/interpreter_bench is missing; build the interpreter_bench target" >&2
    exit 2
  fi
done
lua=$(command -v lua5.4 || true)
luajit=$(command -v luajit || true)
tclsh=$(command -v tclsh8.6 || command -v tclsh || true)
if [ -z "$lua" ] || [ -z "$luajit" ] || [ -z "$tclsh" ]; then
  echo "compare_languages: lua5.4, luajit and tclsh (Tcl 8.6) are needed (dev/install-deps.sh)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both Lua 5.4 and LuaJIT read it: no // outside the div statement, which
# only Lua 5.4 runs.
cat >"$work/figures.lua" <<'LUA'
local statements = {
  {"add", "c = c + 1"}, {"sub", "c = c - 1"}, {"mul", "c = c * -1"},
  {"div", "c = c // -1"}, {"let", 'a = "hello"'}, {"cat", "s = x .. y"},
  {"letadd", 't = "12" c = c + t'}, {"empty", ""},
}
local n = 5000000
local out = {}
for _, entry in ipairs(statements) do
  local name, statement = entry[1], entry[2]
  if not (jit and name == "div") then
    local plain = load("local n = ... for i = 1, n do " .. statement .. " end")
    local unrolled = load("local n = ... for i = 1, n do " ..
      string.rep(statement .. " ", 100) .. " end")
    c, a, s, x, y, t = 12345, "", "", "abc", "defgh", ""
    plain(1000) unrolled(10)
    local t0 = os.clock() plain(n)
    local t1 = os.clock() unrolled(math.floor(n / 100))
    local t2 = os.clock()
    out[#out + 1] = string.format("%s %.3f %.3f", name, (t1 - t0) * 1e9 / n, (t2 - t1) * 1e9 / n)
  end
end
print(table.concat(out, "\n"))
LUA

cat >"$work/figures.tcl" <<'TCL'
set statements {
  add {incr c} sub {incr c -1} mul {set c [expr {$c * -1}]}
  div {set c [expr {$c / -1}]} let {set a hello} cat {set s $x$y}
  letadd {set t 12; incr c $t} empty {}
}
set n 2000000
foreach {name statement} $statements {
  set init "set c 12345; set a {}; set s {}; set x abc; set y defgh; set t {}"
  proc plain {n} "$init\nfor {set i 0} {\$i < \$n} {incr i} {$statement}"
  proc unrolled {n} "$init\nfor {set i 0} {\$i < \$n} {incr i} {[string repeat "$statement\n" 100]}"
  plain 1000
  unrolled 10
  set t0 [clock microseconds]
  plain $n
  set t1 [clock microseconds]
  unrolled [expr {$n / 100}]
  set t2 [clock microseconds]
  puts "$name [expr {($t1 - $t0) * 1000.0 / $n}] [expr {($t2 - $t1) * 1000.0 / $n}]"
}
TCL

# One run of interpreter_bench, each benchmark three times: "figure ns"
# lines, the best of the three; the burst figures per instruction of the
# burst (letadd per pair), the two ADD figures per loop, the passes in ns.
kps_figures() {
  (cd "$work" && "$1/interpreter_bench" --benchmark_min_time=0.1 --benchmark_repetitions=3 \
    2>/dev/null) | sed 's/\x1b\[[0-9;]*m//g' | awk '
      $3 == "ns" && (!($1 in t) || $2 + 0 < t[$1] + 0) { t[$1] = $2 }
      END {
        split("add:Add sub:Sub mul:Mul div:Div let:Let cat:Cat", names, " ")
        for (k in names) {
          split(names[k], pair, ":")
          printf "%s %.3f\n", pair[1], t["BM_" pair[2] "Bursts"] / 999
        }
        printf "letadd %.3f\n", t["BM_LetAddPairs"] / 499
        printf "alone %.3f\nloaded %.3f\n", t["BM_AddBursts"], t["BM_AddBurstsWith1000Programs"]
        printf "jump %.3f\nempty %.3f\n", t["BM_JumpLoopPasses"], t["BM_EmptyLoopPasses"]
        printf "programs %.3f\n", t["BM_RunningProgramsPasses/1000"]
      }'
}

# Keeps the smallest time per key in the file named by $1.
keep_best() {
  local file=$1
  touch "$file"
  awk 'FNR == NR { best[$1] = $2; order[++n] = $1; next }
       { if (!($1 in best)) { order[++n] = $1; best[$1] = $2 }
         else if ($2 + 0 < best[$1] + 0) best[$1] = $2 }
       END { for (i = 1; i <= n; ++i) print order[i], best[order[i]] }' "$file" - >"$file.new"
  mv "$file.new" "$file"
}

for ((round = 1; round <= rounds; ++round)); do
  kps_figures "$build" | keep_best "$work/kps"
  if [ -n "$before" ]; then kps_figures "$before" | keep_best "$work/before"; fi
  # Three runs of each language, as interpreter_bench runs each figure three times.
  for ((turn = 1; turn <= 3; ++turn)); do
    "$lua" "$work/figures.lua" >"$work/run"
    awk '{ print $1, $2 }' "$work/run" | keep_best "$work/lua"
    awk '{ print $1, $3 }' "$work/run" | keep_best "$work/lua_unrolled"
    "$luajit" -joff "$work/figures.lua" >"$work/run"
    awk '{ print $1, $2 }' "$work/run" | keep_best "$work/luajit"
    "$tclsh" "$work/figures.tcl" >"$work/run"
    awk '{ print $1, $2 }' "$work/run" | keep_best "$work/tcl"
    awk '{ print $1, $3 }' "$work/run" | keep_best "$work/tcl_unrolled"
  done
  echo "round $round of $rounds done" >&2
done
touch "$work/before"

awk -v with_before="${before:+1}" '
  FILENAME ~ /\/kps$/ { kps[$1] = $2 }
  FILENAME ~ /\/before$/ { old[$1] = $2 }
  FILENAME ~ /\/lua$/ { lua[$1] = $2 }
  FILENAME ~ /\/lua_unrolled$/ { luau[$1] = $2 }
  FILENAME ~ /\/luajit$/ { jit[$1] = $2 }
  FILENAME ~ /\/tcl$/ { tcl[$1] = $2 }
  FILENAME ~ /\/tcl_unrolled$/ { tclu[$1] = $2 }
  function ratio(a, b) { return b > 0 ? sprintf("%7.3f", a / b) : sprintf("%7s", "-") }
  END {
    split("add sub mul div let cat letadd", figures, " ")
    luat["add"] = luat["sub"] = luat["mul"] = luat["div"] = luat["cat"] = "0.5"
    luat["let"] = "1.0"
    jitt["add"] = "0.5"; jitt["let"] = "1.0"; jitt["letadd"] = "0.7"
    printf "%-6s %8s %8s %8s %7s %7s %6s %8s %7s %6s %8s %7s", "", "KPS ns", "Lua ns", "unrolled",
      "/Lua", "/unrl", "target", "LuaJIT", "/LuaJIT", "target", "Tcl ns", "/Tcl"
    if (with_before) printf " %9s %7s", "before ns", "/LuaJIT"
    printf "\n"
    for (i = 1; i <= 7; ++i) {
      f = figures[i]
      printf "%-6s %8.2f %8.2f %8.2f %s %s %6s %8.2f %s %6s %8.2f %s", f, kps[f], lua[f], luau[f],
        ratio(kps[f], lua[f]), ratio(kps[f], luau[f]), (f in luat) ? luat[f] : "-", jit[f],
        ratio(kps[f], jit[f]), (f in jitt) ? jitt[f] : "-", tcl[f], ratio(kps[f], tcl[f])
      if (with_before) printf " %9.2f %s", old[f], ratio(old[f], jit[f])
      printf "\n"
    }
    printf "ADD bursts with 1000 programs / none: %.3f (target 1.3 or less)", kps["loaded"] / kps["alone"]
    if (with_before) printf ", before %.3f", old["loaded"] / old["alone"]
    printf "\nJUMP loop pass / LuaJIT empty loop iteration: %.1f (%.1f ns / %.2f ns; target 12 or less)",
      kps["jump"] / jit["empty"], kps["jump"], jit["empty"]
    if (with_before) printf ", before %.1f (%.1f ns)", old["jump"] / jit["empty"], old["jump"]
    printf "\nempty main loop, ns a pass: %.1f (target 35 or less)", kps["empty"]
    if (with_before) printf ", before %.1f", old["empty"]
    printf "\neach running program, ns a pass over the empty loop at 1000 programs: %.2f (target 5 or less)",
      (kps["programs"] - kps["empty"]) / 1000
    if (with_before) printf ", before %.2f", (old["programs"] - old["empty"]) / 1000
    printf "\n"
  }' "$work/kps" "$work/before" "$work/lua" "$work/lua_unrolled" "$work/luajit" "$work/tcl" \
  "$work/tcl_unrolled"
