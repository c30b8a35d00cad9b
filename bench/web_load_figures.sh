#!/usr/bin/env bash
# The web page's load to its first picture, from the start of the
# navigation, in a fresh browser, on a reload and after the reset: the
# median of several loads each, in headless Chromium. Given two built pages
# (such as main's and a branch's), each round loads both in turn and the
# figures come as the second over the first, in one run. Pin it to a few
# cores for steadier figures: taskset -c 8-10 bench/web_load_figures.sh ...
#
# usage: bench/web_load_figures.sh [--loads N] [--trace FOLDER] [SITE_DIR [SITE_DIR2]]
#   SITE_DIR  a built page folder (default: build-web/site, which ./web.sh
#             builds); N loads of each (default 9)
#   FOLDER    where a trace of every load goes (slower loads); sum one up
#             with node web/test/load_trace_summary.mjs TRACE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
options=()
while [ "${1:-}" = --loads ] || [ "${1:-}" = --trace ]; do
  options+=("$1" "$2")
  shift 2
done
[ $# -gt 0 ] || set -- "$root/build-web/site"
for site in "$@"; do
  [ -f "$site/index.html" ] && [ -f "$site/keplets.wasm" ] || {
    echo "web_load_figures: no built page in $site (./web.sh builds it)" >&2
    exit 1
  }
done
[ -d "$root/web/node_modules/puppeteer-core" ] || {
  echo "web_load_figures: the packages are missing: run 'npm ci' in $root/web" >&2
  exit 1
}
exec node "$root/web/test/load_figures.mjs" "${options[@]}" "$@"
