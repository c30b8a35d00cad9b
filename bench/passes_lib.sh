# Shared by the pass-rate scripts (sourced, not run): a virtual X server of
# the script's own, the passes per second of the window build and of
# keplets-run in a ready-to-run folder, and medians. The caller sets `build`
# (the build folder whose programs run) and `seconds` (how long each run
# lasts) before calling; `window_env` (words like NAME=VALUE) goes into the
# window build's environment and `run_args` onto keplets-run's command line.
# It stops at once when the build lacks keplets, keplets-run or run/.
window_env=${window_env:-}
run_args=${run_args:-}

for needed in "$build/keplets" "$build/keplets-run" "$build/run"; do
  if [ ! -e "$needed" ]; then
    echo "$(basename "$0"): $needed is missing; build keplets and keplets-run first" >&2
    exit 2
  fi
done

if ! command -v Xvfb >/dev/null; then
  echo "$(basename "$0"): Xvfb is not installed" >&2
  exit 2
fi

work=$(mktemp -d)
xvfb_pid=""
window_pid=""
cleanup() {
  if [ -n "$window_pid" ]; then kill -KILL "$window_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The median of the numbers on standard input, one a line.
median() {
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

now() { date +%s.%N; }

# -displayfd makes the server pick a free display number and write it once it
# is ready to take clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "$(basename "$0"): Xvfb did not start" >&2
  exit 1
fi
display=":$(head -n 1 "$work/display")"

# window_rate FOLDER: runs the window build there for the set time and writes
# to FOLDER.rate the median of its per-second reports, leaving out the first
# two (start-up and the window's first pictures). Runs in this shell, so that
# the clean-up knows the window's process.
window_rate() {
  local folder=$1
  # shellcheck disable=SC2086
  (cd "$folder" && exec env DISPLAY="$display" KEPLETS_REPORT_FPS=1 $window_env "$build/keplets") \
    >"$folder.out" 2>"$folder.err" &
  window_pid=$!
  sleep "$seconds"
  # SDL turns the signal into a window close, which ends the run through the
  # panic screen like Escape.
  kill -TERM "$window_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$window_pid" 2>/dev/null; then
    echo "$(basename "$0"): keplets did not end on SIGTERM; killed" >&2
    kill -KILL "$window_pid" 2>/dev/null || true
  fi
  wait "$window_pid" 2>/dev/null || true
  window_pid=""
  if ! sed -n 's/^keplets: passes per second: \([0-9][0-9]*\).*/\1/p' "$folder.err" |
    tail -n +3 | median >"$folder.rate"; then
    echo "$(basename "$0"): the window build reported no passes; its standard error:" >&2
    cat "$folder.err" >&2
    return 1
  fi
}

# pictures_per_second FOLDER: the median pictures a second of the last window run.
pictures_per_second() {
  sed -n 's/^keplets: passes per second: [0-9]*; pictures: \([0-9][0-9]*\) .*/\1/p' "$1.err" |
    tail -n +3 | median
}

# headless_rate FOLDER: runs keplets-run there for about the set time and
# prints the last passes-per-second count the kernel published.
headless_rate() {
  local folder=$1 passes=1000 start end elapsed rate
  cd "$folder"
  # Short runs tell how many passes fill the time, so that the last published
  # count covers a whole second well after start-up.
  while :; do
    start=$(now)
    # shellcheck disable=SC2086
    "$build/keplets-run" --passes "$passes" $run_args >/dev/null
    end=$(now)
    elapsed=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
    if awk -v t="$elapsed" 'BEGIN { exit !(t >= 0.5) }'; then break; fi
    passes=$((passes * 4))
  done
  passes=$(awk -v p="$passes" -v t="$elapsed" -v s="$seconds" 'BEGIN { printf "%d", p / t * s }')
  # shellcheck disable=SC2086
  "$build/keplets-run" --passes "$passes" $run_args --dump-vars "$folder.vars" >/dev/null
  cd - >/dev/null
  rate=$(awk -F '\t' 'tolower($2) == "system.os.display.fps" { print $4 }' "$folder.vars")
  if [ -z "$rate" ] || [ "$rate" -le 0 ]; then
    echo "$(basename "$0"): keplets-run published no passes per second" >&2
    return 1
  fi
  echo "$rate"
}

