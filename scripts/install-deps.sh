#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail
# clang, libclang-rt-dev: the libFuzzer harnesses; dpkg-dev, lintian: building
# and checking the Debian package; man-db, groff-base, mandoc: rendering and
# checking the manual pages; libtelnet-dev: telnet with callers; inetutils-telnet:
# the telnet client one end-to-end test calls the door with.
packages=(cmake ninja-build g++ clang libclang-rt-dev pkg-config libncurses-dev libgtest-dev libvterm-dev libtelnet-dev
          dpkg-dev lintian man-db groff-base mandoc inetutils-telnet)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
