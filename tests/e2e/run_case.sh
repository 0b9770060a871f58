#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_case.sh - runs one end-to-end case of trbench and compares what it printed with the
# expected files.
#
#   run_case.sh PROGRAM CASES_DIR NAME
#
# A case is a set of files in CASES_DIR, all named after the case:
#   NAME.args     the command-line arguments, one per line (may be empty: the interactive mode)
#   NAME.in       the standard input (optional; /dev/null when absent)
#   NAME.out      the expected standard output, masked
#   NAME.err      the expected standard error, masked
#   NAME.status   the expected exit status
# The program runs in CASES_DIR (so batch files name each other by relative paths) under the
# name "trbench" (argv[0], which the usage text prints). Before comparing, the output is masked:
# the times and rates of the time lines become T and R, addresses become 0xADDR (a null address
# printed in full becomes 0xNULL), since neither is the same from run to run.
#
# With TRBENCH_E2E_UPDATE=1 the expected files are written from this run instead; every file so
# written must then be read against what the program is meant to print before it is committed.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM CASES_DIR NAME" >&2
  exit 2
fi
program=$1
cases=$2
name=$3
cd "$cases" || exit 2
[ -f "$name.args" ] || { echo "missing $cases/$name.args" >&2; exit 2; }

args=()
while IFS= read -r arg || [ -n "$arg" ]; do
  args+=("$arg")
done < "$name.args"
input=/dev/null
[ -f "$name.in" ] && input=$name.in

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(exec -a trbench "$program" "${args[@]+"${args[@]}"}") < "$input" > "$work/out" 2> "$work/err"
status=$?

mask() {
  sed -E \
    -e 's/Completed in \([^)]*\) second/Completed in (T) second/' \
    -e 's/, \([^()]*\) per second !/, (R) per second !/' \
    -e 's/0x0{16}([^0-9A-Fa-f]|$)/0xNULL\1/g' \
    -e 's/0x[0-9A-Fa-f]{6,}/0xADDR/g' \
    "$1"
}
mask "$work/out" > "$work/out.masked"
mask "$work/err" > "$work/err.masked"

if [ "${TRBENCH_E2E_UPDATE:-0}" = 1 ]; then
  cp "$work/out.masked" "$name.out"
  cp "$work/err.masked" "$name.err"
  echo "$status" > "$name.status"
  echo "updated $name (status $status)"
  exit 0
fi

failed=0
if ! diff -u "$name.out" "$work/out.masked"; then
  echo "FAIL $name: standard output differs (expected $name.out, got the + lines)"
  failed=1
fi
if ! diff -u "$name.err" "$work/err.masked"; then
  echo "FAIL $name: standard error differs (expected $name.err, got the + lines)"
  failed=1
fi
expected_status=$(cat "$name.status")
if [ "$status" != "$expected_status" ]; then
  echo "FAIL $name: exit status $status, expected $expected_status"
  failed=1
fi
exit $failed
