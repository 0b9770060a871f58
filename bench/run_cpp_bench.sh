#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/run_cpp_bench.sh - runs cpp_bench in paired, interleaved rounds, each benchmark in a
# process of its own, and prints in one markdown table the ratios of the C++ layer (trelm.hpp) to
# boost::multi_index_container row by row and size by size, beside the targets, then the heap
# bytes per value and every contestant's ns/op.
#
#   bench/run_cpp_bench.sh [--quick] [--reps N] [--min-time S] [--max-n N] [--filter RE]
#                          [--contestants RE] [--core C] [--clock cpu|real] [--full-erase]
#                          [--out DIR] [--from FILE]
#
#   --quick       a smoke run: N up to 10^4, trelm.hpp and boost only, 2 rounds of 0.02 s per
#                 benchmark (about half a minute); every check of the benchmark runs, the figures
#                 are rough
#   --reps N      rounds (default 3); each ratio is the median of the rounds' paired ratios
#   --min-time S  seconds each benchmark runs at least per round (default 0.1); a workload that
#                 builds its starting state afresh every iteration runs one iteration at 10^6
#   --max-n N     skip the sizes above N (default 10^6)
#   --filter RE   run only the benchmarks matching RE (Google Benchmark's --benchmark_filter)
#   --contestants RE  run only the contestants matching RE, an extended regular expression over
#                 the second part of the names (default: all; --quick: cpp|cpp_unique|boost|
#                 boost_unique, what the ratio table needs)
#   --core C      pin every run to core C (taskset)
#   --clock K     the time taken: cpu (default), the thread's CPU time, or real, the wall-clock
#                 time. They are the same on a quiet core; on a machine shared with other jobs a
#                 run pinned to one core is preempted now and then, which only the wall clock
#                 counts (with 15 cores kept busy, runs of a few hundred microseconds took up
#                 to 3x their CPU time)
#   --full-erase  also erase every value at 10^6 (W3_erase_random, T3_erase_id), in the first
#                 round only: minutes for the C++ layer and the C entries today
#   --out DIR     where cpp_rounds.tsv (every run), cpp_medians.tsv, cpp_ratios.tsv (the paired
#                 ratios), cpp_order.tsv (the rows) and cpp_table.md go (default build/release)
#   --from FILE   remake the tables from the cpp_rounds.tsv of an earlier run
#
# Every round runs every benchmark once, in the order cpp_bench lists them, where the contestants
# of one workload and size come one after the other; every second round runs the list backwards,
# so that neither contestant of a pair always goes first. A ratio is paired: trelm.hpp's time
# over boost's in the same round (they ran side by side), the median of the rounds' ratios;
# the rounds spread whatever else the machine did over all of them. Each round draws other keys
# and grows other trees (cpp_bench's --trelm_seed=<round>), the same for both of a pair. A benchmark that runs once
# (its name says repeats:1: the heap figures, the full erasures) runs in the first round only.
# Each benchmark has a fresh process, so that every contestant starts from the same heap. With
# --core and the contestants of the ratio table (--contestants 'cpp|cpp_unique|boost|
# boost_unique'), 3 rounds of 10^3 to 10^5 take about 3 minutes, with 10^6 about 10; every
# contestant takes about twice that.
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
  mapfile -t names < <("$bin" "${list_args[@]}" |
    awk -F/ -v re="^(${contestants:-.*})\$" '$2 ~ re')
  [ ${#names[@]} -gt 0 ] || { echo "$0: no benchmark matches" >&2; exit 1; }
  local reversed=()
  for ((i = ${#names[@]} - 1; i >= 0; i--)); do reversed+=("${names[i]}"); done
  echo "== $bin: ${#names[@]} benchmarks, $reps rounds of at least ${min_time} s each" >&2

  # One line per run: workload, contestant, N, ns per operation (the iteration's time over its ops
  # counter), heap bytes per value (the M rows) or empty, the seconds the whole process took and
  # the round. A run that fails leaves "error" for its ns per operation.
  : > "$out/cpp_rounds.tsv"
  local order
  for round in $(seq "$reps"); do
    if [ $((round % 2)) = 1 ]; then order=("${names[@]}"); else order=("${reversed[@]}"); fi
    for name in "${order[@]}"; do
      [ "$round" -gt 1 ] && [[ "$name" == */repeats:1/* ]] && continue
      started=$(date +%s.%N)
      if ! json="$("${pin[@]}" "$bin" --benchmark_filter="^$name\$" \
                     --benchmark_min_time="$min_time" "${own[@]}" --trelm_seed="$round" \
                     --benchmark_format=json \
                     2>/dev/null)"; then
        json=""
      fi
      line="$(awk -v name="$name" -v clock="\"${clock}_time\":" '
        function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line)
                               return line }
        /^ *"name": / { n = value($0); if (n == name) mine = 1; next }
        !mine { next }
        $1 == clock { t = value($0) + 0 }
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
      printf '%s\t%s\t%s\n' "$line" "$wall" "$round" >> "$out/cpp_rounds.tsv"
    done
    echo "== round $round of $reps done, ${SECONDS} s so far" >&2
  done
}

main() {
  src="$(cd "$(dirname "$0")/.." && pwd)"
  reps=3; min_time=0.1; max_n=1000000; filter=""; contestants=""; core=""; clock=cpu
  full_erase=0; out=""; from=""
  usage="usage: $0 [--quick] [--reps N] [--min-time S] [--max-n N] [--filter RE]"
  usage+=" [--contestants RE] [--core C] [--clock cpu|real] [--full-erase] [--out DIR]"
  usage+=" [--from FILE]"
  local quick=0 given=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=1 ;;
      --reps) reps="$2"; given+=(reps); shift ;;
      --min-time) min_time="$2"; given+=(min_time); shift ;;
      --max-n) max_n="$2"; given+=(max_n); shift ;;
      --filter) filter="$2"; shift ;;
      --contestants) contestants="$2"; given+=(contestants); shift ;;
      --core) core="$2"; shift ;;
      --clock) clock="$2"; shift ;;
      --full-erase) full_erase=1 ;;
      --out) out="$2"; shift ;;
      --from) from="$2"; shift ;;
      *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
  done
  # --quick sets what the options given beside it leave alone.
  if [ "$quick" = 1 ]; then
    [[ " ${given[*]} " == *" reps "* ]] || reps=2
    [[ " ${given[*]} " == *" min_time "* ]] || min_time=0.02
    [[ " ${given[*]} " == *" max_n "* ]] || max_n=10000
    [[ " ${given[*]} " == *" contestants "* ]] || contestants="cpp|cpp_unique|boost|boost_unique"
  fi
  [[ "$clock" =~ ^(cpu|real)$ ]] || { echo "$usage" >&2; exit 2; }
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

  # The paired ratios: per workload, N and pair of contestants (trelm.hpp's over its peer's), the
  # ratio in every round where both ran, then their median, the lowest, the highest and how many
  # rounds. A file of rounds without the round column (an older run) counts the runs instead.
  awk -F'\t' '
    $4 == "error" { next }
    { r = $7 != "" ? $7 : ++seen[$1, $2, $3]; t[$1, $2, $3, r] = $4; rounds[r] = 1; wn[$1, $3] = 1 }
    END {
      pairs = "cpp boost cpp_unique boost_unique cpp list cpp multiset cpp c"
      np = split(pairs, p, " ")
      for (key in wn) {
        split(key, kn, SUBSEP); w = kn[1]; n = kn[2]
        for (i = 1; i < np; i += 2) {
          c = 0
          for (r in rounds)
            if ((w, p[i], n, r) in t && (w, p[i + 1], n, r) in t && t[w, p[i + 1], n, r] > 0)
              v[++c] = t[w, p[i], n, r] / t[w, p[i + 1], n, r]
          if (c == 0) continue
          for (a = 2; a <= c; a++) { x = v[a]; for (b = a - 1; b >= 1 && v[b] > x; b--) v[b + 1] = v[b]; v[b + 1] = x }
          m = c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
          printf "%s\t%s\t%s\t%s\t%.4g\t%.4g\t%.4g\t%d\n", w, p[i], p[i + 1], n, m, v[1], v[c], c
        }
      }
    }' "$out/cpp_rounds.tsv" | sort > "$out/cpp_ratios.tsv"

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
    # The paired ratio of me to peer (the median of the rounds), or the ratio of the medians
    # when the pair has no round in common.
    function cell(w, n, me, peer) {
      if ((w, me, peer, n) in pr) return sprintf("%.2f", pr[w, me, peer, n])
      return r(t[w, me, n], t[w, peer, n])
    }
    # A cell of the ratio table, in bold when it is over its target.
    function marked(w, n, me, peer, limit,   c) {
      c = cell(w, n, me, peer)
      return (c != "" && limit != "" && c + 0 > limit + 0) ? "**" c "**" : c
    }
    # One row of the ratio table: workload w, the C++ contestant me against peer, the targets at
    # 10^3 (small) and above (large). Erasures at 10^6 take the first 10 % (w_10pct), and the
    # full erasure when it was run.
    function ratio_row(label, w, me, peer, small, large, target,   i, n, text, part, full, limit) {
      text = "| " label
      for (i = 1; i <= 4; i++) {
        n = size[i]; limit = i == 1 ? small : large; part = marked(w, n, me, peer, limit)
        if (n == 1000000 && (w "_10pct", me, n) in t) {
          part = marked(w "_10pct", n, me, peer, limit)
          part = part == "" ? "" : part " (first 10 %)"
          full = marked(w, n, me, peer, limit); if (full != "") part = part "; " full " (all)"
        }
        text = text " | " part
      }
      print text " | " target " |"
    }
    function heap(w, who) { return (w, who, 100000) in hb ? hb[w, who, 100000] : "(not run)" }
    FILENAME ~ /cpp_ratios.tsv$/ { pr[$1, $2, $3, $4] = $5; lo[$1, $2, $3, $4] = $6; hi[$1, $2, $3, $4] = $7; next }
    $1 == "order" { wl[++rows] = $2; nl[rows] = $3; next }
    { t[$1, $2, $3] = $4; hb[$1, $2, $3] = $5; if ($2 ~ /^boost/) have_boost = 1 }
    END {
      size[1] = 1000; size[2] = 10000; size[3] = 100000; size[4] = 1000000
      print "Ratios trelm.hpp / boost::multi_index_container: 16-byte values, ns per operation, each"
      print "the median of the ratios of " reps " paired rounds; in bold, over its target."
      print ""
      print "| trelm.hpp / boost::multi_index | 10^3 | 10^4 | 10^5 | 10^6 | target |"
      print "|---|---|---|---|---|---|"
      ins = "1.5x at 10^3, 1.25x from 10^4"
      ratio_row("insert random (non-unique)", "W1_insert_random", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("insert random into a unique index", "W1_insert_random", "cpp_unique", "boost_unique", 1.5, 1.25, ins)
      ratio_row("range insert, random order (insert(first, last))", "W4_insert_range", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("bulk load, sorted input (range constructor)", "W5_bulk_sorted", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("three indexes (unique id, salary with ~8 duplicates, arrival): insert", "T3_insert", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("three indexes: modify the salary of a random id (find and modify)", "T3_modify_salary", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("three indexes: erase by id, random order (10^6: the first 10 %)", "T3_erase_id", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("erase every value in random order (10^6: the first 10 %)", "W3_erase_random", "cpp", "boost", 1.5, 1.25, ins)
      ratio_row("FIFO push and pop (boost sequenced)", "W6_fifo_in_out", "cpp", "boost", 1.5, 1.5, "1.5x")
      ratio_row("iterate a list index (boost sequenced)", "I_iterate_list", "cpp", "boost", 1.3, 1.3, "1.3x, or the misses of the 48-byte node")
      ratio_row("find random", "W2_find_uniform", "cpp", "boost", 1.1, 1.1, "1.1x")
      ratio_row("find random in a unique index", "W2_find_uniform", "cpp_unique", "boost_unique", 1.1, 1.1, "1.1x")
      ratio_row("three indexes: find a random id", "T3_find_id", "cpp", "boost", 1.1, 1.1, "1.1x")
      ratio_row("range query, 32 values", "Q_range_32", "cpp", "boost", 1.1, 1.1, "1.1x")
      ratio_row("three indexes: range by salary (about 32 values)", "T3_range_salary", "cpp", "boost", 1.1, 1.1, "1.1x")
      ratio_row("iterate a tree index", "I_iterate_tree", "cpp", "boost", "", "", "-")
      if (!have_boost)
        print "\n(no boost::multi_index_container row: cpp_bench was built without Boost, so the ratios to boost are empty)"
      print ""
      print "Heap bytes per value (16-byte values, 10^5 of them, mallinfo2; target: no more than 176 with"
      print "three indexes, 80 with one):"
      print "- three indexes: trelm.hpp " heap("M_heap_3_indexes", "cpp") ", boost::multi_index " \
            heap("M_heap_3_indexes", "boost")
      print "- one index: trelm.hpp " heap("M_heap_1_index", "cpp") ", std::multiset " \
            heap("M_heap_1_index", "multiset") ", boost::multi_index " heap("M_heap_1_index", "boost") \
            ", absl::btree_multiset " heap("M_heap_1_index", "absl")
      print ""
      print "Every contestant, ns per operation, the median of the rounds (std: std::multiset, or std::list"
      print "for W6, W7 and I_iterate_list); trelm.hpp/boost is the paired ratio with, in brackets, the"
      print "lowest and highest of its rounds:"
      print ""
      print "| Workload | N | trelm.hpp | boost | std | absl | GTree | C entries | trelm.hpp/boost | trelm.hpp/std | trelm.hpp/C |"
      print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
      for (i = 1; i <= rows; i++) {
        w = wl[i]; n = nl[i]
        if (w ~ /^M_/) continue
        std = (w ~ /^W[67]_|^I_iterate_list/) ? "list" : "multiset"
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", w, n, f(t[w, "cpp", n]),
               f(t[w, "boost", n]), f(t[w, std, n]), f(t[w, "absl", n]), f(t[w, "gtree", n]),
               f(t[w, "c", n]), spread(w, n, "cpp", "boost"), cell(w, n, "cpp", std),
               cell(w, n, "cpp", "c")
        if ((w, "cpp_unique", n) in t)
          printf "| %s (unique) | %s | %s | %s | | | | | %s | | |\n", w, n, f(t[w, "cpp_unique", n]),
                 f(t[w, "boost_unique", n]), spread(w, n, "cpp_unique", "boost_unique")
      }
    }
    function spread(w, n, me, peer,   c) {
      c = cell(w, n, me, peer)
      if (c == "" || !((w, me, peer, n) in pr) || lo[w, me, peer, n] == hi[w, me, peer, n]) return c
      return sprintf("%s (%.2f-%.2f)", c, lo[w, me, peer, n], hi[w, me, peer, n])
    }' "$out/cpp_ratios.tsv" "$out/cpp_order.tsv" "$out/cpp_medians.tsv" | tee "$out/cpp_table.md"
  if [ "$failed" = 1 ]; then
    echo "$0: some runs failed (see above; their cells are left out)" >&2
    exit 1
  fi
}

main "$@"
exit
