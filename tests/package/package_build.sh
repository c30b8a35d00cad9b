#!/usr/bin/env bash
# Makes the Debian package from the release build with CPack, as
# ./package.sh does, and unpacks it into a scratch root for the other package
# tests: FIXTURE_DIR/keplets.deb and FIXTURE_DIR/root/.
#
# usage: tests/package/package_build.sh BUILD_DIR FIXTURE_DIR
#   The package is made from $KEPLETS_RELEASE_DIR when it is set, else from
#   BUILD_DIR. Exit status 77 (skipped) without cpack or dpkg-deb.
set -euo pipefail
build=${KEPLETS_RELEASE_DIR:-$1}
fixture=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "package_build: SKIPPED: $tool is not installed (packages cmake, dpkg-dev)" >&2
    exit 77
  }
done
[ -f "$build/CPackConfig.cmake" ] || {
  echo "package_build: no CPack configuration in $build" >&2
  exit 1
}
rm -rf "$fixture"
mkdir -p "$fixture"
if ! cpack --config "$build/CPackConfig.cmake" -B "$fixture/cpack" >"$fixture/cpack.log" 2>&1; then
  cat "$fixture/cpack.log" >&2
  exit 1
fi
debs=("$fixture"/cpack/keplets_*.deb)
[ -f "${debs[0]}" ] || {
  echo "package_build: cpack made no keplets_*.deb" >&2
  exit 1
}
mv "${debs[0]}" "$fixture/keplets.deb"
rm -rf "$fixture/cpack"
dpkg-deb -x "$fixture/keplets.deb" "$fixture/root"
echo "package_build: $(dpkg-deb -f "$fixture/keplets.deb" Package Version Depends | tr '\n' ' ')"
