#!/usr/bin/env bash
# bench/run_cpp_bench.sh - runs cpp_bench in rounds, each benchmark in its own process, and prints
# the table of medians: the C++ layer beside its standard peer, GTree and the C entries, with
# the ratios C++ / peer and C++ / C entries and, for the rows that have one, the target.
#
#   bench/run_cpp_bench.sh [--reps N] [--min-time S] [--max-n N] [--filter RE] [--core C]
#                          [--once RE] [--out DIR]
#
# Every round runs every benchmark once, one after the other, so that the contestants of a row
# share whatever the machine was doing at that moment; the table gives the median of the rounds.
# Benchmarks matching --once (default: the 10^6 erasures, which take minutes) run in the first
# round only. The binary is $CPP_BENCH or build/release/bench/cpp_bench. --core pins every run
# to one core (taskset). Needs bash and awk only.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
reps=5; min_time=0.2; max_n=1000000; filter=""; core=""; once="^W3_erase_random/.*/1000000/"
out="$src/build/release"
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift ;;
    --min-time) min_time="$2"; shift ;;
    --max-n) max_n="$2"; shift ;;
    --filter) filter="$2"; shift ;;
    --core) core="$2"; shift ;;
    --once) once="$2"; shift ;;
    --out) out="$2"; shift ;;
    *) echo "usage: $0 [--reps N] [--min-time S] [--max-n N] [--filter RE] [--core C]" \
            "[--once RE] [--out DIR]" >&2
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
: > "$out/cpp_rounds.tsv"
for round in $(seq "$reps"); do
  for name in "${names[@]}"; do
    [ "$round" -gt 1 ] && [[ "$name" =~ $once ]] && continue
    # name: workload/contestant/N/real_time; one run of at least min_time
    "${pin[@]}" "$bin" --benchmark_filter="^$name\$" --benchmark_min_time="$min_time" \
        --trelm_max_n="$max_n" --benchmark_format=csv 2>/dev/null | awk -F, -v name="$name" '
          $1 ~ /^"/ { n = $1; gsub(/"/, "", n)
                      if (n == name) { t = $3; unit = $5; gsub(/"/, "", unit) } }
          END { split(name, p, "/"); s = unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9
                print p[1] "\t" p[2] "\t" p[3] "\t" t * s / p[3] }' >> "$out/cpp_rounds.tsv"
  done
done
# The median of the rounds per workload, contestant and N.
sort -t$'\t' -k1,1 -k3,3n -k2,2 -k4,4g "$out/cpp_rounds.tsv" | awk -F'\t' '
  function flush() { if (k != "") { m = c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
                                    print k "\t" m "\t" v[1] "\t" c } }
  { key = $1 "\t" $2 "\t" $3; if (key != k) { flush(); k = key; c = 0 } v[++c] = $4 }
  END { flush() }' > "$out/cpp_medians.tsv"
# Rows in the order cpp_bench lists them.
: > "$out/cpp_results.tsv"
for name in "${names[@]}"; do
  IFS=/ read -r w c n _ <<< "$name"
  awk -F'\t' -v w="$w" -v c="$c" -v n="$n" '$1 == w && $2 == c && $3 == n' \
      "$out/cpp_medians.tsv" >> "$out/cpp_results.tsv"
done
awk -F'\t' '
  function f(x) { return x == "" ? "" : (x >= 100 ? sprintf("%.0f", x) : sprintf("%.1f", x)) }
  function r(a, b) { return (a == "" || b == "" || b == 0) ? "" : sprintf("%.2f", a / b) }
  # The targets: a find at most 1.2 x std::multiset (1.3 x at 10^6), an insertion at most the
  # C entries + 10 %, a full iteration of a list at most 1.2 x std::list.
  function target(w, n, cpp, peer, c) {
    if (w == "W2_find_random") { lim = n >= 1000000 ? 1.3 : 1.2
      return sprintf("<= %.1f x peer: %s", lim, cpp <= lim * peer ? "met" : "not met") }
    if (w == "W1_insert_random")
      return sprintf("<= 1.1 x C: %s", cpp <= 1.1 * c ? "met" : "not met")
    if (w == "I_iterate_list")
      return sprintf("<= 1.2 x peer: %s", cpp <= 1.2 * peer ? "met" : "not met")
    return ""
  }
  { k = $1 SUBSEP $3; if (!(k in seen)) { seen[k] = 1; row[++n] = k; w[n] = $1; nn[n] = $3 }
    t[k, $2] = $4; reps[k, $2] = $6 }
  END {
    print "| Workload | N | C++ ns/op | peer | peer ns/op | GTree ns/op | C entries ns/op | C++/peer | C++/C | target |"
    print "|---|---:|---:|---|---:|---:|---:|---:|---:|---|"
    for (i = 1; i <= n; i++) {
      k = row[i]; peer = (w[i] ~ /^W[67]_|^I_iterate_list/) ? "list" : "multiset"
      shown = peer == "list" ? "std::list" : "std::multiset"
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", w[i], nn[i], f(t[k, "cpp"]),
             shown, f(t[k, peer]), f(t[k, "gtree"]), f(t[k, "c"]), r(t[k, "cpp"], t[k, peer]),
             r(t[k, "cpp"], t[k, "c"]), target(w[i], nn[i], t[k, "cpp"], t[k, peer], t[k, "c"])
      if (t[k, "cpp_unique"] != "")
        printf "| %s (unique) | %s | %s | %s | %s | | | %s | %s | %s |\n", w[i], nn[i],
               f(t[k, "cpp_unique"]), shown, f(t[k, peer]), r(t[k, "cpp_unique"], t[k, peer]),
               r(t[k, "cpp_unique"], t[k, "c"]),
               target(w[i], nn[i], t[k, "cpp_unique"], t[k, peer], t[k, "c"])
    }
  }' "$out/cpp_results.tsv" | tee "$out/cpp_table.md"
