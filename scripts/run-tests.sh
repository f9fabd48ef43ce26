#!/usr/bin/env bash
# Builds offerscan and runs the whole test suite.
#   scripts/run-tests.sh              plain build in build/
#   scripts/run-tests.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
options=()
if [[ "${1:-}" == "--sanitize" ]]; then
  build_dir=build-asan
  options=(-DOFFERSCAN_SANITIZE=ON -DOFFERSCAN_PROFILE=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
