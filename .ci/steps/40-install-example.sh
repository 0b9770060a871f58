#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs trelm the way a user would and consumes it from outside the source tree:
#
#   1. builds Release and Debug in temporary directories and installs both into one temporary
#      prefix, then moves the prefix elsewhere (everything installed must be relocatable) and
#      checks its layout: header, SONAME links, both libraries, trbench/trbenchd, the package
#      config, both pkg-config files, the man page and the reference manual's HTML pages;
#   2. builds examples/ against the moved prefix with find_package (Release and Debug: each must
#      link its own library) and with pkg-config (trelm and trelmd), runs every build and compares
#      its output with examples/expected_output.txt; the same for the C++ example employees.cpp
#      (examples/employees_expected.txt);
#   3. runs the installed trbench (it must find its library without LD_LIBRARY_PATH);
#   4. renders the man page with man -l, with groff's warnings treated as errors;
#   5. builds the Debian package with cpack from a build configured for /usr, checks its contents
#      (multiarch library directory, compressed man page, copyright, changelog, the reference
#      manual's HTML pages), its control fields
#      and the agreement of its version with trelm.h, runs lintian on it (errors and warnings fail;
#      the package's overrides carry their reasons), and builds the example against the unpacked
#      package with pkg-config;
#   6. runs doxygen over trelm.h and trelm.hpp (docs/Doxyfile): any warning (an undocumented item) fails.
# Nothing is written to the source tree or the system; every run starts from fresh directories.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"

# shellcheck source=.ci/lib.sh
. "$src/.ci/lib.sh"
need_packages man:man-db tbl:groff-base pkg-config:pkg-config dpkg-shlibdeps:dpkg-dev file:file \
  readelf:binutils make:make doxygen:doxygen lintian:lintian gzip:gzip

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc 2>/dev/null || echo 2)"
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- 1. build, install both configurations, relocate ---------------------------------------------
staging="$work/staging"
for config in Release Debug; do
  echo "-- building and installing $config"
  cmake -S "$src" -B "$work/build-$config" -DCMAKE_BUILD_TYPE="$config" \
        -DTRELM_BUILD_TESTS=OFF -DTRELM_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$staging" >/dev/null
  cmake --build "$work/build-$config" -j "$jobs" >/dev/null
  cmake --install "$work/build-$config" >/dev/null
done
prefix="$work/moved/prefix"
mkdir -p "$work/moved"
mv "$staging" "$prefix"

echo "-- checking the installed tree"
expect_file() { [ -e "$prefix/$1" ] || fail "not installed: $1"; }
for f in include/trelm.h \
         lib/libtrelm.so lib/libtrelm.so.1 lib/libtrelmd.so lib/libtrelmd.so.1 \
         lib/cmake/trelm/trelmConfig.cmake lib/cmake/trelm/trelmConfigVersion.cmake \
         lib/cmake/trelm/trelmTargets.cmake lib/cmake/trelm/trelmTargets-release.cmake \
         lib/cmake/trelm/trelmTargets-debug.cmake \
         lib/pkgconfig/trelm.pc lib/pkgconfig/trelmd.pc share/man/man1/trbench.1 \
         share/doc/trelm/html/index.html; do
  expect_file "$f"
done
[ -L "$prefix/lib/libtrelm.so" ] && [ -L "$prefix/lib/libtrelm.so.1" ] || fail "libtrelm.so links"
readelf -d "$prefix/lib/libtrelm.so" | grep -q 'SONAME.*\[libtrelm\.so\.1\]' || fail "SONAME"
readelf -d "$prefix/lib/libtrelmd.so" | grep -q 'SONAME.*\[libtrelmd\.so\.1\]' || fail "debug SONAME"
cmp -s "$src/lib/include/trelm.h" "$prefix/include/trelm.h" || fail "installed header differs"
have_trbench=0
if [ -f "$src/util/CMakeLists.txt" ]; then
  have_trbench=1
  expect_file bin/trbench
  expect_file bin/trbenchd
  readelf -d "$prefix/bin/trbench" | grep -q 'NEEDED.*\[libtrelm\.so\.1\]' || fail "trbench links"
  readelf -d "$prefix/bin/trbenchd" | grep -q 'NEEDED.*\[libtrelmd\.so\.1\]' || fail "trbenchd links"
fi

# --- 2. the example, four ways --------------------------------------------------------------------
expected="$src/examples/expected_output.txt"
run_example() { # <label> <binary> <library it must need>
  readelf -d "$2" | grep -q "NEEDED.*\[$3\]" || fail "$1: does not link $3"
  "$2" > "$work/$1.out" || fail "$1: the example's own checks failed (output in $work/$1.out)"
  diff -u "$expected" "$work/$1.out" || fail "$1: output differs from expected_output.txt"
  echo "-- $1: output as expected ($3)"
}
for config in Release Debug; do
  cmake -S "$src/examples" -B "$work/example-$config" -DCMAKE_BUILD_TYPE="$config" \
        -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/example-$config" >/dev/null
