#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long run of the hostile-tree test: builds random provider trees for SECONDS
# and runs the AddressSanitizer + UndefinedBehaviorSanitizer build of
# offerscan on each (see tests/hostile_trees_test.cc for what is checked).
# Prints the number of trees; exits non-zero on any finding, naming the seed
# that reproduces it.
#
# Usage: tests/hostile_trees.sh SECONDS [BUILD_DIR] [FIRST_SEED]
#   BUILD_DIR defaults to build-asan (configured with OFFERSCAN_SANITIZE=ON);
#   FIRST_SEED defaults to one taken from the clock, so that runs differ.
set -euo pipefail

seconds=${1:?usage: tests/hostile_trees.sh SECONDS [BUILD_DIR] [FIRST_SEED]}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${2:-$root/build-asan}
seed=${3:-$(date +%s)000}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOFFERSCAN_SANITIZE=ON -DOFFERSCAN_PROFILE=OFF -DOFFERSCAN_TESTS=ON >/dev/null
ninja -C "$build" -j2 offerscan offerscan-inspect offerscan_tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== hostile trees for ${seconds}s from seed $seed"
start=$(date +%s)
OFFERSCAN_HOSTILE_SECONDS=$seconds OFFERSCAN_HOSTILE_SEED=$seed \
  "$build/tests/offerscan_tests" --gtest_filter='HostileTrees.*' --gtest_brief=1
echo "hostile trees: $(( ($(date +%s) - start) / 60 )) minutes, clean"
