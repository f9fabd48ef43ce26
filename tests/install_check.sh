#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a DESTDIR and uses liboffercache from outside, as
# another program would: a C program built with only the flags of
# "pkg-config --cflags --libs offercache", and a CMake project that finds
# the package (shared and static), each run on a cache made from
# examples/Services. Also checks what each install component holds, and
# an install with another prefix than the configured one.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR [EXTRA_CFLAGS]
set -eu
build=$1
source=$2
extra=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_check: $*" >&2; exit 1; }

DESTDIR=$work/root cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
so=$(find "$work/root" -name liboffercache.so.1 -type l)
[ -n "$so" ] || fail "no liboffercache.so.1 installed"
libdir=$(dirname "$so")
for file in "$libdir/liboffercache.so" "$libdir/liboffercache.a" "$libdir/pkgconfig/offercache.pc" \
            "$libdir/cmake/offercache/offercacheConfig.cmake" "$work/root$prefix/include/offercache.h" \
            "$work/root$prefix/share/man/man3/offercache.3"; do
  [ -e "$file" ] || fail "not installed: $file"
done
soname=$(readelf -d "$so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ "$soname" = liboffercache.so.1 ] || fail "soname is '$soname'"
# The 1.0 calls keep their version node; the calls 1.1 added have their own.
exported=$(objdump -T "$so" | awk '$NF ~ /^offercache_/ {print $(NF-1) "@" $NF}' | sort | tr '\n' ' ')
want="OFFERCACHE_1.1@offercache_format_version OFFERCACHE_1.1@offercache_open_status \
OFFERCACHE_1.1@offercache_user_languages OFFERCACHE_1.1@offercache_version OFFERCACHE_1.1@offercache_watch_close \
OFFERCACHE_1.1@offercache_watch_drain OFFERCACHE_1.1@offercache_watch_fd OFFERCACHE_1.1@offercache_watch_open \
OFFERCACHE_1@offercache_close OFFERCACHE_1@offercache_entry_count OFFERCACHE_1@offercache_filters \
OFFERCACHE_1@offercache_get_entry OFFERCACHE_1@offercache_is_stale OFFERCACHE_1@offercache_key \
OFFERCACHE_1@offercache_open OFFERCACHE_1@offercache_path OFFERCACHE_1@offercache_print_filters \
OFFERCACHE_1@offercache_return_type OFFERCACHE_1@offercache_send_type OFFERCACHE_1@offercache_services \
OFFERCACHE_1@offercache_spell_checkers OFFERCACHE_1@offercache_title "
[ "$exported" = "$want" ] || fail "exported symbols: $exported"
others=$(objdump -T "$so" | awk '$4 == ".text" && $NF !~ /^offercache_/' | head -3)
[ -z "$others" ] || fail "exports more than its calls: $others"

# The components the packages are made of: runtime (the programs), library
# (the shared library alone), development.
files_of() {
  DESTDIR=$work/$1 cmake --install "$build" --component "$1" >/dev/null
  (cd "$work/$1" && find . -type f -o -type l | sed 's|.*/||' | sort | tr '\n' ' ')
}
runtime=$(files_of runtime)
case " $runtime" in
  *liboffercache* | *" offercache.h "*) fail "runtime component holds library files: $runtime" ;;
esac
library=$(files_of library)
[ "$library" = "liboffercache.so.1 liboffercache.so.1.1 " ] || fail "library component holds: $library"
development=$(files_of development)
case "$development" in
  *liboffercache.so.1*) fail "development component holds the runtime library: $development" ;;
esac
for file in liboffercache.so liboffercache.a offercache.h offercache.pc offercache.3 offercacheConfig.cmake \
            offercacheConfigVersion.cmake offercacheTargets.cmake; do
  case " $development" in
    *" $file "*) ;;
    *) fail "development component lacks $file: $development" ;;
  esac
done

# Installed with another prefix than the configured one: every file lands
# under that prefix, the service runs the program installed there, each
# completion is where its shell looks under a prefix other than /usr.
other=$work/other/prefix
DESTDIR=$work/moved cmake --install "$build" --prefix "$other" >/dev/null
outside=$(cd "$work/moved" && find . ! -type d | grep -v "^\.$other/" || true)
[ -z "$outside" ] || fail "installed outside the prefix $other: $outside"
for file in lib/systemd/user/offerscan.path lib/systemd/user/offerscan.service \
            share/bash-completion/completions/offerscan share/zsh/site-functions/_offerscan \
            share/fish/vendor_completions.d/offerscan.fish; do
  [ -f "$work/moved$other/$file" ] || fail "not installed under the prefix: $file"
done
grep -qx "ExecStart=$other/bin/offerscan" "$work/moved$other/lib/systemd/user/offerscan.service" ||
  fail "the service does not run $other/bin/offerscan"

mkdir -p "$work/home"
HOME=$work/home TARN_ROOT=/nonexistent "$build/offerscan" "$source/examples/Services" >/dev/null
expected=$(printf 'Compter les mots\tCtrl-W\nCount Lines\tCtrl-L')

cp "$source/examples/services_menu.c" "$work/outside.c"
# offercache.pc finds its prefix from where it lies: its paths lead into
# the DESTDIR tree, though the build was configured for another prefix.
flags=$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_PATH= pkg-config --cflags --libs offercache)
case "$flags" in
  "-I$work/root"*" -L$work/root"*) ;;
  *) fail "offercache.pc does not follow the install: $flags" ;;
esac
# shellcheck disable=SC2086
cc $extra -o "$work/outside" "$work/outside.c" $flags
# The example titles its menu in the languages of the user's locale.
run_menu() {
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=fr_FR.UTF-8 HOME="$work/home" LD_LIBRARY_PATH="$libdir" "$@"
}
out=$(run_menu "$work/outside")
[ "$out" = "$expected" ] || fail "pkg-config program printed: $out"

mkdir -p "$work/project"
# A project in C alone: the static target brings the C++ runtime with it.
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(outside C)
find_package(offercache 1.1 REQUIRED)
add_executable(shared_menu ../outside.c)
target_link_libraries(shared_menu PRIVATE offercache::offercache)
add_executable(static_menu ../outside.c)
target_link_libraries(static_menu PRIVATE offercache::offercache_static)
CMAKE
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_PREFIX_PATH="$work/root$prefix" \
  -DCMAKE_C_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" >/dev/null
cmake --build "$work/project/build" >/dev/null
for program in shared_menu static_menu; do
  out=$(run_menu "$work/project/build/$program")
  [ "$out" = "$expected" ] || fail "$program printed: $out"
done
if readelf -d "$work/project/build/static_menu" | grep -q liboffercache; then
  fail "static_menu needs the shared library"
fi
echo "install_check: ok"
