#!/usr/bin/env bash
# Installs what is missing, builds the release binaries in build/ and makes the
# Debian package of the system, build/keplets_VERSION_ARCH.deb, which installs
# with `apt install ./build/keplets_*.deb`.
set -euo pipefail
cd "$(dirname "$0")"
dev/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLETS_TESTS=OFF >/dev/null
ninja -C build ${KEPLETS_JOBS:+-j "$KEPLETS_JOBS"}
(cd build && cpack -G DEB >cpack.log) || {
  cat build/cpack.log >&2
  exit 1
}
ls build/keplets_*.deb
