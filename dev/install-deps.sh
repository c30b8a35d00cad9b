#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the desktop need,
# skipping those already present. With "web", those of the web page build
# and its test instead: the WebAssembly compiler, Chromium, Node and npm.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev
  libpng-dev libgif-dev
  libsdl2-dev
  console-data
  # bench/compare_languages.sh sets the interpreter against these (LuaJIT
  # with its JIT off).
  tcl lua5.4 luajit
  imagemagick qrencode zbar-tools
  xvfb xdotool libxtst-dev
  # ./package.sh and the package tests: dpkg-shlibdeps finds the libraries the
  # programs link, the rest are the checkers the package is held to.
  dpkg-dev lintian desktop-file-utils appstream mandoc
)
if [ "${1:-}" = web ]; then
  packages=(emscripten chromium zbar-tools)
  # Node may come from elsewhere than Debian; only a missing one is installed.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
