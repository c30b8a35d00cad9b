#!/usr/bin/env bash
# The web page's figures, measured in one run on one machine: passes per
# second of the shipped desktop in the page (headless Chromium) against
# keplets-run's; the time from the start of the navigation to the page's first
# picture, in a fresh browser, on a reload and after the reset (when it went
# into the canvas and when the frame that paints it began); the playground's
# time from Run to the app's first picture; and the size of the page's
# folder. The web end-to-end test measures them after its checks.
#
# usage: bench/web_figures.sh [BUILD_DIR]
#   BUILD_DIR  the native build with keplets-run, kpsasm and run/ (default:
#              build); the page is build-web/site (./web.sh builds it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/web/test/web_test.sh" "$(cd "${1:-$root/build}" && pwd)" --figures
