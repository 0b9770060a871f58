#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/run_cpp_bench.sh - runs cpp_bench in interleaved rounds, each benchmark in a process of
# its own, and prints the medians: the C++ layer (trelm.hpp) against boost::multi_index_container
# row by row and size by size, the heap bytes per value, and every contestant's ns/op.
#
#   bench/run_cpp_bench.sh [--quick] [--reps N] [--min-time S] [--max-n N] [--filter RE]
#                          [--core C] [--full-erase] [--out DIR] [--from FILE]
#
#   --quick       a smoke run: N up to 10^4, 2 rounds of 0.05 s per benchmark (under a minute)
#   --reps N      rounds (default 3); the tables give the median of the rounds
#   --min-time S  seconds each benchmark runs at least per round (default 0.1); a workload that
#                 builds its starting state afresh every iteration runs one iteration at 10^6
#   --max-n N     skip the sizes above N (default 10^6)
#   --filter RE   run only the benchmarks matching RE (Google Benchmark's --benchmark_filter)
#   --core C      pin every run to core C (taskset)
#   --full-erase  also erase every value at 10^6 (W3_erase_random, T3_erase_id), in the first
#                 round only: minutes for the C++ layer and the C entries today
#   --out DIR     where cpp_rounds.tsv (every run), cpp_medians.tsv, cpp_order.tsv (the rows)
#                 and cpp_table.md go
#                 (default build/release)
#
# Every round runs every benchmark once, in the order cpp_bench lists them, where the contestants
# of one workload and size come one after the other: each ratio is of contestants that ran side
# by side, and the rounds spread whatever else the machine did over all of them. A benchmark
# that runs once (its name says repeats:1: the heap figures, the full erasures) runs in the first
# round only. Each benchmark has a fresh process, so that every contestant starts from the same
# heap. The full mode (3 rounds, every size) takes about 13 minutes on a 15-core machine that
# other jobs keep busy, each further round about 4 (most of it building the 10^6 states).
#
# The binary is $CPP_BENCH or build/release/bench/cpp_bench. Needs bash and awk only.
#
# The whole script is one function, read before it runs: editing the file during a run of
# minutes does not change the run.
set -euo pipefail

