#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds offerscan with warnings as errors and runs the whole test suite,
# each variant in a build directory of its own (build/ is the one of the
# README's first command, without the tests and with warnings as warnings).
#   scripts/run-tests.sh                 plain build in build-tests/
#   scripts/run-tests.sh --sanitize      AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   scripts/run-tests.sh --debian-flags  Release with Debian's build flags (dpkg-buildflags) in build-debian/
#   scripts/run-tests.sh --clang         clang in build-clang/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-tests
build_type=RelWithDebInfo
options=(-DOFFERSCAN_WERROR=ON -DOFFERSCAN_TESTS=ON)
case "${1:-}" in
  "")
    options+=(-DOFFERSCAN_PROFILE=ON)
    ;;
  --sanitize)
    build_dir=build-asan
    options+=(-DOFFERSCAN_SANITIZE=ON -DOFFERSCAN_PROFILE=OFF)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --debian-flags)
    # As a Debian package build compiles it: hardening flags, -O2 then -O3.
    # The gprof program is left out: a package does not ship it.
    build_dir=build-debian
    build_type=Release
    options+=(-DOFFERSCAN_PROFILE=OFF -DCMAKE_INSTALL_PREFIX=/usr)
    export CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    export CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
    export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
    ;;
  --clang)
    build_dir=build-clang
    options+=(-DOFFERSCAN_PROFILE=OFF)
    export CC=clang CXX=clang++
    ;;
  *)
    echo "usage: scripts/run-tests.sh [--sanitize | --debian-flags | --clang]" >&2
    exit 2
    ;;
esac

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
