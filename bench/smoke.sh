#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Smoke check of the benchmark for CI: a full run over the 100-provider tree,
# three times, with the input floor beside it, and the installed cache
# compared byte for byte (by SHA-256) with bench/expected_cache_sha256.txt.
# Builds nothing: give it a build directory that holds offerscan.
#   usage: bench/smoke.sh BUILD_DIR
set -euo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
offerscan="$1/offerscan"
if [[ ! -x "$offerscan" ]]; then
  echo "smoke.sh: no offerscan in $1 (build it first)" >&2
  exit 2
fi
exec python3 "$here/run_bench.py" "$offerscan" --sizes 100 --runs 3 --strict
