#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the library, its C++ layer and trbench with libFuzzer for a bounded time:
#
#   1. installs clang and its fuzzer runtime (libclang-rt-<major>-dev) when a one-line fuzzer
#      does not build;
#   2. configures a build of its own with clang, TRELM_SANITIZE=ON and TRELM_FUZZ=ON, so that
#      the library, the program core and the targets carry -fsanitize=fuzzer,address,undefined,
#      and builds the four targets of tests/fuzz/ (parse, loop, engine, cpp);
#   3. runs each target for TRELM_FUZZ_SECONDS seconds (60 by default), as many side by side as
#      the machine has cores, from its seed corpus
#      (tests/fuzz/corpus/<target>, read only) with its dictionary (tests/fuzz/dict/), the new
#      inputs going to a scratch corpus;
#   4. prints, per target, the executions made in that time, and fails on any finding (a crash,
#      a sanitizer report, a leak, an oracle's verdict, an input slower than 60 seconds): the
#      input is kept under the work directory, whose path is printed, and libFuzzer prints it in
#      base64 as well.
#
# Everything is written to a fresh temporary directory (TRELM_FUZZ_WORK to choose another), never
# to the source tree. A finding becomes a file of tests/fuzz/corpus/<target>/ with a name that
# says what went wrong, and the normal test suite replays it from then on.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${TRELM_FUZZ_SECONDS:-60}"
jobs="$(nproc 2>/dev/null || echo 2)"

probe_fuzzer() {
  local dir
  dir="$(mktemp -d)"
  printf '%s\n' '#include <stddef.h>' '#include <stdint.h>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' > "$dir/p.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/p.cpp" -o "$dir/p" >/dev/null 2>&1
  local status=$?
  rm -rf "$dir"
  return $status
}

# shellcheck source=.ci/lib.sh
. "$src/.ci/lib.sh"
need_packages clang++:clang cmake:cmake
# The fuzzer runtime comes in a package named after clang's major version, known only now.
probe_fuzzer || need_packages "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
probe_fuzzer || { echo "FAIL: clang cannot build a libFuzzer target" >&2; exit 1; }

work="${TRELM_FUZZ_WORK:-$(mktemp -d)}"
mkdir -p "$work"
echo "-- work directory: $work"

echo "-- building the fuzz targets (clang, ASan + UBSan + libFuzzer)"
CC=clang CXX=clang++ cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRELM_SANITIZE=ON -DTRELM_FUZZ=ON -DTRELM_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$jobs" \
  --target trelm_fuzz_parse trelm_fuzz_loop trelm_fuzz_engine trelm_fuzz_cpp >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The targets run side by side, as many at a time as the machine has cores (each is one
# process), then each run is judged.
fuzz_one() {
  local target="$1"
  mkdir -p "$work/corpus/$target" "$work/findings/$target"
  local status=0
  "$work/build/tests/fuzz/trelm_fuzz_$target" -max_total_time="$seconds" -timeout=60 \
    -max_len=4096 -print_final_stats=1 -dict="$src/tests/fuzz/dict/$target.dict" \
    -artifact_prefix="$work/findings/$target/" "$work/corpus/$target" \
    "$src/tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}
targets=(parse loop engine cpp)
running=0
for target in "${targets[@]}"; do
  echo "-- fuzzing $target for $seconds s"
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
failed=0
total=0
for target in "${targets[@]}"; do
  findings="$work/findings/$target"
  log="$work/$target.log"
  status="$(cat "$work/$target.status")"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  seeds="$(find "$src/tests/fuzz/corpus/$target" -type f | wc -l)"
  added="$(find "$work/corpus/$target" -type f | wc -l)"
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ] || [ -z "$runs" ]; then
    failed=1
    echo "FAIL: fuzz $target: status $status, finding(s) in $findings" >&2
    grep -E -m5 '== finding|ERROR:|SUMMARY:|Base64:' "$log" >&2 || tail -30 "$log" >&2
  else
    total=$((total + runs))
    echo "fuzz $target: $runs executions in $seconds s from $seeds seeds ($added new inputs), no finding"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "FAIL: fuzzing found something; the inputs are under $work/findings" >&2
  exit 1
fi
echo "fuzz: $total executions in all, no finding"
[ -z "${TRELM_FUZZ_WORK:-}" ] && rm -rf "$work"
exit 0
