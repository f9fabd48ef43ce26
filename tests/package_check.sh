#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages that the README's Packaging block made in
# BUILD_DIR (configured with -DCMAKE_INSTALL_PREFIX=/usr): three of them,
# each holding what `cmake --install` installs for its component and
# nothing under /usr/local; the library's shlibs, symbols and trigger; the
# development package's pkg-config file used from an unpacked root; the
# programs unpacked with dpkg-deb -x run and report the package's version;
# the maintainer scripts enable the user unit for every user and take it
# back on removal (in a DPKG_ROOT); lintian finds no error and no warning.
#   tests/package_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_check: $*" >&2; exit 1; }

debs=("$build"/*.deb)
[[ -e "${debs[0]}" ]] || fail "no packages in $build (run the README's Packaging block)"
names=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done | sort | tr '\n' ' ')
[[ "$names" == "liboffercache-dev liboffercache1 offerscan " ]] || fail "packages made: $names"
deb_of() { ls "$build/$1"_*.deb; }
version=$(dpkg-deb -f "$(deb_of offerscan)" Version)
echo "made: $(cd "$build" && ls ./*.deb | tr '\n' ' ')"

# Each package against its component's install, file for file: the manual
# pages compressed in the package, which adds its changelog and copyright.
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  case "$name" in
    offerscan) component=runtime ;;
    liboffercache1) component=library ;;
    liboffercache-dev) component=development ;;
  esac
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$name is not version $version"
  DESTDIR="$work/install-$component" cmake --install "$build" --component "$component" >/dev/null
  (cd "$work/install-$component" && find . -type f -o -type l | sed -E 's|(/share/man/man[^/]*/[^/]+)$|\1.gz|' \
     | sed -E 's|\.gz\.gz$|.gz|'
   printf '%s\n' "./usr/share/doc/$name/changelog.gz" "./usr/share/doc/$name/copyright") | sort -u >"$work/want-$name"
  dpkg-deb -c "$deb" | awk '{print $6}' | sort >"$work/all-$name"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/got-$name"
  diff -u "$work/want-$name" "$work/got-$name" || fail "$name does not hold what the install of $component holds"
  if grep -q '^\./usr/local' "$work/all-$name"; then fail "$name has paths under /usr/local"; fi
done

for path in ./usr/bin/offerscan ./usr/bin/offerscan-inspect \
            ./usr/share/man/man1/offerscan.1.gz ./usr/share/man/man1/offerscan-inspect.1.gz \
            ./usr/lib/systemd/user/offerscan.path ./usr/lib/systemd/user/offerscan.service \
            ./usr/share/bash-completion/completions/offerscan ./usr/share/bash-completion/completions/offerscan-inspect \
            ./usr/share/zsh/vendor-completions/_offerscan ./usr/share/zsh/vendor-completions/_offerscan-inspect \
            ./usr/share/fish/vendor_completions.d/offerscan.fish \
            ./usr/share/fish/vendor_completions.d/offerscan-inspect.fish \
            ./usr/share/doc/offerscan/copyright; do
  grep -qxF "$path" "$work/got-offerscan" || fail "offerscan lacks $path"
done
grep -v '^\./usr/share/doc/' "$work/got-liboffercache1" | sed 's|.*/||' | sort | tr '\n' ' ' >"$work/library-files"
[[ "$(cat "$work/library-files")" == "liboffercache.so.1 liboffercache.so.$version " ]] ||
  fail "liboffercache1 holds more or less than the shared library: $(cat "$work/library-files")"
for file in offercache.h liboffercache.so liboffercache.a offercache.pc offercacheConfig.cmake offercache.3.gz; do
  grep -q "/$file\$" "$work/got-liboffercache-dev" || fail "liboffercache-dev lacks $file"
done

# Dependencies: computed from the binaries; the development package on the
# library of its own version; the library's control files.
dpkg-deb -f "$(deb_of offerscan)" Depends | grep -q 'libc6' ||
  fail "no dependencies computed: $(dpkg-deb -f "$(deb_of offerscan)" Depends)"
dpkg-deb -f "$(deb_of liboffercache1)" Depends | grep -q 'libc6' || fail "liboffercache1 has no computed dependencies"
dpkg-deb -f "$(deb_of liboffercache-dev)" Depends | grep -qF "liboffercache1 (= $version)" ||
  fail "liboffercache-dev does not depend on liboffercache1 (= $version)"
dpkg-deb -e "$(deb_of liboffercache1)" "$work/library-control"
[[ "$(cat "$work/library-control/shlibs")" == "liboffercache 1 liboffercache1 (>= $version)" ]] ||
  fail "shlibs: $(cat "$work/library-control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$work/library-control/triggers" || fail "no ldconfig trigger"
for script in preinst postinst prerm postrm; do
  [[ ! -e "$work/library-control/$script" ]] || fail "liboffercache1 has a $script"
