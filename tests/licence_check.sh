#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file states its licence in one of its first three lines.
# Usage: tests/licence_check.sh SOURCE_DIR
set -eu
cd "${1:?usage: licence_check.sh SOURCE_DIR}"
missing=$(
  find . \( -path './build*' -o -path './.git' -o -path './fuzz/corpus' -o -path './examples/Services' \) -prune -o \
    -type f \( -name '*.cc' -o -name '*.h' -o -name '*.c' -o -name '*.py' -o -name '*.sh' -o -name '*.cmake' \
    -o -name 'CMakeLists.txt' -o -name '*.in' -o -name '*.map' -o -name '*.[13]' -o -name '*.dict' \
    -o -path './dist/completions/*' -o -path './.ci/run' \) -print |
  while read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
  done
)
if [ -n "$missing" ]; then
  echo "no SPDX-License-Identifier line in:"
  echo "$missing"
  exit 1
fi
