#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) and
# runs each for SECONDS, one after another, starting from its seed corpus in
# fuzz/corpus/<target>. New inputs go to BUILD_DIR, never into the repository.
# Exits non-zero when the build fails or any target finds a fault.
#
# Usage: fuzz/run.sh SECONDS [BUILD_DIR]   (BUILD_DIR defaults to build-fuzz;
# FUZZ_TARGETS="a b" runs only those targets)
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${2:-$root/build-fuzz}
read -r -a targets <<<"${FUZZ_TARGETS:-property_list strings_file object_file request_text cache_reader locale_languages}"

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
  -DOFFERSCAN_FUZZ=ON -DOFFERSCAN_TESTS=OFF -DOFFERSCAN_PROFILE=OFF >/dev/null
ninja -C "$build" -j2 "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
  work=$build/fuzz-runs/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$work/artifacts/")
  if [ -f "$root/fuzz/$target.dict" ]; then options+=(-dict="$root/fuzz/$target.dict"); fi
  binary=$build/fuzz/fuzz_$target
  echo "== fuzz_$target for ${seconds}s"
  start=$(date +%s)
  if ! "$binary" "${options[@]}" "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log" 2>&1; then
    echo "fuzz_$target: FINDING (log: $work/log)"
    tail -n 40 "$work/log"
    status=1
  elif [ -n "$(ls -A "$work/artifacts")" ]; then
    echo "fuzz_$target: FINDING in $work/artifacts"
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log" || true
  echo "fuzz_$target: $(( $(date +%s) - start ))s, corpus $(ls "$work/corpus" | wc -l) new inputs"
done
exit $status
