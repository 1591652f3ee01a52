#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvane needs.
# Idempotent: a machine that already has them all is left as it is.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev locales strace
  # back end libraries
  nlohmann-json3-dev libssl-dev libicu-dev libhyperscan-dev
  libcurl4-openssl-dev ca-certificates libarchive-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev
  # window, web view and the embedded page
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nodejs
  # the page's fonts: text, colour emoji, and the symbols neither has (such as ⓘ)
  fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  # end-to-end tests of the real window, fixtures
  xvfb xauth webkit2gtk-driver libx11-dev libxtst-dev python3 python3-onnx python3-numpy openssl
  # the desktop files: icons drawn at build time, their validators in the tests
  python3-pil desktop-file-utils appstream
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node.js may come with its own npm (as the machines here have it); Debian's is needed otherwise.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
