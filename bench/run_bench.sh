#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/run_bench.sh - runs trelm_bench with repetitions and prints the table of medians: for
# every workload and size, trelm's ns/op and comparisons/op next to the protocol floor's (the
# least code making the same manager and allocator calls) and its peers', with the ratios
# trelm / floor and trelm / peer of the medians of the same run, and the heap regime of the row.
#
#   bench/run_bench.sh [--quick] [--reps N] [--min-time S] [--max-n N] [--slow-max-n N]
#                      [--filter REGEX] [--out DIR]
#
#   --quick       N up to 10^4, 3 repetitions of 0.1 s: a smoke test of the script
#   --reps N      repetitions of every benchmark (default 5); the table shows their medians
#   --min-time S  seconds each repetition runs at least (default 0.5)
#   --max-n N     skip sizes above N (default 10^6)
#   --slow-max-n N  skip W3 and W4 (minutes per pass on trelm at 10^6) above N (default: no limit)
#   --filter RE   Google Benchmark's --benchmark_filter
#   --out DIR     where bench.json (the raw results, one JSON document per benchmark),
#                 results.tsv and table.md go (default: the build dir)
#   --from FILE   run nothing: make results.tsv and table.md again from an earlier bench.json
#
# The binary is $TRELM_BENCH, or build-bench/bench/trelm_bench, configured and built here
# (Release) when missing. Timings vary from run to run on a shared machine; comparisons and
# allocations per operation are exact and do not. Every trelm and floor row first checks that the
# floor's calls are trelm's, call for call; a row whose check failed shows "error" and its
# message, and the script then exits with status 1 after printing the table. Needs bash and awk
# only.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"

reps=5
min_time=0.5
max_n=1000000
slow_max_n=""
filter=""
out=""
from=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) reps=3; min_time=0.1; max_n=10000 ;;
    --reps) reps="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --max-n) max_n="$2"; shift ;;
    --slow-max-n) slow_max_n="$2"; shift ;;
    --filter) filter="$2"; shift ;;
    --out) out="$2"; shift ;;
    --from) from="$2"; shift ;;
    *) echo "usage: $0 [--quick] [--reps N] [--min-time S] [--max-n N] [--slow-max-n N]" \
            "[--filter RE] [--out DIR] [--from FILE]" >&2
       exit 2 ;;
  esac
  shift
done

bin="${TRELM_BENCH:-}"
if [ -n "$from" ]; then
  out="${out:-$(dirname "$from")}"
  mkdir -p "$out"
  json="$from"
elif [ -z "$bin" ]; then
  build="$src/build-bench"
  bin="$build/bench/trelm_bench"
  if [ ! -x "$bin" ]; then
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRELM_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target trelm_bench -j "$(nproc)" >/dev/null
  fi
fi
if [ -z "$from" ]; then
  [ -x "$bin" ] || { echo "$0: no benchmark binary at $bin (is libbenchmark-dev installed?)" >&2
                     exit 1; }
  out="${out:-$(dirname "$(dirname "$bin")")}"
  mkdir -p "$out"
  json="$out/bench.json"
fi
table="$out/table.md"

if [ -z "$from" ]; then
# Every benchmark runs in a process of its own: the heap then starts out the same for each
# contestant, instead of holding the node-sized chunks an earlier benchmark left scattered.
args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true
      --benchmark_min_time="$min_time" --benchmark_out_format=json --trelm_max_n="$max_n")
list_args=(--benchmark_list_tests --trelm_max_n="$max_n")
[ -n "$filter" ] && list_args+=(--benchmark_filter="$filter")
mapfile -t listed < <("$bin" "${list_args[@]}")
names=()
for name in "${listed[@]}"; do
  if [ -n "$slow_max_n" ] && [[ "$name" =~ ^W[34]_ ]]; then
    n="${name#*/*/}"; n="${n%%/*}"
    [ "$n" -gt "$slow_max_n" ] && continue
  fi
  names+=("$name")
done
echo "== $bin ${args[*]}, each of ${#names[@]} benchmarks in its own process" >&2
: > "$json"
for name in "${names[@]}"; do
  "$bin" "${args[@]}" --benchmark_filter="^$name\$" --benchmark_out="$json.part" >&2
  cat "$json.part" >> "$json"
done
rm -f "$json.part"
fi