done
# The symbols file lists every symbol the library exports, and no other.
root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
library=$(find "$root/usr/lib" -name 'liboffercache.so.1.*' -type f)
readelf --dyn-syms -W "$library" | awk '$5 == "GLOBAL" && $7 != "UND" {sub("@@", "@", $8); print ($8 ~ /@/ ? $8 : $8 "@" $8)}' |
  sort >"$work/exported"
sed -n 's/^ \([^ ]*\) .*/\1/p' "$work/library-control/symbols" | sort >"$work/listed"
diff -u "$work/listed" "$work/exported" || fail "the symbols file does not list what the library exports"
head -n1 "$work/library-control/symbols" | grep -qx 'liboffercache.so.1 liboffercache1 #MINVER#' ||
  fail "symbols: $(head -n1 "$work/library-control/symbols")"

# The unpacked programs run, with the package's version.
[[ "$("$root/usr/bin/offerscan" --version)" == "offerscan $version" ]] || fail "offerscan --version is not $version"
[[ "$("$root/usr/bin/offerscan-inspect" --version)" == "offerscan-inspect $version "* ]] ||
  fail "offerscan-inspect --version is not $version"
zcat "$root/usr/share/man/man1/offerscan.1.gz" | grep "^\.TH" | grep -qF "\"offerscan $version\"" ||
  fail "offerscan(1) does not carry version $version"
mkdir -p "$work/home"
HOME=$work/home TARN_ROOT=$work/none "$root/usr/bin/offerscan" -d "$source_dir/examples/Services" >"$work/out" ||
  fail "the unpacked offerscan -d failed"
grep -q '^Number of entries: 3$' "$work/out" || fail "the unpacked offerscan -d found no services: $(cat "$work/out")"
"$root/usr/bin/offerscan-inspect" --help >/dev/null || fail "the unpacked offerscan-inspect --help failed"
grep -qF "ExecStart=/usr/bin/offerscan" "$root/usr/lib/systemd/user/offerscan.service" ||
  fail "the service does not run the installed program"

# A C program built with what the unpacked offercache.pc says, run against
# a cache of the example providers.
pcdir=$(dirname "$(find "$root/usr/lib" -name offercache.pc)")
flags=$(PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH= pkg-config --cflags --libs offercache)
[[ "$flags" == *"$root/"* ]] || fail "offercache.pc does not follow the unpacked root: $flags"
# shellcheck disable=SC2086
cc -o "$work/services_menu" "$source_dir/examples/services_menu.c" $flags
HOME=$work/home TARN_ROOT=$work/none "$root/usr/bin/offerscan" "$source_dir/examples/Services" >/dev/null
# The example titles its menu in the languages of the user's locale.
[[ "$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=fr_FR.UTF-8 HOME="$work/home" \
      LD_LIBRARY_PATH="$(dirname "$library")" "$work/services_menu")" == \
   "$(printf 'Compter les mots\tCtrl-W\nCount Lines\tCtrl-L')" ]] || fail "the program built from offercache.pc"

# The maintainer scripts, run as dpkg would on a root of their own: the
# first install enables the path unit for every user, an upgrade keeps an
# administrator's disabling, removal takes the links back. With systemctl
# in that root deb-systemd-helper goes through systemctl --global preset.
dpkg-deb -e "$(deb_of offerscan)" "$work/control"
ln -s /usr/bin/systemctl "$root/usr/bin/systemctl"
link=$root/etc/systemd/user/default.target.wants/offerscan.path
maintscript() {
  local script=$1
  shift
  DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=offerscan DPKG_MAINTSCRIPT_NAME=$script sh -e "$work/control/$script" "$@"
}
maintscript postinst configure
[[ "$(readlink "$link")" == /usr/lib/systemd/user/offerscan.path ]] || fail "the first install did not enable offerscan.path"
maintscript postinst configure "$version"
[[ -L "$link" ]] || fail "an upgrade lost the enabled offerscan.path"
rm "$link"
maintscript postinst configure "$version"
[[ ! -e "$link" && ! -L "$link" ]] || fail "an upgrade enabled offerscan.path again after the administrator disabled it"
ln -s /usr/lib/systemd/user/offerscan.path "$link"
maintscript postrm remove
[[ ! -e "$link" && ! -L "$link" ]] || fail "removal left offerscan.path enabled"
maintscript postrm purge
[[ -z "$(find "$root/etc/systemd" "$root/var/lib/systemd" -type f -o -type l 2>/dev/null)" ]] ||
  fail "purge left: $(find "$root/etc/systemd" "$root/var/lib/systemd" -type f -o -type l)"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 --display-info "${debs[@]}" >"$work/lintian" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian" || true
  if grep -q '^[EW]:' "$work/lintian"; then fail "lintian found errors or warnings"; fi
else
  fail "lintian is not installed"
fi
echo "package_check: ok ($version)"
