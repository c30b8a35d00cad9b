#!/usr/bin/env bash
# Builds the desktop as a web page: installs what is missing (apt-get) and the
# page's npm packages (npm ci), builds the native tools that make the font, the
# apps and the editor's grammar (build/), then the page and its playground
# into build-web/site, a folder of plain files that any static file server
# can host, and says how to serve it.
set -euo pipefail
cd "$(dirname "$0")"
dev/install-deps.sh
dev/install-deps.sh web
jobs=${KEPLETS_JOBS:-$(nproc)}  # a busy machine can ask for fewer

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEPLETS_TESTS=OFF -DKEPLETS_BENCH=OFF >/dev/null
fi
ninja -C build -j "$jobs"

# The playground's editor and bundler, and the packages of the page's test,
# exactly as the lockfile names them.
(cd web && npm ci --no-audit --no-fund --loglevel=error)

# The compiler's JavaScript steps need the modules Debian installs for Node.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p build-web
if ! emcmake cmake -S web -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKEPLETS_HOST_BUILD="$PWD/build" >build-web/configure.log 2>&1; then
  cat build-web/configure.log >&2
  exit 1
fi
ninja -C build-web -j "$jobs"

cat <<DONE
The page is in build-web/site ($(du -sh build-web/site | cut -f1)). To try it here:
  python3 -m http.server --bind 127.0.0.1 --directory build-web/site 8000
and open http://127.0.0.1:8000/ (the desktop) or
http://127.0.0.1:8000/playground.html (the desktop with an editor) in a
browser. Any static file server can host the folder; the page keeps its files
in the browser's storage.
DONE
