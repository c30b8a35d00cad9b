#!/usr/bin/env bash
# Runs the web page's end-to-end test (web_test.mjs) on the built page and the
# release binaries, as CTest does.
#
# usage: web/test/web_test.sh [BUILD_DIR] [--figures]
#   The page is taken from $KEPLETS_WEB_SITE, else build-web/site beside the
#   sources (./web.sh builds it); keplets-run, kpsasm and run/ from
#   $KEPLETS_RELEASE_DIR when it is set, else from BUILD_DIR. The test's npm
#   packages are those that `npm ci` installs in web/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
site=${KEPLETS_WEB_SITE:-$root/build-web/site}
build=""
if [ $# -gt 0 ] && [ "$1" != --figures ]; then
  build=$1
  shift
fi
release=${KEPLETS_RELEASE_DIR:-$build}

fail() {
  echo "e2e_web: FAILED: $*" >&2
  exit 1
}
[ -f "$site/index.html" ] && [ -f "$site/keplets.wasm" ] || fail "no built page in $site (./web.sh builds it)"
[ -n "$release" ] && [ -x "$release/keplets-run" ] || fail "no keplets-run in '${release}' (set KEPLETS_RELEASE_DIR or give the build folder)"
[ -d "$root/web/node_modules/puppeteer-core" ] || fail "the test's packages are missing: run 'npm ci' in $root/web"
command -v node >/dev/null 2>&1 || fail "node is not installed (dev/install-deps.sh web)"
exec node "$here/web_test.mjs" "$site" "$release" "$@"