done
run_example cmake-release "$work/example-Release/phonebook" libtrelm.so.1
run_example cmake-debug "$work/example-Debug/phonebook" libtrelmd.so.1
for pkg in trelm trelmd; do
  mkdir -p "$work/pc-$pkg"
  PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pc-$pkg" -f "$src/examples/Makefile" \
       PKG="$pkg" phonebook
done
run_example pkg-config-trelm "$work/pc-trelm/phonebook" libtrelm.so.1
run_example pkg-config-trelmd "$work/pc-trelmd/phonebook" libtrelmd.so.1

# --- 2b. the C++ interface: trelm.hpp installed beside trelm.h, the C++ example -------------------
cmp -s "$src/lib/include/trelm.hpp" "$prefix/include/trelm.hpp" || fail "trelm.hpp not installed"
cpp_expected="$src/examples/employees_expected.txt"
run_cpp_example() { # <label> <binary>
  "$2" > "$work/$1.out" || fail "$1: the C++ example's own checks failed"
  diff -u "$cpp_expected" "$work/$1.out" || fail "$1: output differs from employees_expected.txt"
  echo "-- $1: output as expected"
}
run_cpp_example cmake-release-cpp "$work/example-Release/employees"
run_cpp_example cmake-debug-cpp "$work/example-Debug/employees"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pc-trelm" -f "$src/examples/Makefile" \
     PKG=trelm employees
run_cpp_example pkg-config-cpp "$work/pc-trelm/employees"

# --- 3. the installed program ----------------------------------------------------------------------
if [ "$have_trbench" -eq 1 ]; then
  for prog in trbench trbenchd; do
    status=0
    env -u LD_LIBRARY_PATH "$prefix/bin/$prog" --help 2> "$work/usage.txt" || status=$?
    [ "$status" -eq 1 ] || fail "$prog --help exited with $status"
    grep -qF "Usage : $prefix/bin/$prog [ --help | --version [-v] | --batch_run <batch_file_name>]" \
      "$work/usage.txt" || fail "$prog --help: usage text"
    printf 'DS_Open\nIndex_Tree_Open 0-0\nDS_Value_Add 1-100 0\nDS_Value_Print\nDS_Close\nQuit\n' \
      > "$work/smoke.bat"
    (cd "$work" && env -u LD_LIBRARY_PATH "$prefix/bin/$prog" --batch_run smoke.bat) \
      > "$work/smoke.out" < /dev/null || fail "$prog --batch_run"
    [ "$(grep -c '^Id=' "$work/smoke.out")" -eq 100 ] || fail "$prog: 100 values printed"
    echo "-- installed $prog runs"
  done
fi

# --- 4. the man page ------------------------------------------------------------------------------
LC_ALL=C.UTF-8 MANWIDTH=80 man -P cat --warnings=all -l "$prefix/share/man/man1/trbench.1" \
  > "$work/man.txt" 2> "$work/man.err" || fail "man -l"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man page warnings"; }
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "THE MENU" "CHOICE LINES" COMMANDS \
               "BATCH FILES" "EXIT STATUS"; do
  grep -q "^$heading" "$work/man.txt" || fail "man page section $heading"
done
grep -qF 'Usage : trbench [ --help | --version [-v] | --batch_run <batch_file_name>]' "$work/man.txt" \
  || fail "man page usage text"
echo "-- man page renders ($(wc -l < "$work/man.txt") lines)"

# --- 5. the Debian package ------------------------------------------------------------------------
# Packaged from its own build for the distribution's prefix, which lays the tree out as Debian does.
echo "-- building the Debian package"
cmake -S "$src" -B "$work/build-deb" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTRELM_BUILD_TESTS=OFF -DTRELM_BUILD_BENCH=OFF >/dev/null
cmake --build "$work/build-deb" -j "$jobs" >/dev/null
(cd "$work/build-deb" && cpack -G DEB > "$work/cpack.txt" 2>&1) \
  || { cat "$work/cpack.txt" >&2; fail "cpack -G DEB"; }
if (cd "$work/build-Release" && cpack -G DEB >"$work/cpack-refused.txt" 2>&1); then
  fail "cpack -G DEB packaged a build without the Debian layout"