# Runs the rounds into $out/cpp_rounds.tsv (sets failed=1 when a run failed).
run_rounds() {
  bin="${CPP_BENCH:-$src/build/release/bench/cpp_bench}"
  [ -x "$bin" ] || { echo "$0: no benchmark binary at $bin" >&2; exit 1; }
  out="${out:-$src/build/release}"
  mkdir -p "$out"
  pin=(); [ -n "$core" ] && pin=(taskset -c "$core")
  own=(--trelm_max_n="$max_n")
  [ "$full_erase" = 1 ] && own+=(--trelm_full_erase)
  list_args=(--benchmark_list_tests "${own[@]}")
  [ -n "$filter" ] && list_args+=(--benchmark_filter="$filter")
  # The listing also prints, on stderr, the contestants this binary was built without.
  mapfile -t names < <("$bin" "${list_args[@]}")
  [ ${#names[@]} -gt 0 ] || { echo "$0: no benchmark matches" >&2; exit 1; }
  echo "== $bin: ${#names[@]} benchmarks, $reps rounds of at least ${min_time} s each" >&2

  # One line per run: workload, contestant, N, ns per operation (the iteration's time over its ops
  # counter), heap bytes per value (the M rows) or empty, and the seconds the whole process took.
  # A run that fails leaves "error" for its ns per operation.
  : > "$out/cpp_rounds.tsv"
  for round in $(seq "$reps"); do
    for name in "${names[@]}"; do
      [ "$round" -gt 1 ] && [[ "$name" == */repeats:1/* ]] && continue
      started=$(date +%s.%N)
      if ! json="$("${pin[@]}" "$bin" --benchmark_filter="^$name\$" \
                     --benchmark_min_time="$min_time" "${own[@]}" --benchmark_format=json \
                     2>/dev/null)"; then
        json=""
      fi
      line="$(awk -v name="$name" '
        function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line)
                               return line }
        /^ *"name": / { n = value($0); if (n == name) mine = 1; next }
        !mine { next }
        /^ *"real_time": / { t = value($0) + 0 }
        /^ *"time_unit": / { unit = value($0) }
        /^ *"ops": / { ops = value($0) + 0 }
        /^ *"heap_bytes_per_value": / { heap = value($0) + 0 }
        /^ *"error_occurred": true/ { err = 1 }
        END { split(name, p, "/")
              if (!mine || err || ops == 0) { print p[1] "\t" p[2] "\t" p[3] "\terror\t"; exit }
              s = unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9
              printf "%s\t%s\t%s\t%.6g\t%s\n", p[1], p[2], p[3], t * s / ops,
                     heap == "" ? "" : sprintf("%.1f", heap) }' <<< "$json")"
      if [[ "$line" == *$'\terror\t'* ]]; then
        echo "$0: $name failed in round $round" >&2
        failed=1
      fi
      wall="$(awk -v from="$started" -v to="$(date +%s.%N)" 'BEGIN { printf "%.2f", to - from }')"
      printf '%s\t%s\n' "$line" "$wall" >> "$out/cpp_rounds.tsv"
    done
    echo "== round $round of $reps done, ${SECONDS} s so far" >&2
  done
}

main() {
  src="$(cd "$(dirname "$0")/.." && pwd)"
  reps=3; min_time=0.1; max_n=1000000; filter=""; core=""; full_erase=0; out=""; from=""
  usage="usage: $0 [--quick] [--reps N] [--min-time S] [--max-n N] [--filter RE] [--core C]"
  usage+=" [--full-erase] [--out DIR] [--from FILE]"
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) reps=2; min_time=0.05; max_n=10000 ;;
      --reps) reps="$2"; shift ;;
      --min-time) min_time="$2"; shift ;;
      --max-n) max_n="$2"; shift ;;
      --filter) filter="$2"; shift ;;
      --core) core="$2"; shift ;;
      --full-erase) full_erase=1 ;;
      --out) out="$2"; shift ;;
      --from) from="$2"; shift ;;
      *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
  done
  failed=0
  if [ -n "$from" ]; then
    [ -r "$from" ] || { echo "$0: cannot read $from" >&2; exit 1; }
    out="${out:-$(dirname "$from")}"
    mkdir -p "$out"
    [ "$from" -ef "$out/cpp_rounds.tsv" ] || cp "$from" "$out/cpp_rounds.tsv"
  else
    run_rounds
  fi
  # The median of the rounds per workload, contestant and N (a failed run counts as missing).
  grep -v $'\terror\t' "$out/cpp_rounds.tsv" | sort -t$'\t' -k1,1 -k2,2 -k3,3n -k4,4g | awk -F'\t' '
    function flush() { if (k != "") { m = c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
                                      print k "\t" m "\t" heap "\t" c } }
    { key = $1 "\t" $2 "\t" $3; if (key != k) { flush(); k = key; c = 0 } v[++c] = $4; heap = $5 }
    END { flush() }' > "$out/cpp_medians.tsv"

  # The rows of the last table in the order they first ran (cpp_bench's order), and the number of
  # rounds.
  awk -F'\t' '!seen[$1 "\t" $3]++ { print "order\t" $1 "\t" $3 }' "$out/cpp_rounds.tsv" \
    > "$out/cpp_order.tsv"
  rounds="$(awk -F'\t' '$4 != "error" { c[$1 "\t" $2 "\t" $3]++ }
                         END { m = 0; for (k in c) if (c[k] > m) m = c[k]; print m }' \
              "$out/cpp_rounds.tsv")"
  awk -F'\t' -v reps="$rounds" '
    function f(x) { return x == "" ? "" : (x >= 100 ? sprintf("%.0f", x) : sprintf("%.1f", x)) }
    function r(a, b) { return (a == "" || b == "" || b == 0) ? "" : sprintf("%.2f", a / b) }
    function cell(w, n, me, peer) { return r(t[w, me, n], t[w, peer, n]) }
    # One row of the ratio table: workload w, the C++ contestant me against peer. Erasures at
    # 10^6 take the first 10 % (w_10pct), and the full erasure when it was run.
    function ratio_row(label, w, me, peer,   i, n, text, part, full) {
      text = "| " label
      for (i = 1; i <= 4; i++) {
        n = size[i]; part = cell(w, n, me, peer)
        if (n == 1000000 && (w "_10pct", me, n) in t) {
          part = cell(w "_10pct", n, me, peer); part = part == "" ? "" : part " (first 10 %)"
          full = cell(w, n, me, peer); if (full != "") part = part "; " full " (all)"
        }
        text = text " | " part
      }
      print text " |"
    }
    function heap(w, who) { return (w, who, 100000) in hb ? hb[w, who, 100000] : "(not run)" }
    $1 == "order" { wl[++rows] = $2; nl[rows] = $3; next }
    { t[$1, $2, $3] = $4; hb[$1, $2, $3] = $5; if ($2 ~ /^boost/) have_boost = 1 }
    END {
      size[1] = 1000; size[2] = 10000; size[3] = 100000; size[4] = 1000000
      print "Ratios trelm.hpp / boost::multi_index_container (medians of " reps " rounds, ns per operation; 16-byte values):"
      print ""
      print "| workload | 10^3 | 10^4 | 10^5 | 10^6 |"
      print "|---|---|---|---|---|"
      ratio_row("erase every value in random order", "W3_erase_random", "cpp", "boost")
      ratio_row("three indexes (unique id, salary, arrival): modify a salary", "T3_modify_salary", "cpp", "boost")
      ratio_row("three indexes: insert", "T3_insert", "cpp", "boost")
      ratio_row("three indexes: erase by id", "T3_erase_id", "cpp", "boost")
      ratio_row("insert random", "W1_insert_random", "cpp", "boost")
      ratio_row("find random (uniform, not a repeated order)", "W2_find_uniform", "cpp", "boost")
      ratio_row("FIFO push and pop (boost sequenced)", "W6_fifo_in_out", "cpp", "boost")
      ratio_row("iterate a list index (vs std::list)", "I_iterate_list", "cpp", "list")
      ratio_row("three indexes: find by id (uniform)", "T3_find_id", "cpp", "boost")
      ratio_row("three indexes: range by salary (32 wide)", "T3_range_salary", "cpp", "boost")
      ratio_row("find random (the same order every iteration)", "W2_find_random", "cpp", "boost")
      ratio_row("unique index: insert random (ordered_unique)", "W1_insert_random", "cpp_unique", "boost_unique")
      ratio_row("unique index: find uniform (ordered_unique)", "W2_find_uniform", "cpp_unique", "boost_unique")
      ratio_row("range query, 32 values", "Q_range_32", "cpp", "boost")
      ratio_row("iterate a tree index", "I_iterate_tree", "cpp", "boost")
      ratio_row("iterate a list index (vs boost sequenced)", "I_iterate_list", "cpp", "boost")
      ratio_row("SORTED list, ascending insert (vs std::list)", "W7_sorted_ascending", "cpp", "list")
      if (!have_boost)
        print "\n(no boost::multi_index_container row: cpp_bench was built without Boost, so the ratios to boost are empty)"
      print ""
      print "Heap bytes per value (16-byte values, 10^5 of them, mallinfo2):"
      print "- three indexes: trelm.hpp " heap("M_heap_3_indexes", "cpp") ", boost::multi_index " \
            heap("M_heap_3_indexes", "boost")
      print "- one index: trelm.hpp " heap("M_heap_1_index", "cpp") ", std::multiset " \
            heap("M_heap_1_index", "multiset") ", boost::multi_index " heap("M_heap_1_index", "boost") \
            ", absl::btree_multiset " heap("M_heap_1_index", "absl")
      print ""
      print "Every contestant, ns per operation (std: std::multiset, or std::list for W6, W7 and I_iterate_list):"
      print ""
      print "| Workload | N | trelm.hpp | boost | std | absl | GTree | C entries | trelm.hpp/boost | trelm.hpp/std | trelm.hpp/C |"
      print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
      for (i = 1; i <= rows; i++) {
        w = wl[i]; n = nl[i]
        if (w ~ /^M_/) continue
        std = (w ~ /^W[67]_|^I_iterate_list/) ? "list" : "multiset"
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", w, n, f(t[w, "cpp", n]),
               f(t[w, "boost", n]), f(t[w, std, n]), f(t[w, "absl", n]), f(t[w, "gtree", n]),
               f(t[w, "c", n]), cell(w, n, "cpp", "boost"), cell(w, n, "cpp", std),
               cell(w, n, "cpp", "c")
        if ((w, "cpp_unique", n) in t)
          printf "| %s (unique) | %s | %s | %s | | | | | %s | | |\n", w, n, f(t[w, "cpp_unique", n]),
                 f(t[w, "boost_unique", n]), cell(w, n, "cpp_unique", "boost_unique")
      }
    }' "$out/cpp_order.tsv" "$out/cpp_medians.tsv" | tee "$out/cpp_table.md"
  if [ "$failed" = 1 ]; then
    echo "$0: some runs failed (see above; their cells are left out)" >&2
    exit 1
  fi
}

main "$@"
exit
