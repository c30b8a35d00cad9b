#!/usr/bin/env bash
# kpsasm's peak resident memory as a multiple of its source's size, in one
# run each, for three large sources made here:
#   plain     49 MB of ordinary instructions under one label;
#   warnings  24 MB of JUMPs to labels the file lacks: 1.5 million warnings;
#   macros    a few kilobytes of source whose macros make 13.5 MB of code.
# The goal is at most 4 x the source for the first two; for the third the
# ratio is against the code made, and a macro that uses itself ends in an
# error at once.
#
# usage: bench/kpsasm_memory.sh KPSASM [WORK_DIR]
set -euo pipefail

kpsasm=$(realpath "${1:?usage: kpsasm_memory.sh KPSASM [WORK_DIR]}")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
goal=4

peak_kb() {  # the peak resident set of the command, in kilobytes
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { print $2 + 0 }'
}

# Writes a source of about MEGABYTES made of LINE repeated.
repeat_to() {
  local megabytes=$1 line=$2 file=$3
  local count=$((megabytes * 1000000 / ${#line}))
  printf 'main:\n  DIMSTR x\n' >"$file"
  awk -v n="$count" -v line="$line" 'BEGIN { for (i = 0; i < n; i++) print line }' >>"$file"
  echo '  HOLD' >>"$file"
}

repeat_to 49 '  LET x "a text of some length"' "$work/plain.kasm"
repeat_to 24 '  JUMP nowhere' "$work/warnings.kasm"
{
  echo '.macro ten'
  for _ in $(seq 1 900); do echo '  LET x "0123456789"'; done
  echo '.endm'
  for level in 1 2 3; do
    echo ".macro l$level"
    inner=$([ "$level" = 1 ] && echo ten || echo "l$((level - 1))")
    for _ in 1 2 3 4 5 6 7 8 9 10; do echo "  $inner"; done
    echo '.endm'
  done
  printf 'main:\n  DIMSTR x\n  l3\n  HOLD\n'
} >"$work/macros.kasm"
printf '.macro again\n  again\n.endm\nmain:\n  again\n' >"$work/recursion.kasm"

status=0
for name in plain warnings macros; do
  source="$work/$name.kasm"
  rm -f "$work/$name.kps"
  kb=$(peak_kb "$kpsasm" "$source" -o "$work/$name.kps" || true)
  size=$(stat -c %s "$source")
  if [ "$name" = macros ]; then
    if [ ! -e "$work/$name.kps" ]; then
      echo "macros: not assembled"
      status=1
      continue
    fi
    size=$(stat -c %s "$work/$name.kps")
  fi
  ratio=$(awk -v kb="$kb" -v size="$size" 'BEGIN { printf "%.2f", kb * 1024 / size }')
  printf '%-9s %8.1f MB %s, peak %8.1f MB: %s x\n' "$name" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')" \
    "$([ "$name" = macros ] && echo code || echo source)" "$(awk -v k="$kb" 'BEGIN { print k * 1024 / 1e6 }')" "$ratio"
  if [ "$name" != macros ] && awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r > g) }'; then
    echo "  above the goal of $goal x"
    status=1
  fi
done
if "$kpsasm" "$work/recursion.kasm" -o "$work/recursion.kps" 2>"$work/recursion.txt"; then
  echo "recursion: assembled, but a macro that uses itself must be an error"
  status=1
else
  echo "recursion: $(head -n 1 "$work/recursion.txt")"
fi
exit $status
