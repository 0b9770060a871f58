#!/usr/bin/env bash
# bench/run_cpp_bench.sh - runs cpp_bench with repetitions, each benchmark in its own process,
# and prints the table of medians: the C++ layer beside its standard peer, GTree and the C
# entries, with the ratios C++ / peer and C++ / C entries.
#
#   bench/run_cpp_bench.sh [--reps N] [--min-time S] [--max-n N] [--filter RE] [--core C]
#                          [--out DIR]
#
# The binary is $CPP_BENCH or build/release/bench/cpp_bench. --core pins every run to one core
# (taskset). Needs bash and awk only.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
reps=5; min_time=0.2; max_n=1000000; filter=""; core=""; out="$src/build/release"
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --max-n) max_n="$2"; shift ;;
    --filter) filter="$2"; shift ;;
    --core) core="$2"; shift ;;
    --out) out="$2"; shift ;;
    *) echo "usage: $0 [--reps N] [--min-time S] [--max-n N] [--filter RE] [--core C] [--out DIR]" >&2
       exit 2 ;;
  esac
  shift
done
bin="${CPP_BENCH:-$src/build/release/bench/cpp_bench}"
[ -x "$bin" ] || { echo "$0: no benchmark binary at $bin" >&2; exit 1; }
mkdir -p "$out"
pin=(); [ -n "$core" ] && pin=(taskset -c "$core")
list_args=(--benchmark_list_tests --trelm_max_n="$max_n")
[ -n "$filter" ] && list_args+=(--benchmark_filter="$filter")
mapfile -t names < <("$bin" "${list_args[@]}")
: > "$out/cpp_results.tsv"
for name in "${names[@]}"; do
  # name: workload/contestant/N/real_time; median of the repetitions (or the one run)
  "${pin[@]}" "$bin" --benchmark_filter="^$name\$" --benchmark_repetitions="$reps" \
      --benchmark_min_time="$min_time" --trelm_max_n="$max_n" --benchmark_format=csv \
      2>/dev/null | awk -F, -v name="$name" '
        $1 ~ /^"/ { n = $1; gsub(/"/, "", n)
                    if (n == name "_median" || (n == name && !have)) {
                      med = $3; unit = $5; gsub(/"/, "", unit); have = n == name "_median" } }
        END { split(name, p, "/"); s = unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9
              print p[1] "\t" p[2] "\t" p[3] "\t" med * s / p[3] }' >> "$out/cpp_results.tsv"
done
awk -F'\t' '
  function f(x) { return x == "" ? "" : (x >= 100 ? sprintf("%.0f", x) : sprintf("%.1f", x)) }
  function r(a, b) { return (a == "" || b == "" || b == 0) ? "" : sprintf("%.2f", a / b) }
  { k = $1 SUBSEP $3; if (!(k in seen)) { seen[k] = 1; row[++n] = k; w[n] = $1; nn[n] = $3 }
    t[k, $2] = $4 }
  END {
    print "| Workload | N | C++ ns/op | peer | peer ns/op | GTree ns/op | C entries ns/op | C++/peer | C++/C |"
    print "|---|---:|---:|---|---:|---:|---:|---:|---:|"
    for (i = 1; i <= n; i++) {
      k = row[i]; peer = (w[i] ~ /^W[67]_|^I_iterate_list/) ? "list" : "multiset"
      shown = peer == "list" ? "std::list" : "std::multiset"
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", w[i], nn[i], f(t[k, "cpp"]), shown,
             f(t[k, peer]), f(t[k, "gtree"]), f(t[k, "c"]), r(t[k, "cpp"], t[k, peer]),
             r(t[k, "cpp"], t[k, "c"])
      if (t[k, "cpp_unique"] != "")
        printf "| %s (unique) | %s | %s | %s | %s | | | %s | %s |\n", w[i], nn[i],
               f(t[k, "cpp_unique"]), shown, f(t[k, peer]), r(t[k, "cpp_unique"], t[k, peer]),
               r(t[k, "cpp_unique"], t[k, "c"])
    }
  }' "$out/cpp_results.tsv" | tee "$out/cpp_table.md"
