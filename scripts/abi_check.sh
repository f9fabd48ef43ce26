#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the built liboffercache with the ABI recorded in abi/ (see
# abi/README.md): against every recorded release of its major version
# nothing may be changed or removed (added functions are fine); against the
# record of its own version nothing may differ at all, so that an addition
# comes with a new minor version, its record and its symbols. Also: the
# symbols file lists exactly what the library exports, none of it from a
# version above the library's. Needs a build with debug information.
#   scripts/abi_check.sh BUILD_DIR      (exit 77: no debug information)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
fail() { echo "abi_check: $*" >&2; exit 1; }

# The library the link names: an older one may still lie beside it.
[[ -e "$build/liboffercache.so" ]] || fail "no liboffercache.so in $build"
library=$(readlink -f "$build/liboffercache.so")
[[ "$library" == */liboffercache.so.*.* ]] || fail "liboffercache.so leads to $library"
version=${library##*.so.}
major=${version%%.*}
# grep reads the whole listing: one that stopped at the first match could
# leave readelf writing into a closed pipe, which pipefail reports as no
# debug information, at random.
readelf -S "$library" | grep -c '\.debug_info' >/dev/null || { echo "abi_check: $library has no debug information"; exit 77; }
dump_options=(--no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash --exported-interfaces-only)
abidw "${dump_options[@]}" "$library" >"$build/liboffercache-$version.abi"

# The handles' layout is the library's own (abi/opaque-types.suppr).
diff_options=(--suppressions "$root/abi/opaque-types.suppr")

# Against every record: nothing changed or removed (abidiff leaves added
# functions out); against the record of this version: no addition either.
status=0
found_own=no
for record in "$root"/abi/liboffercache-"$major".*.abi; do
  [[ -e "$record" ]] || fail "no recorded ABI of liboffercache $major.x in abi/"
  recorded=$(basename "$record" .abi)
  recorded=${recorded#liboffercache-}
  if ! abidiff --no-added-syms "${diff_options[@]}" "$record" "$build/liboffercache-$version.abi"; then
    echo "abi_check: a change that breaks programs built against $recorded (abi/$(basename "$record"))"
    status=1
  elif [[ "$recorded" == "$version" ]] && ! abidiff "${diff_options[@]}" "$record" "$build/liboffercache-$version.abi"; then
    echo "abi_check: an addition to the ABI recorded for $version: it needs a new minor version, its record"
    echo "  and its symbols (abi/README.md)"
    status=1
  fi
  [[ "$recorded" != "$version" ]] || found_own=yes
done
[[ $found_own == yes ]] || {
  echo "abi_check: no record of version $version: see abi/README.md"
  status=1
}

# The symbols file against the exported symbols.
symbols=$root/dist/debian/liboffercache$major.symbols
readelf --dyn-syms -W "$library" | awk '$5 == "GLOBAL" && $7 != "UND" {sub("@@", "@", $8); print ($8 ~ /@/ ? $8 : $8 "@" $8)}' |
  sort >"$build/liboffercache-exported.txt"
sed -n 's/^ \([^ ]*\) .*/\1/p' "$symbols" | sort >"$build/liboffercache-listed.txt"
diff -u "$build/liboffercache-listed.txt" "$build/liboffercache-exported.txt" || {
  echo "abi_check: $(basename "$symbols") does not list what the library exports"
  status=1
}
while read -r symbol since; do
  if [[ "$(printf '%s\n%s\n' "$since" "$version" | sort -V | tail -n1)" != "$version" ]]; then
    echo "abi_check: $symbol is listed from $since, after $version"
    status=1
  fi
done < <(sed -n 's/^ \([^ ]*\) \([^ ]*\)$/\1 \2/p' "$symbols")
[[ $status == 0 ]] && echo "abi_check: liboffercache $version as recorded"
exit $status
