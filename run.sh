#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop from its
# ready-to-run folder (build/run: apps/, images/, ss/).
set -euo pipefail
cd "$(dirname "$0")"
dev/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLETS_TESTS=OFF -DKEPLETS_BENCH=OFF >/dev/null
ninja -C build
cd build/run
exec ../keplets