# One line per result: workload, contestant, N, ns/op and the counters. The median aggregate is
# taken where there is one; a benchmark run once (see trelm_bench.cpp) has only its own line.
awk '
  function flush() {
    if (name == "") return
    n = split(name, part, "/")
    key = part[1] "\t" part[2] "\t" part[3]
    if (err != "") {
      # A failed check: no timing, the message instead (it has no tabs).
      line[key] = key "\terror\t\t\t\t\t\t\t1\t\t" err
      if (!(key in seen)) order[++count] = key
      seen[key] = 1
    } else if (agg == "median" || (agg == "" && !(key in seen))) {
      scale = unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9
      line[key] = key "\t" real * scale / f["ops"] "\t" f["cmp_op"] "\t" f["alloc_op"] "\t" \
                  f["bytes_alloc"] "\t" f["rebuilds"] "\t" f["rebuild_cmp_op"] "\t" \
                  f["floor_excess"] "\t" (agg == "median" ? reps : 1) "\t" \
                  f["checked_calls"] "\t"
      if (!(key in seen)) order[++count] = key
      seen[key] = 1
    }
    name = ""
  }
  /^ *"name": / { flush(); name = $0; sub(/.*"name": "/, "", name); sub(/".*/, "", name)
              agg = ""; err = ""; delete f; next }
  name != "" && /"error_message":/ {
    err = $0; sub(/^ *"error_message": "/, "", err); sub(/",?$/, "", err); gsub(/\t/, " ", err)
  }
  name != "" && /"aggregate_name":/ { agg = $0; sub(/.*: "/, "", agg); sub(/".*/, "", agg) }
  name != "" && /"repetitions":/ { reps = $2; sub(/,/, "", reps) }
  name != "" && /"real_time":/ { real = $2 + 0 }
  name != "" && /"time_unit":/ { unit = $2; gsub(/[",]/, "", unit) }
  name != "" && /^ *"[a-z_]+": [-0-9.e+]+,?$/ {
    k = $1; gsub(/[":]/, "", k); v = $2; sub(/,/, "", v); f[k] = v + 0
  }
  /^ *}/ { flush() }
  END { for (i = 1; i <= count; i++) print line[order[i]] }
' "$json" > "$out/results.tsv"

# The table: trelm beside its floor and its peers of the same workload and size.
awk -F'\t' '
  function fmt(x) { return x == "" ? "" : x == "error" ? x : \
                           (x >= 100 ? sprintf("%.0f", x) : sprintf("%.1f", x)) }
  function cmp(x) { return x == "" ? "" : sprintf("%.2f", x) }
  function ratio(a, b) {
    return (a == "" || b == "" || a == "error" || b == "error" || b == 0) ? "" : sprintf("%.2f", a / b)
  }
  # The heap regime of the timed loop (trelm_bench.cpp states it per workload).
  function heap(w) {
    if (w ~ /^W4_insert_ascending_balanced/)
      return "heap recycled: the nodes the untimed teardown freed; trelm: one node-pointer array per rebuild"
    if (w ~ /^W[147]_/) return "heap recycled: the nodes the untimed teardown freed"
    if (w ~ /^W6_/) return "heap recycled in the loop: every node freed and taken again"
    if (w ~ /^W3_/) return "heap: frees only"
    if (w ~ /^R_rebuild/) return "heap: trelm one array of N node pointers per rebuild, the floor none"
    return "heap: no allocation"
  }
  # The notes of one trelm row (me) and its floor (fl).
  function notes(k, w, me, fl,   text) {
    text = heap(w)
    if (al[k, me] != "" && al[k, me] > 0)
      text = text sprintf("; %g alloc/op of %g B", al[k, me], by[k, me])
    if (rb[k, me] != "")
      text = text sprintf("; %g rebuilds, %.2f rebuild cmp/op", rb[k, me], rc[k, me])
    if (fx[k, me] != "") text = text sprintf(", %g cmp beyond the floor of the algorithm", fx[k, me])
    if (ck[k, fl] != "")
      text = text sprintf("; floor calls = trelm calls (%d checked, N = %d)", ck[k, fl],
                          nn_of[k] > 10000 ? 10000 : nn_of[k])
    if (er[k, me] != "") text = text "; ERROR " er[k, me]
    else if (er[k, fl] != "") text = text "; ERROR " er[k, fl]
    if (reps_of[k, me] == 1 && ns[k, me] != "error") text = text "; run once"
    return text
  }
  function row(label, k, n, me, fl, shown, peer, w) {
    if (ns[k, me] ns[k, fl] == "") return
    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", label, n,
           fmt(ns[k, me]), cmp(cm[k, me]), fmt(ns[k, fl]), ratio(ns[k, me], ns[k, fl]),
           shown, fmt(ns[k, peer]), cmp(cm[k, peer]), ratio(ns[k, me], ns[k, peer]),
           fmt(ns[k, "gtree"]), cmp(cm[k, "gtree"]), ratio(ns[k, me], ns[k, "gtree"]),
           notes(k, w, me, fl)
  }
  {
    w = $1; who = $2; n = $3
    k = w SUBSEP n
    if (!(k in known)) { known[k] = 1; rows[++count] = k; wl[count] = w; nn[count] = n }
    nn_of[k] = n + 0
    ns[k, who] = $4; cm[k, who] = $5; al[k, who] = $6; by[k, who] = $7
    rb[k, who] = $8; rc[k, who] = $9; fx[k, who] = $10; reps_of[k, who] = $11
    ck[k, who] = $12; er[k, who] = $13
    if ($13 != "") failed = 1
  }
  END {
    print "| Workload | N | trelm ns/op | trelm cmp/op | floor ns/op | trelm/floor | peer | peer ns/op | peer cmp/op | trelm/peer | GTree ns/op | GTree cmp/op | trelm/GTree | notes |"
    print "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|"
    for (i = 1; i <= count; i++) {
      k = rows[i]; w = wl[i]; n = nn[i]
      if (w ~ /^R_/) {
        # The rebuild against its floor and against the traversal of the same index; then the
        # traversal against its own floor.
        row(w, k, n, "trelm_reorg", "floor_reorg", "TR_Index_Traverse_I", "trelm_traverse", w)
        row("R_traverse", k, n, "trelm_traverse", "floor_traverse", "", "", "R_traverse")
      } else if (w ~ /^W[67]_/) {
        row(w, k, n, "trelm", "floor", "std::list", "list", w)
      } else {
        row(w, k, n, "trelm", "floor", "std::multiset", "multiset", w)
      }
    }
    exit failed
  }
' "$out/results.tsv" > "$table" || failed=1

echo "== medians of the repetitions, ns per operation; raw results in $json" >&2
cat "$table"
if [ "${failed:-0}" = 1 ]; then
  echo "$0: a protocol check failed: the floor's calls are not trelm's (see the notes)" >&2
  exit 1
fi
