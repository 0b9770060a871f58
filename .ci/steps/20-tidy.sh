#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy with the repository's .clang-tidy over the sources of the library (lib/src), of
# trbench (util) and of the tests (tests, with tests/e2e, tests/fuzz and tests/reliability): every
# translation unit of a compile_commands.json build, the project's own headers with them. Every
# warning is an error: WarningsAsErrors in .clang-tidy makes clang-tidy fail, and a warning in the
# log fails the step as well, so that loosening the configuration alone lets nothing through.
# Installs clang-tidy when the machine lacks it. Writes only to a fresh temporary directory.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# shellcheck source=.ci/lib.sh
. "$src/.ci/lib.sh"
need_packages clang-tidy:clang-tidy run-clang-tidy:clang-tidy cmake:cmake

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Only the compile database is needed: nothing is compiled. The benchmark is not linted.
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DTRELM_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
[ -s "$work/build/compile_commands.json" ] || { echo "FAIL: no compile_commands.json" >&2; exit 1; }

echo "-- $(clang-tidy --version | grep -m1 -i version | sed 's/^ *//') over lib/src, util, tests"
status=0
run-clang-tidy -p "$work/build" -j "$jobs" -quiet "^$src/(lib/src|util|tests)/" \
  >"$work/tidy.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -q -E '(warning|error):' "$work/tidy.log"; then
  grep -E -A3 '(warning|error):' "$work/tidy.log" >&2 || tail -50 "$work/tidy.log" >&2
  echo "FAIL: clang-tidy reported the findings above" >&2
  exit 1
fi
units="$(grep -c "\"file\": \"$src/\(lib/src\|util\|tests\)/" "$work/build/compile_commands.json")"
echo "-- tidy: $units translation units, no finding"
