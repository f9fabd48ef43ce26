#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian packages from a finished build and checks them: each
# package holds what `cmake --install` installs for its component, the
# runtime package holds the programs, manual pages, user units, completions
# and copyright, and the programs unpacked with dpkg-deb -x run and report
# the package's version. lintian, where installed, finds no error.
#   tests/package_check.sh BUILD_DIR   (configured with -DCMAKE_INSTALL_PREFIX=/usr)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_check: $*" >&2; exit 1; }

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
runtime=$(ls "$build"/offerscan_*.deb)
echo "made: $(cd "$build" && ls ./*.deb | tr '\n' ' ')"

# Each package against its component's install, file for file: the manual
# pages compressed in the package, which adds its changelog and copyright.
for deb in "$build"/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  case "$name" in
    offerscan) component=runtime ;;
    offerscan-dev) component=development ;;
    *) fail "unexpected package $name" ;;
  esac
  DESTDIR="$work/install-$component" cmake --install "$build" --component "$component" >/dev/null
  (cd "$work/install-$component" && find . -type f -o -type l | sed -E 's|(/share/man/man[^/]*/[^/]+)$|\1.gz|' \
     | sed -E 's|\.gz\.gz$|.gz|'
   printf '%s\n' "./usr/share/doc/$name/changelog.gz" "./usr/share/doc/$name/copyright") | sort -u >"$work/want-$name"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/got-$name"
  diff -u "$work/want-$name" "$work/got-$name" || fail "$name does not hold what the install of $component holds"
done

for path in ./usr/bin/offerscan ./usr/bin/offerscan-inspect \
            ./usr/share/man/man1/offerscan.1.gz ./usr/share/man/man1/offerscan-inspect.1.gz \
            ./usr/lib/systemd/user/offerscan.path ./usr/lib/systemd/user/offerscan.service \
            ./usr/share/bash-completion/completions/offerscan ./usr/share/bash-completion/completions/offerscan-inspect \
            ./usr/share/doc/offerscan/copyright; do
  grep -qxF "$path" "$work/got-offerscan" || fail "the runtime package lacks $path"
done
dpkg-deb -f "$runtime" Depends | grep -q 'libc6' || fail "no dependencies computed: $(dpkg-deb -f "$runtime" Depends)"

root=$work/root
for deb in "$build"/*.deb; do dpkg-deb -x "$deb" "$root"; done
version=$(dpkg-deb -f "$runtime" Version)
[[ "$("$root/usr/bin/offerscan" --version)" == "offerscan $version" ]] || fail "offerscan --version is not $version"
[[ "$("$root/usr/bin/offerscan-inspect" --version)" == "offerscan-inspect $version "* ]] ||
  fail "offerscan-inspect --version is not $version"
zcat "$root/usr/share/man/man1/offerscan.1.gz" | grep -m1 "^\.TH" | grep -qF "\"offerscan $version\"" ||
  fail "offerscan(1) does not carry version $version"

mkdir -p "$work/home"
HOME=$work/home TARN_ROOT=$work/none "$root/usr/bin/offerscan" -d "$(dirname "$0")/../examples/Services" >"$work/out" ||
  fail "the unpacked offerscan -d failed"
grep -q '^Number of entries: 3$' "$work/out" || fail "the unpacked offerscan -d found no services: $(cat "$work/out")"
"$root/usr/bin/offerscan-inspect" --help >/dev/null || fail "the unpacked offerscan-inspect --help failed"
grep -qF "ExecStart=/usr/bin/offerscan" "$root/usr/lib/systemd/user/offerscan.service" ||
  fail "the service does not run the installed program"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$build"/*.deb >"$work/lintian" 2>&1 || true
  cat "$work/lintian"
  if grep -q '^E:' "$work/lintian"; then fail "lintian found errors"; fi
fi
echo "package_check: ok ($version)"
