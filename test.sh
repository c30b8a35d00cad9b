#!/usr/bin/env bash
# Installs what is missing, builds the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the release binaries, the web page and the
# fuzzers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
dev/install-deps.sh
jobs=${KEPLETS_JOBS:-$(nproc)}  # a busy machine can ask for fewer

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEPLETS_SANITIZE=ON -DKEPLETS_BENCH=OFF >/dev/null
ninja -C build-sanitize -j "$jobs"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLETS_TESTS=OFF >/dev/null
ninja -C build -j "$jobs"

# The web page (build-web/site), with the npm packages of its editor and test.
KEPLETS_JOBS=$jobs ./web.sh >/dev/null

# The fuzzers, for their smoke among the tests (clang and libFuzzer).
KEPLETS_JOBS=$jobs dev/fuzz.sh build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export KEPLETS_RELEASE_DIR="$PWD/build"
export KEPLETS_FUZZ_BUILD="$PWD/build-fuzz"
# One line per test: drop the "Start" line ctest prints as each of the parallel
# tests begins, so that a failure and its output stand out.
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" | grep --line-buffered -v -E '^ +Start +[0-9]+: '
