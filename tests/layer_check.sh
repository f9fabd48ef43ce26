#!/bin/sh
# SPDX-License-Identifier: MIT
# The layer check passes on the source tree and catches an include that
# reaches up a layer.
set -eu
checker="$1"
source_dir="$2"
python3 "$checker" "$source_dir"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/entries" "$tree/driver"
printf '#include "driver/run.h"\n' > "$tree/entries/service_entry.cc"
printf '#include "entries/service_entry.h"\n' > "$tree/driver/run.cc"
if python3 "$checker" "$tree" 2> "$tree/errors"; then
  echo "an upward include passed the check" >&2
  exit 1
fi
grep -q 'entries/service_entry.cc: includes driver/, which is not below entries/' "$tree/errors"
