#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the distribution packages that building and testing offerscan
# need, skipping those already there. Run as root on Debian.
set -euo pipefail

packages=(
  build-essential cmake ninja-build binutils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev llvm
  python3 time nlohmann-json3-dev valgrind
  dpkg-dev pkg-config mandoc lintian bash-completion systemd zsh fish abigail-tools
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
