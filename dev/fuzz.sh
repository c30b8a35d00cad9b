#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs them.
#
#   dev/fuzz.sh build                    builds them (./test.sh does, when clang is there)
#   dev/fuzz.sh smoke [SECONDS]          every fuzzer for SECONDS in all (default 36), on
#                                          its seeds plus fresh inputs; fails on a finding;
#                                          status 77 when the fuzzers are not built
#   dev/fuzz.sh campaign DIR [SECONDS [NAME...]]
#                                          every fuzzer (or those named) at once for SECONDS
#                                          each (default 3900), niced, one core each, into
#                                          DIR/NAME/; a folder used before goes on from its corpus
#   dev/fuzz.sh report DIR               executions, coverage and findings of a campaign
#
# Seeds come from fuzz/corpus/NAME plus, where they fit, the shipped apps.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KEPLETS_FUZZ_BUILD:-$root/build-fuzz}
jobs=${KEPLETS_JOBS:-$(nproc)}
fuzzers=(kps_run bmp kpsasm kpsdis run_options drawing recording)

build_fuzzers() {
  CXX=${CXX:-clang++} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKEPLETS_FUZZ=ON -DKEPLETS_TESTS=OFF -DKEPLETS_BENCH=OFF >/dev/null
  ninja -C "$build" -j "$jobs" >/dev/null
}

# The seed folders of one fuzzer, as absolute paths (the KPS fuzzer works in a
# folder of its own).
seeds() {
  local name=$1
  echo "$root/fuzz/corpus/$name"
  case $name in
    kps_run | kpsdis) echo "$build/run/apps" ;;
    kpsasm) echo "$root/apps" ;;
  esac
}

# The limits every run keeps: a slow input or one that takes much memory is a
# finding too.
common_flags=(-timeout=20 -rss_limit_mb=2560 -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

smoke() {
  local total=${1:-36}
  local each=$((total / ${#fuzzers[@]}))
  ((each > 0)) || each=1
  local scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  local failed=0
  for name in "${fuzzers[@]}"; do
    mkdir -p "$scratch/$name"
    # shellcheck disable=SC2046
    if ! "$build/${name}_fuzzer" "${common_flags[@]}" -max_total_time="$each" \
      -artifact_prefix="$scratch/$name/" "$scratch/$name" $(seeds "$name") \
      >"$scratch/$name.log" 2>&1; then
      echo "fuzz smoke: ${name}_fuzzer found something:"
      tail -n 60 "$scratch/$name.log"
      failed=1
      continue
    fi
    echo "fuzz smoke: ${name}_fuzzer $(summary "$scratch/$name.log")"
  done
  return $failed
}

# "N executions, cov C, ft F" from a fuzzer's log.
summary() {
  local log=$1
  local runs cov
  runs=$(grep -a 'stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}' || true)
  cov=$(grep -aoE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  echo "${runs:-?} executions, ${cov:-no coverage line}"
}

campaign() {
  local dir=${1:?campaign needs a folder}
  local seconds=${2:-3900}
  shift 2 || shift $#
  local names=("${@:-${fuzzers[@]}}")
  mkdir -p "$dir/bin"
  dir=$(cd "$dir" && pwd)
  # Its own copies of the programs, so that a rebuild does not touch a
  # running campaign.
  for name in "${names[@]}"; do cp "$build/${name}_fuzzer" "$dir/bin/"; done
  for name in "${names[@]}"; do
    mkdir -p "$dir/$name/corpus" "$dir/$name/artifacts"
    # Fork mode goes on after a finding, keeping each one in artifacts/.
    # shellcheck disable=SC2046
    nohup nice -n 10 "$dir/bin/${name}_fuzzer" "${common_flags[@]}" -max_total_time="$seconds" \
      -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -artifact_prefix="$dir/$name/artifacts/" "$dir/$name/corpus" $(seeds "$name") \
      >"$dir/$name/log" 2>&1 &
    echo $! >"$dir/$name/pid"
  done
  echo "campaign started in $dir for $seconds s per fuzzer"
}

report() {
  local dir=${1:?report needs a folder}
  for name in "${fuzzers[@]}"; do
    local log=$dir/$name/log
    [ -f "$log" ] || continue
    local line findings
    line=$(grep -aE '^#[0-9]+: cov:' "$log" | tail -1 || true)
    findings=$(find "$dir/$name/artifacts" -type f | wc -l)
    echo "$name: ${line:-no progress line yet}; artifacts: $findings"
  done
}

case ${1:-} in
  build) build_fuzzers ;;
  smoke)
    for name in "${fuzzers[@]}"; do
      [ -x "$build/${name}_fuzzer" ] || {
        echo "fuzz smoke: no $build/${name}_fuzzer (dev/fuzz.sh build makes it)"
        exit 77
      }
    done
    smoke "${2:-36}"
    ;;
  campaign)
    build_fuzzers
    shift
    campaign "$@"
    ;;
  report) report "${2:-}" ;;
  *)
    sed -n '2,16p' "$0"
    exit 2
    ;;
esac
