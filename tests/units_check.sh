#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# systemd-analyze verify on the user units, with the service pointed at the
# built program (verify wants the program to exist). Skipped (77) where
# systemd-analyze is not installed.
#   units_check.sh UNIT_DIR OFFERSCAN
set -euo pipefail
units=$1 offerscan=$2
command -v systemd-analyze >/dev/null || { echo "no systemd-analyze"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$units/offerscan.path" "$work/"
sed -E "s|^ExecStart=.*/offerscan\$|ExecStart=$offerscan|" "$units/offerscan.service" > "$work/offerscan.service"
grep -q "^ExecStart=$offerscan\$" "$work/offerscan.service"
mkdir -m 700 "$work/runtime"
# Any word from verify is a fault: it warns about unknown keys and still succeeds.
output=$(cd "$work" && XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user --man=no verify \
  ./offerscan.path ./offerscan.service 2>&1) || { echo "$output"; exit 1; }
if [[ -n "$output" ]]; then
  echo "$output"
  exit 1
fi