fi
deb="$(ls "$work"/build-deb/trelm_*.deb)"
version="$(sed -n 's/^#define TRELM_VERSION_STRING "\([^"]*\)".*/\1/p' "$src/lib/include/trelm.h")"
[ -n "$version" ] || fail "trelm.h: no TRELM_VERSION_STRING"
dpkg-deb --info "$deb" > "$work/deb-info.txt"
grep -q '^ Package: trelm$' "$work/deb-info.txt" || fail "package name"
grep -qxF " Version: $version-1" "$work/deb-info.txt" || fail "package version is not $version-1"
grep -q '^ Depends: .*libc6' "$work/deb-info.txt" || fail "computed dependencies"
grep -q '^ Section: libdevel$' "$work/deb-info.txt" || fail "section"
grep -q '^ Priority: optional$' "$work/deb-info.txt" || fail "priority"
dpkg-deb --contents "$deb" | awk '{print $6}' > "$work/deb-files.txt"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
libdir="./usr/lib/$multiarch"
for f in ./usr/include/trelm.h "$libdir/libtrelm.so.$version" "$libdir/libtrelm.so" \
         "$libdir/libtrelm.so.1" "$libdir/cmake/trelm/trelmConfig.cmake" \
         "$libdir/pkgconfig/trelm.pc" ./usr/share/man/man1/trbench.1.gz \
         ./usr/share/doc/trelm/copyright ./usr/share/doc/trelm/changelog.Debian.gz \
         ./usr/share/doc/trelm/html/index.html ./usr/share/doc/trelm/html/trelm_8h.html \
         ./usr/share/lintian/overrides/trelm; do
  grep -qxF "$f" "$work/deb-files.txt" || fail "not in the package: $f"
done
! grep -q '^\./usr/lib/[^/]*\.so' "$work/deb-files.txt" || fail "a library outside $libdir"
! grep -q '^\./usr/share/man/.*\.1$' "$work/deb-files.txt" || fail "an uncompressed man page"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -qx 'activate-noawait ldconfig' \
  || fail "no ldconfig trigger"
dpkg-deb -x "$deb" "$work/unpacked"
cmp -s "$src/lib/include/trelm.h" "$work/unpacked/usr/include/trelm.h" || fail "packaged header"
gzip -dc "$work/unpacked/usr/share/man/man1/trbench.1.gz" | cmp -s - "$src/docs/trbench.1" \
  || fail "packaged man page differs from docs/trbench.1"
readelf -d "$work/unpacked/$libdir/libtrelm.so.$version" \
  | grep -q 'SONAME.*\[libtrelm\.so\.1\]' || fail "packaged SONAME"
if [ "$have_trbench" -eq 1 ]; then
  grep -qxF ./usr/bin/trbench "$work/deb-files.txt" || fail "not in the package: ./usr/bin/trbench"
  ! readelf -d "$work/unpacked/usr/bin/trbench" | grep -q 'RPATH\|RUNPATH' \
    || fail "packaged trbench has a run path"
fi
for f in "$work/unpacked/$libdir/libtrelm.so.$version" "$work/unpacked/usr/bin/"*; do
  [ -e "$f" ] || continue
  file -b "$f" | grep -q ', stripped' || fail "not stripped: ${f#"$work/unpacked"}"
done
# Errors and warnings fail; every override in the package says why it is there.
lintian --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 \
  || { cat "$work/lintian.txt" >&2; fail "lintian"; }
grep -v 'running with root privileges' "$work/lintian.txt" >&2 || true
overrides="$(grep -c '^trelm: ' "$work/unpacked/usr/share/lintian/overrides/trelm")"
echo "-- lintian: clean ($overrides overrides, each with its reason)"
mkdir -p "$work/pc-deb"
PKG_CONFIG_PATH="$work/unpacked/$libdir/pkgconfig" make -s -C "$work/pc-deb" \
     -f "$src/examples/Makefile" phonebook
run_example deb-pkg-config "$work/pc-deb/phonebook" libtrelm.so.1
cmake -S "$src/examples" -B "$work/example-deb" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$work/unpacked/usr" >/dev/null
cmake --build "$work/example-deb" >/dev/null
run_example deb-cmake "$work/example-deb/phonebook" libtrelm.so.1
grep -qF "$work/unpacked/usr/lib/$multiarch/libtrelm.so.$version" \
  "$work/example-deb/CMakeFiles/phonebook.dir/link.txt" \
  || fail "deb-cmake: not linked against the unpacked package's library"
echo "-- $(basename "$deb"): $(wc -l < "$work/deb-files.txt") entries"

# --- 6. the header's reference manual ------------------------------------------------------------
(cd "$src" && { cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = $work/doxygen"; } | doxygen - ) \
  > "$work/doxygen.log" 2>&1 || { cat "$work/doxygen.log" >&2; fail "doxygen"; }
if [ -s "$work/doxygen.log" ]; then
  cat "$work/doxygen.log" >&2
  fail "trelm.h: undocumented or badly documented items"
fi
[ -s "$work/doxygen/html/trelm_8h.html" ] || fail "doxygen wrote no page for trelm.h"
echo "-- trelm.h: every item documented ($(grep -c 'class="memitem' "$work/doxygen/html/trelm_8h.html") items)"
echo "== install, package and example: passed"
